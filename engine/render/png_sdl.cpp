// Backend file: PNG decoding through SDL_image.
#include <SDL.h>
#include <SDL_image.h>

#include <cstring>
#include <iterator>
#include <map>

#include "engine/content/scene_loader.h"
#include "engine/core/log.h"
#include "engine/platform/asset_file.h"
#include "engine/render/png.h"
#include "engine/render/sdl_util.h"

namespace eng {

namespace {

// Turns PNG bytes or files into textures through SDL_image and keeps a by-name cache of the
// results. Bytes pass a structure check, are decoded to an RGBA surface, and are then copied into
// a new texture or one the caller supplies. The file loaders only add reading to that path, and
// the named loader adds the cache, which holds failures as well as textures until it is trimmed.
const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

uint32_t BigEndian32(const uint8_t* p) {
  // Each byte is widened before its shift, so a top byte of 0x80 or more cannot land in the sign
  // bit of an int. Bytes 00 00 01 00 give 256.
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// The chunk structure, checked before any decoding: the signature, an IHDR of
// a size we accept first, every chunk inside the bytes, and an IEND. SDL_image
// ignores short reads, so a cut-off file (a torn download or save) would make
// libpng spin on stale buffer contents for minutes instead of failing.
// Returns an empty text when the structure is sound, else what is wrong.
std::string CheckPngStructure(std::span<const uint8_t> bytes) {
  if (bytes.size() < 8 || std::memcmp(bytes.data(), kPngSignature, 8) != 0) return "not a PNG file";
  size_t at = 8;
  bool first = true;
  while (true) {
    // `at` never passes the end, because the length check below admits only chunks that fit, so
    // this subtraction cannot wrap. The 12 bytes are length, type and checksum; the checksum is
    // not verified here.
    if (bytes.size() - at < 12) return "cut off (a chunk runs past the end of the data)";
    uint32_t length = BigEndian32(bytes.data() + at);
    const uint8_t* type = bytes.data() + at + 4;
    // Compared by subtraction, since adding 12 to a huge length could overflow.
    if (length > bytes.size() - at - 12) return "cut off (a chunk runs past the end of the data)";
    if (first) {
      uint32_t w = 0, h = 0;
      if (length != 13 || !PngSize(bytes, w, h)) return "no image header";
      if (w == 0 || h == 0 || w > kMaxPngSide || h > kMaxPngSide)
        return "size " + std::to_string(w) + "x" + std::to_string(h) + " outside 1.." + std::to_string(kMaxPngSide);
      first = false;
    }
    // After the signature (8) and a 13-byte IHDR, `at` becomes 8 + 12 + 13 = 33. Bytes after IEND
    // are not looked at.
    at += 12 + size_t{length};
    if (std::memcmp(type, "IEND", 4) == 0) return {};
  }
}

// Decodes to an RGBA32 surface (bytes R, G, B, A), or nullptr with one error line.
SDL_Surface* DecodeToRgba(std::span<const uint8_t> bytes, std::string_view what) {
  EnsureSdlImage();
  if (bytes.empty()) {
    LOG_ERROR("PNG " << what << ": empty or missing");
    return nullptr;
  }
  if (std::string wrong = CheckPngStructure(bytes); !wrong.empty()) {
    LOG_ERROR("PNG " << what << ": " << wrong);
    return nullptr;
  }
  // The stream reads the caller's bytes in place, so it is closed before this function returns.
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  if (!rw || !IMG_isPNG(rw)) {
    if (rw) SDL_RWclose(rw);
    LOG_ERROR("PNG " << what << ": not a PNG file");
    return nullptr;
  }
  SDL_Surface* s = IMG_LoadPNG_RW(rw);
  SDL_RWclose(rw);
  if (!s) {
    LOG_ERROR("PNG " << what << ": cannot decode (" << IMG_GetError() << ")");
    return nullptr;
  }
  // RGBA32 names the byte order in memory, so it holds on little- and big-endian machines alike.
  SDL_Surface* rgba = s->format->format == SDL_PIXELFORMAT_RGBA32 ? s : SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
  // A conversion makes a second surface, or none on failure; either way the decoded one must be
  // freed here.
  if (rgba != s) SDL_FreeSurface(s);
  if (!rgba) LOG_ERROR("PNG " << what << ": cannot convert to RGBA (" << SDL_GetError() << ")");
  return rgba;
}

// Takes ownership of `s` and frees it. Returns true so that DecodePngInto can chain it after the
// null test.
bool CopySurfaceInto(Texture& texture, SDL_Surface* s) {
  texture.Resize(s->w, s->h);
  if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
  texture.CopyFromTopDown(static_cast<const uint8_t*>(s->pixels), s->pitch);
  if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
  SDL_FreeSurface(s);
  return true;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out) {
  return ReadAssetFile(path, out) == AssetRead::kOk;
}
}  // namespace

// Reads fixed offsets: signature 0, IHDR type 12, width 16, height 20. The outputs stay untouched
// on false, and the size limits are left to CheckPngStructure.
bool PngSize(std::span<const uint8_t> bytes, uint32_t& width, uint32_t& height) {
  if (bytes.size() < 24 || std::memcmp(bytes.data(), kPngSignature, 8) != 0 ||
      std::memcmp(bytes.data() + 12, "IHDR", 4) != 0)
    return false;
  width = BigEndian32(bytes.data() + 16);
  height = BigEndian32(bytes.data() + 20);
  return true;
}

TexturePtr DecodePng(std::span<const uint8_t> bytes, std::string_view what, FilterMode filter) {
  SDL_Surface* s = DecodeToRgba(bytes, what);
  if (!s) return nullptr;
  auto t = Texture::Create(s->w, s->h, filter);
  CopySurfaceInto(*t, s);
  return t;
}

// Decoding finishes before the texture is resized, so a failed decode leaves its old picture
// alone.
bool DecodePngInto(Texture& texture, std::span<const uint8_t> bytes, std::string_view what) {
  SDL_Surface* s = DecodeToRgba(bytes, what);
  return s && CopySurfaceInto(texture, s);
}

TexturePtr LoadPngFile(const std::string& path, FilterMode filter) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, bytes)) {
    LOG_ERROR("PNG " << path << ": cannot open file");
    return nullptr;
  }
  return DecodePng(bytes, path, filter);
}

namespace {
std::map<std::string, TexturePtr, std::less<>>& PngCache() {
  static std::map<std::string, TexturePtr, std::less<>> cache;  // nullptr: failed before
  return cache;
}
}  // namespace

void TrimPngCache() {
  auto& cache = PngCache();
  for (auto it = cache.begin(); it != cache.end();) {
    // A count of 1 means only the cache still holds the texture. Dropping null entries lets a
    // failed name be tried again.
    if (!it->second || it->second.use_count() == 1) it = cache.erase(it);
    else ++it;
  }
}

TexturePtr LoadPngTexture(std::string_view name) {
  auto& cache = PngCache();
  std::string key(name);
  if (key.size() < 4 || key.compare(key.size() - 4, 4, ".png") != 0) key += ".png";
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  TexturePtr t = LoadPngFile(AssetPath("sprites/" + key));
  if (t) t->SetReleasable(true);  // static art: once uploaded, the renderer's copy is the only one
  cache.emplace(key, t);
  return t;
}

bool LoadPngFileInto(Texture& texture, const std::string& path) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, bytes)) {
    LOG_ERROR("PNG " << path << ": cannot open file");
    return false;
  }
  return DecodePngInto(texture, bytes, path);
}

}  // namespace eng
