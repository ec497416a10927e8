#!/usr/bin/env bash
# Configures and builds everything (Ninja, RelWithDebInfo).
#   tools/build.sh                          into build/
#   tools/build.sh DIR [CMAKE_OPTION...]    into DIR, e.g. build-asan -DSLUSH_SANITIZE=ON
# SLUSH_JOBS caps the parallel compiles (default: one per core).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
jobs=${SLUSH_JOBS:-$(nproc)}
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSLUSH_COMPILE_JOBS="$jobs" -DSLUSH_LINK_JOBS="$(( (jobs + 1) / 2 ))" "$@" >/dev/null
cmake --build "$dir" -- -j"$jobs"
