// Checks over every shipped scene file: each loads under the strict loader,
// and every text it shows comes from both language tables.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

#include "engine/content/resources.h"
#include "engine/content/scene_loader.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/render/renderer.h"
#include "engine/ui/text.h"
#include "game/register.h"
#include "game/state/localization.h"

namespace {

using nlohmann::json;

// Reads the shipped scene files both as raw JSON and through the engine's loader, and reports each
// problem with its scene and object path. The JSON checks share one recursive walk that hands
// every component to a callback, along with the component list of its object. Language tables are
// parsed with the game's own parser, then compared with the keys in the scenes and with the glyphs
// in the font. Scenes come from the engine's listing, so a newly listed one is covered without
// editing these tests.
json ReadScene(const std::string& name) {
  std::ifstream in(eng::AssetPath("scenes/" + name + ".json"));
  return json::parse(in);
}

// Engine demo scenes are not part of the game and may show literal texts.
bool IsDemo(const std::string& scene) { return scene.size() > 5 && scene.ends_with("-demo"); }

// Calls fn(objectPath, component) for every component in the tree.
template <class Fn>
void ForEachComponent(const json& obj, const std::string& parent, Fn&& fn) {
  // A root has no parent and starts the path, so a child Cup of Canvas becomes "Canvas/Cup". An
  // object without a name shows as "?".
  std::string path = parent.empty() ? obj.value("name", std::string("?")) : parent + "/" + obj.value("name", std::string("?"));
  if (obj.contains("components"))
    for (const json& c : obj["components"]) fn(path, c, obj["components"]);
  if (obj.contains("children"))
    for (const json& ch : obj["children"]) ForEachComponent(ch, path, fn);
}

// A missing table is recorded as a failure and returned empty. The check is an EXPECT because a
// fatal ASSERT cannot be used in a function that returns a value.
LocalizationManager::Table ReadTable(const char* name) {
  LocalizationManager::Table t;
  auto text = eng::LoadTextResource(name);
  EXPECT_TRUE(text.has_value()) << "language table " << name;
  if (text) LocalizationManager::ParseTable(*text, name, t);
  return t;
}

TEST(SceneContent, EverySceneLoadsUnderTheStrictLoader) {
  eng::Engine engine;
  // Component types must be registered before any scene is built, since the scenes refer to them
  // by type name.
  RegisterAllComponents();
  auto scenes = eng::ListScenes();
  ASSERT_FALSE(scenes.empty());
  for (const std::string& s : scenes) {
    // A new capture for each scene keeps earlier scenes' log lines out of this one's failure
    // message.
    eng::LogCapture log;
    std::vector<std::unique_ptr<eng::GameObject>> roots;
    EXPECT_TRUE(eng::BuildScene(s, roots)) << s << ": " << log.Text();
  }
}

TEST(SceneContent, EveryTextKeyIsInBothLanguageTablesAndNoGameSceneShowsALiteral) {
  auto zh = ReadTable("zh");
  auto en = ReadTable("en");
  for (const std::string& s : eng::ListScenes()) {
    json scene = ReadScene(s);
    for (const json& root : scene["objects"])
      ForEachComponent(root, "", [&](const std::string& path, const json& c, const json& siblings) {
        std::string type = c.value("type", "");
        if (type == "LocalizationText") {
          std::string key = c.value("key", "");
          EXPECT_TRUE(zh.count(key)) << s << " " << path << ": key \"" << key << "\" missing from zh";
          EXPECT_TRUE(en.count(key)) << s << " " << path << ": key \"" << key << "\" missing from en";
        }
        // Text left empty in the file passes, as nothing literal would show. Otherwise a
        // LocalizationText must sit on the same object; one on a parent or child does not count.
        if (type == "Text" && !IsDemo(s) && !c.value("text", "").empty()) {
          bool localized = false;
          for (const json& other : siblings) localized |= other.value("type", "") == "LocalizationText";
          EXPECT_TRUE(localized) << s << " " << path << " shows a literal text \"" << c.value("text", "")
                                 << "\"; give it a LocalizationText key";
        }
      });
  }
}

TEST(SceneContent, TheChineseFontCoversTheChineseTable) {
  auto zh = ReadTable("zh");
  const std::string& font = eng::ui::CjkFontPath();
  ASSERT_FALSE(font.empty());
  // A set reports each character once however often the table uses it, and keeps them sorted, so
  // the example in the message is the lowest code point.
  std::set<uint32_t> missing;
  for (auto& [key, text] : zh) {
    // Decode UTF-8.
    for (size_t i = 0; i < text.size();) {
      unsigned char c = static_cast<unsigned char>(text[i]);
      // The lead byte gives the length and the top bits, tested from the largest range down
      // because 0xF0 also passes the 0xE0 test. Each following byte adds six bits: E5 86 B0 starts
      // as 5, becomes 0x146, then 0x51B0.
      uint32_t cp = c;
      int len = 1;
      if (c >= 0xF0) { cp = c & 0x07; len = 4; }
      else if (c >= 0xE0) { cp = c & 0x0F; len = 3; }
      else if (c >= 0xC0) { cp = c & 0x1F; len = 2; }
      // The size test stops a sequence cut off at the end of the text from reading past it.
      for (int k = 1; k < len && i + k < text.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
      i += len;
      // Control characters and the plain space need no glyph, so they are skipped.
      if (cp > 0x20 && !eng::ui::FontHasGlyph(font, cp)) missing.insert(cp);
    }
  }
  EXPECT_TRUE(missing.empty()) << missing.size() << " characters of the zh table have no glyph, e.g. U+" << std::hex
                               << (missing.empty() ? 0 : *missing.begin());
}

}  // namespace

namespace {

// Art and sounds named by a scene must ship: a missing one would show the
// magenta placeholder or play silence in a child's game.
TEST(SceneContent, EverySpriteAndClipASceneNamesExists) {
  namespace fs = std::filesystem;
  for (const std::string& s : eng::ListScenes()) {
    json scene = ReadScene(s);
    for (const json& root : scene["objects"])
      ForEachComponent(root, "", [&](const std::string& path, const json& c, const json&) {
        std::string type = c.value("type", "");
        auto check = [&](const char* field, const char* folder, std::initializer_list<const char*> exts) {
          // A field that is absent or not a string names no file, so there is nothing to look for.
          if (!c.contains(field) || !c[field].is_string()) return;
          std::string name = c[field].get<std::string>();
          if (name.empty()) return;
          // The name is tried as written and then with each extension, and one hit is enough. A
          // sprite "pattern_dots" is found as sprites/pattern_dots, pattern_dots.svg or
          // pattern_dots.png.
          bool found = fs::exists(eng::AssetPath(std::string(folder) + "/" + name));
          for (const char* ext : exts) found |= fs::exists(eng::AssetPath(std::string(folder) + "/" + name + ext));
          EXPECT_TRUE(found) << s << " " << path << ": " << type << "." << field << " \"" << name << "\" not found";
        };
        if (type == "Image" || type == "SpriteRenderer" || type == "ParticleSystem") check("sprite", "sprites", {".svg", ".png"});
        if (type == "AudioSource") check("clip", "sounds", {".wav", ".ogg"});
      });
  }
}

}  // namespace
