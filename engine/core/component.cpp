/*
 * Passes a component's enable changes, routines and delayed calls on to the Engine singleton,
 * while the component itself keeps only flags. Starts and delayed calls by name look the method up
 * in the class's table and log an error if it is not registered. A routine started by name runs
 * through its method's thunk, which comes back in through StartRoutineFromMethod.
 */
#include "engine/core/component.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace eng {

Component::~Component() {
  if (Engine::Exists() && awoken_) Engine::Get().ForgetComponent(this);
}

void Component::SetEnabled(bool e) {
  if (enabled_ == e) return;
  enabled_ = e;
  // The flag is already stored, so a change made before waking or on an inactive object is kept
  // without notifying the engine.
  if (!gameObject_ || !gameObject_->activeInHierarchy() || !awoken_ || removePending_ || !Engine::Exists())
    return;
  if (e) Engine::Get().ComponentEnabled(this);
  else Engine::Get().ComponentDisabled(this);
}

RoutineHandle Component::StartCoroutine(Routine r, std::string_view name) {
  return Engine::Get().StartRoutine(this, std::move(r), Intern(name));
}

RoutineHandle Component::StartCoroutine(std::string_view method, const Value& arg) {
  const MethodInfo* m = class_->FindMethod(method);
  if (!m || !m->isRoutine) {
    LOG_ERROR("routine \"" << method << "\" is not registered on " << class_->name << " (\"" << gameObject_->Path()
                           << "\")");
    return {};
  }
  Engine& e = Engine::Get();
  // Thunks return nothing, so the handle comes back through this field. Clearing it first gives an
  // empty handle, not an earlier routine's, when the argument cannot be converted.
  e.lastStartedRoutine = {};
  m->thunk(*m, this, arg);
  return e.lastStartedRoutine;
}

void Component::StopCoroutine(RoutineHandle h) {
  if (h) Engine::Get().StopRoutine(h.id);
}

void Component::StopCoroutine(std::string_view name) {
  NameId id = FindName(name);
  // An unknown name must stop here: StopRoutines takes kNoName to mean all of this component's
  // routines.
  if (id != kNoName) Engine::Get().StopRoutines(this, id);
}

void Component::StopAllCoroutines() { Engine::Get().StopRoutines(this, kNoName); }

void Component::Invoke(std::string_view method, float seconds) { ScheduleByName(method, seconds, 0.0f, false); }

void Component::InvokeRealtime(std::string_view method, float seconds) { ScheduleByName(method, seconds, 0.0f, true); }

void Component::InvokeRepeating(std::string_view method, float seconds, float repeatRate) {
  ScheduleByName(method, seconds, repeatRate, false);
}

void Component::ScheduleByName(std::string_view method, float seconds, float repeatRate, bool realtime) {
  const MethodInfo* m = class_->FindMethod(method);
  if (!m) {
    LOG_ERROR("delayed call of \"" << method << "\": not registered on " << class_->name << " (\""
                                   << gameObject_->Path() << "\")");
    return;
  }
  Engine::Get().ScheduleInvoke(this, m, seconds, repeatRate, realtime);
}

void Component::CancelInvoke() { Engine::Get().CancelInvokes(this, kNoName); }

void Component::CancelInvoke(std::string_view method) {
  NameId id = FindName(method);
  // Likewise, kNoName would cancel every delayed call.
  if (id != kNoName) Engine::Get().CancelInvokes(this, id);
}

bool Component::IsInvoking(std::string_view method) const {
  NameId id = FindName(method);
  return id != kNoName && Engine::Get().IsInvoking(this, id);
}

bool RoutineHandle::IsRunning() const { return id && Engine::Exists() && Engine::Get().IsRoutineRunning(id); }

namespace detail {
void StartRoutineFromMethod(Component* c, Routine r, const MethodInfo& m) {
  // Filed under the method's id, so StopCoroutine with the method's name finds it.
  Engine::Get().StartRoutine(c, std::move(r), m.id);
}
}  // namespace detail

}  // namespace eng
