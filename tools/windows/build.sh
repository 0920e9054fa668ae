#!/usr/bin/env bash
# Builds the program, keldro-fly and the tests for 64-bit Windows against the Qt that build-qt.sh makes
# (installing the cross tools first, and making that Qt when it is missing: 45 to 95 minutes on two cores,
# idle to busy, or a minute from a prebuilt archive, --prebuilt or KELDRO_WINDOWS_QT_ARCHIVE).
#
#   tools/windows/build.sh [--prebuilt ARCHIVE] [BUILD_DIR]       # default: build-windows in the checkout
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
qt_args=()
if [ "${1:-}" = --prebuilt ]; then
    qt_args=(--prebuilt "${2:?--prebuilt needs an archive}")
    shift 2
fi
build=${1:-$repo/build-windows}

qt_prefix=$("$here/build-qt.sh" "${qt_args[@]}")
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# Qt's own toolchain file loads ours and lets find_package see the Windows Qt.
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$qt_prefix/lib/cmake/Qt6/qt.toolchain.cmake" "${launcher[@]}"
cmake --build "$build" -j "${KELDRO_WINDOWS_JOBS:-$(nproc)}"
