// A canvas that belongs to a capture camera: laid out at its reference
// resolution over that camera's view, drawn only into its captures, never
// hit by the screen's pointer.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/render/renderer.h"
#include "engine/render/svg.h"
#include "engine/ui/draw_list.h"
#include "engine/ui/graphic.h"
#include "engine/ui/ui_render.h"
#include "tests/ui/ui_fixture.h"

namespace eng::uitest {
namespace {

TEST_F(UiTest, CaptureCameraCanvas) {
  RegisterRenderComponents();
  ui::SetScreenSize(540, 960);
  const char* scene = R"({"objects": [
    {"name": "Main Camera", "position": [0, 0, -10], "components": [{"type": "Camera", "backgroundColor": "#000000"}]},
    {"name": "Capture Camera", "position": [100, 0, -10],
     "components": [{"type": "Camera", "isMain": false, "orthographicSize": 7, "backgroundColor": "#FFFFFF"}]},
    {"name": "Screen", "components": [{"type": "RectTransform"}, {"type": "Canvas"}],
     "children": [{"name": "Dot", "components": [{"type": "RectTransform", "sizeDelta": [100, 100]}, {"type": "Image", "color": "#00FF00"}]}]},
    {"name": "Capture", "components": [{"type": "RectTransform"},
       {"type": "Canvas", "renderMode": "camera", "camera": "Capture Camera", "referenceResolution": [1080, 1400]}],
     "children": [{"name": "Card", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0.5, 1], "sizeDelta": [0, 0]},
                                                   {"type": "Image", "color": "#FF0000"}]}]}]})";
  ASSERT_TRUE(Load(scene));
  auto* capture = Get<Camera>("Capture Camera");
  // 1400 canvas units span the capture camera's 14 world units.
  Vec3 corner[4];
  Get<RectTransform>("Capture/Card")->GetWorldCorners(corner);
  EXPECT_NEAR(corner[0].x, 100.0f - 5.4f, 1e-3f);
  EXPECT_NEAR(corner[0].y, -7.0f, 1e-3f);
  EXPECT_NEAR(corner[2].x, 100.0f, 1e-3f);

  EXPECT_EQ(ui::RaycastTop({270, 480}), Obj("Screen/Dot"));
  std::vector<UiDrawBatch> main, cap;
  ui::BuildDrawList(main);
  ui::BuildDrawList(cap, capture);
  ASSERT_EQ(main.size(), 1u);
  EXPECT_EQ(main[0].source, Obj("Screen/Dot"));
  ASSERT_EQ(cap.size(), 1u);
  EXPECT_EQ(cap[0].source, Obj("Capture/Card"));

  auto renderer = Renderer::Create({.headless = true, .width = 540, .height = 960});
  ASSERT_TRUE(renderer);
  ui::AttachToRenderer(*renderer);
  TexturePtr shot = renderer->Capture(capture, 540, 700);
  ASSERT_TRUE(shot);
  Color left = shot->GetPixel(100, 350), right = shot->GetPixel(440, 350);
  EXPECT_GT(left.r, 0.9f);
  EXPECT_LT(left.g, 0.1f);
  EXPECT_GT(right.g, 0.9f) << "the right half shows the capture camera's white background";
  TexturePtr screen = renderer->Screenshot();
  Color dot = screen->GetPixel(270, 480);
  EXPECT_GT(dot.g, 0.9f);
  EXPECT_LT(dot.r, 0.1f);
  ui::DetachFromRenderer();
}

// A capture camera's own canvas is drawn in the capture view's pixels at
// the view's density: a simple image comes as its SVG stretched to the
// rect's exact pixel size and is copied 1:1 (the captured pixels are the
// texture's), whatever the rect's fraction of a pixel; a rotated one keeps
// its texels' size. The art is made before the first capture by
// PrepareCapture.
TEST_F(UiTest, CaptureCanvasDrawsItsPicturesPixelForPixel) {
  namespace fs = std::filesystem;
  RegisterRenderComponents();
  std::string tmpl = (fs::temp_directory_path() / "ui_capture_XXXXXX").string();
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  const std::string oldDir = SpriteDirectory();
  // 200 x 100 units, opaque everywhere: red and blue halves, a green bar on
  // top, so any stretch, shift or flip shows.
  std::ofstream(fs::path(tmpl) / "halves.svg")
      << "<svg xmlns='http://www.w3.org/2000/svg' width='200' height='100' viewBox='0 0 200 100'>"
         "<rect x='-10' y='-10' width='110' height='120' fill='#ff0000'/>"
         "<rect x='100' y='-10' width='110' height='120' fill='#0000ff'/>"
         "<rect x='-10' y='-10' width='220' height='30' fill='#00ff00'/></svg>";
  SetSpriteDirectory(tmpl);
  ui::SetScreenSize(540, 960);
  const char* scene = R"({"objects": [
    {"name": "Main Camera", "position": [0, 0, -10], "components": [{"type": "Camera", "backgroundColor": "#000000"}]},
    {"name": "Capture Camera", "position": [100, 0, -10],
     "components": [{"type": "Camera", "isMain": false, "orthographicSize": 7, "backgroundColor": "#FFFFFFFF"}]},
    {"name": "Capture", "components": [{"type": "RectTransform"},
       {"type": "Canvas", "renderMode": "camera", "camera": "Capture Camera", "referenceResolution": [1080, 1400]}],
     "children": [
       {"name": "Art", "components": [{"type": "RectTransform", "sizeDelta": [302.6, 401.4], "anchoredPosition": [-151.3, 80.7]},
                                      {"type": "Image", "sprite": "halves"}]},
       {"name": "Tilted", "rotation": 30, "components": [{"type": "RectTransform", "sizeDelta": [200, 200], "anchoredPosition": [200, -300]},
                                      {"type": "Image", "sprite": "halves"}]}]}]})";
  ASSERT_TRUE(Load(scene));
  auto renderer = Renderer::Create({.headless = true, .width = 540, .height = 960});
  ASSERT_TRUE(renderer);
  ui::AttachToRenderer(*renderer);
  auto* capture = Get<Camera>("Capture Camera");
  // A 540 x 700 capture view: 14 world units high, 50 pixels each, so half
  // a pixel per canvas unit (the main screen would give 0.96).
  const int W = 540, H = 700;
  const Rect wr = capture->WorldRect(static_cast<float>(W) / H);
  const ui::UiPixelGrid grid{{wr.x, wr.y}, H / wr.height};
  ClearSvgCache();
  renderer->PrepareCapture(capture, W, H);
  const size_t made = SvgCacheSize();
  EXPECT_EQ(made, 2u) << "both pictures made before the first capture";

  std::vector<UiDrawBatch> batches;
  ui::BuildDrawList(batches, capture, grid);
  ASSERT_EQ(batches.size(), 2u);
  // Art: 302.6 x 401.4 units are 151.3 x 200.7 pixels; the picture is
  // 151 x 201 (rounded), the quad exactly that, on whole pixels.
  const UiDrawBatch& art = batches[0];
  ASSERT_TRUE(art.texture);
  EXPECT_EQ(art.texture->Width(), 151);
  EXPECT_EQ(art.texture->Height(), 201);
  ASSERT_EQ(art.vertices.size(), 6u);
  const Vec2 lo = art.vertices[0].position, hi = art.vertices[2].position;
  EXPECT_EQ(lo.x, std::round(lo.x));
  EXPECT_EQ(lo.y, std::round(lo.y));
  EXPECT_FLOAT_EQ(hi.x - lo.x, 151.0f);
  EXPECT_FLOAT_EQ(hi.y - lo.y, 201.0f);
  // Where the rect is: centre 270 - 75.65, 350 + 40.35 in view pixels.
  EXPECT_NEAR((lo.x + hi.x) * 0.5f, 270.0f - 75.65f, 0.5f);
  EXPECT_NEAR((lo.y + hi.y) * 0.5f, 350.0f + 40.35f, 0.5f);
  // Tilted: 100 x 100 pixels along its rotated sides.
  const UiDrawBatch& tilted = batches[1];
  ASSERT_EQ(tilted.vertices.size(), 6u);
  EXPECT_EQ(tilted.texture->Width(), 100);
  EXPECT_NEAR(Vec2::Distance(tilted.vertices[0].position, tilted.vertices[1].position), 100.0f, 1e-3f);
  EXPECT_NEAR(Vec2::Distance(tilted.vertices[0].position, tilted.vertices[5].position), 100.0f, 1e-3f);

  TexturePtr shot = renderer->Capture(capture, W, H);
  ASSERT_TRUE(shot);
  EXPECT_EQ(SvgCacheSize(), made) << "the capture rasterised nothing more";
  // 1:1: every captured pixel of the art is its texel, edge rows and
  // columns too (only the antialiased seam between the halves, not opaque,
  // shows the white background through).
  const int x0 = static_cast<int>(lo.x), y0 = static_cast<int>(lo.y);
  int differ = 0, opaque = 0;
  for (int y = 0; y < 201; ++y)
    for (int x = 0; x < 151; ++x) {
      const uint8_t* got = shot->Row(y0 + y) + (x0 + x) * 4;
      const uint8_t* want = art.texture->Row(y) + x * 4;
      if (want[3] != 255) continue;
      ++opaque;
      for (int k = 0; k < 4; ++k) differ += std::abs(got[k] - want[k]) > 1;
    }
  EXPECT_GT(opaque, 151 * 201 * 95 / 100);
  EXPECT_EQ(differ, 0) << "captured art pixels unlike the texture's";
  // And the texture is the art stretched over the rect: halves and bar.
  EXPECT_GT(shot->GetPixel(x0 + 30, y0 + 80).r, 0.95f);
  EXPECT_GT(shot->GetPixel(x0 + 120, y0 + 80).b, 0.95f);
  EXPECT_GT(shot->GetPixel(x0 + 75, y0 + 195).g, 0.95f);
  EXPECT_LT(shot->GetPixel(x0 + 40, y0 + 150).g, 0.05f);
  ui::DetachFromRenderer();
  SetSpriteDirectory(oldDir);
  fs::remove_all(tmpl);
}

}  // namespace
}  // namespace eng::uitest
