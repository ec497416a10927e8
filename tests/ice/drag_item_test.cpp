// Drag-and-snap items of the make-ice scene: the pitcher pouring into each
// cavity and the mould pushed into the freezer slot.
#include <cmath>

#include "engine/anim/animation.h"
#include "engine/core/log.h"
#include "engine/ui/graphic.h"
#include "game/scenes/ice/drag_item.h"
#include "tests/ice/ice_fixture.h"

namespace {

// Cavities at x = -1, 0, 1 on y = 0; the pitcher at home (3, -3) with its
// spout 0.75 left of and 0.25 above its pivot and its top edge 1 above it;
// the freezer slot at (0, 3) under "Freezer".
const char* kMakeIce = R"({"objects": [
  {"name": "Main Camera", "components": [{"type": "IceRecorder"}]},
  {"name": "ActiveItemHolder"},
  {"name": "MoldHolder2", "position": [0, 3]},
  {"name": "Freezer", "children": [{"name": "Slot", "position": [0, 3]}]},
  {"name": "Mold", "children": [
    {"name": "C1", "position": [-1, 0], "children": [{"name": "Water", "active": false}, {"name": "Ice", "active": false}]},
    {"name": "C2", "position": [0, 0], "children": [{"name": "Water", "active": false}, {"name": "Ice", "active": false}]},
    {"name": "C3", "position": [1, 0], "children": [{"name": "Water", "active": false}, {"name": "Ice", "active": false}]}]},
  {"name": "Canvas", "components": [{"type": "RectTransform"}, {"type": "Canvas"}], "children": [
    {"name": "PitcherShadow", "components": [{"type": "RectTransform"}, {"type": "Image"}]}]},
  {"name": "Home", "children": [
    {"name": "Pitcher", "position": [3, -3], "components": [{"type": "DragItem",
        "ItemNo": 1, "animationType": "PitcherFillMold", "animator": "Home/Pitcher/Anim",
        "Shadow": "Canvas/PitcherShadow", "TargetPoint": ["Mold/C1", "Mold/C2", "Mold/C3"]}],
     "children": [
      {"name": "TestPoint", "position": [-0.75, 0.25]},
      {"name": "TopLimitMove", "position": [0, 1]},
      {"name": "Anim", "components": [{"type": "Animator", "controller": "ice_pitcher"},
                                      {"type": "AnimationEvents"}]}]}]}
]})";

const eng::Vec3 kHome{3, -3, 0};
const eng::Vec3 kSpout{-0.75f, 0.25f, 0};

class DragItemTest : public IceFixture {
 protected:
  void SetUp() override {
    DragItem::OneItemEnabledNo = -1;
    Build(kMakeIce);
    pitcher_ = Obj("Home/Pitcher")->GetComponent<DragItem>();
    Run(0.15);  // the set-up runs 0.1 s after creation
    ASSERT_TRUE(pitcher_->isSetUp());
    DragItem::OneItemEnabledNo = 1;
  }
  // Drags the pitcher until its spout sits at `spout`, then puts it there
  // exactly (ties between cavities need exact distances) and lifts the finger.
  void DropSpoutAt(eng::Vec3 spout) {
    eng::Vec3 at = pitcher_->transform().position();
    Press(pitcher_, at);
    ASSERT_TRUE(pitcher_->bDrag);
    MoveTo(pitcher_, spout - kSpout);
    Run(1.0);
    pitcher_->transform().SetPosition(spout - kSpout);
    Release(pitcher_);
  }
  float ShadowAlpha() { return Obj("Canvas/PitcherShadow")->GetComponent<eng::Image>()->color.a; }
  eng::Transform* Water(int cavity) {
    return Obj(("Mold/C" + std::to_string(cavity)).c_str())->transform().GetChild(0);
  }
  // Snap, pour animation and fly home of one pour.
  void PourAt(eng::Vec3 spout) {
    DropSpoutAt(spout);
    Run(0.4 + 1.8 + 0.7);
  }
  DragItem* AddMoldItem() {
    eng::GameObject* mold = Obj("Mold");
    DragItem* d = mold->AddComponent<DragItem>();
    d->TestPoint = &mold->transform();
    d->TargetPoint = {&Obj("Freezer/Slot")->transform()};
    d->bTestOnlyOnEndDrag = false;
    d->ItemNo = 2;
    d->testDistance = 1.9f;
    d->animationType = "Mold";
    Run(0.15);
    return d;
  }
  DragItem* pitcher_ = nullptr;
};

TEST_F(DragItemTest, DropSnapsOntoTheNearestUnfilledCavityWithinReachOrFliesHome) {
  struct Case {
    const char* what;
    eng::Vec3 spout;
    int expected;  // cavity index, -1 flies home
  };
  const Case cases[] = {
      {"on C2", {0.25f, 0.125f, 0}, 1},
      {"nearer C2 than C1", {-0.375f, 0, 0}, 1},
      {"tie C1/C2 keeps the first", {-0.5f, 0, 0}, 0},
      {"tie C2/C3 keeps the first", {0.5f, 0, 0}, 1},
      {"just inside reach", {0, 1.4375f, 0}, 1},
      {"exactly at reach is out", {2.5f, 0, 0}, -1},
      {"beyond reach", {0, 1.625f, 0}, -1},
      {"far away", {-3, 2, 0}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();  // a fresh scene per row
    DropSpoutAt(c.spout);
    EXPECT_EQ(pitcher_->targetPointIndex, c.expected);
    Run(0.6);
    if (c.expected >= 0) {
      ExpectNear(pitcher_->transform().position(), pitcher_->TargetPoint[static_cast<size_t>(c.expected)]->position());
      EXPECT_EQ(DragItem::OneItemEnabledNo, 0) << "no item drags while the pitcher pours";
      EXPECT_EQ(pitcher_->animator->currentStateName(), "PitcherFillMold");
    } else {
      ExpectNear(pitcher_->transform().position(), kHome);
      EXPECT_EQ(pitcher_->transform().parent(), &Obj("Home")->transform());
      EXPECT_FALSE(pitcher_->bMovingBack);
      EXPECT_EQ(DragItem::OneItemEnabledNo, 1) << "a miss leaves the gate alone";
    }
  }
}

TEST_F(DragItemTest, SnapTakesAThirdOfASecondAndFlyHomeHalfASecondWithTheShadowFadingInAtTheEnd) {
  // Fly home: 25 fixed steps of 0.04, straight line, the shadow at 0 until
  // the last fifth of the flight, then back to 1.
  DropSpoutAt({-3, 2, 0});
  const eng::Vec3 from = pitcher_->transform().position();
  EXPECT_LT(ShadowAlpha(), 1.0f);
  Run(1.0 / 60 + 0.26);
  eng::Vec3 mid = pitcher_->transform().position();
  float p = (mid.x - from.x) / (kHome.x - from.x);
  EXPECT_NEAR(p, 0.5f, 0.06f) << "half way after a quarter second";
  EXPECT_NEAR((mid.y - from.y) / (kHome.y - from.y), p, 1e-3f) << "a straight line";
  EXPECT_EQ(ShadowAlpha(), 0.0f) << "hidden while the grab hid it";
  Run(0.16);  // p about 0.85
  EXPECT_GT(ShadowAlpha(), 0.05f);
  EXPECT_LT(ShadowAlpha(), 0.6f);
  Run(0.12);
  ExpectNear(pitcher_->transform().position(), kHome);
  EXPECT_NEAR(ShadowAlpha(), 1.0f, 1e-4f);
  EXPECT_TRUE(pitcher_->bShowShadow);

  // Snap: 17 fixed steps of 0.06 after the end of the release frame.
  DropSpoutAt({0.25f, 0.75f, 0});  // the spout 0.79 from C2
  const eng::Vec3 start = pitcher_->transform().position();
  const eng::Vec3 target = Pos("Mold/C2");
  Run(0.2);
  float q = (pitcher_->transform().position().x - start.x) / (target.x - start.x);
  EXPECT_GT(q, 0.45f);
  EXPECT_LT(q, 0.75f) << "still flying after 0.2 s";
  Run(0.16);
  ExpectNear(pitcher_->transform().position(), target);
  EXPECT_EQ(pitcher_->animator->currentStateName(), "PitcherFillMold");
}

TEST_F(DragItemTest, EachCavityFillsOnceThenNextPhaseFourOnceAndThePitcherStays) {
  const eng::Vec3 c1 = Pos("Mold/C1");
  PourAt(c1);  // spout on C1
  EXPECT_TRUE(Water(1)->gameObject()->activeSelf());
  ExpectNear(Water(1)->localScale(), {1, 1, 1});
  EXPECT_FALSE(Water(2)->gameObject()->activeSelf());
  EXPECT_EQ(pitcher_->TargetPoint[0], nullptr) << "C1 is full";
  EXPECT_EQ(DragItem::OneItemEnabledNo, 1) << "the pitcher may be dragged again";
  ExpectNear(pitcher_->transform().position(), kHome);
  EXPECT_TRUE(recorder_->nextPhase.empty());

  // The same drop again: C1 is never chosen again; C2 (1 away) is.
  DropSpoutAt(c1);
  EXPECT_EQ(pitcher_->targetPointIndex, 1);
  Run(0.4 + 1.8 + 0.7);
  ExpectNear(Water(2)->localScale(), {1, 1, 1});
  EXPECT_FALSE(Water(3)->gameObject()->activeSelf());

  // The water grows over one second from the animation's start event.
  DropSpoutAt(Pos("Mold/C3"));
  Run(0.36 + 0.35 + 0.5);
  eng::Vec3 half = Water(3)->localScale();
  EXPECT_GT(half.x, 0.3f);
  EXPECT_LT(half.x, 0.7f);
  Run(1.6);
  ExpectNear(Water(3)->localScale(), {1, 1, 1});
  EXPECT_EQ(recorder_->nextPhase, std::vector<int>{4});
  EXPECT_TRUE(pitcher_->bIskoriscen);
  const eng::Vec3 last = pitcher_->transform().position();
  ExpectNear(last, Pos("Mold/C3"));
  Run(2.0);
  ExpectNear(pitcher_->transform().position(), last);
  EXPECT_EQ(recorder_->nextPhase, std::vector<int>{4}) << "exactly once";

  // Used up: a drag changes nothing.
  Press(pitcher_, last);
  EXPECT_FALSE(pitcher_->bDrag);
}

TEST_F(DragItemTest, DragsRefusedDuringSnapAndPourNeverStopThePour) {
  // Each attempt lands at a different moment of the snap and pour; the
  // pour must finish and hand the pitcher back (gate 1, home) every time.
  const double attemptAt[] = {0.0, 0.1, 0.5, 1.2, 2.0};
  for (double at : attemptAt) {
    SCOPED_TRACE(at);
    SetUp();
    DropSpoutAt(Pos("Mold/C2"));
    Run(at);
    Press(pitcher_, pitcher_->transform().position(), 3);
    EXPECT_FALSE(pitcher_->bDrag) << "refused while the gate is 0";
    Release(pitcher_, 3);
    Run(0.4 + 1.8 + 0.7 - at);
    EXPECT_EQ(pitcher_->TargetPoint[1], nullptr) << "the pour finished";
    ExpectNear(Water(2)->localScale(), {1, 1, 1});
    EXPECT_EQ(DragItem::OneItemEnabledNo, 1);
    ExpectNear(pitcher_->transform().position(), kHome);
    Press(pitcher_, kHome);
    EXPECT_TRUE(pitcher_->bDrag) << "draggable again";
    Release(pitcher_);
  }
}

TEST_F(DragItemTest, GateTopLimitFocusSecondFingerAndRepeatedFlyHome) {
  // The gate: 1 lets only the pitcher drag; the mould item (2) is refused.
  DragItem* mold = AddMoldItem();
  Press(mold, Pos("Mold"));
  EXPECT_FALSE(mold->bDrag);
  DragItem::OneItemEnabledNo = -1;
  Press(mold, Pos("Mold"));
  EXPECT_TRUE(mold->bDrag) << "-1 lets every item drag";
  Release(mold);
  Run(0.6);
  DragItem::OneItemEnabledNo = 1;

  // Top edge never above 3.7; sideways motion still follows.
  Press(pitcher_, kHome);
  MoveTo(pitcher_, {1, 6, 0});
  Run(1.0);
  eng::Vec3 p = pitcher_->transform().position();
  EXPECT_NEAR(pitcher_->TopLimitMove->position().y, 3.7f, 1e-3f);
  EXPECT_NEAR(p.x, 1.0f, 1e-3f);

  // A second finger neither grabs nor drops the item.
  Press(pitcher_, p, 7);
  MoveTo(pitcher_, {-3, -3, 0}, 7);
  Release(pitcher_, 7);
  EXPECT_TRUE(pitcher_->bDrag);
  Run(0.3);
  EXPECT_NEAR(pitcher_->transform().position().x, 1.0f, 1e-3f) << "still follows the first finger";

  // Leaving the app mid-drag and coming back flies it home.
  engine_.SetFocus(false);
  Frame();
  engine_.SetFocus(true);
  Frame();
  EXPECT_FALSE(pitcher_->bDrag);
  EXPECT_TRUE(pitcher_->bMovingBack);
  // A second request while flying home is ignored: one flight, same timing.
  pitcher_->StartMoveBack();
  Run(0.3);
  pitcher_->StartMoveBack();
  Run(0.25);
  ExpectNear(pitcher_->transform().position(), kHome);
  EXPECT_FALSE(pitcher_->bMovingBack);
  Release(pitcher_);  // the first finger lifts late: nothing happens
  Run(0.6);
  ExpectNear(pitcher_->transform().position(), kHome);
}

TEST_F(DragItemTest, AFlyHomeCutShortNeverLeavesThePitcherStuck) {
  // The pour ends while a fly home is running: the flight is left to finish.
  DropSpoutAt(Pos("Mold/C2"));
  Run(1.9);  // the pour animation ends 2.16 s after the drop
  pitcher_->StartMoveBack();
  Run(0.4);
  EXPECT_EQ(pitcher_->TargetPoint[1], nullptr) << "the pour ended during the flight";
  Run(0.7);
  ExpectNear(pitcher_->transform().position(), kHome);
  EXPECT_FALSE(pitcher_->bMovingBack);
  EXPECT_EQ(DragItem::OneItemEnabledNo, 1);

  // Hidden mid-flight (its routines end) and shown again: home, draggable.
  DropSpoutAt({-3, 2, 0});
  Run(0.2);
  ASSERT_TRUE(pitcher_->bMovingBack);
  pitcher_->gameObject()->SetActive(false);
  Frame();
  pitcher_->gameObject()->SetActive(true);
  Frame();
  ExpectNear(pitcher_->transform().position(), kHome);
  EXPECT_EQ(pitcher_->transform().parent(), &Obj("Home")->transform());
  Press(pitcher_, kHome);
  EXPECT_TRUE(pitcher_->bDrag);
}

TEST_F(DragItemTest, MouldSnapsIntoTheFreezerDuringTheDragOrFliesHomeWhenDroppedOutOfReach) {
  DragItem* mold = AddMoldItem();
  DragItem::OneItemEnabledNo = 2;
  eng::GameObject* moldObj = Obj("Mold");
  const eng::Vec3 home = moldObj->transform().position();

  // 1.9 or more from the slot: home again, and draggable again.
  Press(mold, home);
  MoveTo(mold, {0, 3 - 1.95f, 0});
  Run(1.0);
  EXPECT_TRUE(mold->bDrag);
  Release(mold);
  Run(0.6);
  ExpectNear(moldObj->transform().position(), home);
  EXPECT_FALSE(mold->bIskoriscen);

  // Within reach while the finger is down: the repeating test snaps it.
  Press(mold, home);
  MoveTo(mold, {0, 3 - 1.5f, 0});
  Run(0.8);
  EXPECT_TRUE(mold->bIskoriscen);
  EXPECT_FALSE(mold->bDrag);
  EXPECT_EQ(DragItem::OneItemEnabledNo, 0);
  EXPECT_EQ(moldObj->transform().parent(), &Obj("MoldHolder2")->transform());
  Release(mold);  // lifting the finger afterwards changes nothing
  Run(0.5);
  ExpectNear(moldObj->transform().position(), Pos("Freezer/Slot"));
  ExpectNear(moldObj->transform().localScale(), eng::Vec3{0.7f, 0.35f, 1.0f});
  EXPECT_EQ(recorder_->nextPhase, std::vector<int>{5});
  Run(1.0);
  EXPECT_EQ(recorder_->nextPhase, std::vector<int>{5});
  DragItem::OneItemEnabledNo = -1;
  Press(mold, moldObj->transform().position());
  EXPECT_FALSE(mold->bDrag) << "used up";
}

}  // namespace
