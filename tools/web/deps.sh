#!/usr/bin/env bash
# Builds the C libraries the game links for the browser (zlib, libpng, freetype,
# SDL2, SDL2_image, SDL2_ttf, SDL2_mixer, Box2D) with emscripten, from Debian's
# own source packages, once. Emscripten's "ports" download their sources at
# build time, which this project never does.
#
# The result is kept outside the clone, keyed by the emscripten version and the
# Debian versions of the libraries, so every later run (and every clone) reuses
# it:  ${XDG_CACHE_HOME:-$HOME/.cache}/slush/web-<key>/{include,lib}
# Prints that prefix as its last line.
#
# apt-get source runs with an apt configuration of its own (a private sources
# list with deb-src lines made from the machine's deb lines, its own lists and
# cache directories): the machine's sources and package state stay unchanged.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
jobs=${SLUSH_JOBS:-4}

# Source package -> the -dev package whose installed version names it (these
# are installed by tools/setup.sh for the desktop build, so the browser gets the
# same library versions).
declare -A dev_of=(
  [zlib]=zlib1g-dev [libpng1.6]=libpng-dev [freetype]=libfreetype-dev
  [libsdl2]=libsdl2-dev [libsdl2-image]=libsdl2-image-dev
  [libsdl2-ttf]=libsdl2-ttf-dev [libsdl2-mixer]=libsdl2-mixer-dev
  [box2d]=libbox2d-dev
)
order=(zlib libpng1.6 freetype libsdl2 libsdl2-image libsdl2-ttf libsdl2-mixer box2d)

# Bump when the recipes below change, so old builds are not reused.
recipe=2
key="emcc$(emcc -dumpversion)-r$recipe"
declare -A ver
for s in "${order[@]}"; do
  v=$(dpkg-query -W -f='${source:Version}' "${dev_of[$s]}")
  ver[$s]=$v
  key+="-${s#lib}${v%%[+-]*}"
done
key=${key//:/_}
cache=${XDG_CACHE_HOME:-$HOME/.cache}/slush
prefix=$cache/web-$key
if [ -f "$prefix/.done" ]; then
  echo "web deps: cached at $prefix" >&2
  echo "$prefix"
  exit 0
fi

# One build at a time (two clones building at once share the cache).
mkdir -p "$cache"
exec 9>"$cache/web-deps.lock"
flock 9
if [ -f "$prefix/.done" ]; then
  echo "web deps: cached at $prefix" >&2
  echo "$prefix"
  exit 0
fi
work=$cache/web-src-$key
rm -rf "$work" "$prefix"
mkdir -p "$work/apt/sources.list.d" "$work/apt/lists/partial" \
  "$work/apt/cache/archives/partial" "$work/src" "$prefix"

# deb-src twins of the machine's own deb entries (same mirrors, suites, keys).
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] && sed -E 's/^Types:.*/Types: deb-src/' "$f" >"$work/apt/sources.list.d/$(basename "$f")"
done
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$f" ] && sed -nE 's/^deb (.*)/deb-src \1/p' "$f" >>"$work/apt/sources.list"
done
touch "$work/apt/sources.list"
cat >"$work/apt/apt.conf" <<EOF
Dir::Etc::SourceList "$work/apt/sources.list";
Dir::Etc::SourceParts "$work/apt/sources.list.d";
Dir::State::Lists "$work/apt/lists";
Dir::Cache "$work/apt/cache";
APT::Sandbox::User "$(id -un)";
Debug::NoLocking "true";
EOF
export APT_CONFIG=$work/apt/apt.conf
echo "web deps: fetching Debian sources into $work/src" >&2
apt-get update -qq -o Dir::State::Status=/var/lib/dpkg/status >&2
cd "$work/src"
for s in "${order[@]}"; do
  apt-get source -qq "$s=${ver[$s]}" >&2 || apt-get source -qq "$s" >&2
done
unset APT_CONFIG

srcdir() { find "$work/src" -maxdepth 1 -type d -name "$1-[0-9]*" | head -n1; }

# Everything static, optimised, found under the prefix by later find_package calls.
cmake_lib() {
  local name=$1 src=$2
  shift 2
  echo "web deps: $name" >&2
  emcmake cmake -S "$src" -B "$work/build-$name" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_POSITION_INDEPENDENT_CODE=OFF \
    "$@" >"$work/build-$name.log" 2>&1 || { tail -40 "$work/build-$name.log" >&2; exit 1; }
  cmake --build "$work/build-$name" -j"$jobs" >>"$work/build-$name.log" 2>&1 \
    || { tail -40 "$work/build-$name.log" >&2; exit 1; }
  cmake --install "$work/build-$name" >>"$work/build-$name.log" 2>&1
}

# zlib's CMake list wants a Windows resource file the +dfsg tarball strips.
echo "web deps: zlib" >&2
(cd "$(srcdir zlib)" && emconfigure ./configure --static --prefix="$prefix" >"$work/build-zlib.log" 2>&1 \
  && emmake make -j"$jobs" install >>"$work/build-zlib.log" 2>&1) || { tail -40 "$work/build-zlib.log" >&2; exit 1; }

cmake_lib png "$(srcdir libpng1.6)" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
  -DPNG_EXECUTABLES=OFF -DZLIB_ROOT="$prefix" -DPNG_BUILD_ZLIB=OFF -DSKIP_INSTALL_PROGRAMS=ON
cmake_lib freetype "$(srcdir freetype)" -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BZIP2=ON \
  -DFT_DISABLE_BROTLI=ON -DFT_DISABLE_PNG=ON -DFT_REQUIRE_ZLIB=ON -DZLIB_ROOT="$prefix"
cmake_lib sdl2 "$(srcdir libsdl2)" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF
cmake_lib sdl2_image "$(srcdir libsdl2-image)" -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_SAMPLES=OFF \
  -DSDL2IMAGE_DEPS_SHARED=OFF -DSDL2IMAGE_BACKEND_STB=OFF -DSDL2IMAGE_PNG=ON -DSDL2IMAGE_SVG=ON \
  -DSDL2IMAGE_JPG=OFF -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF -DSDL2IMAGE_AVIF=OFF \
  -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_BMP=ON -DSDL2IMAGE_GIF=OFF -DSDL2IMAGE_LBM=OFF \
  -DSDL2IMAGE_PCX=OFF -DSDL2IMAGE_PNM=OFF -DSDL2IMAGE_QOI=OFF -DSDL2IMAGE_TGA=OFF \
  -DSDL2IMAGE_XCF=OFF -DSDL2IMAGE_XPM=OFF -DSDL2IMAGE_XV=OFF -DZLIB_ROOT="$prefix"
cmake_lib sdl2_ttf "$(srcdir libsdl2-ttf)" -DSDL2TTF_VENDORED=OFF -DSDL2TTF_SAMPLES=OFF \
  -DSDL2TTF_HARFBUZZ=OFF -DZLIB_ROOT="$prefix"
# WAV and Ogg Vorbis (the game's clips), the latter with the stb_vorbis
# decoder SDL_mixer carries in its own source: no libogg/libvorbis to build.
cmake_lib sdl2_mixer "$(srcdir libsdl2-mixer)" -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_SAMPLES=OFF \
  -DSDL2MIXER_DEPS_SHARED=OFF -DSDL2MIXER_WAVE=ON -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_FLAC=OFF \
  -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_MP3=OFF \
  -DSDL2MIXER_VORBIS=STB -DSDL2MIXER_VORBIS_STB=ON \
  -DSDL2MIXER_CMD=OFF -DSDL2MIXER_WAVPACK=OFF
# A source without stb_vorbis (or options renamed) would build a mixer that
# silently refuses every clip: stop here instead.
if ! grep -q "MUSIC_OGG" "$work/build-sdl2_mixer/build.ninja" || ! grep -q "stb_vorbis\|music_ogg_stb" "$work/build-sdl2_mixer/build.ninja"; then
  echo "web deps: SDL2_mixer was configured without Ogg Vorbis (stb_vorbis); see $work/build-sdl2_mixer.log" >&2
  exit 1
fi
cmake_lib box2d "$(srcdir box2d)" -DBOX2D_BUILD_UNIT_TESTS=OFF -DBOX2D_BUILD_TESTBED=OFF \
  -DBOX2D_BUILD_DOCS=OFF

# pkg-config files for the libraries whose CMake lists install none under
# emscripten, so the game's CMake finds them all the same way.
write_pc() {
  local name=$1 requires=$2 libs=$3 cflags=$4
  [ -f "$prefix/lib/pkgconfig/$name.pc" ] && return
  cat >"$prefix/lib/pkgconfig/$name.pc" <<PC
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: $name
Description: $name built for emscripten by tools/web/deps.sh
Version: 0
Requires: $requires
Libs: -L\${libdir} $libs
Cflags: $cflags
PC
}
write_pc SDL2_image "sdl2 libpng zlib" -lSDL2_image "-I\${includedir}/SDL2"
write_pc SDL2_ttf "sdl2 freetype2" -lSDL2_ttf "-I\${includedir}/SDL2"
write_pc SDL2_mixer "sdl2" -lSDL2_mixer "-I\${includedir}/SDL2"
write_pc box2d "" -lbox2d "-I\${includedir}"

# nlohmann-json is header-only: Debian's own headers, copied so the prefix is whole.
cp -r /usr/include/nlohmann "$prefix/include/"
mkdir -p "$prefix/share/cmake"
cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
echo "$key" >"$prefix/.done"
rm -rf "$work"
echo "web deps: built at $prefix" >&2
echo "$prefix"
