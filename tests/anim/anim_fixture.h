#pragma once
// A small engine with animators on plain objects, and a behaviour that
// records the animation events it receives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/anim/animation.h"
#include "engine/anim/register.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace eng::test {

struct EventRecord {
  std::string method;
  float stateTime;  // the animator's state time when the event arrived
  std::string arg;
};

// Receives the events the test clips raise.
class EventRecorder : public Component {
 public:
  ENG_COMPONENT(EventRecorder)
  static std::vector<EventRecord>& Log() {
    static std::vector<EventRecord> log;
    return log;
  }
  void Record(const char* m, std::string arg = {}) {
    Animator* a = GetComponent<Animator>();
    Log().push_back({m, a ? a->stateTime() : -1.0f, std::move(arg)});
  }
  void Begin() { Record("Begin"); }
  void Middle() { Record("Middle"); }
  void End() { Record("End"); }
  void Tagged(std::string s) { Record("Tagged", s); }
  static void Describe(ClassBuilder<EventRecorder>& c) {
    c.Method("Begin", &EventRecorder::Begin);
    c.Method("Middle", &EventRecorder::Middle);
    c.Method("End", &EventRecorder::End);
    c.Method("Tagged", &EventRecorder::Tagged);
  }
};

class AnimTest : public ::testing::Test {
 public:
  void SetUp() override {
    RegisterAnimComponents();
    RegisterComponent<EventRecorder>();
    EventRecorder::Log().clear();
    ClearAnimCache();
  }
  void TearDown() override { ClearAnimCache(); }

  // Parses a clip and puts it in the cache under `name`.
  AnimClipPtr Clip(const std::string& name, const std::string& json) {
    AnimClipPtr c = ParseAnimClip("test/" + name + ".clip.json", json, name);
    EXPECT_TRUE(c) << name;
    AddAnimClip(name, c);
    return c;
  }
  AnimControllerPtr Controller(const std::string& json) {
    AnimControllerPtr c = ParseAnimController("test/c.controller.json", json, "c");
    EXPECT_TRUE(c);
    return c;
  }
  // An object with an event recorder and an animator using `controller`.
  Animator* Animated(AnimControllerPtr controller, const std::string& name = "Box") {
    GameObject* g = engine.CreateObject(name);
    g->AddComponent<EventRecorder>();
    Animator* a = g->AddComponent<Animator>();
    a->SetController(std::move(controller));
    return a;
  }
  void Run(int frames, double dt) {
    for (int i = 0; i < frames; ++i) engine.Frame(dt);
  }
  int Count(const std::string& method) const {
    int n = 0;
    for (auto& e : EventRecorder::Log()) n += e.method == method;
    return n;
  }

  Engine engine;
};

}  // namespace eng::test
