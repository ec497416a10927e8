#pragma once
// Enum fields in scene files, written as their names ("sliced", "elastic").
// Specialise UiEnumNames<E> with a static `items` array of {name, value}.
#include <string>
#include <utility>

#include "engine/core/fields.h"

namespace eng {

template <class E>
struct UiEnumNames;

template <class E>
concept UiNamedEnum = std::is_enum_v<E> && requires { UiEnumNames<E>::items; };

template <UiNamedEnum E>
struct FieldTraits<E> {
  static std::string TypeName() { return "name"; }
  static bool Parse(const nlohmann::json& j, E& out, FieldContext&, std::string& err) {
    const std::string* text = fields_detail::JsonString(j);
    std::string choices;
    for (const auto& [name, value] : UiEnumNames<E>::items) {
      if (text && *text == name) { out = value; return true; }
      choices += choices.empty() ? "" : ", ";
      choices += std::string("\"") + name + "\"";
    }
    err = "expected one of " + choices + ", found " +
          (text ? "\"" + *text + "\"" : std::string(fields_detail::JsonKind(j)));
    return false;
  }
};

}  // namespace eng
