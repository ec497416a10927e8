/*
 * Turns a string into textured triangles by requesting a layout in pixels, opening one batch per
 * atlas page and appending two triangles per glyph, scaled back to canvas units and mapped to the
 * screen.
 */
#include "engine/ui/text.h"

#include <cmath>

namespace eng {

void Text::Populate(const UiGeometry& g, std::vector<UiDrawBatch>& out) {
  if (text.empty() || g.pixelsPerUnit <= 0.0f) return;
  ui::TextStyle st;
  st.font = font;
  // A fontSize of 32 at 1.5 pixels per unit asks for 48 pixel glyphs, and tiny scales still ask
  // for at least 1.
  st.pixelSize = std::max(1, static_cast<int>(std::lround(fontSize * g.pixelsPerUnit)));
  st.alignment = alignment;
  st.wrap = wrap;
  st.lineSpacing = lineSpacing;
  // The box in whole pixels, so a layout stays cached while the element only moves.
  st.box = {std::round(g.rect.width * g.pixelsPerUnit), std::round(g.rect.height * g.pixelsPerUnit)};
  layout_ = ui::LayoutText(text, st);
  const ui::TextLayout& L = *layout_;
  if (L.glyphs.empty()) return;
  // The list may already hold other batches, so the layout's page indices count from here.
  size_t first = out.size();
  for (const TexturePtr& page : L.pages) {
    UiDrawBatch b;
    b.texture = page;
    b.source = gameObject();
    out.push_back(std::move(b));
  }
  float inv = 1.0f / g.pixelsPerUnit;
  for (const ui::PlacedGlyph& pg : L.glyphs) {
    UiDrawBatch& b = out[first + pg.page];
    Rect r{g.rect.x + pg.rect.x * inv, g.rect.y + pg.rect.y * inv, pg.rect.width * inv, pg.rect.height * inv};
    auto v = [&](float x, float y, float u, float vv) {
      return UiVertex{g.toScreen.Apply({x, y, 0}).xy(), {u, vv}, g.tint};
    };
    UiVertex v0 = v(r.x, r.y, pg.uv.x, pg.uv.y);
    UiVertex v1 = v(r.xMax(), r.y, pg.uv.xMax(), pg.uv.y);
    UiVertex v2 = v(r.xMax(), r.yMax(), pg.uv.xMax(), pg.uv.yMax());
    UiVertex v3 = v(r.x, r.yMax(), pg.uv.x, pg.uv.yMax());
    b.vertices.insert(b.vertices.end(), {v0, v1, v2, v0, v2, v3});
  }
}

}  // namespace eng
