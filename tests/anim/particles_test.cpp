// Particle systems: emitted counts and lifetimes, motion in world and local
// space, size and colour over life, drawing in sprite order.
#include <gtest/gtest.h>

#include <functional>

#include "engine/anim/particles.h"
#include "engine/anim/register.h"
#include "engine/content/scene_loader.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/render/renderer.h"

namespace eng {
namespace {

// 16 frames are exactly one second and 8 are half, so counts at the edge of a lifetime or cycle
// don't hang on rounding.
constexpr double kDt = 0.0625;  // exact in binary

// Gives each test an emitter that does nothing by itself: no rate, no speed and a fixed seed. A
// test turns on only what it checks, and random picks repeat from run to run.
class ParticlesTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterAnimComponents(); }
  // An emitter configured before it is enabled (as a scene file does).
  ParticleSystem* Emitter(const std::function<void(ParticleSystem&)>& setup, Vec2 at = {}) {
    GameObject* g = engine.CreateObject("Emitter");
    g->transform().SetLocalPosition({at.x, at.y, 0});
    // Kept inactive while it is set up, since activation starts play on awake and emits the bursts
    // at time 0. Were it active from the start, those would use the default values.
    g->SetActive(false);
    auto* ps = g->AddComponent<ParticleSystem>();
    ps->seed = 7;
    ps->rate = 0;
    ps->speed = {0, 0};
    // Runs after the quiet defaults above, so a test can override any of them.
    setup(*ps);
    g->SetActive(true);
    return ps;
  }
  void Run(int frames) {
    for (int i = 0; i < frames; ++i) engine.Frame(kDt);
  }
  Engine engine;
};

TEST_F(ParticlesTest, EmittedCountsAndLifetimes) {
  struct Check {
    // Frames add up over the checks: 0, 15 and 1 look at the system at 0, 15 and 16 frames.
    int frames;  // run this many more frames, then
    // A negative number means the live count is not checked.
    int alive;
    int64_t emitted;
    // Playing means the emitter is still running its cycle, not that particles live: the rate case
    // has 20 alive after play has ended.
    bool playing;
  };
  struct Case {
    const char* name;
    std::function<void(ParticleSystem&)> setup;
    std::vector<Check> checks;
    std::function<void(ParticleSystem&)> midway = nullptr;  // after the first check
  } cases[] = {
      {"a burst lives its lifetime",
       [](ParticleSystem& p) { p.bursts = {{0, 30}}; p.loop = false; p.lifetime = {1, 1}; },
       {{0, 30, 30, true}, {15, 30, 30, true}, {1, 0, 30, false}}},
      {"rate over one cycle",
       [](ParticleSystem& p) { p.rate = 20; p.loop = false; p.lifetime = {10, 10}; },
       {{8, 10, 10, true}, {8, 20, 20, false}, {8, 20, 20, false}}},
      {"the cap drops the excess",
       [](ParticleSystem& p) { p.bursts = {{0, 100}}; p.maxParticles = 50; p.lifetime = {10, 10}; },
       {{1, 50, 50, true}}},
      {"bursts repeat every cycle of a loop",
       [](ParticleSystem& p) { p.duration = 0.5f; p.bursts = {{0, 10}, {0.25f, 5}}; p.lifetime = {0.2f, 0.2f}; },
       {{30, -1, 60, true}}},
      {"lifetimes within their range",
       [](ParticleSystem& p) { p.bursts = {{0, 200}}; p.loop = false; p.lifetime = {0.5f, 1.0f}; },
       {{7, 200, 200, true}, {9, -1, 200, false}, {1, 0, 200, false}}},
  };
  // Worked numbers: a rate of 20 over 8 frames (0.5 s) gives 10. In the looping case 30 frames are
  // 1.875 s; with a cycle of 0.5 s, bursts of 10 fall at 0, 0.5, 1 and 1.5 and bursts of 5 at
  // 0.25, 0.75, 1.25 and 1.75, which makes 60.
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    ParticleSystem* ps = Emitter(c.setup);
    int i = 0;
    for (auto& k : c.checks) {
      Run(k.frames);
      if (k.alive >= 0) { EXPECT_EQ(ps->particleCount(), k.alive) << "check " << i; }
      EXPECT_EQ(ps->emittedCount(), k.emitted) << "check " << i;
      EXPECT_EQ(ps->isPlaying(), k.playing) << "check " << i;
      ++i;
    }
    engine.Destroy(ps->gameObject());
    // A frame of zero length gives the engine a pass after Destroy without moving time on.
    engine.Frame(0);
  }
}

TEST_F(ParticlesTest, StopLetsParticlesFinishAndClearRemovesThem) {
  // 32 a second for 8 frames (0.5 s) gives the 16 particles below, and with a life of one second
  // none has died yet.
  ParticleSystem* ps = Emitter([](ParticleSystem& p) { p.rate = 32; p.lifetime = {1, 1}; });
  Run(8);
  EXPECT_EQ(ps->particleCount(), 16);
  ps->Stop();
  // Now at 0.75 s: no new particles, none dead. The system has stopped playing but still counts as
  // alive while they last.
  Run(4);
  EXPECT_FALSE(ps->isPlaying());
  EXPECT_TRUE(ps->isAlive());
  EXPECT_EQ(ps->emittedCount(), 16);
  EXPECT_EQ(ps->particleCount(), 16);
  // At 1.5 s even a particle emitted right before the stop, at 0.5 s, has used up its second.
  Run(12);
  EXPECT_EQ(ps->particleCount(), 0);
  EXPECT_FALSE(ps->isAlive());
  ps->Play();
  // Play after Stop emits again at the same rate: 0.25 s at 32 a second is 8.
  Run(4);
  EXPECT_EQ(ps->particleCount(), 8);
  // Takes effect at once; no frame has to run before the count is zero.
  ps->Clear();
  EXPECT_EQ(ps->particleCount(), 0);
  ps->gameObject()->SetActive(false);
  EXPECT_FALSE(ps->isAlive()) << "deactivation ends the show";
}

TEST_F(ParticlesTest, ParticlesMoveInWorldOrLocalSpace) {
  struct Case {
    ParticleSpace space;
    float emitterTurn;
    Vec2 speedDir;  // speed, direction (degrees)
    Vec2 gravity;
    Vec2 moveAfter;  // the emitter moves here after the burst
    Vec2 expected;   // world position after 0.5 s
  } cases[] = {
      {ParticleSpace::World, 0, {0, 0}, {0, -10}, {0, 0}, {0, -1.25f}},
      {ParticleSpace::World, 0, {2, 0}, {0, 0}, {0, 0}, {1, 0}},
      {ParticleSpace::World, 90, {2, 0}, {0, 0}, {0, 0}, {0, 1}},
      {ParticleSpace::World, 0, {2, 0}, {0, 0}, {3, 0}, {1, 0}},   // stays behind
      {ParticleSpace::Local, 0, {2, 0}, {0, 0}, {3, 0}, {4, 0}},   // moves along
      {ParticleSpace::Local, 90, {2, 0}, {0, 0}, {0, 0}, {0, 1}},  // turns along
  };
  for (auto& c : cases) {
    ParticleSystem* ps = Emitter([&](ParticleSystem& p) {
      // Activation must not fire the burst, because the emitter is turned only after Emitter
      // returns.
      p.playOnAwake = false;
      p.bursts = {{0, 1}};
      p.lifetime = {10, 10};
      p.space = c.space;
      // Equal ends of the range and no spread leave nothing to chance, so the end point can be
      // worked out by hand.
      p.speed = {c.speedDir.x, c.speedDir.x};
      p.direction = c.speedDir.y;
      p.spread = 0;
      p.gravity = c.gravity;
    });
    ps->transform().SetLocalRotation(c.emitterTurn);
    ps->Play();  // emits in the turned direction
    // The burst left during Play, from the origin. In world space a particle at speed 2 is at x =
    // 1 after 0.5 s whatever the emitter does; in local space the move by 3 is added and it is at
    // 4.
    ps->transform().SetLocalPosition({c.moveAfter.x, c.moveAfter.y, 0});
    // 8 frames are 0.5 s. Gravity of -10 must give exactly half of g times t squared, -1.25;
    // adding up plain velocity steps at this frame length would miss by more than the tolerance.
    Run(8);
    ASSERT_EQ(ps->particleCount(), 1);
    Vec2 p = ps->ParticlePosition(0);
    EXPECT_NEAR(p.x, c.expected.x, 1e-4) << static_cast<int>(c.space) << " turn " << c.emitterTurn;
    EXPECT_NEAR(p.y, c.expected.y, 1e-4) << static_cast<int>(c.space) << " turn " << c.emitterTurn;
    engine.Destroy(ps->gameObject());
    engine.Frame(0);
  }
}

TEST_F(ParticlesTest, SizeAndColourFollowTheirCurvesOverLife) {
  const Color red{1, 0, 0, 1}, blue{0, 0, 1, 1};
  ParticleSystem* ps = Emitter([&](ParticleSystem& p) {
    p.bursts = {{0, 40}};
    p.loop = false;
    p.lifetime = {1, 1};
    p.size = {0.2f, 0.2f};
    // Curve values are spread evenly over the life: two of them make a straight line from 1 to 0,
    // and the three colours below sit at its start, middle and end.
    p.sizeOverLife = {1, 0};
    p.startColors = {red, blue};
    p.colorOverLife = {{1, 1, 1, 1}, {1, 1, 1, 0.5f}, {1, 1, 1, 0}};
  });
  // At 0.25 of the life the size is 0.2 times 0.75, or 0.15. Alpha is halfway between the first
  // two colours, 1 and 0.5, so 0.75.
  Run(4);  // a quarter of the life
  int reds = 0;
  for (int i = 0; i < ps->particleCount(); ++i) {
    EXPECT_NEAR(ps->ParticleSize(i), 0.15f, 1e-5);
    Color c = ps->ParticleColor(i);
    EXPECT_NEAR(c.a, 0.75f, 1e-5);
    // Each particle takes one of the start colours whole; a blend of red and blue would have
    // neither channel at 1.
    EXPECT_TRUE(c.r == 1 || c.b == 1);
    reds += c.r == 1;
  }
  // Wide bounds around an even split of 40, so the test doesn't depend on the exact sequence of
  // the random generator.
  EXPECT_GT(reds, 5) << "both start colours are picked";
  EXPECT_LT(reds, 35);
  // At 0.75 the size is 0.2 times 0.25, and alpha is halfway between 0.5 and 0.
  Run(8);  // three quarters
  EXPECT_NEAR(ps->ParticleSize(0), 0.05f, 1e-5);
  EXPECT_NEAR(ps->ParticleColor(0).a, 0.25f, 1e-5);
}

TEST_F(ParticlesTest, SceneFilesSetEmitters) {
  // The second burst leaves out its time, which then is 0. Colours are given in both accepted
  // forms, a hex string and a list with alpha.
  const char* scene = R"({"objects": [{"name": "Splash", "components": [{"type": "ParticleSystem",
    "bursts": [{"time": 0, "count": 12}, {"count": 3}], "loop": false, "rate": 0, "lifetime": [2, 2],
    "space": "local", "startColors": ["#FF0000", [0, 0, 1, 0.5]], "seed": 3}]}]})";
  std::vector<std::unique_ptr<GameObject>> roots;
  ASSERT_TRUE(BuildSceneFromText("assets/scenes/p.json", scene, roots));
  engine.SetSceneNow("p", std::move(roots));
  auto* ps = engine.Find("Splash")->GetComponent<ParticleSystem>();
  // No frame has run yet: entering the scene is enough to emit.
  EXPECT_EQ(ps->particleCount(), 15) << "both bursts at time 0, played on awake";
  EXPECT_EQ(ps->space, ParticleSpace::Local);
  ASSERT_EQ(ps->startColors.size(), 2u);
  EXPECT_FLOAT_EQ(ps->startColors[1].a, 0.5f);

  // Each entry breaks one field: a burst without its count, an unknown key in a burst, an unknown
  // space name, and a single number where a range is needed.
  struct Bad {
    const char* field;
    const char* value;
  } bad[] = {{"bursts", R"([{"time": 0}])"}, {"bursts", R"([{"count": 2, "when": 1}])"}, {"space", R"("screen")"},
             {"lifetime", "3"}};
  for (auto& b : bad) {
    LogCapture log;
    std::string text = std::string(R"({"objects": [{"name": "E", "components": [{"type": "ParticleSystem", ")") +
                       b.field + "\": " + b.value + "}]}]}";
    std::vector<std::unique_ptr<GameObject>> r;
    EXPECT_FALSE(BuildSceneFromText("assets/scenes/bad.json", text, r)) << text;
    // One mistake gives one error, which names the component and the field, and the scene is
    // refused.
    EXPECT_EQ(log.Errors(), 1) << log.Text();
    EXPECT_TRUE(log.Contains(std::string("ParticleSystem.") + b.field)) << log.Text();
  }
}

TEST_F(ParticlesTest, DrawnThroughTheRendererInSpriteOrder) {
  RegisterRenderComponents();
  auto renderer = Renderer::Create({.headless = true, .width = 270, .height = 480});
  ASSERT_TRUE(renderer);
  GameObject* cam = engine.CreateObject("Camera");
  cam->transform().SetLocalPosition({0, 0, -10});
  cam->AddComponent<Camera>()->backgroundColor = {0, 0, 0, 1};

  // A green sprite square under (order 1) or over (order 3) red particles (order 2).
  auto tex = Texture::Create(8, 8, FilterMode::Point);
  tex->Fill({0, 1, 0, 1});
  tex->Apply();
  GameObject* sq = engine.CreateObject("Square");
  auto* sr = sq->AddComponent<SpriteRenderer>();
  // 8 pixels at 8 to the unit, with the pivot in the centre, so the square covers the origin. The
  // particles are two units wide and cover it whole.
  sr->sprite = Sprite::Create(tex, {}, {0.5f, 0.5f}, 8.0f);  // one unit wide
  ParticleSystem* ps = Emitter([](ParticleSystem& p) {
    p.bursts = {{0, 5}};
    p.lifetime = {10, 10};
    p.size = {2, 2};
    p.startColors = {{1, 0, 0, 1}};
    p.sortingOrder = 2;
  });
  ParticleSystem* far = Emitter([](ParticleSystem& p) { p.bursts = {{0, 2}}; p.lifetime = {10, 10}; }, {100, 0});
  engine.Frame(kDt);

  DrawList list;
  RenderView view;
  // A view 5.6 wide and 10 high centred on the origin, far from the second emitter at x = 100.
  view.worldRect = {-2.8f, -5, 5.6f, 10};
  ps->CollectDraws(view, list);
  EXPECT_EQ(list.Items().size(), 5u);
  for (auto& it : list.Items()) EXPECT_EQ(it.order, 2);
  // Draws are appended to the same list, so a count that stays at 5 shows that nothing was added.
  far->CollectDraws(view, list);
  EXPECT_EQ(list.Items().size(), 5u) << "off-screen particles are skipped";

  // Only the sprite's order changes between the two shots, and no frame runs in between; drawing
  // order is read anew for each screenshot.
  for (int order : {1, 3}) {
    sr->sortingOrder = order;
    TexturePtr shot = renderer->Screenshot();
    ASSERT_TRUE(shot);
    Vec3 s = cam->GetComponent<Camera>()->WorldToScreenPoint({0, 0, 0});
    Color c = shot->GetPixel(static_cast<int>(s.x), static_cast<int>(s.y));
    if (order == 1) {
      EXPECT_GT(c.r, 0.9f) << "particles over the sprite";
      EXPECT_LT(c.g, 0.1f);
    } else {
      EXPECT_GT(c.g, 0.9f) << "the sprite over the particles";
      EXPECT_LT(c.r, 0.1f);
    }
  }
  // The engine belongs to the fixture and outlives the local renderer and texture, so its objects
  // are shut down while those still exist.
  engine.Shutdown();
}

}  // namespace
}  // namespace eng
