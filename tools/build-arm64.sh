#!/usr/bin/env bash
# The arm64 round: cross-compiles the game, its tests, tools and benchmarks
# for aarch64 Linux (the phones' processor) into build-arm64/, runs the whole
# test suite there under qemu-user, and plays the whole play-through on both
# builds to check that the arm64 game ends like the x86 one.
#   tools/build-arm64.sh            set up, build, test, compare
#   SLUSH_JOBS=N                    parallel compiles (as tools/build.sh)
#   SLUSH_ARM64_TEST_JOBS=N         tests run at once under qemu (default: cores, at most 6)
#   SLUSH_ARM64_BUILD_ONLY=1        only build
# The sysroot (Debian's arm64 packages) is made once and kept outside the
# clone (tools/arm64-sysroot.sh). The x86 build in build/ is built here if
# tools/test.sh has not already done it (the play-through needs it).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
t0=$SECONDS
stamp() { printf 'arm64: %s (%d s)\n' "$1" $((SECONDS - t0)); }

sysroot=$(bash tools/arm64-sysroot.sh)
stamp "sysroot $sysroot"
bash tools/build.sh build-arm64 -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/aarch64-linux-gnu.cmake" \
  -DCMAKE_SYSROOT="$sysroot"
stamp "built build-arm64"
[ "${SLUSH_ARM64_BUILD_ONLY:-0}" = 1 ] && exit 0

# ctest runs each test program under qemu (the toolchain file's
# CMAKE_CROSSCOMPILING_EMULATOR), and the tests that start the game or a tool
# as a child process find the same command in SLUSH_EMULATOR, which
# tests/CMakeLists.txt sets for a cross build (tests/support/emulator.h,
# tools/crash_test.sh, tools/autoplay/monkey.sh): the kernel here cannot exec
# arm64 binaries.
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
# Each test is one emulated process that keeps a core busy; the end-to-end
# play-throughs under qemu take minutes, so more tests at once than cores
# only stretches them towards their time limit.
cores=$(nproc)
jobs=${SLUSH_ARM64_TEST_JOBS:-$((cores < 6 ? cores : 6))}
ctest --test-dir build-arm64 --output-on-failure -j"$jobs"
stamp "tests passed under qemu"

# The whole play-through, same seed and frame time, on both builds at once.
if [ -f build/build.ninja ]; then
  cmake --build build --target slush -- -j"${SLUSH_JOBS:-$(nproc)}"
else
  bash tools/build.sh
fi
out=build-arm64/playthrough
rm -rf "$out"
mkdir -p "$out/x86" "$out/arm64"
play() {  # DIR COMMAND...
  local dir=$1
  shift
  "$@" --headless --fixed-dt 0.0166667 --seed 3 --autoplay playthrough --log-scenes \
    --data-dir "$dir/data" --screenshot-dir "$dir/shots" >"$dir/log.txt" 2>&1
}
play "$out/x86" build/app/slush &
x86=$!
play "$out/arm64" qemu-aarch64 -L "$sysroot" build-arm64/app/slush || {
  echo "arm64: the play-through failed under qemu; see $out/arm64/log.txt" >&2
  tail -n 20 "$out/arm64/log.txt" >&2
  exit 1
}
wait "$x86" || {
  echo "arm64: the x86 play-through failed; see $out/x86/log.txt" >&2
  exit 1
}
bash tools/compare-playthrough.sh "$out/x86" "$out/arm64"
stamp "the play-through ends alike on x86 and arm64"
