/*
 * Wraps the content loader in a callback that the engine uses to build scenes. While launching_
 * holds, a launch scene that fails to build is replaced by one built from the text embedded here,
 * and failed_ and failedScene_ record it for the caller. The callback holds a pointer to the
 * guard, so the guard must live as long as the engine may build scenes.
 */
#include "app/launch_guard.h"

#include <memory>
#include <vector>

#include "engine/content/scene_loader.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"

namespace {

bool IsLaunchScene(const std::string& name) { return name == "health" || name == "Splash" || name == "HomeScene"; }

// Plain on purpose: no picture, template or table that could be missing too.
constexpr const char* kErrorSceneText = R"({"objects": [
  {"name": "Main Camera", "position": [0, 0, -10], "components": [{"type": "Camera", "backgroundColor": "#FFE7C2"}]},
  {"name": "Canvas", "components": [{"type": "RectTransform"},
     {"type": "Canvas", "referenceResolution": [1080, 1920], "matchWidthOrHeight": 0.5}],
   "children": [
    {"name": "Message", "components": [{"type": "RectTransform", "sizeDelta": [900, 700]},
       {"type": "Text", "fontSize": 56, "color": "#7A1E3C", "alignment": "middleCenter", "wrap": true,
        "text": "哎呀，游戏没能打开。\n请重新安装。\n\nOops! The game could not start.\nPlease install it again."}]}]}]})";

}  // namespace

void LaunchGuard::Install(eng::Engine& engine) {
  engine.SetSceneBuilder([this](const std::string& name, std::vector<std::unique_ptr<eng::GameObject>>& roots) {
    if (eng::BuildScene(name, roots)) {
      // Launch scenes that build leave the flag set, so the next one in the sequence is still
      // covered.
      if (!IsLaunchScene(name)) launching_ = false;
      return true;
    }
    if (!launching_ || !IsLaunchScene(name)) return false;
    LOG_ERROR("launch: scene \"" << name << "\" cannot be shown; showing the error screen and ending the run");
    // Drops whatever the failed build left, so the error scene stands alone.
    roots.clear();
    failed_ = true;
    failedScene_ = name;
    launching_ = false;
    return eng::BuildSceneFromText("launch error screen", kErrorSceneText, roots);
  });
}
