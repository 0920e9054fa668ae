#!/bin/sh
# Takes the user guide's pictures (docs/images/<scene>-<lang>.png) and the README's (docs/screenshot.png)
# from the real window, in the five languages, headless. Builds what it needs in build/ first.
# Usage: tools/make_screenshots.sh [build directory]
set -e
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
[ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -G Ninja
cmake --build "$build" --target keldro-screenshots
QT_QPA_PLATFORM=offscreen "$build/tools/screenshots/keldro-screenshots" "$root/docs"
