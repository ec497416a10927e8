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
// Headers need only <nlohmann/json_fwd.hpp>; a .cpp that reads a JSON value
// includes the whole JSON header (json.hpp) itself.
#include <nlohmann/json_fwd.hpp>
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
// The text of a JSON string, or nullptr: lets templates here read a value
// without the whole JSON header.
const std::string* JsonString(const nlohmann::json& j);
// A component reference's path: the string, or {"path": "..."}; `none` for null.
bool ComponentPath(const nlohmann::json& j, std::string& path, bool& none, std::string& err);
// The items of a JSON list: their count, or false (and `err`) when `j` is none.
bool ListSize(const nlohmann::json& j, size_t& count, std::string& err);
const nlohmann::json& ListItem(const nlohmann::json& j, size_t i);
}  // namespace fields_detail

// The core types' Parse (fields.cpp): sets `out` and answers true, or answers
// false with `err` saying why.
template <>
struct FieldTraits<bool> {
  static std::string TypeName() { return "bool"; }
  static bool Parse(const nlohmann::json& j, bool& out, FieldContext& ctx, std::string& err);
};

template <>
struct FieldTraits<int> {
  static std::string TypeName() { return "int"; }
  static bool Parse(const nlohmann::json& j, int& out, FieldContext& ctx, std::string& err);  // refuses 1.5
};

template <>
struct FieldTraits<float> {
  static std::string TypeName() { return "float"; }
  static bool Parse(const nlohmann::json& j, float& out, FieldContext& ctx, std::string& err);
};

template <>
struct FieldTraits<std::string> {
  static std::string TypeName() { return "string"; }
  static bool Parse(const nlohmann::json& j, std::string& out, FieldContext& ctx, std::string& err);
};

template <>
struct FieldTraits<Vec2> {
  static std::string TypeName() { return "Vec2"; }
  static bool Parse(const nlohmann::json& j, Vec2& out, FieldContext& ctx, std::string& err);
};

template <>
struct FieldTraits<Vec3> {
  static std::string TypeName() { return "Vec3"; }
  static bool Parse(const nlohmann::json& j, Vec3& out, FieldContext& ctx, std::string& err);
};

template <>
struct FieldTraits<Rect> {
  static std::string TypeName() { return "Rect"; }
  static bool Parse(const nlohmann::json& j, Rect& out, FieldContext& ctx, std::string& err);
};

template <>
struct FieldTraits<Color> {
  static std::string TypeName() { return "Color"; }
  static bool Parse(const nlohmann::json& j, Color& out, FieldContext& ctx, std::string& err);
};

template <>
struct FieldTraits<GameObject*> {
  static std::string TypeName() { return "object"; }
  static bool Parse(const nlohmann::json& j, GameObject*& out, FieldContext& ctx, std::string& err);
};

template <>
struct FieldTraits<Ref<GameObject>> {
  static std::string TypeName() { return "object"; }
  static bool Parse(const nlohmann::json& j, Ref<GameObject>& out, FieldContext& ctx, std::string& err);
};

template <>
struct FieldTraits<Transform*> {
  static std::string TypeName() { return "object"; }
  static bool Parse(const nlohmann::json& j, Transform*& out, FieldContext& ctx, std::string& err);
};

// A reference to a component: the object's path; the first component of the
// field's type on it.
template <class T>
struct FieldTraits<T*, std::enable_if_t<std::is_base_of_v<Component, T>>> {
  static std::string TypeName() { return "component"; }
  static bool Parse(const nlohmann::json& j, T*& out, FieldContext& ctx, std::string& err) {
    std::string path;
    bool none = false;
    if (!fields_detail::ComponentPath(j, path, none, err)) return false;
    if (none) { out = nullptr; return true; }
    GameObject* g = ctx.ResolvePath(path, err);
    if (!g) return false;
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
    size_t count = 0;
    if (!fields_detail::ListSize(j, count, err)) return false;
    std::vector<T> v;
    v.reserve(count);
    for (size_t i = 0; i < count; ++i) {
      T item{};
      if (!FieldTraits<T>::Parse(fields_detail::ListItem(j, i), item, ctx, err)) {
        err = "item " + std::to_string(i) + ": " + err;
        return false;
      }
      v.push_back(std::move(item));
    }
    out = std::move(v);
    return true;
  }
};

}  // namespace eng
