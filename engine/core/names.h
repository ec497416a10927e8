#pragma once
// Interned names. A method or message name is interned once into a small
// integer id; dispatch looks ids up in per-class tables, never compares
// strings per component.
#include <cstdint>
#include <string>
#include <string_view>

namespace eng {

using NameId = uint32_t;
constexpr NameId kNoName = 0;

// Returns the id of name, interning it on first use. Never returns kNoName
// for a non-empty name.
NameId Intern(std::string_view name);
// Returns the id if the name was interned before, else kNoName (no insert).
NameId FindName(std::string_view name);
const std::string& NameOf(NameId id);
// One more than the largest id handed out so far.
NameId NameCount();

}  // namespace eng
