#!/bin/bash
# Runs a Qt program as a screen reader's desktop would: on a virtual X screen, in a D-Bus session of its own with
# the accessibility bus, and with accessibility on, so Qt hands on every accessibility event the program sends.
#
# Usage: on_accessibility_bus.sh PROGRAM [ARGUMENT]...
# Exits with the program's status, or 77 (skipped) when a tool it needs is missing or the bus cannot start.
set -u
bus_launcher=/usr/libexec/at-spi-bus-launcher

skip() {
    echo "SKIPPED: $* (tools/install-deps.sh installs what this test needs)"
    exit 77
}
command -v Xvfb >/dev/null 2>&1 || skip "Xvfb is missing"
command -v dbus-run-session >/dev/null 2>&1 || skip "dbus-run-session is missing"
[ -x "$bus_launcher" ] || skip "the accessibility bus (at-spi2-core) is missing"

work=$(mktemp -d "${TMPDIR:-/tmp}/keldro-a11y-bus.XXXXXX")
finish() {
    local pid
    for pid in $(jobs -p); do kill "$pid" 2>/dev/null; done
    wait
    rm -rf "$work"
}
trap finish EXIT
trap 'exit 130' INT TERM HUP

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp 2>"$work/xvfb.log" &
exec 3>&-
for _ in $(seq 200); do
    [ -s "$work/display" ] && break
    kill -0 $! 2>/dev/null || break
    sleep 0.1
done
[ -s "$work/display" ] || skip "Xvfb did not start: $(cat "$work/xvfb.log")"

mkdir -p "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
env HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" DISPLAY=":$(cat "$work/display")" QT_QPA_PLATFORM=xcb \
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 NO_AT_BRIDGE=0 \
    dbus-run-session -- bash -c '
        "$1" --launch-immediately >"$2/bus.log" 2>&1 &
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
        "${@:3}"
        result=$?
        kill $bus 2>/dev/null
        exit $result' \
    runner "$bus_launcher" "$work" "$@"
result=$?
[ $result -eq 77 ] && skip "the accessibility bus could not start"
exit $result
