// The Box2D backend: the one file that includes Box2D.
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include <box2d/box2d.h>
#include <nlohmann/json.hpp>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"

namespace eng {

// ---------------------------------------------------------------------------
// [SECTION] Backend state: what physics.h keeps opaque

struct Rigidbody2D::Backend {
  // Null while the component is disabled. The setters and getters test it to choose between the
  // live body and the stored fields, and FindBody ignores a rigidbody without one.
  b2Body* body = nullptr;
  // Compared with the transform at the next sync: a difference means code moved the object, and
  // the body must take that pose over.
  Vec3 writtenPos{};  // the transform as the last step (or teleport) wrote it
  float writtenRot = 0.0f;
  bool following = false;  // a kinematic body driven to its transform this step
  Vec2 prevPos{}, curPos{};  // body poses before and after the last step (interpolation)
  float prevRot = 0.0f, curRot = 0.0f;
};

struct Collider2D::Backend {
  b2Fixture* fixture = nullptr;
  b2Body* ownBody = nullptr;  // static body of a collider without a rigidbody
  // The rigidbody whose b2Body holds the fixture; null when the collider sits on its own static
  // body. Set by Rebuild, cleared by DestroyFixture.
  Ref<Rigidbody2D> body;
  uint64_t order = 0;         // first-enabled order (query results)
  // A differing ShapeMatrix at the next sync means the collider moved or was scaled relative to
  // its body, so the fixture must be remade.
  Affine2 builtShape{};       // the collider-to-body matrix the fixture was made with
  int layerIndex = 0;
  // Set to ask for a Rebuild at the next RebuildDirty. Rebuild clears it first, even if it then
  // refuses the shape.
  bool dirty = true;
};

// Constructors and destructors are defined here because unique_ptr can only delete Backend where
// that type is complete.
Rigidbody2D::Rigidbody2D() : backend_(std::make_unique<Backend>()) {}
Rigidbody2D::~Rigidbody2D() = default;
Collider2D::Collider2D() : backend_(std::make_unique<Backend>()) {}
Collider2D::~Collider2D() = default;
int Collider2D::layerIndex() const { return backend_->layerIndex; }

// ---------------------------------------------------------------------------
// [SECTION] Layers and settings

namespace {

// Layer names by index and the collision matrix. The matrix is kept symmetric: SetLayerCollision
// writes both bits of a pair, so LayersCollide reads just one.
struct Layers {
  std::vector<std::string> names{"Default"};
  std::array<uint32_t, 32> collide;  // bit b of collide[a]: layers a and b collide
  Layers() { collide.fill(kAllLayers); }
};

Layers& TheLayers() {
  static Layers l;
  return l;
}

Vec2 g_gravity{0.0f, -9.81f};

}  // namespace

int PhysicsLayer(std::string_view name) {
  Layers& l = TheLayers();
  for (size_t i = 0; i < l.names.size(); ++i)
    if (l.names[i] == name) return static_cast<int>(i);
  // A layer index must fit a bit of a 32-bit mask. Names are not removed, so a slot once given
  // stays taken.
  if (l.names.size() >= 32) {
    LOG_ERROR("physics layer \"" << name << "\" refused: all 32 layers are named");
    return -1;
  }
  l.names.emplace_back(name);
  return static_cast<int>(l.names.size() - 1);
}

const std::string& PhysicsLayerName(int index) {
  static const std::string none;
  Layers& l = TheLayers();
  // An index without a name gets a static string, so that there is still something valid to return
  // a reference to.
  return index >= 0 && index < static_cast<int>(l.names.size()) ? l.names[index] : none;
}

uint32_t PhysicsLayerMask(std::initializer_list<std::string_view> names) {
  uint32_t m = 0;
  for (auto n : names) {
    // Naming a layer here registers it if it is new. A refused name adds no bit; indices 0 and 3,
    // for example, give 1 | 8 = 9.
    int i = PhysicsLayer(n);
    if (i >= 0) m |= 1u << i;
  }
  return m;
}

bool LayersCollide(int a, int b) {
  if (a < 0 || b < 0 || a > 31 || b > 31) return false;
  return (TheLayers().collide[a] >> b) & 1u;
}

// ---------------------------------------------------------------------------
// [SECTION] The world

namespace {

float Rad(float deg) { return deg * kDeg2Rad; }
float Deg(float rad) { return rad * kRad2Deg; }
b2Vec2 B2(Vec2 v) { return {v.x, v.y}; }
Vec2 V2(b2Vec2 v) { return {v.x, v.y}; }

// One begin or end of contact, kept until the step is over. The Refs let Dispatch notice a
// collider that has gone in the meantime.
struct ContactEvent {
  Ref<Collider2D> a, b;
  bool begin;
  bool trigger;
};

// Only queues what Box2D reports. The world is locked during Step, so bodies and fixtures must not
// be created or destroyed from these callbacks; Dispatch runs game code afterwards. Destroying a
// touching fixture also reports an end, which waits in the same queue for the next step.
class Listener : public b2ContactListener {
 public:
  std::vector<ContactEvent>* out = nullptr;
  void BeginContact(b2Contact* c) override { Add(c, true); }
  void EndContact(b2Contact* c) override { Add(c, false); }

 private:
  void Add(b2Contact* c, bool begin) {
    auto* a = reinterpret_cast<Collider2D*>(c->GetFixtureA()->GetUserData().pointer);
    auto* b = reinterpret_cast<Collider2D*>(c->GetFixtureB()->GetUserData().pointer);
    if (!a || !b) return;
    out->push_back({a, b, begin, c->GetFixtureA()->IsSensor() || c->GetFixtureB()->IsSensor()});
  }
};

// All simulation state, on the heap at a fixed address because the listener keeps a pointer to
// events. It exists only while at least one body or collider is enabled; the lists hold raw
// pointers that OnDisable must remove.
struct World {
  std::unique_ptr<b2World> world;
  Listener listener;
  std::vector<ContactEvent> events;
  std::vector<Rigidbody2D*> bodies;
  std::vector<Collider2D*> colliders;
  uint64_t nextOrder = 1;
  int hook = 0;
  int lateHook = 0;
  bool dirty = false;
};

World* g_world = nullptr;

void StepWorld();
void InterpolateBodies();

// Creates the world when the first body or collider is enabled and hooks the step and the
// interpolation into the engine's phases. Gravity set earlier is picked up from g_gravity.
World& EnsureWorld() {
  if (!g_world) {
    g_world = new World();
    g_world->world = std::make_unique<b2World>(B2(g_gravity));
    g_world->listener.out = &g_world->events;
    g_world->world->SetContactListener(&g_world->listener);
    g_world->hook = Engine::Get().AddPhaseHook(Phase::PhysicsStep, StepWorld);
    g_world->lateHook = Engine::Get().AddPhaseHook(Phase::LateUpdate, InterpolateBodies);
  }
  return *g_world;
}

// Call it last, after the component has left its list: it may delete the world, and a World& held
// by the caller then dangles. The hooks are removed only if the engine still exists, as components
// can be disabled during its teardown.
void ReleaseWorldIfEmpty() {
  if (!g_world || !g_world->bodies.empty() || !g_world->colliders.empty()) return;
  if (Engine::Exists()) {
    Engine::Get().RemovePhaseHook(g_world->hook);
    Engine::Get().RemovePhaseHook(g_world->lateHook);
  }
  delete g_world;
  g_world = nullptr;
}

// World matrix without scale: where a Box2D body sits.
Affine2 Placement(const Transform& t) {
  Vec3 p = t.position();
  // Box2D bodies have no scale. Leaving it out here makes it end up in ShapeMatrix, and so in the
  // fixture's points.
  return Affine2::TRS({p.x, p.y, 0}, t.rotation(), {1, 1, 1});
}

// Walks from the collider's own object up through its parents and takes the nearest rigidbody that
// has a b2Body. A disabled one is passed over, so its colliders join a body further up or become
// static.
Rigidbody2D* FindBody(Collider2D* c) {
  for (GameObject* g = c->gameObject(); g; g = g->parent())
    for (Rigidbody2D* rb : g->GetComponents<Rigidbody2D>())
      if (rb->backend().body) return rb;
  return nullptr;
}

// Collider-local points to body space, for the collider as it sits now.
Affine2 ShapeMatrix(Collider2D* c, Rigidbody2D* rb) {
  // For a body at x = 5 and an unrotated child collider at x = 7, the result moves points by 2. A
  // static collider is measured against its own placement, which leaves just the scale: moving it
  // does not change this matrix, and SyncFromTransforms moves its body instead.
  const Transform& bodyT = rb ? rb->transform() : c->transform();
  return Placement(bodyT).Inverse() * c->transform().WorldMatrix();
}

bool SameMatrix(const Affine2& x, const Affine2& y) {
  const float e = 1e-4f;
  return std::fabs(x.a - y.a) < e && std::fabs(x.b - y.b) < e && std::fabs(x.c - y.c) < e &&
         std::fabs(x.d - y.d) < e && std::fabs(x.tx - y.tx) < e && std::fabs(x.ty - y.ty) < e;
}

// Shoelace formula: half the absolute sum of the cross products of neighbouring points. A 2 x 1
// box around the origin adds 1 for each edge, 4 in all, giving 2. The absolute value makes the
// winding irrelevant, which a mirroring scale would flip.
float PolygonArea(const std::vector<b2Vec2>& p) {
  float a = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    const b2Vec2& u = p[i];
    const b2Vec2& v = p[(i + 1) % p.size()];
    a += u.x * v.y - v.x * u.y;
  }
  return std::fabs(a) * 0.5f;
}

// Takes the collider out of Box2D and detaches it from its rigidbody. The fixture goes before the
// static body, since destroying a body frees its fixtures too. Needs a live world if the collider
// has a static body.
void DestroyFixture(Collider2D* c) {
  if (c->backend().fixture) {
    c->backend().fixture->GetBody()->DestroyFixture(c->backend().fixture);
    c->backend().fixture = nullptr;
  }
  if (c->backend().ownBody) {
    g_world->world->DestroyBody(c->backend().ownBody);
    c->backend().ownBody = nullptr;
  }
  c->backend().body = nullptr;
}

// Makes the fixture from scratch out of the component's fields and its present place under a body.
// Used for every change, as shape, body, filter and material are all set at creation. The world
// must exist. A refused shape leaves the collider without a fixture.
void Rebuild(Collider2D* c) {
  DestroyFixture(c);
  c->backend().dirty = false;
  // A refused layer name (-1) falls back to layer 0, keeping the index valid for the shifts below
  // and in the queries.
  c->backend().layerIndex = std::max(0, PhysicsLayer(c->layer));
  Rigidbody2D* rb = FindBody(c);
  b2Body* body = nullptr;
  if (rb) {
    body = rb->backend().body;
    c->backend().body = rb;
  } else {
    b2BodyDef def;
    def.type = b2_staticBody;
    Vec3 p = c->transform().position();
    def.position = {p.x, p.y};
    def.angle = Rad(c->transform().rotation());
    c->backend().ownBody = body = g_world->world->CreateBody(&def);
  }
  const Affine2 m = ShapeMatrix(c, rb);
  c->backend().builtShape = m;

  b2FixtureDef fd;
  fd.density = c->density;
  fd.friction = c->friction;
  fd.restitution = c->bounciness;
  fd.isSensor = c->isTrigger;
  // The way back from a Box2D fixture to its component, read by the contact listener and the
  // queries.
  fd.userData.pointer = reinterpret_cast<uintptr_t>(c);

  b2PolygonShape poly;
  b2CircleShape circle;
  b2Shape* shape = nullptr;
  std::vector<b2Vec2> pts;
  auto addPoint = [&](Vec2 local) {
    // The offset is added in local units before the matrix, so it turns and scales with the
    // object.
    Vec3 q = m.Apply({local.x + c->offset.x, local.y + c->offset.y, 0});
    pts.push_back({q.x, q.y});
  };
  switch (c->shapeKind()) {
    case Collider2D::Shape::Box: {
      Vec2 h = static_cast<BoxCollider2D*>(c)->size * 0.5f;
      addPoint({-h.x, -h.y});
      addPoint({h.x, -h.y});
      addPoint({h.x, h.y});
      addPoint({-h.x, h.y});
      break;
    }
    case Collider2D::Shape::Polygon: {
      // Returning here leaves dirty false and builtShape current, so the error is not logged again
      // on each sync, only when something triggers another rebuild.
      auto& src = static_cast<PolygonCollider2D*>(c)->points;
      if (src.size() < 3 || src.size() > b2_maxPolygonVertices) {
        LOG_ERROR("PolygonCollider2D on \"" << c->gameObject()->Path() << "\": " << src.size()
                                            << " points; it needs 3 to " << b2_maxPolygonVertices
                                            << " (no collider made)");
        return;
      }
      for (Vec2 p : src) addPoint(p);
      break;
    }
    case Collider2D::Shape::Circle: {
      Vec3 q = m.Apply({c->offset.x, c->offset.y, 0});
      // A circle cannot become an ellipse, so the larger axis scale wins: radius 0.5 under scale
      // (2, 3) becomes 1.5. The floor below keeps the radius above zero.
      float s = std::max(std::sqrt(m.a * m.a + m.b * m.b), std::sqrt(m.c * m.c + m.d * m.d));
      circle.m_p = {q.x, q.y};
      circle.m_radius = std::max(0.001f, static_cast<CircleCollider2D*>(c)->radius * s);
      shape = &circle;
      break;
    }
  }
  // Boxes and polygons arrive here with their points in pts; the circle has already set shape.
  if (!shape) {
    // Box2D welds points closer than half a linear slop and gives up below
    // three; refuse shapes that small here instead.
    if (PolygonArea(pts) < 1e-4f) {
      LOG_ERROR(c->classInfo().name << " on \"" << c->gameObject()->Path()
                                    << "\" has (almost) no area (no collider made)");
      return;
    }
    poly.Set(pts.data(), static_cast<int32>(pts.size()));  // convex hull of the points
    shape = &poly;
  }
  fd.shape = shape;
  // Box2D filters with 16 bits; layers above 15 share the top bit.
  const int li = std::min(c->backend().layerIndex, 15);
  // Layer 20 gets category 0x8000, the same as layer 15, and bit 15 of the mask is set when any
  // layer from 15 to 31 collides with this one. Queries test the full layerIndex instead, so their
  // masks tell all 32 layers apart.
  fd.filter.categoryBits = static_cast<uint16_t>(1u << li);
  uint32_t mask = 0;
  for (int b = 0; b < 32; ++b)
    if (LayersCollide(c->backend().layerIndex, b)) mask |= 1u << std::min(b, 15);
  fd.filter.maskBits = static_cast<uint16_t>(mask);
  // CreateFixture copies the shape, so the local poly and circle may go out of scope. It also
  // updates the body's mass from the density.
  c->backend().fixture = body->CreateFixture(&fd);
}

void RebuildDirty() {
  if (!g_world) return;
  for (Collider2D* c : g_world->colliders)
    if (c->backend().dirty) Rebuild(c);
}

void MarkAllCollidersDirty() {
  for (Collider2D* c : g_world->colliders) c->backend().dirty = true;
}

// Brings Box2D up to date with the transforms. In a step (dt > 0) kinematic
// bodies moved by code are driven to their transform by velocity.
void SyncFromTransforms(float dt) {
  World& w = *g_world;
  // Shapes come first: a collider that moved relative to its body, or was scaled, gets a new
  // fixture before the bodies are placed.
  for (Collider2D* c : w.colliders) {
    Collider2D::Backend& be = c->backend();
    if (!be.dirty && !SameMatrix(be.builtShape, ShapeMatrix(c, be.body.Get()))) be.dirty = true;
  }
  RebuildDirty();
  for (Rigidbody2D* rb : w.bodies) {
    Rigidbody2D::Backend& be = rb->backend();
    Vec3 p = rb->transform().position();
    float r = rb->transform().rotation();
    // Unchanged since the last write, so the body's own pose stands. Without this test the
    // transform, which may show an interpolated pose, would pull the body back each step.
    if (std::fabs(p.x - be.writtenPos.x) < 1e-5f && std::fabs(p.y - be.writtenPos.y) < 1e-5f &&
        std::fabs(r - be.writtenRot) < 1e-4f)
      continue;
    b2Body* b = be.body;
    if (rb->bodyType() == BodyType::Kinematic && dt > 0.0f) {
      // Velocity instead of a teleport lets the body push what it meets: moved by 0.1 in a 0.02 s
      // step, it travels at 5 units per second. writtenPos is left alone; StepWorld updates it
      // once the step is done.
      be.following = true;
      b->SetLinearVelocity(B2((p.xy() - V2(b->GetPosition())) / dt));
      b->SetAngularVelocity((Rad(r) - b->GetAngle()) / dt);
    } else {
      // Dynamic bodies moved by code, and kinematic ones synced by a query (dt is 0), jump
      // straight to the transform. Waking the body makes it react to its new surroundings.
      b->SetTransform({p.x, p.y}, Rad(r));
      b->SetAwake(true);
      be.writtenPos = p;
      be.writtenRot = r;
      be.prevPos = be.curPos = p.xy();  // a teleport is not blended
      be.prevRot = be.curRot = r;
    }
  }
  // Static colliders: their own body follows the transform's position and rotation. Scale was
  // handled by the rebuild above.
  for (Collider2D* c : w.colliders) {
    if (!c->backend().ownBody) continue;
    Vec3 p = c->transform().position();
    float r = Rad(c->transform().rotation());
    b2Vec2 bp = c->backend().ownBody->GetPosition();
    if (std::fabs(bp.x - p.x) > 1e-6f || std::fabs(bp.y - p.y) > 1e-6f ||
        std::fabs(c->backend().ownBody->GetAngle() - r) > 1e-6f)
      c->backend().ownBody->SetTransform({p.x, p.y}, r);
  }
}

void Dispatch(std::vector<ContactEvent>& events) {
  static const NameId kTriggerEnter = Intern("OnTriggerEnter2D"), kTriggerExit = Intern("OnTriggerExit2D"),
                      kCollisionEnter = Intern("OnCollisionEnter2D"), kCollisionExit = Intern("OnCollisionExit2D");
  // The queue is emptied before any message goes out, because a handler may disable colliders and
  // so add end events. Those wait for the next step instead of growing the list being walked.
  auto list = std::move(events);
  events.clear();
  for (auto& e : list) {
    const NameId m = e.trigger ? (e.begin ? kTriggerEnter : kTriggerExit) : (e.begin ? kCollisionEnter : kCollisionExit);
    for (int side = 0; side < 2; ++side) {
      // Looked up again for each side, as the first side's handler may have removed one of the two
      // colliders; then the other side gets no message.
      Collider2D* self = (side ? e.b : e.a).Get();
      Collider2D* other = (side ? e.a : e.b).Get();
      if (!self || !other) break;
      const Value arg{static_cast<Object*>(other)};
      GameObject* g = self->gameObject();
      g->SendMessage(m, arg, SendOptions::DontRequireReceiver);
      if (Rigidbody2D* rb = self->backend().body.Get(); rb && rb->gameObject() != g)
        rb->gameObject()->SendMessage(m, arg, SendOptions::DontRequireReceiver);
    }
  }
}

// One fixed step: take over transforms changed by code, remember the old poses, simulate, write
// the new poses back, then send contact messages.
void StepWorld() {
  if (!g_world) return;
  World& w = *g_world;
  const float dt = Time().fixedDeltaTime;
  SyncFromTransforms(dt);
  // Taken after the sync, so a teleport is already included and interpolation starts from the new
  // place.
  for (Rigidbody2D* rb : w.bodies) {
    Rigidbody2D::Backend& be = rb->backend();
    be.prevPos = V2(be.body->GetPosition());
    be.prevRot = Deg(be.body->GetAngle());
  }
  // 8 velocity and 3 position iterations of the contact solver.
  w.world->Step(dt, 8, 3);
  for (Rigidbody2D* rb : w.bodies) {
    Rigidbody2D::Backend& be = rb->backend();
    b2Body* b = be.body;
    be.curPos = V2(b->GetPosition());
    be.curRot = Deg(b->GetAngle());
    // The body was driven to its transform, so the transform is the authority. Snapping removes
    // rounding and any distance Box2D's limit on travel per step left over; zeroing the velocity
    // stops the body from drifting on if the object does not move again.
    if (be.following) {
      be.following = false;
      Vec3 p = rb->transform().position();
      b->SetTransform({p.x, p.y}, Rad(rb->transform().rotation()));
      b->SetLinearVelocity({0, 0});
      b->SetAngularVelocity(0);
      be.writtenPos = p;
      be.writtenRot = rb->transform().rotation();
      continue;
    }
    // A sleeping or disabled body leaves its transform, and the written pose, as they are.
    if (!b->IsAwake() || !b->IsEnabled()) continue;
    Transform& t = rb->transform();
    b2Vec2 p = b->GetPosition();
    t.SetPosition({p.x, p.y, t.position().z});
    t.SetRotation(Deg(b->GetAngle()));
    // Read back instead of copied from p, since the conversion through a parent's transform can
    // round; the next sync compares with exactly what the transform returns.
    be.writtenPos = t.position();
    be.writtenRot = t.rotation();
  }
  // Must stay last: a handler may disable the last component, which deletes the world and leaves w
  // dangling.
  if (!w.events.empty()) Dispatch(w.events);
}

// After LateUpdate: interpolating bodies show the pose between their last
// two steps, by how far game time is past the last step.
void InterpolateBodies() {
  if (!g_world) return;
  const TimeState& t = Time();
  // With a step of 0.02 s and game time 0.005 s past it, alpha is 0.25: a quarter of the way from
  // prevPos to curPos.
  const float alpha = Clamp01(static_cast<float>((t.time - t.fixedTime) / t.fixedDeltaTime));
  for (Rigidbody2D* rb : g_world->bodies) {
    Rigidbody2D::Backend& be = rb->backend();
    if (!rb->interpolate || be.following || !be.body->IsEnabled()) continue;
    Transform& tr = rb->transform();
    // Moved by code since the last step: the next step takes that over.
    Vec3 now = tr.position();
    if (std::fabs(now.x - be.writtenPos.x) > 1e-5f || std::fabs(now.y - be.writtenPos.y) > 1e-5f) continue;
    Vec2 p = Vec2::Lerp(be.prevPos, be.curPos, alpha);
    // The shorter way round: from 350 to 10 degrees the difference is -340, which becomes 20, so
    // halfway shows 360 and not 180.
    float dr = std::remainder(be.curRot - be.prevRot, 360.0f);
    tr.SetPosition({p.x, p.y, now.z});
    tr.SetRotation(be.prevRot + dr * alpha);
    // The blended pose counts as written by physics; otherwise the next sync would take it for a
    // move by code and teleport the body to it.
    be.writtenPos = tr.position();
    be.writtenRot = tr.rotation();
  }
}

// Calls fn for each fixture whose broad-phase box touches the given box. Those boxes are enlarged,
// so callers must still test the exact shape. Fixtures of disabled bodies are not in the broad
// phase and do not appear.
template <class Fn>
void QueryBox(b2AABB box, Fn&& fn) {
  struct CB : b2QueryCallback {
    Fn* f;
    bool ReportFixture(b2Fixture* fx) override {
      (*f)(fx);
      return true;
    }
  } cb;
  cb.f = &fn;
  g_world->world->QueryAABB(&cb, box);
}

// Box2D reports fixtures in tree order; sorting by first-enabled order makes results repeatable.
// It also puts equal pointers side by side, as unique needs.
std::vector<Collider2D*> Sorted(std::vector<Collider2D*> v) {
  std::sort(v.begin(), v.end(), [](Collider2D* a, Collider2D* b) { return a->backend().order < b->backend().order; });
  v.erase(std::unique(v.begin(), v.end()), v.end());
  return v;
}

}  // namespace

void SetLayerCollision(int a, int b, bool collide) {
  if (a < 0 || b < 0 || a > 31 || b > 31) return;
  Layers& l = TheLayers();
  if (collide) {
    l.collide[a] |= 1u << b;
    l.collide[b] |= 1u << a;
  } else {
    l.collide[a] &= ~(1u << b);
    l.collide[b] &= ~(1u << a);
  }
  // Filter bits are fixed in the fixtures, so all are remade at the next sync or rebuild.
  if (g_world) MarkAllCollidersDirty();
}

void SetPhysicsGravity(Vec2 g) {
  g_gravity = g;
  if (g_world) g_world->world->SetGravity(B2(g));
}

Vec2 PhysicsGravity() { return g_gravity; }

// ---------------------------------------------------------------------------
// [SECTION] Queries

std::vector<Collider2D*> OverlapPoint(Vec2 p, uint32_t mask) {
  if (!g_world) return {};
  // A dt of 0 applies moved transforms at once, so a query sees objects where code has just put
  // them.
  SyncFromTransforms(0.0f);
  std::vector<Collider2D*> out;
  b2AABB box;
  box.lowerBound = {p.x - 1e-4f, p.y - 1e-4f};
  box.upperBound = {p.x + 1e-4f, p.y + 1e-4f};
  QueryBox(box, [&](b2Fixture* f) {
    auto* c = reinterpret_cast<Collider2D*>(f->GetUserData().pointer);
    if (c && ((mask >> c->backend().layerIndex) & 1u) && f->TestPoint(B2(p))) out.push_back(c);
  });
  return Sorted(std::move(out));
}

Collider2D* OverlapPointFirst(Vec2 p, uint32_t mask) {
  auto v = OverlapPoint(p, mask);
  return v.empty() ? nullptr : v.front();
}

std::vector<Collider2D*> OverlapCircle(Vec2 center, float radius, uint32_t mask) {
  if (!g_world) return {};
  SyncFromTransforms(0.0f);
  std::vector<Collider2D*> out;
  b2CircleShape circle;
  circle.m_p = B2(center);
  circle.m_radius = std::max(radius, 0.0f);
  b2Transform identity;
  identity.SetIdentity();
  b2AABB box;
  box.lowerBound = {center.x - radius, center.y - radius};
  box.upperBound = {center.x + radius, center.y + radius};
  QueryBox(box, [&](b2Fixture* f) {
    auto* c = reinterpret_cast<Collider2D*>(f->GetUserData().pointer);
    if (!c || !((mask >> c->backend().layerIndex) & 1u)) return;
    // The circle is already in world space, hence the identity transform; the fixture's shape is
    // placed by its body. Child index 0 is enough, as circles and polygons have a single child.
    if (b2TestOverlap(&circle, 0, f->GetShape(), 0, identity, f->GetBody()->GetTransform())) out.push_back(c);
  });
  return Sorted(std::move(out));
}

bool Collider2D::OverlapPoint(Vec2 p) const {
  if (!backend().fixture || !g_world) return false;
  SyncFromTransforms(0.0f);
  // The fixture is tested again because the sync may have rebuilt it or refused its shape.
  // IsEnabled is asked here because TestPoint goes straight to the shape, without the broad phase
  // that leaves disabled bodies out.
  return backend().fixture && backend().fixture->GetBody()->IsEnabled() && backend().fixture->TestPoint(B2(p));
}

// ---------------------------------------------------------------------------
// [SECTION] Rigidbody2D

bool FieldTraits<BodyType>::Parse(const nlohmann::json& j, BodyType& out, FieldContext&, std::string& err) {
  if (j.is_string() && j.get<std::string>() == "dynamic") { out = BodyType::Dynamic; return true; }
  if (j.is_string() && j.get<std::string>() == "kinematic") { out = BodyType::Kinematic; return true; }
  // On failure out keeps its value and only err is set.
  err = "expected \"dynamic\" or \"kinematic\"";
  return false;
}

void Rigidbody2D::Describe(ClassBuilder<Rigidbody2D>& c) {
  // Registered through setters, so that a write reaches a live body as well as the stored value.
  // interpolate is a plain field because it is read afresh each frame.
  c.Property("bodyType", &Rigidbody2D::SetBodyType);
  c.Property("gravityScale", &Rigidbody2D::SetGravityScale);
  c.Property("linearDrag", &Rigidbody2D::SetLinearDrag);
  c.Property("angularDrag", &Rigidbody2D::SetAngularDrag);
  c.Property("freezeRotation", &Rigidbody2D::SetFreezeRotation);
  c.Property("simulated", &Rigidbody2D::SetSimulated);
  c.Property("velocity", &Rigidbody2D::SetVelocity);
  c.Property("angularVelocity", &Rigidbody2D::SetAngularVelocity);
  c.Field("interpolate", &Rigidbody2D::interpolate);
  c.Method("WakeUp", &Rigidbody2D::WakeUp);
  c.Method("Sleep", &Rigidbody2D::Sleep);
}

// Creates the body from the stored settings at the transform's pose. Colliders enabled earlier may
// be static or part of a body higher up, so all are rebuilt once this body can be found by
// FindBody.
void Rigidbody2D::OnEnable() {
  World& w = EnsureWorld();
  b2BodyDef def;
  def.type = bodyType_ == BodyType::Dynamic ? b2_dynamicBody : b2_kinematicBody;
  Vec3 p = transform().position();
  def.position = {p.x, p.y};
  def.angle = Rad(transform().rotation());
  def.gravityScale = gravityScale_;
  def.linearDamping = linearDrag_;
  def.angularDamping = angularDrag_;
  def.fixedRotation = freezeRotation_;
  def.enabled = simulated_;
  def.linearVelocity = B2(velocity_);
  def.angularVelocity = Rad(angularVelocity_);
  def.userData.pointer = reinterpret_cast<uintptr_t>(this);
  Backend& be = backend();
  be.body = w.world->CreateBody(&def);
  // Recording the starting pose as written keeps the first sync from treating it as a teleport.
  be.writtenPos = p;
  be.writtenRot = transform().rotation();
  be.prevPos = be.curPos = p.xy();
  be.prevRot = be.curRot = be.writtenRot;
  w.bodies.push_back(this);
  MarkAllCollidersDirty();
  RebuildDirty();
}

// Keeps the velocities for the next OnEnable, then removes the body. Its colliders, if still
// enabled, are rebuilt at once on the next body above or as static ones.
void Rigidbody2D::OnDisable() {
  if (!backend().body || !g_world) return;
  World& w = *g_world;
  velocity_ = V2(backend().body->GetLinearVelocity());
  angularVelocity_ = Deg(backend().body->GetAngularVelocity());
  for (Collider2D* c : w.colliders)
    if (c->backend().body.Get() == this) {
      // Cleared beforehand, or the later Rebuild would destroy a fixture that has already been
      // freed.
      c->backend().fixture = nullptr;  // destroyed with the body
      c->backend().dirty = true;
    }
  w.world->DestroyBody(backend().body);
  // Must be null before RebuildDirty, so that FindBody no longer offers this rigidbody.
  backend().body = nullptr;
  std::erase(w.bodies, this);
  RebuildDirty();
  ReleaseWorldIfEmpty();
}

// Like the setters below, it stores the value for the next OnEnable and passes it to the body if
// there is one.
void Rigidbody2D::SetBodyType(BodyType t) {
  bodyType_ = t;
  if (backend().body) backend().body->SetType(t == BodyType::Dynamic ? b2_dynamicBody : b2_kinematicBody);
}
void Rigidbody2D::SetGravityScale(float s) {
  gravityScale_ = s;
  if (backend().body) backend().body->SetGravityScale(s);
}
void Rigidbody2D::SetLinearDrag(float d) {
  linearDrag_ = d;
  if (backend().body) backend().body->SetLinearDamping(d);
}
void Rigidbody2D::SetAngularDrag(float d) {
  angularDrag_ = d;
  if (backend().body) backend().body->SetAngularDamping(d);
}
void Rigidbody2D::SetFreezeRotation(bool f) {
  freezeRotation_ = f;
  if (backend().body) backend().body->SetFixedRotation(f);
}
void Rigidbody2D::SetSimulated(bool s) {
  simulated_ = s;
  // Disabling takes the fixtures out of the broad phase, so contacts and queries stop; the body
  // and its settings remain.
  if (backend().body) backend().body->SetEnabled(s);
}
// The live body is the source while it exists; velocity_ holds only what was last set or saved by
// OnDisable.
Vec2 Rigidbody2D::velocity() const { return backend().body ? V2(backend().body->GetLinearVelocity()) : velocity_; }
void Rigidbody2D::SetVelocity(Vec2 v) {
  velocity_ = v;
  if (backend().body) backend().body->SetLinearVelocity(B2(v));
}
float Rigidbody2D::angularVelocity() const { return backend().body ? Deg(backend().body->GetAngularVelocity()) : angularVelocity_; }
void Rigidbody2D::SetAngularVelocity(float d) {
  angularVelocity_ = d;
  if (backend().body) backend().body->SetAngularVelocity(Rad(d));
}
void Rigidbody2D::AddForce(Vec2 f, ForceMode mode) {
  if (!backend().body) return;
  if (mode == ForceMode::Force) backend().body->ApplyForceToCenter(B2(f), true);
  else backend().body->ApplyLinearImpulseToCenter(B2(f), true);
}
// Off the centre of mass this also turns the body. The point is in world space.
void Rigidbody2D::AddForceAtPosition(Vec2 f, Vec2 p, ForceMode mode) {
  if (!backend().body) return;
  if (mode == ForceMode::Force) backend().body->ApplyForce(B2(f), B2(p), true);
  else backend().body->ApplyLinearImpulse(B2(f), B2(p), true);
}
void Rigidbody2D::AddTorque(float t, ForceMode mode) {
  if (!backend().body) return;
  if (mode == ForceMode::Force) backend().body->ApplyTorque(t, true);
  else backend().body->ApplyAngularImpulse(t, true);
}
// 0 without a body, and also for a kinematic one, which Box2D gives no mass.
float Rigidbody2D::mass() const { return backend().body ? backend().body->GetMass() : 0.0f; }
// The simulated position, which can be ahead of the transform when interpolate is on.
Vec2 Rigidbody2D::position() const { return backend().body ? V2(backend().body->GetPosition()) : transform().position().xy(); }
bool Rigidbody2D::IsAwake() const { return backend().body && backend().body->IsAwake(); }
void Rigidbody2D::Sleep() {
  // Box2D also zeroes the velocities and pending forces of a body put to sleep.
  if (backend().body) backend().body->SetAwake(false);
}
void Rigidbody2D::WakeUp() {
  if (backend().body) backend().body->SetAwake(true);
}

// ---------------------------------------------------------------------------
// [SECTION] Colliders

void Collider2D::Describe(ClassBuilder<Collider2D>& c) {
  // Plain fields: writing one does not reach Box2D until Refresh or another rebuild reads it.
  c.Field("isTrigger", &Collider2D::isTrigger);
  c.Field("offset", &Collider2D::offset);
  c.Field("layer", &Collider2D::layer);
  c.Field("density", &Collider2D::density);
  c.Field("friction", &Collider2D::friction);
  c.Field("bounciness", &Collider2D::bounciness);
}

void BoxCollider2D::Describe(ClassBuilder<BoxCollider2D>& c) {
  c.Base<Collider2D>();
  c.Field("size", &BoxCollider2D::size);
}

void CircleCollider2D::Describe(ClassBuilder<CircleCollider2D>& c) {
  c.Base<Collider2D>();
  c.Field("radius", &CircleCollider2D::radius);
}

void PolygonCollider2D::Describe(ClassBuilder<PolygonCollider2D>& c) {
  c.Base<Collider2D>();
  c.Field("points", &PolygonCollider2D::points);
}

void Collider2D::OnEnable() {
  World& w = EnsureWorld();
  // Given once and kept when the collider is disabled and enabled again, so its place in query
  // results does not change.
  if (!backend().order) backend().order = w.nextOrder++;
  w.colliders.push_back(this);
  backend().dirty = true;
  Rebuild(this);
}

void Collider2D::OnDisable() {
  if (!g_world) return;
  DestroyFixture(this);
  std::erase(g_world->colliders, this);
  ReleaseWorldIfEmpty();
}

void Collider2D::Refresh() {
  // A disabled collider needs nothing here, since OnEnable builds it from the current fields.
  if (g_world && isActiveAndEnabled()) Rebuild(this);
}

Rigidbody2D* Collider2D::attachedRigidbody() const { return backend().body.Get(); }

}  // namespace eng
