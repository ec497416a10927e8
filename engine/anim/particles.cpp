/*
 * Emits, simulates and draws small particles for the enabled emitters. One shared object serves as
 * the emitter list, the owner of the phase hook and the renderer's draw source. Each frame the
 * hook ages and moves the live particles first and then emits new ones; when the renderer collects
 * draws, each emitter appends a quad per visible particle. Live particles fill the front of
 * parallel arrays, which Spawn extends and Kill closes up. World particles take the emitter's
 * position and rotation at birth, local ones take its transform when drawn.
 */
#include "engine/anim/particles.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/render/svg.h"

namespace eng {

// ---------------------------------------------------------------------------
// [SECTION] Fields

bool FieldTraits<ParticleBurst>::Parse(const nlohmann::json& j, ParticleBurst& out, FieldContext&, std::string& err) {
  if (!j.is_object() || !j.contains("count") || !j["count"].is_number_integer() || j["count"].get<int>() < 0) {
    err = "a burst is {\"time\": seconds, \"count\": n >= 0}";
    return false;
  }
  out.count = j["count"].get<int>();
  out.time = 0.0f;
  if (j.contains("time")) {
    if (!j["time"].is_number() || j["time"].get<float>() < 0) {
      err = "a burst's \"time\" is seconds >= 0";
      return false;
    }
    out.time = j["time"].get<float>();
  }
  // Unknown keys are an error, so a misspelt "time" is reported instead of quietly leaving the
  // burst at 0.
  for (auto& [k, v] : j.items())
    if (k != "time" && k != "count") {
      err = "a burst has no \"" + k + "\"";
      return false;
    }
  return true;
}

bool FieldTraits<ParticleSpace>::Parse(const nlohmann::json& j, ParticleSpace& out, FieldContext&, std::string& err) {
  if (j.is_string() && j.get<std::string>() == "world") { out = ParticleSpace::World; return true; }
  if (j.is_string() && j.get<std::string>() == "local") { out = ParticleSpace::Local; return true; }
  err = "expected \"world\" or \"local\"";
  return false;
}

void ParticleSystem::Describe(ClassBuilder<ParticleSystem>& c) {
  c.Field("playOnAwake", &ParticleSystem::playOnAwake);
  c.Field("duration", &ParticleSystem::duration);
  c.Field("loop", &ParticleSystem::loop);
  c.Field("rate", &ParticleSystem::rate);
  c.Field("bursts", &ParticleSystem::bursts);
  c.Field("maxParticles", &ParticleSystem::maxParticles);
  c.Field("lifetime", &ParticleSystem::lifetime);
  c.Field("speed", &ParticleSystem::speed);
  c.Field("direction", &ParticleSystem::direction);
  c.Field("spread", &ParticleSystem::spread);
  c.Field("shapeRadius", &ParticleSystem::shapeRadius);
  c.Field("gravity", &ParticleSystem::gravity);
  c.Field("drag", &ParticleSystem::drag);
  c.Field("size", &ParticleSystem::size);
  c.Field("sizeOverLife", &ParticleSystem::sizeOverLife);
  c.Field("rotation", &ParticleSystem::rotation);
  c.Field("angularVelocity", &ParticleSystem::angularVelocity);
  c.Field("startColors", &ParticleSystem::startColors);
  c.Field("colorOverLife", &ParticleSystem::colorOverLife);
  c.Field("sprite", &ParticleSystem::sprite);
  c.Field("space", &ParticleSystem::space);
  c.Field("sortingLayer", &ParticleSystem::sortingLayer);
  c.Field("sortingOrder", &ParticleSystem::sortingOrder);
  c.Field("useUnscaledTime", &ParticleSystem::useUnscaledTime);
  c.Field("seed", &ParticleSystem::seed);
  c.Method("Play", &ParticleSystem::Play);
  c.Method("Stop", &ParticleSystem::Stop);
  c.Method("Clear", &ParticleSystem::Clear);
  c.Method("Emit", &ParticleSystem::Emit);
}

// ---------------------------------------------------------------------------
// [SECTION] The system: one phase hook and one draw source for all emitters

namespace {

// The list holds non-owning pointers. An emitter that leaves during a pass is nulled, so readers
// must skip null entries.
class ParticleDraws : public DrawSource {
 public:
  std::vector<ParticleSystem*> list;
  int hook = 0;
  bool running = false;

  void CollectDraws(const RenderView& view, DrawList& out) override {
    for (ParticleSystem* ps : list)
      if (ps) ps->CollectDraws(view, out);
  }
};

ParticleDraws& Sys() {
  static ParticleDraws s;
  return s;
}

// Adding is idempotent, so asking the current renderer every frame finds a
// renderer made after the emitters, and never touches one that went away.
void AttachToRenderer(ParticleDraws& s) {
  if (Renderer* r = Renderer::Current()) r->AddDrawSource(&s);
}

void Compact(ParticleDraws& s) {
  std::erase(s.list, nullptr);
  if (!s.list.empty()) return;
  if (s.hook && Engine::Exists()) Engine::Get().RemovePhaseHook(s.hook);
  // Forgotten even when the engine is already gone, so that an emitter enabled under a later
  // engine installs its own hook.
  s.hook = 0;
  if (Renderer* r = Renderer::Current()) r->RemoveDrawSource(&s);
}

void RunParticles() {
  ParticleDraws& s = Sys();
  AttachToRenderer(s);
  const TimeState& t = Time();
  s.running = true;
  // Emitters enabled during the pass land beyond n and are first simulated in the next frame.
  const size_t n = s.list.size();
  for (size_t i = 0; i < n; ++i)
    if (ParticleSystem* ps = s.list[i]) ps->Simulate(ps->useUnscaledTime ? t.unscaledDeltaTime : t.deltaTime);
  s.running = false;
  Compact(s);
}

// After the animators (order 0), which may move emitters.
constexpr int kParticleHookOrder = 100;

}  // namespace

void ParticleSystem::Awake() {
  // Seeds already here so that an Emit before the first Play also repeats for a fixed seed.
  if (seed != 0) rng_ = static_cast<uint64_t>(seed) * 0x9E3779B97F4A7C15ull + 1;
}

void ParticleSystem::OnEnable() {
  ParticleDraws& s = Sys();
  if (!registered_) {
    s.list.push_back(this);
    registered_ = true;
  }
  if (!s.hook) s.hook = Engine::Get().AddPhaseHook(Phase::Animation, RunParticles, kParticleHookOrder);
  AttachToRenderer(s);
  // Runs on each enabling, not just the first, so an emitter that is switched off and on starts
  // again.
  if (playOnAwake) Play();
}

// Live particles vanish at once, unlike with Stop. The registered_ flag makes a second call, such
// as the one from OnDestroy, leave the list alone.
void ParticleSystem::OnDisable() {
  ParticleDraws& s = Sys();
  if (registered_) {
    for (auto& p : s.list)
      if (p == this) p = nullptr;
    registered_ = false;
    if (!s.running) Compact(s);
  }
  playing_ = false;
  count_ = 0;
}

void ParticleSystem::OnDestroy() { OnDisable(); }

// ---------------------------------------------------------------------------
// [SECTION] Simulation

float ParticleSystem::Rand01() {
  // xorshift64*: fast, and deterministic per seed.
  rng_ ^= rng_ >> 12;
  // The state must not be zero, since the shifts would then yield zero for ever.
  rng_ ^= rng_ << 25;
  rng_ ^= rng_ >> 27;
  // The shift leaves the top 24 bits, which a float holds exactly, and dividing by 2^24 gives a
  // value from 0 up to but not including 1.
  return static_cast<float>((rng_ * 0x2545F4914F6CDD1Dull) >> 40) * (1.0f / 16777216.0f);
}

// Restarts the cycle and the random sequence but keeps live particles. With a fixed seed each Play
// draws the same numbers again; with seed 0 a new start comes from the engine.
void ParticleSystem::Play() {
  if (seed == 0 && Engine::Exists())
    rng_ = static_cast<uint64_t>(Engine::Get().RandomRange(1, 0x7FFFFFFF)) * 0x9E3779B97F4A7C15ull + 1;
  else if (seed != 0)
    rng_ = static_cast<uint64_t>(seed) * 0x9E3779B97F4A7C15ull + 1;
  playing_ = true;
  cycleTime_ = 0.0f;
  emitCarry_ = 0.0f;
  emitted_ = 0;
  // Bursts at time 0 go out at once.
  for (const ParticleBurst& b : bursts)
    if (b.time <= 0.0f) Spawn(b.count);
}

void ParticleSystem::Stop() { playing_ = false; }

void ParticleSystem::Clear() { count_ = 0; }

void ParticleSystem::Emit(int n) { Spawn(std::max(0, n)); }

void ParticleSystem::Spawn(int n) {
  // Clips to the free room: with maxParticles 1000 and 990 alive, a request for 30 yields 10.
  // emitted_ counts those 10 and not the 30.
  n = std::min(n, std::max(0, maxParticles) - count_);
  if (n <= 0) return;
  const size_t need = static_cast<size_t>(count_ + n);
  if (p_.x.size() < need) {
    // At least doubles, so steady emission rarely reallocates. All arrays grow together, which is
    // why the size of p_.x can stand for the others.
    const size_t cap = std::max(need, p_.x.size() * 2);
    for (auto* v : {&p_.x, &p_.y, &p_.vx, &p_.vy, &p_.age, &p_.life, &p_.size, &p_.rot, &p_.spin}) v->resize(cap);
    p_.color.resize(cap);
  }
  // Where and which way, in the chosen space.
  Vec2 origin{};
  float turn = 0.0f;
  // Local particles keep origin and turn at zero here, because drawing applies the emitter's
  // transform; doing it here as well would apply it twice.
  if (space == ParticleSpace::World) {
    origin = transform().position().xy();
    turn = transform().rotation();
  }
  const int colors = static_cast<int>(startColors.size());
  for (int k = 0; k < n; ++k) {
    const int i = count_++;
    // The square root spreads particles evenly over the disc; a plain random radius would crowd
    // them at the centre. The random draws in this loop follow a fixed order, and changing it
    // changes what a given seed produces.
    float r = shapeRadius > 0.0f ? shapeRadius * std::sqrt(Rand01()) : 0.0f;
    float a = Rand01() * 2.0f * kPi;
    p_.x[i] = origin.x + r * std::cos(a);
    p_.y[i] = origin.y + r * std::sin(a);
    float dir = (direction + turn + (Rand01() - 0.5f) * spread) * kDeg2Rad;
    float s = Range(speed);
    p_.vx[i] = std::cos(dir) * s;
    p_.vy[i] = std::sin(dir) * s;
    p_.age[i] = 0.0f;
    // The floor keeps age / life from dividing by zero.
    p_.life[i] = std::max(1e-4f, Range(lifetime));
    p_.size[i] = Range(size);
    p_.rot[i] = Range(rotation);
    p_.spin[i] = Range(angularVelocity);
    // Stores an index into startColors, not the colour. The min keeps a product rounded up to the
    // count within range.
    p_.color[i] = static_cast<uint16_t>(colors > 1 ? std::min(colors - 1, static_cast<int>(Rand01() * colors)) : 0);
  }
  emitted_ += n;
}

// Fills the gap with the last live particle: with 5 alive, killing 1 copies slot 4 into slot 1 and
// leaves 4. i must be below count_.
void ParticleSystem::Kill(int i) {
  const int last = --count_;
  if (i == last) return;
  p_.x[i] = p_.x[last];
  p_.y[i] = p_.y[last];
  p_.vx[i] = p_.vx[last];
  p_.vy[i] = p_.vy[last];
  p_.age[i] = p_.age[last];
  p_.life[i] = p_.life[last];
  p_.size[i] = p_.size[last];
  p_.rot[i] = p_.rot[last];
  p_.spin[i] = p_.spin[last];
  p_.color[i] = p_.color[last];
}

void ParticleSystem::Simulate(float dt) {
  if (dt <= 0.0f) return;
  // Age, move, and drop the dead (swap with the last; order does not matter
  // within one emitter's draw).
  const float gx = gravity.x, gy = gravity.y;
  // Exponential decay makes the damping independent of the step size: two half steps multiply to
  // the same factor as one whole step.
  const float damp = drag > 0.0f ? std::exp(-drag * dt) : 1.0f;
  for (int i = 0; i < count_;) {
    float age = p_.age[i] + dt;
    if (age >= p_.life[i]) {
      Kill(i);
      // Stays at i, because the slot now holds the former last particle, which has not been
      // stepped yet.
      continue;
    }
    p_.age[i] = age;
    // Exact for constant gravity over the step.
    p_.x[i] += p_.vx[i] * dt + 0.5f * gx * dt * dt;
    p_.y[i] += p_.vy[i] * dt + 0.5f * gy * dt * dt;
    p_.vx[i] = (p_.vx[i] + gx * dt) * damp;
    p_.vy[i] = (p_.vy[i] + gy * dt) * damp;
    p_.rot[i] += p_.spin[i] * dt;
    ++i;
  }
  // Placed after the movement, so live particles finish after Stop, and new ones are not aged in
  // the step that emits them.
  if (!playing_) return;
  // Emission over this step, then bursts whose time the cycle passed.
  const float cycle = std::max(duration, 1e-3f);
  float t0 = cycleTime_;
  float left = dt;
  // Splits the step at cycle ends. With a cycle of 1, cycleTime_ at 0.9 and dt = 0.3, it runs 0.1
  // to the end and 0.2 into the next cycle. The lower bound on cycle keeps a zero duration from
  // looping without progress.
  while (left > 0.0f && playing_) {
    const float step = std::min(left, cycle - t0);
    // Fractions carry over: at rate 10 and steps of 0.016 each adds 0.16, so the seventh reaches
    // 1.12, emits one particle and keeps 0.12.
    emitCarry_ += rate * step;
    const int n = static_cast<int>(emitCarry_);
    emitCarry_ -= static_cast<float>(n);
    Spawn(n);
    // Bursts fire in (t0, t1], so one on a step boundary goes out once. Those at time 0 fall
    // outside this span and are emitted by Play and at the wrap below.
    const float t1 = t0 + step;
    for (const ParticleBurst& b : bursts)
      if (b.time > t0 && b.time <= t1) Spawn(b.count);
    left -= step;
    t0 = t1;
    if (t0 >= cycle) {
      if (!loop) {
        playing_ = false;
        break;
      }
      t0 = 0.0f;
      for (const ParticleBurst& b : bursts)
        if (b.time <= 0.0f) Spawn(b.count);
    }
  }
  cycleTime_ = t0;
}

namespace {
Color Gradient(const std::vector<Color>& keys, float t) {
  if (keys.empty()) return Color::White();
  if (keys.size() == 1) return keys[0];
  const float x = Clamp01(t) * static_cast<float>(keys.size() - 1);
  // With three keys and t = 0.75, x is 1.5, halfway between keys 1 and 2. The min keeps t = 1 in
  // the last segment, where i + 1 is still a valid key.
  const size_t i = std::min(static_cast<size_t>(x), keys.size() - 2);
  return Color::Lerp(keys[i], keys[i + 1], x - static_cast<float>(i));
}
}  // namespace

Vec2 ParticleSystem::ParticlePosition(int i) const {
  Vec2 p{p_.x[i], p_.y[i]};
  if (space == ParticleSpace::Local) return transform().TransformPoint({p.x, p.y, 0}).xy();
  return p;
}

// Leaves out the emitter's scale, which CollectDraws applies for local particles.
float ParticleSystem::ParticleSize(int i) const {
  return p_.size[i] * Lerp(sizeOverLife.x, sizeOverLife.y, p_.age[i] / p_.life[i]);
}

Color ParticleSystem::ParticleColor(int i) const {
  const Color start = startColors.empty() ? Color::White() : startColors[p_.color[i]];
  return start * Gradient(colorOverLife, p_.age[i] / p_.life[i]);
}

// ---------------------------------------------------------------------------
// [SECTION] Drawing

void ParticleSystem::CollectDraws(const RenderView& view, DrawList& out) {
  if (count_ == 0) return;
  DrawItem item;
  item.layer = SortingLayerIndex(sortingLayer);
  if (!view.ShowsLayer(item.layer)) return;
  item.order = sortingOrder;
  if (!sprite.empty()) {
    // Rasterised at the particles' typical size on this output, so that the
    // drawn quads scale the picture little (sharper, and cheaper for a
    // software rasteriser); again when the output resolution changes.
    const int px = std::clamp(static_cast<int>(std::lround(view.pixelsPerUnit * 0.5f * (size.x + size.y))), 4, 256);
    // At 100 pixels per unit and sizes from 0.2 to 0.4, px is 100 * 0.5 * 0.6 = 30. The sprite is
    // loaded again only when this number changes.
    if (px != spritePx_) {
      spritePx_ = px;
      spriteCache_ = LoadSvgSpriteOrPlaceholder(sprite, px, static_cast<float>(px));
    }
  }
  if (spriteCache_) {
    item.texture = spriteCache_->GetTexture().get();
    const Rect& r = spriteCache_->GetRect();
    const float tw = static_cast<float>(item.texture->Width()), th = static_cast<float>(item.texture->Height());
    // Turns the sprite's pixel rectangle into texture fractions, in the same order as the corners
    // below.
    item.uv[0] = {r.x / tw, r.y / th};
    item.uv[1] = {r.xMax() / tw, r.y / th};
    item.uv[2] = {r.xMax() / tw, r.yMax() / th};
    item.uv[3] = {r.x / tw, r.yMax() / th};
  }
  const bool local = space == ParticleSpace::Local;
  const Affine2 m = local ? transform().WorldMatrix() : Affine2{};
  const float localTurn = local ? transform().rotation() : 0.0f;
  // The root of the determinant gives one uniform factor, so a scale of 2 by 8 enlarges particles
  // by 4 and they stay square. The absolute value covers mirrored emitters.
  const float localScale = local ? std::sqrt(std::fabs(m.a * m.d - m.b * m.c)) : 1.0f;
  const Rect wr = view.worldRect;
  for (int i = 0; i < count_; ++i) {
    Vec2 c{p_.x[i], p_.y[i]};
    if (local) c = m.Apply({c.x, c.y, 0}).xy();
    const float h = 0.5f * ParticleSize(i) * localScale;
    if (c.x + h < wr.x || c.x - h > wr.xMax() || c.y + h < wr.y || c.y - h > wr.yMax()) continue;
    const float a = (p_.rot[i] + localTurn) * kDeg2Rad;
    // Both terms already include the half size h. At angle 0 they are h and 0, and the corners
    // reduce to the centre plus or minus h.
    const float cs = std::cos(a) * h, sn = std::sin(a) * h;
    // Corners bl, br, tr, tl of a square turned by a.
    item.corners[0] = {c.x - cs + sn, c.y - sn - cs};
    item.corners[1] = {c.x + cs + sn, c.y + sn - cs};
    item.corners[2] = {c.x + cs - sn, c.y + sn + cs};
    item.corners[3] = {c.x - cs - sn, c.y - sn + cs};
    item.color = ParticleColor(i);
    out.Add(item);
  }
}

}  // namespace eng
