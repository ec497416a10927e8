#!/usr/bin/env bash
# Installs what the browser build and its tests need, only what is missing:
# Debian's emscripten, fonttools (pyftsubset cuts the fonts), the Latin font,
# chromium for the tests, and the test driver from npm (tools/web/package-lock.json).
# Called by tools/setup.sh; safe to run again and again.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

packages=(emscripten fonttools fonts-dejavu-core fonts-droid-fallback chromium dpkg-dev librsvg2-bin)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "web setup: installing ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Node.js and npm come with the machine (Debian's nodejs/npm where they do not).
if ! command -v npm >/dev/null; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get install -y -qq --no-install-recommends nodejs npm
fi
# The pinned test driver (no browser download: it drives Debian's chromium).
# node_modules/.slush-lock holds the hash of the lock file it was installed from.
lock=$(sha256sum "$here/package-lock.json" | cut -d' ' -f1)
if [ "$(cat "$here/node_modules/.slush-lock" 2>/dev/null)" != "$lock" ]; then
  echo "web setup: npm ci in tools/web"
  (cd "$here" && npm ci --no-audit --no-fund --loglevel=error)
  echo "$lock" >"$here/node_modules/.slush-lock"
fi
