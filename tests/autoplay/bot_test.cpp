// The plan bot against the test scene: finger-like taps, holds and drags
// reach the event system as a child's would, waits honour covers and moving
// targets, loops and scene changes steer the plan, and every timeout fails
// with a line naming the step, the scene and why it waited.
#include <algorithm>
#include <cmath>
#include <set>

#include "app/autoplay_finger.h"
#include "app/autoplay_screen.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "tests/autoplay/bot_fixture.h"

namespace bottest {
namespace {

using Outcome = autoplay::Driver::Outcome;

// The steps are comma-separated JSON objects without their brackets, so one call can carry several
// steps, as in Plan(R"({"do": "back"}, {"do": "back"})").
std::string Plan(const std::string& steps) { return R"({"steps": [)" + steps + "]}"; }

// One seed could hit the centre or rest three frames by luck, so twelve seeds play the same tap
// and the two sets gather what differed. The target's rect is read once, as each round ends by
// loading the same scene again.
TEST_F(BotTest, TapIsDownAFewFramesUpInsideTheTarget) {
  std::set<uint64_t> gaps;
  std::set<std::pair<int, int>> spots;
  const eng::Rect r = ScreenRect("Canvas/Play");
  for (uint64_t seed = 1; seed <= 12; ++seed) {
    // Of() reads the whole log, so events left from the last seed would break the counts of one
    // below.
    Events().clear();
    eng::LogCapture log;
    auto* bot = StartPlan(Plan(R"({"do": "tap", "target": "Canvas/Play"})"), seed);
    Run(5);
    ASSERT_EQ(bot->outcome(), Outcome::Passed) << bot->failure();
    EXPECT_TRUE(engine_->quitRequested()) << "the end of the plan quits the game";
    EXPECT_TRUE(log.Contains("autoplay: tap Canvas/Play")) << log.Text();
    auto down = Of("play", "down"), up = Of("play", "up"), click = Of("play", "click");
    ASSERT_EQ(down.size(), 1u);
    ASSERT_EQ(up.size(), 1u);
    ASSERT_EQ(click.size(), 1u);
    // Both frames are unsigned: an up before its down would wrap to a huge gap and fail the upper
    // bound. At 60 Hz, 2 to 4 frames are about 33 to 67 ms.
    uint64_t gap = up[0].frame - down[0].frame;
    EXPECT_GE(gap, 2u);
    EXPECT_LE(gap, 4u);
    gaps.insert(gap);
    EXPECT_TRUE(r.Contains(down[0].position));
    EXPECT_EQ(down[0].position, up[0].position) << "a tap does not slide";
    EXPECT_GE(down[0].pointer, 0) << "a finger, not the mouse";
    // Cut to whole pixels, so two taps within the same pixel count as one spot.
    spots.insert({static_cast<int>(down[0].position.x), static_cast<int>(down[0].position.y)});
    bot_.reset();
    LoadNow("test");
  }
  EXPECT_GE(gaps.size(), 2u) << "how long a finger rests varies";
  EXPECT_GE(spots.size(), 6u) << "taps land around the centre, not on one pixel";
}

TEST_F(BotTest, SameSeedSameTouchesOtherSeedOtherTouches) {
  // Plays one plan from a newly loaded scene and returns its touches as (frame, x, y), so that two
  // runs can be compared as plain vectors. The plan mixes a tap, a drag and a hold to cover the
  // draws of all three.
  auto touches = [&](uint64_t seed) {
    Events().clear();
    LoadNow("test");
    StartPlan(Plan(R"({"do": "tap", "target": "Canvas/Play"}, {"do": "drag", "from": "Canvas/Source", "to": "Canvas/Target"},
                     {"do": "hold", "target": "Canvas/Play", "seconds": 0.3})"),
              seed);
    Run(10);
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which a lambda returning a
    // vector cannot do.
    EXPECT_EQ(bot_->outcome(), Outcome::Passed) << bot_->failure();
    std::vector<std::tuple<uint64_t, float, float>> out;
    // Frames count from the run's first event, so the runs compare equal wherever the engine's
    // frame count stood at their start. With no events the loop body, and so Events()[0], is never
    // reached.
    for (const Event& e : Events()) out.emplace_back(e.frame - Events()[0].frame, e.position.x, e.position.y);
    bot_.reset();
    return out;
  };
  auto a = touches(5), b = touches(5), c = touches(6);
  // Two runs without a single touch would be equal too, so this keeps the next check from passing
  // on nothing.
  EXPECT_FALSE(a.empty());
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
}

// One --seed must play the same on every target: the bot's draws are pinned
// values of the standard's fixed generator, not a library's distribution
// (libstdc++, libc++ and emscripten's differ for one seed).
TEST(FingersTest, SeededDrawsArePinnedOnEveryStandardLibrary) {
  // One seed and the four values drawn from it, listed in the order of the draws.
  struct Case {
    uint64_t seed;
    float first;   // Uniform(-100, 100)
    int frames;    // UniformInt(2, 4)
    float unit;    // Uniform(0, 1)
    int index;     // UniformInt(0, 999)
  };
  const Case cases[] = {
      {0u, -68.0413361f, 4, 0.039569024f, 278},   {1u, -73.2246704f, 2, 0.45121488f, 246},
      {3u, 11.7531958f, 3, 0.590241313f, 229},    {7u, 50.8770676f, 2, 0.117414244f, 46},
      {12345u, -28.4740524f, 4, 0.689383328f, 954},
  };
  for (const Case& c : cases) {
    // The four draws share one generator and each continues where the last one stopped. Reordering
    // them, or adding one between, changes the values after that point, as would a change in how
    // many raw numbers a draw uses up.
    autoplay::Fingers f(c.seed);
    EXPECT_FLOAT_EQ(f.Uniform(-100.0f, 100.0f), c.first) << "seed " << c.seed;
    EXPECT_EQ(f.UniformInt(2, 4), c.frames) << "seed " << c.seed;
    EXPECT_FLOAT_EQ(f.Uniform(0.0f, 1.0f), c.unit) << "seed " << c.seed;
    EXPECT_EQ(f.UniformInt(0, 999), c.index) << "seed " << c.seed;
  }
  autoplay::Fingers f(9);
  for (int i = 0; i < 1000; ++i) {  // both ends of an int range are drawn, nothing past them
    const int v = f.UniformInt(2, 4);
    ASSERT_GE(v, 2);
    ASSERT_LE(v, 4);
  }
}

TEST_F(BotTest, WaitsUntilACoverGoesAndAMovingTargetSettles) {
  // A full-screen blocker over the button until frame 30: the finger waits.
  Obj("Canvas/Blocker")->SetActive(true);
  StartPlan(Plan(R"({"do": "tap", "target": "Canvas/Play"})"));
  // The callback runs before its frame, so frame 30 is already played without the cover and is the
  // earliest one that may carry the press.
  Run(5, [&](uint64_t frame) {
    if (frame == 30) Obj("Canvas/Blocker")->SetActive(false);
  });
  ASSERT_EQ(bot_->outcome(), Outcome::Passed) << bot_->failure();
  ASSERT_EQ(Of("play", "click").size(), 1u);
  EXPECT_GE(Of("play", "down")[0].frame, 30u) << "not while the cover is there";

  // A button sliding in until frame 40 is pressed once it has arrived.
  Events().clear();
  LoadNow("test");
  // Fetched after LoadNow, since a pointer taken earlier would belong to the scene that was
  // replaced.
  auto* rt = Obj("Canvas/Play")->GetComponent<eng::RectTransform>();
  rt->anchoredPosition = {-400, 400};
  StartPlan(Plan(R"({"do": "tap", "target": "Canvas/Play"})"));
  Run(5, [&](uint64_t frame) {
    if (frame <= 40) rt->anchoredPosition.x += 10;
  });
  ASSERT_EQ(bot_->outcome(), Outcome::Passed) << bot_->failure();
  ASSERT_EQ(Of("play", "click").size(), 1u);
  // The last move is made before frame 40, and 0.1 s at 60 Hz is 6 frames: 40 + 6 = 46.
  EXPECT_GE(Of("play", "down")[0].frame, 46u) << "settled for 0.1 s first";
}

// Each case is one step that cannot succeed, run in a newly loaded scene. The cases differ in what
// stands in the way, and `why` is the part of the failure text that must say so.
TEST_F(BotTest, TimeoutsFailNamingStepSceneAndReason) {
  // `blocker` switches the full-screen cover on for the case that needs it; left on, it would hide
  // the reason the other taps are meant to report.
  struct Case { const char* step; bool blocker; const char* why; };
  const Case cases[] = {
      {R"({"do": "waitVisible", "target": "Canvas/Nope", "timeout": 0.5})", false, "Canvas/Nope is not found"},
      {R"({"do": "waitVisible", "target": "Canvas/Off", "timeout": 0.5})", false, "Canvas/Off is inactive"},
      {R"({"do": "waitVisible", "target": "Canvas/Faded", "timeout": 0.5})", false, "Canvas/Faded is transparent"},
      {R"({"do": "tap", "target": "Canvas/Away", "timeout": 0.5})", false, "Canvas/Away is off screen"},
      {R"({"do": "tap", "target": "Canvas/Play", "timeout": 0.5})", true, "Canvas/Play is covered by Canvas/Blocker"},
      {R"({"do": "tap", "target": "Elsewhere/Canvas/Play", "timeout": 0.5})", false, "is not found"},
      {R"({"do": "waitScene", "scene": "Elsewhere", "timeout": 0.5})", false, "the scene is test"},
      {R"({"do": "waitHidden", "target": "Canvas/Play", "timeout": 0.5})", false, "Canvas/Play is still shown"},
  };
  for (const Case& c : cases) {
    LoadNow("test");
    Obj("Canvas/Blocker")->SetActive(c.blocker);
    eng::LogCapture log;
    // The log step in front makes the failing step the second one, so the text has to carry the
    // current step's number, counted from 1, and not just that of the first.
    auto* bot = StartPlan(Plan(std::string(R"({"do": "log", "text": "first"}, )") + c.step));
    const double t0 = engine_->time().unscaledTime;
    Run(5);
    ASSERT_EQ(bot->outcome(), Outcome::Failed) << c.step;
    EXPECT_EQ(bot->ExitCode(), 3) << "exit 3: the run failed";
    EXPECT_TRUE(engine_->quitRequested());
    const std::string& f = bot->failure();
    EXPECT_NE(f.find("test-plan.json step 2"), std::string::npos) << f;
    EXPECT_NE(f.find("timed out after 0.5 s in scene test"), std::string::npos) << f;
    EXPECT_NE(f.find(c.why), std::string::npos) << f;
    // The failure is logged once, with the same text that failure() returns.
    EXPECT_EQ(log.Errors(), 1) << log.Text();
    EXPECT_TRUE(log.Contains(f));
    const double took = engine_->time().unscaledTime - t0;
    EXPECT_GE(took, 0.5);
    // The 0.1 s over the timeout leaves six frames for the log step and for noticing that the time
    // is up.
    EXPECT_LT(took, 0.6);
    EXPECT_TRUE(Of("play", "click").empty()) << "nothing was pressed on the way";
    bot_.reset();
  }
}

// World objects without a UI rect or drawn art are seen at their position.
TEST_F(BotTest, WorldObjectsAreSeenAtTheirPosition) {
  autoplay::Sighting s = autoplay::Look(*engine_, "Marker");
  ASSERT_TRUE(s.shown) << s.why;
  EXPECT_FALSE(s.ui);
  eng::Vec2 expect = eng::ui::WorldToScreen({2, -3});
  EXPECT_NEAR(s.rect.center().x, expect.x, 0.5f);
  EXPECT_NEAR(s.rect.center().y, expect.y, 0.5f);
  EXPECT_TRUE(autoplay::Reaches(s.object, s.rect.center()));
  // The sighting in `s` was taken before this move, so the object is looked up again to see the
  // new position.
  Obj("Marker")->transform().SetLocalPosition({20, 0, 0});
  EXPECT_EQ(autoplay::Look(*engine_, "Marker").why, "off screen");
}

// The same missing target that fails a required step costs only its 0.3 s here: the plan goes on
// to the tap, and the log holds a note instead of an error.
TEST_F(BotTest, OptionalStepsAreSkippedOnTimeout) {
  eng::LogCapture log;
  StartPlan(Plan(R"({"do": "waitVisible", "target": "Canvas/Nope", "timeout": 0.3, "optional": true},
                   {"do": "tap", "target": "Canvas/Play"})"));
  Run(5);
  ASSERT_EQ(bot_->outcome(), Outcome::Passed) << bot_->failure();
  EXPECT_EQ(Of("play", "click").size(), 1u);
  EXPECT_TRUE(log.Contains("skipped optional")) << log.Text();
  EXPECT_EQ(log.Errors(), 0);
}

TEST_F(BotTest, DragGoesEasedFromSourceToTargetAndDrops) {
  StartPlan(Plan(R"({"do": "drag", "from": "Canvas/Source", "to": "Canvas/Target", "seconds": 0.5})"));
  Run(5);
  ASSERT_EQ(bot_->outcome(), Outcome::Passed) << bot_->failure();
  ASSERT_EQ(Of("source", "begin").size(), 1u);
  ASSERT_EQ(Of("source", "end").size(), 1u);
  ASSERT_EQ(Of("target", "drop").size(), 1u) << "released over the target";
  EXPECT_TRUE(Of("source", "click").empty());
  EXPECT_TRUE(ScreenRect("Canvas/Target").Contains(Of("source", "end")[0].position));
  auto drags = Of("source", "drag");
  // Half a second is 30 frames, less the few spent before the drag begins. The minimum also
  // ensures that `steps` has entries for max_element, front() and back() below.
  ASSERT_GE(drags.size(), 20u) << "motion over many frames, not a jump";
  std::vector<float> steps;
  // Signed x distances between neighbouring drag events, so motion to the right is positive.
  for (size_t i = 1; i < drags.size(); ++i) steps.push_back(drags[i].position.x - drags[i - 1].position.x);
  // The drag begins once the finger passed the 10 px threshold, a few frames
  // into the motion; from there the steps still grow, peak mid-way and shrink.
  const float peak = *std::max_element(steps.begin(), steps.end());
  EXPECT_GT(peak, 25.0f);
  // With a peak of 40 px the first step must stay under 20 and the last under 10. The first limit
  // is looser because the slowest steps come before the threshold and leave no drag event.
  EXPECT_LT(steps.front(), peak * 0.5f) << "eases in";
  EXPECT_LT(steps.back(), peak * 0.25f) << "eases out";
  const double moving = drags.back().unscaled - drags.front().unscaled;
  // The tolerance is three frames, for the part of the motion that passes before the first drag
  // event.
  EXPECT_NEAR(moving, 0.5, 0.05);

  // To a point of the view: the finger ends there.
  Events().clear();
  LoadNow("test");
  StartPlan(Plan(R"({"do": "drag", "from": "Canvas/Source", "toPoint": [0.9, 0.1]})"));
  Run(5);
  ASSERT_EQ(bot_->outcome(), Outcome::Passed) << bot_->failure();
  ASSERT_EQ(Of("source", "end").size(), 1u);
  eng::Vec2 end = Of("source", "end")[0].position;
  // The point is given in fractions of the view, here 1080 by 1920: 0.9 * 1080 = 972 and 0.1 *
  // 1920 = 192, with y running the same way as in the event positions.
  EXPECT_NEAR(end.x, 972.0f, 5.0f);
  EXPECT_NEAR(end.y, 192.0f, 5.0f);
}

TEST_F(BotTest, HoldStaysStillForItsSecondsWithOneOrTwoFingers) {
  StartPlan(Plan(R"({"do": "hold", "target": "Canvas/Play", "seconds": 1})"));
  Run(5);
  ASSERT_EQ(bot_->outcome(), Outcome::Passed) << bot_->failure();
  ASSERT_EQ(Of("play", "down").size(), 1u);
  ASSERT_EQ(Of("play", "up").size(), 1u);
  EXPECT_TRUE(Of("play", "begin").empty()) << "a hold never becomes a drag";
  EXPECT_EQ(Of("play", "click").size(), 1u);
  // Measured in unscaled time from down to up: never shorter than asked, and at most about six
  // frames longer.
  double held = Of("play", "up")[0].unscaled - Of("play", "down")[0].unscaled;
  EXPECT_GE(held, 1.0);
  EXPECT_LT(held, 1.1);

  Events().clear();
  LoadNow("test");
  StartPlan(Plan(R"({"do": "hold", "targets": ["Canvas/Play", "Canvas/Source"], "seconds": 0.5})"));
  Run(5);
  ASSERT_EQ(bot_->outcome(), Outcome::Passed) << bot_->failure();
  ASSERT_EQ(Of("play", "down").size(), 1u);
  ASSERT_EQ(Of("source", "down").size(), 1u);
  EXPECT_EQ(Of("play", "down")[0].frame, Of("source", "down")[0].frame) << "both fingers at once";
  EXPECT_NE(Of("play", "down")[0].pointer, Of("source", "down")[0].pointer);
  EXPECT_EQ(Of("source", "up").size(), 1u);
}

TEST_F(BotTest, RepeatsAndLoopsUntilASceneComes) {
  // The second click on Source loads "second"; the loop must notice and stop.
  eng::LogCapture log;
  // The scene prefix ties a target to one scene. Once "second" is loaded, test/Canvas/Source is no
  // longer found, so the loop has to end by noticing the scene, not by finishing its tap.
  std::string plan = R"({"steps": [
      {"do": "repeat", "times": 3, "steps": [{"do": "tap", "target": "Canvas/Play"}]},
      {"do": "repeat", "untilScene": "second", "timeout": 10, "steps": [{"do": "tap", "target": "test/Canvas/Source"}]},
      {"do": "waitScene", "scene": "second"},
      {"do": "tap", "target": "second/Canvas/Play"}]})";
  StartPlan(plan);
  int sourceClicks = 0;
  Run(20, [&](uint64_t) {
    int n = static_cast<int>(Of("source", "click").size());
    // The count is stored only when it has changed, so the load is asked for once, when it becomes
    // 2. Without the first test it would be asked for again before every frame while the count
    // stays 2.
    if (n != sourceClicks && (sourceClicks = n) == 2) engine_->LoadScene("second");
  });
  ASSERT_EQ(bot_->outcome(), Outcome::Passed) << bot_->failure();
  EXPECT_EQ(sourceClicks, 2);
  EXPECT_EQ(Of("play", "click").size(), 4u) << "three in the loop, one in the new scene";
  EXPECT_EQ(engine_->activeSceneName(), "second");
  EXPECT_TRUE(log.Contains("reached second, leaving")) << log.Text();
}

TEST_F(BotTest, BackKeyIsSeenByTheFramesInput) {
  // The first wait lets some frames pass before the key, and the last keeps the run going long
  // enough for the key to be seen before the plan ends.
  StartPlan(Plan(R"({"do": "wait", "seconds": 0.2}, {"do": "back"}, {"do": "wait", "seconds": 0.2})"));
  Run(5);
  ASSERT_EQ(bot_->outcome(), Outcome::Passed) << bot_->failure();
  size_t backs = 0;
  // Counting a single tag keeps one press at one event even if other recorders log it too.
  for (const Event& e : Events()) backs += e.what == "back" && e.tag == "play";
  EXPECT_EQ(backs, 1u);
}

TEST_F(BotTest, ARunEndingBeforeThePlanFails) {
  StartPlan(Plan(R"({"do": "wait", "seconds": 10})"));
  // Stops after 1 s of a 10 s wait, so the bot is still in its first step and has not failed by
  // itself. RunEnded then turns that into a failure with the given reason and the step it was in.
  Run(1);
  EXPECT_EQ(bot_->outcome(), Outcome::Running);
  bot_->RunEnded("--seconds ran out");
  EXPECT_EQ(bot_->ExitCode(), 3) << "exit 3: the run failed";
  EXPECT_NE(bot_->failure().find("--seconds ran out"), std::string::npos) << bot_->failure();
  EXPECT_NE(bot_->failure().find("step 1 (wait 10 s)"), std::string::npos) << bot_->failure();
}

}  // namespace
}  // namespace bottest
