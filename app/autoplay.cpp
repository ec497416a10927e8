#include "app/autoplay.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <sstream>

#include "app/autoplay_finger.h"
#include "app/autoplay_screen.h"
#include "app/options.h"
#include "app/platform_sdl.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/ui/event_system.h"

namespace autoplay {

// [SECTION] Driver

Driver::~Driver() {
  if (hook_ >= 0 && eng::Engine::Exists()) engine_.RemovePhaseHook(hook_);
}

void Driver::Install() {
  if (hook_ < 0) hook_ = engine_.AddPhaseHook(eng::Phase::Input, [this] { Tick(); }, kHookOrder);
}

void Driver::RunEnded(const std::string& why) {
  if (outcome_ == Outcome::Running) Fail("autoplay: FAILED: the run ended (" + why + ") before the plan did");
}

void Driver::Fail(const std::string& message) {
  if (outcome_ != Outcome::Running) return;
  outcome_ = Outcome::Failed;
  failure_ = message;
  LOG_ERROR(message);
  engine_.Quit();
}

void Driver::Pass(const std::string& message) {
  if (outcome_ != Outcome::Running) return;
  outcome_ = Outcome::Passed;
  LOG_INFO(message);
  engine_.Quit();
}

// [SECTION] PlanBot

namespace {

using eng::Vec2;

std::string Seconds(double s) {
  std::ostringstream os;
  os.precision(3);
  os << s;
  return os.str();
}

// A target counts as settled once its centre and alpha held still for this
// long (a pop-up that scales or fades in is tapped when it has arrived, as
// a child would); breathing buttons keep their centre and settle at once.
constexpr double kSettleSeconds = 0.1;
constexpr int kSettleFrames = 3;
constexpr float kSettlePx = 2.0f;
constexpr float kSettleAlpha = 0.02f;
// Jitter around a point given as a fraction of the view.
constexpr float kPointJitterPx = 4.0f;

class PlanBot final : public Driver {
 public:
  PlanBot(eng::Engine& engine, Plan plan, uint64_t seed)
      : Driver(engine), plan_(std::move(plan)), fingers_(seed), seed_(seed) {
    stack_.push_back({&plan_.steps, 0, nullptr, 0, 0.0});
  }

  void Tick() override {
    if (outcome() != Outcome::Running) return;
    const double now = engine_.time().unscaledTime;
    if (fingers_.busy()) {
      fingers_.Frame(now);
      if (!fingers_.busy()) {
        // The gesture was the step; a scroll looks again after each swipe.
        if (cur_ && cur_->kind == Step::Kind::ScrollTo) tracks_.assign(cur_->spots.size(), Track{});
        else cur_ = nullptr;
      }
      return;
    }
    if (!CheckLoops(now)) return;
    if (!cur_ && !NextStep(now)) {
      Pass("autoplay: plan " + plan_.name + " done (" + std::to_string(started_) + " steps, " + Seconds(now) + " s)");
      return;
    }
    Poll(now);
  }

  void RunEnded(const std::string& why) override {
    fingers_.LiftAll();
    if (outcome() == Outcome::Running)
      Fail("autoplay: FAILED: the run ended (" + why + ") at " + Where() + " in scene " + Scene());
  }

 private:
  struct Level {
    const std::vector<Step>* steps;
    size_t next;
    const Step* loop;  // nullptr at the top level
    int iteration;
    double started;
  };
  struct Track {
    Vec2 center;
    float alpha = -1.0f;
    double since = 0.0;
    int frames = 0;
  };

  std::string Scene() const {
    const std::string& s = engine_.activeSceneName();
    return s.empty() ? "(none)" : s;
  }
  std::string Where() const { return cur_ ? cur_->where + " (" + cur_->Describe() + ")" : "the end of a loop"; }

  // Ends the loops whose scene came, and fails a loop that ran past its
  // timeout. False when the run failed.
  bool CheckLoops(double now) {
    const std::string& scene = engine_.activeSceneName();
    for (size_t i = 0; i < stack_.size(); ++i) {
      const Step* loop = stack_[i].loop;
      if (!loop) continue;
      if (!loop->scene.empty() && Substitute(loop->scene, picks_) == scene) {
        LOG_INFO("autoplay: reached " << scene << ", leaving " << loop->where << " (" << loop->Describe() << ")");
        stack_.resize(i);
        cur_ = nullptr;
        return true;
      }
      if (loop->timeout > 0 && now - stack_[i].started > loop->timeout) {
        Fail("autoplay: FAILED: " + loop->where + " (" + loop->Describe() + ") still looping after " +
             Seconds(loop->timeout) + " s in scene " + Scene());
        return false;
      }
    }
    return true;
  }

  bool NextStep(double now) {
    while (!stack_.empty()) {
      Level& level = stack_.back();
      if (level.next >= level.steps->size()) {
        if (!level.loop) {
          stack_.pop_back();
          continue;
        }
        ++level.iteration;
        if (level.loop->times && level.iteration >= level.loop->times) {
          stack_.pop_back();
          continue;
        }
        level.next = 0;
      }
      const Step& s = (*level.steps)[level.next++];
      ++started_;
      if (s.kind == Step::Kind::Repeat) {
        LOG_INFO("autoplay: " << s.Describe());
        stack_.push_back({&s.body, 0, &s, 0, now});
        continue;
      }
      resolved_ = Resolve(s);
      cur_ = &resolved_;
      stepStart_ = now;
      tracks_.assign(s.spots.size(), Track{});
      why_.clear();
      swipes_ = 0;
      if (s.kind != Step::Kind::Log) LOG_INFO("autoplay: " << cur_->Describe());
      return true;
    }
    return false;
  }

  // Feeds one look at a target into its track; true once its centre and
  // alpha have held still long enough.
  static bool Settled(Track& t, Vec2 c, float alpha, double now) {
    if (t.alpha < 0 || std::abs(c.x - t.center.x) > kSettlePx || std::abs(c.y - t.center.y) > kSettlePx ||
        std::abs(alpha - t.alpha) > kSettleAlpha) {
      t.center = c;
      t.alpha = alpha;
      t.since = now;
      t.frames = 0;
    }
    ++t.frames;
    return t.frames >= kSettleFrames && now - t.since >= kSettleSeconds;
  }

  // The step with every ${name} replaced by its pick.
  Step Resolve(const Step& s) const {
    Step r = s;
    r.body.clear();  // loops are never current; their bodies stay in the plan
    r.scene = Substitute(s.scene, picks_);
    if (s.kind != Step::Kind::Choose) r.text = Substitute(s.text, picks_);
    for (Spot& sp : r.spots) sp.path = Substitute(sp.path, picks_);
    return r;
  }

  // scrollTo: true when the target stands settled at the view's centre along
  // the view's long axis; otherwise starts a swipe when one can land (why_
  // says what it waits for). The swipe moves the content by the target's
  // distance from the centre, at most 40 % of the view, starting off-centre
  // on the side the content moves away from, so it never presses what stands
  // at the centre (a row's active handle).
  bool ScrollStep(const Step& s, double now) {
    Sighting view = Look(engine_, s.spots[1].path);
    if (!view.shown) {
      why_ = s.spots[1].path + " is " + view.why;
      tracks_[0] = Track{};
      return false;
    }
    Sighting target = Look(engine_, s.spots[0].path);
    if (!target.placed) {
      why_ = s.spots[0].path + " is " + target.why;
      tracks_[0] = Track{};
      return false;
    }
    const bool across = view.whole.width >= view.whole.height;
    const Vec2 tc = target.whole.center(), vc = view.rect.center();
    const float off = across ? tc.x - vc.x : tc.y - vc.y;
    const float size = across ? target.whole.width : target.whole.height;
    const float span = across ? view.rect.width : view.rect.height;
    const std::string far = std::to_string(static_cast<int>(off)) + " px from the centre after " +
                            std::to_string(swipes_) + " swipes";
    if (!Settled(tracks_[0], tc, target.alpha, now)) {
      why_ = s.spots[0].path + " is still moving, " + far;
      return false;
    }
    if (std::abs(off) <= std::max(4.0f, 0.1f * size)) return true;
    const float d = std::clamp(-off, -0.4f * span, 0.4f * span);  // how far the content should move
    const float side = (d < 0 ? 0.3f : -0.3f) * span;
    Vec2 from = vc, to = vc;
    (across ? from.x : from.y) += side;
    (across ? to.x : to.y) += side + d;
    std::string covered;
    if (!Reaches(view.object, from, &covered)) {
      why_ = s.spots[1].path + (covered.empty() ? " takes no touch" : " is covered by " + covered);
      return false;
    }
    ++swipes_;
    why_ = s.spots[0].path + " is " + far;
    fingers_.Drag(from, [to](Vec2& out) { out = to; return true; }, s.seconds);
    fingers_.Frame(now);
    return false;
  }

  // Where a finger should land for spot i now, or nullopt (with why_ set)
  // while the target is not there, not settled, or covered.
  std::optional<Vec2> Ready(size_t i, double now, bool needReach) {
    const Spot& spot = cur_->spots[i];
    if (spot.path.empty()) {
      Vec2 p = ViewPoint(spot.point);
      return Vec2{p.x + fingers_.Uniform(-kPointJitterPx, kPointJitterPx),
                  p.y + fingers_.Uniform(-kPointJitterPx, kPointJitterPx)};
    }
    Sighting s = Look(engine_, spot.path);
    Track& t = tracks_[i];
    if (!s.shown) {
      why_ = spot.path + " is " + s.why;
      t = Track{};
      return std::nullopt;
    }
    Vec2 c = s.rect.center();
    if (!Settled(t, c, s.alpha, now)) {
      why_ = spot.path + " is still moving";
      return std::nullopt;
    }
    if (!needReach) return c;
    Vec2 aim = fingers_.Aim(s.rect);
    std::string covered;
    if (Reaches(s.object, aim, &covered)) return aim;
    if (Reaches(s.object, c, &covered)) return c;
    why_ = spot.path + (covered.empty() ? " takes no touch at its centre" : " is covered by " + covered);
    return std::nullopt;
  }

  void Poll(double now) {
    const Step& s = *cur_;
    bool done = false;
    switch (s.kind) {
      case Step::Kind::WaitScene:
        done = engine_.activeSceneName() == s.scene;
        if (!done) why_ = "the scene is " + Scene();
        break;
      case Step::Kind::WaitVisible:
        done = Ready(0, now, s.reachable).has_value();
        break;
      case Step::Kind::WaitHidden: {
        Sighting sg = Look(engine_, s.spots[0].path);
        done = !sg.shown;
        if (!done) why_ = s.spots[0].path + " is still shown";
        break;
      }
      case Step::Kind::Tap:
        if (auto p = Ready(0, now, true)) {
          fingers_.Tap(*p);
          fingers_.Frame(now);
          return;
        }
        break;
      case Step::Kind::Hold: {
        std::vector<Vec2> points;
        for (size_t i = 0; i < s.spots.size(); ++i)
          if (auto p = Ready(i, now, true)) points.push_back(*p);
        if (points.size() == s.spots.size()) {
          fingers_.Hold(points, s.seconds);
          fingers_.Frame(now);
          return;
        }
        break;
      }
      case Step::Kind::Drag: {
        auto from = Ready(0, now, true);
        std::optional<Vec2> to;
        if (from) {
          const Spot& dest = s.spots[1];
          if (dest.path.empty()) {
            to = ViewPoint(dest.point);
          } else if (Sighting sg = Look(engine_, dest.path); sg.shown) {
            to = sg.rect.center();
          } else {
            why_ = dest.path + " is " + sg.why;
          }
        }
        if (from && to) {
          Vec2 end = *to;
          std::string destPath = s.spots[1].path;
          eng::Engine* engine = &engine_;
          fingers_.Drag(*from, [engine, destPath, end](Vec2& out) {
            if (destPath.empty()) {
              out = end;
              return true;
            }
            Sighting sg = Look(*engine, destPath);
            if (!sg.shown) return false;
            out = sg.rect.center();
            return true;
          }, s.seconds);
          fingers_.Frame(now);
          return;
        }
        break;
      }
      case Step::Kind::Back:
        eng::ui::QueueBackKey();
        done = true;
        break;
      case Step::Kind::Background:
      case Step::Kind::Foreground:
        // As the phone's system does it: the app's events, seen by this
        // frame's platform pump (the store flushes there).
        PostAppLifecycle(s.kind == Step::Kind::Background);
        done = true;
        break;
      case Step::Kind::Wait:
        done = now - stepStart_ >= s.seconds;
        break;
      case Step::Kind::Log:
        LOG_INFO("autoplay: " << s.text);
        done = true;
        break;
      case Step::Kind::Repeat:
        done = true;  // never current: NextStep opens loops
        break;
      case Step::Kind::Choose: {
        const std::string& pick = s.choices[ChoiceIndex(seed_, s.choices.size())];
        picks_[s.text] = pick;
        LOG_INFO("autoplay: chose " << s.text << " = " << pick << " (seed " << seed_ << ")");
        done = true;
        break;
      }
      case Step::Kind::ScrollTo:
        done = ScrollStep(s, now);
        if (fingers_.busy()) return;
        break;
    }
    if (done) {
      cur_ = nullptr;
      return;
    }
    if (now - stepStart_ >= s.timeout) {
      std::string msg = s.where + " (" + s.Describe() + ") timed out after " + Seconds(s.timeout) + " s in scene " +
                        Scene() + (why_.empty() ? "" : ": " + why_);
      if (s.optional) {
        LOG_INFO("autoplay: skipped optional " << msg);
        cur_ = nullptr;
        return;
      }
      Fail("autoplay: FAILED: " + msg);
    }
  }

  Plan plan_;
  Fingers fingers_;
  uint64_t seed_;
  Choices picks_;
  Step resolved_;  // the current step, names replaced (cur_ points here)
  int swipes_ = 0;
  std::vector<Level> stack_;
  const Step* cur_ = nullptr;
  double stepStart_ = 0.0;
  std::vector<Track> tracks_;
  std::string why_;
  int started_ = 0;
};

}  // namespace

std::unique_ptr<Driver> MakePlanBot(eng::Engine& engine, Plan plan, uint64_t seed) {
  return std::make_unique<PlanBot>(engine, std::move(plan), seed);
}

std::unique_ptr<Driver> StartAutoplay(eng::Engine& engine, const RunOptions& options, std::string& err) {
  const uint64_t seed = options.seedSet ? options.seed : 1;
  if (options.autoplay == "monkey") {
    MonkeyOptions m;
    if (options.events > 0) m.events = options.events;
    m.seed = seed;
    return MakeMonkey(engine, m);
  }
  auto plan = LoadPlan(options.autoplay, err);
  if (!plan) return nullptr;
  return MakePlanBot(engine, std::move(*plan), seed);
}

}  // namespace autoplay
