// The ui-demo scene file: it loads, its button answers, its row scrolls with
// inertia and springs back, the cover blocks touches while switched on, and
// it renders through the renderer (headless) with the panel, text and tiles.
#include <filesystem>

#include "engine/render/png.h"
#include "engine/render/renderer.h"
#include "engine/ui/button.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_render.h"
#include "tests/ui/ui_fixture.h"

namespace eng::uitest {
namespace {

class DemoScene : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    RegisterRenderComponents();
    ui::SetScreenSize(540, 960);
    std::vector<std::unique_ptr<GameObject>> roots;
    LogCapture log;
    ASSERT_TRUE(BuildScene("ui-demo", roots));
    engine_->SetSceneNow("ui-demo", std::move(roots));
    Frame();
    EXPECT_EQ(log.Errors(), 0) << log.Text();
  }
  std::string Message() { return Get<Text>("Canvas/Panel/Message")->text; }
};

TEST_F(DemoScene, ButtonRowAndCover) {
  const std::string before = Message();
  Tap(Center("Canvas/Panel/Button"));
  EXPECT_NE(Message(), before);
  EXPECT_NE(Message().find("Thanks"), std::string::npos);

  // A fast swipe to the left coasts on after release, then stops.
  auto* scroll = Get<ScrollRect>("Canvas/Panel/Row");
  auto* content = Get<RectTransform>("Canvas/Panel/Row/Content");
  EXPECT_GT(content->size().x, 2000.0f) << "the content is sized by its tiles";
  Vec2 p = Center("Canvas/Panel/Row");
  ui::PointerDown(p);
  Frame();
  for (int i = 0; i < 10; ++i) {
    p.x -= 15;
    ui::PointerMove(p);
    Frame();
  }
  ui::PointerUp(p);
  Frame();
  float atRelease = content->anchoredPosition.x;
  EXPECT_LT(scroll->velocity().x, -100.0f);
  for (int i = 0; i < 120; ++i) Frame();
  EXPECT_LT(content->anchoredPosition.x, atRelease - 50.0f) << "inertia";
  // Pulled past the left end, it springs back.
  scroll->SetHorizontalNormalizedPosition(0.0f);
  p = Center("Canvas/Panel/Row");
  ui::PointerDown(p);
  Frame();
  for (int i = 0; i < 10; ++i) {
    p.x += 20;
    ui::PointerMove(p);
    Frame();
  }
  EXPECT_GT(content->anchoredPosition.x, 50.0f);
  ui::PointerUp(p);
  for (int i = 0; i < 90; ++i) Frame();
  EXPECT_NEAR(content->anchoredPosition.x, 0.0f, 0.1f);

  // The cover lets touches through until the toggle switches it on.
  Get<Text>("Canvas/Panel/Message")->SetText("x");
  Tap(Center("Canvas/Panel/Toggle"));
  EXPECT_TRUE(Get<Toggle>("Canvas/Panel/Toggle")->isOn());
  EXPECT_TRUE(Obj("Canvas/Panel/Cover/Note")->activeSelf());
  EXPECT_EQ(ui::RaycastTop(Center("Canvas/Panel/Button")), Obj("Canvas/Panel/Cover"));
  Tap(Center("Canvas/Panel/Button"));
  EXPECT_EQ(Message(), "x") << "blocked";
  Tap(Center("Canvas/Panel/Toggle"));
  Tap(Center("Canvas/Panel/Button"));
  EXPECT_NE(Message(), "x");
}

TEST_F(DemoScene, RendersThroughTheRenderer) {
  auto renderer = Renderer::Create({.headless = true, .width = 540, .height = 960});
  ASSERT_TRUE(renderer);
  renderer->Install(*engine_);
  ui::AttachToRenderer(*renderer);
  Frame();
  TexturePtr shot = renderer->Screenshot();
  ASSERT_TRUE(shot);
  std::string dir = std::filesystem::temp_directory_path().string();
  SavePng(*shot, dir + "/ui-demo.png");
  // The button's face is orange; the panel's is cream; text is dark ink.
  auto at = [&](const char* path, Vec2 off = {}) {
    Vec2 c = Center(path) + off;
    return shot->GetPixel(static_cast<int>(c.x), static_cast<int>(c.y));
  };
  Color button = at("Canvas/Panel/Button", {-100, -30});
  EXPECT_GT(button.r, 0.8f);
  EXPECT_LT(button.b, 0.5f);
  Color panel = at("Canvas/Panel", {-200, -175});
  EXPECT_GT(panel.r, 0.9f);
  EXPECT_GT(panel.g, 0.85f);
  // The round frame is a sprite mask: its picture shows inside the circle
  // and not in the corners of its square.
  Color ring = at("Canvas/Panel/Round", {0, 45});
  EXPECT_LT(ring.r, 0.7f);
  EXPECT_GT(ring.b, 0.9f);
  Color corner = at("Canvas/Panel/Round", {-48, -48});
  EXPECT_GT(corner.r, 0.9f) << "masked off: the panel shows";
  // Some dark text pixels inside the title's rect.
  Rect title = Get<RectTransform>("Canvas/Panel/Title")->ScreenRect();
  int ink = 0;
  for (int y = static_cast<int>(title.y); y < static_cast<int>(title.yMax()); ++y)
    for (int x = static_cast<int>(title.x); x < static_cast<int>(title.xMax()); ++x)
      if (shot->GetPixel(x, y).r < 0.45f) ++ink;
  EXPECT_GT(ink, 200);
  ui::DetachFromRenderer();
}

}  // namespace
}  // namespace eng::uitest
