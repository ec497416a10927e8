// Hit testing: canvas groups, raycast targets, rect masks, sprite masks,
// raycast filters, inactive objects and sibling order.
#include "engine/ui/canvas_group.h"
#include "engine/ui/graphic.h"
#include "tests/ui/ui_fixture.h"

namespace eng::uitest {
namespace {

// Loads one canvas whose elements each give a different reason for a touch to be taken or passed
// on, then asks which object wins at chosen points. This builder joins JSON text: extra lands
// inside the Image object, so it must start with a comma, while comps follow it as further
// components. SetUp loads the scene afresh for each test, and HitName turns offsets from the
// screen's centre into the screen points that are looked up.
std::string At(const std::string& name, float x, float y, float w, float h, const std::string& comps = "",
               const std::string& children = "", const std::string& extra = "") {
  char rect[160];
  std::snprintf(rect, sizeof rect, R"("anchoredPosition": [%g, %g], "sizeDelta": [%g, %g])", x, y, w, h);
  std::string c = R"({"type": "Image")" + extra + "}";
  if (!comps.empty()) c += ", " + comps;
  return UiObject(name, rect, c, children);
}

class HitTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // Later siblings lie above earlier ones, so Back, as large as the screen, comes first and
    // catches whatever the others let through.
    std::string s = CanvasScene(
        At("Back", 0, 0, 1080, 1920) + "," +
        At("Group", -300, 500, 400, 400, R"({"type": "CanvasGroup", "blocksRaycasts": false})",
           At("GroupKid", 0, 0, 200, 200) + "," +
               At("GroupKid2", 0, 150, 100, 100, R"({"type": "CanvasGroup", "ignoreParentGroups": true})")) +
        "," + At("UnderNoRay", 300, 500, 300, 300) + "," +
        At("NoRay", 300, 500, 300, 300, "", "", R"(, "raycastTarget": false)") + "," +
        UiObject("Clip", R"("sizeDelta": [200, 200])", R"({"type": "RectMask"})", At("Big", 0, 0, 600, 600)) + "," +
        At("Masked", 0, -500, 400, 400, R"({"type": "Mask"})", At("Inner", 0, 0, 400, 400), R"(, "sprite": "ui_circle", "raycastTarget": false)") +
        "," + At("Filtered", -300, -500, 300, 300, R"({"type": "LeftHalfFilter"})") + "," +
        R"({"name": "Hidden", "active": false, "components": [{"type": "RectTransform", "anchoredPosition": [300, 0], "sizeDelta": [200, 200]}, {"type": "Image"}]})");
    ASSERT_TRUE(Load(s));
  }
  std::string HitName(float x, float y) {
    GameObject* g = ui::RaycastTop({540 + x, 960 + y});
    // A miss gets a name of its own, so it can stand in the table like any other result.
    return g ? g->name() : "(none)";
  }
};

TEST_F(HitTest, TopmostElementThatTakesTouches) {
  struct Case { const char* what; float x, y; const char* expected; };
  // The points follow from the rects. Clip spans -100 to 100, so x = 150 is on Big (-300 to 300)
  // but beyond the mask. The corner point is 175 right of and 175 above Masked's centre, about 247
  // away, while a circle in that 400-unit square reaches 200 at most.
  const Case cases[] = {
      {"inside a rect mask: the masked child", 0, 0, "Big"},
      {"outside the rect mask: the child is clipped", 150, 0, "Back"},
      {"canvas group with blocksRaycasts off lets touches through", -300, 500, "Back"},
      {"a group that ignores its parents blocks again", -300, 650, "GroupKid2"},
      {"raycastTarget off passes to what lies beneath", 300, 500, "UnderNoRay"},
      {"sprite mask: inside the circle", 0, -500, "Inner"},
      {"sprite mask: in the square's corner outside the circle", 175, -325, "Back"},
      {"raycast filter refuses the left half", -400, -500, "Back"},
      {"raycast filter accepts the right half", -200, -500, "Filtered"},
      {"inactive objects are not hit", 300, 0, "Back"},
      {"outside every element", 2000, 0, "(none)"},
  };
  for (const Case& c : cases) EXPECT_EQ(HitName(c.x, c.y), c.expected) << c.what;
}

TEST_F(HitTest, SwitchingGroupsTargetsAndSiblingOrder) {
  Get<CanvasGroup>("Canvas/Group")->SetBlocksRaycasts(true);
  EXPECT_EQ(HitName(-300, 500), "GroupKid");
  Get<CanvasGroup>("Canvas/Group")->SetBlocksRaycasts(false);
  EXPECT_EQ(HitName(-300, 500), "Back");

  Get<Image>("Canvas/NoRay")->raycastTarget = true;
  EXPECT_EQ(HitName(300, 500), "NoRay");
  // Both rects are equal and both now take touches, so sibling order alone decides.
  Obj("Canvas/UnderNoRay")->transform().SetAsLastSibling();
  EXPECT_EQ(HitName(300, 500), "UnderNoRay");

  // Every element under the point, topmost first.
  std::vector<GameObject*> all = ui::RaycastAll({540, 960});
  // Clip covers this point too, but it has no graphic of its own and is not listed.
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0]->name(), "Big");
  EXPECT_EQ(all[1]->name(), "Back");

  // A disabled Image is not drawn and not hit.
  Get<Image>("Canvas/Clip/Big")->SetEnabled(false);
  EXPECT_EQ(HitName(0, 0), "Back");
}

}  // namespace
}  // namespace eng::uitest
