#pragma once
// Components: the behaviours attached to game objects.
//
// Callbacks (override the ones you need; they are public so that the class
// registry can see which ones a class overrides, but only the engine calls
// them). A class that does not override Update/FixedUpdate/LateUpdate costs
// nothing per frame.
//   Awake        once, when the object is first active (also while disabled)
//   OnEnable     each time the component becomes enabled on an active object
//   Start        once, before the first Update, only while enabled
//   Update, FixedUpdate, LateUpdate   while enabled on an active object
//   OnDisable    each time it stops being enabled-and-active, and before OnDestroy
//   OnDestroy    once, when the object or the component is destroyed (only if it woke)
//   OnApplicationFocus(bool)   to every component of active objects
#include <string>
#include <string_view>

#include "engine/core/class_info.h"
#include "engine/core/game_object.h"
#include "engine/core/routine.h"

namespace eng {

class Component : public Object {
 public:
  Component() = default;
  ~Component() override;

  GameObject* gameObject() const { return gameObject_; }
  Transform& transform() const { return gameObject_->transform(); }
  const ClassInfo& classInfo() const { return *class_; }
  const std::string& name() const { return gameObject_->name(); }

  bool enabled() const { return enabled_; }
  void SetEnabled(bool e);
  bool isActiveAndEnabled() const { return enabled_ && gameObject_ && gameObject_->activeInHierarchy(); }

  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void FixedUpdate() {}
  virtual void LateUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnApplicationFocus(bool /*focus*/) {}

  // Routines ---------------------------------------------------------------
  // Starts r as a routine of this component; it runs at once up to its first
  // wait. On an inactive object nothing runs and an error is logged.
  RoutineHandle StartCoroutine(Routine r, std::string_view name = {});
  // Starts the registered routine method by name, with at most one argument.
  RoutineHandle StartCoroutine(std::string_view method, const Value& arg = {});
  void StopCoroutine(RoutineHandle h);
  // Stops every routine of this component started under that name.
  void StopCoroutine(std::string_view name);
  // Stops this component's routines only (a running one ends at its next wait).
  void StopAllCoroutines();

  // Delayed and repeated calls of this component's registered methods, in
  // game time. They keep running while the object is inactive and end when
  // the component is destroyed.
  void Invoke(std::string_view method, float seconds);
  void InvokeRepeating(std::string_view method, float seconds, float repeatRate);
  // The same on the unscaled clock: it fires while game time stands still
  // (time scale 0, a pause dialog's), like WaitForSecondsRealtime. Cancelled
  // and listed with the game-time ones.
  void InvokeRealtime(std::string_view method, float seconds);
  void CancelInvoke();
  void CancelInvoke(std::string_view method);
  bool IsInvoking(std::string_view method) const;

  // Convenience forwarding to the object.
  int SendMessage(std::string_view method, const Value& arg = {},
                  SendOptions opt = SendOptions::RequireReceiver) {
    return gameObject_->SendMessage(method, arg, opt);
  }
  template <class T>
  T* GetComponent() const { return gameObject_->GetComponent<T>(); }

 private:
  friend class GameObject;
  friend class Engine;

  // The delayed calls' one entry: the method found by name (one error line
  // when it is not registered), scheduled on the game or unscaled clock.
  void ScheduleByName(std::string_view method, float seconds, float repeatRate, bool realtime);

  GameObject* gameObject_ = nullptr;
  const ClassInfo* class_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool enabledCalled_ = false;  // OnEnable delivered and not yet matched by OnDisable
  bool destroyed_ = false;      // OnDestroy delivered
  bool pendingStart_ = false;
  bool removePending_ = false;
  int32_t tickSlot_[3] = {-1, -1, -1};  // index in the engine's update/fixed/late lists
};

// ---------------------------------------------------------------------------
// [SECTION] Registration

namespace detail {
template <class T>
constexpr uint8_t TickMaskOf() {
  uint8_t m = 0;
  if constexpr (!std::is_same_v<decltype(&T::Update), decltype(&Component::Update)>) m |= kTickUpdate;
  if constexpr (!std::is_same_v<decltype(&T::FixedUpdate), decltype(&Component::FixedUpdate)>)
    m |= kTickFixedUpdate;
  if constexpr (!std::is_same_v<decltype(&T::LateUpdate), decltype(&Component::LateUpdate)>)
    m |= kTickLateUpdate;
  return m;
}
template <class T>
concept Describable = requires(ClassBuilder<T>& b) { T::Describe(b); };
// Starts a routine produced by a method call on c (used by routine thunks).
void StartRoutineFromMethod(Component* c, Routine r, const MethodInfo& m);
void LogArgMismatch(const MethodInfo& m, const Value& v);
}  // namespace detail

template <class T>
const ClassInfo& RegisterComponent(std::string_view name) {
  static_assert(std::is_base_of_v<Component, T>);
  auto& reg = ClassRegistry::Get();
  if (const ClassInfo* existing = reg.Find(std::type_index(typeid(T)))) return *existing;
  ClassInfo& info = reg.Add(std::string(name), std::type_index(typeid(T)));
  info.ticks = detail::TickMaskOf<T>();
  if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>)
    info.factory = [] { return std::unique_ptr<Component>(new T()); };
  if constexpr (detail::Describable<T>) {
    ClassBuilder<T> b(info);
    T::Describe(b);
  }
  return info;
}

template <class T>
const ClassInfo& ClassOf() {
  static const ClassInfo* info = &RegisterComponent<T>();
  return *info;
}

template <class T>
template <class B>
ClassBuilder<T>& ClassBuilder<T>::Base() {
  static_assert(std::is_base_of_v<B, T>);
  const ClassInfo& base = ClassOf<B>();
  for (const MethodInfo* m : base.methodsById)
    if (m) info_.AddMethod(m);
  for (const FieldInfo& f : base.fields) info_.fields.push_back(f);
  return *this;
}

template <class T>
template <class R, class C>
void ClassBuilder<T>::ThunkNoArg(const MethodInfo& m, Component* c, const Value&) {
  R (C::*fn)();
  std::memcpy(&fn, m.fn, sizeof fn);
  C* self = static_cast<C*>(static_cast<T*>(c));
  if constexpr (std::is_same_v<R, Routine>)
    detail::StartRoutineFromMethod(c, (self->*fn)(), m);
  else
    (self->*fn)();
}

template <class T>
template <class R, class C, class P>
void ClassBuilder<T>::ThunkArg(const MethodInfo& m, Component* c, const Value& v) {
  R (C::*fn)(P);
  std::memcpy(&fn, m.fn, sizeof fn);
  ArgOf<P> arg{};
  if (!ArgTraits<ArgOf<P>>::From(v, arg)) {
    detail::LogArgMismatch(m, v);
    return;
  }
  C* self = static_cast<C*>(static_cast<T*>(c));
  if constexpr (std::is_same_v<R, Routine>)
    detail::StartRoutineFromMethod(c, (self->*fn)(arg), m);
  else
    (self->*fn)(arg);
}

// ---------------------------------------------------------------------------
// [SECTION] GameObject templates

template <class T>
T* GameObject::AddComponent() {
  return static_cast<T*>(AddComponent(ClassOf<T>()));
}

// Hot path of messages: one table lookup per component, the error line out
// of line.
inline int GameObject::SendMessage(NameId method, const Value& arg, SendOptions opt) {
  int n = 0;
  if (activeInHierarchy_) {
    const size_t count = components_.size();
    for (size_t i = 0; i < count; ++i) {
      Component* c = components_[i].get();
      if (c->removePending_) continue;
      if (const MethodInfo* m = c->class_->FindMethod(method)) {
        ++n;
        m->thunk(*m, c, arg);
      }
    }
  }
  if (n == 0 && opt == SendOptions::RequireReceiver) [[unlikely]]
    LogNoReceiver(method);
  return n;
}

template <class T>
T* GameObject::GetComponent() const {
  for (auto& c : components_)
    if (!c->removePending_)
      if (T* t = dynamic_cast<T*>(c.get())) return t;
  return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponents() const {
  std::vector<T*> out;
  for (auto& c : components_)
    if (!c->removePending_)
      if (T* t = dynamic_cast<T*>(c.get())) out.push_back(t);
  return out;
}

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
  if (!includeInactive && !activeInHierarchy_) return nullptr;
  if (T* t = GetComponent<T>()) return t;
  for (auto& ch : children_)
    if (T* t = ch->GetComponentInChildren<T>(includeInactive)) return t;
  return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
  std::vector<T*> out;
  if (!includeInactive && !activeInHierarchy_) return out;
  for (T* t : GetComponents<T>()) out.push_back(t);
  for (auto& ch : children_)
    for (T* t : ch->GetComponentsInChildren<T>(includeInactive)) out.push_back(t);
  return out;
}

template <class T>
T* GameObject::GetComponentInParent() const {
  for (const GameObject* g = this; g; g = g->parent_)
    if (T* t = g->GetComponent<T>()) return t;
  return nullptr;
}

}  // namespace eng
