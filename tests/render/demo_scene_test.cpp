// The render demo scene from its real file: it loads cleanly, paints one row
// per step, and shows a capture of part of the scene.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "engine/content/scene_loader.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/render/demo/render_demo.h"
#include "engine/render/png.h"
#include "engine/render/renderer.h"

namespace eng {
namespace {

TEST(RenderDemoScene, PaintsRowsAndShowsACapture) {
  RegisterRenderComponents();
  Engine engine;
  InstallSceneLoader(engine);
  auto renderer = Renderer::Create({.headless = true, .width = 540, .height = 960});
  ASSERT_TRUE(renderer);
  renderer->Install(engine);
  LogCapture log;
  ASSERT_TRUE(engine.LoadScene("render-demo")) << log.Text();
  engine.Frame(0.0);
  ASSERT_EQ(engine.activeSceneName(), "render-demo");

  auto* painter = engine.Find("Painter")->GetComponent<RowPainter>();
  auto* display = engine.Find("Capture Picture")->GetComponent<CaptureDisplay>();
  ASSERT_TRUE(painter && display);
  // 20 rows a second at 0.05 s a frame: one row per frame, one row uploaded
  // (the capture display, which uploads its own picture, waits meanwhile).
  display->SetEnabled(false);
  renderer->Screenshot();  // first draw of every texture
  for (int f = 0; f < 10; ++f) {
    const int before = painter->nextRow();
    engine.Frame(0.05);
    EXPECT_EQ(painter->nextRow(), before + 1) << f;
    EXPECT_EQ(painter->texture()->PendingUploadRows(), (RowRange{before, before + 1}));
    renderer->Screenshot();
    EXPECT_EQ(renderer->LastStats().uploadedRows, 1) << f;
  }
  display->SetEnabled(true);
  for (int f = 0; f < 10; ++f) engine.Frame(0.05);
  EXPECT_GE(display->captures(), 2);

  // The picture shown back is the capture camera's view: the balls (orange)
  // near the top-left of its view, on its cream background.
  TexturePtr shot = renderer->Screenshot();
  ASSERT_TRUE(shot);
  Camera* main = Camera::Main();
  ASSERT_TRUE(main);
  auto at = [&](Vec2 w) {
    Vec3 s = main->WorldToScreenPoint({w.x, w.y, 0});
    return shot->GetPixel(static_cast<int>(s.x), static_cast<int>(s.y));
  };
  Color cream = at({1.35f + 0.85f, -3.0f - 0.85f});  // lower-right corner of the picture
  EXPECT_NEAR(cream.r, 1.0f, 0.05f);
  EXPECT_NEAR(cream.b, 0.85f, 0.05f);
  // Painted rows are at the bottom of the painter, the rest still pale.
  Color painted = at({-1.3f, -3.0f - 0.9f});
  EXPECT_LT(painted.g, 0.8f);
  EXPECT_EQ(log.Errors(), 0) << log.Text();
  // Tests write only to temporary directories.
  std::string tmpl = (std::filesystem::temp_directory_path() / "render_demo_XXXXXX").string();
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  EXPECT_TRUE(SavePng(*shot, tmpl + "/render-demo.png"));
  std::filesystem::remove_all(tmpl);
  engine.Shutdown();
}

}  // namespace
}  // namespace eng
