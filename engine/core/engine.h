#pragma once
// The engine: one thread, one loop. Engine::Frame(realSeconds) runs one frame
// in exactly this order:
//
//   0. Focus changes queued since the last frame reach OnApplicationFocus.
//   1. Time. unscaledDeltaTime = real elapsed time capped at 1/3 s (cap
//      before scaling); deltaTime = that x timeScale; game time grows by it.
//      A timeScale set during a frame is used from the next frame on.
//   2. A scene load asked for during an earlier frame completes: every object
//      that does not survive gets OnDisable then OnDestroy and goes; the new
//      scene's active objects get Awake and OnEnable (all before any Start);
//      then the scene-loaded listeners; then (first scene only) the
//      after-first-scene hooks.
//   3. Input is sampled (Phase::Input hooks).
//   4. Start for every enabled component that has not started (also those
//      enabled by another Start in this step).
//   5. Fixed steps while fixedTime + 0.02 <= time, at most 1/3 s of fixed
//      time per frame (chosen: a backlog beyond that is dropped): fixedTime
//      += 0.02; every FixedUpdate; Phase::PhysicsStep hooks (the physics step
//      and its contact callbacks); routines waiting for a fixed step resume.
//   6. Phase::PointerEvents hooks (the event system).
//   7. Update.
//   8. Routines waiting for the next frame, for game seconds or real seconds
//      whose time has come, or for a condition, resume; then delayed and
//      repeated calls that are due fire (chosen: after the routines; a call
//      never fires in the frame it was scheduled in; a repeated call whose
//      period passed several times fires once per period, at most 100 a frame).
//   9. Phase::Animation hooks (animators, particles).
//  10. LateUpdate; then Phase::LateUpdate hooks (scroll views move here).
//  11. Deferred destruction: OnDisable, OnDestroy, removal; children with
//      their parents; components removed this frame go.
//  12. Phase::Render hooks.
//  13. Routines that began waiting for the end of the frame earlier in this
//      frame resume.
// At time scale 0 no fixed step runs and no game-time wait or delayed call
// fires; real-time waits go on.
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"

namespace eng {

struct TimeState {
  float deltaTime = 0.0f;           // game seconds this frame (fixedDeltaTime inside a fixed step)
  float unscaledDeltaTime = 0.0f;   // real seconds this frame, capped
  float fixedDeltaTime = 0.02f;
  float timeScale = 1.0f;           // as set; used from the next frame on
  float frameTimeScale = 1.0f;      // the scale this frame uses
  double time = 0.0;                // game seconds since start
  double unscaledTime = 0.0;        // real seconds since start (sum of capped frames)
  double fixedTime = 0.0;
  uint64_t frameCount = 0;          // frames begun; the first frame is 1
  uint64_t fixedStepCount = 0;
  bool inFixedStep = false;
};
constexpr float kMaxFrameSeconds = 1.0f / 3.0f;

enum class Phase { Input, PhysicsStep, PointerEvents, Animation, LateUpdate, Render, Count };

// Builds the object tree of a named scene without waking it. Installed by the
// content loader. Returns false (after logging one line) when the scene
// cannot be built; then nothing changes.
using SceneBuilder =
    std::function<bool(const std::string& sceneName, std::vector<std::unique_ptr<GameObject>>& roots)>;

// Progress of a scene load; isDone once the new scene's objects woke.
struct SceneLoadOperation {
  std::string sceneName;
  bool isDone = false;
  bool failed = false;
};

class Engine {
 public:
  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The engine in use; exactly one exists at a time.
  static Engine& Get();
  static bool Exists();

  // Runs one frame; realSeconds is the real time since the last frame (NaN
  // or negative counts as 0).
  void Frame(double realSeconds);

  // Time -------------------------------------------------------------------
  const TimeState& time() const { return time_; }
  // Negative scales are refused with an error line.
  void SetTimeScale(float scale);

  // Scenes -----------------------------------------------------------------
  void SetSceneBuilder(SceneBuilder b) { builder_ = std::move(b); }
  // Asks for the scene; it replaces the current one at step 2 of the next
  // frame. The file is read now: if it cannot be built, one error line is
  // logged, the current scene stays and the result is false.
  bool LoadScene(const std::string& name);
  // The same, completing on a later frame (two frames on).
  std::shared_ptr<SceneLoadOperation> LoadSceneAsync(const std::string& name);
  const std::string& activeSceneName() const { return sceneName_; }
  // Replaces the current scene at once with roots built by the caller (tests,
  // tools): the same teardown and wake-up as step 2, without a file.
  void SetSceneNow(const std::string& name, std::vector<std::unique_ptr<GameObject>> roots);
  // Listeners of scene loads (after the new scene's objects woke).
  int AddSceneLoadedListener(std::function<void(const std::string&)> fn);
  // Removes a scene-loaded or scene-unloading listener.
  void RemoveSceneLoadedListener(int id);
  // Listeners told just before a scene is torn down for the next one (its
  // objects are still alive), with the name of the scene being left.
  int AddSceneUnloadingListener(std::function<void(const std::string&)> fn);
  // Runs once, after the first scene has loaded (skipped by --scene runs that
  // never register one).
  void AddAfterFirstSceneHook(std::function<void()> fn);

  // Objects ----------------------------------------------------------------
  // Creates an object as a root of the current scene (or under parent);
  // Awake and OnEnable of what it carries run as it is placed.
  GameObject* CreateObject(std::string name, Transform* parent = nullptr);
  // Places a built, not yet woken tree (templates) under parent or as a root
  // of the scene, waking it before returning.
  GameObject* Place(std::unique_ptr<GameObject> obj, Transform* parent = nullptr,
                    bool worldPositionStays = false);
  // Deferred to the destruction step (or after t game seconds).
  void Destroy(GameObject* obj, float t = 0.0f);
  void Destroy(Component* c);
  // Keeps a root object (and its subtree) alive across scene loads.
  void DontDestroyOnLoad(GameObject* obj);

  // Finds an active object by name, or a path "A/B/C" from a root (the last
  // element must be active). Survivors included.
  GameObject* Find(std::string_view nameOrPath) const;
  // Finds a root by name (active or not) in the scene or the survivors.
  GameObject* FindRoot(std::string_view name) const;
  // A path from the roots, inactive objects included.
  GameObject* FindByPath(std::string_view path) const;
  template <class T>
  T* FindObjectOfType(bool includeInactive = false) const;
  template <class T>
  std::vector<T*> FindObjectsOfType(bool includeInactive = false) const;
  const std::vector<std::unique_ptr<GameObject>>& sceneRoots() const { return roots_; }
  const std::vector<std::unique_ptr<GameObject>>& survivorRoots() const { return survivors_; }

  // Focus and quit ---------------------------------------------------------
  // Queued; delivered before the next frame.
  void SetFocus(bool focused);
  void Quit() { quitRequested_ = true; }
  bool quitRequested() const { return quitRequested_; }

  // Hooks of the facilities (input, physics, event system, animation, render).
  int AddPhaseHook(Phase phase, std::function<void()> fn, int order = 0);
  void RemovePhaseHook(int id);

  // Random numbers (seeded; --seed) ---------------------------------------
  void Seed(uint64_t seed) { rng_.seed(seed); }
  // Uniform float in [min, max].
  float RandomRange(float min, float max);
  // Uniform int in [min, maxExclusive); min when the range is empty.
  int RandomRange(int min, int maxExclusive);
  float RandomValue() { return RandomRange(0.0f, 1.0f); }

  // Routines (used by Component) --------------------------------------------
  RoutineHandle StartRoutine(Component* owner, Routine r, NameId name);
  uint64_t StartChildRoutine(RoutineRecord* parent, Routine r);
  void StopRoutine(uint64_t id);
  void StopRoutines(Component* owner, NameId name);  // kNoName: all of owner's
  bool IsRoutineRunning(uint64_t id) const;
  size_t routineCount() const;
  RoutineHandle lastStartedRoutine;  // the routine StartRoutine started most recently

  // Delayed calls (used by Component) --------------------------------------
  void ScheduleInvoke(Component* owner, const MethodInfo* m, float delay, float repeat, bool realtime = false);
  void CancelInvokes(Component* owner, NameId name);  // kNoName: all of owner's
  bool IsInvoking(const Component* owner, NameId name) const;

  // Lifecycle plumbing (used by GameObject / Component) ---------------------
  void OnBecameActive(const std::vector<GameObject*>& objs);
  void OnBecameInactive(const std::vector<GameObject*>& objs);
  void ComponentEnabled(Component* c);
  void ComponentDisabled(Component* c);
  void WakeComponent(Component* c);
  void RemoveComponent(Component* c);
  void ForgetComponent(Component* c);  // from ~Component: no more ticks, routines, calls
  std::unique_ptr<GameObject> DetachRoot(GameObject* root);
  void AttachRoot(std::unique_ptr<GameObject> root, uint8_t placement);
  // Destroys every object (scene and survivors) with their callbacks.
  void Shutdown();

  // Step 2 of the frame on its own (tests may call Frame instead).
  void CompletePendingLoad();

 private:
  struct PendingLoad;
  struct Invocation;
  struct Hook { int id; int order; std::function<void()> fn; };

  void RunHooks(Phase p);
  void RunStarts();
  void RunFixedSteps();
  void RunTick(uint8_t flag);
  void ResumeRoutines(WaitKind kind);
  void ResumeRecord(RoutineRecord* rec);
  void AfterSuspend(RoutineRecord* rec);
  void FinishRoutine(RoutineRecord* rec);
  void ReapRoutines();
  void FireInvokes();
  void RunDestruction();
  void DestroyNow(GameObject* obj);
  void TeardownScene();
  void WakeRoots(std::vector<GameObject*> roots);
  void CompactTickLists();

  TimeState time_;
  float pendingTimeScale_ = 1.0f;
  std::string sceneName_;
  std::vector<std::unique_ptr<GameObject>> roots_;
  std::vector<std::unique_ptr<GameObject>> survivors_;
  SceneBuilder builder_;
  std::unique_ptr<PendingLoad> pending_;
  bool firstSceneLoaded_ = false;
  std::vector<std::function<void()>> afterFirstScene_;
  std::vector<std::pair<int, std::function<void(const std::string&)>>> sceneListeners_;
  std::vector<std::pair<int, std::function<void(const std::string&)>>> unloadListeners_;
  int nextListenerId_ = 1;

  std::vector<Hook> hooks_[static_cast<int>(Phase::Count)];
  int nextHookId_ = 1;

  std::vector<Component*> pendingStart_;
  std::vector<Component*> tick_[3];  // update, fixed, late; null entries compacted
  bool tickDirty_ = false;

  std::vector<std::unique_ptr<RoutineRecord>> routines_;
  // Waiting routines by the pass that resumes them (pointers into routines_).
  enum { kFrameSlot, kEndOfFrame, kFixedStep, kWaitLists };
  std::vector<RoutineRecord*> waiting_[kWaitLists];
  std::vector<RoutineRecord*> spare_[kWaitLists];
  uint64_t finishedRoutines_ = 0;  // finished since the last reap
  uint64_t nextRoutineId_ = 1;
  int resumeDepth_ = 0;

  std::vector<std::unique_ptr<Invocation>> invokes_;

  std::vector<std::pair<Ref<GameObject>, double>> destroyQueue_;  // (object, game time due)
  std::vector<Ref<Component>> componentRemovals_;

  std::vector<bool> focusQueue_;
  bool quitRequested_ = false;
  std::mt19937_64 rng_{12345};
};

inline Engine& TheEngine() { return Engine::Get(); }
inline const TimeState& Time() { return Engine::Get().time(); }

template <class T>
T* Engine::FindObjectOfType(bool includeInactive) const {
  for (auto* list : {&roots_, &survivors_})
    for (auto& r : *list)
      if (T* t = r->template GetComponentInChildren<T>(includeInactive)) return t;
  return nullptr;
}

template <class T>
std::vector<T*> Engine::FindObjectsOfType(bool includeInactive) const {
  std::vector<T*> out;
  for (auto* list : {&roots_, &survivors_})
    for (auto& r : *list)
      for (T* t : r->template GetComponentsInChildren<T>(includeInactive)) out.push_back(t);
  return out;
}

}  // namespace eng
