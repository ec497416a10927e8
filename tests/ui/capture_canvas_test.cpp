// A canvas that belongs to a capture camera: laid out at its reference
// resolution over that camera's view, drawn only into its captures, never
// hit by the screen's pointer.
#include "engine/render/renderer.h"
#include "engine/ui/draw_list.h"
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

}  // namespace
}  // namespace eng::uitest
