#pragma once
// Event lists bound in content: a button's on-click list, event-trigger
// entries, the value-changed lists of toggles and scroll views.
//
// Each entry names an object (path from the scene or template root), a
// component type on it and a registered method, and says what the method
// gets: nothing, a constant, or the event's own argument (the pointer event,
// a bool, a float, as the list's kind says). The scene load checks all of it;
// a missing object, component or method, or an argument the method cannot
// take, stops the load with one line naming the file, the object and the
// field.
//
// Scene file (a list of entries):
//   "onClick": [
//     {"object": "Canvas/Panel", "component": "Blinker", "method": "Blink"},
//     {"object": "Canvas/Sound", "component": "Beeper", "method": "SetVolume", "arg": 0.5},
//     {"object": "Canvas/Label", "component": "Label", "method": "SetText", "arg": "hi"},
//     {"object": "Canvas/Panel", "component": "Mover", "method": "Follow", "argObject": "Canvas/Cup"},
//     {"object": "Canvas/Panel", "component": "Mover", "method": "OnValue", "eventArg": true},
//     {"object": "Canvas/Popup", "component": "GameObject", "method": "SetActive", "arg": true}]
// "component": "GameObject" reaches the object itself: SetActive(bool).
#include <functional>
#include <string>
#include <vector>

#include "engine/core/class_info.h"
#include "engine/core/fields.h"
#include "engine/core/object.h"

namespace eng {

// What an event list passes to "eventArg" entries.
enum class EventArgKind { None, Pointer, Bool, Float };

struct EventBinding {
  enum class ArgMode { None, Constant, Event };
  Ref<GameObject> object;
  Ref<Component> component;          // null for "GameObject" entries
  const MethodInfo* method = nullptr;  // null for "GameObject" entries
  std::string methodName;
  ArgMode argMode = ArgMode::None;
  Value constant;
};

class EventList {
 public:
  explicit EventList(EventArgKind kind = EventArgKind::None) : kind_(kind) {}
  EventArgKind kind() const { return kind_; }

  // Calls every entry (content bindings first, then code listeners), in
  // order. An entry whose object or component is gone is skipped.
  void Invoke(const Value& eventArg = {});
  // Listeners added by code; the id removes one.
  int AddListener(std::function<void(const Value&)> fn);
  void RemoveListener(int id);
  void RemoveAllListeners() { listeners_.clear(); }

  std::vector<EventBinding> bindings;

 private:
  EventArgKind kind_;
  std::vector<std::pair<int, std::function<void(const Value&)>>> listeners_;
  int nextId_ = 1;
};

template <>
struct FieldTraits<EventBinding> {
  static std::string TypeName() { return "event binding"; }
  // Checks the entry against the scene; `kind` is the list's event argument.
  static bool Parse(const nlohmann::json& j, EventBinding& out, FieldContext& ctx, std::string& err,
                    EventArgKind kind = EventArgKind::None);
};

template <>
struct FieldTraits<EventList> {
  static std::string TypeName() { return "event list"; }
  static bool Parse(const nlohmann::json& j, EventList& out, FieldContext& ctx, std::string& err);
};

}  // namespace eng
