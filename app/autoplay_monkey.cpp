// The monkey: random touches until the event count is reached, failing on an
// error line in the log or a soft-lock.
//
// Soft-lock: for softLockSeconds of game time, or as long of real time (a
// game stuck at time scale 0 has no game time to count), no scene change
// and no input that got a visible response. An input counts as answered when both
//   (a) it reached something: the hit test at the press point finds a UI
//       handler (a button, a drag handler, a scroll view...) or no UI
//       element at all (the world, whose behaviours read the pointer
//       themselves); a touch that every time ends on a bare full-screen
//       image is the classic stuck input blocker; back presses count as
//       reaching the back stack (with a renderer: only the picture can tell);
//   (b) the picture changed: a 27 x 48 luminance thumbnail of the frame taken
//       just before the input differs from one taken as the finger lifts or
//       one taken kLookSeconds after that (without a renderer this half is
//       taken as true).
// Either signal alone misleads: idle animations change the picture with no
// input reaching anything, and a handler may swallow a touch and show
// nothing. A pop-up waiting for a choice is never flagged: the monkey taps its
// buttons (shown interactive objects) and they answer.
#include <algorithm>
#include <cmath>
#include <optional>
#include <sstream>

#include "app/autoplay.h"
#include "app/autoplay_finger.h"
#include "app/autoplay_screen.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/render/renderer.h"
#include "engine/ui/event_system.h"

namespace autoplay {
namespace {

using eng::Vec2;

constexpr int kThumbW = 27, kThumbH = 48;
constexpr double kLookSeconds = 0.5;     // unscaled seconds after an input before its answer is judged
constexpr float kThumbChange = 0.01f;    // a cell's mean luminance change (0..1) that counts as visible

std::vector<float> Thumbnail() {
  eng::Renderer* r = eng::Renderer::Current();
  if (!r) return {};
  eng::TexturePtr shot = r->Screenshot();
  if (!shot) return {};
  const int w = shot->Width(), h = shot->Height();
  std::vector<uint8_t> px = shot->GetPixelBytes();
  std::vector<float> sum(kThumbW * kThumbH, 0.0f);
  std::vector<int> count(kThumbW * kThumbH, 0);
  for (int y = 0; y < h; y += 2)
    for (int x = 0; x < w; x += 2) {
      const uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
      int cell = (y * kThumbH / h) * kThumbW + (x * kThumbW / w);
      sum[cell] += (0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2]) / 255.0f;
      ++count[cell];
    }
  for (size_t i = 0; i < sum.size(); ++i) sum[i] = count[i] ? sum[i] / count[i] : 0.0f;
  return sum;
}

bool Changed(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.empty() || b.empty() || a.size() != b.size()) return true;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::abs(a[i] - b[i]) > kThumbChange) return true;
  return false;
}

class Monkey final : public Driver {
 public:
  Monkey(eng::Engine& engine, const MonkeyOptions& o) : Driver(engine), o_(o), fingers_(o.seed) {
    // Count error lines while still printing them the way the log would.
    oldSink_ = eng::SetLogSink([this](eng::LogLevel level, std::string_view msg) {
      if (oldSink_) oldSink_(level, msg);
      else
        std::fprintf(stderr, "[%s] %.*s\n", eng::LogLevelName(level), static_cast<int>(msg.size()), msg.data());
      if (level == eng::LogLevel::Error && !reporting_ && firstError_.empty()) firstError_ = std::string(msg);
    });
    sceneListener_ = engine_.AddSceneLoadedListener([this](const std::string&) { Answered(); });
    Answered();
    LOG_INFO("autoplay: monkey, " << o_.events << " events, seed " << o_.seed);
  }

  ~Monkey() override {
    eng::SetLogSink(std::move(oldSink_));
    if (eng::Engine::Exists()) engine_.RemoveSceneLoadedListener(sceneListener_);
  }

  void Tick() override {
    if (outcome() != Outcome::Running) return;
    const double now = engine_.time().unscaledTime;
    if (!firstError_.empty()) {
      FailLoudly("autoplay: FAILED: monkey saw an error line after event " + std::to_string(made_) + " in scene " +
                 Scene() + ": " + firstError_);
      return;
    }
    const bool gameLock = engine_.time().time - answeredAt_ > o_.softLockSeconds;
    if (gameLock || now - answeredAtReal_ > o_.softLockSeconds) {
      FailLoudly("autoplay: FAILED: monkey soft-lock in scene " + Scene() + ": no scene change and no visible " +
                 "answer to input for " + std::to_string(static_cast<int>(o_.softLockSeconds)) + " s of " +
                 (gameLock ? "game" : "real") + " time (after event " + std::to_string(made_) + ")");
      return;
    }
    if (fingers_.busy()) {
      fingers_.Frame(now);
      if (!fingers_.busy()) {
        // The picture as the finger lifts shows short answers (a pressed
        // tint, a wobble) that are gone by the time the answer is judged.
        if (reached_) lifted_ = Thumbnail();
        judgeAt_ = now + kLookSeconds;
      }
      return;
    }
    if (judgeAt_ >= 0 && now >= judgeAt_) Judge();
    if (judgeAt_ >= 0 || now < nextAt_) return;
    if (made_ >= o_.events) {
      Pass("autoplay: monkey done, " + std::to_string(made_) + " events in " + std::to_string(static_cast<int>(now)) +
           " s, last scene " + Scene());
      return;
    }
    MakeEvent(now);
  }

  void RunEnded(const std::string& why) override {
    fingers_.LiftAll();
    if (outcome() != Outcome::Running) return;
    // The game quitting itself (exit confirmed) or --seconds ending the run
    // is not a fault of the game; say how far the monkey got.
    Pass("autoplay: monkey stopped (" + why + ") after " + std::to_string(made_) + " of " +
         std::to_string(o_.events) + " events in scene " + Scene());
  }

 private:
  std::string Scene() const {
    const std::string& s = engine_.activeSceneName();
    return s.empty() ? "(none)" : s;
  }

  // The failure line ends with the last few events, so a run can be read
  // without replaying it (the seed replays it exactly).
  void FailLoudly(const std::string& msg) {
    reporting_ = true;
    fingers_.LiftAll();
    std::string last;
    for (const std::string& r : recent_) last += (last.empty() ? "" : "; ") + r;
    Fail(msg + (last.empty() ? "" : " [last events: " + last + "]"));
    reporting_ = false;
  }

  void Judge() {
    judgeAt_ = -1.0;
    if (reached_ && ((!lifted_.empty() && Changed(before_, lifted_)) || Changed(before_, Thumbnail())))
      Answered();
    lifted_.clear();
  }

  Vec2 RandomPoint() {
    eng::Rect v = ViewRect();
    return {fingers_.Uniform(v.x + 2, v.xMax() - 2), fingers_.Uniform(v.y + 2, v.yMax() - 2)};
  }

  // Half the touches go at a shown interactive object that a touch at its
  // centre would reach, half anywhere. Only reachable ones: under an open
  // pop-up the buttons behind its dimmer are still shown, and aiming at them
  // would leave the pop-up's own buttons untouched for long enough to look
  // like a soft-lock (a child taps what can be tapped).
  Vec2 RandomSpot() {
    if (fingers_.Uniform(0, 1) < 0.5f) {
      std::vector<std::pair<eng::GameObject*, eng::Rect>> reachable;
      for (eng::GameObject* g : InteractiveObjects(engine_, o_.avoid)) {
        eng::Rect r = LookAt(g).rect;
        if (Reaches(g, r.center())) reachable.push_back({g, r});
      }
      if (!reachable.empty())
        return fingers_.Aim(reachable[fingers_.UniformInt(0, static_cast<int>(reachable.size()) - 1)].second);
    }
    return RandomPoint();
  }

  void MakeEvent(double now) {
    ++made_;
    reached_ = false;
    before_ = Thumbnail();
    float roll = fingers_.Uniform(0, 1);
    std::ostringstream what;
    // Whether the press finds a handler is judged by the hit test at the
    // press point, in the frame the press is dispatched.
    if (roll < 0.50f) {
      Vec2 p = RandomSpot();
      what << "tap " << p.x << "," << p.y;
      reached_ = TouchFindsHandler(p);
      fingers_.Tap(p);
    } else if (roll < 0.75f) {
      Vec2 a = RandomSpot(), b = RandomPoint();
      reached_ = TouchFindsHandler(a);
      double s = fingers_.Uniform(0.2f, 1.2f);
      what << "drag " << a.x << "," << a.y << " -> " << b.x << "," << b.y;
      fingers_.Drag(a, [b](Vec2& out) { out = b; return true; }, s);
    } else if (roll < 0.85f) {
      Vec2 p = RandomSpot();
      double s = fingers_.Uniform(0.8f, 3.0f);
      what << "hold " << p.x << "," << p.y << " " << s << " s";
      reached_ = TouchFindsHandler(p);
      fingers_.Hold({p}, s);
    } else if (roll < 0.92f) {
      Vec2 a = RandomSpot(), b = RandomSpot();
      double s = fingers_.Uniform(0.1f, 1.5f);
      what << "two fingers " << a.x << "," << a.y << " + " << b.x << "," << b.y;
      reached_ = TouchFindsHandler(a) || TouchFindsHandler(b);
      fingers_.Hold({a, b}, s);
    } else {
      what << "back";
      eng::ui::QueueBackKey();
      // Only the picture can tell whether a back press did anything.
      reached_ = eng::Renderer::Current() != nullptr;
      judgeAt_ = now + kLookSeconds;
    }
    LOG_DEBUG("autoplay: monkey " << made_ << ": " << what.str());
    recent_.push_back(std::to_string(made_) + " " + what.str());
    if (recent_.size() > 3) recent_.erase(recent_.begin());
    if (fingers_.busy()) fingers_.Frame(now);
    nextAt_ = now + fingers_.Uniform(0.05f, 0.5f);
  }

  MonkeyOptions o_;
  Fingers fingers_;
  eng::LogSink oldSink_;
  std::string firstError_;
  bool reporting_ = false;
  int sceneListener_ = -1;
  int made_ = 0;
  bool reached_ = false;
  std::vector<float> before_, lifted_;
  std::vector<std::string> recent_;
  double judgeAt_ = -1.0;   // unscaled time to judge the last input's answer; -1 none pending
  double nextAt_ = 0.0;     // unscaled time of the next input at the earliest
  void Answered() {
    answeredAt_ = engine_.time().time;
    answeredAtReal_ = engine_.time().unscaledTime;
  }
  double answeredAt_ = 0.0;      // game time of the last answer or scene change
  double answeredAtReal_ = 0.0;  // unscaled time of the same
};

}  // namespace

std::unique_ptr<Driver> MakeMonkey(eng::Engine& engine, const MonkeyOptions& options) {
  return std::make_unique<Monkey>(engine, options);
}

}  // namespace autoplay
