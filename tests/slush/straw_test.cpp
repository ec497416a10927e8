// The straw: picking one of the five, dragging it, the snap into the cup or
// the flight back, their timings on the fixed clock, the stored index, the
// height limit, focus coming back mid-drag and pop-ups.
#include <cmath>
#include <functional>

#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "game/scenes/slush/straw.h"
#include "engine/audio/audio.h"
#include "game/shell/menu_manager.h"
#include "game/shell/sound_manager.h"
#include "game/state/game_data.h"
#include "tests/slush/slush_fixture.h"

namespace slushtest {
namespace {

// Canvas units are pixels and 192 of them make a world unit. The straws sit
// at canvas y -700 (world -3.646), 200 apart (x = -1.5625 .. 2.604, none
// within reach of the target's x), each 120 x 400 with its tip 180 above its
// centre (0.9375 world units); the target point in the cup is at world
// (0, 0.5).
std::string StrawScene() {
  const char* pictures[] = {"straw_striped", "straw_bendy", "straw_curly", "straw_dotted", "straw_zigzag"};
  std::string straws;
  for (int i = 1; i <= 5; ++i) {
    straws += std::string(i > 1 ? ",\n" : "") + R"({"name": "Straw)" + std::to_string(i) +
              R"(", "components": [{"type": "RectTransform", "anchoredPosition": [)" + std::to_string((i - 3) * 200 + 100) +
              R"(, 0], "sizeDelta": [120, 400]}, {"type": "Image", "sprite": ")" + pictures[i - 1] +
              R"("}, {"type": "BoxCollider2D", "size": [120, 400]}], "children": [
                {"name": "Tip", "components": [{"type": "RectTransform", "anchoredPosition": [0, 180], "sizeDelta": [10, 10]}]}]})";
  }
  return R"(
  {"name": "Canvas", "components": [{"type": "RectTransform"}, {"type": "Canvas"}], "children": [
    {"name": "Cup", "components": [{"type": "RectTransform", "sizeDelta": [500, 700]}], "children": [
      {"name": "Target", "components": [{"type": "RectTransform", "anchoredPosition": [0, 96], "sizeDelta": [10, 10]}]},
      {"name": "StrawCup", "components": [{"type": "RectTransform", "sizeDelta": [100, 100]}, {"type": "Image"}]}]},
    {"name": "Straw6", "components": [{"type": "RectTransform", "anchoredPosition": [0, 700], "sizeDelta": [120, 200]},
       {"type": "Image"}, {"type": "BoxCollider2D", "size": [120, 200]}]},
    {"name": "ButtonNext", "active": false, "components": [{"type": "RectTransform"}]},
    {"name": "StrawsHolder", "components": [{"type": "RectTransform", "anchoredPosition": [0, -700], "sizeDelta": [1080, 400]}],
     "children": [)" + straws + R"(]},
    {"name": "StrawDrag", "components": [{"type": "RectTransform", "sizeDelta": [100, 100]}, {"type": "Image"},
       {"type": "Straw", "strawCup": "Canvas/Cup/StrawCup", "testPoint": "Canvas/StrawDrag/TestPoint",
        "TargetPoint": "Canvas/Cup/Target", "ButtonNext": "Canvas/ButtonNext", "TopLimitMove": "Canvas/StrawDrag/Top",
        "bEnabled": true}], "children": [
      {"name": "TestPoint", "components": [{"type": "RectTransform", "sizeDelta": [10, 10]}]},
      {"name": "Top", "components": [{"type": "RectTransform", "anchoredPosition": [0, 200], "sizeDelta": [10, 10]}]}]}]})";
}

const eng::Vec3 kTip{0.0f, 180.0f / 192.0f, 0.0f};
const eng::Vec3 kTarget{0.0f, 0.5f, 0.0f};

class StrawTest : public SlushTest {
 protected:
  void SetUp() override {
    SlushTest::SetUp();
    Open(SoundManagerJson() + StrawScene());
    GameData::strawImgIndex = -1;
  }
  Straw& S() const { return *Obj("Canvas/StrawDrag")->GetComponent<Straw>(); }
  eng::Vec3 Pos(const std::string& path) const { return Obj(path)->transform().position(); }
  eng::Vec3 Slot(int n) const { return Pos("Canvas/StrawsHolder/Straw" + std::to_string(n)); }
  bool Shown(const std::string& path) const { return Obj(path)->GetComponent<eng::Image>()->enabled(); }
  bool CopyShown() const { return Shown("Canvas/StrawDrag"); }
  bool CupStrawShown() const { return Shown("Canvas/Cup/StrawCup"); }

  void Down(eng::Vec3 w, double dt = 1.0 / 60.0) {
    eng::ui::PointerDown(Screen({w.x, w.y}));
    Frames(1, dt);
  }
  void Move(eng::Vec3 w, double dt = 1.0 / 60.0) {
    eng::ui::PointerMove(Screen({w.x, w.y}));
    Frames(1, dt);
  }
  void Up(double dt = 1.0 / 60.0) {
    eng::ui::PointerUp(eng::ui::Input().pointerPosition);
    Frames(1, dt);
  }
  // Picks straw n at its centre and moves the finger so that its tip heads
  // for `tip`; holds there for `hold` seconds.
  void DragTipTo(int n, eng::Vec3 tip, double hold = 1.0, double dt = 1.0 / 60.0) {
    Down(Slot(n), dt);
    ASSERT_TRUE(S().bDrag || S().bIskoriscen) << "straw " << n << " not picked";
    Move(tip - kTip, dt);
    Run(hold, dt);
  }
  // Runs frames until pred holds; returns the game time it took (or -1).
  double TimeUntil(const std::function<bool()>& pred, double limit, double dt) {
    const double start = eng::Time().time;
    while (eng::Time().time - start < limit) {
      if (pred()) return eng::Time().time - start;
      Frames(1, dt);
    }
    return -1.0;
  }
};

void ExpectNear(eng::Vec3 a, eng::Vec3 b, float tol = 2e-3f) {
  EXPECT_LT(eng::Vec3::Distance(a, b), tol) << "(" << a.x << ", " << a.y << ") vs (" << b.x << ", " << b.y << ")";
}

TEST(StrawName, OnlyStrawOneToFiveCount) {
  struct Case {
    const char* name;
    int want;
  } cases[] = {{"Straw1", 1}, {"Straw3", 3}, {"Straw5", 5}, {"Straw0", 0},       {"Straw6", 0},  {"Straw10", 0},
               {"Straw", 0},  {"Straws", 0}, {"straw2", 0}, {"StrawsHolder", 0}, {"XStraw2", 0}, {"Straw2 ", 0}};
  for (const Case& c : cases) EXPECT_EQ(Straw::StrawNumber(c.name), c.want) << c.name;
}

// Where the tip is held: close enough horizontally snaps, at any height
// (under the target too); anywhere else the straw flies back to its own slot
// on release.
TEST_F(StrawTest, DropPointsSnapOrFlyBack) {
  struct Case {
    const char* what;
    int straw;
    eng::Vec3 tip;
    bool snaps;
  } cases[] = {
      {"over the cup", 2, {0.0f, 2.0f, 0}, true},
      {"high above, inside 0.3", 4, {0.25f, 3.0f, 0}, true},
      {"just inside 0.3 on the left", 1, {-0.29f, 1.0f, 0}, true},
      {"straight up from under the cup", 3, {0.0f, 2.0f, 0}, true},
      {"just outside 0.3 on the left", 1, {-0.35f, 1.0f, 0}, false},
      {"outside 0.3 on the right", 5, {0.4f, 1.0f, 0}, false},
      {"low under the target, inside 0.3", 3, {0.1f, -1.5f, 0}, true},
      {"far off to the side", 1, {-2.0f, 0.0f, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameData::strawImgIndex = -1;
    const eng::Vec3 slot = Slot(c.straw);
    DragTipTo(c.straw, c.tip);
    Up();
    Run(2.5);  // past the snap's cool-down or the flight back
    EXPECT_FALSE(S().bDrag);
    EXPECT_FALSE(S().bIskoriscen);
    EXPECT_FALSE(S().bMovingBack);
    EXPECT_FALSE(S().strawOriginal.Get());
    EXPECT_FALSE(CopyShown());
    EXPECT_TRUE(Shown("Canvas/StrawsHolder/Straw" + std::to_string(c.straw)));
    ExpectNear(Slot(c.straw), slot);  // the row itself never moves
    EXPECT_EQ(S().bStarwInCup, c.snaps);
    EXPECT_EQ(CupStrawShown(), c.snaps);
    if (c.snaps) {
      EXPECT_TRUE(Obj("Canvas/ButtonNext")->activeSelf());
      EXPECT_EQ(GameData::strawImgIndex, c.straw - 1);
      // The cup straw's tip lies on the target, at the picked straw's size.
      ExpectNear(Pos("Canvas/Cup/StrawCup"), kTarget - kTip);
      eng::RectTransform* cup = Obj("Canvas/Cup/StrawCup")->GetComponent<eng::RectTransform>();
      cup->LayoutNow();
      EXPECT_NEAR(cup->size().x, 120.0f, 0.01f);
      EXPECT_NEAR(cup->size().y, 400.0f, 0.01f);
      EXPECT_EQ(Obj("Canvas/Cup/StrawCup")->GetComponent<eng::Image>()->spriteName(),
                Obj("Canvas/StrawsHolder/Straw" + std::to_string(c.straw))->GetComponent<eng::Image>()->spriteName());
    } else {
      EXPECT_EQ(GameData::strawImgIndex, -1);
      ExpectNear(Pos("Canvas/StrawDrag"), slot);
    }
    // Take a snapped straw out again so the next case starts empty.
    if (c.snaps) {
      Down(Slot(c.straw));
      EXPECT_FALSE(S().bStarwInCup);
      EXPECT_FALSE(CupStrawShown());
      Up();
      Run(0.5);
    }
  }
}

// The snap and the flight back run on the fixed clock: the same timings at
// any frame rate (within a frame and a step).
TEST_F(StrawTest, TimingsAtEveryFrameRate) {
  for (double hz : {30.0, 60.0, 144.0}) {
    SCOPED_TRACE(hz);
    const double dt = 1.0 / hz;
    const double tol = dt + 0.02 + 1e-6;
    // Snap: Straw3 pushed straight up passes over the target.
    Down(Slot(3), dt);
    Move(kTarget - kTip + eng::Vec3{0, 2.0f, 0}, dt);
    ASSERT_GE(TimeUntil([&] { return S().bIskoriscen; }, 2.0, dt), 0.0);
    Up(dt);  // a release during the snap changes nothing
    const double sinceSnap = dt;
    const double landed = TimeUntil([&] { return CupStrawShown(); }, 2.0, dt) + sinceSnap;
    EXPECT_FALSE(CopyShown());
    const double inCup = TimeUntil([&] { return S().bStarwInCup; }, 2.0, dt) + landed;
    EXPECT_TRUE(Obj("Canvas/Cup/StrawCup")->activeInHierarchy());
    const double reopens = TimeUntil([&] { return !S().bIskoriscen; }, 3.0, dt) + inCup;
    EXPECT_NEAR(landed, 0.5, tol);
    EXPECT_NEAR(inCup, 1.0, tol);
    EXPECT_NEAR(reopens, 2.1, tol);
    EXPECT_EQ(GameData::strawImgIndex, 2);

    // Flight back: Straw1 dropped beside the cup is home in a quarter second.
    Down(Slot(1), dt);
    EXPECT_FALSE(S().bStarwInCup);  // picking takes the straw out of the cup
    Move(Slot(1) + eng::Vec3{0.5f, 2.0f, 0}, dt);
    Run(0.5, dt);
    Up(dt);
    EXPECT_TRUE(S().bMovingBack);
    const double home = TimeUntil([&] { return !CopyShown(); }, 2.0, dt) + dt;
    EXPECT_NEAR(home, 0.25, tol + dt);
    ExpectNear(Pos("Canvas/StrawDrag"), Slot(1));
    TimeUntil([&] { return !S().bMovingBack; }, 1.0, dt);
    EXPECT_FALSE(S().strawOriginal.Get());
  }
}

// The straw sound starts with the landing, not with the flight.
TEST_F(StrawTest, LandingPlaysTheStrawSound) {
  SoundManager* sm = SoundManager::Instance();
  ASSERT_NE(sm, nullptr);
  ASSERT_NE(sm->Straw, nullptr);
  Down(Slot(3));
  Move(kTarget - kTip + eng::Vec3{0, 2.0f, 0});
  ASSERT_GE(TimeUntil([&] { return S().bIskoriscen; }, 2.0, 1.0 / 60.0), 0.0);
  while (!CupStrawShown() && eng::Time().time < 10.0) {
    EXPECT_FALSE(sm->Straw->isPlaying());
    Frames(1, 1.0 / 60.0);
  }
  EXPECT_TRUE(sm->Straw->isPlaying());
  Up();
}

TEST_F(StrawTest, TopMarkerNeverRisesAbove3_7) {
  Down(Slot(2));
  float highest = -10.0f;
  for (float y : {3.0f, 4.5f, 6.0f, 4.9f}) {
    Move({-1.0f, y, 0});
    for (int i = 0; i < 30; ++i) {
      Frames(1, 1.0 / 60.0);
      highest = std::max(highest, Pos("Canvas/StrawDrag/Top").y);
    }
  }
  EXPECT_LE(highest, 3.7f + 1e-3f);
  EXPECT_GT(highest, 3.65f);  // it does get there
  Up();
}

// Focus coming back mid-drag: the release may have been lost while away, so
// the straw flies back; during a snap nothing changes.
TEST_F(StrawTest, FocusComingBackSendsADraggedStrawHome) {
  Down(Slot(1));
  Move(Slot(1) + eng::Vec3{0.4f, 1.5f, 0});
  Run(0.3);
  engine_.SetFocus(false);
  Frames(1, 1.0 / 60.0);
  EXPECT_TRUE(S().bDrag);  // leaving alone ends nothing
  engine_.SetFocus(true);
  Frames(1, 1.0 / 60.0);
  EXPECT_FALSE(S().bDrag);
  EXPECT_TRUE(S().bMovingBack);
  Run(0.4);
  ExpectNear(Pos("Canvas/StrawDrag"), Slot(1));
  EXPECT_FALSE(CopyShown());
  EXPECT_TRUE(Shown("Canvas/StrawsHolder/Straw1"));
  eng::ui::PointerUp(eng::ui::Input().pointerPosition);
  Frames(1, 1.0 / 60.0);

  // Away and back during a snap: the snap lands as usual.
  Down(Slot(3));
  Move(kTarget - kTip + eng::Vec3{0, 2.0f, 0});
  ASSERT_GE(TimeUntil([&] { return S().bIskoriscen; }, 2.0, 1.0 / 60.0), 0.0);
  engine_.SetFocus(false);
  Frames(1, 1.0 / 60.0);
  engine_.SetFocus(true);
  Frames(1, 1.0 / 60.0);
  EXPECT_FALSE(S().bMovingBack);
  Run(1.2);
  EXPECT_TRUE(S().bStarwInCup);
}

TEST_F(StrawTest, NothingIsPickedWhilePopUpOpenOrDisabledOrBusy) {
  struct Case {
    const char* what;
    std::function<void(Straw&)> set;
  } cases[] = {
      {"pop-up open", [](Straw&) { MenuManager::activeMenu = "PopUpAreYouSure"; }},
      {"disabled", [](Straw& s) { s.bEnabled = false; }},
      {"snap cooling down", [](Straw& s) { s.bIskoriscen = true; }},
      {"flying back", [](Straw& s) { s.bMovingBack = true; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.set(S());
    Down(Slot(2));
    EXPECT_FALSE(S().bDrag);
    EXPECT_FALSE(S().strawOriginal.Get());
    EXPECT_FALSE(CopyShown());
    EXPECT_TRUE(Shown("Canvas/StrawsHolder/Straw2"));
    Up();
    MenuManager::activeMenu.clear();
    S().bEnabled = true;
    S().bIskoriscen = false;
    S().bMovingBack = false;
  }
  // And with all clear the same tap picks.
  Down(Slot(2));
  EXPECT_TRUE(S().bDrag);
  EXPECT_TRUE(CopyShown());
  EXPECT_FALSE(Shown("Canvas/StrawsHolder/Straw2"));
  Up();
}

// Taps off the five straws (the cup, empty space, a collider named like a
// sixth straw) pick nothing.
TEST_F(StrawTest, TapsOffTheStrawsPickNothing) {
  for (eng::Vec3 p : {eng::Vec3{0, 0.5f, 0}, eng::Vec3{-2.6f, -3.6f, 0}, eng::Vec3{0, -4.9f, 0},
                      eng::Vec3{0, 700.0f / 192.0f, 0}}) {
    Down(p);
    EXPECT_FALSE(S().bDrag);
    EXPECT_FALSE(S().bIskoriscen);
    EXPECT_FALSE(S().strawOriginal.Get());
    Up();
    Run(1.5);
    EXPECT_EQ(GameData::strawImgIndex, -1);
  }
}

}  // namespace
}  // namespace slushtest
