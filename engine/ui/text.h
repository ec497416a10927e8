#pragma once
// Text: SDL2_ttf glyphs with a CJK-capable fallback, laid out in the
// element's rect.
//
// Fonts: `font` names a TTF/OTF file (a path, or a name under assets/fonts/);
// empty means the default faces. Glyphs come from the first font of the
// chain that has them: the named font (default: assets/fonts/DejaVuSans.ttf
// when packaged, else the system's sans-serif face, for Latin letters), then
// the CJK font (assets/fonts/DroidSansFallbackFull.ttf when packaged, as the
// web page does, else fonts-droid-fallback's through fontconfig; it has no
// Latin letters), then the sans-serif face. A font file that cannot be found falls
// back to the CJK font with one log line.
// Size: fontSize in canvas units; glyphs are rasterised at fontSize x the
// canvas scale in screen pixels, so text is sharp at every window size.
// Wrapping breaks at spaces and between CJK characters (never before closing
// punctuation such as "，。！？"); explicit "\n" always breaks.
// Caches: glyphs live in atlas textures per (font, pixel size); a layout is
// cached per (text, font, size, box, alignment) and reused while they stay.
//
// Scene file:
//   {"type": "Text", "text": "你好 Hello", "font": "", "fontSize": 48,
//    "color": "#333333", "alignment": "middleCenter",   // upperLeft ... lowerRight
//    "wrap": true, "lineSpacing": 1.0, "raycastTarget": false}
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/texture.h"
#include "engine/ui/graphic.h"

namespace eng {

enum class TextAnchor {
  UpperLeft, UpperCenter, UpperRight,
  MiddleLeft, MiddleCenter, MiddleRight,
  LowerLeft, LowerCenter, LowerRight
};

namespace ui {

struct TextStyle {
  std::string font;           // "" the CJK font
  int pixelSize = 32;         // glyph size in pixels
  TextAnchor alignment = TextAnchor::UpperLeft;
  bool wrap = true;
  float lineSpacing = 1.0f;   // multiple of the font's line height
  Vec2 box{0, 0};             // pixels; wrapping width and alignment box
  bool operator==(const TextStyle&) const = default;
};

struct PlacedGlyph {
  uint32_t codepoint = 0;
  Rect rect;         // pixels, relative to the box's lower-left corner, y up
  Rect uv;           // in the atlas page
  int page = 0;      // index into TextLayout::pages
};

struct TextLayout {
  std::vector<PlacedGlyph> glyphs;  // visible glyphs (no spaces)
  std::vector<TexturePtr> pages;    // atlas pages the glyphs use
  int lineCount = 0;
  std::vector<int> lineStarts;      // index in glyphs of each line's first glyph
  std::vector<float> lineWidths;    // pixels, trailing spaces excluded
  Vec2 size;                        // pixels the text takes (widest line x lines)
  int missingGlyphs = 0;            // code points no font provides (drawn as boxes)
  uint64_t atlasGeneration = 0;     // pages it was made against
};

// Lays out UTF-8 text. With useCache the result is shared with earlier calls
// of the same text and style (the glyph cache is always used).
std::shared_ptr<const TextLayout> LayoutText(const std::string& utf8, const TextStyle& style, bool useCache = true);
// Drops the layout cache, and with glyphs also every atlas and open font
// (the font files are looked up again: packaged under the assets root first).
void ClearTextCaches(bool glyphs);
// The path of the packaged CJK font ("" when none was found; one error line).
const std::string& CjkFontPath();
// True when some font of the chain has a glyph for the code point.
bool FontHasGlyph(const std::string& font, uint32_t codepoint);
// Draws a layout onto a texture (tests, captures): glyph alpha times colour,
// blended over what is there; the box's lower-left at pixel (x, y).
void DrawTextLayout(const TextLayout& layout, Texture& target, int x, int y, Color color);

}  // namespace ui

class Text : public Graphic {
 public:
  ENG_COMPONENT(Text)
  std::string text;
  std::string font;
  float fontSize = 32.0f;  // canvas units
  TextAnchor alignment = TextAnchor::UpperLeft;
  bool wrap = true;
  float lineSpacing = 1.0f;

  Text() { raycastTarget = true; color = Color{0.196f, 0.196f, 0.196f, 1}; }
  void SetText(const std::string& t) { text = t; }
  // The layout of the last draw (nullptr before the first).
  const std::shared_ptr<const ui::TextLayout>& layout() const { return layout_; }

  void Populate(const UiGeometry& g, std::vector<UiDrawBatch>& out) override;
  static void Describe(ClassBuilder<Text>& c);

 private:
  std::shared_ptr<const ui::TextLayout> layout_;
};

}  // namespace eng
