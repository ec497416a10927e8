// Backend file: SVG rasterisation through SDL_image (IMG_LoadSizedSVG_RW).
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/content/scene_loader.h"
#include "engine/core/log.h"
#include "engine/render/sdl_util.h"
#include "engine/render/svg.h"

namespace eng {

namespace {
std::string& Dir() {
  static std::string dir = AssetPath("sprites");
  return dir;
}

// (name, width, height, stretched to exactly that size)
using Key = std::tuple<std::string, int, int, bool>;
struct Entry {
  TexturePtr texture;  // nullptr: the file was missing or corrupt at this size
  uint64_t lastUse = 0;  // Lookup's count when last asked for
};
uint64_t g_lookups = 0;
std::map<Key, Entry, std::less<>>& Cache() {
  static std::map<Key, Entry, std::less<>> cache;
  return cache;
}

std::string PathOf(std::string_view name) { return Dir() + "/" + std::string(name) + ".svg"; }

bool ReadFile(const std::string& path, std::string& out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return !f.bad();
}

// Value of attribute `attr` inside the root <svg ...> tag, or empty.
std::string RootAttribute(const std::string& text, std::string_view attr) {
  size_t open = text.find("<svg");
  if (open == std::string::npos) return {};
  size_t close = text.find('>', open);
  std::string_view tag(text.data() + open, (close == std::string::npos ? text.size() : close) - open);
  for (size_t at = tag.find(attr); at != std::string_view::npos; at = tag.find(attr, at + 1)) {
    // Whole attribute names only: "width" must not match "stroke-width".
    char before = tag[at - 1];
    if (before != ' ' && before != '\t' && before != '\n' && before != '\r') continue;
    size_t eq = tag.find_first_not_of(" \t\r\n", at + attr.size());
    if (eq == std::string_view::npos || tag[eq] != '=') continue;
    size_t q = tag.find_first_of("\"'", eq);
    if (q == std::string_view::npos) return {};
    size_t end = tag.find(tag[q], q + 1);
    if (end == std::string_view::npos) return {};
    return std::string(tag.substr(q + 1, end - q - 1));
  }
  return {};
}

// The span of attribute `attr` (with the blank before it) in the root <svg
// ...> tag: [begin, end) of `text`, or begin == npos.
std::pair<size_t, size_t> RootAttributeSpan(const std::string& text, std::string_view attr) {
  const size_t open = text.find("<svg");
  if (open == std::string::npos) return {std::string::npos, 0};
  const size_t close = std::min(text.find('>', open), text.size());
  for (size_t at = text.find(attr, open); at != std::string::npos && at < close; at = text.find(attr, at + 1)) {
    const char before = text[at - 1];
    if (before != ' ' && before != '\t' && before != '\n' && before != '\r') continue;
    const size_t eq = text.find_first_not_of(" \t\r\n", at + attr.size());
    if (eq == std::string::npos || eq >= close || text[eq] != '=') continue;
    const size_t q = text.find_first_of("\"'", eq);
    if (q == std::string::npos || q >= close) break;
    const size_t end = text.find(text[q], q + 1);
    if (end == std::string::npos || end >= close) break;
    return {at - 1, end + 1};
  }
  return {std::string::npos, 0};
}

// Plain numbers or "px" for width/height; anything else falls back to the viewBox.
bool ParseNaturalSize(const std::string& text, Vec2& size) {
  auto number = [](const std::string& s, float& v) {
    if (s.empty()) return false;
    char* end = nullptr;
    v = std::strtof(s.c_str(), &end);
    std::string_view rest(end);
    return v > 0 && (rest.empty() || rest == "px");
  };
  float w = 0, h = 0;
  if (number(RootAttribute(text, "width"), w) && number(RootAttribute(text, "height"), h)) {
    size = {w, h};
    return true;
  }
  std::string vb = RootAttribute(text, "viewBox");
  float x, y;
  if (std::sscanf(vb.c_str(), "%f%*[ ,]%f%*[ ,]%f%*[ ,]%f", &x, &y, &w, &h) == 4 && w > 0 && h > 0) {
    size = {w, h};
    return true;
  }
  return false;
}

// SDL_image's rasteriser, behind two out-of-line calls so that leak reports
// can name it: SDL_image 2.6.3 never frees the parsed picture of a file whose
// size comes out as 0 (a cut-off root tag), 16 bytes a file, and
// tools/lsan.supp suppresses exactly that. The cache asks once per (name,
// size). Two levels because SDL_image keeps no frame pointers: a leak's stack
// skips the function that calls into it and shows that function's caller.
[[gnu::noinline]] SDL_Surface* CallImgLoadSizedSvg(SDL_RWops* rw, int widthPx, int heightPx) {
  SDL_Surface* s = IMG_LoadSizedSVG_RW(rw, widthPx, heightPx);
  asm volatile("" ::: "memory");  // no tail jump: this frame stays on the stack
  return s;
}
[[gnu::noinline]] SDL_Surface* SdlImageRasterizeSvg(SDL_RWops* rw, int widthPx, int heightPx) {
  SDL_Surface* s = CallImgLoadSizedSvg(rw, widthPx, heightPx);
  asm volatile("" ::: "memory");
  return s;
}

// The picture made exactly w x h by stretching its viewBox over it: the
// root's size becomes w x h with preserveAspectRatio="none" (a viewBox from
// the natural size is added when the file has none). False when the root
// has no usable size.
bool StretchRoot(std::string& text, int w, int h) {
  Vec2 natural;
  if (!ParseNaturalSize(text, natural)) return false;
  const bool hasViewBox = RootAttributeSpan(text, "viewBox").first != std::string::npos;
  for (std::string_view attr : {"width", "height", "preserveAspectRatio"})
    for (auto span = RootAttributeSpan(text, attr); span.first != std::string::npos; span = RootAttributeSpan(text, attr))
      text.erase(span.first, span.second - span.first);
  std::string attrs = " width=\"" + std::to_string(w) + "\" height=\"" + std::to_string(h) + "\" preserveAspectRatio=\"none\"";
  if (!hasViewBox) {
    char vb[96];
    std::snprintf(vb, sizeof vb, " viewBox=\"0 0 %g %g\"", natural.x, natural.y);
    attrs += vb;
  }
  text.insert(text.find("<svg") + 4, attrs);
  return true;
}

// Only whitespace and complete comments from `at` to the end.
bool OnlyTrailingNoise(const std::string& text, size_t at) {
  while (at < text.size()) {
    const char c = text[at];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++at;
    } else if (text.compare(at, 4, "<!--") == 0) {
      const size_t end = text.find("-->", at + 4);
      if (end == std::string::npos) return false;
      at = end + 3;
    } else {
      return false;
    }
  }
  return true;
}

// The document ends where a complete one does: with the root's closing tag
// (or a root closed by "/>"), then nothing but whitespace and comments. A
// file cut short would otherwise rasterise the shapes it still has.
bool DocumentComplete(const std::string& text) {
  const size_t open = text.find("<svg");
  if (open == std::string::npos) return false;
  const size_t last = text.rfind("</svg");
  if (last != std::string::npos && last > open) {
    const size_t gt = text.find('>', last);
    return gt != std::string::npos && OnlyTrailingNoise(text, gt + 1);
  }
  const size_t gt = text.find('>', open);
  return gt != std::string::npos && text[gt - 1] == '/' && OnlyTrailingNoise(text, gt + 1);
}

// Rasterises or returns nullptr after one error line.
TexturePtr Rasterize(std::string_view name, int widthPx, int heightPx, bool stretch) {
  EnsureSdlImage();
  const std::string path = PathOf(name);
  std::string text;
  if (!ReadFile(path, text)) {
    LOG_ERROR("SVG " << path << ": missing (cannot open file)");
    return nullptr;
  }
  if (text.empty()) {  // SDL_RWFromConstMem refuses size 0
    LOG_ERROR("SVG " << path << ": empty file");
    return nullptr;
  }
  if (!DocumentComplete(text)) {
    LOG_ERROR("SVG " << path << ": truncated (the document does not end with </svg>), not drawn");
    return nullptr;
  }
  if (stretch && !StretchRoot(text, widthPx, heightPx)) {
    LOG_ERROR("SVG " << path << ": no usable width/height or viewBox, cannot rasterise at " << widthPx << "x" << heightPx);
    return nullptr;
  }
  SDL_RWops* rw = SDL_RWFromConstMem(text.data(), static_cast<int>(text.size()));
  SDL_Surface* s = rw && IMG_isSVG(rw) ? SdlImageRasterizeSvg(rw, widthPx, heightPx) : nullptr;
  if (rw) SDL_RWclose(rw);
  if (!s) {
    LOG_ERROR("SVG " << path << ": corrupt, cannot rasterise at " << widthPx << "x" << heightPx);
    return nullptr;
  }
  SDL_Surface* rgba = s->format->format == SDL_PIXELFORMAT_RGBA32 ? s : SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
  if (rgba != s) SDL_FreeSurface(s);
  if (!rgba || rgba->w <= 0 || rgba->h <= 0) {
    LOG_ERROR("SVG " << path << ": rasterised to an empty picture");
    if (rgba) SDL_FreeSurface(rgba);
    return nullptr;
  }
  // SDL_image sizes the surface with ceil() of a float product, so asking for
  // 60 px can give 61. Keep exactly the asked size: the extra column or row
  // is float error, not picture (the origin is the top-left corner).
  int w = rgba->w, h = rgba->h;
  Vec2 natural;
  if ((widthPx > 0 || heightPx > 0) && ParseNaturalSize(text, natural)) {
    float scale = widthPx > 0 && heightPx > 0 ? std::min(widthPx / natural.x, heightPx / natural.y)
                  : widthPx > 0              ? widthPx / natural.x
                                             : heightPx / natural.y;
    int wantW = std::max(1, static_cast<int>(std::lround(natural.x * scale)));
    int wantH = std::max(1, static_cast<int>(std::lround(natural.y * scale)));
    if (wantW <= w && w - wantW <= 1) w = wantW;
    if (wantH <= h && h - wantH <= 1) h = wantH;
  }
  auto t = Texture::Create(w, h, FilterMode::Bilinear);
  if (SDL_MUSTLOCK(rgba)) SDL_LockSurface(rgba);
  const auto* src = static_cast<const uint8_t*>(rgba->pixels);
  for (int r = 0; r < h; ++r) std::memcpy(t->MutableRow(h - 1 - r), src + static_cast<size_t>(r) * rgba->pitch, static_cast<size_t>(w) * 4);
  if (SDL_MUSTLOCK(rgba)) SDL_UnlockSurface(rgba);
  SDL_FreeSurface(rgba);
  t->SetReleasable(true);  // static art: once uploaded, the renderer's copy is the only one
  return t;
}

SvgRasterTally& Tally() {
  static SvgRasterTally t;
  return t;
}

// The cache key of a request: sizes below 0 are 0 (the natural size), and
// stretching needs both sizes.
Key KeyOf(std::string_view name, int widthPx, int heightPx, bool stretch) {
  widthPx = std::max(widthPx, 0);
  heightPx = std::max(heightPx, 0);
  return {std::string(name), widthPx, heightPx, stretch && widthPx > 0 && heightPx > 0};
}

const Entry& Lookup(std::string_view name, int widthPx, int heightPx, bool stretch = false) {
  auto& cache = Cache();
  Key key = KeyOf(name, widthPx, heightPx, stretch);
  auto it = cache.find(key);
  ++g_lookups;
  if (it == cache.end()) {
    const auto t0 = std::chrono::steady_clock::now();
    TexturePtr t = Rasterize(name, std::get<1>(key), std::get<2>(key), std::get<3>(key));
    it = cache.emplace(std::move(key), Entry{std::move(t)}).first;
    ++Tally().count;
    Tally().seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  it->second.lastUse = g_lookups;
  return it->second;
}

TexturePtr PlaceholderFor(std::string_view name, int widthPx, int heightPx) {
  // Keep the shape the art would have had when the size is half given.
  Vec2 natural;
  std::string text;  // the failure was reported already: no more lines here
  if ((widthPx <= 0) != (heightPx <= 0) && ReadFile(PathOf(name), text)) {
    if (ParseNaturalSize(text, natural)) {
      if (widthPx <= 0) widthPx = static_cast<int>(heightPx * natural.x / natural.y + 0.5f);
      else heightPx = static_cast<int>(widthPx * natural.y / natural.x + 0.5f);
    }
  }
  if (widthPx <= 0) widthPx = heightPx > 0 ? heightPx : 64;
  if (heightPx <= 0) heightPx = widthPx;
  return MakePlaceholderTexture(widthPx, heightPx);
}
}  // namespace

void SetSpriteDirectory(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  if (dir != Dir()) ClearSvgCache();
  Dir() = std::move(dir);
}
const std::string& SpriteDirectory() { return Dir(); }

bool SvgNaturalSize(std::string_view name, Vec2& size) {
  const std::string path = PathOf(name);
  std::string text;
  if (!ReadFile(path, text)) {
    LOG_ERROR("SVG " << path << ": missing (cannot open file)");
    return false;
  }
  if (ParseNaturalSize(text, size)) return true;
  LOG_ERROR("SVG " << path << ": no usable width/height or viewBox");
  return false;
}

TexturePtr LoadSvgTexture(std::string_view name, int widthPx, int heightPx) {
  return Lookup(name, widthPx, heightPx).texture;
}

TexturePtr LoadSvgTextureStretched(std::string_view name, int widthPx, int heightPx) {
  if (widthPx <= 0 || heightPx <= 0) return nullptr;
  return Lookup(name, widthPx, heightPx, true).texture;
}

bool SvgRasterCached(std::string_view name, int widthPx, int heightPx) {
  return Cache().count(KeyOf(name, widthPx, heightPx, false)) != 0;
}

TexturePtr LoadSvgTextureOrPlaceholder(std::string_view name, int widthPx, int heightPx) {
  if (TexturePtr t = LoadSvgTexture(name, widthPx, heightPx)) return t;
  return PlaceholderFor(name, widthPx, heightPx);
}

SpritePtr LoadSvgSprite(std::string_view name, int heightPx, float pixelsPerUnit, Vec2 pivot) {
  TexturePtr t = LoadSvgTexture(name, 0, heightPx);
  if (!t) return nullptr;
  SpritePtr s = Sprite::Create(t, {}, pivot, pixelsPerUnit);
  s->name = std::string(name);
  return s;
}

SpritePtr LoadSvgSpriteOrPlaceholder(std::string_view name, int heightPx, float pixelsPerUnit, Vec2 pivot) {
  SpritePtr s = Sprite::Create(LoadSvgTextureOrPlaceholder(name, 0, heightPx), {}, pivot, pixelsPerUnit);
  s->name = std::string(name);
  return s;
}

TexturePtr MakePlaceholderTexture(int widthPx, int heightPx) {
  auto t = Texture::Create(std::max(widthPx, 1), std::max(heightPx, 1), FilterMode::Point);
  t->Fill(kPlaceholderColor);
  t->Apply();
  return t;
}

void TrimSvgCache(size_t keepBytes) {
  auto& cache = Cache();
  // Rasters only the cache holds, most recently asked for first: kept while
  // they fit in keepBytes (a scene seen again finds its art made).
  std::vector<std::map<Key, Entry, std::less<>>::iterator> unused;
  for (auto it = cache.begin(); it != cache.end(); ++it)
    if (!it->second.texture || it->second.texture.use_count() == 1) unused.push_back(it);
  std::sort(unused.begin(), unused.end(), [](const auto& a, const auto& b) { return a->second.lastUse > b->second.lastUse; });
  size_t kept = 0;
  for (const auto& it : unused) {
    const TexturePtr& t = it->second.texture;
    const size_t bytes = t ? static_cast<size_t>(t->Width()) * t->Height() * 4 : 0;
    if (t && kept + bytes <= keepBytes) {
      kept += bytes;
      continue;
    }
    cache.erase(it);
  }
}

void ClearSvgCache() { Cache().clear(); }
size_t SvgCacheSize() { return Cache().size(); }
SvgRasterTally SvgRasters() { return Tally(); }

}  // namespace eng
