#!/bin/bash
# Flies the real keldro-drone-controller as a person does: on a virtual screen with a window manager, with
# clicks and key presses through the X test extension, nothing called inside the program. It connects,
# clicks Start, presses T, holds W for two seconds, presses the space bar, switches to Coding mode and back
# and presses L, then checks what the controller received. Twice: against keldro-controller-sim on a
# pseudo-terminal, whose printout lists every command that came in, and against the practice controller
# inside the program ("simulator"), whose commands it reads from the activity log saved by File > Save Log.
# Against keldro-controller-sim it also leaves a hovering drone: Disconnect and Alt+F4 answered by keys, and
# SIGTERM, each checked by what the controller received.
#
# It finds its way by the colours the window shows: the red emergency button, the orange land button, the
# light green takeoff and current-mode buttons, the light blue connect button, the big timer's mode name
# (#1976D2) and countdown (blue), and the colour of the activity log's last line.
#
# Usage: [KELDRO_E2E_DISPLAY=N] fly_by_hand.sh PROGRAM CONTROLLER_SIM [DIRECTORY FOR THE SCREENSHOTS, default .]
# Exits 77 (skipped) when a tool it needs is missing.
set -u
program=$1
controller_sim=$2
shots=${3:-.}

for tool in Xvfb openbox xdotool xwininfo xprop import convert; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIPPED: $tool is missing (tools/install-deps.sh installs what this test needs)"
        exit 77
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/keldro-e2e.XXXXXX")
failures=0
rm -f "$shots"/fly_by_hand-*.png

# The processes this script started (the screen, the window manager, the simulator, the program) end with
# it, each by its id.
finish() {
    local pid
    for pid in $(jobs -p); do kill "$pid" 2>/dev/null; done
    wait
    rm -rf "$work"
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

fail() {
    failures=$((failures + 1))
    say "FAILED: $*"
}
# check WHAT COMMAND...: the command tells whether WHAT holds.
check() {
    local what=$1
    shift
    if "$@"; then say "ok: $what"; else fail "$what"; fi
}
# A step that did not come about: the screen as last seen goes along.
stuck() {
    fail "$*"
    cp "$work/screen.png" "$shots/fly_by_hand-failure-$failures.png" 2>/dev/null &&
        say "  the screen then: $shots/fly_by_hand-failure-$failures.png"
}

# ---- The screen ----

look() { import -window root "$work/screen.png"; }

# "X Y W H" of the area that the exact colour covers on the last look, within REGION (WxH+X+Y) if given.
box() {
    local colour=$1 region=${2:-} ox=0 oy=0 w h x y
    [ -n "$region" ] && IFS='x+' read -r _ _ ox oy <<<"$region"
    IFS='x+' read -r w h x y < <(convert "$work/screen.png" ${region:+-crop "$region"} -alpha off \
        -fill black +opaque "$colour" -format '%@' info: 2>/dev/null)
    [ "${w:-0}" -gt 0 ] || return 1
    echo "$((x + ox)) $((y + oy)) $w $h"
}

# Whether the colour shows within REGION on the last look; FUZZ (a percentage) takes near colours too.
shows() {
    [ "$(convert "$work/screen.png" -crop "$2" -alpha off ${3:+-fuzz "$3"} -fill black +opaque "$1" \
        -format '%[fx:maxima>0]' info: 2>/dev/null)" = 1 ]
}

timer_shows_mode_name() { look && shows '#1976D2' "$timer"; }
timer_counts_down() { look && shows '#0000FF' "$timer"; }

# The colour of the activity log's last line: the log scrolls to its end, so the lowest text on it is the
# newest line, whose lowest rows are drawn in its tag's colour. The right edge, where the scroll bar comes,
# is left out.
last_log_line() {
    local x y w h
    IFS='x+' read -r w h x y < <(convert "$work/screen.png" -crop "$log_text" +repage -fuzz 5% -format '%@' info: 2>/dev/null)
    [ "${w:-0}" -gt 0 ] || return 1
    local band="${w}x5+$((log_x + x))+$((log_y + y + h - 5))" name colour
    for name in welcome:#FFD700 send:#61AFEF answer:#98C379 error:#E06C75; do
        colour=${name#*:}
        shows "$colour" "$band" 12% && echo "${name%%:*}" && return 0
    done
    return 1
}
log_ends_with() { look && [ "$(last_log_line)" = "$1" ]; }

# ---- Input ----

click() { xdotool mousemove --sync "$1" "$2" click 1; }
key() { xdotool key "$1"; }

# ---- The virtual screen and the window manager ----

# KELDRO_E2E_DISPLAY names the one display number to use; otherwise the first free one from :70 to :119.
start_screen() {
    local n
    for n in ${KELDRO_E2E_DISPLAY:-$(seq 70 119)}; do
        rm -f "$work/display"
        Xvfb ":$n" -screen 0 1366x768x24 -nolisten tcp -displayfd 3 3>"$work/display" 2>"$work/xvfb.log" &
        local pid=$!
        # Written once the server takes clients; a display in use ends the server instead.
        settled() { [ -s "$work/display" ] || ! kill -0 "$pid" 2>/dev/null; }
        wait_until 20 settled
        if [ -s "$work/display" ]; then
            export DISPLAY=":$n"
            openbox >"$work/openbox.log" 2>&1 &
            # A window mapped before the window manager runs may be left unmapped.
            managing() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }
            wait_until 20 managing && return 0
            echo "openbox did not start:" && cat "$work/openbox.log"
            return 1
        fi
        wait "$pid" 2>/dev/null
    done
    echo "no free display among: ${KELDRO_E2E_DISPLAY:-:70 to :119}"
    return 1
}

# ---- The program ----

program_pid=""
window=""

# Starts the program in English with a home of its own and waits for its window.
start_program() {
    mkdir -p "$work/home" "$work/runtime"
    chmod 700 "$work/runtime"
    # A sanitizer build's options go along.
    env -i PATH="$PATH" HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" DISPLAY="$DISPLAY" LANG=en_US.UTF-8 \
        QT_QPA_PLATFORM=xcb ${ASAN_OPTIONS+"ASAN_OPTIONS=$ASAN_OPTIONS"} ${LSAN_OPTIONS+"LSAN_OPTIONS=$LSAN_OPTIONS"} \
        ${UBSAN_OPTIONS+"UBSAN_OPTIONS=$UBSAN_OPTIONS"} ${TSAN_OPTIONS+"TSAN_OPTIONS=$TSAN_OPTIONS"} \
        "$program" >"$work/program.log" 2>&1 &
    program_pid=$!
    find_window() {
        window=$(xdotool search --onlyvisible --name '^KELDRO Drone Controller$' 2>/dev/null | head -n 1)
        [ -n "$window" ]
    }
    drawn() { look && box '#ADD8E6' >/dev/null; }
    if ! wait_until 30 find_window || ! wait_until 30 drawn; then
        stuck "the window did not show"
        cat "$work/program.log"
        return 1
    fi
    read -r connect_x connect_y connect_w connect_h < <(box '#ADD8E6')
    read -r client_x client_y < <(xwininfo -id "$window" |
        awk '/Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {print x, $NF}')
}

# Finds the parts of the window once connected: the practice drone's line under the connection panel moves
# the panels below it down.
find_parts() {
    local x y w h part
    look
    read -r emergency_x emergency_y emergency_w emergency_h < <(box '#FF0000')
    read -r land_x _ land_w _ < <(box '#FFA500')
    read -r takeoff_x _ _ _ < <(box '#90EE90' "${land_x}x768+0+0")
    # The execution panel is right of the land button.
    local right="$((1366 - land_x - land_w))x768+$((land_x + land_w))+0"
    read -r mode_x mode_y mode_w mode_h < <(box '#90EE90' "$right")
    read -r x y w h < <(box '#1976D2' "$right") && timer="${w}x${h}+${x}+${y}"
    read -r log_x log_y w h < <(box '#1E1E1E') && log_text="$((w - 30))x${h}+${log_x}+${log_y}"
    for part in emergency_x land_x takeoff_x mode_x timer log_text; do
        if [ -z "${!part:-}" ]; then
            stuck "cannot find $part on the screen"
            return 1
        fi
    done
}

stop_program() {
    [ -n "$program_pid" ] || return 0
    kill "$program_pid" 2>/dev/null
    wait "$program_pid" 2>/dev/null
}

rc_mode_current() { look && box '#90EE90' "${mode_w}x${mode_h}+${mode_x}+${mode_y}" >/dev/null; }
coding_mode_current() { look && box '#90EE90' "${mode_w}x${mode_h}+$((mode_x + mode_w + 10))+${mode_y}" >/dev/null; }

# Types PORT into the port entry and clicks Connect.
connect_to() {
    local port=$1
    # The port entry sits left of the connect button, its drop-down arrow at its right end.
    click $((connect_x - 60)) $((connect_y + connect_h / 2))
    key ctrl+a
    xdotool type --delay 20 "$port"
    click $((connect_x + connect_w / 2)) $((connect_y + connect_h / 2))
    connected() { look && box '#FFB6C1' >/dev/null; } # the connect button turns pink
    if ! wait_until 20 connected; then
        stuck "connecting to $port: the connect button did not turn pink"
        return 1
    fi
    find_parts || return 1
    if ! wait_until 20 log_ends_with welcome; then
        stuck "connecting to $port: no welcome in the log"
        return 1
    fi
    find_parts || return 1
    say "connected to $port"
}

# The sequence a person flies, against the controller at PORT.
fly() {
    connect_to "$1" || return 1

    # Start is the first of the two buttons between the emergency and the takeoff button.
    click $((emergency_x + emergency_w + (takeoff_x - emergency_x - emergency_w) / 4)) $((emergency_y + emergency_h / 2))
    wait_until 20 log_ends_with answer || stuck "Start: no answer in the log"

    key t
    if wait_until 20 timer_counts_down && wait_until 30 timer_shows_mode_name; then
        say "takeoff counted down and ended"
    else
        stuck "T: no takeoff countdown that ended"
    fi

    say "holding W"
    xdotool keydown w
    sleep 2 # the hold is the input itself
    xdotool keyup w
    key space

    click $((mode_x + mode_w * 3 / 2 + 10)) $((mode_y + mode_h / 2))
    wait_until 20 coding_mode_current || stuck "Coding mode: its button did not turn green"
    click $((mode_x + mode_w / 2)) $((mode_y + mode_h / 2))
    wait_until 20 rc_mode_current || stuck "RC mode: its button did not turn green"
    wait_until 30 timer_shows_mode_name || stuck "back in RC mode: the timer does not show the mode name"

    # The keys fly again after the round trip. Its line goes out before any later input is taken, so the
    # checks need not wait for the landing.
    key l
}

# Checks the commands that reached the controller, one a line, in the order they came.
check_commands() {
    local run=$1 received=$2
    say "$run: the controller received: $(paste -sd, "$received")"
    check "$run: Start sends start" grep -qx 'start' "$received"
    check "$run: T sends takeoff once" test "$(grep -cx 'takeoff' "$received")" = 1
    check "$run: holding W two seconds sends one up 120 1000" \
        test "$(grep -c '^up ' "$received"),$(grep -cx 'up 120 1000' "$received")" = 1,1
    check "$run: the space bar sends emergency" grep -qx 'emergency' "$received"
    check "$run: L after Coding mode and back sends land" grep -qx 'land' "$received"
    check "$run: nothing else, in this order: start,takeoff,up 120 1000,emergency,land" \
        test "$(paste -sd, "$received")" = 'start,takeoff,up 120 1000,emergency,land'
}

# The session ends (SIGTERM) while a take-off counts down: the drone is stopped before the program goes.
ended_by_signal_mid_flight() {
    wait_until 30 timer_shows_mode_name || stuck "after L: the timer does not show the mode name"
    key t
    second_takeoff() { [ "$(grep -c '^\[[0-9:]*\] takeoff -> ' "$work/controller.txt")" = 2 ]; }
    wait_until 20 second_takeoff || { stuck "T again: no second takeoff"; return 1; }
    kill -TERM "$program_pid"
    wait "$program_pid"
    program_pid=""
    stopped_after() { sed -n 's/^\[[0-9:]*\] \(.*\) -> .*$/\1/p' "$work/controller.txt" | tail -n 1 | grep -qx emergency; }
    check "SIGTERM during a take-off sends emergency first" wait_until 20 stopped_after
}

# The program crashes (SIGSEGV, sent from outside here) while a take-off counts down: the emergency stop goes out
# before it dies of that signal, as it would have died without it.
crashed_mid_flight() {
    ulimit -c 0 # no core file left behind
    start_program || return 1
    click $((connect_x - 60)) $((connect_y + connect_h / 2))
    key ctrl+a
    xdotool type --delay 20 "$work/controller"
    click $((connect_x + connect_w / 2)) $((connect_y + connect_h / 2))
    connected() { look && box '#FFB6C1' >/dev/null; }
    wait_until 20 connected || { stuck "crash: the connect button did not turn pink"; return 1; }
    find_parts || return 1
    local takeoffs
    takeoffs=$(grep -c '^\[[0-9:]*\] takeoff -> ' "$work/controller.txt")
    click $((emergency_x + emergency_w + (takeoff_x - emergency_x - emergency_w) / 4)) $((emergency_y + emergency_h / 2))
    wait_until 20 log_ends_with answer || stuck "crash: Start: no answer in the log"
    key t
    another_takeoff() { [ "$(grep -c '^\[[0-9:]*\] takeoff -> ' "$work/controller.txt")" -gt "$takeoffs" ]; }
    wait_until 20 another_takeoff || { stuck "crash: T sent no takeoff"; return 1; }
    kill -SEGV "$program_pid"
    local status=0
    wait "$program_pid" || status=$?
    program_pid=""
    check "SIGSEGV during a take-off ends the program by that signal" test "$status" = $((128 + 11))
    last_is_emergency() { sed -n 's/^\[[0-9:]*\] \(.*\) -> .*$/\1/p' "$work/controller.txt" | tail -n 1 | grep -qx emergency; }
    check "SIGSEGV during a take-off sends emergency first" wait_until 20 last_is_emergency
}

# The commands the controller at the pseudo-terminal received, one a line: "[12:00:01] up 120 1000 -> instruction
# good!" gives "up 120 1000".
received_by_sim() { sed -n 's/^\[[0-9:]*\] \(.*\) -> .*$/\1/p' "$work/controller.txt"; }
sim_received_count() { received_by_sim | wc -l; }
# The commands that came in after the first COUNT, comma-separated.
sim_received_since() { received_by_sim | tail -n "+$(($1 + 1))" | paste -sd, -; }
sim_received_since_is() { [ "$(sim_received_since "$1")" = "$2" ]; }

# T, and the take-off counted down and answered: the drone hovers between commands.
take_off() {
    wait_until 30 timer_shows_mode_name || { stuck "before T: the timer does not show the mode name"; return 1; }
    key t
    if ! wait_until 20 timer_counts_down || ! wait_until 30 timer_shows_mode_name; then
        stuck "T: no takeoff countdown that ended"
        return 1
    fi
}

question_up() { [ "$(xdotool getactivewindow 2>/dev/null)" != "$window" ]; }
question_gone() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$window" ]; }
connected_look() { look && box '#FFB6C1' >/dev/null; }
disconnected_look() { look && box '#ADD8E6' >/dev/null && ! box '#FFB6C1' >/dev/null; }
program_ended() { ! kill -0 "$program_pid" 2>/dev/null; }

# Over a hovering drone, Disconnect asks: Escape stays (nothing sent, still connected), Enter lands first and
# disconnects once the landing is answered. Then, hovering again, Alt+F4 asks too: Tab and Return choose the
# emergency stop, which goes out before the window closes.
leave_while_hovering() {
    local before
    connect_to "$work/controller" || return 1
    take_off || return 1
    before=$(sim_received_count)
    read -r connect_x connect_y connect_w connect_h < <(box '#FFB6C1')
    click $((connect_x + connect_w / 2)) $((connect_y + connect_h / 2))
    if ! wait_until 20 question_up; then
        stuck "Disconnect while hovering: no question"
        return 1
    fi
    look
    cp "$work/screen.png" "$shots/fly_by_hand-disconnect-question.png"
    key Escape
    wait_until 20 question_gone || stuck "Escape: the question stayed"
    check "Escape on the question over a hovering drone sends nothing and keeps the link" \
        eval 'sim_received_since_is "$before" "" && connected_look'

    # Elsewhere on the button: a pointer moved to where it already is never reports that it got there.
    click $((connect_x + connect_w / 3)) $((connect_y + connect_h / 2))
    wait_until 20 question_up || { stuck "Disconnect again: no question"; return 1; }
    key Return
    check "Enter (land first) sends land, then disconnects once it is answered" \
        eval 'wait_until 20 sim_received_since_is "$before" land && wait_until 20 disconnected_look'

    connect_to "$work/controller" || return 1
    take_off || return 1
    before=$(sim_received_count)
    xdotool windowactivate --sync "$window" key alt+F4
    wait_until 20 question_up || { stuck "Alt+F4 while hovering: no question"; return 1; }
    look
    cp "$work/screen.png" "$shots/fly_by_hand-close-question.png"
    # The space bar would be the emergency stop of the window's own, whatever has the focus: Return presses the
    # button that Tab moved to.
    key Tab
    key Return
    check "Alt+F4, Tab and Return (emergency stop) send emergency and close the window" \
        eval 'wait_until 20 sim_received_since_is "$before" emergency && wait_until 20 program_ended'
    if program_ended; then
        wait "$program_pid" 2>/dev/null
        program_pid=""
    fi
}

# The session ends (SIGTERM) while the drone hovers between commands: it is stopped before the program goes.
ended_by_signal_while_hovering() {
    local before
    connect_to "$work/controller" || return 1
    take_off || return 1
    before=$(sim_received_count)
    kill -TERM "$program_pid"
    wait "$program_pid"
    program_pid=""
    check "SIGTERM while hovering sends emergency" wait_until 20 sim_received_since_is "$before" emergency
}

start_screen || exit 1
say "screen $DISPLAY"

# ---- Against keldro-controller-sim ----

"$controller_sim" --link "$work/controller" >"$work/controller.txt" 2>&1 &
if ! wait_until 20 test -L "$work/controller"; then
    echo "keldro-controller-sim did not start:" && cat "$work/controller.txt"
    exit 1
fi
if start_program && fly "$work/controller"; then
    wait_until 20 grep -q '^\[[0-9:]*\] land -> ' "$work/controller.txt"
    look
    cp "$work/screen.png" "$shots/fly_by_hand-controller-sim.png"
    # "[12:00:01] up 120 1000 -> instruction good!": the command between the time and the arrow.
    sed -n 's/^\[[0-9:]*\] \(.*\) -> .*$/\1/p' "$work/controller.txt" >"$work/received-sim"
    check_commands "keldro-controller-sim" "$work/received-sim"
    ended_by_signal_mid_flight
    crashed_mid_flight
fi
stop_program
if start_program && leave_while_hovering; then
    start_program && ended_by_signal_while_hovering
fi
stop_program

# ---- Against the practice controller inside the program ----

save_log() {
    local path=$work/log.txt
    # File is the menu bar's first entry; Save Log the File menu's last, where Up leads from none.
    click $((client_x + 20)) $((client_y + 11))
    key Up
    key Return
    dialog_up() { [ "$(xdotool getactivewindow 2>/dev/null)" != "$window" ]; }
    wait_until 20 dialog_up || { stuck "File > Save Log: no dialog"; return 1; }
    # The file name field has the focus, with the proposed name selected.
    key ctrl+a
    xdotool type --delay 20 "$path"
    key Return
    wait_until 20 test -s "$path" || { look; stuck "File > Save Log: $path not written"; return 1; }
}

if start_program && fly simulator; then
    if save_log; then
        look
        cp "$work/screen.png" "$shots/fly_by_hand-practice.png"
        # "[12:00:01] TX: up 120 1000" for every command sent; "EMERGENCY (Space)" for the stop.
        sed -n -e 's/^\[[0-9:]*\] TX: \(.*\)$/\1/p' -e 's/^\[[0-9:]*\] EMERGENCY (Space)$/emergency/p' \
            "$work/log.txt" >"$work/received-practice"
        check_commands "simulator" "$work/received-practice"
    fi
fi
stop_program

say "$failures failed"
[ "$failures" = 0 ]
