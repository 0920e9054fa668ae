#!/usr/bin/env bash
# Checks the Windows installer under Wine: installs it silently, and again over the installed copy (an update),
# starts the installed program (under Xvfb) on a list file and waits until it has loaded it (it then lists the
# file among the recent ones), checks the .kdr file type, uninstalls silently and checks that the program's files
# and entries are gone while the user's saved lists stay (in the user's documents, and one saved beside the
# program). Last, it installs where a copy's folder was deleted by hand but its uninstall entry stayed.
#
#   tools/windows/check-installer.sh [INSTALLER]     # default: the one make-installer.sh builds
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
cache=${KELDRO_WINDOWS_CACHE:-/var/cache/keldro-windows}
installer=${1:-$(ls "$repo"/build-windows/installer/keldro-drone-controller-*-win64.exe | tail -n1)}

export WINEPREFIX=${WINEPREFIX:-$cache/wine}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
[ -f "$WINEPREFIX/system.reg" ] || wineboot -i
wineserver -p 60 </dev/null >/dev/null 2>&1 || true

folder="$WINEPREFIX/drive_c/Program Files/KELDRO Drone Controller"
settings='HKCU\Software\KELDRO\keldro-drone-controller'
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
wait_for() { # up to about two minutes for a condition
    for _ in $(seq 240); do
        "$@" && return 0
        sleep 0.5
    done
    return 1
}

check_installed() {
    for file in keldro-drone-controller.exe keldro-fly.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll \
        platforms/qwindows.dll styles/qwindowsvistastyle.dll imageformats/qico.dll libstdc++-6.dll \
        libgcc_s_seh-1.dll libwinpthread-1.dll resources/icon.ico translations/qtbase_ko.qm translations/qtbase_zh_CN.qm \
        translations/qtbase_ja.qm Uninstall.exe; do
        [ -f "$folder/$file" ] || fail "$file not installed"
    done
}

echo "installing $(basename "$installer") ($(stat -c %s "$installer") bytes)"
wine "$installer" /S || fail "the installer failed ($?)"
check_installed
# Installed again over itself (an update): the installed copy is uninstalled first, without a question.
wine "$installer" /S || fail "the installer failed over an installed copy ($?)"
check_installed
echo "installed over an installed copy"
find "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu" -name 'KELDRO Drone Controller.lnk' |
    grep -q . || fail "no Start-menu entry"
wine reg query 'HKCR\.kdr' | grep -q KELDRO.CommandList || fail "no .kdr file type"

# The installed program, started on a list file without a display, loads it.
list_dir=$(mktemp -d)
trap 'rm -rf "$list_dir"' EXIT
printf '%s' "<?xml version='1.0' encoding='utf-8'?><drone_commands><command><cmd>takeoff</cmd><wait>7.0</wait>
<desc>Takeoff</desc></command></drone_commands>" >"$list_dir/installed.kdr"
wine reg delete "$settings" /v recent_files /f >/dev/null 2>&1 || true
# The installed program has only the Windows display plugin, as on Windows: an X server of its own.
xvfb-run -a wine "$folder/keldro-drone-controller.exe" "$(winepath -w "$list_dir/installed.kdr")" >/dev/null 2>&1 &
program=$!
loaded() { wine reg query "$settings" /v recent_files 2>/dev/null | grep -q installed.kdr; }
wait_for loaded || fail "the installed program did not load the list file"
wine taskkill /f /im keldro-drone-controller.exe >/dev/null 2>&1 || true
wait "$program" 2>/dev/null || true
wine reg delete "$settings" /v recent_files /f >/dev/null 2>&1 || true
echo "the installed program started and loaded a list file"

# Lists the user saved: in the documents folder, and beside the program (where a save dialog opens when the
# Start-menu entry started it, and which an administrator or Wine may write to).
documents="$WINEPREFIX/drive_c/users/$(whoami)/Documents"
mkdir -p "$documents"
cp "$list_dir/installed.kdr" "$documents/saved lesson.kdr"
cp "$list_dir/installed.kdr" "$folder/saved beside the program.kdr"

wine "$folder/Uninstall.exe" /S
only_the_list_left() { [ "$(ls -A "$folder" 2>/dev/null)" = "saved beside the program.kdr" ]; }
wait_for only_the_list_left || fail "the uninstaller left $(ls -A "$folder" | tr '\n' ' ')in $folder"
[ -f "$documents/saved lesson.kdr" ] || fail "the uninstaller removed a list in the user's documents"
rm -rf "$folder" "$documents/saved lesson.kdr"
echo "the uninstaller removed the program and left the user's saved lists"
if wine reg query 'HKCR\KELDRO.CommandList' >/dev/null 2>&1; then fail "the .kdr file type is still there"; fi
echo "installed, started and uninstalled"

# A copy whose folder was deleted by hand leaves its uninstall entry behind: the installer must not stop at it.
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\keldro-drone-controller'
wine reg add "$uninstall_key" /v UninstallString /d '"C:\Program Files\KELDRO Drone Controller\Uninstall.exe"' /f \
    >/dev/null 2>&1
wine "$installer" /S || fail "the installer stopped at the entry of a copy deleted by hand ($?)"
check_installed
wine "$folder/Uninstall.exe" /S
wait_for eval '[ ! -e "$folder/keldro-drone-controller.exe" ]' || fail "the second uninstall left the program"
rm -rf "$folder"
echo "installed over the entry of a copy deleted by hand"
