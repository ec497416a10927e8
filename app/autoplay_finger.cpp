/*
 * Turns one tap, hold or drag at a time into queued pointer events. A gesture call only stores
 * parameters and resets counters through Begin; Frame then emits the events, one frame per call,
 * until the kind returns to None. The list of touches that are down links the two: Down adds to
 * it, Move updates it, and Up and LiftAll empty it.
 */
#include "app/autoplay_finger.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/event_system.h"

namespace autoplay {
namespace {

using eng::Vec2;

float Smoothstep(float u) { return u * u * (3.0f - 2.0f * u); }

}  // namespace

Vec2 Fingers::Aim(const eng::Rect& r) {
  // A 200 px wide rect gives min(20, 12) = 12 px of jitter, a 50 px one gives 5.
  float jx = std::min(r.width * 0.1f, 12.0f), jy = std::min(r.height * 0.1f, 12.0f);
  Vec2 c = r.center();
  return {c.x + (jx > 0 ? Uniform(-jx, jx) : 0.0f), c.y + (jy > 0 ? Uniform(-jy, jy) : 0.0f)};
}

void Fingers::Down(int id, Vec2 p) {
  eng::ui::QueuePointerEvent({eng::ui::RawPointerKind::Down, id, eng::PointerButton::Left, p});
  down_.push_back({id, p, p});
}

void Fingers::Move(int id, Vec2 p) {
  eng::ui::QueuePointerEvent({eng::ui::RawPointerKind::Move, id, eng::PointerButton::Left, p});
  for (Touch& t : down_)
    if (t.id == id) t.at = p;
}

void Fingers::Up(int id, Vec2 p) {
  eng::ui::QueuePointerEvent({eng::ui::RawPointerKind::Up, id, eng::PointerButton::Left, p});
  down_.erase(std::remove_if(down_.begin(), down_.end(), [id](const Touch& t) { return t.id == id; }), down_.end());
}

// Each Up erases the front entry, which ends the loop, and releases the finger where it last was.
void Fingers::LiftAll() {
  while (!down_.empty()) Up(down_.front().id, down_.front().at);
  kind_ = Kind::None;
}

void Fingers::Begin(Kind k) {
  // Lifting first queues the old gesture's Up before a new Down can reuse the same finger id.
  LiftAll();
  kind_ = k;
  frame_ = 0;
  start_ = -1.0;
  stage_ = 0;
  stageFrame_ = 0;
}

void Fingers::Tap(Vec2 p, int finger) {
  Begin(Kind::Tap);
  points_ = {p};
  tapFrames_ = UniformInt(2, 4);
  tapFinger_ = finger;
}

void Fingers::Hold(std::vector<Vec2> points, double seconds) {
  Begin(Kind::Hold);
  points_ = std::move(points);
  seconds_ = seconds;
}

void Fingers::Drag(Vec2 from, std::function<bool(Vec2&)> to, double seconds) {
  Begin(Kind::Drag);
  from_ = from;
  // If the target is already gone at the start, the stroke has zero length and stays at the press
  // point.
  to_ = from;
  target_ = std::move(to);
  if (target_) target_(to_);
  // The floor keeps the division by the duration in Frame away from zero.
  seconds_ = std::max(seconds, 0.05);
  // A finger bows a little to one side on a long stroke.
  float len = std::hypot(to_.x - from_.x, to_.y - from_.y);
  // A 300 px stroke bows at most 12 px; the 16 px cap applies from 400 px.
  bow_ = Uniform(-1.0f, 1.0f) * std::min(len * 0.04f, 16.0f);
}

void Fingers::Frame(double now) {
  switch (kind_) {
    case Kind::None:
      return;
    case Kind::Tap:
      if (frame_ == 0) Down(tapFinger_, points_[0]);
      if (frame_ == tapFrames_) {
        Up(tapFinger_, points_[0]);
        kind_ = Kind::None;
      }
      break;
    case Kind::Hold:
      if (frame_ == 0) {
        for (size_t i = 0; i < points_.size(); ++i) Down(static_cast<int>(i), points_[i]);
        start_ = now;
        break;
      }
      if (now - start_ >= seconds_) {
        LiftAll();
        break;
      }
      for (size_t i = 0; i < down_.size(); ++i) {
        // Wobble is measured from the press point, not the last position, so it cannot add up to a
        // drift.
        Vec2 p{down_[i].start.x + Uniform(-kHoldWobblePx, kHoldWobblePx),
               down_[i].start.y + Uniform(-kHoldWobblePx, kHoldWobblePx)};
        Move(down_[i].id, p);
      }
      break;
    case Kind::Drag: {
      if (frame_ == 0) {
        Down(0, from_);
        break;
      }
      if (target_) {
        Vec2 t;
        // A failed lookup leaves the last known end point in place.
        if (target_(t)) to_ = t;
      }
      if (stage_ == 0) {  // the press settles
        if (++stageFrame_ >= 2) {
          stage_ = 1;
          start_ = now;
        }
        break;
      }
      if (stage_ == 1) {
        float u = static_cast<float>(std::clamp((now - start_) / seconds_, 0.0, 1.0));
        // The first moving frame is at u = 0 (time has not passed yet for the
        // motion); nudge it so every moving frame actually moves.
        if (u <= 0.0f) u = 0.02f;
        float e = Smoothstep(u);
        Vec2 d{to_.x - from_.x, to_.y - from_.y};
        float len = std::hypot(d.x, d.y);
        Vec2 side = len > 0 ? Vec2{-d.y / len, d.x / len} : Vec2{0, 0};
        float bow = bow_ * std::sin(3.14159265f * u);
        // With no tremor and the bow back at about zero, the last move lands on the target.
        float tremor = u < 1.0f ? 0.7f : 0.0f;
        Vec2 p{from_.x + d.x * e + side.x * bow + Uniform(-tremor, tremor),
               from_.y + d.y * e + side.y * bow + Uniform(-tremor, tremor)};
        Move(0, p);
        if (u >= 1.0f) {
          stage_ = 2;
          stageFrame_ = 0;
        }
        break;
      }
      if (++stageFrame_ >= 2) {
        Up(0, to_);
        kind_ = Kind::None;
      }
      break;
    }
  }
  ++frame_;
}

}  // namespace autoplay
