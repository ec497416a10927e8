#pragma once
// Test helper: the pieces the real-scene fixtures (cup decoration, make-ice,
// fruit cutting, mixing, slush decoration, drinking, home, shell) all
// repeated. Each fixture keeps its own set-up order and its own wrappers;
// these are only the steps that were the same everywhere.
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include "engine/core/engine.h"
#include "game/shell/block_clicks.h"
#include "game/shell/escape_button_manager.h"
#include "game/shell/level_transition.h"
#include "game/shell/menu_manager.h"
#include "game/shell/sound_manager.h"
#include "game/state/play_through_save.h"

namespace testsupport {

// Frames of `dt` until `pred` holds. The bound is the number of frames run
// (maxSeconds / dt, counted by the loop), not the engine's clock, so a scene
// that stops its time scale still gets its frames. `pred` is checked before
// each frame and once more after the last.
inline bool RunFramesUntil(eng::Engine& e, const std::function<bool()>& pred, double maxSeconds, double dt) {
  for (double t = 0; t < maxSeconds; t += dt) {
    if (pred()) return true;
    e.Frame(dt);
  }
  return pred();
}

// The same, bounded by the engine's unscaled clock: frames until `pred`
// holds or `maxSeconds` of unscaled time have passed since the call.
inline bool RunClockUntil(eng::Engine& e, const std::function<bool()>& pred, double maxSeconds, double dt) {
  const double end = e.time().unscaledTime + maxSeconds;
  while (e.time().unscaledTime < end) {
    if (pred()) return true;
    e.Frame(dt);
  }
  return pred();
}

// The shell's process-wide state every scene test starts from: sound and
// music on, no pop-up open, an empty back-key stack, no level queued behind
// the transition. (Fixtures that start the whole app reset more.)
inline void ResetShellStatics() {
  SoundManager::soundOn = SoundManager::musicOn = 1;
  MenuManager::activeMenu.clear();
  EscapeButtonManager::EscapeButonFunctionStack.clear();
  LevelTransition::nextLevelName.clear();
  PlayThroughSave::ResetForTests();
}

// Whether the shell's click blocker holds input now (false without one).
inline bool InputBlocked() {
  BlockClicks* b = BlockClicks::Instance();
  return b && b->IsBlocking();
}

// A boot scene with a surviving SoundManager whose listed sources (field
// name = child name) all play the button click on a loop, so isPlaying()
// tells whether Play was called whether or not the clips have been
// synthesised yet.
inline std::string LoopingSoundManagerScene(std::span<const char* const> names) {
  std::string fields, children;
  for (const char* n : names) {
    fields += std::string(", \"") + n + "\": \"SoundManager/" + n + "\"";
    children += std::string(children.empty() ? "" : ", ") + "{\"name\": \"" + n +
                "\", \"components\": [{\"type\": \"AudioSource\", \"clip\": \"button_click\", \"loop\": true}]}";
  }
  return R"({"objects": [{"name": "SoundManager", "components": [{"type": "SoundManager")" + fields +
         "}], \"children\": [" + children + "]}]}";
}

// A new, empty directory under the system's temporary one, unique to this
// process and call ("<prefix>-<pid>-<n>"), for a test's key-value store and
// saved files. The caller removes it in its tear-down.
inline std::filesystem::path FreshTempDir(const std::string& prefix) {
  static int counter = 0;
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    (prefix + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace testsupport
