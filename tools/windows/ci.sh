#!/usr/bin/env bash
# The continuous integration's Windows stage: with a prebuilt Windows Qt at hand (the cache build-qt.sh fills,
# or the archive KELDRO_WINDOWS_QT_ARCHIVE names, by default the shared one beside the checkout) it builds the
# programs and the tests for Windows, runs the tests under Wine, builds the installer and checks it under Wine.
# Without one it says why it is skipped and passes: building that Qt takes 45 to 95 minutes.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
export KELDRO_WINDOWS_QT_ARCHIVE=${KELDRO_WINDOWS_QT_ARCHIVE:-$repo/../shared/windows/qt6-mingw-6.4.2.tar.xz}
build=$repo/build-windows
started=$(date +%s)
minutes() { printf '%d min %02d s' $((($(date +%s) - started) / 60)) $((($(date +%s) - started) % 60)); }

status=0
KELDRO_WINDOWS_QT_NO_BUILD=1 "$here/build-qt.sh" >/dev/null || status=$?
if [ "$status" -eq 3 ]; then
    echo "Windows stage skipped: no prebuilt Windows Qt of this recipe, neither in the cache" \
        "(${KELDRO_WINDOWS_CACHE:-/var/cache/keldro-windows}) nor at $KELDRO_WINDOWS_QT_ARCHIVE;" \
        "tools/windows/build-qt.sh makes one"
    exit 0
fi
[ "$status" -eq 0 ] || exit "$status"

echo "Windows stage: building ($(minutes))"
"$here/build.sh" "$build"
echo "Windows stage: the tests under Wine ($(minutes))"
"$here/run-tests.sh" "$build"
echo "Windows stage: the installer ($(minutes))"
installer=$(KELDRO_WINDOWS_BUILD=$build "$here/make-installer.sh" | tail -n1)
"$here/check-installer.sh" "$installer"
echo "Windows stage passed in $(minutes); installer $(basename "$installer"): $(du -h "$installer" | cut -f1)"
