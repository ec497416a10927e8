// The monkey against the test scene: it makes its events across the screen
// and its objects, fails on the first error line (still printing it), and
// calls a screen whose every touch lands on a bare blocker a soft-lock; it
// aims only at what a touch would reach.
#include <set>

#include "engine/render/renderer.h"
#include "engine/ui/button.h"
#include "engine/ui/ui_render.h"
#include "tests/autoplay/bot_fixture.h"

namespace bottest {
namespace {

using Outcome = autoplay::Driver::Outcome;

TEST_F(BotTest, MonkeyMakesItsEventsAllOverAHealthyScene) {
  autoplay::MonkeyOptions o;
  o.events = 150;
  o.seed = 3;
  eng::LogCapture log;  // the monkey's sink forwards to it
  StartMonkey(o);
  Run(300);
  ASSERT_EQ(bot_->outcome(), Outcome::Passed) << bot_->failure();
  EXPECT_EQ(log.Errors(), 0) << log.Text();
  EXPECT_TRUE(log.Contains("monkey done, 150 events")) << log.Text();
  std::set<std::string> kinds, tags;
  for (const Event& e : Events()) {
    kinds.insert(e.what);
    tags.insert(e.tag);
  }
  for (const char* k : {"down", "up", "click", "begin", "drag", "end", "back"})
    EXPECT_TRUE(kinds.count(k)) << "no " << k << " among the monkey's events";
  EXPECT_TRUE(tags.count("play") && tags.count("source") && tags.count("target"));
  // Two-finger touches: some press went down while another finger was down.
  bool twoAtOnce = false;
  for (const Event& e : Events()) twoAtOnce = twoAtOnce || (e.what == "down" && e.pointer == 1);
  EXPECT_TRUE(twoAtOnce);
  bot_.reset();  // before the capture goes: its sink is wrapped
}

TEST_F(BotTest, MonkeyFailsOnTheFirstErrorLineAndStillPrintsIt) {
  autoplay::MonkeyOptions o;
  o.events = 500;
  o.seed = 4;
  eng::LogCapture log;
  StartMonkey(o);
  bool logged = false;
  Run(300, [&](uint64_t) {
    if (!logged && !Of("target", "click").empty()) {
      logged = true;
      LOG_ERROR("target misbehaved");
    }
  });
  ASSERT_TRUE(logged) << "the monkey never clicked the target";
  ASSERT_EQ(bot_->outcome(), Outcome::Failed);
  EXPECT_EQ(bot_->ExitCode(), 3) << "exit 3: the run failed";
  EXPECT_NE(bot_->failure().find("error line"), std::string::npos) << bot_->failure();
  EXPECT_NE(bot_->failure().find("in scene test: target misbehaved"), std::string::npos) << bot_->failure();
  EXPECT_TRUE(log.Contains("[error] target misbehaved")) << "the wrapped sink still prints";
  bot_.reset();
}

// An open pop-up: a dimmer over the whole screen with one button above it.
// The objects behind the dimmer are still shown, but the monkey aims only at
// what a touch would reach, so the pop-up's button gets the aimed half of the
// touches (a pop-up waiting for a choice gets its choice, never a soft-lock).
TEST_F(BotTest, MonkeyAimsAtWhatATouchWouldReach) {
  Obj("Canvas/Blocker")->SetActive(true);
  Obj("Canvas/Play")->transform().SetAsLastSibling();
  eng::ui::RefreshUi();
  autoplay::MonkeyOptions o;
  o.events = 200;
  o.seed = 5;
  eng::LogCapture log;
  StartMonkey(o);
  Run(300);
  ASSERT_EQ(bot_->outcome(), Outcome::Passed) << bot_->failure();
  EXPECT_TRUE(Of("source", "down").empty() && Of("target", "down").empty()) << "behind the dimmer";
  // About half the touch events aim at the only reachable object; random
  // points land on it now and then too (it covers a few % of the view).
  const size_t presses = Of("play", "down").size();
  EXPECT_GE(presses, 70u) << "of 200 events";
  bot_.reset();
}

TEST_F(BotTest, MonkeyCallsAStuckBlockerASoftLock) {
  // Every touch lands on a full-screen image without handlers and nothing
  // releases it: after 30 s of game time that is a soft-lock.
  Obj("Canvas/Blocker")->SetActive(true);
  autoplay::MonkeyOptions o;
  o.events = 100000;
  o.seed = 5;
  StartMonkey(o);
  Run(60);
  ASSERT_EQ(bot_->outcome(), Outcome::Failed);
  EXPECT_NE(bot_->failure().find("soft-lock in scene test"), std::string::npos) << bot_->failure();
  EXPECT_NEAR(engine_->time().time, 30.0, 0.1) << "without a renderer a back press shows nothing either";

  // The same blocker lifted at 20 s: the answers that follow keep it alive.
  LoadNow("test");
  Obj("Canvas/Blocker")->SetActive(true);
  o.events = 60;
  StartMonkey(o);
  const double t0 = engine_->time().time;
  Run(300, [&](uint64_t) {
    if (engine_->time().time - t0 > 20.0) Obj("Canvas/Blocker")->SetActive(false);
  });
  EXPECT_EQ(bot_->outcome(), Outcome::Passed) << bot_->failure();
  EXPECT_GT(engine_->time().time - t0, 40.0) << "the run outlived the blocker by more than the limit";
}

// A game stuck at time scale 0 has no game time: the soft-lock is counted
// in real time too.
TEST_F(BotTest, MonkeyCallsAFrozenGameASoftLockInRealTime) {
  Obj("Canvas/Blocker")->SetActive(true);
  engine_->SetTimeScale(0.0f);
  autoplay::MonkeyOptions o;
  o.events = 100000;
  o.seed = 6;
  StartMonkey(o);
  const double t0 = engine_->time().unscaledTime;
  Run(60);
  ASSERT_EQ(bot_->outcome(), Outcome::Failed);
  EXPECT_NE(bot_->failure().find("s of real time"), std::string::npos) << bot_->failure();
  EXPECT_NEAR(engine_->time().unscaledTime - t0, 30.0, 0.1);
  EXPECT_EQ(engine_->time().time, 0.0) << "no game time passed";
  engine_->SetTimeScale(1.0f);
}

// With a renderer the picture has its say: handlers that show nothing are a
// soft-lock; a button's pressed tint, gone again half a second after the
// finger lifts, is an answer.
TEST_F(BotTest, MonkeyWithARendererNeedsThePictureToAnswer) {
  eng::RegisterRenderComponents();
  auto renderer = eng::Renderer::Create({.headless = true, .width = 540, .height = 960});
  ASSERT_TRUE(renderer);
  eng::ui::AttachToRenderer(*renderer);
  engine_->CreateObject("Main Camera")->AddComponent<eng::Camera>();
  autoplay::MonkeyOptions o;
  o.events = 100000;
  o.seed = 8;
  o.softLockSeconds = 10;
  StartMonkey(o);
  Run(30);
  ASSERT_EQ(bot_->outcome(), Outcome::Failed);
  EXPECT_NE(bot_->failure().find("soft-lock"), std::string::npos) << bot_->failure();
  EXPECT_FALSE(Of("play", "click").empty() && Of("source", "click").empty()) << "the handlers were reached";

  LoadNow("test");
  engine_->CreateObject("Main Camera")->AddComponent<eng::Camera>();
  for (const char* path : {"Canvas/Play", "Canvas/Source", "Canvas/Target"}) Obj(path)->AddComponent<eng::Button>();
  o.events = 40;
  StartMonkey(o);
  const double t0 = engine_->time().time;
  Run(120);
  EXPECT_EQ(bot_->outcome(), Outcome::Passed) << bot_->failure();
  EXPECT_GT(engine_->time().time - t0, 20.0) << "long enough to have been caught";
  bot_.reset();
  eng::ui::DetachFromRenderer();
}

TEST_F(BotTest, MonkeyEndedByTheRunIsNotAFailure) {
  autoplay::MonkeyOptions o;
  o.events = 100000;
  StartMonkey(o);
  Run(2);
  ASSERT_EQ(bot_->outcome(), Outcome::Running);
  bot_->RunEnded("the game quit");
  EXPECT_EQ(bot_->outcome(), Outcome::Passed);
  EXPECT_EQ(bot_->ExitCode(), 0);
}

}  // namespace
}  // namespace bottest
