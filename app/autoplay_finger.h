#pragma once
// A child's fingers: gestures turned into raw pointer events, frame by frame,
// queued with ui::QueuePointerEvent exactly as the platform layer queues real
// touches (finger ids 0 and 1, screen pixels, origin lower-left).
//
// - tap: down, 2 to 4 frames, up (a finger rests on the glass for a moment);
// - hold: down, a wobble of at most kHoldWobblePx (under the event system's
//   drag threshold, so a hold never turns into a drag) until the seconds
//   pass, up; one or two fingers;
// - drag: down, two still frames (the press lands before the finger moves),
//   eased motion (smoothstep) over the seconds with a slight sideways bow and
//   a pixel of tremor, two still frames at the end, up.
// Every random choice comes from the generator seeded with --seed, so a run
// with a fixed frame time repeats exactly.
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/random.h"

namespace autoplay {

constexpr float kHoldWobblePx = 3.0f;

class Fingers {
 public:
  explicit Fingers(uint64_t seed) : rng_(seed) {}

  // The same draws on every standard library (engine/core/random.h).
  float Uniform(float lo, float hi) { return eng::RandomFloat(rng_, lo, hi); }
  int UniformInt(int lo, int hiInclusive) { return eng::RandomInt(rng_, lo, hiInclusive + 1); }

  // A point a finger aimed at the rect lands on: near the centre, off by up
  // to a fifth of the half-size (at most 12 px), inside the rect.
  eng::Vec2 Aim(const eng::Rect& r);

  // Gestures start at the next Frame() call. Starting one while another runs
  // replaces it (its fingers are lifted first).
  void Tap(eng::Vec2 p, int finger = 0);
  void Hold(std::vector<eng::Vec2> points, double seconds);
  // `to` is asked every frame (a target may move); it returns false when the
  // target is gone, and the finger heads for the last point it knew.
  void Drag(eng::Vec2 from, std::function<bool(eng::Vec2&)> to, double seconds);

  // Advances the gesture by one frame at unscaled time `now`, queueing this
  // frame's events. Call once per frame before input is sampled.
  void Frame(double now);
  bool busy() const { return kind_ != Kind::None; }
  // Lifts every finger that is down (a failing run leaves nothing pressed).
  void LiftAll();
  // Fingers down right now.
  int down() const { return static_cast<int>(down_.size()); }

 private:
  enum class Kind { None, Tap, Hold, Drag };
  struct Touch { int id; eng::Vec2 start, at; };

  void Down(int id, eng::Vec2 p);
  void Move(int id, eng::Vec2 p);
  void Up(int id, eng::Vec2 p);
  void Begin(Kind k);

  std::mt19937_64 rng_;
  Kind kind_ = Kind::None;
  int frame_ = 0;            // frames of the gesture run so far
  double start_ = -1.0;      // unscaled time of the gesture's first frame (motion start for drags)
  std::vector<Touch> down_;  // fingers down
  std::vector<eng::Vec2> points_;
  int tapFrames_ = 3;
  int tapFinger_ = 0;
  double seconds_ = 0.0;
  eng::Vec2 from_, to_;
  std::function<bool(eng::Vec2&)> target_;
  float bow_ = 0.0f;         // sideways offset at mid-drag, pixels
  int stage_ = 0;            // drag: 0 settle, 1 moving, 2 resting at the end
  int stageFrame_ = 0;
};

}  // namespace autoplay
