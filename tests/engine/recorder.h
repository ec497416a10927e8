#pragma once
// Shared fixture of the engine core tests: behaviours that append
// "Object.Callback" to one trace, so a test compares the exact sequence of
// calls the engine made.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/fields.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace coretest {

using Trace = std::vector<std::string>;

// The one trace every recording behaviour, hook and routine writes to.
inline Trace& TheTrace() {
  static Trace t;
  return t;
}
inline void Note(std::string s) { TheTrace().push_back(std::move(s)); }

inline std::string FloatText(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
  return buf;
}

// Records its lifecycle callbacks and the methods it offers by name. Actions
// in `then` run right after the callback of that name was recorded, so a
// test can act from inside any callback.
class Rec : public eng::Component {
 public:
  ENG_COMPONENT(TestRec)

  std::string tag;  // recorded instead of the object's name when set
  std::map<std::string, std::function<void()>> then;
  int count = 0;                        // scene-file field
  std::string label;                    // scene-file field

  void Awake() override { Say("Awake"); }
  void OnEnable() override { Say("OnEnable"); }
  void Start() override { Say("Start"); }
  void OnDisable() override { Say("OnDisable"); }
  void OnDestroy() override { Say("OnDestroy"); }
  void OnApplicationFocus(bool f) override { Say(f ? "OnApplicationFocus(1)" : "OnApplicationFocus(0)"); }

  void Ping() { Say("Ping"); }
  void Tick() { Say("Tick"); }
  void TakeInt(int v) { Say("TakeInt(" + std::to_string(v) + ")"); }
  void TakeFloat(float v) { Say("TakeFloat(" + FloatText(v) + ")"); }
  void TakeString(std::string s) { Say("TakeString(" + s + ")"); }
  void TakeObject(eng::GameObject* g) { Say("TakeObject(" + (g ? g->name() : std::string("null")) + ")"); }
  // Two steps a frame apart.
  eng::Routine Blink() {
    Say("Blink.0");
    co_await eng::NextFrame();
    Say("Blink.1");
  }
  // Counts to n, one step a frame.
  eng::Routine CountTo(int n) {
    for (int i = 1; i <= n; ++i) {
      Say("CountTo." + std::to_string(i));
      co_await eng::NextFrame();
    }
  }

  static void Describe(eng::ClassBuilder<Rec>& c) {
    c.Field("count", &Rec::count);
    c.Field("label", &Rec::label);
    c.Method("Ping", &Rec::Ping);
    c.Method("Tick", &Rec::Tick);
    c.Method("TakeInt", &Rec::TakeInt);
    c.Method("TakeFloat", &Rec::TakeFloat);
    c.Method("TakeString", &Rec::TakeString);
    c.Method("TakeObject", &Rec::TakeObject);
    c.Method("Blink", &Rec::Blink);
    c.Method("CountTo", &Rec::CountTo);
  }

  std::string Who() const { return tag.empty() ? name() : tag; }

 protected:
  void Say(const std::string& what) {
    Note(Who() + "." + what);
    if (auto it = then.find(what); it != then.end()) {
      auto fn = it->second;  // the action may replace itself
      fn();
    }
  }
};

// A recorder that also ticks (Update, FixedUpdate, LateUpdate).
class Ticker : public Rec {
 public:
  ENG_COMPONENT(TestTicker)
  void Update() override { Say("Update"); }
  void FixedUpdate() override { Say("FixedUpdate"); }
  void LateUpdate() override { Say("LateUpdate"); }
  static void Describe(eng::ClassBuilder<Ticker>& c) { c.Base<Rec>(); }
};

// A component with no registered methods and no callbacks.
class Quiet : public eng::Component {
 public:
  ENG_COMPONENT(TestQuiet)
};

// Records the active scene's name while it wakes.
class SceneProbe : public eng::Component {
 public:
  ENG_COMPONENT(TestSceneProbe)
  void Awake() override { Note(name() + ".Awake in " + eng::Engine::Get().activeSceneName()); }
};

inline void RegisterTestComponents() {
  eng::RegisterComponent<Rec>();
  eng::RegisterComponent<Ticker>();
  eng::RegisterComponent<Quiet>();
  eng::RegisterComponent<SceneProbe>();
}

// Routines used as probes: each records `tag` when its wait ends.
inline eng::Routine AfterNextFrame(std::string tag) {
  co_await eng::NextFrame();
  Note(tag);
}
inline eng::Routine AfterFixedStep(std::string tag) {
  co_await eng::WaitForFixedUpdate();
  Note(tag);
}
inline eng::Routine AfterEndOfFrame(std::string tag) {
  co_await eng::WaitForEndOfFrame();
  Note(tag);
}
inline eng::Routine AfterSeconds(std::string tag, float s) {
  co_await eng::WaitForSeconds(s);
  Note(tag);
}
inline eng::Routine AfterRealSeconds(std::string tag, float s) {
  co_await eng::WaitForSecondsRealtime(s);
  Note(tag);
}
// Records "tag.i" for i = 0, 1, ... each time its wait (made by `wait`) ends.
template <class Wait>
eng::Routine Loop(std::string tag, Wait wait, int n = 1000) {
  for (int i = 0; i < n; ++i) {
    Note(tag + "." + std::to_string(i));
    co_await wait();
  }
}
inline eng::Routine NextFrameLoop(std::string tag, int n = 1000) {
  return Loop(std::move(tag), [] { return eng::NextFrame{}; }, n);
}

class EngineTest : public ::testing::Test {
 protected:
  EngineTest() {
    RegisterTestComponents();
    TheTrace().clear();
  }
  ~EngineTest() override { TheTrace().clear(); }

  // A root object carrying one T.
  template <class T = Rec>
  T* Make(const std::string& name, eng::GameObject* parent = nullptr) {
    eng::GameObject* g = e.CreateObject(name, parent ? &parent->transform() : nullptr);
    return g->AddComponent<T>();
  }
  // The trace so far, cleared.
  Trace Take() {
    Trace t = std::move(TheTrace());
    TheTrace().clear();
    return t;
  }
  void Frames(int n, double dt = 1.0 / 60.0) {
    for (int i = 0; i < n; ++i) e.Frame(dt);
  }

  eng::Engine e;
};

}  // namespace coretest
