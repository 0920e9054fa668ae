#!/usr/bin/env bash
# Builds the program, keldro-fly and the tests for 64-bit Windows against the Qt that build-qt.sh makes
# (and makes first when it is missing: most of an hour on two cores).
#
#   tools/windows/build.sh [BUILD_DIR]       # default: build-windows in the checkout
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=${1:-$repo/build-windows}

qt_prefix=$("$here/build-qt.sh" | tail -n1)
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# Qt's own toolchain file loads ours and lets find_package see the Windows Qt.
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$qt_prefix/lib/cmake/Qt6/qt.toolchain.cmake" "${launcher[@]}"
cmake --build "$build" -j "${KELDRO_WINDOWS_JOBS:-$(nproc)}"
