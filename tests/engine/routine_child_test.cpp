// A child routine started by co_await is part of its parent.
#include <gtest/gtest.h>

#include "engine/core/engine.h"

namespace {

// Starts an endless child in two ways, awaited directly by its parent and run on its own with a
// waiter on its handle, then stops the parent and the waiter. Step counters that stand still or go
// on show which routines survived.
class Nest : public eng::Component {
 public:
  ENG_COMPONENT(TestNest)
  int childSteps = 0;
  int independentSteps = 0;
  eng::RoutineHandle independent;

  eng::Routine Child() {
    for (;;) {
      ++childSteps;
      co_await eng::NextFrame();
    }
  }
  eng::Routine Independent() {
    for (;;) {
      ++independentSteps;
      co_await eng::NextFrame();
    }
  }
  eng::Routine ParentOfChild() { co_await Child(); }
  eng::Routine WaiterOnHandle() { co_await independent; }
};

TEST(RoutineChildren, StoppingAParentStopsTheChildItStartedButNotARoutineItWaitsOn) {
  eng::Engine e;
  Nest* n = e.CreateObject("N")->AddComponent<Nest>();
  eng::RoutineHandle parent = n->StartCoroutine(n->ParentOfChild());
  n->independent = n->StartCoroutine(n->Independent());
  eng::RoutineHandle waiter = n->StartCoroutine(n->WaiterOnHandle());
  for (int i = 0; i < 3; ++i) e.Frame(0.016);
  // One step at the start, before the first wait, and one in each of the three frames.
  ASSERT_EQ(n->childSteps, 4);

  n->StopCoroutine(parent);
  n->StopCoroutine(waiter);
  for (int i = 0; i < 3; ++i) e.Frame(0.016);
  EXPECT_EQ(n->childSteps, 4) << "the awaited child ends with its parent";
  // One step at the start and six frames, three of them after its waiter was stopped.
  EXPECT_EQ(n->independentSteps, 7) << "a routine waited on by handle keeps running";
  EXPECT_TRUE(n->independent.IsRunning());
  EXPECT_FALSE(parent.IsRunning());
}

}  // namespace
