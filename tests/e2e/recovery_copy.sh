#!/bin/bash
# An unsaved command list across a real SIGTERM and a new start, as a person meets it: on a virtual screen, the
# real keldro-drone-controller connects to the practice controller ("simulator"), builds a list in Coding mode by
# clicks, and is ended by SIGTERM at once after a last press, before its copy would be written by time. The copy
# in the state folder ($XDG_STATE_HOME/keldro-drone-controller/recovery) must hold all three lines. Started again,
# the program offers the list; Enter restores it, Ctrl+S then saves it where the dialog is told, and the saved
# file holds the three lines while the copy is gone.
#
# Usage: recovery_copy.sh PROGRAM [DIRECTORY FOR THE SCREENSHOTS, default .]
# KELDRO_E2E_DISPLAY=:N uses that display, with its window manager, instead of a virtual screen of its own.
# Exits 77 (skipped) when a tool it needs is missing.
set -u
program=$1
shots=${2:-.}

for tool in Xvfb openbox xdotool xwininfo xprop import convert; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIPPED: $tool is missing (tools/install-deps.sh installs what this test needs)"
        exit 77
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/keldro-recovery.XXXXXX")
failures=0
rm -f "$shots"/recovery_copy-*.png

# The processes this script started end with it, each by its id.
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
    cp "$work/screen.png" "$shots/recovery_copy-failure-$failures.png" 2>/dev/null &&
        say "  the screen then: $shots/recovery_copy-failure-$failures.png"
}
check() {
    local what=$1
    shift
    if "$@"; then say "ok: $what"; else fail "$what"; fi
}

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

# A checksum of what REGION shows now.
region_sum() { import -window root -crop "$1" +repage rgb:- 2>/dev/null | md5sum; }

click() { xdotool mousemove --sync "$1" "$2" click 1; }
key() { xdotool key "$1"; }

start_screen() {
    if [ -n "${KELDRO_E2E_DISPLAY:-}" ]; then
        export DISPLAY=$KELDRO_E2E_DISPLAY
        return 0
    fi
    local n
    for n in $(seq 120 169); do
        rm -f "$work/display"
        Xvfb ":$n" -screen 0 1366x768x24 -nolisten tcp -displayfd 3 3>"$work/display" 2>"$work/xvfb.log" &
        local pid=$!
        settled() { [ -s "$work/display" ] || ! kill -0 "$pid" 2>/dev/null; }
        wait_until 20 settled
        if [ -s "$work/display" ]; then
            export DISPLAY=":$n"
            openbox >"$work/openbox.log" 2>&1 &
            managing() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }
            wait_until 20 managing && return 0
            echo "openbox did not start:" && cat "$work/openbox.log"
            return 1
        fi
        wait "$pid" 2>/dev/null
    done
    echo "no free display from :120 to :169"
    return 1
}

state=$work/state
copies=$state/keldro-drone-controller/recovery
program_pid=""
window=""

# Starts the program in English with a home, a state folder and a channel of its own.
start_program() {
    mkdir -p "$work/home" "$work/runtime"
    chmod 700 "$work/runtime"
    env -i PATH="$PATH" HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" XDG_STATE_HOME="$state" \
        XDG_CONFIG_HOME="$work/config" DISPLAY="$DISPLAY" LANG=en_US.UTF-8 QT_QPA_PLATFORM=xcb \
        ${ASAN_OPTIONS+"ASAN_OPTIONS=$ASAN_OPTIONS"} ${LSAN_OPTIONS+"LSAN_OPTIONS=$LSAN_OPTIONS"} \
        ${UBSAN_OPTIONS+"UBSAN_OPTIONS=$UBSAN_OPTIONS"} ${TSAN_OPTIONS+"TSAN_OPTIONS=$TSAN_OPTIONS"} \
        "$program" >>"$work/program.log" 2>&1 &
    program_pid=$!
    find_window() {
        window=$(xdotool search --onlyvisible --pid "$program_pid" --name 'KELDRO Drone Controller' 2>/dev/null |
            head -n 1)
        [ -n "$window" ]
    }
    wait_until 30 find_window || { look; fail "the window did not show"; cat "$work/program.log"; return 1; }
}

# Connects to the practice controller, switches to Coding mode and presses takeoff and land.
build_list() {
    drawn() { look && box '#ADD8E6' >/dev/null; }
    wait_until 30 drawn || { fail "no connect button"; return 1; }
    read -r connect_x connect_y connect_w connect_h < <(box '#ADD8E6')
    click $((connect_x - 60)) $((connect_y + connect_h / 2))
    key ctrl+a
    xdotool type --delay 20 simulator
    click $((connect_x + connect_w / 2)) $((connect_y + connect_h / 2))
    connected() { look && box '#FFB6C1' >/dev/null; }
    wait_until 20 connected || { fail "the connect button did not turn pink"; return 1; }
    look
    read -r land_x land_y land_w land_h < <(box '#FFA500')
    read -r takeoff_x takeoff_y takeoff_w takeoff_h < <(box '#90EE90' "${land_x}x768+0+0")
    right="$((1366 - land_x - land_w))x768+$((land_x + land_w))+0"
    read -r mode_x mode_y mode_w mode_h < <(box '#90EE90' "$right")
    if [ -z "${takeoff_x:-}" ] || [ -z "${mode_x:-}" ]; then
        fail "cannot find the takeoff, land or mode buttons"
        return 1
    fi
    click $((mode_x + mode_w * 3 / 2 + 10)) $((mode_y + mode_h / 2))
    coding() { look && box '#90EE90' "${mode_w}x${mode_h}+$((mode_x + mode_w + 10))+${mode_y}" >/dev/null; }
    wait_until 20 coding || { fail "Coding mode: its button did not turn green"; return 1; }
    press_and_see takeoff $((takeoff_x + takeoff_w / 2)) $((takeoff_y + takeoff_h / 2)) || return 1
    press_and_see land $((land_x + land_w / 2)) $((land_y + land_h / 2))
}

# Clicks a button and waits until the right column (the list) shows the change: the program has taken the click.
press_and_see() {
    local before
    before=$(region_sum "$right")
    click "$2" "$3"
    changed() { [ "$(region_sum "$right")" != "$before" ]; }
    wait_until 20 changed || { look; fail "$1: the list did not change"; return 1; }
}

commands_in() { grep -o '<command>' "$1" 2>/dev/null | wc -l; }
the_copy() { ls "$copies"/list-*.kdr 2>/dev/null; }
copy_holds() { [ "$(the_copy | wc -l)" = 1 ] && [ "$(commands_in "$(the_copy)")" = "$1" ]; }

start_screen || exit 1
say "screen $DISPLAY"

# ---- The list, its copy, and SIGTERM ----

start_program || exit 1
build_list || exit 1
check "two presses are in a copy a few seconds later" wait_until 20 copy_holds 2
first_copy=$(the_copy)
press_and_see "takeoff again" $((takeoff_x + takeoff_w / 2)) $((takeoff_y + takeoff_h / 2)) || exit 1
kill -TERM "$program_pid"
wait "$program_pid"
status=$?
program_pid=""
check "SIGTERM ends the program with 143 (was $status)" test "$status" = 143
check "the copy written on SIGTERM holds the three lines" copy_holds 3
check "the copy stays where it was" test "$(the_copy)" = "$first_copy"

# ---- The next start offers it ----

start_program || exit 1
offer=""
offered() {
    offer=$(xdotool search --onlyvisible --pid "$program_pid" --name '^Information$' 2>/dev/null | head -n 1)
    [ -n "$offer" ]
}
if wait_until 30 offered; then
    look
    cp "$work/screen.png" "$shots/recovery_copy-offer.png"
    say "offered: $shots/recovery_copy-offer.png"
    key Return # Restore: the box takes the focus as it opens, and Restore is its default button
    restored() { xdotool getwindowname "$window" 2>/dev/null | grep -q '^KELDRO Drone Controller\*$'; }
    check "Restore: the title marks the list unsaved" wait_until 20 restored
    moved() { copy_holds 3 && [ "$(the_copy)" != "$first_copy" ]; }
    check "Restore: the list moved to the new window's copy" wait_until 20 moved
    look
    cp "$work/screen.png" "$shots/recovery_copy-restored.png"

    # Save asks where; the saved file holds what the window holds.
    xdotool windowactivate --sync "$window" 2>/dev/null
    key ctrl+s
    dialog_up() { [ "$(xdotool getactivewindow 2>/dev/null)" != "$window" ]; }
    if wait_until 20 dialog_up; then
        key ctrl+a
        xdotool type --delay 20 "$work/restored.kdr"
        key Return
        check "Save writes the restored list" wait_until 20 test -s "$work/restored.kdr"
        check "the saved file holds the three lines" test "$(commands_in "$work/restored.kdr")" = 3
        no_copy() { [ -z "$(the_copy)" ]; }
        check "saved: no copy is left" wait_until 20 no_copy
    else
        look
        fail "Ctrl+S: no save dialog"
    fi
else
    look
    fail "the next start offered nothing"
fi
kill -TERM "$program_pid" 2>/dev/null
wait "$program_pid" 2>/dev/null

say "$failures failed"
[ "$failures" = 0 ]
