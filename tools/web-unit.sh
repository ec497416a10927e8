#!/usr/bin/env bash
# The native tests that must also hold under the web build's compiler and
# standard library (Debian's emscripten 3.1.6, libc++ 13), built with em++ and
# run in node: the coroutine names of engine/core/coroutine_compat.h and the
# browser's write-through order (engine/platform/write_queue.h).
#   tools/web-unit.sh [OUT_DIR]      (default build-web/unit)
# Needs em++ (tools/web/setup.sh installs emscripten) and googletest's sources
# (libgtest-dev, from tools/setup.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build-web/unit}
mkdir -p "$out"
gtest=/usr/src/googletest/googletest
# Emscripten's own JS tools need Debian's node modules when node is not Debian's.
export NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs
em++ -std=c++20 -O1 -fexceptions -I"$gtest/include" -I"$gtest" -c "$gtest/src/gtest-all.cc" -o "$out/gtest-all.o"
em++ -std=c++20 -O1 -fexceptions -I"$gtest/include" -c "$gtest/src/gtest_main.cc" -o "$out/gtest_main.o"
em++ -std=c++20 -O1 -fexceptions -Wall -Wextra -Werror -I. -I"$gtest/include" \
  tests/engine/coroutine_compat_test.cpp tests/store/write_queue_test.cpp \
  engine/platform/write_queue.cpp engine/core/log.cpp \
  "$out/gtest-all.o" "$out/gtest_main.o" -sENVIRONMENT=node -sEXIT_RUNTIME=1 -o "$out/web_unit.js"
# 3.1.6's loader fetch()es the .wasm wherever fetch exists (node 18 and later).
flags=()
if node --no-experimental-fetch -e 0 2>/dev/null; then flags=(--no-experimental-fetch); fi
node "${flags[@]}" "$out/web_unit.js"
