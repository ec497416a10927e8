/*
 * Fetches text assets by bare name and scans a scene's JSON for the art it will need, without
 * building objects. ReadSceneArt parses the file once and walks it twice: CollectStrings gathers
 * string values from the whole document, while CollectArt follows only "objects", "components" and
 * "children". Both public functions log nothing here and answer a bad name or unreadable file with
 * an empty result.
 */
#include "engine/content/resources.h"

#include <nlohmann/json.hpp>

#include "engine/content/scene_loader.h"
#include "engine/platform/asset_file.h"

namespace eng {

std::optional<std::string> LoadTextResource(const std::string& name) {
  // A slash or ".." is refused, so a name can only mean a file directly inside the text folder.
  if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos)
    return std::nullopt;
  std::string text;
  if (ReadAssetFile(AssetPath("text/" + name + ".txt"), text) != AssetRead::kOk) return std::nullopt;
  return text;
}

namespace {
void CollectStrings(const nlohmann::json& j, std::set<std::string>& out) {
  if (j.is_string()) {
    out.insert(j.get<std::string>());
  } else if (j.is_array() || j.is_object()) {
    // Iterating an object yields its values, so keys are not collected: {"type": "Camera"} adds
    // "Camera" but not "type".
    for (const auto& v : j) CollectStrings(v, out);
  }
}

void CollectArt(const nlohmann::json& obj, SceneArt& art, bool& cameraSeen) {
  if (!obj.is_object()) return;
  if (auto comps = obj.find("components"); comps != obj.end() && comps->is_array()) {
    for (const auto& c : *comps) {
      if (!c.is_object()) continue;
      const auto type = c.find("type");
      if (type == c.end() || !type->is_string()) continue;
      if (*type == "SpriteRenderer") {
        const auto sprite = c.find("sprite");
        const auto height = c.find("height");
        if (sprite == c.end() || !sprite->is_string() || height == c.end() || !height->is_number()) continue;
        const std::string name = sprite->get<std::string>();
        const float h = height->get<float>();
        if (name.empty() || !(h > 0.0f) || (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0)) continue;
        art.sprites.push_back({name, h});
      } else if (*type == "Camera" && !cameraSeen) {
        // The first camera is the main one in every scene file we ship.
        cameraSeen = true;
        if (auto size = c.find("orthographicSize"); size != c.end() && size->is_number())
          art.cameraOrthographicSize = size->get<float>();
      }
    }
  }
  if (auto children = obj.find("children"); children != obj.end() && children->is_array())
    for (const auto& ch : *children) CollectArt(ch, art, cameraSeen);
}
}  // namespace

SceneArt ReadSceneArt(const std::string& scene) {
  SceneArt art;
  if (scene.empty() || scene.find('/') != std::string::npos || scene.find("..") != std::string::npos) return art;
  std::string text;
  if (ReadAssetFile(AssetPath("scenes/" + scene + ".json"), text) != AssetRead::kOk) return art;
  // With exceptions off, broken text gives a discarded value, which fails the is_object test below
  // and yields empty art.
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!j.is_object()) return art;
  CollectStrings(j, art.strings);
  bool cameraSeen = false;
  if (auto objects = j.find("objects"); objects != j.end() && objects->is_array())
    for (const auto& o : *objects) CollectArt(o, art, cameraSeen);
  if (!(art.cameraOrthographicSize > 0.0f)) art.cameraOrthographicSize = 5.0f;
  return art;
}

}  // namespace eng
