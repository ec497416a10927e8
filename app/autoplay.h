#pragma once
// The autoplay bot: plays the game by touching the screen like a child.
//
// It runs inside the game process as a per-frame driver: a Phase::Input hook
// ordered before the event system's own input sampling (kHookOrder), so the
// touches it queues in a frame are sampled and dispatched in that same frame,
// and it sees the scene that frame's load (step 2) just put in place. What it
// reads are the rectangles the last layout pass and draw produced, i.e. what
// is on screen. It finds objects by path, reads their on-screen rectangles
// and sends pointer events and the back key; it never calls game methods.
//
// Two drivers:
//   PlanBot  follows a plan (autoplay_plan.h) step by step. It logs each step
//            as it starts ("autoplay: tap HomeScene/Canvas/Play"); a step
//            that waits longer than its timeout (unscaled seconds) fails the
//            run with one error line naming the step, the plan position, the
//            scene and why it waited. When the last step is done it quits
//            the game.
//   Monkey   random taps, drags, long holds, two-finger touches and back
//            presses, at random points of the view and on random shown
//            interactive objects, for a given number of events. It fails on
//            an error line in the log and on a soft-lock (below).
//
// Exit codes (RunGame returns them): 0 the plan ran to its end (or the
// monkey made its events); 2 the plan file is missing or broken (one line,
// nothing runs); 3 the run failed (a step timed out, the monkey saw an error
// line or a soft-lock, or the run ended before the plan did).
#include <cstdint>
#include <memory>
#include <string>

#include "app/autoplay_plan.h"

struct RunOptions;

namespace eng {
class Engine;
}

namespace autoplay {

constexpr int kHookOrder = -100;   // Phase::Input, before the event system (order 0)
constexpr int kExitBadPlan = 2;
constexpr int kExitFailed = 3;

class Driver {
 public:
  enum class Outcome { Running, Passed, Failed };
  explicit Driver(eng::Engine& engine) : engine_(engine) {}
  virtual ~Driver();
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  // Registers the per-frame hook (see kHookOrder). Removed by the destructor.
  void Install();
  // One frame's work; the hook calls it.
  virtual void Tick() = 0;
  // The frame loop stopped for a reason of its own (--seconds ran out, the
  // window closed, the game quit itself) while the driver still ran.
  virtual void RunEnded(const std::string& why);

  Outcome outcome() const { return outcome_; }
  const std::string& failure() const { return failure_; }
  // 0 while running or passed, kExitFailed after a failure.
  int ExitCode() const { return outcome_ == Outcome::Failed ? kExitFailed : 0; }

 protected:
  // One error line, the outcome, and a quit request.
  void Fail(const std::string& message);
  // A closing info line, the outcome, and a quit request.
  void Pass(const std::string& message);

  eng::Engine& engine_;

 private:
  Outcome outcome_ = Outcome::Running;
  std::string failure_;
  int hook_ = -1;
};

// Follows `plan`; `seed` drives the finger's jitter.
std::unique_ptr<Driver> MakePlanBot(eng::Engine& engine, Plan plan, uint64_t seed);

struct MonkeyOptions {
  int events = 1000;
  uint64_t seed = 1;
  // Game seconds without a scene change or a visible response to input
  // after which the monkey calls it a soft-lock.
  double softLockSeconds = 30.0;
  // Object names (substrings) the monkey never aims at on purpose: leaving
  // the app ends the run early.
  std::vector<std::string> avoid = {"Exit", "Quit"};
};
std::unique_ptr<Driver> MakeMonkey(eng::Engine& engine, const MonkeyOptions& options);

// The driver the command line asks for: "--autoplay monkey" (with --events,
// default 1000, and --seed), else the plan of that name. nullptr with one
// line in err when the plan is missing or broken. Not installed yet.
std::unique_ptr<Driver> StartAutoplay(eng::Engine& engine, const RunOptions& options, std::string& err);

}  // namespace autoplay
