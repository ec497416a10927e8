/*
 * Keeps one table that maps names to ids and ids back to names. Intern adds to both sides together
 * and nothing is removed, so an id stays good for the whole run.
 */
#include "engine/core/names.h"

#include <deque>
#include <unordered_map>

namespace eng {
namespace {
struct Hash {
  using is_transparent = void;
  // Together with is_transparent, lets find() take a string_view without building a std::string.
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
struct Table {
  std::unordered_map<std::string, NameId, Hash, std::equal_to<>> ids;
  std::deque<std::string> names{std::string()};  // index 0: kNoName; deque keeps references stable
};
Table& T() {
  static Table t;
  return t;
}
}  // namespace

NameId Intern(std::string_view name) {
  if (name.empty()) return kNoName;
  Table& t = T();
  auto it = t.ids.find(name);
  if (it != t.ids.end()) return it->second;
  // The id is the position the name is about to take, so it must be read before the append; the
  // first name gets 1.
  NameId id = static_cast<NameId>(t.names.size());
  t.names.emplace_back(name);
  t.ids.emplace(std::string(name), id);
  return id;
}

NameId FindName(std::string_view name) {
  Table& t = T();
  auto it = t.ids.find(name);
  return it == t.ids.end() ? kNoName : it->second;
}

const std::string& NameOf(NameId id) {
  Table& t = T();
  return id < t.names.size() ? t.names[id] : t.names[0];
}

NameId NameCount() { return static_cast<NameId>(T().names.size()); }

}  // namespace eng
