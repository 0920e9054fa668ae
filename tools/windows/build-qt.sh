#!/usr/bin/env bash
# Cross-builds the small Qt that the Windows build needs (Core, Gui, Widgets, Test, the windows and
# offscreen platform plugins, the Vista style, the ico image format) from Debian's qt6-base source,
# into a cache folder outside the repository. A finished build is reused: run it as often as you like.
#
#   tools/windows/build-qt.sh            # prints the Qt prefix on its last line
#   KELDRO_WINDOWS_CACHE=/some/dir tools/windows/build-qt.sh
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
cache=${KELDRO_WINDOWS_CACHE:-/var/cache/keldro-windows}
prefix=$cache/qt6-mingw
jobs=${KELDRO_WINDOWS_JOBS:-$(nproc)}

stamp=$prefix/keldro-qt.stamp
as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
apt_wait=(-o DPkg::Lock::Timeout=1800)

ensure_deb_src() {
    if grep -rqsE '^\s*(Types:.*deb-src|deb-src\s)' /etc/apt/sources.list /etc/apt/sources.list.d/; then
        return
    fi
    . /etc/os-release
    as_root tee /etc/apt/sources.list.d/keldro-deb-src.sources >/dev/null <<SOURCES
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $VERSION_CODENAME $VERSION_CODENAME-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: $VERSION_CODENAME-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
}

install_tools() {
    ensure_deb_src
    as_root apt-get "${apt_wait[@]}" update
    DEBIAN_FRONTEND=noninteractive as_root apt-get "${apt_wait[@]}" install -y --no-install-recommends \
        g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 \
        wine64 wine nsis xvfb xauth dpkg-dev xz-utils perl cmake ninja-build qt6-base-dev qt6-base-dev-tools \
        qt6-translations-l10n
}

fetch_source() {
    local src_root=$cache/src
    mkdir -p "$src_root"
    local dir
    dir=$(find "$src_root" -maxdepth 1 -type d -name 'qt6-base-*' | head -n1)
    if [ -z "$dir" ]; then
        (cd "$src_root" && apt-get source qt6-base) >&2
        dir=$(find "$src_root" -maxdepth 1 -type d -name 'qt6-base-*' | head -n1)
    fi
    echo "$dir"
}

# What Qt is built with: anything that changes it makes a new build.
qt_flags() {
    local off=(sql network dbus vulkan printsupport concurrent xml tabletevent icu zstd pkg_config)
    local system_libs=(zlib pcre2 harfbuzz freetype png jpeg doubleconversion libb2)
    local f
    for f in "${off[@]}"; do echo "-DFEATURE_$f=OFF"; done
    for f in "${system_libs[@]}"; do echo "-DFEATURE_system_$f=OFF"; done
    echo -DCMAKE_BUILD_TYPE=Release
    echo -DBUILD_SHARED_LIBS=ON
    echo -DQT_HOST_PATH=/usr
    echo -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
    echo -DQT_BUILD_EXAMPLES=OFF
    echo -DQT_BUILD_TESTS=OFF
    # OpenGL off this way: FEATURE_opengl=OFF fails to configure.
    echo -DINPUT_opengl=no
}

recipe_sum() { { qt_flags; cat "$here/mingw-w64-x86_64.cmake"; } | sha256sum | cut -d' ' -f1; }

if [ -f "$stamp" ] && [ "$(head -n1 "$stamp")" = "$(recipe_sum)" ]; then
    echo "Reusing the Windows Qt in $prefix"
    echo "$prefix"
    exit 0
fi

# An interrupted build goes on where it stopped: the build folder is kept between runs.
configure_and_build() {
    local src=$1 build=$cache/build-qt
    # Qt remembers the toolchain file it was configured with, so it must outlive any one checkout.
    mkdir -p "$cache"
    cp "$here/mingw-w64-x86_64.cmake" "$cache/mingw-w64-x86_64.cmake"
    local flags
    mapfile -t flags < <(qt_flags)
    cmake -S "$src" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$cache/mingw-w64-x86_64.cmake" \
        -DCMAKE_INSTALL_PREFIX="$prefix" "${flags[@]}"
    cmake --build "$build" --parallel "$jobs"
    rm -rf "$prefix"
    cmake --install "$build"
}

started=$(date +%s)
install_tools
src=$(fetch_source)
echo "Building Qt for Windows from $src into $prefix (this takes most of an hour on two cores)"
configure_and_build "$src"
elapsed=$(($(date +%s) - started))
size=$(du -sh "$prefix" | cut -f1)
printf '%s\nbuilt %s in %d min, %s installed\n' "$(recipe_sum)" "$(date -u +%FT%TZ)" $((elapsed / 60)) "$size" >"$stamp"
echo "Windows Qt built in $((elapsed / 60)) min, $size installed"
echo "$prefix"
