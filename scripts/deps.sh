#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Brimlow need; only the
# missing ones. Needs root or sudo.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  libfreetype-dev freeglut3-dev libglew-dev libglu1-mesa-dev libgl1-mesa-dri libx11-dev libxtst-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-pc fonts-pc-extra
  xvfb xauth xdotool xclip x11-apps x11-xserver-utils imagemagick util-linux
  ripgrep ncdu gdu
  dpkg-dev file lintian devscripts desktop-file-utils groff-base man-db libglib2.0-bin libpng-dev
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
