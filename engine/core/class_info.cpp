/*
 * Keeps the table of component classes that content and messages look up by name or by C++ type.
 * Registering a class adds an empty ClassInfo, which the caller then fills through the returned
 * reference. The name map owns each entry and the type map only points to it.
 */
#include "engine/core/class_info.h"

#include "engine/core/component.h"
#include "engine/core/log.h"

namespace eng {

// The cases follow the order of alternatives in Value, so a change there must be repeated here.
const char* ValueKindName(const Value& v) {
  switch (v.index()) {
    case 0: return "nothing";
    case 1: return "bool";
    case 2: return "int";
    case 3: return "float";
    case 4: return "string";
    case 5: return "object";
    case 6: return "pointer event";
  }
  return "?";
}

const FieldInfo* ClassInfo::FindField(std::string_view n) const {
  for (const FieldInfo& f : fields)
    if (f.name == n) return &f;
  return nullptr;
}

void ClassInfo::AddMethod(const MethodInfo* m) {
  // Id 7 on a table of 3 grows it to 8 slots; the null ones mean "no such method".
  if (m->id >= methodsById.size()) methodsById.resize(m->id + 1, nullptr);
  // A later method with the same id takes the slot, so a class can replace one copied in by
  // Base().
  methodsById[m->id] = m;
}

ClassRegistry& ClassRegistry::Get() {
  static ClassRegistry r;
  return r;
}

const ClassInfo* ClassRegistry::Find(std::string_view name) const {
  auto it = byName_.find(std::string(name));
  return it == byName_.end() ? nullptr : it->second.get();
}

const ClassInfo* ClassRegistry::Find(std::type_index type) const {
  auto it = byType_.find(type);
  return it == byType_.end() ? nullptr : it->second;
}

ClassInfo& ClassRegistry::Add(std::string name, std::type_index type) {
  auto info = std::make_unique<ClassInfo>();
  info->name = name;
  info->nameId = Intern(name);
  info->type = type;
  // Taken before the move below empties info; the heap address stays the same when the map
  // rehashes.
  ClassInfo* raw = info.get();
  if (byName_.count(name)) LOG_ERROR("component class \"" << name << "\" registered twice; the last one wins");
  byName_[name] = std::move(info);
  byType_[type] = raw;
  return *raw;
}

// The order is the hash map's, hence unspecified.
std::vector<const ClassInfo*> ClassRegistry::All() const {
  std::vector<const ClassInfo*> out;
  for (auto& [n, c] : byName_) out.push_back(c.get());
  return out;
}

void InvokeMethod(const MethodInfo& m, Component* c, const Value& arg) { m.thunk(m, c, arg); }

namespace detail {
void LogArgMismatch(const MethodInfo& m, const Value& v) {
  LOG_ERROR("method " << m.className << "." << m.name << " takes " << (m.paramName ? m.paramName : "no argument")
                      << " but was given " << ValueKindName(v));
}
}  // namespace detail

}  // namespace eng
