#pragma once
// Routines: C++20 coroutines owned by a component.
//
//   Routine Foo::Blink() {
//     for (int i = 0; i < 3; ++i) {
//       co_await WaitForSeconds(0.5f);      // game time
//       co_await NextFrame();
//     }
//     co_await Other();                     // runs Other() as a child routine, resumes when it ends
//   }
//   StartCoroutine(Blink());
//
// Rules (the engine's scheduler implements them; see engine.h for the frame):
// - A routine runs at once, inside StartCoroutine, up to its first wait.
// - NextFrame resumes in the routines slot of the next frame.
// - WaitForSeconds(s) resumes in the routines slot of the first later frame
//   whose game time is >= the time the wait began + s; never in the frame in
//   which it began waiting, never while the time scale is 0.
// - WaitForSecondsRealtime(s): the same on the unscaled clock.
// - WaitForEndOfFrame resumes after rendering of the frame in which it began
//   waiting; waiting again from there resumes at the end of the next frame.
// - WaitForFixedUpdate resumes after each fixed step (after the physics step),
//   once per step; never at time scale 0.
// - WaitUntil(pred) checks pred in the routines slot of each later frame;
//   WaitWhile(pred) is the same wait for !pred.
// - co_await child: the child starts at once; the parent resumes right after
//   the child ends (at once if the child ended without waiting). Stopping the
//   parent does not stop the child.
// A routine belongs to the component that started it; it ends when that
// component's object is deactivated or destroyed, or when stopped.
#include "engine/core/coroutine_compat.h"
#include <cstdint>
#include <functional>

namespace eng {

class Component;
struct RoutineRecord;

enum class WaitKind : uint8_t { None, NextFrame, GameSeconds, RealSeconds, EndOfFrame, FixedStep, Until, Child };

struct NextFrame {};
struct WaitForEndOfFrame {};
struct WaitForFixedUpdate {};
struct WaitForSeconds { float seconds; explicit WaitForSeconds(float s) : seconds(s) {} };
struct WaitForSecondsRealtime { float seconds; explicit WaitForSecondsRealtime(float s) : seconds(s) {} };
struct WaitUntil { std::function<bool()> pred; explicit WaitUntil(std::function<bool()> p) : pred(std::move(p)) {} };
struct WaitWhile { std::function<bool()> pred; explicit WaitWhile(std::function<bool()> p) : pred(std::move(p)) {} };

// Identifies a started routine; stays valid (and simply reports "not
// running") after the routine ended.
struct RoutineHandle {
  uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
  bool IsRunning() const;
};

class Routine {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  struct promise_type {
    RoutineRecord* record = nullptr;  // set by the scheduler before the first resume
    WaitKind wait = WaitKind::None;
    double waitValue = 0.0;
    std::function<bool()> pred;
    bool predNegate = false;
    uint64_t child = 0;
    bool childOwned = false;  // the awaited child was started by this co_await

    Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();

    std::suspend_always await_transform(NextFrame) { wait = WaitKind::NextFrame; return {}; }
    std::suspend_always await_transform(WaitForEndOfFrame) { wait = WaitKind::EndOfFrame; return {}; }
    std::suspend_always await_transform(WaitForFixedUpdate) { wait = WaitKind::FixedStep; return {}; }
    std::suspend_always await_transform(WaitForSeconds w) {
      wait = WaitKind::GameSeconds;
      waitValue = w.seconds;
      return {};
    }
    std::suspend_always await_transform(WaitForSecondsRealtime w) {
      wait = WaitKind::RealSeconds;
      waitValue = w.seconds;
      return {};
    }
    std::suspend_always await_transform(WaitUntil w) {
      wait = WaitKind::Until;
      pred = std::move(w.pred);
      predNegate = false;
      return {};
    }
    std::suspend_always await_transform(WaitWhile w) {
      wait = WaitKind::Until;
      pred = std::move(w.pred);
      predNegate = true;
      return {};
    }
    struct ChildAwaiter {
      promise_type* self;
      uint64_t child;
      bool owned;
      bool await_ready() const noexcept { return child == 0; }
      void await_suspend(Handle) noexcept {
        self->wait = WaitKind::Child;
        self->child = child;
        self->childOwned = owned;
      }
      void await_resume() const noexcept {}
    };
    // Starts the child as a routine of the same owner.
    ChildAwaiter await_transform(Routine child);
    // Waits for a routine started earlier.
    ChildAwaiter await_transform(RoutineHandle h);
  };

  Routine() = default;
  Routine(Routine&& o) noexcept : h_(o.h_) { o.h_ = {}; }
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      if (h_) h_.destroy();
      h_ = o.h_;
      o.h_ = {};
    }
    return *this;
  }
  ~Routine() {
    if (h_) h_.destroy();
  }
  explicit operator bool() const { return static_cast<bool>(h_); }
  Handle Release() {
    Handle h = h_;
    h_ = {};
    return h;
  }

 private:
  explicit Routine(Handle h) : h_(h) {}
  Handle h_;
};

}  // namespace eng
