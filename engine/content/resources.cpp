/*
 * Reads a whole text asset byte for byte, caching nothing.
 */
#include "engine/content/resources.h"

#include <fstream>
#include <sstream>

#include "engine/content/scene_loader.h"

namespace eng {

std::optional<std::string> LoadTextResource(const std::string& name) {
  // Names are flat: a slash or two dots yields none before a file is opened.
  if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos)
    return std::nullopt;
  std::ifstream in(AssetPath("text/" + name + ".txt"), std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace eng
