// Objects that UI components point at may be destroyed first: the pointers
// read null afterwards and nothing is touched.
#include "engine/ui/button.h"
#include "engine/ui/graphic.h"
#include "engine/render/svg.h"
#include "engine/ui/draw_list.h"
#include "engine/ui/scroll_rect.h"
#include "tests/ui/ui_fixture.h"

namespace eng::uitest {
namespace {

// Builds canvas scenes from JSON text, drives them with simulated frames and pointer input, then
// checks component state and the captured log. One test destroys a button's graphic, a toggle's
// checkmark and a scroll view's content, then uses all three owners; the other draws an image
// whose sprite cannot be found.
TEST_F(UiTest, DestroyedTargetsAreLetGo) {
  std::string face = UiObject("Face", R"("sizeDelta": [100, 100])", R"({"type": "Image"})");
  // The button has an Image of its own besides the Face child, so it can still be hit once Face is
  // gone.
  std::string button = UiObject("Button", R"("anchoredPosition": [0, 400], "sizeDelta": [200, 200])",
                                R"({"type": "Image"}, {"type": "Button", "targetGraphic": "Canvas/Button/Face"})", face);
  std::string check = UiObject("Check", "", R"({"type": "Image"})");
  std::string toggle = UiObject("Toggle", R"("sizeDelta": [200, 200])",
                                R"({"type": "Image"}, {"type": "Toggle", "graphic": "Canvas/Toggle/Check"})", check);
  std::string content = UiObject("Content", R"("sizeDelta": [3000, 200])");
  std::string scroll = UiObject("Scroll", R"("anchoredPosition": [0, -400], "sizeDelta": [1000, 200])",
                                R"({"type": "Image"}, {"type": "ScrollRect", "content": "Canvas/Scroll/Content"})", content);
  ASSERT_TRUE(Load(CanvasScene(button + "," + toggle + "," + scroll)));
  Vec2 b = Center("Canvas/Button"), t = Center("Canvas/Toggle"), s = Center("Canvas/Scroll");
  engine_->Destroy(Obj("Canvas/Button/Face"));
  engine_->Destroy(Obj("Canvas/Toggle/Check"));
  engine_->Destroy(Obj("Canvas/Scroll/Content"));
  Frame();
  LogCapture log;
  Tap(b);
  Tap(t);
  // The scene sets no initial state, so this expects the toggle to start on and the single tap to
  // turn it off.
  EXPECT_FALSE(Get<Toggle>("Canvas/Toggle")->isOn());
  ui::PointerDown(s);
  Frame();
  // Far enough to begin a drag, so the scroll view handles one with no content.
  ui::PointerMove(s + Vec2{-100, 0});
  Frame();
  ui::PointerUp(s + Vec2{-100, 0});
  Frame();
  Get<ScrollRect>("Canvas/Scroll")->SetHorizontalNormalizedPosition(0.5f);
  // With no content there is nothing to position, so 0.5 is not kept and exactly 0 is read back.
  EXPECT_EQ(Get<ScrollRect>("Canvas/Scroll")->horizontalNormalizedPosition(), 0.0f);
  Get<Button>("Canvas/Button")->SetInteractable(false);
  EXPECT_EQ(log.Errors(), 0) << log.Text();
}

}  // namespace
}  // namespace eng::uitest

namespace eng::uitest {
namespace {

// Art a scene names but that is missing draws as the magenta placeholder,
// with one error line however often it is drawn.
TEST_F(UiTest, MissingSpriteDrawsThePlaceholderOnce) {
  ASSERT_TRUE(Load(CanvasScene(UiObject("I", R"("sizeDelta": [100, 100])", R"({"type": "Image", "sprite": "ui_no_such_art"})"))));
  // Capture starts after loading, so the one expected error must come from the draws.
  LogCapture log;
  std::vector<UiDrawBatch> batches;
  for (int i = 0; i < 3; ++i) ui::BuildDrawList(batches);
  // Three builds into the same vector leave one batch, so each build replaces the previous
  // contents.
  ASSERT_EQ(batches.size(), 1u);
  ASSERT_TRUE(batches[0].texture);
  Color c = batches[0].texture->GetPixel(0, 0);
  EXPECT_EQ(c, (Color{1, 0, 1, 1})) << "the magenta stand-in";
  EXPECT_EQ(log.Errors(), 1) << log.Text();
  EXPECT_TRUE(log.Contains("ui_no_such_art")) << log.Text();
}

}  // namespace
}  // namespace eng::uitest
