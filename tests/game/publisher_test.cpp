/*
 * Checks how the game talks to a store's service through Constant: its answers in test mode and
 * with a desktop channel, which instance is the shared one, and how a finished video reaches its
 * callback. Each test makes Constant components in its own engine, calls them, then reads the
 * answers, the log, the quit flag or the current activity. The channel, the shared instance and
 * the current activity are not part of that engine, so the tests set the channel before making a
 * Constant.
 */
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/register.h"
#include "game/shell/publisher/activity.h"
#include "game/shell/publisher/constant.h"
#include "game/shell/publisher/reward_node.h"

namespace {

class PublisherTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterGameComponents(); }
  // The channel is static; one left set here would reach the next test, and the test-mode answers
  // such as "none" and 18 depend on there being none.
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
  c->openVideo([&] { ++called; });
  EXPECT_EQ(called, 1) << "off Android a video finishes at once";
  for (const char* line : {"getReward", "getChannel", "getAge", "changeState 3", "moreGame", "clickYS", "clickAge",
                           "openVideo"})
    EXPECT_TRUE(log.Contains(line)) << line << "\n" << log.Text();
  // Read before exit as well, so the quit can only come from exit and not from one of the calls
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
  // The cast is unchecked: it holds only while the desktop channel makes the current activity a
  // DesktopActivity.
  EXPECT_EQ(static_cast<DesktopActivity*>(CurrentActivity())->lastState(), 7);
  // The latest callback is the only one.
  int a = 0, b = 0;
  c->openVideo([&] { ++a; });
  c->openVideo([&] { ++b; });
  // If the second openVideo kept the first callback beside its own, a would be 2 here.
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
  // The second Constant is still alive but does not move up; the place stays empty until a new one
  // wakes and takes it.
  EXPECT_EQ(Constant::instance, nullptr);
  Constant* third = MakeConstant();
  EXPECT_EQ(Constant::instance, third);
  (void)second;
}

// The service reports a finished video by sending "RewardSuccess" to the
// persistent object "RewardNode" by name: it calls the pending callback once,
// and it is there, alone, in every scene that follows.
TEST_F(PublisherTest, RewardNodeTakesTheFinishedVideoByNameAcrossScenes) {
  Constant::SetDesktopChannel("oppo");
  Constant* c = MakeConstant();
  eng::GameObject* node = engine_.Find("RewardNode");
  ASSERT_NE(node, nullptr) << "made when the first Constant wakes";
  int videos = 0;
  c->openVideo([&] { ++videos; });
  EXPECT_EQ(videos, 1) << "the stand-in's report came through the node";

  // A scene change: the node survives, and a second Constant makes no other.
  engine_.SetSceneNow("Next", {});
  engine_.Frame(0.016);
  Constant* next = MakeConstant();
  // Comparing pointers tells the surviving node from a new one made under the same name.
  ASSERT_EQ(engine_.Find("RewardNode"), node);
  int nodes = 0;
  // Find returns a single object, so a duplicate node shows only by counting the components.
  for (const auto* o : engine_.FindObjectsOfType<RewardNode>()) nodes += o != nullptr;
  EXPECT_EQ(nodes, 1);

  // As Android does: the pending callback, by message name, once.
  int later = 0;
  // The empty PlayVideo leaves the callback pending, so the test itself decides when the video
  // ends.
  struct Waiting : PublisherActivity {
    bool CallBool(const std::string&) override { return true; }
    std::string CallString(const std::string&) override { return "oppo"; }
    int CallInt(const std::string&) override { return 8; }
    void Call(const std::string&) override {}
    void Call(const std::string&, int) override {}
    void PlayVideo() override {}  // reports later, as a real service does
  };
  SetCurrentActivity(std::make_unique<Waiting>());
  ASSERT_EQ(Constant::instance, next);
  next->openVideo([&] { ++later; });
  EXPECT_EQ(later, 0) << "still playing";
  node->SendMessage("RewardSuccess");
  EXPECT_EQ(later, 1);
  node->SendMessage("RewardSuccess");
  EXPECT_EQ(later, 1) << "the callback is not kept after it ran";
}

}  // namespace
