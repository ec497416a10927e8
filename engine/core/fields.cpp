/*
 * Turns JSON into colours and short lists of floats, and words the errors for JSON that does not
 * fit. ParseColor hands anything but a string to ParseFloats, and both report failure by returning
 * false with a message in err.
 */
#include "engine/core/fields.h"

#include <cstdlib>

namespace eng::fields_detail {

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

// Items are converted in order, so a bad one leaves the earlier ones already written to out;
// ParseColor therefore passes a local array. out needs room for maxCount floats.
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
      // strtoul stops at the first character that is not a hex digit, so "#12345G" leaves end on
      // the G and is refused.
      if (end && *end == '\0') {
        // Six digits carry no alpha, so they move up a byte and alpha becomes 255: "#FF8000" turns
        // into 0xFF8000FF, read as 1, 0.502, 0, 1.
        if (s.size() == 7) v = (v << 8) | 0xFF;
        out = {((v >> 24) & 0xFF) / 255.0f, ((v >> 16) & 0xFF) / 255.0f, ((v >> 8) & 0xFF) / 255.0f,
               (v & 0xFF) / 255.0f};
        return true;
      }
    }
    err = "expected a colour \"#RRGGBB\" or \"#RRGGBBAA\", found \"" + s + "\"";
    return false;
  }
  float v[4] = {1, 1, 1, 1};
  if (!ParseFloats(j, v, 3, 4, err)) return false;
  out = {v[0], v[1], v[2], v[3]};
  return true;
}

}  // namespace eng::fields_detail
