#!/usr/bin/env bash
# Builds the game for the browser (WebAssembly, Debian's emscripten) and serves
# the page on 127.0.0.1, printing its address.
#   tools/web.sh                  set up what is missing, build, serve (Ctrl-C stops)
#   tools/web.sh --build-only     set up and build only (CI); the page is in build-web/site
#   tools/web.sh --port N         serve on N (default 8080, or the next free one)
# The C libraries are built once from Debian's sources and kept outside the
# clone (tools/web/deps.sh); the sound clips and the cut fonts come from the
# native generators.
set -euo pipefail
cd "$(dirname "$0")/.."
build_only=0
port=${SLUSH_WEB_PORT:-8080}
while [ $# -gt 0 ]; do
  case $1 in
    --build-only) build_only=1 ;;
    --port) port=$2; shift ;;
    *) echo "usage: tools/web.sh [--build-only] [--port N]" >&2; exit 2 ;;
  esac
  shift
done

jobs=${SLUSH_JOBS:-$(nproc)}
bash tools/setup.sh >&2
# Emscripten's own JS tools need Debian's node modules (acorn) when the
# machine's node is not Debian's.
export NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs

# The generated assets (sound clips, the cut fonts) come from the native tools.
cmake -S . -B build-web/native -G Ninja -DCMAKE_BUILD_TYPE=Release -DSLUSH_BENCH=OFF \
  -DSLUSH_COMPILE_JOBS="$jobs" >/dev/null
cmake --build build-web/native --target sound_clips packaged_fonts -- -j"$jobs" >&2

prefix=$(SLUSH_JOBS=$jobs bash tools/web/deps.sh | tail -n1)
# pkg-config's answers stay in the CMake cache: libraries from another prefix
# (a new version, another cache folder) need a fresh configure.
if [ "$(cat build-web/wasm/.slush-prefix 2>/dev/null)" != "$prefix" ]; then
  rm -f build-web/wasm/CMakeCache.txt
  mkdir -p build-web/wasm
  echo "$prefix" >build-web/wasm/.slush-prefix
fi
EM_PKG_CONFIG_PATH=$prefix/lib/pkgconfig emcmake cmake -S . -B build-web/wasm -G Ninja \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_FIND_ROOT_PATH="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
  -DSLUSH_BENCH=OFF -DSLUSH_COMPILE_JOBS="$jobs" -DSLUSH_LINK_JOBS=1 \
  -DSLUSH_WEB_OUT="$PWD/build-web/site" >/dev/null
EM_PKG_CONFIG_PATH=$prefix/lib/pkgconfig cmake --build build-web/wasm --target web_site -- -j"$jobs" >&2
site=$PWD/build-web/site
echo "web: built $site" >&2
[ "$build_only" = 1 ] && exit 0

exec node tools/web/serve.js "$site" "$port"
