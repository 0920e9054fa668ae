#!/bin/bash
# Reads the real keldro-drone-controller as a screen reader does: on a virtual X screen, in a D-Bus session of
# its own with the accessibility bus and its registry, read_accessible_tree.py walks the window's accessible
# tree and finds every command button by its spoken name, in Korean and in English. The trees read are kept
# as screen_reader-KO.txt and screen_reader-EN.txt.
#
# Usage: screen_reader.sh PROGRAM [DIRECTORY FOR THE TREES, default .]
# Exits 77 (skipped) when a tool it needs is missing or the bus cannot start.
set -u
program=$1
out=${2:-.}
mkdir -p "$out"
here=$(cd "$(dirname "$0")" && pwd)
python=/usr/bin/python3
bus_launcher=/usr/libexec/at-spi-bus-launcher

skip() {
    echo "SKIPPED: $* (tools/install-deps.sh installs what this test needs)"
    exit 77
}
command -v Xvfb >/dev/null 2>&1 || skip "Xvfb is missing"
command -v dbus-run-session >/dev/null 2>&1 || skip "dbus-run-session is missing"
[ -x "$bus_launcher" ] || skip "the accessibility bus (at-spi2-core) is missing"
"$python" -c "import pyatspi" 2>/dev/null || skip "python3-pyatspi is missing"

work=$(mktemp -d "${TMPDIR:-/tmp}/keldro-a11y.XXXXXX")
finish() {
    local pid
    for pid in $(jobs -p); do kill "$pid" 2>/dev/null; done
    wait
    rm -rf "$work"
}
trap finish EXIT
trap 'exit 130' INT TERM HUP

# A free display of our own; Xvfb writes its number once it takes clients.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp 2>"$work/xvfb.log" &
exec 3>&-
for _ in $(seq 200); do
    [ -s "$work/display" ] && break
    kill -0 $! 2>/dev/null || break
    sleep 0.1
done
[ -s "$work/display" ] || skip "Xvfb did not start: $(cat "$work/xvfb.log")"
display=":$(cat "$work/display")"

# Every command button by the name a screen reader says for it: the action and its key.
english=("Emergency stop, key Space" "Start" "Stop" "Takeoff, key T" "Land, key L" "Up, key W" "Down, key S"
    "CCW, key A" "CW, key D" "Speed, step 1 of 3; press to change" "Forward, key Up arrow" "Back, key Down arrow"
    "Left, key Left arrow" "Right, key Right arrow" "Hovering, key H" "Headless" "Battery" "LED" "Gyro Reset"
    "Binding" "RC Mode, in use" "Coding Mode" "Connect" "Refresh" "Run the command list" "Clear List")
korean=("비상정지, 단축키 스페이스바" "시동" "정지" "이륙, 단축키 T" "착륙, 단축키 L" "상승, 단축키 W" "하강, 단축키 S"
    "좌회전, 단축키 A" "우회전, 단축키 D" "속도 1단 (3단 중), 누르면 바뀝니다" "전진, 단축키 위쪽 화살표"
    "후진, 단축키 아래쪽 화살표" "좌측 이동, 단축키 왼쪽 화살표" "우측 이동, 단축키 오른쪽 화살표" "호버링, 단축키 H"
    "헤드리스" "배터리 확인" "LED변경" "자이로 리셋" "드론 바인딩" "조종기 모드, 사용 중" "코딩 모드" "연결" "새로고침"
    "코딩 실행" "목록 지우기")

# In a session bus of its own: the accessibility bus, the program in the language of the locale, the reader.
read_in() {
    local code=$1 locale=$2
    shift 2
    mkdir -p "$work/home-$code" "$work/runtime-$code"
    chmod 700 "$work/runtime-$code"
    env -i PATH="$PATH" HOME="$work/home-$code" XDG_RUNTIME_DIR="$work/runtime-$code" DISPLAY="$display" \
        LANG="$locale" LC_ALL="$locale" QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 NO_AT_BRIDGE=0 \
        ${ASAN_OPTIONS+"ASAN_OPTIONS=$ASAN_OPTIONS"} ${LSAN_OPTIONS+"LSAN_OPTIONS=$LSAN_OPTIONS"} \
        ${UBSAN_OPTIONS+"UBSAN_OPTIONS=$UBSAN_OPTIONS"} \
        dbus-run-session -- bash -c '
            "$1" --launch-immediately >"$2/bus-$3.log" 2>&1 &
            bus=$!
            for _ in $(seq 100); do
                dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
                    >/dev/null 2>&1 && break
                sleep 0.1
            done
            if ! dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
                >/dev/null 2>&1; then
                echo "the accessibility bus did not start"
                exit 77
            fi
            "$4" >"$2/program-$3.log" 2>&1 &
            program=$!
            "$5" "$6" keldro-drone-controller "$7" "${@:8}"
            result=$?
            kill $program $bus 2>/dev/null
            wait $program 2>/dev/null
            exit $result' \
        reader "$bus_launcher" "$work" "$code" "$program" "$python" "$here/read_accessible_tree.py" \
        "$out/screen_reader-$code.txt" "$@"
}

failures=0
for language in "EN en_US.UTF-8 english" "KO ko_KR.UTF-8 korean"; do
    read -r code locale names <<<"$language"
    declare -n expected=$names
    echo "---- $code"
    read_in "$code" "$locale" "${expected[@]}"
    result=$?
    [ $result -eq 77 ] && skip "the accessibility bus could not start"
    if [ $result -ne 0 ]; then
        failures=$((failures + 1))
        echo "FAILED in $code; the program said:"
        cat "$work/program-$code.log"
    fi
done
[ $failures -eq 0 ] && echo "every command button found by its name in Korean and English"
exit $((failures > 0))
