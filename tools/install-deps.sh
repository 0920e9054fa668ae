#!/bin/sh
# Installs the Debian packages that building, running and testing need (clang and its libFuzzer runtime
# for the fuzz targets included; Qt's own translations, which the window loads and the Windows installer
# ships; a virtual X screen, a window manager, xdotool and ImageMagick for the test that flies the window by
# hand; D-Bus, the accessibility bus and its Python bindings for the test that reads the window as a screen reader
# does; the Orca screen reader, speech-dispatcher and espeak-ng for the test that hears what Orca says), and any
# named as arguments; only the missing ones.
set -e
packages="build-essential cmake ninja-build qt6-base-dev qt6-serialport-dev qt6-translations-l10n libxkbcommon-dev libgl-dev fonts-noto-cjk clang libclang-rt-dev xvfb openbox xdotool x11-utils imagemagick dbus at-spi2-core python3-pyatspi orca speech-dispatcher speech-dispatcher-espeak-ng espeak-ng $*"
missing=""
for p in $packages; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y $missing
