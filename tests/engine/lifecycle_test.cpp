// Awake, OnEnable, Start, OnDisable, OnDestroy: when each runs.
#include "engine/content/scene_loader.h"
#include "recorder.h"

namespace coretest {
namespace {

using eng::GameObject;

// The build is checked with EXPECT_ because ASSERT_ cannot be used in a function that returns a
// value.
std::vector<std::unique_ptr<GameObject>> Build(const char* text) {
  std::vector<std::unique_ptr<GameObject>> roots;
  EXPECT_TRUE(eng::BuildSceneFromText("test.json", text, roots));
  return roots;
}

TEST_F(EngineTest, SceneWakesEveryActiveObjectBeforeAnyStart) {
  e.AddSceneLoadedListener([](const std::string& n) { Note("SceneLoaded(" + n + ")"); });
  // Objects wake depth first, a parent before its child, and each is enabled right after its own
  // Awake. D is inactive and gets no call; E is active but its component is disabled, so it gets
  // Awake alone.
  e.SetSceneNow("S", Build(R"({"objects": [
      {"name": "A", "components": [{"type": "TestRec"}]},
      {"name": "B", "components": [{"type": "TestRec"}],
       "children": [{"name": "C", "components": [{"type": "TestRec"}]}]},
      {"name": "D", "active": false, "components": [{"type": "TestRec"}]},
      {"name": "E", "components": [{"type": "TestRec", "enabled": false}]}]})"));
  EXPECT_EQ(Take(), (Trace{"A.Awake", "A.OnEnable", "B.Awake", "B.OnEnable", "C.Awake", "C.OnEnable", "E.Awake",
                           "SceneLoaded(S)"}));
  // Two frames are run to show that Start comes once and not in every frame.
  Frames(2);
  EXPECT_EQ(Take(), (Trace{"A.Start", "B.Start", "C.Start"}));

  e.FindRoot("D")->SetActive(true);  // created inactive: wakes on activation, at once
  EXPECT_EQ(Take(), (Trace{"D.Awake", "D.OnEnable"}));
  e.FindRoot("E")->GetComponent<Rec>()->SetEnabled(true);  // woke disabled: no second Awake
  EXPECT_EQ(Take(), (Trace{"E.OnEnable"}));
  Frames(1);
  EXPECT_EQ(Take(), (Trace{"D.Start", "E.Start"}));
}

// Each case acts on a fresh engine; the trace after each step must match.
struct LifecycleCase {
  const char* name;
  // The actions get the engine as an argument and look objects up by name, since a pointer made in
  // one step is not there for the next.
  std::vector<std::pair<std::function<void(eng::Engine&)>, Trace>> steps;
};

GameObject* Obj(eng::Engine& e, const char* name) { return e.FindByPath(name); }
Rec* RecOf(eng::Engine& e, const char* name) { return Obj(e, name)->GetComponent<Rec>(); }

TEST_F(EngineTest, LifecycleTable) {
  auto frame = [](eng::Engine& e) { e.Frame(1.0 / 60); };
  const std::vector<LifecycleCase> cases = {
      {"runtime creation wakes before the call returns; Start comes in the next frame",
       {{[](eng::Engine& e) {
           // The note is written after AddComponent returns, so its place at the end of the trace
           // shows that the waking happened inside the call.
           e.CreateObject("X")->AddComponent<Rec>();
           Note("returned");
         },
         {"X.Awake", "X.OnEnable", "returned"}},
        {frame, {"X.Start"}},
        {frame, {}}}},
      {"an object created inactive wakes when activated, once",
       {{[](eng::Engine& e) {
           GameObject* g = e.CreateObject("X");
           // Deactivated before the component is added; the other way round, Awake and OnEnable
           // would already have run. The later steps switch the object off again before its first
           // frame, so Start waits for the second activation while Awake is not repeated.
           g->SetActive(false);
           g->AddComponent<Rec>();
         },
         {}},
        {frame, {}},
        {[](eng::Engine& e) { Obj(e, "X")->SetActive(true); }, {"X.Awake", "X.OnEnable"}},
        {[](eng::Engine& e) { Obj(e, "X")->SetActive(false); }, {"X.OnDisable"}},
        {[](eng::Engine& e) { Obj(e, "X")->SetActive(true); }, {"X.OnEnable"}},
        {frame, {"X.Start"}}}},
      {"a child under an inactive parent wakes with the parent",
       {{[](eng::Engine& e) {
           GameObject* p = e.CreateObject("P");
           p->SetActive(false);
           // The child is never switched off itself; it stays asleep because its parent is
           // inactive.
           e.CreateObject("C", &p->transform())->AddComponent<Rec>();
         },
         {}},
        {[](eng::Engine& e) { Obj(e, "P")->SetActive(true); }, {"C.Awake", "C.OnEnable"}}}},
      {"Awake runs while the behaviour is disabled; OnEnable and Start wait for enabling",
       {{[](eng::Engine& e) {
           GameObject* g = e.CreateObject("X");
           // The object is inactive while the component is added, so the component can be disabled
           // before it wakes. On an active object OnEnable would already have run, as the next
           // case shows.
           g->SetActive(false);
           g->AddComponent<Rec>()->SetEnabled(false);
           g->SetActive(true);
         },
         {"X.Awake"}},
        {frame, {}},
        {frame, {}},
        {[](eng::Engine& e) { RecOf(e, "X")->SetEnabled(true); }, {"X.OnEnable"}},
        {frame, {"X.Start"}}}},
      {"Start only while enabled: disabled before its first frame, it waits",
       {{[](eng::Engine& e) {
           Rec* r = e.CreateObject("X")->AddComponent<Rec>();
           r->SetEnabled(false);
         },
         {"X.Awake", "X.OnEnable", "X.OnDisable"}},
        {frame, {}},
        {[](eng::Engine& e) { RecOf(e, "X")->SetEnabled(true); }, {"X.OnEnable"}},
        {frame, {"X.Start"}},
        {[](eng::Engine& e) {
           // Switching off and on after Start calls only the enable pair again; the empty frame
           // that follows shows there is no second Start.
           RecOf(e, "X")->SetEnabled(false);
           RecOf(e, "X")->SetEnabled(true);
         },
         {"X.OnDisable", "X.OnEnable"}},
        {frame, {}}}},
      {"Start only while the object is active",
       {{[](eng::Engine& e) {
           e.CreateObject("X")->AddComponent<Rec>();
           // Here the component stays enabled and the object is switched off, which gives the same
           // OnDisable and holds Start back just as well.
           Obj(e, "X")->SetActive(false);
         },
         {"X.Awake", "X.OnEnable", "X.OnDisable"}},
        {frame, {}},
        {[](eng::Engine& e) { Obj(e, "X")->SetActive(true); }, {"X.OnEnable"}},
        {frame, {"X.Start"}}}},
      {"a built tree placed at run time wakes whole before Place returns",
       {{[](eng::Engine& e) {
           auto t = eng::BuildTemplateFromText(
               "t.json", R"({"object": {"name": "T", "components": [{"type": "TestRec"}],
                             "children": [{"name": "U", "components": [{"type": "TestRec"}]}]}})");
           e.Place(std::move(t));
           Note("placed");
         },
         {"T.Awake", "T.OnEnable", "U.Awake", "U.OnEnable", "placed"}},
        {frame, {"T.Start", "U.Start"}}}},
      {"destroying a never-woken object calls nothing",
       {{[](eng::Engine& e) {
           GameObject* g = e.CreateObject("X");
           g->SetActive(false);
           g->AddComponent<Rec>();
           // Destruction is deferred to the end of a frame, so the frame after this step is needed
           // to show that no OnDisable or OnDestroy follows for an object that never had Awake.
           e.Destroy(g);
         },
         {}},
        {frame, {}}}},
  };
  for (const LifecycleCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases reuse names such as X, so the objects of the last one are cleared first, and Take
    // then drops whatever their destruction recorded.
    eng::Engine::Get().Shutdown();
    Take();
    for (size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE("step " + std::to_string(i));
      c.steps[i].first(e);
      EXPECT_EQ(Take(), c.steps[i].second);
    }
  }
}

TEST_F(EngineTest, ObjectCreatedInUpdateStartsBeforeItsFirstUpdateNextFrame) {
  Ticker* maker = Make<Ticker>("Maker");
  Frames(1);
  Take();
  // Runs inside Maker's Update, so Made wakes in the middle of the frame, after the Start step. It
  // gets no Update or LateUpdate until its own Start has run in the next frame, which is why only
  // Maker's LateUpdate closes the first one.
  maker->then["Update"] = [this, maker] {
    Make<Ticker>("Made");
    Note("returned");
    maker->then.erase("Update");
  };
  Frames(2);
  Trace t = Take();
  // How many fixed steps fall into a frame depends on the frame's length, so those entries are
  // left out of an order that is about Start and Update.
  std::erase_if(t, [](const std::string& s) { return s.ends_with(".FixedUpdate"); });
  EXPECT_EQ(t, (Trace{"Maker.Update", "Made.Awake", "Made.OnEnable", "returned", "Maker.LateUpdate",
                           "Made.Start", "Maker.Update", "Made.Update", "Maker.LateUpdate", "Made.LateUpdate"}));
}

TEST_F(EngineTest, DisabledBehaviourIsNotTicked) {
  Ticker* t = Make<Ticker>("T");
  // Frames of 0.02 s hold one fixed step each, so FixedUpdate is expected exactly once after
  // re-enabling. This first frame also uses up Start, which must not come back then.
  Frames(1, 0.02);
  Take();
  t->SetEnabled(false);
  Frames(2, 0.02);
  EXPECT_EQ(Take(), (Trace{"T.OnDisable"}));
  t->SetEnabled(true);
  Frames(1, 0.02);
  EXPECT_EQ(Take(), (Trace{"T.OnEnable", "T.FixedUpdate", "T.Update", "T.LateUpdate"}));
}

}  // namespace
}  // namespace coretest

namespace coretest {
namespace {

TEST_F(EngineTest, BehaviourEnabledByAnotherStartStartsInTheSameStep) {
  Rec* a = Make("A");
  Rec* b = Make("B");
  b->SetEnabled(false);
  // A starts first and enables B from within its Start. B has not started yet, so it joins the
  // step already running and does not wait a frame, unlike an object created in Update.
  a->then["Start"] = [b] { b->SetEnabled(true); };
  // Drops the waking of both objects and B's OnDisable, leaving only what the frame itself causes.
  Take();
  Frames(1);
  EXPECT_EQ(Take(), (Trace{"A.Start", "B.OnEnable", "B.Start"}));
}

}  // namespace
}  // namespace coretest
