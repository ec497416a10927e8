/*
 * Drives the game frame by frame: Frame moves the clocks on once, then runs scene loading, starts,
 * fixed steps, updates, routines, delayed calls, destruction and rendering hooks in a fixed order.
 * The phases share the component tick lists, the start queue, the routine wait lists and the
 * destruction queues. User callbacks can change these while they are walked, so the code holds Ref
 * handles or ids across calls, nulls or flags entries, and frees or compacts later. A routine runs
 * inside ResumeRecord; AfterSuspend then files it under the wait it asked for, or finishes it and
 * resumes the routines waiting on it.
 */
#include "engine/core/engine.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

#include "engine/core/log.h"
#include "engine/core/random.h"

namespace eng {

// ---------------------------------------------------------------------------
// [SECTION] Records

struct RoutineRecord {
  uint64_t id = 0;
  Routine::Handle h;
  Ref<Component> owner;
  NameId name = kNoName;
  WaitKind wait = WaitKind::None;
  // Deadline on the game clock for GameSeconds and on the unscaled clock for RealSeconds; other
  // waits leave it unused.
  double until = 0.0;
  // Frame in which the routine last suspended. The frame pass resumes it in a later frame at the
  // earliest, so a wait begun in Start is not over in the same frame.
  uint64_t waitFrame = 0;
  uint64_t waitFixedStep = 0;
  // Id of the routine being waited for, meaningful while wait is Child. Holding an id rather than
  // a pointer lets the child's record be freed independently.
  uint64_t child = 0;
  bool childOwned = false;
  // A stop request. A coroutine frame cannot be destroyed while it executes, so a running routine
  // keeps this flag until AfterSuspend acts on it.
  bool stopped = false;
  bool running = false;
  bool done = false;
};

struct Engine::Invocation {
  Ref<Component> owner;
  const MethodInfo* method = nullptr;
  double due = 0.0;
  // Seconds between calls; 0 or less makes it a one-off.
  float repeat = 0.0f;
  uint64_t scheduledFrame = 0;
  bool cancelled = false;
  bool realtime = false;  // due on the unscaled clock
};

struct Engine::PendingLoad {
  std::string name;
  // Built but not yet attached: these objects stay outside the engine's lists, unwoken, until
  // SetSceneNow takes them.
  std::vector<std::unique_ptr<GameObject>> roots;
  uint64_t readyFrame = 0;
  std::shared_ptr<SceneLoadOperation> op;
};

namespace {
Engine* g_engine = nullptr;
// Slack for comparing clocks that are sums of rounded steps, so a deadline missed by a rounding
// error still counts as reached.
constexpr double kEps = 1e-9;
}  // namespace

// Logs and does not rethrow, so the coroutine goes on to its final suspend point and the exception
// does not reach the code that resumed it.
void Routine::promise_type::unhandled_exception() {
  LOG_ERROR("routine \"" << (record ? NameOf(record->name) : std::string()) << "\" ended by an exception");
}

Routine::promise_type::ChildAwaiter Routine::promise_type::await_transform(Routine child) {
  // The child runs here up to its first suspension, before the parent suspends. The id is 0 if the
  // child could not start or has already ended, which leaves nothing to wait for.
  uint64_t id = record ? Engine::Get().StartChildRoutine(record, std::move(child)) : 0;
  return ChildAwaiter{this, id, true};
}

Routine::promise_type::ChildAwaiter Routine::promise_type::await_transform(RoutineHandle h) {
  uint64_t id = h.IsRunning() ? h.id : 0;
  // The false marks a routine that this co_await did not start, as opposed to the overload above,
  // which owns its child.
  return ChildAwaiter{this, id, false};
}

// ---------------------------------------------------------------------------
// [SECTION] Engine lifetime

Engine::Engine() {
  assert(!g_engine && "only one Engine at a time");
  g_engine = this;
}

Engine::~Engine() {
  // Runs while g_engine is still set, because OnDestroy callbacks and the locals of destroyed
  // coroutine frames may call Engine::Get. The pointer is cleared last for the same reason.
  Shutdown();
  for (auto& r : routines_)
    if (r->h) r->h.destroy();
  // The wait lists hold raw pointers into routines_, so they are emptied before the records go.
  for (auto& list : waiting_) list.clear();
  routines_.clear();
  g_engine = nullptr;
}

Engine& Engine::Get() {
  assert(g_engine && "no Engine exists");
  return *g_engine;
}

bool Engine::Exists() { return g_engine != nullptr; }

void Engine::Shutdown() {
  // A load that has not completed is dropped first; its objects are freed without having been
  // attached or woken.
  pending_.reset();
  TeardownScene();
  while (!survivors_.empty()) DestroyNow(survivors_.back().get());
  ReapRoutines();
}

// ---------------------------------------------------------------------------
// [SECTION] The frame

void Engine::Frame(double realSeconds) {
  // 0. Focus changes that arrived between frames.
  if (!focusQueue_.empty()) {
    // Taken whole, so a focus change reported by a callback waits for the next frame.
    auto queue = std::move(focusQueue_);
    focusQueue_.clear();
    for (bool f : queue) {
      // Targets are collected as Refs before the first callback, since a handler may change the
      // object tree; each one is resolved and checked again just before its call.
      std::vector<Ref<Component>> targets;
      for (auto* list : {&roots_, &survivors_})
        for (auto& r : *list)
          for (Component* c : r->GetComponentsInChildren<Component>()) targets.emplace_back(c);
      for (auto& t : targets)
        if (Component* c = t.Get(); c && c->awoken_ && !c->removePending_) c->OnApplicationFocus(f);
    }
  }

  // 1. Time.
  ++time_.frameCount;
  // Latched once per frame, so a SetTimeScale call halfway through does not give different parts
  // of the same frame different scales.
  time_.frameTimeScale = pendingTimeScale_;
  if (!(realSeconds >= 0.0)) realSeconds = 0.0;  // NaN or a clock that went back: no time passes
  // A long stall counts as at most kMaxFrameSeconds, on the unscaled clock too; the rest of the
  // real time is dropped.
  float unscaled = static_cast<float>(std::clamp(realSeconds, 0.0, static_cast<double>(kMaxFrameSeconds)));
  time_.unscaledDeltaTime = unscaled;
  // At scale 0.5 a frame of 0.02 s advances the game clock by 0.01 s; at scale 0 it stands still.
  time_.deltaTime = unscaled * time_.frameTimeScale;
  time_.unscaledTime += unscaled;
  time_.time += time_.deltaTime;

  // 2. Pending scene load.
  CompletePendingLoad();
  // 3. Input.
  RunHooks(Phase::Input);
  // 4. Start.
  RunStarts();
  // 5. Fixed steps.
  RunFixedSteps();
  // 6. Pointer events.
  RunHooks(Phase::PointerEvents);
  RunStarts();  // components enabled by event handlers start before their first Update
  // 7. Update.
  RunTick(0);
  // 8. Routines, then delayed calls.
  ResumeRoutines(WaitKind::NextFrame);
  FireInvokes();
  // 9. Animation.
  RunHooks(Phase::Animation);
  // 10. LateUpdate.
  RunTick(2);
  RunHooks(Phase::LateUpdate);
  // 11. Destruction.
  RunDestruction();
  // 12. Rendering.
  RunHooks(Phase::Render);
  // 13. End of frame.
  ResumeRoutines(WaitKind::EndOfFrame);
  // A second pass, so objects destroyed by rendering hooks or end-of-frame routines do not last
  // into the next frame.
  RunDestruction();
  ReapRoutines();
}

void Engine::SetTimeScale(float scale) {
  // Written as a negation so that NaN, which fails the comparison, is refused along with negative
  // values.
  if (!(scale >= 0.0f)) {
    LOG_ERROR("time scale " << scale << " refused: it must be 0 or more");
    return;
  }
  // Readers of timeScale see the new value at once, while the clocks follow it from the next
  // Frame.
  time_.timeScale = scale;
  pendingTimeScale_ = scale;
}

void Engine::RunHooks(Phase p) {
  auto& list = hooks_[static_cast<int>(p)];
  if (list.empty()) return;
  // A hook may remove itself or others: run, by id, the hooks registered when
  // the phase began that are still registered (erasing shifts the list).
  std::vector<int> ids;
  ids.reserve(list.size());
  for (const Hook& h : list) ids.push_back(h.id);
  for (int id : ids) {
    auto it = std::find_if(list.begin(), list.end(), [id](const Hook& h) { return h.id == id; });
    if (it == list.end()) continue;
    // Copied, because a hook that removes itself would otherwise destroy the function being
    // executed.
    auto fn = it->fn;
    fn();
  }
}

int Engine::AddPhaseHook(Phase phase, std::function<void()> fn, int order) {
  auto& list = hooks_[static_cast<int>(phase)];
  const int id = nextHookId_++;
  // Hooks run in ascending order, and equal orders keep the order of registration. With orders 0,
  // 10, 10 present, a new 10 goes last and a 5 goes second.
  auto it = std::upper_bound(list.begin(), list.end(), order, [](int o, const Hook& x) { return o < x.order; });
  list.insert(it, Hook{id, order, std::move(fn)});
  return id;
}

void Engine::RemovePhaseHook(int id) {
  // unused
  for (auto& list : hooks_)
    list.erase(std::remove_if(list.begin(), list.end(), [id](const Hook& h) { return h.id == id; }), list.end());
}

void Engine::RunStarts() {
  // Repeats until the queue is empty, so a component enabled by another's Start is itself started
  // in this same call.
  while (!pendingStart_.empty()) {
    auto list = std::move(pendingStart_);
    pendingStart_.clear();
    for (Component* c : list) {
      // ForgetComponent nulls queue entries instead of erasing them.
      if (!c) continue;
      c->pendingStart_ = false;
      // A component that is inactive at its turn loses its place in the queue. Since pendingStart_
      // is already false and started_ still is, ComponentEnabled queues it again when it is next
      // enabled.
      if (c->started_ || c->removePending_ || !c->isActiveAndEnabled()) continue;
      // Set before the call, so being disabled and enabled again inside Start does not queue a
      // second one.
      c->started_ = true;
      c->Start();
    }
  }
}

void Engine::RunFixedSteps() {
  const double fdt = time_.fixedDeltaTime;
  // Most steps one frame may run: with a limit of 1/3 s and a step of 0.02 s, 16.67 rounds down to
  // 16. The 1e-6 keeps a quotient that lands just under a whole number from losing a step.
  const int maxSteps = static_cast<int>(std::floor(kMaxFrameSeconds / fdt + 1e-6));
  int steps = 0;
  const float frameDelta = time_.deltaTime;
  // Steps until the fixed clock is less than one step behind. With fixedTime 0, time 0.05 and a
  // step of 0.02, steps run at 0.02 and 0.04, and the remaining 0.01 carries over.
  while (time_.fixedTime + fdt <= time_.time + kEps) {
    if (steps == maxSteps) {
      // Drop the backlog beyond 1/3 s, keeping the step phase.
      double behind = time_.time - time_.fixedTime;
      // Skips whole steps and keeps the remainder: 0.07 s behind with a step of 0.02 leaves the
      // fixed clock 0.01 s behind.
      time_.fixedTime = time_.time - std::fmod(behind, fdt);
      break;
    }
    time_.fixedTime += fdt;
    ++time_.fixedStepCount;
    time_.inFixedStep = true;
    // Code run within a step reads deltaTime as the step length; the frame's own value is put back
    // after each step.
    time_.deltaTime = time_.fixedDeltaTime;
    RunTick(1);
    RunHooks(Phase::PhysicsStep);
    ResumeRoutines(WaitKind::FixedStep);
    time_.inFixedStep = false;
    time_.deltaTime = frameDelta;
    ++steps;
  }
}

void Engine::RunTick(uint8_t k) {
  auto& list = tick_[k];
  // Goes by index and rereads the size, because a callback may wake components and grow the list.
  // Those are passed over until RunStarts has started them.
  for (size_t i = 0; i < list.size(); ++i) {
    Component* c = list[i];
    if (!c || !c->started_ || c->removePending_ || !c->isActiveAndEnabled()) continue;
    switch (k) {
      case 0: c->Update(); break;
      case 1: c->FixedUpdate(); break;
      default: c->LateUpdate(); break;
    }
  }
}

// Closes the gaps ForgetComponent leaves, keeping the order: [A, null, B] becomes [A, B] and B's
// stored slot changes from 2 to 1. Doing this during RunTick would shift components past its
// index, so removal there just sets tickDirty_.
void Engine::CompactTickLists() {
  if (!tickDirty_) return;
  tickDirty_ = false;
  for (int k = 0; k < 3; ++k) {
    auto& list = tick_[k];
    size_t w = 0;
    for (size_t r = 0; r < list.size(); ++r)
      if (list[r]) {
        list[r]->tickSlot_[k] = static_cast<int32_t>(w);
        list[w++] = list[r];
      }
    list.resize(w);
  }
}

// ---------------------------------------------------------------------------
// [SECTION] Lifecycle

void Engine::WakeComponent(Component* c) {
  if (c->removePending_) return;
  if (!c->awoken_) {
    // Set before Awake, so a nested wake during that call does not register or awaken the
    // component twice.
    c->awoken_ = true;
    static const uint8_t flags[3] = {kTickUpdate, kTickFixedUpdate, kTickLateUpdate};
    for (int k = 0; k < 3; ++k)
      if (c->class_->ticks & flags[k]) {
        // The slot lets ForgetComponent clear the entry without a search; a negative slot means
        // the component is not in that list.
        c->tickSlot_[k] = static_cast<int32_t>(tick_[k].size());
        tick_[k].push_back(c);
      }
    c->Awake();
  }
  // Checked after Awake, which may itself have disabled or removed the component or deactivated
  // its object.
  if (c->enabled_ && !c->enabledCalled_ && c->gameObject_->activeInHierarchy() && !c->removePending_)
    ComponentEnabled(c);
}

void Engine::ComponentEnabled(Component* c) {
  if (c->enabledCalled_) return;
  // Keeps OnEnable and OnDisable in strict alternation; it changes before the callback so that a
  // nested call sees the new state.
  c->enabledCalled_ = true;
  c->OnEnable();
  if (!c->started_ && !c->pendingStart_) {
    c->pendingStart_ = true;
    pendingStart_.push_back(c);
  }
}

void Engine::ComponentDisabled(Component* c) {
  if (!c->enabledCalled_) return;
  c->enabledCalled_ = false;
  c->OnDisable();
}

void Engine::OnBecameActive(const std::vector<GameObject*>& objs) {
  // Waking one object may destroy or deactivate another, so the raw pointers become Refs and are
  // checked again at each turn.
  std::vector<Ref<GameObject>> refs(objs.begin(), objs.end());
  for (auto& r : refs) {
    GameObject* g = r.Get();
    if (!g || !g->activeInHierarchy()) continue;
    for (size_t i = 0; i < g->components_.size(); ++i) {
      // A component's Awake or OnEnable may deactivate its own object; the remaining components
      // then wait for the next activation.
      if (!g->activeInHierarchy()) break;
      WakeComponent(g->components_[i].get());
    }
  }
}

void Engine::OnBecameInactive(const std::vector<GameObject*>& objs) {
  std::vector<Ref<GameObject>> refs(objs.begin(), objs.end());
  for (auto& r : refs) {
    GameObject* g = r.Get();
    if (!g || g->activeInHierarchy()) continue;
    for (size_t i = 0; i < g->components_.size(); ++i) {
      Component* c = g->components_[i].get();
      // Deactivating the object ends its routines for good, and activating it again does not bring
      // them back. ComponentDisabled alone leaves routines running.
      StopRoutines(c, kNoName);
      ComponentDisabled(c);
    }
  }
}

// Runs the callbacks at once but leaves the memory to RunDestruction, so a component can remove
// itself from within its own method. OnDestroy is called just for components that had Awake.
void Engine::RemoveComponent(Component* c) {
  if (c->removePending_) return;
  ComponentDisabled(c);
  c->removePending_ = true;
  if (c->awoken_ && !c->destroyed_) {
    c->destroyed_ = true;
    c->OnDestroy();
  }
  // Comes after OnDestroy, so a delayed call scheduled there is cancelled as well.
  ForgetComponent(c);
  componentRemovals_.emplace_back(c);
}

void Engine::ForgetComponent(Component* c) {
  for (int k = 0; k < 3; ++k)
    if (c->tickSlot_[k] >= 0) {
      // Nulled in place: RunTick may be walking this list, and erasing would shift the entries
      // under it.
      tick_[k][c->tickSlot_[k]] = nullptr;
      c->tickSlot_[k] = -1;
      tickDirty_ = true;
    }
  if (c->pendingStart_)
    for (auto& p : pendingStart_)
      if (p == c) p = nullptr;
  c->pendingStart_ = false;
  StopRoutines(c, kNoName);
  CancelInvokes(c, kNoName);
}

void Engine::Destroy(Component* c) {
  if (c) RemoveComponent(c);
}

void Engine::Destroy(GameObject* obj, float t) {
  if (!obj) return;
  if (t <= 0.0f) obj->destroyPending_ = true;
  // Minus infinity is due whatever the clock reads. A positive delay follows game time: 2 seconds
  // asked for at time 10 falls due at 12, and a time scale of 0 holds it back.
  destroyQueue_.emplace_back(obj, t <= 0.0f ? -std::numeric_limits<double>::infinity() : time_.time + t);
}

void Engine::RunDestruction() {
  // OnDestroy may queue more destruction, so rounds repeat until nothing is due. The cap of 64
  // ends a chain that keeps feeding itself; what is left waits for the next call.
  for (int guard = 0; guard < 64; ++guard) {
    // Due objects leave the queue before the first is destroyed, because OnDestroy callbacks may
    // add to destroyQueue_ and invalidate the iterator.
    std::vector<Ref<GameObject>> due;
    for (auto it = destroyQueue_.begin(); it != destroyQueue_.end();) {
      if (it->second <= time_.time) {
        due.push_back(it->first);
        it = destroyQueue_.erase(it);
      } else {
        ++it;
      }
    }
    if (due.empty() && componentRemovals_.empty()) break;
    for (auto& r : due)
      if (GameObject* g = r.Get()) DestroyNow(g);
    auto removals = std::move(componentRemovals_);
    componentRemovals_.clear();
    for (auto& r : removals) {
      Component* c = r.Get();
      if (!c) continue;
      auto& comps = c->gameObject_->components_;
      for (auto it = comps.begin(); it != comps.end(); ++it)
        if (it->get() == c) { comps.erase(it); break; }
    }
  }
  CompactTickLists();
}

namespace {
void CollectSubtree(GameObject* g, std::vector<GameObject*>& out) {
  out.push_back(g);
  for (auto& ch : g->children()) CollectSubtree(ch.get(), out);
}
}  // namespace

// Works in two passes over the whole subtree: routines stop and OnDisable runs everywhere first,
// then OnDestroy. A component in OnDestroy thus finds the rest of the subtree disabled but not yet
// freed by this call.
void Engine::DestroyNow(GameObject* obj) {
  std::vector<GameObject*> all;
  CollectSubtree(obj, all);
  std::vector<Ref<Component>> comps;
  for (GameObject* g : all)
    for (auto& c : g->components_) comps.emplace_back(c.get());
  for (auto& r : comps)
    if (Component* c = r.Get()) {
      StopRoutines(c, kNoName);
      ComponentDisabled(c);
    }
  for (auto& r : comps)
    if (Component* c = r.Get(); c && c->awoken_ && !c->destroyed_) {
      c->destroyed_ = true;
      c->OnDestroy();
    }
  // Detach and free.
  if (GameObject* p = obj->parent_) {
    auto& sib = p->children_;
    // The parent's child list owns the object, so erasing the entry frees it and its subtree.
    for (auto it = sib.begin(); it != sib.end(); ++it)
      if (it->get() == obj) { sib.erase(it); break; }
  } else {
    // Takes ownership just to let go of it: the root is freed when holder leaves this block.
    auto holder = DetachRoot(obj);
  }
  CompactTickLists();
}

// Hands ownership to the caller, or returns null if the object is in neither root list. Dropping
// the result destroys the object.
std::unique_ptr<GameObject> Engine::DetachRoot(GameObject* root) {
  for (auto* list : {&roots_, &survivors_})
    for (auto it = list->begin(); it != list->end(); ++it)
      if (it->get() == root) {
        std::unique_ptr<GameObject> h = std::move(*it);
        list->erase(it);
        h->placement_ = 0;
        return h;
      }
  return nullptr;
}

void Engine::AttachRoot(std::unique_ptr<GameObject> root, uint8_t placement) {
  // Placement 1 is a root of the current scene, 2 a survivor of scene loads, and 0 an object in
  // neither list.
  root->placement_ = placement;
  root->parent_ = nullptr;
  (placement == 2 ? survivors_ : roots_).push_back(std::move(root));
}

void Engine::DontDestroyOnLoad(GameObject* obj) {
  if (!obj) return;
  if (obj->parent_) {
    LOG_ERROR("only root objects survive scene loads: \"" << obj->Path() << "\" has a parent");
    return;
  }
  if (obj->placement_ == 2) return;
  auto h = DetachRoot(obj);
  if (h) AttachRoot(std::move(h), 2);
}

GameObject* Engine::CreateObject(std::string name, Transform* parent) {
  return Place(std::make_unique<GameObject>(std::move(name)), parent, false);
}

GameObject* Engine::Place(std::unique_ptr<GameObject> obj, Transform* parent, bool worldPositionStays) {
  GameObject* raw = obj.get();
  // Read before the parent is set, while the object's local matrix is still its world matrix.
  Affine2 world = raw->transform_.LocalMatrix();
  bool parentActive = true;
  if (parent) {
    GameObject* p = parent->gameObject();
    raw->parent_ = p;
    raw->placement_ = 0;
    p->children_.push_back(std::move(obj));
    parentActive = p->activeInHierarchy();
    if (worldPositionStays) {
      // Expresses the old world position in the parent's space: under an unrotated, unscaled
      // parent at x = 10, an object at x = 3 gets local x = -7. Just the position is converted;
      // local rotation and scale stay as they were.
      Affine2 local = p->transform_.WorldMatrix().Inverse() * world;
      raw->transform_.SetLocalPosition({local.tx, local.ty, local.tz});
    }
  } else {
    AttachRoot(std::move(obj), 1);
  }
  std::vector<GameObject*> changed;
  raw->UpdateActiveInHierarchy(parentActive, changed);
  if (!changed.empty()) OnBecameActive(changed);
  return raw;
}

// ---------------------------------------------------------------------------
// [SECTION] Scenes

bool Engine::LoadScene(const std::string& name) {
  if (!builder_) {
    LOG_ERROR("cannot load scene \"" << name << "\": no scene builder installed");
    return false;
  }
  std::vector<std::unique_ptr<GameObject>> roots;
  // The builder runs inside this call. If it fails, both the current scene and an earlier pending
  // load stay as they are.
  if (!builder_(name, roots)) {
    LOG_WARNING("scene \"" << name << "\" not loaded; the current scene \"" << sceneName_ << "\" stays");
    return false;
  }
  auto p = std::make_unique<PendingLoad>();
  p->name = name;
  p->roots = std::move(roots);
  // The swap waits for the start of the next frame, so the calling code's scene is not torn down
  // under it: a load asked for in frame 7 completes in frame 8.
  p->readyFrame = time_.frameCount + 1;
  // A newer load replaces the pending one, and the operation of the one replaced is marked failed.
  if (pending_ && pending_->op) pending_->op->failed = true;
  pending_ = std::move(p);
  return true;
}

std::shared_ptr<SceneLoadOperation> Engine::LoadSceneAsync(const std::string& name) {
  auto op = std::make_shared<SceneLoadOperation>();
  op->sceneName = name;
  if (!LoadScene(name)) {
    op->failed = true;
    op->isDone = true;
    return op;
  }
  // The scene is already built by now; just the swap is put off, one frame longer than for
  // LoadScene. Called in frame 7, it completes in frame 9.
  pending_->readyFrame = time_.frameCount + 2;
  pending_->op = op;
  return op;
}

void Engine::CompletePendingLoad() {
  if (!pending_ || pending_->readyFrame > time_.frameCount) return;
  // Moved out first, because callbacks during the swap may call LoadScene and fill pending_ again.
  auto p = std::move(pending_);
  SetSceneNow(p->name, std::move(p->roots));
  if (p->op) p->op->isDone = true;
}

void Engine::TeardownScene() {
  while (!roots_.empty()) DestroyNow(roots_.back().get());
  // Objects queued for destruction that went with the scene are gone; the
  // refs in the queue no longer resolve.
}

void Engine::SetSceneNow(const std::string& name, std::vector<std::unique_ptr<GameObject>> roots) {
  // Listeners run on a copy, so they may add or remove listeners. They get the outgoing scene's
  // name while its objects still exist.
  auto unloading = unloadListeners_;
  for (auto& [id, fn] : unloading) fn(sceneName_);
  TeardownScene();
  sceneName_ = name;
  std::vector<GameObject*> raw;
  for (auto& r : roots) {
    raw.push_back(r.get());
    AttachRoot(std::move(r), 1);
  }
  // New roots are all attached before the first one wakes. Loaded listeners therefore run after
  // Awake and OnEnable; in Frame, RunStarts comes later.
  WakeRoots(raw);
  auto listeners = sceneListeners_;
  for (auto& [id, fn] : listeners) fn(name);
  if (!firstSceneLoaded_) {
    // Set before the hooks run, so a hook that registers another has it ignored, as
    // AddAfterFirstSceneHook does from here on.
    firstSceneLoaded_ = true;
    auto hooks = std::move(afterFirstScene_);
    afterFirstScene_.clear();
    for (auto& h : hooks) h();
  }
}

void Engine::WakeRoots(std::vector<GameObject*> roots) {
  // Every flag is set before any Awake, so Awake can find any active object.
  std::vector<GameObject*> changed;
  for (GameObject* r : roots) r->UpdateActiveInHierarchy(true, changed);
  OnBecameActive(changed);
}

int Engine::AddSceneLoadedListener(std::function<void(const std::string&)> fn) {
  // Both kinds of listener draw ids from one counter, so an id names a single listener and
  // RemoveSceneLoadedListener can search both lists.
  sceneListeners_.emplace_back(nextListenerId_, std::move(fn));
  return nextListenerId_++;
}

int Engine::AddSceneUnloadingListener(std::function<void(const std::string&)> fn) {
  unloadListeners_.emplace_back(nextListenerId_, std::move(fn));
  return nextListenerId_++;
}

void Engine::RemoveSceneLoadedListener(int id) {
  std::erase_if(sceneListeners_, [id](auto& p) { return p.first == id; });
  std::erase_if(unloadListeners_, [id](auto& p) { return p.first == id; });
}

void Engine::AddAfterFirstSceneHook(std::function<void()> fn) {
  // A late registration is dropped, not run at once.
  if (firstSceneLoaded_) return;
  afterFirstScene_.push_back(std::move(fn));
}

// ---------------------------------------------------------------------------
// [SECTION] Find

namespace {
// Depth first, parent before children. An inactive object ends the search of its branch, since
// nothing below it is active in the hierarchy.
GameObject* FindActiveByName(GameObject* g, std::string_view name) {
  if (!g->activeInHierarchy()) return nullptr;
  if (g->name() == name) return g;
  for (auto& ch : g->children())
    if (GameObject* f = FindActiveByName(ch.get(), name)) return f;
  return nullptr;
}
}  // namespace

GameObject* Engine::Find(std::string_view nameOrPath) const {
  if (nameOrPath.find('/') != std::string_view::npos) {
    GameObject* g = FindByPath(nameOrPath);
    return g && g->activeInHierarchy() ? g : nullptr;
  }
  for (auto* list : {&roots_, &survivors_})
    for (auto& r : *list)
      if (GameObject* f = FindActiveByName(r.get(), nameOrPath)) return f;
  return nullptr;
}

// Unlike a plain name lookup through Find, this returns inactive roots too.
GameObject* Engine::FindRoot(std::string_view name) const {
  for (auto* list : {&roots_, &survivors_})
    for (auto& r : *list)
      if (r->name() == name) return r.get();
  return nullptr;
}

GameObject* Engine::FindByPath(std::string_view path) const {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  size_t slash = path.find('/');
  // "/A/B/C" looks for a root "A" and then "B/C" beneath it. If several roots are called "A", one
  // without that path is passed over for the next.
  std::string_view root = path.substr(0, slash);
  for (auto* list : {&roots_, &survivors_})
    for (auto& r : *list) {
      if (r->name() != root) continue;
      if (slash == std::string_view::npos) return r.get();
      if (Transform* t = r->transform().Find(path.substr(slash + 1))) return t->gameObject();
    }
  return nullptr;
}

// ---------------------------------------------------------------------------
// [SECTION] Routines

RoutineHandle Engine::StartRoutine(Component* owner, Routine r, NameId name) {
  lastStartedRoutine = {};
  if (!r) return {};
  if (!owner || owner->removePending_ || !owner->gameObject_->activeInHierarchy()) {
    LOG_ERROR("routine \"" << NameOf(name) << "\" not started: \""
                           << (owner ? owner->gameObject_->Path() : std::string("?")) << "\" is inactive");
    return {};
  }
  auto rec = std::make_unique<RoutineRecord>();
  RoutineRecord* raw = rec.get();
  raw->id = nextRoutineId_++;
  raw->h = r.Release();
  // Gives the awaiters a way back to the record, which they need to start a child.
  raw->h.promise().record = raw;
  raw->owner = owner;
  raw->name = name;
  routines_.push_back(std::move(rec));
  RoutineHandle handle{raw->id};
  // Runs the routine up to its first suspension, so it may already be finished when the handle is
  // returned.
  ResumeRecord(raw);
  // Assigned after the first run, because routines started during it set this too.
  lastStartedRoutine = handle;
  return handle;
}

uint64_t Engine::StartChildRoutine(RoutineRecord* parent, Routine r) {
  Component* owner = parent->owner.Get();
  // The child takes the parent's owner and name, so StopRoutines by either reaches both.
  RoutineHandle h = StartRoutine(owner, std::move(r), parent->name);
  return h && IsRoutineRunning(h.id) ? h.id : 0;
}

void Engine::ResumeRecord(RoutineRecord* rec) {
  rec->running = true;
  rec->wait = WaitKind::None;
  // Resumes can nest, as when a routine starts a child. While the depth is above 0, ReapRoutines
  // frees no records, so rec stays valid after the resume.
  ++resumeDepth_;
  rec->h.resume();
  --resumeDepth_;
  rec->running = false;
  AfterSuspend(rec);
}

void Engine::AfterSuspend(RoutineRecord* rec) {
  if (rec->h.done() || rec->stopped) {
    FinishRoutine(rec);
    return;
  }
  auto& pr = rec->h.promise();
  rec->wait = pr.wait;
  rec->waitFrame = time_.frameCount;
  rec->waitFixedStep = time_.fixedStepCount;
  rec->child = pr.child;
  rec->childOwned = pr.childOwned;
  // Counted from the clock at suspension: at time 10, a wait of 2 seconds is over at 12.
  if (pr.wait == WaitKind::GameSeconds) rec->until = time_.time + pr.waitValue;
  if (pr.wait == WaitKind::RealSeconds) rec->until = time_.unscaledTime + pr.waitValue;
  switch (pr.wait) {
    case WaitKind::NextFrame:
    case WaitKind::GameSeconds:
    case WaitKind::RealSeconds:
    case WaitKind::Until: waiting_[kFrameSlot].push_back(rec); break;
    case WaitKind::EndOfFrame: waiting_[kEndOfFrame].push_back(rec); break;
    case WaitKind::FixedStep: waiting_[kFixedStep].push_back(rec); break;
    default: break;  // a child wait: resumed by FinishRoutine of the child
  }
}

void Engine::FinishRoutine(RoutineRecord* rec) {
  if (rec->done) return;
  rec->done = true;
  ++finishedRoutines_;
  if (rec->h) {
    // Frees the coroutine frame now, but the record stays until ReapRoutines because wait lists
    // may still point to it.
    rec->h.destroy();
    rec->h = {};
  }
  // Parents waiting on this one resume now.
  const uint64_t id = rec->id;
  // By index, since a resumed parent may start routines and grow the vector. Records are held by
  // pointer, so p stays valid when it does.
  for (size_t i = 0; i < routines_.size(); ++i) {
    RoutineRecord* p = routines_[i].get();
    if (p->done || p->running || p->stopped || p->wait != WaitKind::Child || p->child != id) continue;
    ResumeRecord(p);
  }
}

void Engine::ResumeRoutines(WaitKind phase) {
  // Each kind of wait has its own list, so a pass touches only the routines
  // that wait for it. The list is taken whole: routines that wait again while
  // this pass runs land in the fresh list and are not resumed twice.
  const int k = phase == WaitKind::FixedStep ? kFixedStep : phase == WaitKind::EndOfFrame ? kEndOfFrame : kFrameSlot;
  // The two buffers trade places each pass and keep their capacity.
  std::vector<RoutineRecord*>& list = spare_[k];
  list.clear();
  list.swap(waiting_[k]);
  // With the game clock stopped, GameSeconds waits hold even if their deadline has been reached,
  // such as a wait of 0 seconds.
  const bool gameClockMoves = time_.frameTimeScale > 0.0f;
  for (size_t i = 0; i < list.size(); ++i) {
    RoutineRecord* rec = list[i];
    if (rec->done || rec->stopped) continue;  // dropped; reaped at the end of the frame
    bool due = false;
    if (k == kFixedStep) {
      // Needs a later step: a routine that suspends during step 5 resumes in step 6, not in step
      // 5's own pass.
      due = rec->waitFixedStep < time_.fixedStepCount;
    } else if (k == kEndOfFrame) {
      due = true;
    } else if (rec->waitFrame < time_.frameCount) {
      switch (rec->wait) {
        case WaitKind::NextFrame: due = true; break;
        case WaitKind::GameSeconds: due = gameClockMoves && time_.time + kEps >= rec->until; break;
        case WaitKind::RealSeconds: due = time_.unscaledTime + kEps >= rec->until; break;
        case WaitKind::Until: {
          auto& pr = rec->h.promise();
          bool v = pr.pred ? pr.pred() : true;
          // With predNegate the routine waits while the condition holds; otherwise it waits until
          // it does. A missing predicate counts as true.
          due = pr.predNegate ? !v : v;
          break;
        }
        default: break;
      }
    }
    if (!due) {
      waiting_[k].push_back(rec);
      continue;
    }
    // No owner check: a dying component stops its routines first.
    ResumeRecord(rec);
  }
  list.clear();
  // Finished records are reaped once, at the end of the frame.
}

void Engine::ReapRoutines() {
  // A stopped routine is finished at once, or (when it was running) as soon
  // as it suspends, so only finished records are left to free.
  if (resumeDepth_ != 0 || finishedRoutines_ == 0) return;
  finishedRoutines_ = 0;
  auto gone = [](const RoutineRecord* r) { return r->done && !r->running; };
  // Must precede the next line: the test reads the records, which that line frees.
  for (auto& list : waiting_) std::erase_if(list, gone);
  std::erase_if(routines_, [&](const std::unique_ptr<RoutineRecord>& r) { return gone(r.get()); });
}

void Engine::StopRoutine(uint64_t id) {
  for (size_t i = 0; i < routines_.size(); ++i) {
    RoutineRecord* r = routines_[i].get();
    if (r->id != id || r->done || r->stopped) continue;
    r->stopped = true;
    // The child a co_await started is part of this routine.
    const uint64_t child = !r->running && r->wait == WaitKind::Child && r->childOwned ? r->child : 0;
    if (!r->running) FinishRoutine(r);
    // Follows the parent's finish, so the child's end finds the parent done and does not resume
    // it.
    if (child) StopRoutine(child);
    return;
  }
}

void Engine::StopRoutines(Component* owner, NameId name) {
  std::vector<uint64_t> ids;
  for (auto& r : routines_)
    if (!r->done && !r->stopped && r->owner.Id() == owner->Id() && (name == kNoName || r->name == name))
      ids.push_back(r->id);
  // Mark all first: finishing one may resume a parent that is being stopped too.
  for (auto& r : routines_)
    if (std::find(ids.begin(), ids.end(), r->id) != ids.end()) r->stopped = true;
  // Looked up by id, as finishing one routine may resume others and change the vector. A running
  // one is left for AfterSuspend to finish.
  for (uint64_t id : ids)
    for (size_t i = 0; i < routines_.size(); ++i)
      if (routines_[i]->id == id && !routines_[i]->running) FinishRoutine(routines_[i].get());
}

bool Engine::IsRoutineRunning(uint64_t id) const {
  for (auto& r : routines_)
    if (r->id == id) return !r->done && !r->stopped;
  return false;
}

size_t Engine::routineCount() const {
  size_t n = 0;
  for (auto& r : routines_) n += !r->done && !r->stopped;
  return n;
}

// ---------------------------------------------------------------------------
// [SECTION] Delayed calls

void Engine::ScheduleInvoke(Component* owner, const MethodInfo* m, float delay, float repeat, bool realtime) {
  auto inv = std::make_unique<Invocation>();
  inv->owner = owner;
  inv->method = m;
  inv->realtime = realtime;
  // A negative delay counts as 0, yet the call still waits for a later frame because of
  // scheduledFrame.
  inv->due = (realtime ? time_.unscaledTime : time_.time) + std::max(0.0f, delay);
  inv->repeat = repeat;
  inv->scheduledFrame = time_.frameCount;
  invokes_.push_back(std::move(inv));
}

void Engine::CancelInvokes(Component* owner, NameId name) {
  // Flags without erasing, because the cancelling code may itself be running inside FireInvokes,
  // which erases flagged entries after its loop.
  for (auto& inv : invokes_)
    if (inv->owner.Id() == owner->Id() && (name == kNoName || inv->method->id == name)) inv->cancelled = true;
}

bool Engine::IsInvoking(const Component* owner, NameId name) const {
  for (auto& inv : invokes_)
    if (!inv->cancelled && inv->owner.Id() == owner->Id() && inv->method->id == name) return true;
  return false;
}

void Engine::FireInvokes() {
  const bool gameClockMoves = time_.frameTimeScale > 0.0f;
  // Fixed before the loop, so calls scheduled by these calls are left for a later frame.
  const size_t count = invokes_.size();
  for (size_t i = 0; i < count; ++i) {
    Invocation* inv = invokes_[i].get();
    if (!inv->realtime && !gameClockMoves) continue;
    const double now = inv->realtime ? time_.unscaledTime : time_.time;
    if (inv->cancelled || inv->scheduledFrame >= time_.frameCount || now + kEps < inv->due) continue;
    // Catches up on missed repeats: with due 1.0, repeat 0.1 and now 1.25, it fires for 1.0, 1.1
    // and 1.2 and leaves due at 1.3. After 100 calls the rest wait for the next frame.
    for (int n = 0; n < 100; ++n) {
      Component* c = inv->owner.Get();
      if (!c || c->removePending_) {
        inv->cancelled = true;
        break;
      }
      // Flagged before the call, so IsInvoking no longer counts this entry while the method runs,
      // and the method may schedule itself afresh.
      if (inv->repeat <= 0.0f) inv->cancelled = true;  // one-off: done once it fires
      InvokeMethod(*inv->method, c, Value{});
      if (inv->cancelled) break;
      inv->due += inv->repeat;
      if (now + kEps < inv->due) break;
    }
  }
  std::erase_if(invokes_, [](const std::unique_ptr<Invocation>& i) { return i->cancelled; });
}

// ---------------------------------------------------------------------------
// [SECTION] Focus, random

void Engine::SetFocus(bool focused) { focusQueue_.push_back(focused); }

float Engine::RandomRange(float min, float max) { return RandomFloat(rng_, min, max); }

int Engine::RandomRange(int min, int maxExclusive) { return RandomInt(rng_, min, maxExclusive); }

}  // namespace eng
