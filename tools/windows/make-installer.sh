#!/usr/bin/env bash
# Builds the Windows installer, keldro-drone-controller-<version>-win64.exe, into OUT_DIR (default:
# build-windows/installer in the checkout). Builds the Windows Qt first when it is missing (about an hour
# and a half on two cores), then the programs.
#
#   tools/windows/make-installer.sh [OUT_DIR]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=${KELDRO_WINDOWS_BUILD:-$repo/build-windows}
out=${1:-$build/installer}

command -v makensis >/dev/null || {
    echo "makensis is missing: apt-get install nsis" >&2
    exit 1
}
"$here/build.sh" "$build"
mkdir -p "$out"
(cd "$build" && cpack -G NSIS -B "$out" >/dev/null)
rm -rf "$out/_CPack_Packages"
ls "$out"/keldro-drone-controller-*-win64.exe
