#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing the game need.
# Does nothing when they are all present already.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  libsdl2-dev libx11-dev libfreetype-dev libfontconfig-dev fonts-ipafont-mincho
  libpng-dev libjpeg62-turbo-dev zlib1g-dev
  libogg-dev libvorbis-dev libmpg123-dev libmp3lame-dev
  libgtest-dev libgmock-dev libbenchmark-dev liblz4-dev
  clang-14 libclang-rt-14-dev clang-format-14
  xvfb x11-utils xdotool imagemagick time
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
