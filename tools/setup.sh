#!/usr/bin/env bash
# Installs the Debian packages the game and its tests need, only those missing.
# Safe to run again and again: with everything present it changes nothing.
set -euo pipefail

# The browser build and its tests (tools/web.sh, tools/web/test.sh): emscripten,
# fonttools, chromium and the pinned npm test driver. SLUSH_SKIP_WEB=1 leaves them out.
if [ "${SLUSH_SKIP_WEB:-0}" != 1 ]; then
  bash "$(dirname "$0")/web/setup.sh"
fi

packages=(
  build-essential cmake ninja-build g++ clang pkg-config
  libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev libsdl2-mixer-dev
  libpng-dev libbox2d-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev libstb-dev libclang-rt-dev
  fonts-droid-fallback fontconfig
  # The sound generator encodes Ogg Vorbis; the font cut (every build ships
  # the fonts cut to the game's characters).
  libvorbis-dev fonttools fonts-dejavu-core
  xvfb xauth imagemagick
  # The arm64 round (tools/build-arm64.sh): the cross compiler and qemu-user
  # to run its binaries; the arm64 libraries come in a sysroot of its own.
  g++-aarch64-linux-gnu qemu-user
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

echo "setup: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
