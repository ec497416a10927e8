// The topping menu: the row's own motion (arrow speed, glide, damping, dead
// zone, ends) at several frame rates, category changes and choosing.
#include <cmath>

#include "engine/core/log.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_rect.h"
#include "game/scenes/slush/select_decoration_menu.h"
#include "engine/audio/audio.h"
#include "game/shell/menu_manager.h"
#include "game/shell/sound_manager.h"
#include "tests/slush/slush_fixture.h"

namespace slushtest {
namespace {

// A 1000-unit view over a 3000-unit row of four buttons.
const char* kMenu = R"(
  {"name": "Canvas", "components": [{"type": "RectTransform"}, {"type": "Canvas"}], "children": [
    {"name": "Menu", "components": [{"type": "RectTransform", "sizeDelta": [1080, 300]},
       {"type": "SelectDecorationMenu", "scrollRect": "Canvas/Menu/Scroll", "content": "Canvas/Menu/Scroll/Content",
        "fruits": ["topping_strawberry", "topping_kiwi", "topping_orange", "topping_banana"],
        "candies": ["topping_lollipop", "topping_gummy_bear", "topping_star_candy", "topping_marshmallow"],
        "btnImage": ["Canvas/Menu/Scroll/Content/B1", "Canvas/Menu/Scroll/Content/B2",
                     "Canvas/Menu/Scroll/Content/B3", "Canvas/Menu/Scroll/Content/B4"]}], "children": [
      {"name": "Scroll", "components": [{"type": "RectTransform", "sizeDelta": [1000, 300]},
         {"type": "ScrollRect", "content": "Canvas/Menu/Scroll/Content", "horizontal": true, "vertical": false,
          "movementType": "clamped"}], "children": [
        {"name": "Content", "components": [{"type": "RectTransform", "anchorMin": [0, 0.5], "anchorMax": [0, 0.5],
           "pivot": [0, 0.5], "sizeDelta": [3000, 300]}], "children": [
          {"name": "B1", "components": [{"type": "RectTransform", "sizeDelta": [200, 200]}, {"type": "Image"}]},
          {"name": "B2", "components": [{"type": "RectTransform", "sizeDelta": [200, 200]}, {"type": "Image"}]},
          {"name": "B3", "components": [{"type": "RectTransform", "sizeDelta": [200, 200]}, {"type": "Image"}]},
          {"name": "B4", "components": [{"type": "RectTransform", "sizeDelta": [200, 200]}, {"type": "Image"}]}]}]}]}]})";

// Speed in normalized position per second, where 0 is the left end and 1 the right. The 3000-unit
// row has 2000 units to scroll in a 1000-unit view, so 1050 / 2001 is about 0.525, or roughly 1050
// units a second, which is 35 % of the row.
const float kSpeed = 3000.0f * 0.35f / (3000.0f - 1000.0f + 1.0f);

// Opens the four-button scene for each test and reads the row through the same components the menu
// drives, so the checks see real scroll positions and sprites and not copies kept by the fixture.
class MenuTest : public SlushTest {
 protected:
  void SetUp() override {
    SlushTest::SetUp();
    // The sound manager goes into the same scene because presses on the menu play a click through
    // it.
    Open(SoundManagerJson() + kMenu);
  }
  SelectDecorationMenu& Menu() const { return *Obj("Canvas/Menu")->GetComponent<SelectDecorationMenu>(); }
  eng::ScrollRect& Scroll() const { return *Obj("Canvas/Menu/Scroll")->GetComponent<eng::ScrollRect>(); }
  float X() const { return Scroll().horizontalNormalizedPosition(); }
  // Puts the row at a known place and reads it back, so a later motion check can't fail because of
  // a wrong start. It returns void because ASSERT_NEAR needs that; a failure there leaves this
  // helper but not the calling test.
  void SetX(float x) {
    Scroll().SetHorizontalNormalizedPosition(x);
    ASSERT_NEAR(X(), x, 1e-4f);
  }
  // Buttons count from 1, as in the scene names B1 to B4 and in the argument of MenuButtonClick.
  std::string Picture(int button) const {
    return Obj("Canvas/Menu/Scroll/Content/B" + std::to_string(button))->GetComponent<eng::Image>()->spriteName();
  }
  // Holds the right arrow for `hold` seconds, releases it and lets the row
  // glide out; returns the x after holding and after gliding.
  std::pair<float, float> HoldAndGlide(double hz, double hold) {
    const double dt = 1.0 / hz;
    // The order matters: pressing marks the arrow as held, the frames then move the row at
    // constant speed, and the release turns that speed into the inertia that the glide uses up.
    Menu().ButtonNextDown();
    Run(hold, dt);
    const float held = X();
    Menu().ButtonNextUp();
    // Three seconds is well past the end of the glide: from 0.525, damping by 0.95 per 1/60 s
    // falls under 0.05 after 46 steps, about 0.77 s.
    Run(3.0, dt);
    return {held, X()};
  }
};

TEST_F(MenuTest, SpeedFollowsTheRowAndTheView) {
  EXPECT_NEAR(Menu().speed, kSpeed, 1e-5f);
  // A shorter row: a held arrow still crosses about 35 % of its width a second.
  Obj("Canvas/Menu/Scroll/Content")->GetComponent<eng::RectTransform>()->sizeDelta = {1500, 300};
  // The new width is expected to count once MenuChanged has run. Here 525 / 501 gives about 1.048,
  // and over the 500 units left to scroll that is about 524 units a second.
  Menu().MenuChanged();
  EXPECT_NEAR(Menu().speed, 1500.0f * 0.35f / 501.0f, 1e-5f);
}

// A held arrow moves the row at `speed`; the glide after the release covers
// the same distance whatever the frame rate (damping 0.95 per 1/60 s), and
// it ends at the dead zone with the inertia kept.
TEST_F(MenuTest, HeldArrowAndGlideAtEveryFrameRate) {
  float glide60 = 0.0f;
  // 60 Hz has to come first, since its glide is the reference the other two rates are compared
  // with.
  for (double hz : {60.0, 30.0, 144.0}) {
    SCOPED_TRACE(hz);
    // Back to the left end for each rate. The hold covers about 0.26 and the glide about 0.16, so
    // the row stops near 0.42 and the right end never cuts the distance short.
    SetX(0.0f);
    auto [held, glided] = HoldAndGlide(hz, 0.5);
    EXPECT_NEAR(held, kSpeed * 0.5f, 0.01f);
    const float glide = glided - held;
    // Continuous decay from kSpeed to the 0.05 dead zone.
    const float expected = (kSpeed - 0.05f) / (60.0f * std::log(1.0f / 0.95f));
    // The integral gives about 0.154. Stepping in frames overshoots it a little, since each frame
    // moves at the speed it starts with: at 60 Hz the sum is about 0.158. The 6 % margin allows
    // for this, and for the coarser 30 Hz steps.
    EXPECT_NEAR(glide, expected, expected * 0.06f);
    if (hz == 60.0) glide60 = glide;
    else EXPECT_NEAR(glide, glide60, glide60 * 0.06f);
    // The glide stops because inertia has fallen into the dead zone, not because it was cleared,
    // so a small positive rest remains, about 0.0496 at 60 Hz.
    EXPECT_GT(Menu().inertia, 0.0f);
    EXPECT_LE(Menu().inertia, 0.05f);
    // Dead: more frames move nothing.
    const float x = X();
    Run(0.5, 1.0 / hz);
    EXPECT_FLOAT_EQ(X(), x);
  }
}

TEST_F(MenuTest, LeftArrowMirrorsTheRight) {
  SetX(1.0f);
  Menu().ButtonPrevDown();
  // Pressing drops the old inertia, so while the arrow is held the row moves at the held speed
  // alone.
  EXPECT_FLOAT_EQ(Menu().inertia, 0.0f);
  Run(0.5);
  EXPECT_NEAR(X(), 1.0f - kSpeed * 0.5f, 0.01f);
  Menu().ButtonPrevUp();
  // The release sets the full speed with a minus sign; the sign of inertia is the direction of the
  // glide.
  EXPECT_FLOAT_EQ(Menu().inertia, -kSpeed);
  const float released = X();
  Run(3.0);
  // The row is released near 0.74 and glides about 0.16 further left, so it passes the 0.1 margin
  // without touching the left end.
  EXPECT_LT(X(), released - 0.1f);
  EXPECT_LT(Menu().inertia, 0.0f);
  EXPECT_GE(Menu().inertia, -0.05f);
}

// Each row of the table: start x, held arrows, inertia; the x and inertia
// after one 1/60 s frame.
TEST_F(MenuTest, MotionTable) {
  const float dt = 1.0f / 60.0f;
  const float damp = 0.95f;
  struct Case {
    const char* what;
    float x;
    bool prev, next;
    float inertia;
    float wantX, wantInertia;
  } cases[] = {
      {"held left at the left end", 0.0f, true, false, 0.0f, 0.0f, 0.0f},
      {"held right at the right end", 1.0f, false, true, 0.0f, 1.0f, 0.0f},
      {"left glide at the left end", 0.0f, false, false, -0.5f, 0.0f, -0.5f},
      {"right glide at the right end", 1.0f, false, false, 0.5f, 1.0f, 0.5f},
      {"left glide reaching the end is spent", 0.001f, false, false, -0.5f, 0.0f, 0.0f},
      {"right glide reaching the end is spent", 0.999f, false, false, 0.5f, 1.0f, 0.0f},
      {"held right stops at the end", 0.999f, false, true, 0.0f, 1.0f, 0.0f},
      {"dead zone right", 0.5f, false, false, 0.05f, 0.5f, 0.05f},
      {"dead zone left", 0.5f, false, false, -0.05f, 0.5f, -0.05f},
      {"glide right", 0.5f, false, false, 0.6f, 0.5f + dt * 0.6f, 0.6f * damp},
      {"glide left", 0.5f, false, false, -0.6f, 0.5f - dt * 0.6f, -0.6f * damp},
      {"held left", 0.5f, true, false, 0.0f, 0.5f - dt * kSpeed, 0.0f},
      {"held right", 0.5f, false, true, 0.0f, 0.5f + dt * kSpeed, 0.0f},
      {"just outside the dead zone", 0.5f, false, false, -0.06f, 0.5f - dt * 0.06f, -0.06f * damp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Step writes the new inertia back through this argument, so it gets a copy and the table row
    // stays as it was.
    float inertia = c.inertia;
    // Called directly with a fixed speed, so neither the scroll view nor the frame loop takes part
    // in these results.
    const float x = SelectDecorationMenu::Step(c.x, dt, kSpeed, c.prev, c.next, inertia);
    EXPECT_NEAR(x, c.wantX, 1e-5f);
    EXPECT_NEAR(inertia, c.wantInertia, 1e-5f);
  }
}

// The row glides right by itself when the scene opens (inertia starts at 1).
TEST_F(MenuTest, OpeningGlideToTheRight) {
  SetX(0.0f);
  // Start and inertia are set by hand so the distance doesn't depend on anything that moved while
  // the scene was opening. The expected travel is 0.95 / 3.078, about 0.309.
  Menu().inertia = 1.0f;
  Run(2.0);
  EXPECT_NEAR(X(), (1.0f - 0.05f) / (60.0f * std::log(1.0f / 0.95f)), 0.02f);
}

// A row at rest leaves the scroll view alone: a flick by finger coasts on.
TEST_F(MenuTest, RestingRowLetsTheScrollViewCoast) {
  SetX(0.5f);
  Menu().inertia = 0.0f;
  // Negative velocity moves the content left, which raises the normalized position. Undamped, 800
  // units a second for 0.2 s would be 160 of 2000 units, or 0.08, so passing 0.55 leaves room for
  // the view's own slowing.
  Scroll().SetVelocity({-800.0f, 0.0f});
  Run(0.2);
  EXPECT_GT(X(), 0.55f);
  // The velocity must survive as well: a menu that wrote the position on each frame could stop the
  // flick.
  EXPECT_LT(Scroll().velocity().x, -1.0f);
}

TEST_F(MenuTest, ChangeMenuShowsTheOtherCategoryAfterOneSecond) {
  Menu().ShowMenu(0);
  EXPECT_EQ(Picture(1), "topping_strawberry");
  EXPECT_EQ(Picture(4), "topping_banana");
  // The two runs bracket the one-second wait: at 0.95 s the fruits must still show, at 1.05 s the
  // candies.
  Menu().StartCoroutine(Menu().ChangeMenu(1));
  Run(0.95);
  EXPECT_EQ(Picture(1), "topping_strawberry");
  Run(0.1);
  EXPECT_EQ(Picture(1), "topping_lollipop");
  EXPECT_EQ(Picture(4), "topping_marshmallow");
  // Anything but 1 is fruits.
  Menu().ShowMenu(7);
  EXPECT_EQ(Picture(2), "topping_kiwi");
}

// No ShowMenu call is made here, so the category of the handed picture has to come from the
// scene's activeMenu. As with ShowMenu, a value other than 1, such as -1, means fruits. Buttons
// outside 1 to 4 hand over nothing and log a message.
TEST_F(MenuTest, ChoosingHandsThePictureOfTheCategoryTheSceneShows) {
  struct Case {
    int activeMenu, button;
    const char* want;  // nullptr: nothing handed
  } cases[] = {
      {0, 1, "topping_strawberry"}, {0, 4, "topping_banana"}, {1, 1, "topping_lollipop"},
      {1, 3, "topping_star_candy"}, {-1, 2, "topping_kiwi"},  {0, 0, nullptr},
      {1, 5, nullptr},              {0, -3, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.activeMenu << "/" << c.button);
    // The probe lives through the whole loop, so earlier choices are cleared before the next case
    // counts them.
    Probe().chosen.clear();
    Probe().activeMenu = c.activeMenu;
    eng::LogCapture log;
    Menu().MenuButtonClick(c.button);
    if (c.want) {
      // Fatal on purpose, as the next line indexes the first element.
      ASSERT_EQ(Probe().chosen.size(), 1u);
      EXPECT_EQ(Probe().chosen[0], c.want);
    } else {
      EXPECT_TRUE(Probe().chosen.empty());
      EXPECT_NE(log.Text().find("no topping button"), std::string::npos);
    }
  }
}

// Every press answers with the second click: the arrows going down and a
// chosen topping; releasing an arrow is silent.
TEST_F(MenuTest, PressesPlayTheClick) {
  eng::AudioSource* click = SoundManager::Instance()->ButtonClick2;
  ASSERT_NE(click, nullptr);
  struct Case {
    const char* what;
    void (SelectDecorationMenu::*call)();
    // Each press is followed by its release, so no arrow is still held when the next case starts.
    bool plays;
  } cases[] = {{"left down", &SelectDecorationMenu::ButtonPrevDown, true},
               {"left up", &SelectDecorationMenu::ButtonPrevUp, false},
               {"right down", &SelectDecorationMenu::ButtonNextDown, true},
               {"right up", &SelectDecorationMenu::ButtonNextUp, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Silenced before each call, so that isPlaying reports this call and not the tail of an
    // earlier click.
    click->Stop();
    (Menu().*c.call)();
    EXPECT_EQ(click->isPlaying(), c.plays);
  }
  click->Stop();
  Menu().MenuButtonClick(2);
  EXPECT_TRUE(click->isPlaying());
}

TEST_F(MenuTest, ChoosingIsIgnoredWhileAPopUpIsOpen) {
  // This string names the open pop-up and is separate from the probe's activeMenu number, which
  // picks the category. It is static, so leaving it set would carry over into later tests.
  MenuManager::activeMenu = "PopUpAreYouSure";
  Menu().MenuButtonClick(1);
  EXPECT_TRUE(Probe().chosen.empty());
  MenuManager::activeMenu.clear();
  Menu().MenuButtonClick(1);
  // Exactly one choice: the refused click was dropped, not kept until the pop-up closed.
  EXPECT_EQ(Probe().chosen.size(), 1u);
}

TEST_F(MenuTest, ShortCategoryListLeavesTheRestEmpty) {
  // Shortened after the scene has opened, so ShowMenu has to compare the list with the buttons
  // when it is called.
  Menu().candies.resize(2);
  eng::LogCapture log;
  Menu().ShowMenu(1);
  EXPECT_NE(log.Text().find("has 2 pictures for 4 buttons"), std::string::npos);
  EXPECT_EQ(Picture(2), "topping_gummy_bear");
  EXPECT_EQ(Picture(3), "");
  Probe().activeMenu = 1;
  // Button 3 exists but the two-entry list has nothing for it, so the click must hand over nothing
  // even though the number is a valid button.
  Menu().MenuButtonClick(3);
  EXPECT_TRUE(Probe().chosen.empty());
}

}  // namespace
}  // namespace slushtest

namespace slushtest {
namespace {

// Buttons as the scene has them: a tile with the topping's picture on it.
const char* kTiledMenu = R"(
  {"name": "Canvas", "components": [{"type": "RectTransform"}, {"type": "Canvas"}], "children": [
    {"name": "Menu", "components": [{"type": "RectTransform", "sizeDelta": [1080, 300]},
       {"type": "SelectDecorationMenu", "scrollRect": "Canvas/Menu/Scroll", "content": "Canvas/Menu/Scroll/Content",
        "fruits": ["topping_strawberry", "topping_kiwi", "topping_orange"],
        "candies": ["topping_lollipop", "topping_gummy_bear", "topping_star_candy"],
        "btnImage": ["Canvas/Menu/Scroll/Content/T1/Img", "Canvas/Menu/Scroll/Content/T2/Img",
                     "Canvas/Menu/Scroll/Content/T3/Img"]}], "children": [
      {"name": "Scroll", "components": [{"type": "RectTransform", "sizeDelta": [1000, 300]},
         {"type": "ScrollRect", "content": "Canvas/Menu/Scroll/Content", "horizontal": true, "vertical": false}], "children": [
        {"name": "Content", "components": [{"type": "RectTransform", "sizeDelta": [1000, 300]}], "children": [
          {"name": "T1", "components": [{"type": "RectTransform", "sizeDelta": [200, 200]}, {"type": "Image", "sprite": "ui_tile"}],
           "children": [{"name": "Img", "components": [{"type": "RectTransform"}, {"type": "Image"}]}]},
          {"name": "T2", "components": [{"type": "RectTransform", "sizeDelta": [200, 200]}, {"type": "Image", "sprite": "ui_tile"}],
           "children": [{"name": "Img", "components": [{"type": "RectTransform"}, {"type": "Image"}]}]},
          {"name": "T3", "components": [{"type": "RectTransform", "sizeDelta": [200, 200]}, {"type": "Image", "sprite": "ui_tile"}],
           "children": [{"name": "Img", "components": [{"type": "RectTransform"}, {"type": "Image"}]}]}]}]}]}]})";

// Here btnImage points at the Img children, while the highlight is a sprite change on their parent
// tiles, so the picture and its tile can be checked apart.
class TiledMenuTest : public SlushTest {
 protected:
  void SetUp() override {
    SlushTest::SetUp();
    Open(SoundManagerJson() + kTiledMenu);
  }
  SelectDecorationMenu& Menu() const { return *Obj("Canvas/Menu")->GetComponent<SelectDecorationMenu>(); }
  // "*" for each highlighted tile, "." for the others: "..*".
  std::string Tiles() const {
    std::string s;
    for (int i = 1; i <= 3; ++i) {
      const std::string& t = Obj("Canvas/Menu/Scroll/Content/T" + std::to_string(i))->GetComponent<eng::Image>()->spriteName();
      // Any other sprite becomes '?', so a tile that lost its sprite fails the comparison and
      // doesn't pass as plain.
      s += t == "ui_tile_selected" ? '*' : (t == "ui_tile" ? '.' : '?');
    }
    return s;
  }
};

// The chosen topping's tile is highlighted, one at a time, and only while
// its own category shows; a refused choice keeps the highlight.
TEST_F(TiledMenuTest, TheChosenToppingIsHighlightedInItsCategoryOnly) {
  EXPECT_EQ(Tiles(), "...") << "nothing chosen yet";
  Probe().activeMenu = 0;
  Menu().MenuButtonClick(2);
  EXPECT_EQ(Tiles(), ".*.");
  Menu().MenuButtonClick(3);
  EXPECT_EQ(Tiles(), "..*");
  {
    // The braces limit the log capture to the one click that is expected to complain.
    eng::LogCapture log;
    Menu().MenuButtonClick(7);
  }
  EXPECT_EQ(Tiles(), "..*");
  // The two settings are independent: the scene's activeMenu decides which list a click picks
  // from, ShowMenu which pictures are on the buttons. They are changed together here, as the click
  // below must pick a candy.
  Probe().activeMenu = 1;
  Menu().ShowMenu(1);
  EXPECT_EQ(Tiles(), "...") << "the candies do not hold the chosen fruit";
  Menu().MenuButtonClick(1);
  EXPECT_EQ(Tiles(), "*..");
  Probe().activeMenu = 0;
  Menu().ShowMenu(0);
  EXPECT_EQ(Tiles(), "...") << "the chosen topping is a candy now";
  // activeMenu is still 0 here, so the returning highlight follows the category shown by ShowMenu.
  // The choice itself outlived the switch to fruits and back.
  Menu().ShowMenu(1);
  EXPECT_EQ(Tiles(), "*..");
}

}  // namespace
}  // namespace slushtest
