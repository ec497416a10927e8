// The back-key action stack: upkeep across scene loads and dispatch of the
// top entry.
#include <gtest/gtest.h>

#include "game/shell/block_clicks.h"
#include "game/shell/escape_button_manager.h"
#include "game/shell/level_transition.h"
#include "game/shell/menu_manager.h"
#include "tests/shell/shell_fixture.h"

namespace shelltest {
namespace {

using Stack = std::vector<std::string>;

// Two gameplay scenes that differ in one setting: "Game" pushes its home action at start, while
// "Quiet" pushes nothing, so a test can begin with an empty stack.
class BackKeyTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    AddScene("Game", GameScene());
    AddScene("Quiet", GameScene(R"(, "pushHomeAtStart": false)"));
  }
  // Returns the live static stack, so tests can replace its content as well as read it.
  Stack& stack() { return EscapeButtonManager::EscapeButonFunctionStack; }
};

// A load clears what the previous scene left, and only then does the new scene push its own entry.
TEST_F(BackKeyTest, SceneLoadsResetTheStack) {
  Open("Quiet");
  EXPECT_EQ(stack(), Stack{});
  // An entry is the method name, then a star and the argument. With an empty argument the star is
  // left out too, as the next entry shows.
  EscapeButtonManager::AddEscapeButonFunction("ClosePopUpMenuEsc", "PopUpRate");
  EscapeButtonManager::AddEscapeButonFunction("ButtonHomeClicked", "");
  EXPECT_EQ(stack(), (Stack{"ClosePopUpMenuEsc*PopUpRate", "ButtonHomeClicked"}));
  // Set here to prove that loading a scene also switches the key back on.
  EscapeButtonManager::bDisableEsc = true;
  Open("HomeScene");
  EXPECT_EQ(stack(), Stack{"ExitGame"});
  EXPECT_FALSE(EscapeButtonManager::bDisableEsc);
  Open("Game");
  EXPECT_EQ(stack(), Stack{"ButtonHomeClicked"}) << "cleared, then the scene's own push";
}

// The top entry is read, not removed, and goes where it belongs.
TEST_F(BackKeyTest, TopEntryIsDispatched) {
  struct Case {
    const char* what;
    Stack stack;
    std::vector<std::string> calls;  // received by the scene controller
    Stack after;
  };
  const Case cases[] = {
      {"home button", {"ExitGame", "ButtonHomeClicked"}, {"ButtonHomeClicked"},
       {"ExitGame", "ButtonHomeClicked", "ButtonHomeYesClicked"}},
      {"exit on the home screen", {"ExitGame"}, {"ExitGame"}, {"ExitGame"}},
      // The confirmation's entry is its "Yes"; the key answers "No", whose
      // close pops the entry.
      {"home confirmation", {"ButtonHomeClicked", "ButtonHomeYesClicked"}, {"ButtonHomeNoClicked"},
       {"ButtonHomeClicked"}},
      {"empty stack", {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open("Quiet");
    RunFor(0.3);
    stack() = c.stack;
    Calls().clear();
    BackKey();
    EXPECT_EQ(Calls(), c.calls);
    EXPECT_EQ(stack(), c.after);
  }
}

// Back closes the window on top; closing pops its entry.
TEST_F(BackKeyTest, BackClosesTheTopWindow) {
  Open("Quiet");
  RunFor(0.3);
  eng::GameObject* rate = Obj("Canvas/MenuManager/PopUps/PopUpRate");
  MenuManager::Instance()->ShowPopUpMenu(rate);
  // The key is ignored while a window animates, so the pop-up has to finish opening first.
  RunFor(0.5);
  EXPECT_EQ(stack(), Stack{"ClosePopUpMenuEsc*PopUpRate"});
  BackKey();
  // The entry goes at once, but the window object stays active until its closing animation is
  // over, hence the wait below.
  EXPECT_EQ(stack(), Stack{});
  EXPECT_TRUE(RunUntil([&] { return !rate->activeSelf(); }, 0.5));
  EXPECT_EQ(MenuManager::activeMenu, "");
}

// Nothing happens while input is blocked, a transition runs, or the key is
// switched off.
TEST_F(BackKeyTest, IgnoredWhileBlockedOrInTransition) {
  struct Case {
    const char* what;
    std::function<void()> before;
  };
  // The "cover up" case lifts the input block again, so the running transition is the only reason
  // left for ignoring the key.
  const Case cases[] = {
      {"blocked", [] { BlockClicks::Instance()->SetBlockAll(true); }},
      {"window animating", [this] { MenuManager::Instance()->ShowPopUpMenu(Obj("Canvas/MenuManager/PopUps/PopUpRate")); }},
      {"cover up", [] { LevelTransition::Instance()->HideAndShowSceneWithoutLoading(); BlockClicks::Instance()->SetBlockAll(false); }},
      {"disabled", [] { EscapeButtonManager::bDisableEsc = true; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open("Game");
    RunFor(0.3);
    c.before();
    Calls().clear();
    // Copied after the case's setup, since opening a window pushes an entry of its own.
    const Stack before = stack();
    BackKey();
    EXPECT_EQ(Calls(), std::vector<std::string>{});
    EXPECT_EQ(stack().size(), before.size());
    // The flag is static, so the last case must not leave the key disabled for whatever runs next.
    EscapeButtonManager::bDisableEsc = false;
  }
}

// Back on the confirmation pop-up answers "No": presses 0.6 s apart, as
// many as a child makes, open and close it in turn and never leave the
// scene; the pop-up's "Yes" still goes home.
TEST_F(BackKeyTest, BackNeverLeavesAGameplaySceneOnItsOwn) {
  Open("Game");
  RunFor(0.3);
  eng::GameObject* popUp = Obj("Canvas/MenuManager/PopUps/PopUpAreYouSure");
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(RunUntil([&] { return !Blocking(); }, 1.0));
    const bool open = popUp->activeSelf() && MenuManager::activeMenu == "PopUpAreYouSure";
    Calls().clear();
    BackKey();
    EXPECT_EQ(Calls(), std::vector<std::string>{open ? "ButtonHomeNoClicked" : "ButtonHomeClicked"});
    RunFor(0.6);
    EXPECT_EQ(engine_.activeSceneName(), "Game");
  }
  ASSERT_TRUE(RunUntil([&] { return !Blocking() && !popUp->activeSelf(); }, 1.0));
  EXPECT_EQ(stack(), Stack{"ButtonHomeClicked"}) << "closed by its No";
  EXPECT_EQ(MenuManager::activeMenu, "");

  BackKey();
  ASSERT_TRUE(RunUntil([&] { return !Blocking(); }, 1.0));
  EXPECT_EQ(stack(), (Stack{"ButtonHomeClicked", "ButtonHomeYesClicked"}));
  Calls().clear();
  Obj("Main Camera")->SendMessage("ButtonHomeYesClicked");  // the pop-up's own Yes button
  EXPECT_EQ(Calls(), std::vector<std::string>{"ButtonHomeYesClicked"});
  EXPECT_TRUE(RunUntil([&] { return engine_.activeSceneName() == "HomeScene"; }, 2.0));
  EXPECT_EQ(stack(), Stack{"ExitGame"});
}

}  // namespace
}  // namespace shelltest
