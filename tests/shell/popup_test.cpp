// Pop-up windows, the message pop-up and the input blocker.
#include <gtest/gtest.h>

#include "engine/ui/text.h"
#include "game/shell/block_clicks.h"
#include "game/shell/escape_button_manager.h"
#include "game/shell/menu.h"
#include "game/shell/menu_manager.h"
#include "tests/shell/shell_fixture.h"

namespace shelltest {
namespace {

const char* kRate = "Canvas/MenuManager/PopUps/PopUpRate";

class PopUpTest : public ShellTest {
 protected:
  // The base SetUp comes first because it installs the component types and the scene builder that
  // Open needs. A failed ASSERT here keeps the test body from running.
  void SetUp() override {
    ShellTest::SetUp();
    AddScene("Game", GameScene());
    Open("Game");
    RunFor(0.3);  // the probe's start block is over
    ASSERT_FALSE(Blocking());
    // The probe's Start pushed "ButtonHomeClicked" after the base SetUp had emptied the stack.
    // Clearing it again lets the tests expect only the entries their own windows push.
    EscapeButtonManager::EscapeButonFunctionStack.clear();
  }
  eng::Vec3 HolderScale(const char* path) { return Obj(std::string(path) + "/AnimationHolder")->transform().localScale(); }
};

// A window blocks input exactly while it animates, at any time scale: its
// animator runs in real time, so one opened while the game is paused opens.
TEST_F(PopUpTest, OpenAndCloseBlockWhileAnimatingAtAnyTimeScale) {
  for (float scale : {1.0f, 0.0f}) {
    SCOPED_TRACE(scale);
    engine_.SetTimeScale(scale);
    Frames(1);
    MenuManager* m = MenuManager::Instance();
    m->ShowPopUpMenu(Obj(kRate));
    // No frame has run since the call, so the activation, the active name, the back-key entry and
    // the block must all take effect inside ShowPopUpMenu.
    EXPECT_TRUE(Obj(kRate)->activeSelf());
    EXPECT_EQ(MenuManager::activeMenu, "PopUpRate");
    EXPECT_EQ(EscapeButtonManager::PeekEscapeButonFunction(), "ClosePopUpMenuEsc*PopUpRate");
    EXPECT_TRUE(Blocking());
    RunFor(0.2);
    EXPECT_TRUE(Blocking()) << "still opening";
    EXPECT_TRUE(RunUntil([&] { return !Blocking(); }, 0.4)) << "MenuOpened clears the block";
    EXPECT_FLOAT_EQ(HolderScale(kRate).x, 1.0f);
    EXPECT_TRUE(Obj(kRate)->GetComponent<Menu>()->isOpen());

    m->ClosePopUpMenu(Obj(kRate));
    // The name and the back-key entry go at once, while the window itself stays active and
    // blocking until its closing animation ends.
    EXPECT_EQ(MenuManager::activeMenu, "");
    EXPECT_TRUE(EscapeButtonManager::EscapeButonFunctionStack.empty()) << "closing pops";
    EXPECT_TRUE(Blocking());
    EXPECT_TRUE(RunUntil([&] { return !Obj(kRate)->activeSelf(); }, 0.5)) << "MenuClosed hides the window";
    // Checked in the same frame in which the window went inactive, so the release may not lag
    // behind the hiding.
    EXPECT_FALSE(Blocking());
    engine_.SetTimeScale(1.0f);
  }
}

// What the blocker does to a tap on a button beneath it.
TEST_F(PopUpTest, BlockerSwallowsTapsOnlyWhileSet) {
  struct Case {
    bool block;
    bool clicked;
  };
  for (Case c : {Case{true, false}, Case{false, true}}) {
    // The list is shared by the whole process, so a click left from earlier would count for this
    // row.
    Calls().clear();
    BlockClicks::Instance()->SetBlockAll(c.block);
    Tap("Canvas/Button");
    EXPECT_EQ(!Calls().empty(), c.clicked) << "block " << c.block;
  }
}

// Immediate and real-time delayed changes of the blocker.
TEST_F(PopUpTest, DelayedChangesRunInRealTime) {
  struct Case {
    const char* what;
    float timeScale;
    std::function<void(BlockClicks*)> act;
    double checkAt;   // real seconds after act
    bool blockedThen;
    // Counted from act, like checkAt, not from checkAt.
    double finalAt;
    bool blockedFinally;
  };
  // In the third row a block still in place at 0.5 s shows that the 0.3 s release was dropped, and
  // the open screen at 0.9 s shows that the 0.8 s one ran.
  const Case cases[] = {
      {"block, release after 0.5 s at time scale 0", 0.0f,
       [](BlockClicks* b) { b->SetBlockAll(true); b->SetBlockAllDelay(0.5f, false); }, 0.45, true, 0.6, false},
      {"a later SetBlockAll(true) is undone by the pending release", 1.0f,
       [](BlockClicks* b) { b->SetBlockAllDelay(0.5f, false); b->SetBlockAll(true); }, 0.3, true, 0.6, false},
      {"a newer delay replaces the older one", 1.0f,
       [](BlockClicks* b) { b->SetBlockAll(true); b->SetBlockAllDelay(0.3f, false); b->SetBlockAllDelay(0.8f, false); },
       0.5, true, 0.9, false},
      {"a delayed block", 1.0f, [](BlockClicks* b) { b->SetBlockAllDelay(0.2f, true); }, 0.1, false, 0.3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BlockClicks* b = BlockClicks::Instance();
    // Every row starts with nothing pending and the screen open. The delayed block needs this,
    // since it expects an open screen at 0.1 s without releasing it itself.
    b->CancelBlockAllDelay();
    b->SetBlockAll(false);
    engine_.SetTimeScale(c.timeScale);
    Frames(1);
    const double t0 = Now();
    c.act(b);
    // RunUntil serves as a plain wait here, so its result is not used.
    RunUntil([&] { return Now() - t0 >= c.checkAt; }, 2.0);
    EXPECT_EQ(Blocking(), c.blockedThen);
    RunUntil([&] { return Now() - t0 >= c.finalAt; }, 2.0);
    EXPECT_EQ(Blocking(), c.blockedFinally);
  }
  engine_.SetTimeScale(1.0f);
}

// The special windows' back-key entries and screen states.
TEST_F(PopUpTest, SpecialWindowsPushTheirBackKeyEntry) {
  MenuManager* m = MenuManager::Instance();
  m->ShowPopUpMenu(Obj("Canvas/MenuManager/PopUps/PopUpAreYouSure"));
  EXPECT_EQ(EscapeButtonManager::PeekEscapeButonFunction(), "ButtonHomeYesClicked");
  RunFor(0.5);
  m->ShowPopUpMenu(Obj("Canvas/MenuManager/PopUps/PopUpStickers"));
  EXPECT_EQ(EscapeButtonManager::PeekEscapeButonFunction(), "ClosePopUpMenuEsc*PopUpStickers");
  EXPECT_EQ(MenuManager::activeMenu, "PopUpStickers");
  m->ClosePopUpMenuEsc("PopUpStickers");
  // Closing takes off only the top entry, so that of the window below shows again.
  EXPECT_EQ(EscapeButtonManager::PeekEscapeButonFunction(), "ButtonHomeYesClicked");
  m->ClosePopUpMenuEsc("NoSuchWindow");
  EXPECT_EQ(EscapeButtonManager::EscapeButonFunctionStack.size(), 1u) << "an unknown name closes nothing";
}

// The title can be set alone; the next call that opens shows it.
TEST_F(PopUpTest, MessagePopUpKeepsItsTitleUntilOpened) {
  const std::string base = "Canvas/MenuManager/PopUps/PopUpMessage";
  auto text = [&](const char* rel) {
    return Obj(base + "/AnimationHolder/Body/" + rel)->GetComponent<eng::Text>()->text;
  };
  MenuManager* m = MenuManager::Instance();
  m->ShowPopUpDialogTitleText("Oops");
  // The title is written into a window that is still hidden; Obj finds inactive objects too.
  EXPECT_FALSE(Obj(base)->activeSelf());
  m->ShowPopUpDialogCustomMessageText("Could not save");
  EXPECT_TRUE(Obj(base)->activeSelf());
  EXPECT_EQ(text("HeaderHolder/TextHeader"), "Oops");
  EXPECT_EQ(text("ContentHolder/TextBG/TextMessage"), "Could not save");
  // The opening block would swallow the tap, so the window gets time to finish opening.
  RunFor(0.5);
  Tap(base + "/AnimationHolder/Body/ButtonOK");
  EXPECT_TRUE(RunUntil([&] { return !Obj(base)->activeSelf(); }, 0.6)) << "its button closes it";
  EXPECT_EQ(MenuManager::activeMenu, "");
  m->ShowPopUpMessage("Hi", "There");
  EXPECT_EQ(text("HeaderHolder/TextHeader"), "Hi");
  EXPECT_EQ(text("ContentHolder/TextBG/TextMessage"), "There");
}

TEST_F(PopUpTest, LoadSceneWithoutANameOnlyLogs) {
  eng::LogCapture log;
  MenuManager::Instance()->LoadScene("");
  MenuManager::Instance()->LoadSceneAsync("");
  EXPECT_EQ(log.Errors(), 2);
  EXPECT_TRUE(log.Contains("Can't load scene: Level name to set"));
  // A load completes in a later frame, so a few frames run before the scene name can show that
  // none was requested.
  Frames(3);
  EXPECT_EQ(engine_.activeSceneName(), "Game");
}

}  // namespace
}  // namespace shelltest
