// The container row: levels, coasting and snapping, the handle, the
// messages, the empty path and the refill.
#include <cmath>

#include "engine/platform/kv_store.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_rect.h"
#include "game/state/game_data.h"
#include "tests/select_flavor/flavor_fixture.h"

namespace flavortest {
namespace {

// Shortcuts for reading what the row displays and for pressing a handle directly. Container
// numbers here start at 1, while the level list in GameData starts at 0.
class SliderTest : public FlavorTest {
 protected:
  eng::ScrollRect& Scroll() const {
    return *Obj("FlavorsHolder/AnimationHolder/ScrollRect")->GetComponent<eng::ScrollRect>();
  }
  // The slush height stands for the level: y = level * 3 - 300, so level 99 sits at -3 and an
  // empty container at -300.
  float SlushyY(int n) const { return Slider().SlushyImageOf(n)->rectTransform()->anchoredPosition.y; }
  std::string TopSprite(int n) const {
    char path[96];
    std::snprintf(path, sizeof path, "%s/Item%02d/Top", kContent, n);
    return Obj(path)->GetComponent<eng::Image>()->spriteName();
  }
  // A press on item n's handle as the event system delivers it.
  void PressHandle(int n, bool primary = true) {
    // Calls the row directly, so no raycast decides whether the handle can be hit. The row has to
    // judge by the event alone: which object was pressed and whether the finger is the primary
    // one.
    eng::PointerEventData e;
    e.isPrimary = primary;
    e.press = Slider().HandleOf(n)->gameObject();
    Slider().HandleDown(&e);
  }
  // Moves the row to item n and lets it settle there.
  void SettleOn(int n) {
    Slider().itemNo = Slider().selectedFlavor = n;
    Slider().bSnapToPlace = true;
    for (int i = 0; i < 600 && Slider().bSnapToPlace; ++i) Frames(1);
  }
};

// The row first appears at the middle of the container's tenth of the scroll range and then snaps
// to its exact target. The handle becomes active only once it has settled.
TEST_F(SliderTest, OpensAtTheChosenContainerAndSettles) {
  struct Case { int stored; int opens; float p; };
  // The opening position is (n - 0.5) / 10: container 2 gives 0.15, 7 gives 0.65 and 10 gives
  // 0.95. A stored -1 means no choice, and the row opens at container 2.
  for (const Case k : {Case{-1, 2, 0.15f}, Case{7, 7, 0.65f}, Case{10, 10, 0.95f}}) {
    SCOPED_TRACE(k.stored);
    GameData::selectedFlavor = k.stored;
    Open({});
    Slider().EnableMove(true);
    Frames(1);
    EXPECT_EQ(Slider().selectedFlavor, k.opens);
    EXPECT_NEAR(Scroll().horizontalNormalizedPosition(), k.p, 1e-4f);
    EXPECT_FALSE(Slider().activeHandle);
    Settle();
    EXPECT_FALSE(Slider().bSnapToPlace);
    EXPECT_EQ(Slider().activeHandle.Get(), Slider().HandleOf(k.opens));
    EXPECT_TRUE(Slider().HandleOf(k.opens)->raycastTarget);
    EXPECT_NEAR(Scroll().horizontalNormalizedPosition(), Slider().TargetOf(k.opens), 0.001f);
    // Each case loads the scene again, so the engine is shut down before the next one opens.
    engine_.Shutdown();
  }
}

// Covers both ways coasting ends: the speed drops low enough, or the position gets close to either
// end of the row.
TEST_F(SliderTest, CoastEndsAndPicksTheContainerUnderThePosition) {
  struct Case { float p; float v; int picks; };  // picks 0: still coasting
  // The pick is the tenth of the range that holds the position, capped at 10: 0.37 gives 4, 0.55
  // gives 6 and 1.0 gives 10. Speeds of 50 and 99 in either direction are slow enough to stop, 400
  // is not. At 0.99 and 0.01 even a speed of 5000 stops, while 0.021 is still far enough from the
  // end to coast on.
  const Case cases[] = {
      {0.37f, 50.0f, 4}, {0.37f, -99.0f, 4}, {0.37f, 400.0f, 0}, {0.99f, 5000.0f, 10},
      {0.01f, -5000.0f, 1}, {0.021f, -5000.0f, 0}, {0.55f, 0.0f, 6}, {1.0f, 0.0f, 10},
  };
  GameData::FlavorsContainersList.fill(50);
  Open({});
  Settle();
  for (const Case& k : cases) {
    SCOPED_TRACE("p " + std::to_string(k.p) + " v " + std::to_string(k.v));
    Slider().bInertia = true;
    Slider().bSnapToPlace = false;
    Scroll().SetHorizontalNormalizedPosition(k.p);
    Scroll().SetVelocity({k.v, 0.0f});
    // Called directly, so exactly one update sees the position and speed set above, before a frame
    // of the engine can move the row.
    Slider().Update();
    if (k.picks == 0) {
      EXPECT_TRUE(Slider().bInertia);
      continue;
    }
    EXPECT_FALSE(Slider().bInertia);
    EXPECT_TRUE(Slider().bSnapToPlace);
    EXPECT_EQ(Slider().selectedFlavor, k.picks);
    EXPECT_EQ(Slider().itemNo, k.picks);
    // The limit of 600 frames makes a row that never settles fail the checks below instead of
    // hanging the test.
    for (int i = 0; i < 600 && Slider().bSnapToPlace; ++i) Frames(1);
    EXPECT_NEAR(Scroll().horizontalNormalizedPosition(), Slider().TargetOf(k.picks), 0.001f);
    EXPECT_EQ(Slider().activeHandle.Get(), Slider().HandleOf(k.picks));
  }
}

// Both directions are checked at the ends and in the middle: left from 1 leads to 10, right from
// 10 leads to 1.
TEST_F(SliderTest, ArrowButtonsWrapAround) {
  Open({});
  Settle();
  struct Case { int from; bool right; int to; };
  for (const Case k : {Case{1, false, 10}, Case{10, true, 1}, Case{4, true, 5}, Case{4, false, 3}}) {
    Slider().itemNo = Slider().selectedFlavor = k.from;
    // The click changes the target item at once, so the result can be checked without waiting for
    // the row to travel.
    k.right ? Slider().clickRight() : Slider().clickLeft();
    EXPECT_EQ(Slider().itemNo, k.to) << k.from;
    EXPECT_EQ(Slider().selectedFlavor, k.to);
    EXPECT_TRUE(Slider().bSnapToPlace);
  }
}

// Drives the pour step by step without a press, and checks the stored level, the slush height, the
// lid sprite and the stop messages together.
TEST_F(SliderTest, LevelsShowAndFallOnePerSevenStepsNeverBelowZero) {
  GameData::FlavorsContainersList = {99, 5, 0, 1, 50, 2, 3, 4, 6, 7};
  Open({});
  EXPECT_FLOAT_EQ(SlushyY(1), -3.0f);
  EXPECT_FLOAT_EQ(SlushyY(3), -300.0f);
  EXPECT_EQ(TopSprite(1), "flavor_top_full");
  struct Case { int container; int steps; int level; int stops; };
  // Every seventh step takes one level: 6 steps take nothing and 70 take ten, 99 to 89. A seventh
  // step that reaches zero, or finds the container already empty, sends a stop. Container 2 starts
  // at 5, so 35 steps give one stop, and 35 more give five further ones, 6 in all.
  const Case cases[] = {
      {1, 6, 99, 0}, {1, 7, 98, 0}, {1, 70, 89, 0}, {2, 35, 0, 1}, {2, 70, 0, 6}, {3, 21, 0, 3}, {4, 7, 0, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE("container " + std::to_string(k.container) + " steps " + std::to_string(k.steps));
    GameData::FlavorsContainersList = {99, 5, 0, 1, 50, 2, 3, 4, 6, 7};
    // The step count carries over between calls. Without the reset, the 6 steps of the first case
    // would make the second case lose its level on its very first step.
    Slider().step = 0;
    Slider().selectedFlavor = k.container;
    Probe().calls.clear();
    for (int i = 0; i < k.steps; ++i) Slider().DecreaseSlushyInContainer();
    EXPECT_EQ(GameData::FlavorsContainersList[k.container - 1], k.level);
    EXPECT_FLOAT_EQ(SlushyY(k.container), k.level * 3.0f - 300.0f);
    EXPECT_EQ(Probe().Count("StopFillingCup"), k.stops);
    if (k.level == 0) {
      EXPECT_EQ(TopSprite(k.container), "flavor_top_empty");
    }
  }
  // The 7-step cycle is shared: 4 steps on one container, 3 on the next.
  GameData::FlavorsContainersList.fill(50);
  Slider().step = 0;
  Slider().selectedFlavor = 5;
  for (int i = 0; i < 4; ++i) Slider().DecreaseSlushyInContainer();
  Slider().selectedFlavor = 6;
  for (int i = 0; i < 3; ++i) Slider().DecreaseSlushyInContainer();
  // The container selected on the seventh step pays the whole level, even though the other one
  // poured for four of the seven steps.
  EXPECT_EQ(GameData::FlavorsContainersList[4], 50);
  EXPECT_EQ(GameData::FlavorsContainersList[5], 49);
}

// All levels are above zero here, so a press without a start was refused by the row and did not
// take the empty path.
TEST_F(SliderTest, OnlyTheSettledContainersHandlePours) {
  struct Case { const char* name; int press; bool primary; bool disable; bool moving; int starts; };
  const Case cases[] = {
      {"the container in place", 2, true, false, false, 1},
      {"a neighbour's handle", 3, true, false, false, 0},
      {"a second finger", 2, false, false, false, 0},
      {"row disabled", 2, true, true, false, 0},
      {"row moving", 2, true, false, true, 0},
  };
  GameData::FlavorsContainersList.fill(40);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Open({});
    Settle();
    // Once pressable stays pressable: the neighbour was active earlier.
    Slider().HandleOf(3)->SetRaycastTarget(true);
    if (k.disable) Slider().EnableMove(false);
    // A drag that has begun leaves the row unsettled, so even the handle of the container in place
    // must not pour.
    if (k.moving) Slider().OnBeginDrag(nullptr);
    PressHandle(k.press, k.primary);
    EXPECT_EQ(Probe().Count("StartFillingCup"), k.starts);
    EXPECT_EQ(Slider().bHandleDown, k.starts > 0);
    if (k.starts) {
      EXPECT_EQ(Probe().startArgs.back(), 1);  // flavour 2 -> colour index 1
    }
    // Index 2 is container 3, the neighbour: pressing its handle costs it nothing.
    EXPECT_EQ(GameData::FlavorsContainersList[2], 40);
    engine_.Shutdown();
  }
}

// Goes through screen coordinates and the event system, so it also proves that the settled handle
// can be hit and that its press and release are wired to the row.
TEST_F(SliderTest, TapOnTheHandleStartsAndStopsThePour) {
  GameData::FlavorsContainersList.fill(40);
  Open({});
  Settle();
  eng::ui::RefreshUi();
  const eng::Vec2 p = Slider().HandleOf(2)->rectTransform()->ScreenRect().center();
  eng::ui::PointerDown(p);
  Frames(1);
  EXPECT_EQ(Probe().calls, std::vector<std::string>{"StartFillingCup"});
  eng::ui::PointerUp(p);
  Frames(1);
  EXPECT_EQ(Probe().calls, (std::vector<std::string>{"StartFillingCup", "StopFillingCup"}));
  EXPECT_FALSE(Slider().bHandleDown);
}

// Every way a hold can end without a clean release stops the pour once.
TEST_F(SliderTest, LostReleasesStillStopThePour) {
  // The number picks the branch of the switch below that interrupts the hold.
  struct Case { const char* name; int how; };
  const Case cases[] = {{"drag begins", 0}, {"focus lost", 1}, {"row disabled", 2}, {"release after the row moved", 3},
                        {"a second finger", 4}};
  GameData::FlavorsContainersList.fill(40);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Open({});
    Settle();
    PressHandle(2);
    // The hold must really have started; otherwise the checks after the switch could not tell an
    // ended hold from one that never was.
    ASSERT_TRUE(Slider().bHandleDown);
    switch (k.how) {
      case 0: Slider().OnBeginDrag(nullptr); break;
      case 1: Slider().OnApplicationFocus(false); break;
      case 2: Slider().EnableMove(false); break;
      case 3:
        Slider().OnBeginDrag(nullptr);  // stops already; the late release is harmless
        Slider().HandleUp(nullptr);
        break;
      case 4:
        // The hold was started by a direct call, so the event system knows of no finger yet.
        // Finger 0 goes down first to make finger 1 a second one; both arrive in the same frame.
        eng::ui::QueuePointerEvent({eng::ui::RawPointerKind::Down, 0, eng::PointerButton::Left, {100, 100}});
        eng::ui::QueuePointerEvent({eng::ui::RawPointerKind::Down, 1, eng::PointerButton::Left, {400, 100}});
        Frames(1);
        break;
    }
    EXPECT_FALSE(Slider().bHandleDown);
    // Exactly one stop: the release in case 3 finds the hold already over and sends nothing more.
    EXPECT_EQ(Probe().Count("StopFillingCup"), 1);
    engine_.Shutdown();
  }
}

// Pressing an empty container starts no pour. It asks for the fruit scene and stores the flavour
// and its colour for the scenes that follow.
TEST_F(SliderTest, EmptyContainerLeadsToMakingIce) {
  GameData::FlavorsContainersList.fill(40);
  GameData::FlavorsContainersList[1] = 0;
  Open({});
  Settle();
  PressHandle(2);
  EXPECT_EQ(Probe().calls, std::vector<std::string>{"LoadCutFruitScene"});
  EXPECT_FALSE(Slider().bHandleDown);
  EXPECT_EQ(GameData::selectedFlavor, 2);
  // The stored colour keeps the tint's alpha: 0x80 is about 0.5, so it is half transparent.
  EXPECT_NEAR(GameData::selectedFlavorColor.r, 0xE0 / 255.0f, 1e-5f);
  EXPECT_NEAR(GameData::selectedFlavorColor.a, 0x80 / 255.0f, 1e-5f);
  // The container bounces up and back.
  eng::GameObject* item = Slider().ItemOf(2);
  const float y0 = item->transform().localPosition().y;
  // Frames last 1/60 s: after 8 of them, about 0.13 s, the container is visibly enlarged, and
  // after 38, about 0.63 s, it is back at its old height and scale.
  Frames(8);
  EXPECT_GT(item->transform().localScale().x, 1.05f);
  Frames(30);
  EXPECT_NEAR(item->transform().localPosition().y, y0, 1e-3f);
  EXPECT_FLOAT_EQ(item->transform().localScale().x, 1.0f);
}

TEST_F(SliderTest, PouringUntilDryThenTheNextPressMakesIce) {
  GameData::FlavorsContainersList.fill(40);
  GameData::FlavorsContainersList[1] = 1;
  Open({});
  Settle();
  PressHandle(2);
  // Seven steps use up the single level that is left. The row then ends the hold by itself, while
  // the finger is still down.
  for (int i = 0; i < 7; ++i) Slider().DecreaseSlushyInContainer();
  EXPECT_EQ(GameData::FlavorsContainersList[1], 0);
  EXPECT_FALSE(Slider().bHandleDown);
  EXPECT_EQ(Probe().Count("StopFillingCup"), 1);
  Slider().HandleUp(nullptr);  // the finger lifts afterwards: nothing more
  EXPECT_EQ(Probe().Count("StopFillingCup"), 1);
  // The level is now 0, so the same press takes the empty path instead of starting a pour.
  PressHandle(2);
  EXPECT_EQ(Probe().Count("LoadCutFruitScene"), 1);
}

TEST_F(SliderTest, RefillShowsFullAndIsSaved) {
  GameData::FlavorsContainersList.fill(0);
  GameData::selectedFlavor = 4;
  GameData::bFillFlavor = true;
  Open({});
  // Calls the handler of the clip's last event directly, so the refill's result is tested without
  // playing the animation.
  Slider().FillSlushFlavorFinished();
  EXPECT_EQ(GameData::FlavorsContainersList[3], 99);
  EXPECT_FALSE(GameData::bFillFlavor);
  // Straight after the refill the slush stands at 0, not at the -3 that level 99 works out to.
  // Once the scene is reopened, the height comes from the level again and is -3.
  EXPECT_FLOAT_EQ(SlushyY(4), 0.0f);
  EXPECT_EQ(TopSprite(4), "flavor_top_full");
  EXPECT_EQ(eng::Prefs().GetString("Data2"), "0;0;0;99;0;0;0;0;0;0;");
  engine_.Shutdown();
  Open({});
  EXPECT_FLOAT_EQ(SlushyY(4), -3.0f);
  // A refill for no valid flavour is reported and changes nothing.
  eng::LogCapture log;
  GameData::selectedFlavor = -1;
  Slider().FillSlushFlavorFinished();
  EXPECT_NE(log.Text().find("refill finished for flavour -1"), std::string::npos);
  EXPECT_EQ(eng::Prefs().GetString("Data2"), "0;0;0;99;0;0;0;0;0;0;");
}

}  // namespace
}  // namespace flavortest
