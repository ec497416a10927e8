/*
 * Turns the JSON entries of an event list into calls that can be made at run time, and makes them.
 * List parsing hands each entry to the binding parser, which resolves the object, component and
 * registered method and settles where the argument comes from, so a mismatch shows up at load with
 * a message. Invoke then only picks the argument and calls through the stored references, which it
 * looks up again each time. Listeners added by code sit in the same list object but bypass the
 * parser and receive the event argument directly.
 */
#include "engine/ui/event_binding.h"

#include <nlohmann/json.hpp>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"

namespace eng {

namespace {

const char* KindName(EventArgKind k) {
  switch (k) {
    case EventArgKind::None: return "nothing";
    case EventArgKind::Pointer: return "a pointer event";
    case EventArgKind::Bool: return "a bool";
    case EventArgKind::Float: return "a float";
  }
  return "?";
}

// Whether a parameter of the registered kind (MethodInfo::paramName) accepts
// the list's event argument.
bool ParamTakesEvent(const std::string& param, EventArgKind k) {
  // Float events fit only float parameters, while a bool event also fits an int one.
  switch (k) {
    case EventArgKind::None: return false;
    case EventArgKind::Pointer: return param == "pointer event";
    case EventArgKind::Bool: return param == "bool" || param == "int";
    case EventArgKind::Float: return param == "float";
  }
  return false;
}

// Matches on the JSON type as well as the parameter kind, so a quoted "1" fails for an int. The
// stored Value keeps the JSON's own type where bool and int mix: 1 given to a bool method is held
// as the int 1. A float accepts whole numbers, so 1 becomes 1.0f.
bool ConstantFor(const nlohmann::json& a, const std::string& param, Value& out, std::string& err) {
  if (param == "bool" && a.is_boolean()) { out = a.get<bool>(); return true; }
  if ((param == "bool" || param == "int") && a.is_number_integer()) { out = a.get<int>(); return true; }
  if (param == "int" && a.is_boolean()) { out = a.get<bool>(); return true; }
  if (param == "float" && a.is_number()) { out = a.get<float>(); return true; }
  if (param == "string" && a.is_string()) { out = a.get<std::string>(); return true; }
  if ((param == "object" || param == "pointer event") && a.is_null()) { out = std::monostate{}; return true; }
  err = "the method takes " + param + " but \"arg\" is " + fields_detail::JsonKind(a);
  return false;
}

}  // namespace

bool FieldTraits<EventBinding>::Parse(const nlohmann::json& j, EventBinding& out, FieldContext& ctx,
                                      std::string& err, EventArgKind kind) {
  if (!j.is_object()) {
    err = std::string("expected a binding {\"object\", \"component\", \"method\"}, found ") + fields_detail::JsonKind(j);
    return false;
  }
  // A misspelt optional key such as "evntArg" would otherwise be ignored, and the entry would load
  // with no argument.
  for (auto& [key, v] : j.items())
    if (key != "object" && key != "component" && key != "method" && key != "arg" && key != "argObject" &&
        key != "eventArg") {
      err = "unknown key \"" + key + "\" in a binding";
      return false;
    }
  auto str = [&](const char* key, std::string& s) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_string()) {
      err = std::string("a binding needs \"") + key + "\" as a string";
      return false;
    }
    s = it->get<std::string>();
    return true;
  };
  std::string path, type, method;
  if (!str("object", path) || !str("component", type) || !str("method", method)) return false;
  GameObject* obj = ctx.ResolvePath(path, err);
  if (!obj) return false;

  EventBinding b;
  b.object = obj;
  b.methodName = method;
  std::string param;  // "" : the method takes no argument
  // The object itself is not a component, so this case leaves component and method null. Invoke
  // recognises it by the null method.
  if (type == "GameObject") {
    if (method != "SetActive") {
      err = "binding to \"" + path + "\": GameObject has no bindable method \"" + method + "\" (only SetActive)";
      return false;
    }
    param = "bool";
  } else {
    const ClassInfo* cls = ClassRegistry::Get().Find(type);
    if (!cls) {
      err = "binding to \"" + path + "\": unknown component type \"" + type + "\"";
      return false;
    }
    Component* comp = nullptr;
    // Compares the exact class, so a component of a derived type does not match its base's name.
    // With several of the same type, the first in component order is bound.
    for (auto& c : obj->components())
      if (&c->classInfo() == cls) { comp = c.get(); break; }
    if (!comp) {
      err = "binding to \"" + path + "\": the object has no " + type + " component";
      return false;
    }
    const MethodInfo* m = cls->FindMethod(method);
    if (!m) {
      err = "binding to \"" + path + "\": " + type + " has no registered method \"" + method + "\"";
      return false;
    }
    b.component = comp;
    b.method = m;
    if (m->paramName) param = m->paramName;
  }

  // Presence alone counts here, so "arg": null is still a given argument, whereas "eventArg":
  // false is the same as leaving it out. An "arg" of 0.5 beside "eventArg": false adds up to 1 and
  // passes; with true it adds up to 2 and is refused.
  bool hasArg = j.contains("arg"), hasObj = j.contains("argObject");
  bool eventArg = false;
  if (auto it = j.find("eventArg"); it != j.end()) {
    if (!it->is_boolean()) { err = "\"eventArg\" must be true or false"; return false; }
    eventArg = it->get<bool>();
  }
  if (int(hasArg) + int(hasObj) + int(eventArg) > 1) {
    err = "a binding takes one of \"arg\", \"argObject\" and \"eventArg\"";
    return false;
  }
  std::string where = type + "." + method;
  if (eventArg) {
    if (kind == EventArgKind::None) { err = where + ": this list passes no event argument"; return false; }
    if (param.empty() || !ParamTakesEvent(param, kind)) {
      err = where + " takes " + (param.empty() ? "no argument" : param) + " but the list passes " + KindName(kind);
      return false;
    }
    b.argMode = EventBinding::ArgMode::Event;
  } else if (hasArg) {
    if (param.empty()) { err = where + " takes no argument but the binding gives \"arg\""; return false; }
    std::string e2;
    if (!ConstantFor(j["arg"], param, b.constant, e2)) { err = where + ": " + e2; return false; }
    b.argMode = EventBinding::ArgMode::Constant;
  } else if (hasObj) {
    if (param != "object") { err = where + " takes " + (param.empty() ? "no argument" : param) + ", not an object"; return false; }
    const auto& pj = j["argObject"];
    if (pj.is_null()) {
      // The cast keeps this a typed null object pointer, unlike "arg": null, which stores the
      // empty monostate.
      b.constant = static_cast<Object*>(nullptr);
    } else {
      if (!pj.is_string()) { err = "\"argObject\" must be an object path"; return false; }
      GameObject* target = ctx.ResolvePath(pj.get<std::string>(), err);
      if (!target) return false;
      b.constant = static_cast<Object*>(target);
    }
    // Object and pointer event parameters may be left without an argument; the mode stays None and
    // Invoke passes an empty Value. Bool, int, float and string parameters must be given one.
    b.argMode = EventBinding::ArgMode::Constant;
  } else if (!param.empty() && param != "object" && param != "pointer event") {
    err = where + " takes " + param + ": give \"arg\" or \"eventArg\"";
    return false;
  }
  // Written only after every check has passed, so a failed parse leaves the caller's binding as it
  // was.
  out = std::move(b);
  return true;
}

bool FieldTraits<EventList>::Parse(const nlohmann::json& j, EventList& out, FieldContext& ctx, std::string& err) {
  if (!j.is_array()) {
    err = std::string("expected a list of bindings, found ") + fields_detail::JsonKind(j);
    return false;
  }
  std::vector<EventBinding> list;
  for (size_t i = 0; i < j.size(); ++i) {
    EventBinding b;
    // The kind comes from the list being filled, so it must have been constructed with the right
    // one before parsing.
    if (!FieldTraits<EventBinding>::Parse(j[i], b, ctx, err, out.kind())) {
      err = "entry " + std::to_string(i) + ": " + err;
      return false;
    }
    list.push_back(std::move(b));
  }
  // Replaces the content bindings in one go once all entries are good; the kind and any code
  // listeners stay.
  out.bindings = std::move(list);
  return true;
}

void EventList::Invoke(const Value& eventArg) {
  // Copies: a callee may change the list it was called from.
  std::vector<EventBinding> calls = bindings;
  // A listener removed during this call still runs this time, and one added during it first runs
  // on the next Invoke.
  auto listeners = listeners_;
  for (const EventBinding& b : calls) {
    GameObject* g = b.object.Get();
    if (!g) continue;
    // The Value{} branch makes the whole expression a temporary, which the const reference keeps
    // alive until the end of this iteration.
    const Value& arg = b.argMode == EventBinding::ArgMode::Event      ? eventArg
                       : b.argMode == EventBinding::ArgMode::Constant ? b.constant
                                                                      : Value{};
    if (!b.method) {  // GameObject.SetActive
      bool on = false;
      if (!ArgTraits<bool>::From(arg, on)) {
        LOG_ERROR("binding " << g->Path() << ".SetActive got " << ValueKindName(arg));
        continue;
      }
      g->SetActive(on);
      continue;
    }
    if (Component* c = b.component.Get()) InvokeMethod(*b.method, c, arg);
  }
  for (auto& [id, fn] : listeners) fn(eventArg);
}

int EventList::AddListener(std::function<void(const Value&)> fn) {
  // The counter is not reset when listeners are cleared, so an old id cannot remove a newer
  // listener.
  int id = nextId_++;
  listeners_.emplace_back(id, std::move(fn));
  return id;
}

void EventList::RemoveListener(int id) {
  // Ids are unique, so the search stops at the first match, before the erase can upset the index.
  // An unknown id does nothing.
  for (size_t i = 0; i < listeners_.size(); ++i)
    if (listeners_[i].first == id) { listeners_.erase(listeners_.begin() + static_cast<long>(i)); return; }
}

}  // namespace eng
