#pragma once
// 2D physics over Box2D 2.4 (only physics_box2d.cpp includes Box2D). A
// Rigidbody2D makes its object a body, dynamic (gravity, forces, contacts) or
// kinematic (its velocity or its transform); colliders on the object and its
// descendants, up to the next body, are part of it. A collider with no body
// above it is static and follows its transform. Bodies step inside each fixed
// step (0.02 s, after FixedUpdate) and write their pose to their transforms;
// at time scale 0 nothing moves. Units: metres (the camera shows 10 top to
// bottom), seconds, degrees, kg (density in kg per square unit x area).
// The step's order, interpolation and the scene-file fields: README.md here.
//
// - Callbacks by message (DontRequireReceiver), to the collider's object and,
//   when different, its body's object, after the step, in the order Box2D
//   reported them: OnTriggerEnter2D / OnTriggerExit2D (one side is a trigger)
//   and OnCollisionEnter2D / OnCollisionExit2D, each with the other
//   Collider2D* as argument. Box2D reports contacts only when at least one
//   side is a dynamic body. Pairs whose collider is gone by then are skipped.
//   A collider on a child of its body's object: each message goes once to
//   each of the two objects; on the body's own object, once (tested in
//   PhysicsTest.ContactMessagesAlsoReachTheBodysObject).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/fields.h"
#include "engine/core/math.h"

namespace eng {

// [SECTION] Layers: named, an index 0..31 given on first use ("Default" is 0).
constexpr uint32_t kAllLayers = 0xFFFFFFFFu;
// The layer's index, giving the name one on first use; -1 (one error line)
// when all 32 are taken.
int PhysicsLayer(std::string_view name);
const std::string& PhysicsLayerName(int index);
// A mask of the named layers.
uint32_t PhysicsLayerMask(std::initializer_list<std::string_view> names);
// Whether colliders on layers a and b collide (default: all pairs do).
void SetLayerCollision(int a, int b, bool collide);
bool LayersCollide(int a, int b);

// [SECTION] World settings
void SetPhysicsGravity(Vec2 g);  // default (0, -9.81)
Vec2 PhysicsGravity();

class Collider2D;

// [SECTION] Queries: colliders are brought up to date with their transforms
// first. Results: oldest-enabled first; triggers in; disabled colliders,
// inactive objects and unsimulated bodies out.
std::vector<Collider2D*> OverlapPoint(Vec2 worldPoint, uint32_t layerMask = kAllLayers);
std::vector<Collider2D*> OverlapCircle(Vec2 center, float radius, uint32_t layerMask = kAllLayers);
// The first of OverlapPoint's results, or nullptr.
Collider2D* OverlapPointFirst(Vec2 worldPoint, uint32_t layerMask = kAllLayers);

// [SECTION] Components

enum class BodyType { Dynamic, Kinematic };
enum class ForceMode { Force, Impulse };

template <>
struct FieldTraits<BodyType> {
  static std::string TypeName() { return "body type"; }
  static bool Parse(const nlohmann::json& j, BodyType& out, FieldContext&, std::string& err);
};

class Rigidbody2D : public Component {
 public:
  ENG_COMPONENT(Rigidbody2D)
  static void Describe(ClassBuilder<Rigidbody2D>& c);

  BodyType bodyType() const { return bodyType_; }
  void SetBodyType(BodyType t);
  float gravityScale() const { return gravityScale_; }
  void SetGravityScale(float s);
  float linearDrag() const { return linearDrag_; }
  void SetLinearDrag(float d);
  float angularDrag() const { return angularDrag_; }
  void SetAngularDrag(float d);
  bool freezeRotation() const { return freezeRotation_; }
  void SetFreezeRotation(bool f);
  // Off: the body takes no part in the simulation or in queries.
  bool simulated() const { return simulated_; }
  void SetSimulated(bool s);
  // On: the transform shows the pose blended between the last two steps
  // (smooth at any frame rate, one step behind); off: the last step's pose.
  bool interpolate = false;

  Vec2 velocity() const;            // units per second
  void SetVelocity(Vec2 v);
  float angularVelocity() const;    // degrees per second, counter-clockwise
  void SetAngularVelocity(float degreesPerSecond);
  // Force in newtons (applied over the next step) or impulse in N s (at once).
  void AddForce(Vec2 force, ForceMode mode = ForceMode::Force);
  void AddForceAtPosition(Vec2 force, Vec2 worldPoint, ForceMode mode = ForceMode::Force);
  void AddTorque(float torque, ForceMode mode = ForceMode::Force);
  float mass() const;               // kg, from the colliders' density and area
  Vec2 position() const;            // world position of the body now
  bool IsAwake() const;
  void Sleep();
  void WakeUp();

  void OnEnable() override;
  void OnDisable() override;

  Rigidbody2D();
  ~Rigidbody2D() override;
  // The Box2D side of the body, defined and used in physics_box2d.cpp only.
  struct Backend;
  Backend& backend() const { return *backend_; }

 private:
  std::unique_ptr<Backend> backend_;
  BodyType bodyType_ = BodyType::Dynamic;
  float gravityScale_ = 1.0f;
  float linearDrag_ = 0.0f;
  float angularDrag_ = 0.05f;
  bool freezeRotation_ = false;
  bool simulated_ = true;
  Vec2 velocity_{};             // before the body exists
  float angularVelocity_ = 0.0f;
};

class Collider2D : public Component {
 public:
  ENG_COMPONENT(Collider2D)
  bool isTrigger = false;
  Vec2 offset{};
  std::string layer = "Default";
  float density = 1.0f;
  float friction = 0.4f;
  float bounciness = 0.0f;

  static void Describe(ClassBuilder<Collider2D>& c);

  // Call after changing the fields above (or the shape) from code.
  void Refresh();
  int layerIndex() const;
  // The body this collider is part of (nullptr: static).
  Rigidbody2D* attachedRigidbody() const;
  bool OverlapPoint(Vec2 worldPoint) const;

  void OnEnable() override;
  void OnDisable() override;

  enum class Shape { Box, Circle, Polygon };
  virtual Shape shapeKind() const = 0;

  Collider2D();
  ~Collider2D() override;
  // The Box2D side of the collider, defined and used in physics_box2d.cpp only.
  struct Backend;
  Backend& backend() const { return *backend_; }

 private:
  std::unique_ptr<Backend> backend_;
};

class BoxCollider2D : public Collider2D {
 public:
  ENG_COMPONENT(BoxCollider2D)
  Vec2 size{1, 1};
  static void Describe(ClassBuilder<BoxCollider2D>& c);
  Shape shapeKind() const override { return Shape::Box; }
};

class CircleCollider2D : public Collider2D {
 public:
  ENG_COMPONENT(CircleCollider2D)
  float radius = 0.5f;
  static void Describe(ClassBuilder<CircleCollider2D>& c);
  Shape shapeKind() const override { return Shape::Circle; }
};

class PolygonCollider2D : public Collider2D {
 public:
  ENG_COMPONENT(PolygonCollider2D)
  std::vector<Vec2> points;  // convex, 3..8, local units
  static void Describe(ClassBuilder<PolygonCollider2D>& c);
  Shape shapeKind() const override { return Shape::Polygon; }
};

}  // namespace eng
