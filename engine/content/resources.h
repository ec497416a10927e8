#pragma once
// Text resources by name: assets/text/NAME.txt. A missing resource yields
// none (std::nullopt); the caller decides what to do.
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace eng {

std::optional<std::string> LoadTextResource(const std::string& name);

// The world sprites a scene file places (SpriteRenderer components with an
// SVG "sprite" and a world "height": a scene's background), with the half
// height its camera shows (Camera "orthographicSize", default 5): what the
// sprite's raster size follows from before the scene is built, so that a
// transition can rasterise it ahead. Objects from templates are not read.
// Empty for a missing or broken file (the load itself reports those).
struct SceneSpriteArt {
  std::string sprite;
  float height = 0.0f;  // world units
};
struct SceneArt {
  float cameraOrthographicSize = 5.0f;
  std::vector<SceneSpriteArt> sprites;
  // Every string the file holds: a superset of the art names it places
  // (code may still choose other art once the scene runs).
  std::set<std::string> strings;
};
SceneArt ReadSceneArt(const std::string& scene);

}  // namespace eng
