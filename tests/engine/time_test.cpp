// Frame time, the time scale and fixed steps.
#include <cmath>

#include "recorder.h"

namespace coretest {
namespace {

TEST_F(EngineTest, FrameTimeIsCappedBeforeScaling) {
  struct Case {
    double real;
    float scale;
    float unscaled;
    float delta;
  };
  const Case cases[] = {
      {0.1, 1.0f, 0.1f, 0.1f},        {1.0, 1.0f, 1.0f / 3, 1.0f / 3}, {1.0, 2.0f, 1.0f / 3, 2.0f / 3},
      {1.0, 0.5f, 1.0f / 3, 1.0f / 6}, {0.05, 0.0f, 0.05f, 0.0f},      {0.25, 4.0f, 0.25f, 1.0f},
      {-1.0, 1.0f, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "real " << c.real << " scale " << c.scale);
    e.SetTimeScale(c.scale);
    e.Frame(0.0);  // the new scale applies from this frame on
    const double t0 = e.time().time, u0 = e.time().unscaledTime;
    e.Frame(c.real);
    EXPECT_FLOAT_EQ(e.time().unscaledDeltaTime, c.unscaled);
    EXPECT_FLOAT_EQ(e.time().deltaTime, c.delta);
    EXPECT_NEAR(e.time().time - t0, c.delta, 1e-6);
    EXPECT_NEAR(e.time().unscaledTime - u0, c.unscaled, 1e-6);
  }
}

TEST_F(EngineTest, TimeScaleChangeIsSeenFromTheNextFrame) {
  Ticker* t = Make<Ticker>("T");
  std::vector<float> seen;  // deltaTime in each Update and LateUpdate
  t->then["Update"] = [&] {
    seen.push_back(eng::Time().deltaTime);
    if (eng::Time().frameCount == 2) e.SetTimeScale(0.5f);
  };
  t->then["LateUpdate"] = [&] { seen.push_back(eng::Time().deltaTime); };
  Frames(3, 0.01);
  t->then.clear();
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_FLOAT_EQ(seen[2], 0.01f);  // frame 2: set during Update
  EXPECT_FLOAT_EQ(seen[3], 0.01f);  // still the old scale in the same frame's LateUpdate
  EXPECT_FLOAT_EQ(seen[4], 0.005f);
  EXPECT_FLOAT_EQ(seen[5], 0.005f);
  EXPECT_FLOAT_EQ(e.time().timeScale, 0.5f);
}

TEST_F(EngineTest, NegativeTimeScaleIsRefusedWithOneErrorLine) {
  e.SetTimeScale(0.25f);
  for (float bad : {-1.0f, -0.0001f, std::nanf("")}) {
    eng::LogCapture log;
    e.SetTimeScale(bad);
    EXPECT_EQ(log.Errors(), 1) << bad;
    EXPECT_FLOAT_EQ(e.time().timeScale, 0.25f);
  }
  e.Frame(0.1);
  EXPECT_FLOAT_EQ(e.time().deltaTime, 0.025f);
}

// Fixed steps per frame: a step of 0.02 s each time fixed time falls a step
// behind game time. Each case starts on a fresh engine (time 0).
TEST(EngineFixedSteps, StepsPerFrameAtCommonRatesAndScales) {
  struct Case {
    const char* name;
    double hz;
    float scale;
    int frames;
    uint64_t totalSteps;
    std::vector<int> firstFrames;  // steps in each of the first frames
  };
  const Case cases[] = {
      {"30 Hz", 30, 1.0f, 30, 50, {1, 2, 2, 1, 2, 2}},
      {"60 Hz", 60, 1.0f, 60, 50, {0, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1}},
      {"144 Hz", 144, 1.0f, 144, 50, {0, 0, 1, 0, 0, 1, 0, 0, 1}},
      {"60 Hz at scale 0.5: a step every 2.4 frames", 60, 0.5f, 60, 25, {0, 0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1}},
      {"60 Hz at scale 0", 60, 0.0f, 60, 0, {0, 0, 0}},
      {"60 Hz at scale 2", 60, 2.0f, 60, 100, {1, 2, 2, 1, 2, 2}},
  };
  RegisterTestComponents();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    eng::Engine e;
    e.SetTimeScale(c.scale);
    Ticker* t = e.CreateObject("T")->AddComponent<Ticker>();
    int fixedUpdates = 0;
    t->then["FixedUpdate"] = [&] {
      ++fixedUpdates;
      EXPECT_TRUE(eng::Time().inFixedStep);
      EXPECT_FLOAT_EQ(eng::Time().deltaTime, 0.02f);
    };
    std::vector<int> perFrame;
    for (int f = 0; f < c.frames; ++f) {
      const uint64_t before = e.time().fixedStepCount;
      e.Frame(1.0 / c.hz);
      perFrame.push_back(static_cast<int>(e.time().fixedStepCount - before));
      EXPECT_LE(e.time().fixedTime, e.time().time + 1e-6);
    }
    EXPECT_EQ(e.time().fixedStepCount, c.totalSteps);
    EXPECT_EQ(fixedUpdates, static_cast<int>(c.totalSteps));
    perFrame.resize(c.firstFrames.size());
    EXPECT_EQ(perFrame, c.firstFrames);
    EXPECT_FLOAT_EQ(e.time().deltaTime, static_cast<float>(1.0 / c.hz) * c.scale);  // restored after the steps
    t->then.clear();
    TheTrace().clear();
  }
}

// At most 1/3 s of fixed time per frame; the backlog beyond it is dropped,
// not caught up later.
TEST(EngineFixedSteps, AtMostAThirdOfASecondOfStepsPerFrame) {
  eng::Engine e;
  e.Frame(5.0);  // capped to 1/3 s: 16 steps of 0.02 s
  EXPECT_EQ(e.time().fixedStepCount, 16u);
  e.SetTimeScale(3.0f);
  e.Frame(0.0);
  const uint64_t before = e.time().fixedStepCount;
  e.Frame(1.0);  // 1 s of game time in one frame
  EXPECT_EQ(e.time().fixedStepCount - before, 16u);
  const uint64_t after = e.time().fixedStepCount;
  e.Frame(1.0 / 60);  // 0.05 s of game time: two or three steps, no catching up
  EXPECT_LE(e.time().fixedStepCount - after, 3u);
  EXPECT_GE(e.time().fixedStepCount - after, 2u);
}

}  // namespace
}  // namespace coretest
