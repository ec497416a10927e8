// [SECTION] Text backend: SDL2_ttf fonts, packaged fonts or a fontconfig
// lookup, glyph atlases, line breaking and the layout cache.
#include <SDL.h>
#include <SDL_ttf.h>

// A browser has no fontconfig (nor system fonts): the page carries its fonts
// in assets/fonts/, which are looked at first everywhere.
#if !defined(__EMSCRIPTEN__) && __has_include(<fontconfig/fontconfig.h>)
#define SLUSH_FONTCONFIG 1
#include <fontconfig/fontconfig.h>
#endif

#include <algorithm>
#include <list>
#include <map>
#include <set>
#include <unordered_map>

#include "engine/content/scene_loader.h"
#include "engine/core/log.h"
#include "engine/platform/asset_file.h"
#include "engine/ui/text.h"

namespace eng::ui {

namespace {

constexpr int kPageSize = 1024;
// Pages kept at most (1 MiB each here, 4 MiB as the renderer's RGBA copy;
// at 1440x2560 three pages cost no more frame time than four or nine).
// Text whose size animates lays out at every pixel size it passes, and
// each size is a face of its own: past this many pages the oldest page is
// emptied and filled again, and its glyphs are rendered anew when next used.
constexpr size_t kMaxPages = 3;
constexpr size_t kMaxCachedLayouts = 512;

// One glyph of one face. The font can be asked whether it provides the glyph without drawing it,
// so provided and rendered are tracked apart. A page of -1 after rendering means there is nothing
// to draw, though the advance still counts.
struct Glyph {
  int8_t provided = -1;  // -1 not asked yet
  bool rendered = false;
  int page = -1;
  int ax = 0, ay = 0, w = 0, h = 0;  // atlas rect, top-down pixels
  int offX = 0, offY = 0;            // trimmed rect's offset in the glyph cell (from its top-left)
  int advance = 0;
};

struct FontFace {
  TTF_Font* font = nullptr;
  bool closed = false;    // opened once, closed to save memory: reopened when needed
  uint64_t lastUse = 0;   // TextSystem::faceClock at its last Face()
  std::unordered_map<uint32_t, Glyph> glyphs;
};

// Open fonts kept at most. Every pixel size is a face of its own, and an
// open face costs 100-200 KiB in FreeType and SDL_ttf (its tables, its
// glyph cache); text whose size animates opens one at every size it
// passes. The least recently used face beyond this is closed; its glyphs
// stay in the atlas, and it opens again (the same font at the same size:
// the same metrics and pixels) when a layout needs it. More than one
// layout's chain (three faces), so a layout's own faces stay open.
constexpr size_t kMaxOpenFaces = 12;

// Glyphs fill a page in shelves, left to right and then downwards. dirty marks pixels written
// since the last Apply.
struct Page {
  TexturePtr texture;
  int shelfX = 0, shelfY = 0, shelfH = 0;  // top-down packing cursor
  bool dirty = false;
};

struct TextSystem {
  bool ttfReady = false;
  std::string cjkPath;
  bool cjkSearched = false;
  std::string latinPath;
  bool latinSearched = false;
  std::map<std::pair<std::string, int>, FontFace> faces;
  size_t openFaces = 0;
  uint64_t faceClock = 0;
  // Font files in memory: FreeType reads tables on every lookup, and from a
  // file stream each one is a seek and a read.
  std::map<std::string, std::shared_ptr<std::vector<uint8_t>>> fontBytes;
  std::set<std::string> reportedMissing;
  std::vector<Page> pages;
  size_t current = 0;  // the page being filled
  // Rises whenever the atlas pages are dropped. Each layout stores the value it was made under.
  uint64_t generation = 1;
  // Layout cache, least recently used at the back.
  std::list<std::string> lru;
  // The stored iterator finds the entry's place in lru directly, so a cache hit needs no search of
  // the list.
  std::unordered_map<std::string, std::pair<std::shared_ptr<const TextLayout>, std::list<std::string>::iterator>> layouts;

  ~TextSystem() {
    // At exit; if SDL_ttf was shut down first its fonts are gone with it.
    for (auto& [k, f] : faces)
      if (f.font && ttfReady && TTF_WasInit() > 0) TTF_CloseFont(f.font);
    faces.clear();
  }
};
TextSystem& Sys() {
  static TextSystem s;
  return s;
}

bool EnsureTtf() {
  TextSystem& s = Sys();
  if (s.ttfReady) return true;
  // SDL_ttf may already have been started elsewhere, in which case it is not started again. A
  // failure is logged once, but the next call tries again.
  if (TTF_WasInit() == 0 && TTF_Init() != 0) {
    static bool logged = false;
    if (!logged) LOG_ERROR("text: TTF_Init failed: " << TTF_GetError());
    logged = true;
    return false;
  }
  s.ttfReady = true;
  return true;
}

// The file fontconfig offers for `pattern`; "" where there is no fontconfig.
std::string FontconfigMatch([[maybe_unused]] const char* pattern) {
  std::string found;
#ifdef SLUSH_FONTCONFIG
  if (FcInit()) {
    FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(pattern));
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pat, &result);
    if (match) {
      FcChar8* file = nullptr;
      if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
        found = reinterpret_cast<const char*>(file);
      FcPatternDestroy(match);
    }
    FcPatternDestroy(pat);
  }
#endif
  return found;
}

// A packaged copy in assets/fonts (the web page's, cut to the characters the
// texts use) comes first; then fontconfig's Droid Sans Fallback.
std::string FindCjkFont() {
  std::string packaged = AssetPath("fonts/DroidSansFallbackFull.ttf");
  if (AssetFileExists(packaged)) return packaged;
  std::string found = FontconfigMatch("Droid Sans Fallback");
  // fontconfig answers with its best match even when the family is absent;
  // only Droid Sans Fallback itself will do.
  if (found.find("DroidSansFallback") == std::string::npos) {
#ifdef SLUSH_FONTCONFIG
    LOG_ERROR("text: the CJK font DroidSansFallbackFull.ttf was not found (install fonts-droid-fallback); "
              "fontconfig offered \"" << found << "\"");
#else
    LOG_ERROR("text: the CJK font " << packaged << " was not found (no fontconfig here: the build packages it)");
#endif
  }
  return found;
}

// The CJK font has no Latin letters; a packaged face draws them, else the
// system's sans-serif one.
const std::string& LatinFontPath() {
  TextSystem& s = Sys();
  if (!s.latinSearched) {
    s.latinSearched = true;
    std::string packaged = AssetPath("fonts/DejaVuSans.ttf");
    s.latinPath = AssetFileExists(packaged) ? packaged : FontconfigMatch("sans-serif:lang=en");
  }
  return s.latinPath;
}

// A font file path for a Text's font name ("" the default faces); a name
// that leads nowhere falls back to the CJK font with one log line.
std::string ResolveFont(const std::string& name) {
  if (name.empty()) return LatinFontPath().empty() ? CjkFontPath() : LatinFontPath();
  if (AssetFileExists(name)) return name;
  std::string inAssets = AssetPath("fonts/" + name);
  if (AssetFileExists(inAssets)) return inAssets;
  if (Sys().reportedMissing.insert(name).second)
    LOG_ERROR("text: font \"" << name << "\" not found (also looked in " << inAssets << "); using the CJK font");
  return CjkFontPath();
}

// Closes the least recently used open face other than `keep`.
void CloseOldestFace(const FontFace* keep) {
  FontFace* oldest = nullptr;
  for (auto& [key, f] : Sys().faces)
    if (f.font && &f != keep && (!oldest || f.lastUse < oldest->lastUse)) oldest = &f;
  if (!oldest) return;
  TTF_CloseFont(oldest->font);
  oldest->font = nullptr;
  oldest->closed = true;
  --Sys().openFaces;
}

FontFace* Face(const std::string& path, int px) {
  if (path.empty() || !EnsureTtf()) return nullptr;
  auto key = std::make_pair(path, px);
  auto it = Sys().faces.find(key);
  if (it != Sys().faces.end()) {
    it->second.lastUse = ++Sys().faceClock;
    if (!it->second.closed) return it->second.font ? &it->second : nullptr;  // nullptr: failed before
  }
  FontFace& f = Sys().faces[key];
  f.lastUse = ++Sys().faceClock;
  f.closed = false;
  auto& bytes = Sys().fontBytes[path];
  if (!bytes) {
    bytes = std::make_shared<std::vector<uint8_t>>();
    ReadAssetFile(path, *bytes);  // empty unless read whole
  }
  if (!bytes->empty())
    f.font = TTF_OpenFontRW(SDL_RWFromConstMem(bytes->data(), static_cast<int>(bytes->size())), 1, px);
  if (f.font && ++Sys().openFaces > kMaxOpenFaces) CloseOldestFace(&f);
  if (!f.font) {
    if (Sys().reportedMissing.insert(path).second)
      LOG_ERROR("text: cannot open font " << path << ": " << TTF_GetError());
    return nullptr;
  }
  return &f;
}

// The fonts to try, in order: the named one (or the Latin face), then the
// CJK font, then the Latin face.
constexpr int kMaxChain = 3;
// Fills out with distinct usable faces and returns their count, 0 when none opens. For an empty
// name the Latin face comes first and its second mention is dropped, so the result is normally
// Latin, then CJK.
int Chain(const std::string& name, int px, FontFace* out[kMaxChain]) {
  int n = 0;
  auto add = [&](const std::string& path) {
    FontFace* f = Face(path, px);
    if (!f) return;
    for (int i = 0; i < n; ++i)
      if (out[i] == f) return;
    out[n++] = f;
  };
  add(ResolveFont(name));
  add(CjkFontPath());
  add(LatinFontPath());
  return n;
}

// Finds room for a w x h glyph; returns the page index.
int Allocate(int w, int h, int& ax, int& ay) {
  TextSystem& s = Sys();
  auto fits = [&](Page& p) {
    if (p.shelfX + w + 1 > kPageSize) {
      p.shelfY += p.shelfH + 1;
      p.shelfX = 0;
      p.shelfH = 0;
    }
    if (p.shelfY + h + 1 > kPageSize) return false;
    ax = p.shelfX;
    ay = p.shelfY;
    p.shelfX += w + 1;
    p.shelfH = std::max(p.shelfH, h);
    return true;
  };
  if (!s.pages.empty() && fits(s.pages[s.current])) return static_cast<int>(s.current);
  Page p;
  // One byte a texel: glyphs are white, only their coverage differs.
  p.texture = Texture::Create(kPageSize, kPageSize, FilterMode::Bilinear, TextureFormat::Alpha8);
  if (s.pages.size() < kMaxPages) {
    s.current = s.pages.size();
    s.pages.push_back(std::move(p));
  } else {
    // The page after the current one is the oldest. Its glyphs are rendered
    // again when next asked for; cached layouts drawn from it go (a layout
    // in use keeps its old page alive until it is laid out again).
    s.current = (s.current + 1) % s.pages.size();
    const int victim = static_cast<int>(s.current);
    for (auto& [key, face] : s.faces)
      for (auto& [cp, g] : face.glyphs)
        if (g.page == victim) {
          g.rendered = false;
          g.page = -1;
        }
    const TexturePtr old = s.pages[s.current].texture;
    if (s.pages[s.current].dirty) old->Apply();  // a layout being made may hold it
    for (auto it = s.layouts.begin(); it != s.layouts.end();) {
      const auto& used = it->second.first->pages;
      if (std::find(used.begin(), used.end(), old) == used.end()) {
        ++it;
        continue;
      }
      s.lru.erase(it->second.second);
      it = s.layouts.erase(it);
    }
    s.pages[s.current] = std::move(p);
  }
  if (!fits(s.pages[s.current])) return -1;
  return static_cast<int>(s.current);
}

const Glyph& GetGlyph(FontFace& face, uint32_t cp) {
  Glyph& g = face.glyphs[cp];
  if (g.rendered) return g;
  g.rendered = true;
  int minx, maxx, miny, maxy, adv = 0;
  if (TTF_GlyphMetrics32(face.font, cp, &minx, &maxx, &miny, &maxy, &adv) == 0) g.advance = adv;
  SDL_Color white{255, 255, 255, 255};
  SDL_Surface* raw = TTF_RenderGlyph32_Blended(face.font, cp, white);
  if (!raw) return g;
  SDL_Surface* surf = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(raw);
  if (!surf) return g;
  // Trim to the inked pixels.
  int x0 = surf->w, y0 = surf->h, x1 = -1, y1 = -1;
  const auto* px = static_cast<const uint8_t*>(surf->pixels);
  for (int y = 0; y < surf->h; ++y)
    for (int x = 0; x < surf->w; ++x)
      if (px[y * surf->pitch + x * 4 + 3] != 0) {
        x0 = std::min(x0, x); x1 = std::max(x1, x);
        y0 = std::min(y0, y); y1 = std::max(y1, y);
      }
  if (x1 >= 0) {
    int w = x1 - x0 + 1, h = y1 - y0 + 1, ax = 0, ay = 0;
    int page = Allocate(w, h, ax, ay);
    if (page >= 0) {
      // The glyph's coverage (the page reads as white with it as alpha),
      // rows from the bottom.
      std::vector<uint8_t> block(static_cast<size_t>(w) * h);
      for (int row = 0; row < h; ++row) {
        const uint8_t* src = px + (y0 + h - 1 - row) * surf->pitch + x0 * 4;
        uint8_t* dst = block.data() + static_cast<size_t>(row) * w;
        for (int x = 0; x < w; ++x) dst[x] = src[x * 4 + 3];
      }
      Page& p = Sys().pages[page];
      p.texture->SetAlphaBytes(ax, kPageSize - ay - h, w, h, block);
      p.dirty = true;
      g.page = page;
      g.ax = ax;
      g.ay = ay;
      g.w = w;
      g.h = h;
      g.offX = x0;
      g.offY = y0;
    }
  }
  SDL_FreeSurface(surf);
  return g;
}

// Malformed input becomes U+FFFD instead of failing, so the result can always be laid out.
std::vector<uint32_t> DecodeUtf8(const std::string& s) {
  std::vector<uint32_t> out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    uint32_t cp;
    int n;
    if (c < 0x80) { cp = c; n = 1; }
    else if ((c >> 5) == 0x6) { cp = c & 0x1F; n = 2; }
    else if ((c >> 4) == 0xE) { cp = c & 0x0F; n = 3; }
    else if ((c >> 3) == 0x1E) { cp = c & 0x07; n = 4; }
    else { out.push_back(0xFFFD); ++i; continue; }
    // A sequence cut off by the end of the string gives one replacement character and ends the
    // decoding.
    if (i + n > s.size()) { out.push_back(0xFFFD); break; }
    bool ok = true;
    for (int k = 1; k < n; ++k) {
      auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc >> 6) != 0x2) { ok = false; break; }
      // Each continuation byte adds six bits: E4 BD A0 goes from 4 to 0x13D to 0x4F60.
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Only the lead byte is skipped, so the characters after it survive: E4 41 42 decodes to
    // U+FFFD, A, B.
    if (!ok) { out.push_back(0xFFFD); ++i; continue; }
    out.push_back(cp);
    i += n;
  }
  return out;
}

// Characters that lines may break around without a space. The first range also covers kana, and
// the others include Hangul syllables and fullwidth forms.
bool IsCjk(uint32_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x2FFFF);
}
// Punctuation that must not start a line.
bool NoBreakBefore(uint32_t c) {
  static const uint32_t k[] = {0xFF0C, 0x3002, 0xFF01, 0xFF1F, 0x3001, 0xFF1B, 0xFF1A, 0xFF09, 0x300D,
                               0x300F, 0x300B, 0x3009, 0x201D, 0x2019, ',', '.', '!', '?', ';', ':', ')'};
  return std::find(std::begin(k), std::end(k), c) != std::end(k);
}
// Punctuation that must not end a line.
bool NoBreakAfter(uint32_t c) {
  static const uint32_t k[] = {0xFF08, 0x300C, 0x300E, 0x300A, 0x3008, 0x201C, 0x2018, '('};
  return std::find(std::begin(k), std::end(k), c) != std::end(k);
}

// One code point ready for line breaking, with its advance in pixels.
struct Item {
  uint32_t cp;
  FontFace* face;   // null for line breaks
  int advance;
  bool missing;
};

// Works in three passes: pick a face and advance for each code point, split the items into lines,
// then place the glyphs. With no usable font the layout comes back empty.
std::shared_ptr<TextLayout> DoLayout(const std::string& utf8, const TextStyle& st) {
  auto L = std::make_shared<TextLayout>();
  FontFace* chain[kMaxChain] = {nullptr, nullptr, nullptr};
  int n = Chain(st.font, std::max(1, st.pixelSize), chain);
  if (n == 0) return L;
  TTF_Font* primary = chain[0]->font;
  // The first face sets the line height and baseline for all lines, even those holding glyphs from
  // fallback fonts.
  const float lineHeight = static_cast<float>(TTF_FontLineSkip(primary)) * st.lineSpacing;
  const int primaryAscent = TTF_FontAscent(primary);

  std::vector<uint32_t> cps = DecodeUtf8(utf8);
  std::vector<Item> items;
  items.reserve(cps.size());
  FontFace* prevFace = nullptr;
  uint32_t prevCp = 0;
  for (uint32_t cp : cps) {
    // Dropping carriage returns makes "\r\n" count as one line break.
    if (cp == '\r') continue;
    // Clearing prevFace prevents kerning across the break.
    if (cp == '\n') { items.push_back({cp, nullptr, 0, false}); prevFace = nullptr; continue; }
    FontFace* face = nullptr;
    for (int i = 0; i < n && !face; ++i) {
      Glyph& g = chain[i]->glyphs[cp];
      if (g.provided < 0) g.provided = TTF_GlyphIsProvided32(chain[i]->font, cp) ? 1 : 0;
      if (g.provided) face = chain[i];
    }
    bool missing = !face && cp != ' ' && cp != '\t';
    // A code point no font has is drawn with the first face, which supplies its own missing-glyph
    // shape.
    if (!face) face = chain[0];
    const Glyph& g = GetGlyph(*face, cp == '\t' ? ' ' : cp);
    // A tab is as wide as four spaces: a space advance of 10 gives 40.
    int adv = g.advance * (cp == '\t' ? 4 : 1);
    // Kerning pairs exist only within one font, so a change of face gets none.
    if (face == prevFace) adv += TTF_GetFontKerningSizeGlyphs32(face->font, prevCp, cp);
    items.push_back({cp, face, adv, missing});
    if (missing) ++L->missingGlyphs;
    prevFace = face;
    prevCp = cp;
  }

  // Greedy line breaking. A break may go after a space, and between CJK
  // characters unless punctuation forbids it.
  struct Line { size_t begin, end; int width; };
  std::vector<Line> lines;
  // The huge value stands for no limit when wrapping is off or the box has no width.
  const float maxWidth = st.wrap && st.box.x > 0 ? st.box.x : 1e30f;
  size_t lineStart = 0;
  int width = 0;
  size_t breakAt = SIZE_MAX;  // items [lineStart, breakAt) stay on the line
  auto widthOf = [&](size_t a, size_t b) {
    int w = 0;
    while (b > a && (items[b - 1].cp == ' ' || items[b - 1].cp == '\t')) --b;  // trailing spaces do not count
    for (size_t i = a; i < b; ++i) w += items[i].advance;
    return w;
  };
  for (size_t i = 0; i < items.size(); ++i) {
    const Item& it = items[i];
    if (!it.face) {
      // The newline itself belongs to no line, and an empty line is kept: "a\n\nb" gives three
      // lines.
      lines.push_back({lineStart, i, widthOf(lineStart, i)});
      lineStart = i + 1;
      width = 0;
      breakAt = SIZE_MAX;
      continue;
    }
    if (i > lineStart) {
      uint32_t prev = items[i - 1].cp;
      bool opportunity = prev == ' ' || ((IsCjk(prev) || IsCjk(it.cp)) && it.cp != ' ');
      if (opportunity && !NoBreakBefore(it.cp) && !NoBreakAfter(prev)) breakAt = i;
    }
    width += it.advance;
    // A space never causes a wrap, so trailing spaces may hang over the edge. Requiring i >
    // lineStart leaves at least one item on each wrapped line, so a box narrower than a glyph
    // cannot stall the loop.
    if (it.cp != ' ' && static_cast<float>(width) > maxWidth && i > lineStart) {
      // With no break opportunity the word is cut before the item that overflowed. In "ab cd" with
      // advances of 30 and a limit of 100, c reaches 120 and the cut falls at c, after the space.
      size_t cut = breakAt != SIZE_MAX && breakAt > lineStart ? breakAt : i;
      lines.push_back({lineStart, cut, widthOf(lineStart, cut)});
      lineStart = cut;
      while (lineStart < items.size() && items[lineStart].cp == ' ') ++lineStart;
      width = 0;
      // Items from the cut up to i were already visited, so their width is added up again for the
      // new line. No later break opportunity is lost, because breakAt was the latest one.
      for (size_t k = lineStart; k <= i; ++k) width += items[k].advance;
      breakAt = SIZE_MAX;
    }
  }
  // The last line is added even when empty, so text ending in a newline has an empty line after
  // it.
  lines.push_back({lineStart, items.size(), widthOf(lineStart, items.size())});

  int maxLine = 0;
  for (auto& l : lines) maxLine = std::max(maxLine, l.width);
  // Without a box width, lines are aligned against the widest line.
  float boxW = st.box.x > 0 ? st.box.x : static_cast<float>(maxLine);
  float total = lineHeight * static_cast<float>(lines.size());
  float boxH = st.box.y > 0 ? st.box.y : total;
  // The enum runs row by row, three to a row: MiddleRight is 5, which gives column 2 and row 1.
  int col = static_cast<int>(st.alignment) % 3, row = static_cast<int>(st.alignment) / 3;
  // The top edge of the first line, with y up. For a box of 100 and text of 40 it is 100, 70 or 40
  // for upper, middle and lower.
  float top = row == 0 ? boxH : row == 1 ? (boxH + total) * 0.5f : total;

  for (size_t li = 0; li < lines.size(); ++li) {
    const Line& l = lines[li];
    float x = col == 0 ? 0.0f : col == 1 ? (boxW - static_cast<float>(l.width)) * 0.5f : boxW - static_cast<float>(l.width);
    // Whole-pixel positions keep the glyph's texels lined up with the screen pixels.
    x = std::round(x);
    float lineTop = std::round(top - lineHeight * static_cast<float>(li));
    // Taken before the line's glyphs are added, so a line with no ink holds the index where the
    // next glyph will go.
    L->lineStarts.push_back(static_cast<int>(L->glyphs.size()));
    L->lineWidths.push_back(static_cast<float>(l.width));
    for (size_t i = l.begin; i < l.end; ++i) {
      const Item& it = items[i];
      const Glyph& g = GetGlyph(*it.face, it.cp == '\t' ? ' ' : it.cp);
      if (g.page >= 0) {
        // A glyph cell's top is its font's ascent above the baseline; fonts
        // of the chain share the primary font's baseline.
        float cellTop = lineTop - static_cast<float>(primaryAscent - TTF_FontAscent(it.face->font));
        PlacedGlyph pg;
        pg.codepoint = it.cp;
        // The rect is given by its lower edge: a cell top of 100 with offY 6 and height 20 puts
        // the bottom at 74.
        pg.rect = {x + static_cast<float>(g.offX), cellTop - static_cast<float>(g.offY + g.h),
                   static_cast<float>(g.w), static_cast<float>(g.h)};
        const float P = static_cast<float>(kPageSize);
        // Turns the top-down atlas position into bottom-up texture coordinates, matching the rows
        // GetGlyph wrote: ay 10 with height 20 starts at 994 / 1024.
        pg.uv = {static_cast<float>(g.ax) / P, (P - static_cast<float>(g.ay + g.h)) / P,
                 static_cast<float>(g.w) / P, static_cast<float>(g.h) / P};
        // Pages are shared by every layout; the layout keeps the ones it uses.
        auto& pages = L->pages;
        const TexturePtr& tex = Sys().pages[g.page].texture;
        auto found = std::find(pages.begin(), pages.end(), tex);
        // For a page not listed yet this equals the list's size, the very index the push below
        // gives it.
        pg.page = static_cast<int>(found - pages.begin());
        if (found == pages.end()) pages.push_back(tex);
        L->glyphs.push_back(pg);
      }
      x += static_cast<float>(it.advance);
    }
  }
  L->lineCount = static_cast<int>(lines.size());
  L->size = {static_cast<float>(maxLine), total};
  L->atlasGeneration = Sys().generation;
  // Applying once at the end covers all glyphs added during this layout, instead of one Apply per
  // glyph.
  for (Page& p : Sys().pages)
    if (p.dirty) {
      p.texture->Apply();
      p.dirty = false;
    }
  return L;
}

// Every TextStyle field goes into the key. A field added there must be added here too, or layouts
// of different styles would be mixed up.
std::string CacheKey(const std::string& utf8, const TextStyle& st) {
  std::string k;
  k.reserve(utf8.size() + st.font.size() + 48);
  k += st.font;
  k += '\x1f';
  k += std::to_string(st.pixelSize) + ',' + std::to_string(static_cast<int>(st.alignment)) + ',' +
       (st.wrap ? '1' : '0') + ',' + std::to_string(st.lineSpacing) + ',' + std::to_string(st.box.x) + ',' +
       std::to_string(st.box.y);
  k += '\x1f';
  k += utf8;
  return k;
}

}  // namespace

const std::string& CjkFontPath() {
  TextSystem& s = Sys();
  if (!s.cjkSearched) {
    s.cjkSearched = true;
    s.cjkPath = FindCjkFont();
  }
  return s.cjkPath;
}

std::shared_ptr<const TextLayout> LayoutText(const std::string& utf8, const TextStyle& style, bool useCache) {
  TextSystem& s = Sys();
  // An uncached layout is neither looked up nor stored.
  if (!useCache) return DoLayout(utf8, style);
  std::string key = CacheKey(utf8, style);
  if (auto it = s.layouts.find(key); it != s.layouts.end()) {
    // splice moves the list node without invalidating iterators, so the one stored in layouts
    // stays good.
    s.lru.splice(s.lru.begin(), s.lru, it->second.second);
    return it->second.first;
  }
  std::shared_ptr<const TextLayout> L = DoLayout(utf8, style);
  s.lru.push_front(key);
  s.layouts.emplace(std::move(key), std::make_pair(L, s.lru.begin()));
  while (s.layouts.size() > kMaxCachedLayouts) {
    // The map entry goes first because its key is read from the list's last node. Callers still
    // holding the layout keep it alive.
    s.layouts.erase(s.lru.back());
    s.lru.pop_back();
  }
  return L;
}

void ClearTextCaches(bool glyphs) {
  TextSystem& s = Sys();
  s.layouts.clear();
  s.lru.clear();
  if (!glyphs) return;
  for (auto& [k, f] : s.faces)
    if (f.font) TTF_CloseFont(f.font);
  s.faces.clear();
  s.openFaces = 0;
  s.fontBytes.clear();
  s.pages.clear();
  // Which files the fonts are is looked up again on next use (the assets
  // root may have moved: tests).
  s.cjkSearched = s.latinSearched = false;
  s.current = 0;
  ++s.generation;
}

bool FontHasGlyph(const std::string& font, uint32_t cp) {
  FontFace* chain[kMaxChain];
  // The size is of no importance, as glyph coverage does not depend on it.
  int n = Chain(font, 32, chain);
  for (int i = 0; i < n; ++i)
    if (TTF_GlyphIsProvided32(chain[i]->font, cp)) return true;
  return false;
}

void DrawTextLayout(const TextLayout& layout, Texture& target, int x, int y, Color color) {
  for (const PlacedGlyph& g : layout.glyphs) {
    const Texture& page = *layout.pages[g.page];
    int sx = static_cast<int>(std::lround(g.uv.x * page.Width()));
    int sy = static_cast<int>(std::lround(g.uv.y * page.Height()));
    int w = static_cast<int>(g.rect.width), h = static_cast<int>(g.rect.height);
    int dx = x + static_cast<int>(std::lround(g.rect.x)), dy = y + static_cast<int>(std::lround(g.rect.y));
    const int bpp = page.BytesPerPixel(), alphaAt = page.AlphaOffset();
    for (int r = 0; r < h; ++r) {
      int ty = dy + r;
      if (ty < 0 || ty >= target.Height()) continue;
      const uint8_t* src = page.Row(sy + r) + sx * bpp + alphaAt;
      uint8_t* dst = target.MutableRow(ty);
      for (int c = 0; c < w; ++c) {
        int tx = dx + c;
        if (tx < 0 || tx >= target.Width()) continue;
        float a = ByteToColorChannel(src[c * bpp]) * color.a;
        uint8_t* p = dst + tx * 4;
        float da = ByteToColorChannel(p[3]);
        float oa = a + da * (1.0f - a);
        auto mix = [&](float s, uint8_t d) {
          return oa > 0 ? (s * a + ByteToColorChannel(d) * da * (1.0f - a)) / oa : 0.0f;
        };
        p[0] = ColorChannelToByte(mix(color.r, p[0]));
        p[1] = ColorChannelToByte(mix(color.g, p[1]));
        p[2] = ColorChannelToByte(mix(color.b, p[2]));
        p[3] = ColorChannelToByte(oa);
      }
    }
  }
}

}  // namespace eng::ui
