/*
 * Builds one scene of publisher buttons under different channels and ages, then checks which
 * buttons stay active, what the age badge shows, and how the dialog, the close button and the
 * click messages behave. Load does the work in a fixed order: channel, then the activity that
 * answers for it, then the scene and a first frame, after which the buttons have settled. In the
 * pause tests several components act together: one opens the dialog when focus returns, the dialog
 * stops game time, and the back key closes it again.
 */
#include <gtest/gtest.h>

#include "engine/content/scene_loader.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/render/renderer.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/register.h"
#include "game/register.h"
#include "game/shell/escape_button_manager.h"
#include "game/shell/parental_gate.h"
#include "game/shell/publisher/activity.h"
#include "game/shell/publisher/constant.h"
#include "game/shell/publisher/publisher_buttons.h"

namespace {

// Object names repeat the ButtonMgr names, so a button can be found by path. Pause starts inactive
// because the tests need to see what its activation does, and AGE has two children of which one is
// shown at a time.
const char* kScene = R"({"objects": [
  {"name": "Constant", "components": [{"type": "Constant"}]},
  {"name": "Canvas", "components": [{"type": "RectTransform"}, {"type": "Canvas"}], "children": [
    {"name": "REWARD", "components": [{"type": "RectTransform"}, {"type": "ButtonMgr", "name": "REWARD"}]},
    {"name": "MOREGAME", "components": [{"type": "RectTransform"}, {"type": "ButtonMgr", "name": "MOREGAME"}]},
    {"name": "YINSI", "components": [{"type": "RectTransform"}, {"type": "ButtonMgr", "name": "YINSI"}]},
    {"name": "KEFU", "components": [{"type": "RectTransform"}, {"type": "ButtonMgr", "name": "KEFU"}]},
    {"name": "EXIT", "components": [{"type": "RectTransform"}, {"type": "ButtonMgr", "name": "EXIT"}]},
    {"name": "AGE", "components": [{"type": "RectTransform"}, {"type": "ButtonMgr", "name": "AGE"}], "children": [
      {"name": "img", "components": [{"type": "RectTransform"}, {"type": "Image"}]},
      {"name": "Text", "components": [{"type": "RectTransform"}]}]},
    {"name": "LANG", "components": [{"type": "RectTransform"}, {"type": "ButtonMgr", "name": "LANG"}]},
    {"name": "AgeBt", "components": [{"type": "RectTransform"}, {"type": "Image"}, {"type": "ButtonMgr", "name": "AgeBt"}]},
    {"name": "Pause", "active": false, "components": [{"type": "RectTransform"}, {"type": "DialogMgr"}]},
    {"name": "Close", "components": [{"type": "RectTransform"}, {"type": "CloseBtnMgr"}]}
  ]},
  {"name": "Main Camera", "components": [{"type": "Camera"}, {"type": "PauseOnResume", "dialog": "Canvas/Pause"}]},
  {"name": "Escape", "components": [{"type": "EscapeButtonManager"}]}]})";

class PublisherButtonsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    eng::RegisterRenderComponents();
    eng::RegisterUiComponents();
    RegisterGameComponents();
  }
  // The channel is static and would otherwise carry over into the next test.
  void TearDown() override { Constant::SetDesktopChannel(""); }
  // channel "" = the bridge's test mode.
  void Load(const std::string& channel, int age, bool reward = false) {
    // Set before the scene is built, since the Constant in it takes its mode from the channel when
    // it is created.
    Constant::SetDesktopChannel(channel);
    // Comes after SetDesktopChannel so that the activity in place is the one with this age and
    // reward. Test mode gets none and answers by itself, so the age passed with "" has no effect:
    // Load("", 0) still shows the badge for 18.
    if (!channel.empty()) SetCurrentActivity(std::make_unique<DesktopActivity>(channel, age, reward));
    std::vector<std::unique_ptr<eng::GameObject>> roots;
    ASSERT_TRUE(eng::BuildSceneFromText("buttons.json", kScene, roots));
    // Replaces the scene of an earlier Load, which lets one test go through several channels in
    // turn.
    engine_.SetSceneNow("Buttons", std::move(roots));
    engine_.Frame(0.0);
  }
  // Lists the active buttons in the fixed order of the array, separated by single spaces, so a
  // whole channel compares as one string: with only EXIT and AGE active it gives "EXIT AGE".
  std::string Shown() {
    std::string s;
    for (const char* n : {"REWARD", "MOREGAME", "YINSI", "KEFU", "EXIT", "AGE", "LANG", "AgeBt"})
      if (engine_.FindByPath(std::string("Canvas/") + n)->activeSelf()) s += std::string(s.empty() ? "" : " ") + n;
    return s;
  }
  eng::Engine engine_;
};

// The two "hw" rows differ only in age: 12 adds AgeBt, 18 does not. A low age alone is not enough,
// as "oppo" at 8 has no AgeBt. The last row pins down what an unlisted channel name gets.
TEST_F(PublisherButtonsTest, VisibilityFollowsTheChannel) {
  struct Case {
    const char* channel;
    int age;
    const char* shown;
  };
  const Case cases[] = {
      {"", 0, "EXIT AGE"},  // test mode: age 18, no video
      {"hw", 18, "YINSI EXIT AGE LANG"},
      {"hw", 12, "YINSI EXIT AGE LANG AgeBt"},
      {"overseas", 8, "EXIT"},
      {"oppo", 8, "MOREGAME YINSI KEFU EXIT AGE"},
      {"hwiaa", 16, "YINSI EXIT AGE AgeBt"},
      {"hwedu", 8, "YINSI KEFU EXIT AGE"},
      {"some-new-store", 8, "YINSI EXIT AGE"},
  };
  for (const Case& c : cases) {
    Load(c.channel, c.age);
    EXPECT_EQ(Shown(), c.shown) << "channel \"" << c.channel << "\" age " << c.age;
  }
}

TEST_F(PublisherButtonsTest, AgeBadgeShowsTheTextFromEighteenAndTheRatingSpriteBelow) {
  Load("", 0);  // test mode answers 18
  // The two children exclude each other, so both are checked each time; a badge showing text and
  // sprite together would fail.
  EXPECT_FALSE(engine_.FindByPath("Canvas/AGE/img")->activeSelf());
  EXPECT_TRUE(engine_.FindByPath("Canvas/AGE/Text")->activeSelf());
  Load("hw", 12);
  EXPECT_TRUE(engine_.FindByPath("Canvas/AGE/img")->activeSelf());
  EXPECT_FALSE(engine_.FindByPath("Canvas/AGE/Text")->activeSelf());
  EXPECT_EQ(engine_.FindByPath("Canvas/AGE/img")->GetComponent<eng::Image>()->spriteName(), "My/Textrues/12");
  EXPECT_EQ(engine_.FindByPath("Canvas/AgeBt")->GetComponent<eng::Image>()->spriteName(), "My/Textrues/12");
  Load("hw", 5);  // no art for that age: no sprite
  EXPECT_EQ(engine_.FindByPath("Canvas/AGE/img")->GetComponent<eng::Image>()->spriteName(), "");
}

TEST_F(PublisherButtonsTest, PauseDialogStopsGameTimeUntilAButton) {
  Load("", 0);
  eng::GameObject* pause = engine_.FindByPath("Canvas/Pause");
  eng::LogCapture log;
  pause->SetActive(true);
  // Read right after SetActive with no frame between: activation itself must stop the time.
  EXPECT_EQ(engine_.time().timeScale, 0.0f);
  EXPECT_TRUE(log.Contains("changeState 0"));
  engine_.Frame(0.1);
  pause->SendMessage("close");
  EXPECT_EQ(engine_.time().timeScale, 1.0f);
  EXPECT_FALSE(pause->activeSelf());

  pause->SetActive(true);
  pause->SendMessage("menu");  // reloads the scene directly
  // The scale belongs to the engine and not to the scene, so the dialog has to put it back before
  // it leaves, or the next scene would start frozen.
  EXPECT_EQ(engine_.time().timeScale, 1.0f);
  engine_.Frame(0.016);
  EXPECT_EQ(engine_.activeSceneName(), "Buttons");
}

TEST_F(PublisherButtonsTest, ComingBackFromTheBackgroundPausesAndTheBackKeyResumes) {
  // The back key travels through the UI layer, so this test installs it; the others send messages
  // straight to the objects and do without.
  eng::ui::InstallUi(engine_);
  Load("", 0);
  eng::GameObject* pause = engine_.FindByPath("Canvas/Pause");
  engine_.SetFocus(false);
  engine_.Frame(1.0 / 60);
  EXPECT_FALSE(pause->activeSelf()) << "nothing opens while away";
  engine_.SetFocus(true);
  engine_.Frame(1.0 / 60);
  ASSERT_TRUE(pause->activeSelf());
  // The frame that opened the dialog had begun at scale 1. One more is needed before deltaTime
  // reflects the scale of 0.
  engine_.Frame(1.0 / 60);
  EXPECT_EQ(engine_.time().timeScale, 0.0f);
  EXPECT_FLOAT_EQ(engine_.time().deltaTime, 0.0f) << "game time stands still";
  eng::ui::QueueBackKey();
  engine_.Frame(1.0 / 60);
  EXPECT_FALSE(pause->activeSelf());
  EXPECT_EQ(engine_.time().timeScale, 1.0f);
  // Closing must also take the dialog's entry off the back-key functions, or the next press would
  // go to a dialog that is no longer open.
  EXPECT_NE(EscapeButtonManager::PeekEscapeButonFunction(), PauseOnResume::kBackEntry);
}

TEST_F(PublisherButtonsTest, CloseButtonAppearsAfterThreeSeconds) {
  Load("", 0);
  eng::GameObject* close = engine_.FindByPath("Canvas/Close");
  EXPECT_FALSE(close->activeSelf());
  // 170 frames are 2.83 s and the 20 after them make 3.17 s, so the 3 s mark is passed with a
  // margin on both sides and rounding of the frame time does not matter.
  for (int i = 0; i < 170; ++i) engine_.Frame(1.0 / 60);
  EXPECT_FALSE(close->activeSelf());
  for (int i = 0; i < 20; ++i) engine_.Frame(1.0 / 60);
  EXPECT_TRUE(close->activeSelf());
}

TEST_F(PublisherButtonsTest, ButtonsThatLeaveTheAppPassTheGateAndTheRewardLogsItsCallback) {
  Load("oppo", 8, true);
  // Against the "oppo" row of the visibility test only the reward flag differs, and only REWARD is
  // added.
  EXPECT_EQ(Shown(), "REWARD MOREGAME YINSI KEFU EXIT AGE");
  // The switch is static, so its value is kept and put back at the end. The checks in between are
  // EXPECTs, which go on after a failure, so the last line is still reached.
  const bool was = ParentalGate::bGateEnabled;
  ParentalGate::bGateEnabled = false;
  // Opened after Load, so lines logged while the scene was starting cannot satisfy the checks.
  eng::LogCapture log;
  engine_.FindByPath("Canvas/MOREGAME")->SendMessage("more");
  engine_.FindByPath("Canvas/YINSI")->SendMessage("clickYS");
  engine_.FindByPath("Canvas/REWARD")->SendMessage("clickReward");
  EXPECT_TRUE(log.Contains("moreGame"));
  EXPECT_TRUE(log.Contains("clickYS"));
  EXPECT_TRUE(log.Contains("激励回调成功"));
  ParentalGate::bGateEnabled = was;
}

}  // namespace
