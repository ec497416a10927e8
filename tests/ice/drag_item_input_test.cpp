// The pitcher as the make-ice scene shows it, a UI picture on the canvas,
// dragged through the event system's raw input: a drop on a cavity, a
// finger that leaves the screen, a cancelled pointer and a second finger
// never leave it stuck.
#include "engine/ui/canvas.h"
#include "game/scenes/ice/drag_item.h"
#include "tests/ice/ice_fixture.h"

namespace {

// Canvas units: 1920 high = 10 world units.
const char* kUiScene = R"({"objects": [
  {"name": "Main Camera", "components": [{"type": "IceRecorder"}]},
  {"name": "Canvas", "components": [{"type": "RectTransform"}, {"type": "Canvas"}], "children": [
    {"name": "ActiveItemHolder", "components": [{"type": "RectTransform"}]},
    {"name": "Mold", "components": [{"type": "RectTransform", "anchoredPosition": [0, 200]}], "children": [
      {"name": "C1", "components": [{"type": "RectTransform", "anchoredPosition": [-150, 0]}],
       "children": [{"name": "Water", "active": false, "components": [{"type": "RectTransform"}]}]},
      {"name": "C2", "components": [{"type": "RectTransform", "anchoredPosition": [150, 0]}],
       "children": [{"name": "Water", "active": false, "components": [{"type": "RectTransform"}]}]}]},
    {"name": "PitcherHome", "components": [{"type": "RectTransform", "anchoredPosition": [250, -500]}], "children": [
      {"name": "Pitcher", "components": [{"type": "RectTransform", "sizeDelta": [240, 300]}, {"type": "Image"},
          {"type": "DragItem", "ItemNo": 1, "animationType": "PitcherFillMold", "animator": "Canvas/PitcherHome/Pitcher/Anim",
           "TargetPoint": ["Canvas/Mold/C1", "Canvas/Mold/C2"]}],
       "children": [
        {"name": "TestPoint", "components": [{"type": "RectTransform", "anchoredPosition": [-100, 100]}]},
        {"name": "Anim", "components": [{"type": "RectTransform"}, {"type": "Animator", "controller": "ice_pitcher"},
                                        {"type": "AnimationEvents"}]}]}]}]}
]})";

class DragItemInputTest : public IceFixture {
 protected:
  void SetUp() override {
    DragItem::OneItemEnabledNo = -1;
    eng::ui::ResetInput();
    Build(kUiScene);
    eng::ui::RefreshUi();
    pitcher_ = Obj("Canvas/PitcherHome/Pitcher")->GetComponent<DragItem>();
    Run(0.15);
    ASSERT_TRUE(pitcher_->isSetUp());
    DragItem::OneItemEnabledNo = 1;
    home_ = pitcher_->transform().position();
  }
  static void Raw(eng::ui::RawPointerKind k, int id, eng::Vec2 px) {
    eng::ui::QueuePointerEvent({k, id, eng::PointerButton::Left, px});
  }
  // Presses on the pitcher and slides the finger to `to` (pixels) over
  // half a second, a move each frame; the finger stays down.
  void Slide(eng::Vec2 to, int id = 0) {
    const eng::Vec2 from = Screen(pitcher_->transform().position());
    Raw(eng::ui::RawPointerKind::Down, id, from);
    Frame();
    for (int i = 1; i <= 30; ++i) {
      Raw(eng::ui::RawPointerKind::Move, id, eng::Vec2::Lerp(from, to, i / 30.0f));
      Frame();
    }
    Run(0.7);  // the pitcher trails the finger
  }
  DragItem* pitcher_ = nullptr;
  eng::Vec3 home_{};
};

TEST_F(DragItemInputTest, EveryWayAFingerLeavesEndsInASnapOrAFlightHome) {
  const eng::Vec3 spout = Pos("Canvas/PitcherHome/Pitcher/TestPoint") - home_;
  const eng::Vec3 c2 = Pos("Canvas/Mold/C2");
  struct Case {
    const char* what;
    eng::Vec2 to;  // where the finger slides
    enum { Lift, LiftOffScreen, Cancel } end;
    int expected;  // cavity, or -1 home
  };
  const eng::Vec2 onC2 = Screen(c2 - spout);
  const Case cases[] = {
      {"lifted over C2", onC2, Case::Lift, 1},
      {"lifted off the screen", {-300, 2600}, Case::LiftOffScreen, -1},
      {"cancelled over C2 (app left)", onC2, Case::Cancel, 1},
      {"cancelled far away", {100, 100}, Case::Cancel, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    Slide(c.to);
    ASSERT_TRUE(pitcher_->bDrag);
    if (c.end == Case::Cancel) eng::ui::CancelPointers();
    else Raw(eng::ui::RawPointerKind::Up, 0, c.to);
    Frame();
    EXPECT_FALSE(pitcher_->bDrag);
    EXPECT_EQ(pitcher_->targetPointIndex, c.expected);
    Run(0.6);
    if (c.expected >= 0) {
      ExpectNear(pitcher_->transform().position(), c2);
      Run(1.8 + 0.7);  // pour, then home for the other cavity
      EXPECT_EQ(pitcher_->TargetPoint[1], nullptr);
      EXPECT_EQ(DragItem::OneItemEnabledNo, 1);
    }
    ExpectNear(pitcher_->transform().position(), home_);
    EXPECT_EQ(pitcher_->transform().parent(), &Obj("Canvas/PitcherHome")->transform());
    // Never stuck: it takes the next drag.
    Slide(Screen(home_ + eng::Vec3{-0.5f, 0.5f, 0}));
    EXPECT_TRUE(pitcher_->bDrag);
    Raw(eng::ui::RawPointerKind::Up, 0, Screen(home_));
    Frame();
  }
}

TEST_F(DragItemInputTest, ASecondFingerOnTheHeldPitcherChangesNothing) {
  const eng::Vec3 spout = Pos("Canvas/PitcherHome/Pitcher/TestPoint") - home_;
  const eng::Vec2 onC1 = Screen(Pos("Canvas/Mold/C1") - spout);
  Slide(onC1, 0);
  const eng::Vec2 held = Screen(pitcher_->transform().position());
  // Finger 1 lands on the pitcher, drags off and lifts far away.
  Raw(eng::ui::RawPointerKind::Down, 1, held);
  Frame();
  for (int i = 1; i <= 10; ++i) {
    Raw(eng::ui::RawPointerKind::Move, 1, held + eng::Vec2{-30.0f * i, -40.0f * i});
    Frame();
  }
  Raw(eng::ui::RawPointerKind::Up, 1, held + eng::Vec2{-300, -400});
  Frame();
  EXPECT_TRUE(pitcher_->bDrag) << "still held by the first finger";
  Run(0.3);
  EXPECT_LT((Screen(pitcher_->transform().position()) - held).Length(), 2.0f) << "not moved by the second finger";
  Raw(eng::ui::RawPointerKind::Up, 0, onC1);
  Frame();
  EXPECT_EQ(pitcher_->targetPointIndex, 0);
}

}  // namespace
