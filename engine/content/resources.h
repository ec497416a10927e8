#pragma once
// Text resources by name: assets/text/NAME.txt. A missing resource yields
// none (std::nullopt); the caller decides what to do.
#include <optional>
#include <string>

namespace eng {

std::optional<std::string> LoadTextResource(const std::string& name);

}  // namespace eng
