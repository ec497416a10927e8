// One frame runs its steps in the documented order (engine.h, steps 0-13).
#include "engine/content/scene_loader.h"
#include "recorder.h"

namespace coretest {
namespace {

using eng::Phase;

TEST_F(EngineTest, OneFrameRunsEveryStepInOrder) {
  // The next scene is built from text and not from a file. Its only object records the per-frame
  // calls too, so every update in the expected trace comes from New.
  e.SetSceneBuilder([](const std::string& name, std::vector<std::unique_ptr<eng::GameObject>>& roots) {
    return eng::BuildSceneFromText(name, R"({"objects": [{"name": "New", "components": [{"type": "TestTicker"}]}]})",
                                   roots);
  });
  e.AddPhaseHook(Phase::Input, [] { Note("Input"); });
  e.AddPhaseHook(Phase::PhysicsStep, [] { Note("Physics"); });
  e.AddPhaseHook(Phase::PointerEvents, [] { Note("Pointer"); });
  e.AddPhaseHook(Phase::Animation, [] { Note("Animation"); });
  e.AddPhaseHook(Phase::LateUpdate, [] { Note("LateHook"); });
  e.AddPhaseHook(Phase::Render, [] { Note("Render"); });
  e.AddSceneLoadedListener([](const std::string& n) { Note("SceneLoaded(" + n + ")"); });

  std::vector<std::unique_ptr<eng::GameObject>> roots;
  roots.push_back(std::make_unique<eng::GameObject>("Old"));
  roots.back()->AddComponent<Rec>();
  // Old belongs to this scene and goes with it at the load. Keeper and Victim are moved out of it,
  // so Keeper's routines outlive the load and Victim is still there to show the later destruction
  // step.
  e.SetSceneNow("First", std::move(roots));
  Rec* keeper = Make("Keeper");
  e.DontDestroyOnLoad(keeper->gameObject());
  Rec* victim = Make("Victim");
  e.DontDestroyOnLoad(victim->gameObject());
  // This frame uses up the Start calls of the first three objects, leaving only New.Start for the
  // measured frame.
  e.Frame(0.02);  // one fixed step a frame at 0.02 s

  // Each routine and the delayed call wait for a different point of the frame. The waits of 0.01 s
  // are shorter than the 0.02 s frame, so all of them come due in the one that is measured.
  keeper->StartCoroutine(AfterFixedStep("Routine.FixedStep"));
  keeper->StartCoroutine(AfterNextFrame("Routine.NextFrame"));
  keeper->StartCoroutine(AfterSeconds("Routine.GameSeconds", 0.01f));
  keeper->StartCoroutine(AfterRealSeconds("Routine.RealSeconds", 0.01f));
  keeper->StartCoroutine(AfterEndOfFrame("Routine.EndOfFrame"));
  keeper->Invoke("Tick", 0.01f);
  e.Destroy(victim->gameObject());
  e.SetFocus(false);
  ASSERT_TRUE(e.LoadScene("Next"));
  // Drops what has been recorded up to here. The focus call, the load and the destruction were
  // only requested above, so their notes still have to appear inside the next frame.
  Take();

  e.Frame(0.02);
  const Trace expected = {
      // 0: focus, between frames, to every behaviour
      "Old.OnApplicationFocus(0)", "Keeper.OnApplicationFocus(0)", "Victim.OnApplicationFocus(0)",
      // 2: the pending load
      "Old.OnDisable", "Old.OnDestroy", "New.Awake", "New.OnEnable", "SceneLoaded(Next)",
      // 3, 4
      "Input", "New.Start",
      // 5: one fixed step
      "New.FixedUpdate", "Physics", "Routine.FixedStep",
      // 6, 7
      "Pointer", "New.Update",
      // 8: routines, then delayed calls
      "Routine.NextFrame", "Routine.GameSeconds", "Routine.RealSeconds", "Keeper.Tick",
      // 9, 10
      "Animation", "New.LateUpdate", "LateHook",
      // 11: deferred destruction
      "Victim.OnDisable", "Victim.OnDestroy",
      // 12, 13
      "Render", "Routine.EndOfFrame"};
  EXPECT_EQ(Take(), expected);
  EXPECT_EQ(e.activeSceneName(), "Next");
}

// Phase hooks of one phase run by their order value, then by registration.
TEST_F(EngineTest, PhaseHooksRunByOrderAndCanRemoveThemselves) {
  int selfId = 0;
  e.AddPhaseHook(Phase::Render, [] { Note("late"); }, 10);
  // The id is known only after the call returns, so the hook captures the variable by reference
  // and reads it when it runs. It removes itself while its phase is running, and the other hook at
  // 0 must still run in that same frame.
  selfId = e.AddPhaseHook(Phase::Render, [&] { Note("once"); e.RemovePhaseHook(selfId); }, 0);
  e.AddPhaseHook(Phase::Render, [] { Note("early"); }, -5);
  e.AddPhaseHook(Phase::Render, [] { Note("second at 0"); }, 0);
  Frames(2);
  EXPECT_EQ(Take(), (Trace{"early", "once", "second at 0", "late", "early", "second at 0", "late"}));
}

}  // namespace
}  // namespace coretest
