#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds everything and runs every test: the
# normal build, then the whole suite again built with AddressSanitizer and
# UndefinedBehaviorSanitizer (any report fails the run), then the arm64 build
# and its suite under qemu, then the web build played in headless chromium.
#   SLUSH_SKIP_SANITIZE=1 / SLUSH_SKIP_ARM64=1 / SLUSH_SKIP_WEB=1   leave a round out
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
bash tools/build.sh
# Tests never need a display or a sound card (the Xvfb play-through makes its own).
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
ctest --test-dir build --output-on-failure -j"$(nproc)"

# The portable kernels on x86 too (engine/core/simd.h): the pixel test
# programs again with SLUSH_SIMD=portable, the plain C++ an arm64 build
# without a vector table would run (about 2 s; the kernel tests compare every
# level this machine runs, NEON in the arm64 round below).
for t in render ui paint picture; do
  SLUSH_SIMD=portable "build/tests/test_$t" --gtest_brief=1
done

if [ "${SLUSH_SKIP_SANITIZE:-0}" != 1 ]; then
  # -O1 with line tables only: about half the compile time of -O2 -g, and
  # still exact file:line stacks. Asserts stay on.
  bash tools/build.sh build-asan -DSLUSH_SANITIZE=ON -DSLUSH_BENCH=OFF \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1"
  # halt_on_error: a UBSan report fails its test like an ASan one does.
  # Leak reports from the system's graphics and font libraries are suppressed
  # in tools/lsan.supp; our own code has none.
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1
  export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
  export LSAN_OPTIONS=suppressions="$PWD/tools/lsan.supp":print_suppressions=0
  ctest --test-dir build-asan --output-on-failure -j"$(nproc)"
fi

# The arm64 round: the same tree cross-compiled for aarch64 (build-arm64/),
# its whole suite under qemu-user, and the play-through checked against the
# x86 one (tools/build-arm64.sh). SLUSH_SKIP_ARM64=1 skips it.
if [ "${SLUSH_SKIP_ARM64:-0}" != 1 ]; then
  bash tools/build-arm64.sh
fi

# The browser build, played in headless chromium against the desktop build's
# screenshots (tools/web/test.sh). SLUSH_SKIP_WEB=1 leaves it out.
if [ "${SLUSH_SKIP_WEB:-0}" != 1 ]; then
  bash tools/web/test.sh
fi
