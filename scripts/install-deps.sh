#!/usr/bin/env bash
# Installs the Debian packages the project needs: only what is missing,
# with one `apt-get update` when something must be installed.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  liblz4-dev libssl-dev libcrypt-dev
  zlib1g-dev
  liblua5.1-0-dev
  libpng-dev libjpeg62-turbo-dev libstb-dev libsquish-dev
  libvorbis-dev libasound2-dev sox vorbis-tools
  clang
  libfreetype-dev fonts-play fonts-dejavu-extra
  lua-curl libcurl4-gnutls-dev
  libgl1-mesa-dri libegl-dev libgl-dev libsdl2-dev xvfb xauth
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
