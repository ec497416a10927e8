#pragma once
// PNG decode (SDL_image) and encode (libpng at fast settings), and crash-safe
// saving. Every failure writes one error line naming the file (or `what`) and
// returns nullptr / false; a texture decoded into is left as it was.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/render/texture.h"

namespace eng {

// Encoder settings. The defaults were chosen with bench_render_io on a
// 1080x1920 screen-like picture: zlib level 1 without row filters encodes
// about 9x faster than stb_image_write's defaults and the file is only ~15%
// larger; SUB at level 1 was slower and larger than no filter on flat art.
struct PngOptions {
  int compressionLevel = 1;  // zlib 0..9
  enum class Filter { None, Sub, Up, Paeth, Adaptive } filter = Filter::None;
};

// Largest picture side decoding accepts (8192 x 8192 RGBA is 256 MB); larger
// or cut-off files (a chunk past the end, no IEND) fail before decoding.
constexpr uint32_t kMaxPngSide = 8192;

// The picture's size from the bytes' signature and leading IHDR chunk,
// without decoding; false (nothing logged) when they do not start like a PNG.
bool PngSize(std::span<const uint8_t> bytes, uint32_t& width, uint32_t& height);

// Decodes PNG bytes. `what` names the source in error lines.
TexturePtr DecodePng(std::span<const uint8_t> bytes, std::string_view what = "PNG data",
                     FilterMode filter = FilterMode::Bilinear);
// Decodes into an existing texture, resizing it to the picture's size.
bool DecodePngInto(Texture& texture, std::span<const uint8_t> bytes, std::string_view what = "PNG data");
TexturePtr LoadPngFile(const std::string& path, FilterMode filter = FilterMode::Bilinear);
bool LoadPngFileInto(Texture& texture, const std::string& path);

// PNG art by name: AssetPath("sprites/NAME.png") (NAME may end in ".png"),
// decoded once and cached by name (the same texture for every caller; these
// have a fixed pixel size). nullptr after one error line when missing or
// corrupt; the failure is remembered, so it is reported once.
TexturePtr LoadPngTexture(std::string_view name);
// Drops cache entries that only the cache holds.
void TrimPngCache();

// Encodes the whole texture (RGBA, 8 bits a channel, top row first as PNG
// requires). Returns false only if libpng fails.
bool EncodePng(const Texture& texture, std::vector<uint8_t>& out, const PngOptions& options = {});
// The same from raw RGBA rows, top row first, with the given pitch in bytes.
bool EncodePngRgba(const uint8_t* topDownRgba, int width, int height, int pitch, std::vector<uint8_t>& out,
                   const PngOptions& options = {});

// Writes bytes to `path` so that a crash or power loss leaves either the old
// file or the new one, never a torn one: a temporary file in the same
// directory, fsync, rename over `path`, fsync of the directory. On failure the
// temporary file is removed and the old file is untouched.
bool WriteFileAtomically(const std::string& path, std::span<const uint8_t> bytes);
// EncodePng + WriteFileAtomically.
bool SavePng(const Texture& texture, const std::string& path, const PngOptions& options = {});

}  // namespace eng
