#!/usr/bin/env bash
# Cross-builds the small Qt that the Windows build needs (Core, Gui, Widgets, Test, the windows and
# offscreen platform plugins, the Vista style, the ico image format) from Debian's qt6-base source,
# into a cache folder outside the repository: 45 to 95 minutes on two cores, idle to busy. A finished build is
# reused: run it as often as you like. Given a prebuilt archive of that folder whose stamp matches this
# recipe, it unpacks that instead of building (a minute).
#
#   tools/windows/build-qt.sh [--prebuilt ARCHIVE]   # prints the Qt prefix as its only line on standard output
#   KELDRO_WINDOWS_QT_ARCHIVE=ARCHIVE KELDRO_WINDOWS_CACHE=/some/dir tools/windows/build-qt.sh
#
# With KELDRO_WINDOWS_QT_NO_BUILD set it exits with status 3, installing nothing, where it would have to build.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
default_cache=/var/cache/keldro-windows
cache=${KELDRO_WINDOWS_CACHE:-$default_cache}
prefix=$cache/qt6-mingw
jobs=${KELDRO_WINDOWS_JOBS:-$(nproc)}
archive=${KELDRO_WINDOWS_QT_ARCHIVE:-}
while [ $# -gt 0 ]; do
    case $1 in
    --prebuilt) archive=${2:?--prebuilt needs an archive}; shift 2 ;;
    --prebuilt=*) archive=${1#--prebuilt=}; shift ;;
    *) echo "usage: $0 [--prebuilt ARCHIVE]" >&2; exit 2 ;;
    esac
done

# Everything but the prefix goes to standard error, so that callers see the progress and keep the prefix.
exec 3>&1 1>&2

stamp=$prefix/keldro-qt.stamp
as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
apt_wait=(-o DPkg::Lock::Timeout=1800)

# The source entries mirror the machine's own Debian entries (the same archive, mirror or snapshot): those whose
# suites are this release's, in either format.
debian_source_entries() {
    . /etc/os-release
    local release=$VERSION_CODENAME
    local file
    for file in /etc/apt/sources.list.d/*.sources; do
        [ -f "$file" ] || continue
        awk -v release="$release" 'BEGIN { RS = ""; ORS = "\n\n" }
            /(^|\n)Enabled:[ \t]*no/ { next }
            {
                types = ""; ours = 0; n = split($0, lines, "\n"); kept = ""
                for (i = 1; i <= n; i++) {
                    line = lines[i]
                    if (line ~ /^#/) continue
                    if (line ~ /^Types:/) { types = line; continue }
                    if (line ~ /^Suites:/) {
                        m = split(substr(line, 8), suites, /[ \t]+/)
                        for (j = 1; j <= m; j++) if (suites[j] == release || index(suites[j], release "-") == 1) ours = 1
                    }
                    kept = kept line "\n"
                }
                if (ours && types ~ /[ \t]deb([ \t]|$)/) printf "Types: deb-src\n%s\n", kept
            }' "$file"
    done
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$file" ] || continue
        awk -v release="$release" '$1 == "deb" {
                line = $0; sub(/\[[^]]*\]/, "", line); split(line, field)
                if (field[3] == release || index(field[3], release "-") == 1) { sub(/^deb/, "deb-src"); print }
            }' "$file"
    done
}

ensure_deb_src() {
    if grep -rqsE '^\s*(Types:.*deb-src|deb-src\s)' /etc/apt/sources.list /etc/apt/sources.list.d/; then
        return
    fi
    local entries
    entries=$(debian_source_entries)
    if [ -z "$entries" ]; then
        echo "No Debian entry in the apt sources to take a deb-src entry from: add one for qt6-base's source" >&2
        exit 1
    fi
    printf '%s\n' "$entries" | as_root tee /etc/apt/sources.list.d/keldro-deb-src.sources >/dev/null
    as_root apt-get "${apt_wait[@]}" update
}

# Only the missing packages: a machine that has them all goes on at once.
install_tools() {
    local packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
        wine64 wine nsis xvfb xauth dpkg-dev xz-utils perl cmake ninja-build qt6-base-dev qt6-base-dev-tools
        qt6-translations-l10n)
    local missing=() p
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return
    echo "Installing the Windows build's tools: ${missing[*]}"
    as_root apt-get "${apt_wait[@]}" update
    DEBIAN_FRONTEND=noninteractive as_root apt-get "${apt_wait[@]}" install -y --no-install-recommends "${missing[@]}"
}

fetch_source() {
    ensure_deb_src >&2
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

stamp_matches() { [ -f "$1" ] && [ "$(head -n1 "$1")" = "$(recipe_sum)" ]; }

# Qt's own toolchain file names the toolchain file it was configured with by its absolute path, that of the
# cache where the archive was made: pointed at this cache's copy.
point_at_toolchain() {
    local qt_toolchain=$prefix/lib/cmake/Qt6/qt.toolchain.cmake
    sed -i -E "s|^(set\(__qt_initially_configured_toolchain_file \").*(\"\))$|\1$cache/mingw-w64-x86_64.cmake\2|" \
        "$qt_toolchain"
    grep -qF "\"$cache/mingw-w64-x86_64.cmake\"" "$qt_toolchain" || {
        echo "$qt_toolchain names no toolchain file this script knows how to point elsewhere" >&2
        exit 1
    }
}

# Unpacked beside the cache and moved in whole, so that an interrupted unpack leaves no stamped half.
unpack_prebuilt() {
    local archive_stamp
    archive_stamp=$(tar -xOJf "$archive" qt6-mingw/keldro-qt.stamp 2>/dev/null | head -n1 || true)
    if [ "$archive_stamp" != "$(recipe_sum)" ]; then
        echo "The prebuilt Qt in $archive was made by another recipe (stamp ${archive_stamp:-missing}): building"
        return 1
    fi
    echo "Unpacking the prebuilt Windows Qt from $archive into $cache"
    local unpacked=$cache/unpack.tmp
    rm -rf "$unpacked"
    mkdir -p "$unpacked"
    tar -xJf "$archive" -C "$unpacked"
    rm -rf "$prefix"
    cp "$here/mingw-w64-x86_64.cmake" "$cache/mingw-w64-x86_64.cmake"
    mv "$unpacked/qt6-mingw" "$prefix"
    rm -rf "$unpacked"
    point_at_toolchain
}

# The cache folder belongs to whoever runs this, so that later runs need no root.
make_cache() {
    mkdir -p "$cache" 2>/dev/null || as_root install -d -o "$(id -u)" -g "$(id -g)" "$cache"
}

# Ninja's "[step/steps]" lines become one counter that overwrites itself on a terminal and a line every 5 %
# elsewhere; the whole output is kept in a log, whose end is shown when the build fails.
show_steps() {
    local log=$1
    awk -v tty="$([ -t 2 ] && echo 1 || echo 0)" -v logfile="$log" '
        { print > logfile; fflush(logfile) }
        match($0, /^\[[0-9]+\/[0-9]+\]/) {
            split(substr($0, 2, RLENGTH - 2), n, "/")
            percent = int(100 * n[1] / n[2])
            if (tty) { printf "\rQt build step %d of %d (%d %%)", n[1], n[2], percent; fflush() }
            else if (percent >= shown + 5 || n[1] == n[2]) { shown = percent; printf "Qt build step %d of %d (%d %%)\n", n[1], n[2], percent; fflush() }
        }
        END { if (tty) print "" }' >&2
}

# An interrupted build goes on where it stopped: the build folder is kept between runs.
configure_and_build() {
    local src=$1 build=$cache/build-qt
    # Qt remembers the toolchain file it was configured with, so it must outlive any one checkout.
    cp "$here/mingw-w64-x86_64.cmake" "$cache/mingw-w64-x86_64.cmake"
    local flags
    mapfile -t flags < <(qt_flags)
    echo "Configuring Qt (a few minutes)"
    cmake -S "$src" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$cache/mingw-w64-x86_64.cmake" \
        -DCMAKE_INSTALL_PREFIX="$prefix" "${flags[@]}" >"$cache/configure-qt.log" 2>&1 || {
        tail -n 40 "$cache/configure-qt.log" >&2
        exit 1
    }
    local log=$cache/build-qt.log
    if ! cmake --build "$build" --parallel "$jobs" 2>&1 | show_steps "$log"; then
        tail -n 40 "$log" >&2
        echo "The Qt build failed; its whole output is in $log" >&2
        exit 1
    fi
    rm -rf "$prefix"
    cmake --install "$build" >/dev/null
}

if stamp_matches "$stamp"; then
    install_tools
    echo "Reusing the Windows Qt in $prefix"
    echo "$prefix" >&3
    exit 0
fi
if [ -n "$archive" ] && [ -f "$archive" ]; then
    install_tools
    make_cache
    if unpack_prebuilt; then
        echo "$prefix" >&3
        exit 0
    fi
elif [ -n "$archive" ]; then
    echo "No prebuilt Qt archive at $archive"
fi
if [ -n "${KELDRO_WINDOWS_QT_NO_BUILD:-}" ]; then
    echo "No Windows Qt of this recipe in $prefix or an archive, and KELDRO_WINDOWS_QT_NO_BUILD forbids building it"
    exit 3
fi
install_tools
make_cache

started=$(date +%s)
src=$(fetch_source)
echo "Building Qt for Windows from $src into $prefix: 45 to 95 minutes on two cores, idle to busy"
configure_and_build "$src"
elapsed=$(($(date +%s) - started))
size=$(du -sh "$prefix" | cut -f1)
printf '%s\nbuilt %s in %d min, %s installed\n' "$(recipe_sum)" "$(date -u +%FT%TZ)" $((elapsed / 60)) "$size" >"$stamp"
echo "Windows Qt built in $((elapsed / 60)) min, $size installed"
echo "$prefix" >&3
