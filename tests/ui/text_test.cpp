// Text: Chinese and English through the CJK font (no missing-glyph boxes,
// a golden image), line breaking, the layout cache and font fallback.
// The engine's own tests lay out any Chinese, so they use the system's whole
// fonts, which the engine falls back to when the assets hold none; the cut
// the game ships is held to the game's texts in font_cut_test.cpp.
#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "engine/render/png.h"
#include "engine/ui/draw_list.h"
#include "engine/ui/text.h"
#include "engine/ui/graphic.h"
#include "tests/ui/ui_fixture.h"

namespace eng::uitest {
namespace {

// The assets root moved to a folder that does not exist for the test.
class WholeFontText : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = AssetsRoot();
    SetAssetsRoot((std::filesystem::temp_directory_path() / "slush-text-test-no-assets").string());
    ui::ClearTextCaches(true);
  }
  void TearDown() override {
    SetAssetsRoot(root_);
    ui::ClearTextCaches(true);
  }
  std::string root_;
};

constexpr const char* kMixed = "你好，世界！\n冰沙 Hello 123";

// Code points that are not spaces or line breaks.
int Visible(const std::string& s) {
  // Multi-byte characters must count once: every UTF-8 byte after the first has 10 as its top bits
  // and is skipped, so 你 (three bytes) adds one. Full-width punctuation counts as visible, which
  // gives kMixed 16: six on the first line, ten on the second.
  int n = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if ((c & 0xC0) == 0x80) continue;
    if (c != ' ' && c != '\n') ++n;
  }
  return n;
}

TEST_F(WholeFontText, ChineseAndEnglishHaveEveryGlyph) {
  ASSERT_FALSE(ui::CjkFontPath().empty());
  EXPECT_NE(ui::CjkFontPath().find("DroidSansFallback"), std::string::npos) << ui::CjkFontPath();
  ui::TextStyle st;
  st.pixelSize = 48;
  auto L = ui::LayoutText(kMixed, st);
  EXPECT_EQ(L->missingGlyphs, 0);
  EXPECT_EQ(static_cast<int>(L->glyphs.size()), Visible(kMixed));
  EXPECT_EQ(L->lineCount, 2);
  for (auto& g : L->glyphs) EXPECT_GT(g.rect.width * g.rect.height, 0.0f) << std::hex << g.codepoint;
  // The check can fail: a code point no font has is counted.
  EXPECT_EQ(ui::LayoutText("\xF4\x8F\xBF\xBD", st)->missingGlyphs, 1);  // U+10FFFD
}

TEST_F(WholeFontText, GoldenImage) {
  ui::TextStyle st;
  st.pixelSize = 48;
  st.box = {480, 160};
  st.alignment = TextAnchor::MiddleCenter;
  auto L = ui::LayoutText(kMixed, st);
  auto img = Texture::Create(480, 160);
  img->Fill(Color::White());
  ui::DrawTextLayout(*L, *img, 0, 0, Color{0.15f, 0.15f, 0.2f, 1});
  const std::string golden = std::string(SLUSH_SOURCE_DIR) + "/tests/ui/golden/text_zh.png";
  if (std::getenv("SLUSH_UPDATE_GOLDEN")) {
    ASSERT_TRUE(SavePng(*img, golden));
    GTEST_SKIP() << "golden written: " << golden;
  }
  TexturePtr want = LoadPngFile(golden);
  ASSERT_TRUE(want) << "missing golden " << golden << " (run with SLUSH_UPDATE_GOLDEN=1)";
  ASSERT_EQ(want->Width(), img->Width());
  ASSERT_EQ(want->Height(), img->Height());
  auto a = img->GetPixelBytes(), b = want->GetPixelBytes();
  int differing = 0, inked = 0;
  for (size_t i = 0; i < a.size(); i += 4) {
    int d = 0;
    for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(int(a[i + c]) - int(b[i + c])));
    if (d > 24) ++differing;
    if (a[i] < 128) ++inked;
  }
  EXPECT_LE(differing, static_cast<int>(a.size() / 4 / 200)) << "more than 0.5% of the pixels differ";
  // Ink is there (a blank picture would match a blank golden too).
  EXPECT_GT(inked, 1500);
}

TEST_F(WholeFontText, LineBreaking) {
  std::string para;
  const char* sentence = "冬天的下午，我们把草莓和芒果切成小块，放进杯子里，再加上碎冰和一点蜂蜜。";
  while (Visible(para) < 200) para += sentence;
  struct Case { const char* what; float width; TextAnchor align; };
  const Case cases[] = {
      {"narrow, left", 300, TextAnchor::UpperLeft},
      {"wide, centred", 900, TextAnchor::UpperCenter},
      {"medium, right", 600, TextAnchor::UpperRight},
  };
  ui::TextStyle st;
  st.pixelSize = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    st.box = {c.width, 0};
    st.alignment = c.align;
    auto L = ui::LayoutText(para, st);
    EXPECT_EQ(L->missingGlyphs, 0);
    ASSERT_GT(L->lineCount, 1);
    for (size_t i = 0; i < L->lineStarts.size(); ++i) {
      EXPECT_LE(L->lineWidths[i], c.width);
      // Wrapped lines are full: another character would not have fitted.
      if (i + 1 < L->lineStarts.size()) {
        EXPECT_GT(L->lineWidths[i], c.width - 2 * 40);
      }
      uint32_t first = L->glyphs[L->lineStarts[i]].codepoint;
      EXPECT_NE(first, 0xFF0Cu) << "line " << i << " starts with a comma";
      EXPECT_NE(first, 0x3002u) << "line " << i << " starts with a full stop";
      float x = L->glyphs[L->lineStarts[i]].rect.x;
      if (c.align == TextAnchor::UpperLeft) {
        EXPECT_LT(x, 6.0f);
      } else if (c.align == TextAnchor::UpperRight) {
        EXPECT_GT(x, c.width - L->lineWidths[i] - 6.0f);
      }
    }
  }
  // English breaks at spaces only.
  for (float w : {260.0f, 400.0f}) {
    st.box = {w, 0};
    st.alignment = TextAnchor::UpperLeft;
    auto L = ui::LayoutText("crushed ice with strawberry", st);
    ASSERT_GE(L->lineCount, 2);
    for (int start : L->lineStarts) {
      uint32_t c = L->glyphs[start].codepoint;
      EXPECT_TRUE(c == 'c' || c == 'i' || c == 'w' || c == 's') << "a line starts inside a word: " << char(c);
    }
  }
}

TEST_F(WholeFontText, CacheAndMissingFontFallback) {
  ui::TextStyle st;
  st.pixelSize = 36;
  auto a = ui::LayoutText("你好", st);
  EXPECT_EQ(ui::LayoutText("你好", st), a) << "same text and style: the cached layout";
  EXPECT_NE(ui::LayoutText("你好", st, false), a);
  st.font = ui::CjkFontPath();
  auto cjk = ui::LayoutText("你好", st);
  st.font = "no-such-font.ttf";
  LogCapture log;
  auto b = ui::LayoutText("你好", st);
  auto c = ui::LayoutText("你好呀", st);
  EXPECT_EQ(log.Errors(), 1) << log.Text();
  EXPECT_TRUE(log.Contains("no-such-font.ttf"));
  EXPECT_EQ(b->missingGlyphs, 0);
  ASSERT_EQ(b->glyphs.size(), cjk->glyphs.size());
  EXPECT_EQ(b->glyphs[0].rect, cjk->glyphs[0].rect) << "drawn with the CJK font";
  EXPECT_EQ(c->missingGlyphs, 0);
}

// A Text element in a scene draws its glyphs at the canvas scale (with the
// shipped fonts: the words are the play button's).
TEST_F(UiTest, TextElementDraws) {
  ui::SetScreenSize(540, 960);
  ASSERT_TRUE(Load(CanvasScene(UiObject("T", R"("sizeDelta": [800, 200])",
                                        R"({"type": "Text", "text": "开始 Hello", "fontSize": 80, "alignment": "middleCenter"})"))));
  std::vector<UiDrawBatch> batches;
  ui::BuildDrawList(batches);
  ASSERT_FALSE(batches.empty());
  size_t quads = 0;
  for (auto& b : batches) quads += b.vertices.size() / 6;
  EXPECT_EQ(quads, 7u);
  auto* t = Get<Text>("Canvas/T");
  ASSERT_TRUE(t->layout());
  // fontSize 80 canvas units at scale 0.5 is 40 pixels.
  EXPECT_EQ(t->layout()->missingGlyphs, 0);
  auto first = t->layout();
  ui::BuildDrawList(batches);
  EXPECT_EQ(t->layout(), first) << "an unchanged text reuses its layout";
  // Rasterised, the glyphs leave ink inside the element's screen rect.
  auto target = Texture::Create(540, 960);
  ui::RasterizeDrawList(batches, *target);
  Rect r = Get<RectTransform>("Canvas/T")->ScreenRect();
  int ink = 0;
  for (int y = 0; y < 960; ++y)
    for (int x = 0; x < 540; ++x)
      if (target->GetPixel(x, y).a > 0.5f) {
        ++ink;
        EXPECT_TRUE(r.Contains({x + 0.5f, y + 0.5f})) << x << "," << y;
        if (ink > 5000) break;
      }
  EXPECT_GT(ink, 300);
}

// Text that passes through many pixel sizes (a growing title) fills page
// after page and opens a face at every size; the atlas keeps a few pages
// and empties the oldest for new glyphs, and the oldest faces are closed.
// A text laid out before and after its glyphs and faces were thrown out
// draws the same pixels.
TEST(Text, GlyphPagesStayFewAndRedrawTheSame) {
  ui::ClearTextCaches(true);
  ui::TextStyle st;
  st.pixelSize = 48;
  st.box = {480, 160};
  st.alignment = TextAnchor::MiddleCenter;
  auto draw = [&] {
    auto L = ui::LayoutText(kMixed, st);
    auto img = Texture::Create(480, 160);
    img->Fill(Color::White());
    ui::DrawTextLayout(*L, *img, 0, 0, Color{0.15f, 0.15f, 0.2f, 1});
    return img->GetPixelBytes();
  };
  const std::vector<uint8_t> before = draw();
  const TexturePtr firstPage = ui::LayoutText(kMixed, st)->pages.at(0);
  const int64_t alpha0 = TextureMemoryNow().alphaBytes;
  ui::TextStyle grow;
  grow.box = {2000, 400};
  std::vector<TexturePtr> seen;
  for (int px = 60; px < 300; px += 3) {
    grow.pixelSize = px;
    for (const TexturePtr& p : ui::LayoutText("ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz 0123456789", grow)->pages)
      if (std::find(seen.begin(), seen.end(), p) == seen.end()) seen.push_back(p);
  }
  EXPECT_GT(seen.size(), 4u) << "the sizes need more pages than the atlas keeps";
  // Pages no layout holds are gone: the atlas keeps three (1 MiB each), and
  // the first one, counted before, is still held here.
  seen.clear();
  EXPECT_LE(TextureMemoryNow().alphaBytes - alpha0, 3 * 1024 * 1024) << "pages kept past the budget";
  EXPECT_EQ(firstPage.use_count(), 1) << "the first page left the atlas and the layout cache";
  EXPECT_EQ(draw(), before) << "glyphs rendered anew onto another page draw the same";
  // By now the faces of the first layout were closed (more sizes than the
  // fonts kept open): laid out again, it opens them again, and measures
  // and draws the same.
  ui::ClearTextCaches(false);
  auto again = ui::LayoutText(kMixed, st);
  EXPECT_EQ(again->size.x, ui::LayoutText(kMixed, st, false)->size.x);
  EXPECT_EQ(draw(), before) << "a reopened face draws the same";
}

}  // namespace
}  // namespace eng::uitest
