// Physics: falling in fixed steps, kinematic and static colliders following
// their transforms, queries on layers, trigger and contact messages, sleep.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/content/scene_loader.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "engine/physics/register.h"

namespace eng {
namespace {

// Writes the contact messages its object gets: "TriggerEnter:Zone".
class ContactLog : public Component {
 public:
  ENG_COMPONENT(ContactLog)
  std::vector<std::string> lines;
  // A null collider is logged as "?", so a message without a partner still leaves a line that can
  // be compared.
  void Add(const char* what, Collider2D* other) { lines.push_back(std::string(what) + ":" + (other ? other->name() : "?")); }
  void OnTriggerEnter2D(Collider2D* o) { Add("TriggerEnter", o); }
  void OnTriggerExit2D(Collider2D* o) { Add("TriggerExit", o); }
  void OnCollisionEnter2D(Collider2D* o) { Add("CollisionEnter", o); }
  void OnCollisionExit2D(Collider2D* o) { Add("CollisionExit", o); }
  // Binds each handler to the name it is called by. The handlers override nothing, so a new one
  // also needs its line here.
  static void Describe(ClassBuilder<ContactLog>& c) {
    c.Method("OnTriggerEnter2D", &ContactLog::OnTriggerEnter2D);
    c.Method("OnTriggerExit2D", &ContactLog::OnTriggerExit2D);
    c.Method("OnCollisionEnter2D", &ContactLog::OnCollisionEnter2D);
    c.Method("OnCollisionExit2D", &ContactLog::OnCollisionExit2D);
  }
};

// gtest builds a new fixture for each test, so objects, time and step counts start afresh with the
// engine member.
class PhysicsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterPhysicsComponents();
    RegisterComponent<ContactLog>();
    // Set again before each test, because gravity is not set through the fixture's engine and the
    // query test changes it to zero.
    SetPhysicsGravity({0, -9.81f});
  }
  GameObject* Obj(const char* name, Vec2 at, Transform* parent = nullptr) {
    GameObject* g = engine.CreateObject(name, parent);
    g->transform().SetLocalPosition({at.x, at.y, 0});
    return g;
  }
  // Components are added to an inactive object so their fields are set
  // before they are enabled, as the scene loader does.
  template <class C, class F>
  C* Add(GameObject* g, F&& setup) {
    // Remembers the active state, so that an object which was already inactive is not switched on
    // by gaining a component.
    bool was = g->activeSelf();
    g->SetActive(false);
    C* c = g->AddComponent<C>();
    // Runs while the object is inactive and before Add returns, which is why the helpers below can
    // capture their arguments by reference.
    setup(*c);
    g->SetActive(was);
    return c;
  }
  BoxCollider2D* Box(GameObject* g, Vec2 size, const char* layer = "Default", bool trigger = false) {
    return Add<BoxCollider2D>(g, [&](BoxCollider2D& b) { b.size = size; b.layer = layer; b.isTrigger = trigger; });
  }
  CircleCollider2D* Circle(GameObject* g, float r, const char* layer = "Default") {
    return Add<CircleCollider2D>(g, [&](CircleCollider2D& c) { c.radius = r; c.layer = layer; });
  }
  Rigidbody2D* Body(GameObject* g, BodyType t = BodyType::Dynamic) {
    return Add<Rigidbody2D>(g, [&](Rigidbody2D& b) { b.SetBodyType(t); });
  }
  // The default dt equals the 0.02 s fixed step, so the frame count is also the step count:
  // Run(50) simulates one second.
  void Run(int frames, double dt = 0.02) {
    for (int i = 0; i < frames; ++i) engine.Frame(dt);
  }
  // Joins names in the order the query gave them, so comparing strings checks the order too. An
  // empty result gives "".
  static std::string Names(const std::vector<Collider2D*>& v) {
    std::string s;
    for (auto* c : v) s += (s.empty() ? "" : ",") + c->name();
    return s;
  }

  Engine engine;
};

TEST_F(PhysicsTest, BodiesFallTheDistanceOfTheirFixedSteps) {
  // Each case with time running covers one second in a different way: one step per frame at 0.02,
  // some frames without a step at 1/60, five steps per frame at 0.1. A time scale of 0 must give
  // no steps at all.
  struct Case {
    float gravityScale, timeScale;
    int frames;
    double dt;
  } cases[] = {
      {1, 1, 50, 0.02}, {0.5f, 1, 50, 0.02}, {0, 1, 50, 0.02}, {1, 1, 60, 1.0 / 60}, {1, 1, 10, 0.1}, {1, 0, 50, 0.02},
  };
  for (auto& c : cases) {
    SCOPED_TRACE("gravityScale " + std::to_string(c.gravityScale) + " timeScale " + std::to_string(c.timeScale) +
                 " dt " + std::to_string(c.dt));
    engine.SetTimeScale(c.timeScale);
    GameObject* g = Obj("Ball", {0, 0});
    Circle(g, 0.25f);
    Rigidbody2D* rb = Body(g);
    rb->SetGravityScale(c.gravityScale);
    // The count runs on across the cases, which share one engine, so only the difference belongs
    // to this case.
    const uint64_t before = engine.time().fixedStepCount;
    Run(c.frames, c.dt);
    const double n = static_cast<double>(engine.time().fixedStepCount - before);
    if (c.timeScale > 0) {
      // Summing frame times in floating point can push one step over the edge of the second, hence
      // the tolerance of one.
      EXPECT_NEAR(n, 50, 1) << "one second of fixed steps";
    } else {
      EXPECT_EQ(n, 0);
    }
    // Semi-implicit Euler: after n steps y = -g dt^2 n (n + 1) / 2.
    const double expected = -9.81 * c.gravityScale * 0.02 * 0.02 * n * (n + 1) / 2;
    // Uses the measured n, so a step more or less does not disturb the check. With n = 50 and full
    // gravity the fall is 9.81 * 0.0004 * 1275 = 5.003.
    EXPECT_NEAR(g->transform().position().y, expected, 1e-3);
    if (c.timeScale > 0 && c.gravityScale == 1) {
      // Compares with the continuous fall of 4.905. Fifty steps differ from it by 0.098 and pass;
      // 51 steps would fall 5.203 and fail.
      EXPECT_NEAR(g->transform().position().y, -0.5 * 9.81, 0.12);
    }
    EXPECT_NEAR(rb->velocity().y, -9.81 * c.gravityScale * 0.02 * n, 1e-3);
    engine.Destroy(g);
    // A frame of zero length lets the engine run once after Destroy without adding simulated time
    // to the next case.
    engine.Frame(0);
  }
}

TEST_F(PhysicsTest, KinematicBodiesFollowTheirTransformsAndPush) {
  SetPhysicsGravity({0, -9.81f});
  GameObject* plat = Obj("Platform", {0, 0});
  Box(plat, {4, 0.5f});
  Rigidbody2D* kb = Body(plat, BodyType::Kinematic);
  // The platform's top is at 0.25 and the radius is 0.25, so the ball starts just where it should
  // rest.
  GameObject* ball = Obj("Ball", {0, 0.5f});
  Circle(ball, 0.25f);
  Body(ball);
  Run(50);  // the ball settles on the platform
  // The measured height is kept, so the later check compares the lift alone and not the small
  // offset left by settling.
  const float restY = ball->transform().position().y;
  EXPECT_NEAR(restY, 0.5f, 0.03f);
  EXPECT_NEAR(plat->transform().position().y, 0.0f, 1e-5) << "gravity does not move kinematic bodies";

  // Moved by code: the body is there after the next step and pushes the ball.
  for (int i = 0; i < 50; ++i) {
    // Moves 0.01 per 0.02 s step, a speed of 0.5 units/s, and ends at y = 0.5.
    plat->transform().SetLocalPosition({0, 0.01f * (i + 1), 0});
    engine.Frame(0.02);
  }
  EXPECT_NEAR(kb->position().y, 0.5f, 1e-4);
  EXPECT_NEAR(plat->transform().position().y, 0.5f, 1e-5) << "the transform stays where code put it";
  EXPECT_NEAR(ball->transform().position().y, restY + 0.5f, 0.05f) << "carried up";

  // Moved by its own velocity: the transform follows the body.
  kb->SetVelocity({1, 0});
  Run(50);
  EXPECT_NEAR(plat->transform().position().x, 1.0f, 1e-3);
  // The platform now spans y 0.25 to 0.75 and the ball's centre is near 1.0, so the platform is
  // the one collider at this point.
  EXPECT_TRUE(OverlapPointFirst({1.0f, 0.5f}) == plat->GetComponent<BoxCollider2D>());
}

TEST_F(PhysicsTest, CollidersWithoutBodiesFollowTheirTransforms) {
  GameObject* parent = Obj("Parent", {0, 0});
  GameObject* child = Obj("Child", {1, 0}, &parent->transform());
  Box(child, {0.5f, 0.5f});
  EXPECT_EQ(Names(OverlapPoint({1, 0})), "Child");
  // The child keeps its local (1, 0), so it moves to (6, 5). The query has to pick up the new
  // transform itself, as no step runs before it.
  parent->transform().SetLocalPosition({5, 5, 0});  // no frame in between
  EXPECT_EQ(Names(OverlapPoint({6, 5})), "Child");
  EXPECT_EQ(Names(OverlapPoint({1, 0})), "");
  // Turning local (1, 0) by 90 degrees gives (0, 1), which puts the child at (5, 6).
  parent->transform().SetLocalRotation(90);  // the child now sits above the parent
  EXPECT_EQ(Names(OverlapPoint({5, 6})), "Child");
  // Scale stretches the child's offset as well as its box: the centre goes to (5, 5 + 4) and the
  // sides to 0.5 * 4 = 2, covering x 4 to 6 and y 8 to 10.
  parent->transform().SetLocalScale({4, 4, 1});  // 2 x 2 box at (5, 9)
  EXPECT_EQ(Names(OverlapPoint({5.9f, 9.9f})), "Child");
}

// A, B and C overlap at the origin, together with E, F and G, which are each switched off in a
// different way and must stay out of the results. Creation order sets the expected order.
TEST_F(PhysicsTest, QueriesFilterByLayerAndReturnOldestFirst) {
  SetPhysicsGravity({0, 0});
  Box(Obj("A", {0, 0}), {2, 2});
  Circle(Obj("B", {0, 0}), 0.5f, "Fruit");
  Box(Obj("C", {0, 0}), {1, 1}, "Cup", /*trigger=*/true);
  Circle(Obj("D", {3, 0}), 0.5f, "Fruit");
  Box(Obj("E", {0, 0}), {1, 1})->SetEnabled(false);
  GameObject* f = Obj("F", {0, 0});
  Box(f, {1, 1});
  f->SetActive(false);
  GameObject* g = Obj("G", {0, 0});
  Box(g, {1, 1}, "Fruit");
  Body(g)->SetSimulated(false);
  // The corners land at (-3, 0), (-2, 0) and (-3, 1). The point (-2.1, 0.9) is inside the bounding
  // box but beyond the slope, since 0.9 + 0.9 is more than 1.
  Add<PolygonCollider2D>(Obj("H", {-3, 0}), [](PolygonCollider2D& p) { p.points = {{0, 0}, {1, 0}, {0, 1}}; });

  const uint32_t all = kAllLayers, fruit = PhysicsLayerMask({"Fruit"}), cup = PhysicsLayerMask({"Cup"});
  // The radius is used by circle cases only. For the circle at 1.8 with radius 1, D is 1.2 away,
  // within 1 + 0.5, while B at 1.8 is out of reach; at 1.2 the two swap.
  struct Case {
    bool circle;
    Vec2 at;
    float radius;
    uint32_t mask;
    const char* expected;
  } cases[] = {
      {false, {0, 0}, 0, all, "A,B,C"},
      {false, {0, 0}, 0, fruit, "B"},
      {false, {0, 0}, 0, fruit | cup, "B,C"},
      {false, {0.9f, 0}, 0, all, "A"},
      {false, {-2.8f, 0.1f}, 0, all, "H"},
      {false, {-2.1f, 0.9f}, 0, all, ""},  // outside the triangle's slope
      {true, {1.8f, 0}, 1, fruit, "D"},
      {true, {1.2f, 0}, 1, fruit, "B"},
      {true, {1.5f, 0}, 1.2f, all, "A,B,C,D"},
      {true, {1.5f, 0}, 1.2f, PhysicsLayerMask({"Default"}), "A"},
  };
  for (auto& c : cases) {
    auto got = c.circle ? OverlapCircle(c.at, c.radius, c.mask) : OverlapPoint(c.at, c.mask);
    EXPECT_EQ(Names(got), c.expected) << (c.circle ? "circle " : "point ") << c.at.x << "," << c.at.y;
  }
  // Re-enabling keeps a collider's place in the order.
  auto* a = engine.Find("A")->GetComponent<BoxCollider2D>();
  a->SetEnabled(false);
  EXPECT_EQ(Names(OverlapPoint({0, 0})), "B,C");
  a->SetEnabled(true);
  EXPECT_EQ(Names(OverlapPoint({0, 0})), "A,B,C");
  // G shares the origin and the layer with B but was created later, so it comes second once its
  // body is simulated.
  g->GetComponent<Rigidbody2D>()->SetSimulated(true);
  EXPECT_EQ(Names(OverlapPoint({0, 0}, fruit)), "B,G");
}

// The ball falls through the zone, which spans y -0.25 to 0.25, and lands on the ground, whose top
// is at -1.5. With radius 0.25 it rests at -1.25. The zone being a trigger, it reports the ball
// without stopping it.
TEST_F(PhysicsTest, TriggerAndContactMessagesReachBothSides) {
  GameObject* ground = Obj("Ground", {0, -2});
  Box(ground, {10, 1});
  auto* groundLog = ground->AddComponent<ContactLog>();
  GameObject* zone = Obj("Zone", {0, 0});
  Box(zone, {10, 0.5f}, "Default", /*trigger=*/true);
  GameObject* ball = Obj("Ball", {0, 2});
  auto* ballLog = ball->AddComponent<ContactLog>();
  Circle(ball, 0.25f);
  Body(ball);
  // The fall of 3.25 units takes about 0.8 s, so most of the 3 s is left for settling; a bounce
  // that broke contact would show as extra lines.
  Run(150);
  const std::vector<std::string> ballExpected = {"TriggerEnter:Zone", "TriggerExit:Zone", "CollisionEnter:Ground"};
  EXPECT_EQ(ballLog->lines, ballExpected);
  const std::vector<std::string> groundExpected = {"CollisionEnter:Ball"};
  EXPECT_EQ(groundLog->lines, groundExpected);
  EXPECT_NEAR(ball->transform().position().y, -1.25f, 0.03f) << "resting on the ground";

  // Disabling a collider ends its contacts: both sides hear of it.
  const float restY = ball->transform().position().y;
  ground->GetComponent<BoxCollider2D>()->SetEnabled(false);
  // From rest, two steps fall 9.81 * 0.0004 * 3 = 0.0118, just past the 0.01 checked below. The
  // ball has to move again even though it had come to rest.
  Run(2);
  EXPECT_EQ(ballLog->lines.back(), "CollisionExit:Ground");
  EXPECT_EQ(groundLog->lines.back(), "CollisionExit:Ball");
  EXPECT_LT(ball->transform().position().y, restY - 0.01f) << "falling again (two steps fall 0.0118)";

  // Layers told not to collide pass through each other.
  SetLayerCollision(PhysicsLayer("Ghost"), PhysicsLayer("Default"), false);
  GameObject* ghost = Obj("Ghost", {2, 0});
  Add<CircleCollider2D>(ghost, [](CircleCollider2D& c) { c.radius = 0.25f; c.layer = "Ghost"; });
  Body(ghost);
  Run(100);
  EXPECT_LT(ghost->transform().position().y, -5.0f);
  // Puts the pair back, because the rule is not set through the fixture's engine and could
  // otherwise outlast this test.
  SetLayerCollision(PhysicsLayer("Ghost"), PhysicsLayer("Default"), true);
}

// A collider on a child of the body's object: each message goes to the
// collider's object and once more to the body's object; the other side sees
// the child collider, and a collider on the body's own object hears it once.
TEST_F(PhysicsTest, ContactMessagesAlsoReachTheBodysObject) {
  GameObject* ground = Obj("Ground", {0, -2});
  Box(ground, {10, 1});
  auto* groundLog = ground->AddComponent<ContactLog>();
  GameObject* zone = Obj("Zone", {0, 0});
  Box(zone, {10, 0.5f}, "Default", /*trigger=*/true);
  GameObject* ball = Obj("Ball", {0, 2});
  auto* ballLog = ball->AddComponent<ContactLog>();
  Body(ball);
  // Foot has a collider but no body of its own, and Ball has a body but no collider, so whatever
  // Ball logs must have come through the child.
  GameObject* foot = Obj("Foot", {0, 0}, &ball->transform());
  foot->transform().SetLocalPosition({0, 0, 0});
  auto* footLog = foot->AddComponent<ContactLog>();
  Circle(foot, 0.25f);
  Run(150);
  const std::vector<std::string> heard = {"TriggerEnter:Zone", "TriggerExit:Zone", "CollisionEnter:Ground"};
  EXPECT_EQ(footLog->lines, heard) << "the collider's object";
  EXPECT_EQ(ballLog->lines, heard) << "the body's object, once per message";
  EXPECT_EQ(groundLog->lines, std::vector<std::string>{"CollisionEnter:Foot"}) << "the other side names the collider";
  EXPECT_NEAR(ball->transform().position().y, -1.25f, 0.03f) << "the child's circle carries the body";
}

TEST_F(PhysicsTest, SleepWakeSimulatedAndImpulses) {
  GameObject* ground = Obj("Ground", {0, -1});
  Box(ground, {10, 1});
  GameObject* ball = Obj("Ball", {0, 0});
  Circle(ball, 0.25f);
  Rigidbody2D* rb = Body(ball);
  Run(150);
  EXPECT_FALSE(rb->IsAwake()) << "a body at rest falls asleep";

  GameObject* b2 = Obj("Falling", {3, 3});
  Circle(b2, 0.25f);
  Rigidbody2D* fb = Body(b2);
  Run(5);
  // Put to sleep in mid-air, with nothing under it, so staying in place can only come from
  // sleeping.
  fb->Sleep();
  const float y = b2->transform().position().y;
  Run(10);
  EXPECT_FLOAT_EQ(b2->transform().position().y, y) << "asleep: stays";
  fb->WakeUp();
  Run(10);
  // Ten steps from rest fall 9.81 * 0.0004 * 55 = 0.216, so the 0.1 margin holds even if sleeping
  // cleared the earlier speed.
  EXPECT_LT(b2->transform().position().y, y - 0.1f);

  fb->SetSimulated(false);
  const float y2 = b2->transform().position().y;
  Run(10);
  EXPECT_FLOAT_EQ(b2->transform().position().y, y2);
  // A body that is not simulated also takes its collider out of queries, though the object stays
  // active.
  EXPECT_EQ(OverlapPointFirst(b2->transform().position().xy()), nullptr);
  fb->SetSimulated(true);

  GameObject* puck = Obj("Puck", {-3, 3});
  Circle(puck, 0.5f);
  Rigidbody2D* pb = Body(puck);
  // Without gravity the impulse is the one thing that moves the puck, so its path stays on x.
  pb->SetGravityScale(0);
  EXPECT_NEAR(pb->mass(), kPi * 0.25f, 1e-4) << "density 1 x area";
  // An impulse changes speed by impulse / mass, here 2 units/s. The check after it runs before any
  // step, so the change must be immediate.
  pb->AddForce({2 * pb->mass(), 0}, ForceMode::Impulse);
  EXPECT_NEAR(pb->velocity().x, 2.0f, 1e-4);
  Run(50);
  EXPECT_NEAR(puck->transform().position().x, -1.0f, 1e-3) << "2 units/s for 1 s";
}

TEST_F(PhysicsTest, InterpolatedBodiesMoveEveryFrameOneStepBehind) {
  GameObject* smooth = Obj("Smooth", {0, 0});
  Circle(smooth, 0.25f);
  // The two bodies differ only in this flag and in x, so their heights can be compared frame by
  // frame.
  Body(smooth)->interpolate = true;
  GameObject* stepped = Obj("Stepped", {2, 0});
  Circle(stepped, 0.25f);
  Body(stepped);
  int repeats = 0;
  float lastSmooth = 0, lastStepped = 0;
  for (int f = 0; f < 60; ++f) {
    engine.Frame(1.0 / 60);
    const float ys = smooth->transform().position().y, yt = stepped->transform().position().y;
    // The first frame is shorter than a step, so the first two frames are left out until there is
    // movement to compare.
    if (f > 1) {
      EXPECT_LT(ys, lastSmooth) << "frame " << f << ": moves every frame";
      // Exact equality is meant: in a frame without a step the plain body's height does not change
      // at all. Sixty frames hold about 50 steps, so about ten frames repeat.
      repeats += yt == lastStepped;
    }
    // One step behind the stepped body, never ahead of it.
    EXPECT_GE(ys, yt - 1e-6f) << "frame " << f;
    lastSmooth = ys;
    lastStepped = yt;
  }
  EXPECT_GE(repeats, 8) << "60 Hz frames over 50 Hz steps: some frames have no step";
  // A teleport by code is taken over, not blended.
  smooth->transform().SetLocalPosition({5, 5, 0});
  engine.Frame(1.0 / 60);
  // Blending from the old place would leave x somewhere between 0 and 5.
  EXPECT_NEAR(smooth->transform().position().x, 5.0f, 1e-4);
  EXPECT_NEAR(smooth->transform().position().y, 5.0f, 0.05f);
}

TEST_F(PhysicsTest, SceneFilesSetBodiesAndColliders) {
  const char* scene = R"({"objects": [
    {"name": "Lift", "position": [0, 1], "components": [
      {"type": "Rigidbody2D", "bodyType": "kinematic", "velocity": [0, 1]},
      {"type": "BoxCollider2D", "size": [2, 0.5], "layer": "Cup", "offset": [0.5, 0]}]}]})";
  std::vector<std::unique_ptr<GameObject>> roots;
  ASSERT_TRUE(BuildSceneFromText("assets/scenes/p.json", scene, roots));
  // The engine takes over the objects here and roots is given up, so the lift is looked up by name
  // afterwards.
  engine.SetSceneNow("p", std::move(roots));
  Run(50);
  GameObject* lift = engine.Find("Lift");
  // Starts at 1 and rises at 1 unit/s for one second; being kinematic, it is not slowed by
  // gravity.
  EXPECT_NEAR(lift->transform().position().y, 2.0f, 1e-3);
  // The offset shifts the box to x -0.5 to 1.5. Without it the box would end at 1, and 1.4 would
  // miss.
  EXPECT_EQ(Names(OverlapPoint({1.4f, 2.0f}, PhysicsLayerMask({"Cup"}))), "Lift") << "offset applies";

  // Created before the bad scene is built, so that it catches the error the build logs.
  LogCapture log;
  std::vector<std::unique_ptr<GameObject>> r2;
  EXPECT_FALSE(BuildSceneFromText("assets/scenes/bad.json",
                                  R"({"objects": [{"name": "X", "components": [{"type": "Rigidbody2D", "bodyType": "floaty"}]}]})",
                                  r2));
  // One bad value must give exactly one error, and its text must name the component and field so
  // that the scene's author can find it.
  EXPECT_EQ(log.Errors(), 1);
  EXPECT_TRUE(log.Contains("Rigidbody2D.bodyType")) << log.Text();
}

}  // namespace
}  // namespace eng
