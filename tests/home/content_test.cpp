// The launch and home content: every sprite, clip and text key the files
// name exists (a missing one would show magenta, play silence or an empty
// label to a child, not fail a load).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>

#include "engine/anim/register.h"
#include "engine/audio/register.h"
#include "engine/content/scene_loader.h"
#include "engine/core/engine.h"
#include "engine/render/renderer.h"
#include "engine/ui/register.h"
#include "game/register.h"
#include "game/state/localization.h"

namespace {

namespace fs = std::filesystem;

// Goes through the JSON depth first, adding files that don't exist to missing and text keys to
// keys. componentType is the nearest enclosing "type": in {"type":"Animator","props":{"clip":"x"}}
// the inner object has none of its own, so it inherits "Animator" and x is looked for as
// anim/x.clip.json.
void Walk(const nlohmann::json& j, const std::string& file, std::set<std::string>& missing, std::set<std::string>& keys,
          const std::string& componentType = "") {
  if (j.is_object()) {
    std::string type = j.contains("type") && j["type"].is_string() ? j["type"].get<std::string>() : componentType;
    for (auto& [k, v] : j.items()) {
      if (v.is_string()) {
        const std::string s = v.get<std::string>();
        // An empty sprite name counts as no picture and is skipped; clips and controllers have no
        // such exception.
        if ((k == "sprite" || k == "pressedSprite" || k == "disabledSprite") && !s.empty() &&
            !fs::exists(eng::AssetPath("sprites/" + s + ".svg")))
          missing.insert(file + ": sprite " + s);
        // "clip" means a sound or an animation depending on the type; under any other type it is
        // not checked.
        if (k == "clip" && type == "AudioSource" && !fs::exists(eng::AssetPath("sounds/" + s + ".ogg")))
          missing.insert(file + ": sound " + s);
        if (k == "clip" && type == "Animator" && !fs::exists(eng::AssetPath("anim/" + s + ".clip.json")))
          missing.insert(file + ": clip " + s);
        if (k == "controller" && !fs::exists(eng::AssetPath("anim/" + s + ".controller.json")))
          missing.insert(file + ": controller " + s);
        if (k == "key" && type == "LocalizationText") keys.insert(s);
      }
      // Strings and numbers go down too, but match neither branch and return at once.
      Walk(v, file, missing, keys, type);
    }
  } else if (j.is_array()) {
    for (auto& v : j) Walk(v, file, missing, keys, componentType);
  }
}

// A file that cannot be opened gives an empty string, not an error; for a scene the parse then
// fails and the assertion names the file.
std::string Read(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(HomeContent, EveryNamedSpriteClipAndTextExists) {
  const char* files[] = {"scenes/health.json", "scenes/Splash.json", "scenes/HomeScene.json",
                         "scenes/CupDecoration.json", "templates/PopUpParentalGate.json"};
  std::set<std::string> missing, keys;
  for (const char* f : files) {
    // The false turns exceptions off, so bad JSON comes back as a discarded value.
    auto j = nlohmann::json::parse(Read(eng::AssetPath(f)), nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << f;
    Walk(j, f, missing, keys);
  }
  // Reports all missing files in one failure; the text is built only if the expectation fails.
  EXPECT_TRUE(missing.empty()) << [&] {
    std::string s;
    for (auto& m : missing) s += m + "\n";
    return s;
  }();
  LocalizationManager::Table zh, en;
  LocalizationManager::ParseTable(Read(eng::AssetPath("text/zh.txt")), "zh", zh);
  LocalizationManager::ParseTable(Read(eng::AssetPath("text/en.txt")), "en", en);
  // Guards against an empty pass: if Walk stopped finding LocalizationText keys, the loop below
  // would check nothing. At least 16 different keys must turn up.
  EXPECT_GT(keys.size(), 15u);
  for (const std::string& k : keys) {
    EXPECT_TRUE(zh.count(k) && !zh[k].empty()) << "zh lacks " << k;
    EXPECT_TRUE(en.count(k) && !en[k].empty()) << "en lacks " << k;
  }
}

// Builds each scene from its file without running a frame. Component types are registered first,
// so that the loader can find the ones the scenes name.
TEST(HomeContent, LaunchAndHomeScenesPassTheStrictLoader) {
  eng::RegisterRenderComponents();
  eng::RegisterUiComponents();
  eng::RegisterAnimComponents();
  eng::RegisterAudioComponents();
  RegisterAllComponents();  // scenes the home screen leads to use physics too
  eng::Engine engine;  // templates place their objects through it
  for (const char* s : {"health", "Splash", "HomeScene", "CupDecoration"}) {
    // Made anew for each scene, so one scene's objects are gone before the next is built, and
    // while the engine still exists.
    std::vector<std::unique_ptr<eng::GameObject>> roots;
    EXPECT_TRUE(eng::BuildScene(s, roots)) << s;
    EXPECT_FALSE(roots.empty()) << s;
  }
}

}  // namespace
