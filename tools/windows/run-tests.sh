#!/usr/bin/env bash
# Runs the Windows build's tests under Wine, headless. The Win32 serial backend talks to the controller
# simulator (built and run natively) through Wine COM ports mapped to simulators' pseudo-terminals.
#
#   tools/windows/run-tests.sh [BUILD_DIR] [ctest arguments...]    # default: build-windows
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=${1:-$repo/build-windows}
shift || true
cache=${KELDRO_WINDOWS_CACHE:-/var/cache/keldro-windows}
qt_prefix=$cache/qt6-mingw
sim_build=$repo/build-sim

export WINEPREFIX=${WINEPREFIX:-$cache/wine}
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko prompts in a headless prefix.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
[ -f "$WINEPREFIX/system.reg" ] || wineboot -i
# Started here, the Wine server keeps its own diagnostics out of the test output.
wineserver -p 60 </dev/null >/dev/null 2>&1 || true

# The DLLs the programs load: Qt's and the compiler's runtime.
runtime_dirs=("$qt_prefix/bin" "$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")"
    /usr/x86_64-w64-mingw32/lib)
wine_path=""
for dir in "${runtime_dirs[@]}"; do
    wine_path+="$(winepath -w "$dir");"
done
export WINEPATH="$wine_path"

# The simulator is a Linux program: built apart from the Windows build, with the Linux build's packages.
"$repo/tools/install-deps.sh" >/dev/null
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
[ -f "$sim_build/build.ninja" ] || cmake -S "$repo" -B "$sim_build" -G Ninja -DBUILD_TESTING=OFF "${launcher[@]}" >/dev/null
cmake --build "$sim_build" --target keldro-controller-sim -j "${KELDRO_WINDOWS_JOBS:-$(nproc)}" >/dev/null

# Windows' offscreen platform reads the fonts of one folder and none of the system's: a folder of this machine's
# sans-serif and fixed-pitch faces (the CJK ones among them) stands in for Windows' own, so that the window's tests
# lay text out as with real fonts; with them Liberation Sans, Arial's metric twin, taken out of its Debian package
# rather than installed, which would change the faces that Linux programs get for Arial.
fonts=$build/wine-fonts
if ! [ -f "$fonts/LiberationSans-Regular.ttf" ]; then
    rm -rf "$fonts"
    mkdir -p "$fonts/package"
    # A machine whose package lists were cleaned after installing has to read them anew first.
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    (cd "$fonts/package" && { apt-get download fonts-liberation2 >/dev/null 2>&1 ||
        { $sudo apt-get update >/dev/null && apt-get download fonts-liberation2 >/dev/null; }; })
    dpkg-deb -x "$fonts"/package/fonts-liberation2_*.deb "$fonts/package"
    cp "$fonts"/package/usr/share/fonts/truetype/liberation2/LiberationSans-*.ttf "$fonts/"
    rm -rf "$fonts/package"
fi
find /usr/share/fonts -type f \( -name '*Sans*' -o -name '*Mono*' \) \( -name '*.ttf' -o -name '*.otf' -o -name '*.ttc' \) \
    -exec ln -sf {} "$fonts/" \;
export WINEQT_QPA_FONTDIR=$(winepath -w "$fonts")

# COM5: a simulator as usual; COM6 and COM7: ones whose device goes away after the first answer, one for
# each suite that pulls the plug (a device that is gone stays gone).
sim_pids=()
trap 'for pid in "${sim_pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done' EXIT
start_simulator() {
    local link=$WINEPREFIX/dosdevices/$1
    shift
    rm -f "$link"
    "$sim_build/tools/sim/keldro-controller-sim" --link "$link" "$@" >/dev/null &
    sim_pids+=($!)
    for _ in $(seq 100); do
        [ -L "$link" ] && return
        sleep 0.1
    done
    echo "the simulator for $link did not come up" >&2
    exit 1
}
start_simulator com5
start_simulator com6 --unplug-after 1
start_simulator com7 --unplug-after 1

KELDRO_SIM_COM_PORT=COM5 KELDRO_SIM_UNPLUG_COM_PORT=COM6 KELDRO_SIM_LINK_UNPLUG_COM_PORT=COM7 \
    ctest --test-dir "$build" --output-on-failure "$@"
