/*
 * Checks the Constant bridge without a scene: its fixed answers and log lines in test mode, the
 * answers of a desktop activity once a channel is set, and the rule about which instance counts. A
 * channel has to be set before MakeConstant, because the component takes its mode when it is
 * created.
 */
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/register.h"
#include "game/shell/publisher/activity.h"
#include "game/shell/publisher/constant.h"

namespace {

class PublisherTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterGameComponents(); }
  void TearDown() override { Constant::SetDesktopChannel(""); }
  Constant* MakeConstant() { return engine_.CreateObject("Constant")->AddComponent<Constant>(); }
  eng::Engine engine_;
};

TEST_F(PublisherTest, TestModeAnswersAndLogsEveryCall) {
  Constant* c = MakeConstant();
  ASSERT_EQ(Constant::instance, c);
  eng::LogCapture log;
  EXPECT_FALSE(c->getReward());
  EXPECT_EQ(c->getChannel(), "none");
  EXPECT_EQ(c->getAge(), 18);
  c->changeState(3);
  c->moreGame();
  c->clickYS();
  c->clickAge();
  int called = 0;
  // The lambda may hold a local by reference because it runs before openVideo returns.
  c->openVideo([&] { ++called; });
  EXPECT_EQ(called, 1) << "off Android a video finishes at once";
  for (const char* line : {"getReward", "getChannel", "getAge", "changeState 3", "moreGame", "clickYS", "clickAge",
                           "openVideo"})
    EXPECT_TRUE(log.Contains(line)) << line << "\n" << log.Text();
  // Checked before exit so that the quit is known to come from exit and not from one of the calls
  // above.
  EXPECT_FALSE(engine_.quitRequested());
  c->exit();
  EXPECT_TRUE(engine_.quitRequested()) << "exit quits in test mode";
}

TEST_F(PublisherTest, DesktopChannelAnswersThroughTheStandIn) {
  Constant::SetDesktopChannel("overseas");
  Constant* c = MakeConstant();
  EXPECT_FALSE(c->isTest);
  EXPECT_EQ(c->getChannel(), "overseas");
  EXPECT_EQ(c->sChannel, "overseas") << "answers are cached";
  EXPECT_EQ(c->getAge(), 8);
  EXPECT_TRUE(c->getReward());
  c->changeState(7);
  EXPECT_EQ(static_cast<DesktopActivity*>(CurrentActivity())->lastState(), 7);
  // The latest callback is the only one.
  int a = 0, b = 0;
  c->openVideo([&] { ++a; });
  c->openVideo([&] { ++b; });
  // Still 1 after the second video: the new callback replaced the first instead of joining it.
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 1);
  c->exit();
  EXPECT_TRUE(engine_.quitRequested());
}

TEST_F(PublisherTest, FirstLiveInstanceWins) {
  Constant* first = MakeConstant();
  Constant* second = MakeConstant();
  EXPECT_EQ(Constant::instance, first);
  engine_.Destroy(first->gameObject());
  engine_.Frame(0.016);
  // The place stays empty although the second is still alive; it lost its chance on creation, and
  // only a newly made one takes over.
  EXPECT_EQ(Constant::instance, nullptr);
  Constant* third = MakeConstant();
  EXPECT_EQ(Constant::instance, third);
  (void)second;
}

}  // namespace
