/*
 * Plays the hand hints of the tutorial on a small scene and samples them at chosen moments of game
 * time. The name a scene is loaded under decides which hint an index gives, so the same objects
 * serve for the tap, the slide and the index without a hint. Each Run continues from where the
 * last one stopped, so a changed duration shifts the checks after it.
 */
#include <gtest/gtest.h>

#include "engine/anim/animation.h"
#include "engine/anim/register.h"
#include "engine/content/scene_loader.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/render/renderer.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/event_system.h"
#include "engine/ui/register.h"
#include "game/register.h"
#include "game/shell/tutorial.h"

namespace {

constexpr double kDt = 1.0 / 60.0;

// Distance with a small tolerance, since positions reached by stepping or through parents need not
// match to the last bit.
void ExpectNear(eng::Vec3 a, eng::Vec3 b) {
  EXPECT_LT(eng::Vec3::Distance(a, b), 1e-4f) << a.x << "," << a.y << "," << a.z << " vs " << b.x << "," << b.y;
}

// All three start and end entries name the same two objects, so an index without a hint cannot be
// put down to a missing position. Start0 has a scale of its own because the hand takes over the
// scale as well.
const char* kScene = R"({"objects": [
  {"name": "Start0", "position": [-2, -1, 0], "scale": [1.5, 1.5, 1]},
  {"name": "End0", "position": [2, 3, 0]},
  {"name": "Canvas", "components": [{"type": "RectTransform"}, {"type": "Canvas"}], "children": [
    {"template": "TutorialHand", "components": [{"type": "Tutorial",
        "animTutorial": "Canvas/TutorialHolder/Hand", "animTutorialHolder": "Canvas/TutorialHolder",
        "tutStartPos": ["Start0", "Start0", "Start0"],
        "tutEndPos": ["End0", "End0", "End0"]}]}
  ]}]})";

class TutorialTest : public ::testing::Test {
 protected:
  void Load(const std::string& sceneName) {
    eng::RegisterRenderComponents();
    eng::RegisterUiComponents();
    eng::RegisterAnimComponents();
    RegisterGameComponents();
    eng::ui::InstallUi(engine_);
    std::vector<std::unique_ptr<eng::GameObject>> roots;
    ASSERT_TRUE(eng::BuildSceneFromText("tutorial.json", kScene, roots));
    engine_.SetSceneNow(sceneName, std::move(roots));
    engine_.Frame(0.0);
    // Taken after the first frame, when the component has come up and set its static instance.
    tut_ = Tutorial::Instance;
    ASSERT_NE(tut_, nullptr);
  }
  // Runs frames until `seconds` of game time have passed.
  void Run(double seconds) {
    // The small slack absorbs rounding: sixty additions of 1/60 may end just under 1.0, and
    // without it a 61st frame would run.
    for (double t = 0; t < seconds - 1e-9; t += kDt) engine_.Frame(kDt);
  }
  float HolderAlpha() { return tut_->animTutorialHolder->GetComponent<eng::CanvasGroup>()->alpha; }
  eng::Engine engine_;
  Tutorial* tut_ = nullptr;
};

TEST_F(TutorialTest, TapHintTimelineAndRepeatInCupDecoration) {
  Load("CupDecoration");
  tut_->ShowTutorial(0);
  Run(1.0);
  EXPECT_FALSE(tut_->bActive) << "hidden for 0.1 + 1 s";
  Run(0.2);
  EXPECT_TRUE(tut_->bActive);
  ExpectNear(tut_->animTutorial->transform().position(), {-2, -1, 0});
  EXPECT_EQ(tut_->animTutorial->transform().localScale(), (eng::Vec3{1.5f, 1.5f, 1}));
  Run(0.4);
  EXPECT_GT(HolderAlpha(), 0.9f) << "the holder fades in";
  // 2.1 s in all: the hand appeared at about 1.1 s and rested until about 1.9 s, so this falls
  // within the tap, which lasts until about 2.9 s.
  Run(0.5);  // 0.8 s rest, then the tap
  EXPECT_EQ(tut_->animTutorial->currentStateName(), "pointerTap");
  Run(1.0);  // tap 1 s, hide, 0.2 s
  EXPECT_FALSE(tut_->bActive);
  EXPECT_EQ(tut_->lastTutorial, "TapOnPosition");
  // 3.5 s of idle checks later the same hint starts again, without the 1 s delay.
  Run(3.4);
  EXPECT_EQ(tut_->lastTutorial, "TapOnPosition");
  Run(0.2);
  EXPECT_EQ(tut_->lastTutorial, "") << "the repeat started a new hint";
  Run(0.2);
  EXPECT_TRUE(tut_->bActive) << "0.1 s after the repeat, no delay";
  tut_->StopTutorial();
  Run(6.0);
  EXPECT_FALSE(tut_->bActive) << "stopped: no repeat";
  EXPECT_EQ(tut_->lastTutorial, "");
}

TEST_F(TutorialTest, MoveHintSlidesInFixedStepsAndLandsOnTheEnd) {
  Load("CutFruit");
  tut_->ShowTutorial(0);
  // The slide begins about 1.3 s after the call and takes 0.77 s, so 1.35 s is just inside it and
  // the further 0.8 s ends just beyond it.
  Run(0.1 + 0.2 + 1.0 + 0.05);
  eng::Vec3 p = tut_->animTutorial->transform().position();
  EXPECT_GT(p.x, -2.0f);
  EXPECT_LT(p.x, 2.0f) << "mid-slide";
  Run(0.8);  // the slide takes 1 / 1.3 s
  ExpectNear(tut_->animTutorial->transform().position(), {2, 3, 0});
  Run(0.6);
  EXPECT_EQ(tut_->lastTutorial, "MoveToPosition");

  // Nothing advances at time scale 0.
  tut_->ShowTutorial(0);
  engine_.SetTimeScale(0.0f);
  // Run counts the time handed to the engine, not scaled time: 180 frames pass while the hint's
  // own waits stand still.
  Run(3.0);
  EXPECT_FALSE(tut_->bActive);
  engine_.SetTimeScale(1.0f);
}

TEST_F(TutorialTest, HintsOutsideTheTableShowNothingAndTheIdleCounterIsKept) {
  Load("DrinkSlush");
  tut_->ShowTutorial(1);
  Run(3.0);
  EXPECT_FALSE(tut_->bActive);
  // -1 means that no hint is in progress.
  EXPECT_EQ(tut_->phase, -1);

  tut_->ShowTutorial(0);
  Run(0.1 + 0.8 + 1.0 + 0.2 + 0.05);
  ASSERT_EQ(tut_->lastTutorial, "TapOnPosition");
  Run(1.6);  // a few idle checks
  float counted = tut_->lefttTimeToRepeat;
  EXPECT_GT(counted, 0.0f);
  tut_->StopTutorial();
  tut_->ShowTutorial(0);
  // Exact comparison is right here: no frame runs between the two readings, so the value is either
  // untouched or reset.
  EXPECT_EQ(tut_->lefttTimeToRepeat, counted) << "neither a stop nor a new hint resets the idle counter";
}

}  // namespace
