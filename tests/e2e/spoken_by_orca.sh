#!/bin/bash
# What a blind student hears: the real keldro-drone-controller under the Orca screen reader, driven with real
# keys on a virtual X screen with a window manager, in a D-Bus session of its own with the accessibility bus.
# Orca's speech goes to speech-dispatcher, whose log at level 5 holds every text it was asked to say; those
# texts, in their order, are kept as spoken-EN.txt and spoken-KO.txt. In English and in Korean it types
# "simulator" into the port entry and presses Enter (the connection status), presses T (the take-off: sent, the
# countdown's last seconds, its outcome) and the space bar (the emergency stop and its error line), and checks
# that each was said, in the language in use.
#
# Usage: spoken_by_orca.sh PROGRAM [DIRECTORY FOR WHAT WAS SAID, default .]
# Exits 77 (skipped), with the reason, where a tool is missing or Orca cannot start. KELDRO_TEST_DISPLAY=:N puts
# the screen on display N; KELDRO_TEST_KEEP=1 keeps the logs (Orca's, speech-dispatcher's, the program's).
set -u
python=/usr/bin/python3
bus_launcher=/usr/libexec/at-spi-bus-launcher

skip() {
    echo "SKIPPED: $* (tools/install-deps.sh installs what this test needs)"
    exit 77
}
for tool in Xvfb openbox xdotool xprop dbus-run-session dbus-send orca speech-dispatcher; do
    command -v "$tool" >/dev/null 2>&1 || skip "$tool is missing"
done
[ -x "$bus_launcher" ] || skip "the accessibility bus (at-spi2-core) is missing"

# The processes started here end with the script, each by its id: asked first, then made to.
finish() {
    local pid
    for pid in $(jobs -p); do kill "$pid" 2>/dev/null; done
    for _ in $(seq 30); do
        [ -z "$(jobs -pr)" ] && break
        sleep 0.1
    done
    for pid in $(jobs -pr); do kill -KILL "$pid" 2>/dev/null; done
    wait 2>/dev/null
    [ -n "${work:-}" ] && [ -z "${KELDRO_TEST_KEEP:-}" ] && rm -rf "$work"
}
trap finish EXIT
trap 'exit 130' INT TERM HUP

say() { printf '[%5.1fs] %s\n' "$(($(date +%s%N) / 1000000 - t0))e-3" "$*"; }
t0=$(($(date +%s%N) / 1000000))

# Runs the command until it succeeds, for at most the seconds given, a tenth of a second between tries.
wait_until() {
    local deadline=$(($(date +%s) + $1))
    shift
    until "$@"; do
        [ "$(date +%s)" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

# The texts speech-dispatcher was asked to say, one a line, their speech markup taken away.
spoken_texts() {
    "$python" - "$1" <<'EOF'
import html, re, sys
for line in open(sys.argv[1], encoding="utf-8", errors="replace"):
    found = re.search(r"Queueing message \|(.*)\| with priority", line)
    if found:
        print(html.unescape(re.sub(r"<[^>]*>", "", found.group(1))).strip())
EOF
}

# Inside the session: the accessibility bus, speech-dispatcher, Orca (in a locale the C library has; speech-dispatcher
# stops in one it lacks), then the program in the locale of its language, driven by keys.
if [ "${1:-}" = --inside ]; then
    shift
    program=$1 dir=$2 locale=$3
    shift 3
    "$bus_launcher" --launch-immediately >"$dir/bus.log" 2>&1 &
    bus_up() { dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1; }
    wait_until 10 bus_up || { echo "the accessibility bus did not start"; exit 77; }
    speech-dispatcher --run-single --log-level 5 --log-dir "$dir/speech" --timeout 0 \
        --config-dir "$XDG_CONFIG_HOME/speech-dispatcher" >"$dir/speech-dispatcher.out" 2>&1 &
    wait_until 20 test -S "$XDG_RUNTIME_DIR/speech-dispatcher/speechd.sock" ||
        { echo "speech-dispatcher did not start: $(tail -n 5 "$dir/speech-dispatcher.out")"; exit 77; }
    orca --replace --debug-file="$dir/orca-debug.out" >"$dir/orca.out" 2>&1 &
    orca=$!
    spoken() { spoken_texts "$dir/speech/speech-dispatcher.log" >"$dir/spoken.txt" 2>/dev/null; }
    said_lines() { spoken && [ "$(wc -l <"$dir/spoken.txt")" -gt "$1" ]; }
    if ! wait_until 40 said_lines 0; then
        kill $orca 2>/dev/null
        echo "Orca did not speak: $(tail -n 5 "$dir/orca.out" "$dir/speech-dispatcher.out" 2>/dev/null)"
        exit 77
    fi
    LANG=$locale QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 QT_QPA_PLATFORM=xcb "$program" >"$dir/program.log" 2>&1 &
    window=""
    find_window() { window=$(xdotool search --onlyvisible --class keldro-drone-controller 2>/dev/null | tail -n 1) && [ -n "$window" ]; }
    wait_until 30 find_window || { echo "FAILED: no window"; exit 1; }
    xdotool windowactivate --sync "$window" >/dev/null 2>&1
    heard_before=$(spoken && wc -l <"$dir/spoken.txt")
    wait_until 20 said_lines "$heard_before" || { echo "FAILED: Orca said nothing of the window"; exit 1; }
    # said TEXT: whether Orca has said a text that holds TEXT.
    said() { spoken && grep -qF -- "$1" "$dir/spoken.txt"; }
    failures=0
    expect() {
        if wait_until "${2:-15}" said "$1"; then
            say "heard: $1"
        else
            say "FAILED: not heard: $1"
            failures=$((failures + 1))
        fi
    }
    type_port() {
        xdotool key --delay 30 ctrl+a BackSpace
        xdotool type --delay 30 "$1"
        xdotool key Return
    }
    type_port simulator
    expect "$1"
    xdotool key t
    expect "$2"
    for last in "$3" "$4" "$5"; do expect "$last"; done
    expect "$6" 20
    xdotool key space
    expect "$7"
    exit $((failures > 0))
fi

program=$1
out=${2:-.}
mkdir -p "$out"
work=$(mktemp -d "${TMPDIR:-/tmp}/keldro-orca.XXXXXX")

# The texts the program says in each language (i18n/language_table.cpp): the connection status, the take-off
# sent, the last three seconds of its countdown, its outcome and the emergency stop.
english=("Connection status: Connected" "Takeoff sent" "3 seconds" "2 seconds" "1 second" "Takeoff: answered"
    "Emergency stop sent")
korean=("연결 상태: 연결됨" "이륙 보냄" "3초" "2초" "1초" "이륙: 응답함" "비상정지 명령을 보냈습니다")

hear_in() {
    local code=$1 locale=$2
    shift 2
    local dir="$work/$code"
    mkdir -p "$dir/home/.config/speech-dispatcher" "$dir/runtime" "$dir/speech"
    chmod 700 "$dir/runtime"
    # Also what speech-dispatcher reads when Orca starts one of its own.
    cat >"$dir/home/.config/speech-dispatcher/speechd.conf" <<EOF
LogLevel 5
LogDir "$dir/speech"
DefaultModule espeak-ng
AddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"
AudioOutputMethod "libao"
EOF
    # On the screen KELDRO_TEST_DISPLAY names (":17"), else on the first one free.
    if [ -n "${KELDRO_TEST_DISPLAY:-}" ]; then
        Xvfb "$KELDRO_TEST_DISPLAY" -screen 0 1366x768x24 -nolisten tcp 2>"$dir/xvfb.log" &
        echo "${KELDRO_TEST_DISPLAY#:}" >"$dir/display"
    else
        exec 3>"$dir/display"
        Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp 2>"$dir/xvfb.log" &
        exec 3>&-
    fi
    local screen=$!
    wait_until 20 test -s "$dir/display" || skip "Xvfb did not start: $(cat "$dir/xvfb.log")"
    export DISPLAY=":$(cat "$dir/display")"
    wait_until 20 xprop -root >/dev/null 2>&1 || skip "Xvfb did not start: $(cat "$dir/xvfb.log")"
    openbox >"$dir/openbox.log" 2>&1 &
    local manager=$!
    wait_until 10 xprop -root _NET_SUPPORTING_WM_CHECK >/dev/null 2>&1
    env HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime" XDG_CONFIG_HOME="$dir/home/.config" \
        XDG_DATA_HOME="$dir/home/.local/share" LANG=C.UTF-8 LC_ALL= LANGUAGE= \
        dbus-run-session -- bash "$0" --inside "$program" "$dir" "$locale" "$@"
    local result=$?
    spoken_texts "$dir/speech/speech-dispatcher.log" >"$out/spoken-$code.txt" 2>/dev/null
    kill $manager $screen 2>/dev/null
    wait $manager $screen 2>/dev/null
    return $result
}

failures=0
for language in "EN en_US.UTF-8 english" "KO ko_KR.UTF-8 korean"; do
    read -r code locale names <<<"$language"
    declare -n expected=$names
    say "---- $code"
    hear_in "$code" "$locale" "${expected[@]}"
    result=$?
    [ $result -eq 77 ] && skip "Orca could not start"
    if [ $result -ne 0 ]; then
        failures=$((failures + 1))
        echo "FAILED in $code; Orca said:"
        cat "$out/spoken-$code.txt"
        echo "The program said:"
        cat "$work/$code/program.log"
    fi
done
[ -n "${KELDRO_TEST_KEEP:-}" ] && echo "logs kept in $work"
[ $failures -eq 0 ] && say "Orca said everything expected in English and Korean; see spoken-EN.txt and spoken-KO.txt"
exit $((failures > 0))
