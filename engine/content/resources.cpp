#include "engine/content/resources.h"

#include "engine/content/scene_loader.h"
#include "engine/platform/asset_file.h"

namespace eng {

std::optional<std::string> LoadTextResource(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos)
    return std::nullopt;
  std::string text;
  if (ReadAssetFile(AssetPath("text/" + name + ".txt"), text) != AssetRead::kOk) return std::nullopt;
  return text;
}

}  // namespace eng
