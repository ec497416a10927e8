#pragma once
// ParticleSystem: an emitter of small sprites (confetti, sparkles, splashes,
// frost, juice drops), simulated in Phase::Animation after the animators
// and drawn by the renderer among the sprites, by sorting layer and order.
//
// [SECTION] Emission
// A cycle lasts `duration` seconds; it repeats while `loop`. During a cycle
// `rate` particles a second are emitted and each burst emits its count when
// the cycle passes its time (every cycle). `maxParticles` caps the live
// count (emission beyond it is dropped). Each particle starts at the
// emitter (within `shapeRadius`) moving at a speed in [speed.x, speed.y]
// along `direction` (degrees, 0 = +x, 90 = up, turned with the emitter)
// +- spread / 2, with a lifetime in [lifetime.x, lifetime.y], a size in
// [size.x, size.y] world units, a rotation in [rotation.x, rotation.y] and
// an angular velocity in [angularVelocity.x, angularVelocity.y] (degrees,
// degrees per second) and a colour picked from `startColors`.
// Over its life: velocity += gravity * dt (world units/s^2), damped by
// `drag` (1/s); size x lerp(sizeOverLife.x, sizeOverLife.y, age/lifetime);
// colour x the `colorOverLife` gradient (evenly spaced keys).
// Space: "world" particles stay where they were emitted when the emitter
// moves; "local" ones move, turn and scale with it.
//
// Play() starts a cycle (from the start); Stop() stops emitting and lets the
// live particles finish; Clear() removes them. isPlaying() is true while
// emitting; isAlive() while emitting or any particle lives.
//
// Scene file (every field optional, defaults shown):
//   {"type": "ParticleSystem", "playOnAwake": true, "duration": 1, "loop": true,
//    "rate": 10, "bursts": [{"time": 0, "count": 30}], "maxParticles": 1000,
//    "lifetime": [1, 1], "speed": [1, 2], "direction": 90, "spread": 30,
//    "shapeRadius": 0, "gravity": [0, 0], "drag": 0, "size": [0.1, 0.1],
//    "sizeOverLife": [1, 1], "rotation": [0, 0], "angularVelocity": [0, 0],
//    "startColors": ["#FFFFFF"], "colorOverLife": ["#FFFFFFFF"],
//    "sprite": "", "space": "world" | "local", "sortingLayer": "Default",
//    "sortingOrder": 0, "useUnscaledTime": false, "seed": 0}
// "sprite" names assets/sprites/NAME.svg (drawn square, size wide,
// rasterised at the particles' mean start size on the output); without
// one the particles are solid squares. seed 0 takes a seed from the engine's
// random numbers at each Play.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/fields.h"
#include "engine/core/math.h"
#include "engine/render/renderer.h"

namespace eng {

struct ParticleBurst {
  float time = 0.0f;
  int count = 0;
};

template <>
struct FieldTraits<ParticleBurst> {
  static std::string TypeName() { return "burst"; }
  static bool Parse(const nlohmann::json& j, ParticleBurst& out, FieldContext&, std::string& err);
};

enum class ParticleSpace { World, Local };

template <>
struct FieldTraits<ParticleSpace> {
  static std::string TypeName() { return "particle space"; }
  static bool Parse(const nlohmann::json& j, ParticleSpace& out, FieldContext&, std::string& err);
};

class ParticleSystem : public Component {
 public:
  ENG_COMPONENT(ParticleSystem)
  static void Describe(ClassBuilder<ParticleSystem>& c);

  bool playOnAwake = true;
  float duration = 1.0f;
  bool loop = true;
  float rate = 10.0f;
  std::vector<ParticleBurst> bursts;
  int maxParticles = 1000;
  Vec2 lifetime{1, 1};
  Vec2 speed{1, 2};
  float direction = 90.0f;
  float spread = 30.0f;
  float shapeRadius = 0.0f;
  Vec2 gravity{0, 0};
  float drag = 0.0f;
  Vec2 size{0.1f, 0.1f};
  Vec2 sizeOverLife{1, 1};
  Vec2 rotation{0, 0};
  Vec2 angularVelocity{0, 0};
  std::vector<Color> startColors{Color::White()};
  std::vector<Color> colorOverLife{Color::White()};
  std::string sprite;
  ParticleSpace space = ParticleSpace::World;
  std::string sortingLayer = "Default";
  int sortingOrder = 0;
  bool useUnscaledTime = false;
  int seed = 0;

  void Play();
  void Stop();
  void Clear();
  // Emits n particles now (also while stopped).
  void Emit(int n);
  bool isPlaying() const { return playing_; }
  bool isAlive() const { return playing_ || count_ > 0; }
  int particleCount() const { return count_; }
  // Particles emitted since the last Play (tests, stats).
  int64_t emittedCount() const { return emitted_; }
  // World position of live particle i (0 <= i < particleCount()).
  Vec2 ParticlePosition(int i) const;
  float ParticleSize(int i) const;
  Color ParticleColor(int i) const;

  // One simulation step of dt seconds (the Animation hook calls it).
  void Simulate(float dt);
  // Appends one quad per live particle.
  void CollectDraws(const RenderView& view, DrawList& out);

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  void Spawn(int n);
  void Kill(int i);
  float Rand01();
  float Range(Vec2 r) { return r.x + (r.y - r.x) * Rand01(); }

  // Particles, structure of arrays; live ones are [0, count_).
  struct Arrays {
    std::vector<float> x, y, vx, vy, age, life, size, rot, spin;
    std::vector<uint16_t> color;
  } p_;
  int count_ = 0;
  bool playing_ = false;
  float cycleTime_ = 0.0f;
  float emitCarry_ = 0.0f;
  int64_t emitted_ = 0;
  uint64_t rng_ = 0x9E3779B97F4A7C15ull;
  bool registered_ = false;
  // The sprite rasterised at the particles' typical pixel size.
  SpritePtr spriteCache_;
  int spritePx_ = 0;
};

}  // namespace eng
