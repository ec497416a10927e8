#pragma once
// Component classes: a registry of what each class offers to content and to
// messages by name.
//
// A component class describes itself once:
//
//   class Blinker : public Component {
//    public:
//     ENG_COMPONENT(Blinker)
//     float period = 0.5f;                       // documented default
//     GameObject* target = nullptr;
//     static void Describe(ClassBuilder<Blinker>& c) {
//       c.Field("period", &Blinker::period);     // settable from scene files
//       c.Field("target", &Blinker::target);     // an object path in the file
//       c.Method("Blink", &Blinker::Blink);       // callable by name
//       c.Method("Flash", &Blinker::Flash);       // a Routine: a message starts it
//     }
//   };
//   RegisterComponent<Blinker>();                // once, at start-up
//
// Methods take no argument or one of: bool, int, float, std::string (or
// const&), std::string_view, a pointer to Object/GameObject/a component
// class, PointerEventData*. Methods returning Routine are routines.
// Dispatch: each class has a table indexed by interned name id, so a message
// is one table lookup per component, not a string compare.
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/core/names.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"

namespace eng {

class Component;
class GameObject;
struct PointerEventData;  // defined by the UI facility

// The one argument of a message, a delayed call or an event binding.
using Value = std::variant<std::monostate, bool, int, float, std::string, Object*, PointerEventData*>;

const char* ValueKindName(const Value& v);

// ---------------------------------------------------------------------------
// [SECTION] Argument conversion

template <class P>
struct ArgTraits;

template <> struct ArgTraits<bool> {
  static const char* Name() { return "bool"; }
  static bool From(const Value& v, bool& out) {
    if (auto* p = std::get_if<bool>(&v)) { out = *p; return true; }
    if (auto* p = std::get_if<int>(&v)) { out = *p != 0; return true; }
    return false;
  }
};
template <> struct ArgTraits<int> {
  static const char* Name() { return "int"; }
  static bool From(const Value& v, int& out) {
    if (auto* p = std::get_if<int>(&v)) { out = *p; return true; }
    if (auto* p = std::get_if<bool>(&v)) { out = *p ? 1 : 0; return true; }
    return false;
  }
};
template <> struct ArgTraits<float> {
  static const char* Name() { return "float"; }
  static bool From(const Value& v, float& out) {
    if (auto* p = std::get_if<float>(&v)) { out = *p; return true; }
    if (auto* p = std::get_if<int>(&v)) { out = static_cast<float>(*p); return true; }
    return false;
  }
};
template <> struct ArgTraits<std::string> {
  static const char* Name() { return "string"; }
  static bool From(const Value& v, std::string& out) {
    if (auto* p = std::get_if<std::string>(&v)) { out = *p; return true; }
    return false;
  }
};
template <> struct ArgTraits<std::string_view> {
  static const char* Name() { return "string"; }
  static bool From(const Value& v, std::string_view& out) {
    if (auto* p = std::get_if<std::string>(&v)) { out = *p; return true; }
    return false;
  }
};
template <> struct ArgTraits<PointerEventData*> {
  static const char* Name() { return "pointer event"; }
  static bool From(const Value& v, PointerEventData*& out) {
    if (auto* p = std::get_if<PointerEventData*>(&v)) { out = *p; return true; }
    if (std::holds_alternative<std::monostate>(v)) { out = nullptr; return true; }
    return false;
  }
};
// Pointers to objects: an Object* argument converts by dynamic_cast; a
// GameObject argument given to a component parameter is not converted.
template <class T>
  requires std::is_base_of_v<Object, T>
struct ArgTraits<T*> {
  static const char* Name() { return "object"; }
  static bool From(const Value& v, T*& out) {
    if (auto* p = std::get_if<Object*>(&v)) {
      out = *p ? dynamic_cast<T*>(*p) : nullptr;
      return *p == nullptr || out != nullptr;
    }
    if (std::holds_alternative<std::monostate>(v)) { out = nullptr; return true; }
    return false;
  }
};

template <class P>
using ArgOf = std::remove_cvref_t<P>;

// ---------------------------------------------------------------------------
// [SECTION] Methods

struct MethodInfo;
using MethodThunk = void (*)(const MethodInfo&, Component*, const Value&);

struct MethodInfo {
  NameId id = kNoName;
  std::string name;
  std::string className;
  const char* paramName = nullptr;  // nullptr: takes no argument
  bool isRoutine = false;
  MethodThunk thunk = nullptr;
  // The member function pointer, stored by value (no allocation).
  alignas(std::max_align_t) unsigned char fn[32] = {};
};

// Calls m on c with arg, or starts it as a routine. Logs an error when the
// argument cannot be converted to the method's parameter.
void InvokeMethod(const MethodInfo& m, Component* c, const Value& arg);

// ---------------------------------------------------------------------------
// [SECTION] Fields

// What a field parser may ask of the file being loaded.
class FieldContext {
 public:
  virtual ~FieldContext() = default;
  // Resolves an object path from the scene root (or the template root).
  // On failure returns nullptr and sets err.
  virtual GameObject* ResolvePath(std::string_view path, std::string& err) = 0;
  // The file being read, e.g. "assets/scenes/HomeScene.json".
  virtual const std::string& FileName() const = 0;
};

// Specialise for every field type. Each specialisation provides
//   static std::string TypeName();
//   static bool Parse(const nlohmann::json& j, M& out, FieldContext& ctx, std::string& err);
// Core types are in engine/core/fields.h; other facilities add their own
// (sprites, textures, sound clips) next to the type.
template <class M, class Enable = void>
struct FieldTraits;

struct FieldInfo {
  std::string name;
  std::string typeName;
  std::function<bool(Component*, const nlohmann::json&, FieldContext&, std::string&)> parse;
};

// ---------------------------------------------------------------------------
// [SECTION] Classes

enum TickFlags : uint8_t { kTickUpdate = 1, kTickFixedUpdate = 2, kTickLateUpdate = 4 };

struct ClassInfo {
  std::string name;
  NameId nameId = kNoName;
  std::type_index type = typeid(void);
  std::function<std::unique_ptr<Component>()> factory;  // empty for abstract classes
  uint8_t ticks = 0;
  std::vector<std::unique_ptr<MethodInfo>> ownMethods;
  std::vector<const MethodInfo*> methodsById;  // indexed by NameId
  std::vector<FieldInfo> fields;

  const MethodInfo* FindMethod(NameId id) const {
    return id < methodsById.size() ? methodsById[id] : nullptr;
  }
  const MethodInfo* FindMethod(std::string_view name) const { return FindMethod(FindName(name)); }
  const FieldInfo* FindField(std::string_view name) const;
  void AddMethod(const MethodInfo* m);
};

// All registered classes. Registration happens at start-up on the main thread.
class ClassRegistry {
 public:
  static ClassRegistry& Get();
  const ClassInfo* Find(std::string_view name) const;
  const ClassInfo* Find(std::type_index type) const;
  ClassInfo& Add(std::string name, std::type_index type);
  std::vector<const ClassInfo*> All() const;

 private:
  std::unordered_map<std::string, std::unique_ptr<ClassInfo>> byName_;
  std::unordered_map<std::type_index, ClassInfo*> byType_;
};

// Declares the class's registered name; put it in the public section.
#define ENG_COMPONENT(Type) \
  static constexpr std::string_view ClassName() { return #Type; }

template <class T>
class ClassBuilder {
 public:
  explicit ClassBuilder(ClassInfo& info) : info_(info) {}
  ClassInfo& Info() { return info_; }

  // Inherits the registered methods and fields of a base class.
  template <class B>
  ClassBuilder& Base();

  template <class M>
  ClassBuilder& Field(std::string name, M T::*member) {
    static_assert(requires { FieldTraits<M>::TypeName(); },
                  "no FieldTraits for this field type here: include engine/core/fields.h (or the header "
                  "that specialises FieldTraits for it) in the file that defines Describe");
    FieldInfo f;
    f.name = std::move(name);
    f.typeName = FieldTraits<M>::TypeName();
    f.parse = [member](Component* c, const nlohmann::json& j, FieldContext& ctx, std::string& err) {
      return FieldTraits<M>::Parse(j, static_cast<T*>(c)->*member, ctx, err);
    };
    for (auto& existing : info_.fields)
      if (existing.name == f.name) { existing = std::move(f); return *this; }
    info_.fields.push_back(std::move(f));
    return *this;
  }

  // A field whose value a setter takes (for fields with side effects).
  template <class M>
  ClassBuilder& Property(std::string name, void (T::*setter)(M)) {
    using V = std::remove_cvref_t<M>;
    FieldInfo f;
    f.name = std::move(name);
    f.typeName = FieldTraits<V>::TypeName();
    f.parse = [setter](Component* c, const nlohmann::json& j, FieldContext& ctx, std::string& err) {
      V v{};
      if (!FieldTraits<V>::Parse(j, v, ctx, err)) return false;
      (static_cast<T*>(c)->*setter)(v);
      return true;
    };
    info_.fields.push_back(std::move(f));
    return *this;
  }

  template <class R, class C>
  ClassBuilder& Method(std::string name, R (C::*fn)()) {
    static_assert(std::is_base_of_v<C, T>);
    return Add<R, C>(std::move(name), fn, nullptr, &ThunkNoArg<R, C>);
  }
  template <class R, class C, class P>
  ClassBuilder& Method(std::string name, R (C::*fn)(P)) {
    static_assert(std::is_base_of_v<C, T>);
    return Add<R, C>(std::move(name), fn, ArgTraits<ArgOf<P>>::Name(), &ThunkArg<R, C, P>);
  }

 private:
  template <class R, class C, class F>
  ClassBuilder& Add(std::string name, F fn, const char* paramName, MethodThunk thunk) {
    static_assert(std::is_same_v<R, void> || std::is_same_v<R, Routine>,
                  "methods callable by name return void or Routine");
    static_assert(sizeof(F) <= sizeof(MethodInfo::fn));
    auto m = std::make_unique<MethodInfo>();
    m->id = Intern(name);
    m->name = std::move(name);
    m->className = info_.name;
    m->paramName = paramName;
    m->isRoutine = std::is_same_v<R, Routine>;
    m->thunk = thunk;
    std::memcpy(m->fn, &fn, sizeof(F));
    info_.AddMethod(m.get());
    info_.ownMethods.push_back(std::move(m));
    return *this;
  }
  template <class R, class C>
  static void ThunkNoArg(const MethodInfo& m, Component* c, const Value&);
  template <class R, class C, class P>
  static void ThunkArg(const MethodInfo& m, Component* c, const Value& v);

  ClassInfo& info_;
};

// Implemented in component.h (they need the full Component).
template <class T>
const ClassInfo& RegisterComponent(std::string_view name = T::ClassName());
template <class T>
const ClassInfo& ClassOf();

}  // namespace eng
