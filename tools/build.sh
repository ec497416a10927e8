#!/usr/bin/env bash
# Configures and builds everything into build/ (Ninja, RelWithDebInfo).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSLUSH_COMPILE_JOBS="$jobs" -DSLUSH_LINK_JOBS="$(( (jobs + 1) / 2 ))" >/dev/null
cmake --build build -- -j"$jobs"
