// The coroutine names of engine/core/coroutine_compat.h: the same source
// builds against <coroutine> (libstdc++, newer libc++) and against libc++ 13's
// <experimental/coroutine> (the web build), and a routine suspends, resumes,
// hands values out, runs a child it awaits, and is destroyed while suspended,
// as C++20 says. tools/web-unit.sh runs this file under em++ and node.
#include "engine/core/coroutine_compat.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// A coroutine under manual control: every co_await / co_yield suspends; the
// test resumes it through its handle.
struct Steps {
  struct promise_type {
    int last = 0;
    Steps get_return_object() { return Steps(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    std::suspend_always yield_value(int v) {
      last = v;
      return {};
    }
    void return_void() {}
    void unhandled_exception() { throw; }
  };

  // co_await child: the child runs at once, inside await_suspend, as the
  // engine's child routines do; the awaiting routine goes on without
  // suspending when the child ended, else it stays suspended. (No symmetric
  // transfer, await_suspend returning a handle: on WebAssembly that needs the
  // tail-call feature, which emscripten 3.1.6 leaves off.)
  struct ChildAwaiter {
    std::coroutine_handle<promise_type> child;
    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<>) {
      child.resume();
      return !child.done();
    }
    void await_resume() const noexcept {}
  };
  ChildAwaiter operator co_await() { return {h}; }

  explicit Steps(std::coroutine_handle<promise_type> handle) : h(handle) {}
  Steps(Steps&& o) noexcept : h(std::exchange(o.h, {})) {}
  ~Steps() {
    if (h) h.destroy();
  }
  std::coroutine_handle<promise_type> h;
};

struct Marker {
  std::vector<std::string>* log;
  ~Marker() { log->push_back("locals destroyed"); }
};

Steps Counter(std::vector<std::string>& log) {
  Marker m{&log};
  log.push_back("started");
  for (int i = 1; i <= 3; ++i) co_yield i * 10;
  co_await std::suspend_always{};
  log.push_back("ended");
}

Steps Child(std::vector<std::string>& log, bool waits) {
  log.push_back("child runs");
  if (waits) co_await std::suspend_always{};
  log.push_back("child ends");
}

Steps Parent(std::vector<std::string>& log, bool childWaits) {
  log.push_back("parent before");
  co_await Child(log, childWaits);
  log.push_back("parent after");
}

// Runs eagerly up to its first suspension.
struct Eager {
  struct promise_type {
    Eager get_return_object() { return {}; }
    std::suspend_never initial_suspend() noexcept { return {}; }
    std::suspend_never final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { throw; }
  };
};

Eager RunsAtOnce(int& out) {
  out = 7;
  co_return;
}

TEST(CoroutineCompat, SuspendsAtEveryWaitAndResumesWhereItStopped) {
  std::vector<std::string> log;
  Steps s = Counter(log);
  EXPECT_TRUE(log.empty()) << "initial_suspend: nothing runs before the first resume";
  ASSERT_TRUE(s.h);
  EXPECT_FALSE(s.h.done());
  for (int expected : {10, 20, 30}) {
    s.h.resume();
    EXPECT_EQ(s.h.promise().last, expected);
    EXPECT_FALSE(s.h.done());
  }
  EXPECT_EQ(log, (std::vector<std::string>{"started"}));
  s.h.resume();  // past the last yield, into the plain co_await
  EXPECT_EQ(log.size(), 1u);
  EXPECT_FALSE(s.h.done());
  s.h.resume();
  EXPECT_TRUE(s.h.done()) << "suspended at its final suspend point";
  EXPECT_EQ(log, (std::vector<std::string>{"started", "ended", "locals destroyed"}));
}

TEST(CoroutineCompat, HandlesRoundTripThroughAddressAndPromise) {
  std::vector<std::string> log;
  Steps s = Counter(log);
  std::coroutine_handle<> erased = s.h;
  EXPECT_EQ(erased.address(), s.h.address());
  auto back = std::coroutine_handle<Steps::promise_type>::from_address(erased.address());
  EXPECT_EQ(&back.promise(), &s.h.promise());
  EXPECT_EQ(std::coroutine_handle<Steps::promise_type>::from_promise(s.h.promise()).address(), s.h.address());
  erased.resume();  // the type-erased handle drives the same frame
  EXPECT_EQ(s.h.promise().last, 10);
}

TEST(CoroutineCompat, DestroyingASuspendedRoutineRunsItsLocalsDestructors) {
  std::vector<std::string> log;
  {
    Steps s = Counter(log);
    s.h.resume();
    s.h.resume();
    EXPECT_EQ(s.h.promise().last, 20);
  }
  EXPECT_EQ(log, (std::vector<std::string>{"started", "locals destroyed"})) << "never resumed to its end";
}

TEST(CoroutineCompat, AwaitedChildRunsAtOnceAndTheParentGoesOnOnlyIfItEnded) {
  std::vector<std::string> log;
  Steps quick = Parent(log, false);
  quick.h.resume();
  EXPECT_EQ(log, (std::vector<std::string>{"parent before", "child runs", "child ends", "parent after"}));
  EXPECT_TRUE(quick.h.done());

  log.clear();
  Steps slow = Parent(log, true);
  slow.h.resume();
  EXPECT_EQ(log, (std::vector<std::string>{"parent before", "child runs"}));
  EXPECT_FALSE(slow.h.done()) << "suspended on the waiting child";
}  // destroying the suspended parent destroys the child it holds

TEST(CoroutineCompat, NoopCoroutineIsAlwaysSuspendedAndResumesToNothing) {
  std::coroutine_handle<> noop = std::noop_coroutine();
  EXPECT_TRUE(noop);
  EXPECT_FALSE(noop.done());
  noop.resume();
  noop();
  EXPECT_FALSE(noop.done());
}

TEST(CoroutineCompat, SuspendNeverRunsTheBodyInsideTheCall) {
  int out = 0;
  RunsAtOnce(out);
  EXPECT_EQ(out, 7);
}

}  // namespace
