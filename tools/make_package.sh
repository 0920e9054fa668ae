#!/bin/sh
# Builds the Debian package build-deb/keldro-drone-controller_<version>_<arch>.deb: a release build with
# Debian's hardening flags, manual pages from the programs' --help, then cpack. Installs the missing build
# and packaging tools first.
set -e
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-deb"
"$root/tools/install-deps.sh" dpkg-dev file help2man
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)"
cmake --build "$build"
cd "$build" && cpack -G DEB
