/*
 * Steps state-driven animation on game objects. Once a frame the Animation phase hook steps the
 * registered animators, and Step applies a pending request, advances the playing states, fires
 * their clip events, tries one transition and writes the sampled values to the bound properties.
 * Play, CrossFade and the parameter setters just record what is wanted for the next Step to act
 * on. Curves are bound to objects in the first Step after a controller is set. During a blend two
 * states play at once, prev_ and cur_, and Write mixes them through shared bindings.
 */
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/anim/animation.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace eng {

// ---------------------------------------------------------------------------
// [SECTION] The animation phase: every enabled animator on an active object.

namespace {

// Holds plain, non-owning pointers, so an animator has to unregister before it goes away;
// OnDisable and OnDestroy both do so. A hook of 0 means that none is installed.
struct AnimatorSystem {
  std::vector<Animator*> list;  // null entries are compacted after a pass
  int hook = 0;
  bool running = false;
};

AnimatorSystem& Sys() {
  static AnimatorSystem s;
  return s;
}

// Erasing shifts the indices, so this must not run while RunAnimators is walking the list. The
// phase hook goes away with the last animator, and Register installs a new one when needed.
void Compact(AnimatorSystem& s) {
  std::erase(s.list, nullptr);
  if (s.list.empty() && s.hook && Engine::Exists()) {
    Engine::Get().RemovePhaseHook(s.hook);
    s.hook = 0;
  }
}

void RunAnimators() {
  AnimatorSystem& s = Sys();
  const TimeState& t = Time();
  s.running = true;
  const size_t n = s.list.size();  // animators enabled during the pass step from the next frame
  // Walks by index because a step may enable other animators, and the push_back can move the
  // vector's storage and invalidate iterators.
  for (size_t i = 0; i < n; ++i) {
    Animator* a = s.list[i];
    if (!a) continue;
    if (a->updateMode == AnimatorUpdateMode::Unscaled) a->Step(t.unscaledDeltaTime);
    else if (t.frameTimeScale > 0.0f) a->Step(t.deltaTime);  // game time stands still at scale 0
  }
  s.running = false;
  Compact(s);
}

void Register(Animator* a) {
  AnimatorSystem& s = Sys();
  s.list.push_back(a);
  if (!s.hook) s.hook = Engine::Get().AddPhaseHook(Phase::Animation, RunAnimators);
}

// Nulls the entry instead of erasing it, so an animator disabled by another one's event during a
// pass leaves the remaining indices intact. Outside a pass the list is compacted at once.
void Unregister(Animator* a) {
  AnimatorSystem& s = Sys();
  for (auto& p : s.list)
    if (p == a) p = nullptr;
  if (!s.running) Compact(s);
}

}  // namespace

// ---------------------------------------------------------------------------
// [SECTION] Bindings

// One animated (object, property) pair, shared by every clip of the
// controller that animates it. side[0] is the state blended out of, side[1]
// the current state; mask[i] says which channels that side wrote this step.
struct Animator::Binding {
  // Kept as an id and resolved again at each use, so a target destroyed after binding is skipped
  // rather than dereferenced.
  ObjectId target;
  const AnimProperty* prop = nullptr;
  AnimValue side[2];
  uint8_t mask[2] = {0, 0};
  AnimValue snap;  // the value when the current blend began
};

// The bound curves of one state, stored at the same index as the state in the controller. It stays
// empty when the state has no clip or its clip failed to bind. The curve pointers point into the
// controller's clips, so they must be dropped when the controller changes.
struct Animator::ClipBinding {
  struct Entry {
    const AnimCurve* curve;
    int binding;
  };
  std::vector<Entry> entries;
};

Animator::Animator() = default;
// Defined here because the unique_ptr members need the complete Binding and ClipBinding types to
// destroy them.
Animator::~Animator() = default;

bool FieldTraits<AnimatorUpdateMode>::Parse(const nlohmann::json& j, AnimatorUpdateMode& out, FieldContext&,
                                            std::string& err) {
  if (j.is_string() && j.get<std::string>() == "game") { out = AnimatorUpdateMode::Game; return true; }
  if (j.is_string() && j.get<std::string>() == "unscaled") { out = AnimatorUpdateMode::Unscaled; return true; }
  err = "expected \"game\" or \"unscaled\"";
  return false;
}

void Animator::Describe(ClassBuilder<Animator>& c) {
  c.Field("controller", &Animator::controllerName);
  c.Field("clip", &Animator::clipName);
  c.Field("speed", &Animator::speed);
  c.Field("updateMode", &Animator::updateMode);
  // Not "Play": an animation event or message named Play is meant for the
  // object's sound or particles, and would reach the animator too.
  c.Method("SetTrigger", &Animator::SetTrigger);
  c.Method("ResetTrigger", &Animator::ResetTrigger);
}

// A controller name takes precedence over a clip name. Once SetController has been called nothing
// is loaded by name any more, even if it was given null. A load that yields nothing is tried again
// on the next call.
void Animator::EnsureController() {
  if (controller_ || controllerFromCode_) return;
  if (!controllerName.empty()) controller_ = LoadAnimController(controllerName);
  else if (!clipName.empty()) {
    if (AnimClipPtr clip = LoadAnimClip(clipName)) controller_ = MakeSingleClipController(clip);
  }
}

void Animator::SetController(AnimControllerPtr controller) {
  controller_ = std::move(controller);
  controllerFromCode_ = true;
  // The old bindings point at curves of the previous controller; clearing the flag makes the next
  // Step bind afresh.
  bound_ = false;
  bindings_.clear();
  clipBindings_.clear();
  Reset();
}

void Animator::Awake() {
  EnsureController();
  Reset();
}

void Animator::OnEnable() {
  if (needsReset_) Reset();
  if (!registered_) {
    Register(this);
    registered_ = true;
  }
}

void Animator::OnDisable() {
  if (registered_) {
    Unregister(this);
    registered_ = false;
  }
  // Deactivation (not a plain disable) starts the animator over next time.
  if (gameObject() && !gameObject()->activeInHierarchy()) needsReset_ = true;
}

void Animator::OnDestroy() {
  if (registered_) {
    Unregister(this);
    registered_ = false;
  }
}

// Returns to the state before the first step: parameters at their defaults, triggers unset, no
// playing state. A request still waiting is dropped too. Bindings are kept, as they depend on the
// controller and not on playback.
void Animator::Reset() {
  needsReset_ = false;
  params_.clear();
  if (controller_)
    for (auto& p : controller_->parameters) params_.push_back(!p.isTrigger && p.defaultValue);
  cur_ = {};
  prev_ = {};
  blendTime_ = blendDuration_ = 0.0f;
  request_ = RequestKind::None;
  requestState_ = -1;
}

// Binds each clip as a whole or not at all: one curve without a target leaves that state's entries
// empty. Bindings already made for such a clip may stay in bindings_, but no entry of it writes
// them, so their masks stay 0 and Write passes over them unless another clip uses them.
void Animator::BindAll() {
  // Set before the work, so a clip that fails to bind logs its error once instead of on every
  // step.
  bound_ = true;
  bindings_.clear();
  clipBindings_.clear();
  if (!controller_) return;
  for (const AnimState& st : controller_->states) {
    auto cb = std::make_unique<ClipBinding>();
    if (st.clip) {
      bool ok = true;
      std::vector<ClipBinding::Entry> entries;
      for (size_t i = 0; i < st.clip->curves.size() && ok; ++i) {
        const AnimCurve& c = st.clip->curves[i];
        GameObject* g = gameObject();
        if (!c.path.empty()) {
          Transform* t = transform().Find(c.path);
          g = t ? t->gameObject() : nullptr;
        }
        Object* target = nullptr;
        const AnimProperty* prop = nullptr;
        if (g)
          for (const AnimProperty* cand : c.prop.candidates)
            if ((target = cand->find(*g))) { prop = cand; break; }
        if (!target) {
          LOG_ERROR(st.clip->fileName << ": curve " << i << " (\"" << c.path << "\" " << c.property << "): "
                                      << (g ? "\"" + g->Path() + "\" has nothing to animate as \"" + c.property + "\""
                                            : "\"" + gameObject()->Path() + "\" has no child \"" + c.path + "\"")
                                      << "; clip not bound");
          ok = false;
          break;
        }
        int index = -1;
        // Reuses the binding when another curve already drives the same property of the same
        // object. Two states that both move one object must meet in one Binding, or Write could
        // not blend between them.
        for (size_t b = 0; b < bindings_.size(); ++b)
          if (bindings_[b]->target == target->Id() && bindings_[b]->prop == prop) index = static_cast<int>(b);
        if (index < 0) {
          auto b = std::make_unique<Binding>();
          b->target = target->Id();
          b->prop = prop;
          index = static_cast<int>(bindings_.size());
          bindings_.push_back(std::move(b));
        }
        entries.push_back({&c, index});
      }
      if (ok) cb->entries = std::move(entries);
    }
    // Pushed even when empty, since BindingOf looks clips up by state index.
    clipBindings_.push_back(std::move(cb));
  }
}

const Animator::ClipBinding* Animator::BindingOf(int state) const {
  return state >= 0 && state < static_cast<int>(clipBindings_.size()) ? clipBindings_[state].get() : nullptr;
}

// ---------------------------------------------------------------------------
// [SECTION] Requests and parameters

namespace {
int StateOrLog(const AnimController* c, std::string_view state, const GameObject* g) {
  int s = c ? c->FindState(state) : -1;
  if (s < 0)
    LOG_ERROR("Animator on \"" << (g ? g->Path() : std::string("?")) << "\": no state \"" << state << "\"");
  return s;
}
}  // namespace

// Only stores the request; a later request before the next Step replaces it. An unknown state is
// logged and leaves an earlier request in place.
void Animator::Play(std::string_view state) {
  EnsureController();
  int s = StateOrLog(controller_.get(), state, gameObject());
  if (s < 0) return;
  request_ = RequestKind::Play;
  requestState_ = s;
}

void Animator::Play(std::string_view state, float normalizedTime) {
  EnsureController();
  int s = StateOrLog(controller_.get(), state, gameObject());
  if (s < 0) return;
  request_ = RequestKind::PlayAt;
  requestState_ = s;
  requestValue_ = std::max(0.0f, normalizedTime);
}

void Animator::CrossFade(std::string_view state, float seconds) {
  EnsureController();
  int s = StateOrLog(controller_.get(), state, gameObject());
  if (s < 0) return;
  request_ = RequestKind::CrossFade;
  requestState_ = s;
  requestValue_ = std::max(0.0f, seconds);
}

namespace {
// A parameter of the wrong kind counts as missing, so SetBool cannot set a trigger, nor SetTrigger
// a bool.
int ParamOrLog(const AnimController* c, std::string_view name, bool trigger, const GameObject* g) {
  int p = c ? c->FindParameter(name) : -1;
  if (p < 0 || c->parameters[p].isTrigger != trigger) {
    LOG_ERROR("Animator on \"" << (g ? g->Path() : std::string("?")) << "\": no " << (trigger ? "trigger" : "bool")
                               << " parameter \"" << name << "\"");
    return -1;
  }
  return p;
}
}  // namespace

// Lets parameters be set before Awake has filled the array. ConditionsMet indexes params_
// unchecked and relies on the sizes matching.
void Animator::EnsureParams() {
  EnsureController();
  if (!controller_ || params_.size() == controller_->parameters.size()) return;
  params_.clear();
  for (auto& p : controller_->parameters) params_.push_back(!p.isTrigger && p.defaultValue);
}

void Animator::SetBool(std::string_view param, bool value) {
  EnsureParams();
  int p = ParamOrLog(controller_.get(), param, false, gameObject());
  if (p >= 0) params_[p] = value;
}

bool Animator::GetBool(std::string_view param) const {
  int p = controller_ ? controller_->FindParameter(param) : -1;
  return p >= 0 && p < static_cast<int>(params_.size()) && params_[p];
}

void Animator::SetTrigger(std::string_view param) {
  EnsureParams();
  int p = ParamOrLog(controller_.get(), param, true, gameObject());
  if (p >= 0) params_[p] = true;
}

void Animator::ResetTrigger(std::string_view param) {
  EnsureParams();
  int p = ParamOrLog(controller_.get(), param, true, gameObject());
  if (p >= 0 && p < static_cast<int>(params_.size())) params_[p] = false;
}

std::string_view Animator::currentStateName() const {
  if (!controller_ || cur_.state < 0) return {};
  return controller_->states[cur_.state].name;
}

float Animator::StateLength(int state) const {
  const AnimClip* c = controller_->states[state].clip.get();
  return c ? c->length : 0.0f;
}

// A clip of zero length counts as not looping, which keeps the divisions and the fmod by length
// away from zero.
bool Animator::StateLoops(int state) const {
  return controller_->states[state].loop && StateLength(state) > 0.0f;
}

// Keeps counting over loops: 5 seconds into a looping 2 second clip gives 2.5. A state without a
// clip, or with an empty one, reports 1.
float Animator::normalizedTime() const {
  if (!controller_ || cur_.state < 0) return 0.0f;
  float len = StateLength(cur_.state);
  return len > 0.0f ? static_cast<float>(cur_.time / len) : 1.0f;
}

// ---------------------------------------------------------------------------
// [SECTION] Stepping

void Animator::Enter(Playing& p, int state, double time) {
  p.state = state;
  p.time = time;
  p.justEntered = true;
}

// Fires the events in the half-open span (t0, t1], so one lying exactly on a step boundary goes
// out once: at 0.2 it fires in the step 0.1 to 0.2 and not in 0.2 to 0.3. includeStart also takes
// in t0, for a state just entered.
void Animator::FireEvents(const Playing& p, double t0, double t1, bool includeStart) {
  const AnimClip* clip = controller_->states[p.state].clip.get();
  if (!clip || clip->events.empty()) return;
  const Ref<Animator> self(this);
  const double len = clip->length;
  auto send = [&](const AnimEvent& e) {
    gameObject()->SendMessage(e.methodId, e.arg, SendOptions::RequireReceiver);
    // The receiver may have destroyed, disabled or deactivated this animator. The weak handle is
    // asked first, because no member may be touched once the object is gone.
    return self.Get() && isActiveAndEnabled() && !needsReset_;
  };
  if (!StateLoops(p.state)) {
    for (const AnimEvent& e : clip->events)
      if ((e.t > t0 || (includeStart && e.t >= t0)) && e.t <= t1 && !send(e)) return;
    return;
  }
  // Looping: each event at e + k * len, in time order; at most 100 loops a step.
  const double k0 = std::floor(t0 / len);
  // With a length of 1 and a step from 1.9 to 2.1, k runs from 1 to 2: an event at 0.95 fires at
  // 1.95 and one at 0.05 at 2.05.
  const double k1 = std::min(std::floor(t1 / len), k0 + 100.0);
  for (double k = k0; k <= k1; k += 1.0)
    for (const AnimEvent& e : clip->events) {
      const double at = k * len + e.t;
      if ((at > t0 || (includeStart && at >= t0)) && at <= t1 && !send(e)) return;
    }
}

void Animator::Advance(Playing& p, double dt) {
  const double t0 = p.time;
  double t1 = t0 + dt * controller_->states[p.state].speed;
  if (!StateLoops(p.state)) t1 = std::min(t1, static_cast<double>(StateLength(p.state)));
  // Time does not run backwards. A request to play at 1.5 in a 2 second non-looping clip starts at
  // 3; the line above would pull that back to 2. A negative state speed holds the time still.
  t1 = std::max(t1, t0);
  p.time = t1;
  const bool start = p.justEntered;
  p.justEntered = false;
  // Comes last, with time and flag already stored, because a receiver may destroy the animator and
  // nothing may be touched afterwards.
  FireEvents(p, t0, t1, start);
}

// All conditions must hold, and then the exit time, if there is one, must have been reached.
// Reading a trigger here does not consume it; TryTransitions does that for the transition it
// takes.
bool Animator::ConditionsMet(const AnimTransition& tr) const {
  for (const AnimCondition& c : tr.conditions) {
    bool v = params_[c.param];
    if (controller_->parameters[c.param].isTrigger ? !v : v != c.equals) return false;
  }
  if (!tr.hasExitTime) return true;
  const float len = StateLength(cur_.state);
  const double n1 = len > 0.0f ? cur_.time / len : 1.0;
  if (!StateLoops(cur_.state)) return n1 + 1e-9 >= tr.exitTime;
  // Step stores this step's advance in prevStepDt_ beforehand, so n0 is the normalized time before
  // the step and n1 the one after it.
  const double n0 = len > 0.0f ? (cur_.time - prevStepDt_) / len : 0.0;
  // The first point e + k (k >= 0) after n0 must lie within this step.
  double x = tr.exitTime > n0 ? tr.exitTime : tr.exitTime + std::floor(n0 - tr.exitTime) + 1.0;
  // With an exit time of 0.75 and a step from 1.6 to 1.8, x is 0.75 + floor(0.85) + 1 = 1.75,
  // which lies within the step. From 1.8 to 1.9 x would be 2.75, so the transition waits for the
  // next loop.
  return x <= n1 + 1e-9;
}

// The first match in the controller's order wins, so order is priority. A negative from matches
// whatever state is current.
bool Animator::TryTransitions() {
  for (const AnimTransition& tr : controller_->transitions) {
    if (tr.from >= 0 && tr.from != cur_.state) continue;
    if (tr.from < 0 && tr.to == cur_.state && !tr.canTransitionToSelf) continue;
    if (!ConditionsMet(tr)) continue;
    for (const AnimCondition& c : tr.conditions)
      if (controller_->parameters[c.param].isTrigger) params_[c.param] = false;  // consumed
    StartTransition(tr.to, tr.duration);
    return true;
  }
  return false;
}

void Animator::StartTransition(int to, float duration) {
  if (duration > 0.0f && cur_.state >= 0) {
    prev_ = cur_;
    blendTime_ = 0.0f;
    blendDuration_ = duration;
    // Remembers the properties as they are now. Write blends from or to this value on channels
    // that only one of the two states animates.
    for (auto& b : bindings_)
      if (Object* o = ResolveObject(b->target)) b->prop->get(*o, b->snap);
  } else {
    prev_ = {};
  }
  Enter(cur_, to, 0.0);
}

// The order matters: parameters and bindings must exist before states are entered, and after each
// round of events the alive check decides whether members may still be used.
void Animator::Step(float dtIn) {
  if (!controller_ || controller_->states.empty()) return;
  EnsureParams();
  if (!bound_) BindAll();
  const Ref<Animator> self(this);
  auto alive = [&] { return self.Get() && isActiveAndEnabled() && !needsReset_; };
  double dt = std::max(0.0, static_cast<double>(dtIn) * speed);

  // (1) Requests, or the default state on the first step.
  if (request_ != RequestKind::None) {
    const RequestKind kind = request_;
    const int s = requestState_;
    // Cleared before any event fires, so a request made by a receiver during this step survives
    // for the next one.
    request_ = RequestKind::None;
    if (kind == RequestKind::Play) {
      if (s != cur_.state) {
        prev_ = {};
        Enter(cur_, s, 0.0);
      } else {
        prev_ = {};  // already playing: a blend into it ends, the time goes on
      }
    } else if (kind == RequestKind::PlayAt) {
      prev_ = {};
      Enter(cur_, s, requestValue_ * StateLength(s));
    } else {
      StartTransition(s, requestValue_);
    }
  }
  if (cur_.state < 0) Enter(cur_, controller_->defaultState, 0.0);

  // (2, 3) Advance and fire events.
  prevStepDt_ = dt * controller_->states[cur_.state].speed;
  if (prev_.state >= 0) {
    Advance(prev_, dt);
    if (!alive()) return;
    blendTime_ += static_cast<float>(dt);
  }
  Advance(cur_, dt);
  if (!alive()) return;

  // (4) One transition.
  if (TryTransitions()) {
    // The new state is not advanced in this step. Its events at time 0 go out now, and clearing
    // the flag keeps the next Advance from firing them again.
    cur_.justEntered = false;
    FireEvents(cur_, 0.0, 0.0, true);
    if (!alive()) return;
  }
  if (prev_.state >= 0 && blendTime_ >= blendDuration_) prev_ = {};

  // (5) Write.
  Write();
}

namespace {
float ClipTime(double t, float len, bool loops) {
  if (loops) return static_cast<float>(std::fmod(t, static_cast<double>(len)));
  return static_cast<float>(std::min(t, static_cast<double>(len)));
}
}  // namespace

// Samples both sides into the bindings first and applies them afterwards, so several curves on one
// property end in a single set.
void Animator::Write() {
  for (auto& b : bindings_) b->mask[0] = b->mask[1] = 0;
  const Playing* sides[2] = {prev_.state >= 0 ? &prev_ : nullptr, &cur_};
  for (int s = 0; s < 2; ++s) {
    const Playing* p = sides[s];
    if (!p) continue;
    const ClipBinding* cb = BindingOf(p->state);
    if (!cb) continue;
    const float t = ClipTime(p->time, StateLength(p->state), StateLoops(p->state));
    for (const auto& e : cb->entries) {
      Binding& b = *bindings_[e.binding];
      AnimValue v = e.curve->Evaluate(t);
      // A single-channel curve delivers its value in v[0], which goes to the channel it names;
      // other curves fill the channels in their mask.
      if (e.curve->prop.channel >= 0) {
        b.side[s].v[e.curve->prop.channel] = v.v[0];
      } else {
        for (int i = 0; i < 4; ++i)
          if (e.curve->mask & (1u << i)) b.side[s].v[i] = v.v[i];
        b.side[s].text = v.text;
      }
      b.mask[s] |= e.curve->mask;
    }
  }
  const bool blending = prev_.state >= 0 && blendDuration_ > 0.0f;
  const float w = blending ? Clamp01(blendTime_ / blendDuration_) : 1.0f;
  for (auto& bp : bindings_) {
    Binding& b = *bp;
    const uint8_t any = static_cast<uint8_t>(b.mask[0] | b.mask[1]);
    if (!any) continue;  // neither state animates it: leave it alone
    Object* o = ResolveObject(b.target);
    if (!o) continue;
    const AnimValueKind kind = b.prop->kind;
    const int n = AnimChannelCount(kind);
    const uint8_t full = static_cast<uint8_t>((1u << n) - 1u);
    AnimValue out;
    // The set below writes the whole property, so with 3 channels (full = 7) and only the first
    // one animated, the other two must be read back first.
    if ((any & full) != full) b.prop->get(*o, out);  // channels nobody animates keep their value
    if (!blending) {
      for (int i = 0; i < n; ++i)
        if (b.mask[1] & (1u << i)) out.v[i] = b.side[1].v[i];
      out.text = b.side[1].text;
    } else {
      const bool discrete = kind == AnimValueKind::Bool || kind == AnimValueKind::Text;
      for (int i = 0; i < n; ++i) {
        if (!(any & (1u << i))) continue;
        // A side that lacks the channel is replaced by the snapshot. With a snapshot of 2, a new
        // state at 6 and w = 0.25, the result is 2 + 4 * 0.25 = 3.
        float a = (b.mask[0] & (1u << i)) ? b.side[0].v[i] : b.snap.v[i];
        float c = (b.mask[1] & (1u << i)) ? b.side[1].v[i] : b.snap.v[i];
        out.v[i] = discrete ? (w < 0.5f ? a : c) : a + (c - a) * w;
      }
      const std::string* ta = b.mask[0] ? b.side[0].text : b.snap.text;
      const std::string* tc = b.mask[1] ? b.side[1].text : b.snap.text;
      out.text = w < 0.5f ? ta : tc;
    }
    b.prop->set(*o, out);
  }
}

}  // namespace eng
