// Clips writing the renderer's and the UI's properties through the property
// table, including the short aliases.
#include "tests/anim/anim_fixture.h"

#include "engine/render/renderer.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"

namespace eng::test {
namespace {

// A curve without a path writes to the object that holds the Animator; "path": "Icon" sends it to
// the child of that name. So one animator on the panel drives both the panel and its icon.
TEST_F(AnimTest, ClipsWriteSpriteRendererAndUiProperties) {
  Clip("sprite_fx", R"({"length": 1, "curves": [
    {"property": "color", "keys": [{"t": 0, "v": "#FF000000"}, {"t": 1, "v": "#FF0000FF"}]},
    {"property": "sprite", "keys": [{"t": 0, "v": "cup_a"}, {"t": 0.5, "v": "cup_b"}]}]})");
  Clip("ui_fx", R"({"length": 1, "curves": [
    {"property": "anchoredPosition", "keys": [{"t": 0, "v": [0, 0]}, {"t": 1, "v": [100, 50]}]},
    {"property": "size", "keys": [{"t": 0, "v": [100, 100]}, {"t": 1, "v": [200, 300]}]},
    {"property": "alpha", "keys": [{"t": 0, "v": 1}, {"t": 1, "v": 0}]},
    {"path": "Icon", "property": "Image.color.g", "keys": [{"t": 0, "v": 1}, {"t": 1, "v": 0}]},
    {"path": "Icon", "property": "Image.sprite", "keys": [{"t": 0, "v": "star"}]}]})");

  GameObject* s = engine.CreateObject("Sprite");
  auto* sr = s->AddComponent<SpriteRenderer>();
  s->AddComponent<Animator>()->SetController(MakeSingleClipController(LoadAnimClip("sprite_fx")));

  GameObject* panel = engine.CreateObject("Panel");
  auto* rt = panel->AddComponent<RectTransform>();
  auto* group = panel->AddComponent<CanvasGroup>();
  GameObject* icon = engine.CreateObject("Icon", &panel->transform());
  icon->AddComponent<RectTransform>();
  auto* img = icon->AddComponent<Image>();
  // Red and blue get values the clip never writes, so a write of the whole colour instead of the
  // green channel alone would show below.
  img->color = {0.25f, 1, 0.75f, 1};
  panel->AddComponent<Animator>()->SetController(MakeSingleClipController(LoadAnimClip("ui_fx")));

  // Two steps of 0.25 are exact in binary, so the time lands right on the sprite key at 0.5 and
  // "cup_b" already applies. Numeric curves are halfway there: the size's height goes from 100 to
  // 300 and reads 200.
  Run(2, 0.25);  // t = 0.5
  EXPECT_FLOAT_EQ(sr->color.a, 0.5f);
  EXPECT_FLOAT_EQ(sr->color.r, 1.0f);
  EXPECT_EQ(sr->spriteName, "cup_b");
  EXPECT_FLOAT_EQ(rt->anchoredPosition.x, 50);
  EXPECT_FLOAT_EQ(rt->anchoredPosition.y, 25);
  EXPECT_FLOAT_EQ(rt->sizeDelta.y, 200);
  EXPECT_FLOAT_EQ(group->alpha, 0.5f) << "alpha binds to the canvas group first";
  EXPECT_FLOAT_EQ(img->color.g, 0.5f);
  EXPECT_FLOAT_EQ(img->color.r, 0.25f) << "one channel: the others stay";
  EXPECT_FLOAT_EQ(img->color.b, 0.75f);
  EXPECT_EQ(img->spriteName(), "star");
}

TEST_F(AnimTest, AliasesFailToBindWhereNothingHasTheProperty) {
  Clip("tint", R"({"length": 1, "curves": [{"property": "color", "keys": [{"t": 0, "v": [1, 0, 0]}]}]})");
  LogCapture log;
  // The clip itself is valid and loads; the error comes from binding it to an object with no
  // colour to write.
  Animated(MakeSingleClipController(LoadAnimClip("tint")));  // no renderer, no graphic
  Run(2, 0.1);
  // Exactly one error after two frames: a curve that can't bind is reported once, not on each
  // frame. The message names the clip's file and the curve's index.
  EXPECT_EQ(log.Errors(), 1) << log.Text();
  EXPECT_TRUE(log.Contains("test/tint.clip.json: curve 0")) << log.Text();
}

}  // namespace
}  // namespace eng::test
