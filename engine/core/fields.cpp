/*
 * Turns JSON values into typed field values, checking the kind first so that a mismatch ends in an
 * error text instead of a JSON library exception. The helpers in fields_detail do the shared work,
 * and some of them exist so that the templates in the header can handle JSON without the full JSON
 * header. The vector-like parsers read into a local array and assign the field only after success,
 * so a failed parse leaves the old value. References to objects are looked up through the
 * FieldContext, and the Ref and Transform parsers build on the GameObject one.
 */
#include "engine/core/fields.h"

#include <cstdlib>
#include <nlohmann/json.hpp>

namespace eng::fields_detail {

// Gives the wording for the "found ..." half of error texts. Integers and floats are named apart,
// so 1.5 in an int field reads "expected an int, found a number".
const char* JsonKind(const nlohmann::json& j) {
  switch (j.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::object: return "an object";
    case nlohmann::json::value_t::array: return "a list";
    case nlohmann::json::value_t::string: return "a string";
    case nlohmann::json::value_t::boolean: return "a bool";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned: return "an int";
    case nlohmann::json::value_t::number_float: return "a number";
    default: return "something else";
  }
}

// Fills only as many entries of out as the list holds, so out needs room for maxCount floats and
// the caller presets the optional ones. A bad item stops the loop after earlier items were
// written. Four numbers for a Vec3 give "expected a list of 2 to 3 numbers, found a list of 4".
bool ParseFloats(const nlohmann::json& j, float* out, int minCount, int maxCount, std::string& err) {
  if (!j.is_array() || static_cast<int>(j.size()) < minCount || static_cast<int>(j.size()) > maxCount) {
    err = "expected a list of " + std::to_string(minCount) +
          (minCount == maxCount ? "" : " to " + std::to_string(maxCount)) + " numbers, found " + JsonKind(j);
    if (j.is_array()) err += " of " + std::to_string(j.size());
    return false;
  }
  for (size_t i = 0; i < j.size(); ++i) {
    if (!j[i].is_number()) {
      err = "item " + std::to_string(i) + " is not a number";
      return false;
    }
    out[i] = j[i].get<float>();
  }
  return true;
}

bool ParseColor(const nlohmann::json& j, Color& out, std::string& err) {
  if (j.is_string()) {
    std::string s = j.get<std::string>();
    if ((s.size() == 7 || s.size() == 9) && s[0] == '#') {
      char* end = nullptr;
      unsigned long v = std::strtoul(s.c_str() + 1, &end, 16);
      if (end && *end == '\0') {
        // The short form gets an opaque alpha byte so both forms unpack alike: "#FF8000" becomes
        // 0xFF8000FF, then (1, 0.502, 0, 1).
        if (s.size() == 7) v = (v << 8) | 0xFF;
        out = {((v >> 24) & 0xFF) / 255.0f, ((v >> 16) & 0xFF) / 255.0f, ((v >> 8) & 0xFF) / 255.0f,
               (v & 0xFF) / 255.0f};
        return true;
      }
    }
    err = "expected a colour \"#RRGGBB\" or \"#RRGGBBAA\", found \"" + s + "\"";
    return false;
  }
  // Only alpha can keep its preset, since at least three numbers are required; [1, 0, 0] gives
  // alpha 1.
  float v[4] = {1, 1, 1, 1};
  if (!ParseFloats(j, v, 3, 4, err)) return false;
  out = {v[0], v[1], v[2], v[3]};
  return true;
}

// The pointer refers to text inside j, so it is valid only while j lives unchanged.
const std::string* JsonString(const nlohmann::json& j) { return j.get_ptr<const std::string*>(); }

// For null this succeeds without touching path, so callers must test none before using it.
bool ComponentPath(const nlohmann::json& j, std::string& path, bool& none, std::string& err) {
  none = j.is_null();
  if (none) return true;
  if (j.is_string()) path = j.get<std::string>();
  else if (j.is_object() && j.contains("path") && j["path"].is_string()) path = j["path"].get<std::string>();
  else { err = std::string("expected an object path, found ") + JsonKind(j); return false; }
  return true;
}

bool ListSize(const nlohmann::json& j, size_t& count, std::string& err) {
  if (!j.is_array()) { err = std::string("expected a list, found ") + JsonKind(j); return false; }
  count = j.size();
  return true;
}

// There is no range check: j must be a list and i below the count from ListSize.
const nlohmann::json& ListItem(const nlohmann::json& j, size_t i) { return j[i]; }

}  // namespace eng::fields_detail

namespace eng {

bool FieldTraits<bool>::Parse(const nlohmann::json& j, bool& out, FieldContext&, std::string& err) {
  if (!j.is_boolean()) { err = std::string("expected a bool, found ") + fields_detail::JsonKind(j); return false; }
  out = j.get<bool>();
  return true;
}

bool FieldTraits<int>::Parse(const nlohmann::json& j, int& out, FieldContext&, std::string& err) {
  // The test is on the stored JSON type, not the value, so 2.0 is refused as well as 1.5.
  if (!j.is_number_integer()) { err = std::string("expected an int, found ") + fields_detail::JsonKind(j); return false; }
  out = j.get<int>();
  return true;
}

bool FieldTraits<float>::Parse(const nlohmann::json& j, float& out, FieldContext&, std::string& err) {
  if (!j.is_number()) { err = std::string("expected a number, found ") + fields_detail::JsonKind(j); return false; }
  out = j.get<float>();
  return true;
}

bool FieldTraits<std::string>::Parse(const nlohmann::json& j, std::string& out, FieldContext&, std::string& err) {
  if (!j.is_string()) { err = std::string("expected a string, found ") + fields_detail::JsonKind(j); return false; }
  out = j.get<std::string>();
  return true;
}

bool FieldTraits<Vec2>::Parse(const nlohmann::json& j, Vec2& out, FieldContext&, std::string& err) {
  float v[2];
  if (!fields_detail::ParseFloats(j, v, 2, 2, err)) return false;
  out = {v[0], v[1]};
  return true;
}

// With two numbers z stays at the preset 0.
bool FieldTraits<Vec3>::Parse(const nlohmann::json& j, Vec3& out, FieldContext&, std::string& err) {
  float v[3] = {0, 0, 0};
  if (!fields_detail::ParseFloats(j, v, 2, 3, err)) return false;
  out = {v[0], v[1], v[2]};
  return true;
}

bool FieldTraits<Rect>::Parse(const nlohmann::json& j, Rect& out, FieldContext&, std::string& err) {
  float v[4];
  if (!fields_detail::ParseFloats(j, v, 4, 4, err)) return false;
  out = {v[0], v[1], v[2], v[3]};
  return true;
}

bool FieldTraits<Color>::Parse(const nlohmann::json& j, Color& out, FieldContext&, std::string& err) {
  return fields_detail::ParseColor(j, out, err);
}

bool FieldTraits<GameObject*>::Parse(const nlohmann::json& j, GameObject*& out, FieldContext& ctx, std::string& err) {
  // Null is a valid "no object" and succeeds, unlike a path that resolves to nothing.
  if (j.is_null()) { out = nullptr; return true; }
  if (!j.is_string()) { err = std::string("expected an object path, found ") + fields_detail::JsonKind(j); return false; }
  // Here out is overwritten even on failure, becoming null; the Ref and Transform parsers avoid
  // that by passing a local pointer.
  out = ctx.ResolvePath(j.get<std::string>(), err);
  return out != nullptr;
}

bool FieldTraits<Ref<GameObject>>::Parse(const nlohmann::json& j, Ref<GameObject>& out, FieldContext& ctx,
                                         std::string& err) {
  GameObject* g = nullptr;
  if (!FieldTraits<GameObject*>::Parse(j, g, ctx, err)) return false;
  out = g;
  return true;
}

bool FieldTraits<Transform*>::Parse(const nlohmann::json& j, Transform*& out, FieldContext& ctx, std::string& err) {
  GameObject* g = nullptr;
  if (!FieldTraits<GameObject*>::Parse(j, g, ctx, err)) return false;
  // A null reference passes the parse above with g still null, so it must be tested before taking
  // the transform's address.
  out = g ? &g->transform() : nullptr;
  return true;
}

}  // namespace eng
