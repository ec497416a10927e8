#pragma once
// Scene files and templates.
//
// A scene is assets/scenes/NAME.json:
//
//   { "objects": [ OBJECT, ... ] }
//
// OBJECT:
//   { "name": "Canvas",                 required
//     "active": true,                   default true
//     "position": [x, y] | [x, y, z],   local, default 0
//     "rotation": degrees,              default 0
//     "scale": [x, y] | [x, y, z],      default 1
//     "components": [ { "type": "Image", "enabled": true, FIELD: VALUE, ... } ],
//     "children": [ OBJECT, ... ] }
// or a template placed here: { "template": "Sticker", plus any of the keys
// above, which override the template root's (components are added, children
// appended) }.
//
// A template is assets/templates/NAME.json: { "object": OBJECT }.
//
// Field values that refer to objects are paths: in a scene from a root
// ("Canvas/Panel/Button"); in a template from the template root ("" is the
// root itself, "Panel/Button" a descendant). A path through a name that two
// siblings share is refused as ambiguous.
//
// The loader checks everything while it reads: an unknown key, component or
// field, a wrong type, or a path that leads nowhere stops the load with one
// error line naming the file, the object path and the field (JSON syntax
// errors give the line and column). Nothing is woken until the whole file
// succeeded, so a broken file changes nothing. The one exception: a placed
// template that cannot be built (missing or broken file, after its one
// line) is left out with whatever the scene adds to it, and fields naming
// it or anything under it keep their defaults without a second line, so one
// broken pop-up does not cost the scene.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/game_object.h"

namespace eng {

class Engine;

// Folder holding scenes/, templates/, sprites/, sounds/... Found at start-up:
// ./assets if it exists, else next to the executable, else the source tree's.
const std::string& AssetsRoot();
void SetAssetsRoot(std::string root);
// AssetsRoot() + "/" + relative.
std::string AssetPath(std::string_view relative);

// Installs the loader as the engine's scene builder.
void InstallSceneLoader(Engine& engine);

// Builds the scene's tree without waking it. False after one error line.
bool BuildScene(const std::string& sceneName, std::vector<std::unique_ptr<GameObject>>& roots);
// The same from text; fileName is used in messages.
bool BuildSceneFromText(const std::string& fileName, std::string_view text,
                        std::vector<std::unique_ptr<GameObject>>& roots);
// Builds a template's tree without waking it; nullptr after one error line.
std::unique_ptr<GameObject> BuildTemplate(const std::string& templateName);
std::unique_ptr<GameObject> BuildTemplateFromText(const std::string& fileName, std::string_view text);
// Builds a template and places it under parent (or as a scene root), woken
// before returning. nullptr after one error line.
GameObject* InstantiateTemplate(const std::string& templateName, Transform* parent = nullptr);

// The names of all scene files (without .json), sorted.
std::vector<std::string> ListScenes();

}  // namespace eng
