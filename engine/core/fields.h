/*
 * Gives each supported C++ field type a readable name and a JSON parser through a FieldTraits
 * specialisation. Parse returns true with the value in out, or false with a message in err; what
 * out holds after a failure differs between types. Groups of numbers go through ParseFloats and
 * colours through ParseColor, while references to objects, transforms and components ask the
 * FieldContext to resolve a path. Lists call the element type's Parse on their items, so they can
 * nest.
 */
#pragma once
// Field types that scene files can set, for the core value types.
//
// JSON forms: bool, int and float as JSON numbers/booleans (an int field
// refuses 1.5); strings; Vec2 [x, y]; Vec3 [x, y] or [x, y, z]; Color
// [r, g, b] / [r, g, b, a] in 0..1 or "#RRGGBB" / "#RRGGBBAA"; Rect
// [x, y, w, h]; an object reference as its path from the scene root (null
// for none); a component reference as {"path": "...", "component"?: ...} or
// simply the path, taking the first component of the field's type there;
// std::vector<T> as an array of T.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/core/class_info.h"
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/math.h"

namespace eng {

namespace fields_detail {
bool ParseFloats(const nlohmann::json& j, float* out, int minCount, int maxCount, std::string& err);
bool ParseColor(const nlohmann::json& j, Color& out, std::string& err);
const char* JsonKind(const nlohmann::json& j);
}  // namespace fields_detail

template <>
struct FieldTraits<bool> {
  static std::string TypeName() { return "bool"; }
  static bool Parse(const nlohmann::json& j, bool& out, FieldContext&, std::string& err) {
    // Numbers are refused, so 0 and 1 do not stand in for false and true.
    if (!j.is_boolean()) { err = std::string("expected a bool, found ") + fields_detail::JsonKind(j); return false; }
    out = j.get<bool>();
    return true;
  }
};

template <>
struct FieldTraits<int> {
  static std::string TypeName() { return "int"; }
  static bool Parse(const nlohmann::json& j, int& out, FieldContext&, std::string& err) {
    // The test looks at how the number is stored, so 2.0 is refused just like 1.5: nlohmann::json
    // keeps both as floats.
    if (!j.is_number_integer()) { err = std::string("expected an int, found ") + fields_detail::JsonKind(j); return false; }
    out = j.get<int>();
    return true;
  }
};

template <>
struct FieldTraits<float> {
  static std::string TypeName() { return "float"; }
  static bool Parse(const nlohmann::json& j, float& out, FieldContext&, std::string& err) {
    // is_number() accepts integers as well, so 3 is read as 3.0.
    if (!j.is_number()) { err = std::string("expected a number, found ") + fields_detail::JsonKind(j); return false; }
    out = j.get<float>();
    return true;
  }
};

template <>
struct FieldTraits<std::string> {
  static std::string TypeName() { return "string"; }
  static bool Parse(const nlohmann::json& j, std::string& out, FieldContext&, std::string& err) {
    if (!j.is_string()) { err = std::string("expected a string, found ") + fields_detail::JsonKind(j); return false; }
    out = j.get<std::string>();
    return true;
  }
};

template <>
struct FieldTraits<Vec2> {
  static std::string TypeName() { return "Vec2"; }
  static bool Parse(const nlohmann::json& j, Vec2& out, FieldContext&, std::string& err) {
    // Can stay unset because ParseFloats succeeds only after writing both items.
    float v[2];
    if (!fields_detail::ParseFloats(j, v, 2, 2, err)) return false;
    out = {v[0], v[1]};
    return true;
  }
};

template <>
struct FieldTraits<Vec3> {
  static std::string TypeName() { return "Vec3"; }
  static bool Parse(const nlohmann::json& j, Vec3& out, FieldContext&, std::string& err) {
    // ParseFloats writes only the items present, so for [5, 7] z keeps the 0 set here.
    float v[3] = {0, 0, 0};
    if (!fields_detail::ParseFloats(j, v, 2, 3, err)) return false;
    out = {v[0], v[1], v[2]};
    return true;
  }
};

template <>
struct FieldTraits<Rect> {
  static std::string TypeName() { return "Rect"; }
  static bool Parse(const nlohmann::json& j, Rect& out, FieldContext&, std::string& err) {
    float v[4];
    if (!fields_detail::ParseFloats(j, v, 4, 4, err)) return false;
    out = {v[0], v[1], v[2], v[3]};
    return true;
  }
};

template <>
struct FieldTraits<Color> {
  static std::string TypeName() { return "Color"; }
  static bool Parse(const nlohmann::json& j, Color& out, FieldContext&, std::string& err) {
    return fields_detail::ParseColor(j, out, err);
  }
};

template <>
struct FieldTraits<GameObject*> {
  static std::string TypeName() { return "object"; }
  static bool Parse(const nlohmann::json& j, GameObject*& out, FieldContext& ctx, std::string& err) {
    if (j.is_null()) { out = nullptr; return true; }
    if (!j.is_string()) { err = std::string("expected an object path, found ") + fields_detail::JsonKind(j); return false; }
    // out takes the result directly, so a path that does not resolve leaves it null and fails. A
    // null reference succeeds only when written as JSON null.
    out = ctx.ResolvePath(j.get<std::string>(), err);
    return out != nullptr;
  }
};

template <>
struct FieldTraits<Ref<GameObject>> {
  static std::string TypeName() { return "object"; }
  static bool Parse(const nlohmann::json& j, Ref<GameObject>& out, FieldContext& ctx, std::string& err) {
    // Parsing into a plain pointer first means out changes only on success.
    GameObject* g = nullptr;
    if (!FieldTraits<GameObject*>::Parse(j, g, ctx, err)) return false;
    out = g;
    return true;
  }
};

template <>
struct FieldTraits<Transform*> {
  static std::string TypeName() { return "object"; }
  static bool Parse(const nlohmann::json& j, Transform*& out, FieldContext& ctx, std::string& err) {
    GameObject* g = nullptr;
    if (!FieldTraits<GameObject*>::Parse(j, g, ctx, err)) return false;
    // A JSON null arrives here as a null g, which must not be dereferenced.
    out = g ? &g->transform() : nullptr;
    return true;
  }
};

// A reference to a component: the object's path; the first component of the
// field's type on it.
template <class T>
struct FieldTraits<T*, std::enable_if_t<std::is_base_of_v<Component, T>>> {
  // The enable_if above limits this to classes derived from Component. T must be a complete type
  // where such a field is used, since is_base_of needs its definition.
  static std::string TypeName() { return "component"; }
  static bool Parse(const nlohmann::json& j, T*& out, FieldContext& ctx, std::string& err) {
    if (j.is_null()) { out = nullptr; return true; }
    std::string path;
    if (j.is_string()) path = j.get<std::string>();
    else if (j.is_object() && j.contains("path") && j["path"].is_string()) path = j["path"].get<std::string>();
    else { err = std::string("expected an object path, found ") + fields_detail::JsonKind(j); return false; }
    GameObject* g = ctx.ResolvePath(path, err);
    if (!g) return false;
    // When the object lacks such a component, out has already become null by the time the error is
    // reported; an unresolved path returns earlier and leaves out alone.
    out = g->GetComponent<T>();
    if (!out) {
      err = "\"" + path + "\" has no component of the field's type";
      return false;
    }
    return true;
  }
};

template <class T>
struct FieldTraits<std::vector<T>> {
  static std::string TypeName() { return "list of " + FieldTraits<T>::TypeName(); }
  static bool Parse(const nlohmann::json& j, std::vector<T>& out, FieldContext& ctx, std::string& err) {
    if (!j.is_array()) { err = std::string("expected a list, found ") + fields_detail::JsonKind(j); return false; }
    std::vector<T> v;
    v.reserve(j.size());
    for (size_t i = 0; i < j.size(); ++i) {
      T item{};
      if (!FieldTraits<T>::Parse(j[i], item, ctx, err)) {
        // The outer index comes first: as a list of Vec2, [[1, 2], [3, "x"]] fails with "item 1:
        // item 1 is not a number".
        err = "item " + std::to_string(i) + ": " + err;
        return false;
      }
      v.push_back(std::move(item));
    }
    // Replacing out only here keeps its old contents when an item fails. An empty array empties
    // the list.
    out = std::move(v);
    return true;
  }
};

}  // namespace eng
