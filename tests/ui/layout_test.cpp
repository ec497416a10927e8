// Rect-transform layout: anchors, pivots, stretch and the canvas scale factor
// at several window sizes, checked as on-screen pixel rectangles.
#include <cmath>

#include "tests/ui/ui_fixture.h"

namespace eng::uitest {
namespace {

struct LayoutCase {
  const char* what;
  int screenW, screenH;
  float match;
  const char* parentRect;  // "" : the element sits on the canvas
  const char* rect;
  Rect expected;           // screen pixels, origin lower-left
};

const LayoutCase kCases[] = {
    {"centre, reference size", 1080, 1920, 0.5f, "",
     R"("sizeDelta": [200, 100])", {440, 910, 200, 100}},
    {"centre, half-size window scales by 0.5", 540, 960, 0.5f, "",
     R"("sizeDelta": [200, 100])", {220, 455, 100, 50}},
    {"landscape window, match 0.5 keeps scale 1", 1920, 1080, 0.5f, "",
     R"("sizeDelta": [200, 100])", {860, 490, 200, 100}},
    {"lower-left anchor and pivot with an offset", 1080, 1920, 0.5f, "",
     R"("anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "anchoredPosition": [10, 20], "sizeDelta": [100, 50])",
     {10, 20, 100, 50}},
    {"upper-right anchor and pivot with a negative offset", 1080, 1920, 0.5f, "",
     R"("anchorMin": [1, 1], "anchorMax": [1, 1], "pivot": [1, 1], "anchoredPosition": [-10, -20], "sizeDelta": [100, 50])",
     {970, 1850, 100, 50}},
    {"full stretch with margins", 1080, 1920, 0.5f, "",
     R"("anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [-100, -200])", {50, 100, 980, 1720}},
    {"horizontal stretch, landscape, match width", 1920, 1080, 0.0f, "",
     R"("anchorMin": [0, 0.5], "anchorMax": [1, 0.5], "sizeDelta": [-80, 100])",
     {71.111f, 451.111f, 1777.778f, 177.778f}},
    {"narrow window, match height keeps scale 1", 540, 1920, 1.0f, "",
     R"("anchorMin": [1, 0], "anchorMax": [1, 0], "pivot": [1, 0], "sizeDelta": [100, 100])", {440, 0, 100, 100}},
    {"pivot off centre moves the rect, not the anchor point", 1080, 1920, 0.5f, "",
     R"("pivot": [0.25, 1], "sizeDelta": [200, 100])", {490, 860, 200, 100}},
    {"child of a stretched parent, top-left anchored", 1080, 1920, 0.5f,
     R"("anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [-100, -200])",
     R"("anchorMin": [0, 1], "anchorMax": [0, 1], "pivot": [0, 1], "anchoredPosition": [10, -10], "sizeDelta": [50, 50])",
     {60, 1760, 50, 50}},
    {"child stretched inside a half-size window", 540, 960, 0.5f,
     R"("anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [-100, -200])",
     R"("anchorMin": [0, 0], "anchorMax": [0.5, 1], "sizeDelta": [0, 0])", {25, 50, 245, 860}},
};

TEST_F(UiTest, RectTransformLayoutTable) {
  for (const LayoutCase& c : kCases) {
    SCOPED_TRACE(c.what);
    ui::SetScreenSize(c.screenW, c.screenH);
    std::string extra = ", \"matchWidthOrHeight\": " + std::to_string(c.match);
    std::string element = UiObject("E", c.rect);
    std::string scene = *c.parentRect ? CanvasScene(UiObject("P", c.parentRect, "", element), extra)
                                      : CanvasScene(element, extra);
    ASSERT_TRUE(Load(scene));
    Rect r = Get<RectTransform>(*c.parentRect ? "Canvas/P/E" : "Canvas/E")->ScreenRect();
    EXPECT_NEAR(r.x, c.expected.x, 0.01f);
    EXPECT_NEAR(r.y, c.expected.y, 0.01f);
    EXPECT_NEAR(r.width, c.expected.width, 0.01f);
    EXPECT_NEAR(r.height, c.expected.height, 0.01f);
  }
}

// Canvas units feed the ordinary transforms: the world position follows from
// the camera's 10-unit height, whatever the window size.
TEST_F(UiTest, CanvasPositionsAreWorldPositions) {
  for (auto [w, h] : {std::pair{1080, 1920}, std::pair{540, 960}, std::pair{1440, 1920}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    ui::SetScreenSize(w, h);
    ASSERT_TRUE(Load(CanvasScene(UiObject("E", R"("anchorMin": [1, 1], "anchorMax": [1, 1], "sizeDelta": [0, 0])"),
                                 R"(, "matchWidthOrHeight": 1)")));
    // Match height: the canvas is 1920 units high, the upper-right corner
    // is the camera's corner: (5 * aspect, 5).
    Vec3 p = Obj("Canvas/E")->transform().position();
    EXPECT_NEAR(p.x, 5.0f * static_cast<float>(w) / static_cast<float>(h), 1e-4f);
    EXPECT_NEAR(p.y, 5.0f, 1e-4f);
    Vec2 screen = ui::WorldToScreen(p.xy());
    EXPECT_NEAR(screen.x, static_cast<float>(w), 0.01f);
    EXPECT_NEAR(screen.y, static_cast<float>(h), 0.01f);
  }
}

// Scale and rotation of a UI object's transform reach its screen rect; a
// hand move of the transform is kept (folded into anchoredPosition).
TEST_F(UiTest, TransformScaleAndHandMovesSurviveLayout) {
  ASSERT_TRUE(Load(CanvasScene(R"({"name": "E", "scale": [2, 2], "components": [{"type": "RectTransform", "sizeDelta": [100, 50]}]})")));
  Rect r = Get<RectTransform>("Canvas/E")->ScreenRect();
  EXPECT_NEAR(r.width, 200.0f, 0.01f);
  EXPECT_NEAR(r.height, 100.0f, 0.01f);

  GameObject* e = Obj("Canvas/E");
  e->transform().SetLocalPosition({30, -40, 0});
  Frame();
  auto* rt = Get<RectTransform>("Canvas/E");
  EXPECT_EQ(rt->anchoredPosition, (Vec2{30, -40}));
  EXPECT_NEAR(rt->ScreenRect().center().x, 540.0f + 30.0f, 0.01f);
  // And anchoredPosition set from code moves the transform at the next pass.
  rt->anchoredPosition = {0, 0};
  Frame();
  EXPECT_NEAR(e->transform().localPosition().x, 0.0f, 1e-5f);
}

// A horizontal group lays children out left to right and a fitter sizes the
// row by them.
TEST_F(UiTest, HorizontalGroupAndFitter) {
  std::string items;
  for (int i = 0; i < 3; ++i)
    items += std::string(i ? "," : "") + UiObject("I" + std::to_string(i), R"("sizeDelta": [100, 80])");
  ASSERT_TRUE(Load(CanvasScene(UiObject(
      "Row", R"("anchorMin": [0, 0.5], "anchorMax": [0, 0.5], "pivot": [0, 0.5], "sizeDelta": [10, 200])",
      R"({"type": "HorizontalLayoutGroup", "spacing": 20, "padding": [10, 0, 30, 0]}, {"type": "ContentSizeFitter", "horizontalFit": true})",
      items))));
  Frame();
  EXPECT_NEAR(Get<RectTransform>("Canvas/Row")->size().x, 10 + 3 * 100 + 2 * 20 + 30, 0.01f);
  float x0 = Get<RectTransform>("Canvas/Row/I0")->ScreenRect().x;
  float x2 = Get<RectTransform>("Canvas/Row/I2")->ScreenRect().x;
  EXPECT_NEAR(x0, 10.0f, 0.01f);
  EXPECT_NEAR(x2, 10.0f + 2 * 120.0f, 0.01f);
  EXPECT_NEAR(Get<RectTransform>("Canvas/Row/I1")->ScreenRect().center().y, 960.0f, 0.01f);
}

}  // namespace
}  // namespace eng::uitest
