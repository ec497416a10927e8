#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds the game and starts it. Extra
# arguments go to the game (e.g. --scene HomeScene).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
bash tools/build.sh
exec ./build/app/slush "$@"
