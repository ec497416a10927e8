#pragma once
// Private to engine/anim: how the property table is filled at first use.
#include <functional>
#include <string>
#include <vector>

#include "engine/anim/anim_property.h"

namespace eng {

using AnimPropertyTable = const std::function<void(AnimProperty)>&;
using AnimAliasTable = const std::function<void(std::string, std::vector<std::string>)>&;

// The renderer's and the UI's properties (anim_property_render_ui.cpp).
void AddRenderAndUiAnimProperties(AnimPropertyTable add, AnimAliasTable alias);

}  // namespace eng
