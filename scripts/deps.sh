#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Ternwick need, when any is missing.
# Shared by ./run and ./test. Uses sudo when not root.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qt6-wayland libgl-dev qt6-translations-l10n
  libsndfile1-dev libpulse-dev
  fonts-ipafont-gothic fonts-ipafont-mincho
)
if [ "${1:-}" = "--test" ]; then
  packages+=(
    libgtest-dev libgmock-dev libbenchmark-dev
    libcubeb-dev  # the tests' listener on the speaker: a second client library beside the program's
    pulseaudio pulseaudio-utils sox libsox-fmt-base
    flac vorbis-tools opus-tools lame  # each kind's own encoder and decoder, for the file kinds' tests
    xvfb xdotool xclip x11-utils libx11-dev imagemagick python3
    clang libclang-rt-14-dev  # the fuzzing build: libFuzzer and its sanitizers
    dpkg-dev file appstream desktop-file-utils lintian  # the package test: cpack's shlibdeps reads files with `file`
    weston  # the end-to-end test on a headless Wayland compositor
    at-spi2-core python3-gi gir1.2-atspi-2.0  # the accessible tree, read through AT-SPI
    pipewire pipewire-pulse wireplumber dbus-daemon stress-ng
  )
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
echo "installing: ${missing[*]}"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
