#!/usr/bin/env bash
# Builds the Windows installer, keldro-drone-controller-<version>-win64.exe, into OUT_DIR (default:
# build-windows/installer in the checkout). On a fresh machine it installs the cross tools and NSIS and makes
# the Windows Qt first (45 to 95 minutes on two cores, idle to busy, or a minute from a prebuilt archive,
# --prebuilt or KELDRO_WINDOWS_QT_ARCHIVE), then builds the programs.
#
#   tools/windows/make-installer.sh [--prebuilt ARCHIVE] [OUT_DIR]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=${KELDRO_WINDOWS_BUILD:-$repo/build-windows}
qt_args=()
if [ "${1:-}" = --prebuilt ]; then
    qt_args=(--prebuilt "${2:?--prebuilt needs an archive}")
    shift 2
fi
out=${1:-$build/installer}

"$here/build.sh" "${qt_args[@]}" "$build"
command -v makensis >/dev/null || {
    echo "makensis is still missing after the tools were installed" >&2
    exit 1
}
mkdir -p "$out"
(cd "$build" && cpack -G NSIS -B "$out" >/dev/null)
rm -rf "$out/_CPack_Packages"
ls "$out"/keldro-drone-controller-*-win64.exe
