#pragma once
// Fuzz entry points, one per reader of outside bytes. Each takes arbitrary
// bytes, feeds them to the reader the game uses, and checks the reader's
// promises (no crash, and the invariant named at each entry); a broken promise
// aborts, which libFuzzer reports as a finding. The same functions replay the
// saved findings and seeds in tests/fuzz, so a finding stays fixed.
//
// Log output is captured (and dropped) while a reader runs: bad input is
// expected to log, and printing would slow the fuzzer down.
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/animation.h"
#include "engine/content/scene_loader.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/platform/kv_store.h"
#include "engine/render/png.h"
#include "engine/render/svg.h"
#include "game/register.h"
#include "game/state/game_data.h"
#include "game/state/localization.h"

namespace fuzz {

// What the replay test is feeding (empty under the fuzzer, which names the
// input itself).
inline std::string& CurrentInput() {
  static std::string name;
  return name;
}

// Aborts with a message: the fuzzer keeps the input that did it.
[[noreturn]] inline void Fail(const char* what) {
  std::fprintf(stderr, "fuzz: broken promise: %s %s\n", what, CurrentInput().c_str());
  std::abort();
}
#define FUZZ_CHECK(cond) \
  do {                   \
    if (!(cond)) ::fuzz::Fail(#cond); \
  } while (0)

inline std::string_view Text(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// A scratch directory of this process, made once.
inline const std::filesystem::path& Scratch() {
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("slush-fuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

// Scene and template files: a file either builds, or fails with exactly one
// error line (the loader's promise: one line naming file, path and field).
inline int SceneFile(const uint8_t* data, size_t size) {
  static eng::Engine* engine = [] {
    auto* e = new eng::Engine();
    RegisterAllComponents();
    return e;
  }();
  (void)engine;
  std::string_view text = Text(data, size);
  {
    eng::LogCapture log;
    std::vector<std::unique_ptr<eng::GameObject>> roots;
    bool ok = eng::BuildSceneFromText("fuzz.json", text, roots);
    if (!ok) FUZZ_CHECK(log.Errors() == 1);
  }
  {
    eng::LogCapture log;
    std::unique_ptr<eng::GameObject> t = eng::BuildTemplateFromText("fuzz.json", text);
    if (!t) FUZZ_CHECK(log.Errors() == 1);
  }
  return 0;
}

// Animation clips and controllers: nullptr after at least one error line,
// never a crash.
inline int AnimFile(const uint8_t* data, size_t size) {
  std::string_view text = Text(data, size);
  eng::LogCapture log;
  if (!eng::ParseAnimClip("fuzz.clip.json", text, "fuzz")) FUZZ_CHECK(log.Errors() >= 1);
  log.Clear();
  if (!eng::ParseAnimController("fuzz.controller.json", text, "fuzz")) FUZZ_CHECK(log.Errors() >= 1);
  return 0;
}

// The key-value store file. Whatever the file holds: loading never loses it
// (a bad file is moved aside byte for byte), and what the store then writes
// reads back to the same values.
inline int PrefsFile(const uint8_t* data, size_t size) {
  namespace fs = std::filesystem;
  const fs::path dir = Scratch() / "prefs";
  fs::remove_all(dir);
  fs::create_directories(dir);
  {
    std::ofstream out(dir / "prefs.json", std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  eng::LogCapture log;
  eng::KeyValueStore store(dir.string());
  if (!store.Load()) {
    bool keptAside = false;
    for (const auto& e : fs::directory_iterator(dir)) {
      if (e.path().filename().string().rfind("prefs.json.corrupt-", 0) != 0) continue;
      std::ifstream in(e.path(), std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      keptAside |= bytes == Text(data, size);
    }
    FUZZ_CHECK(keptAside);
  }
  // Touch the keys the game reads, then write and read back.
  std::string data2 = store.GetString("Data2", "");
  int sound = store.GetInt("SoundOn", 1);
  store.SetString("Data2", data2 + "0;");
  store.SetInt("SoundOn", sound + 1);
  FUZZ_CHECK(store.Flush());
  eng::KeyValueStore again(dir.string());
  FUZZ_CHECK(again.Load());
  FUZZ_CHECK(again.GetInt("SoundOn", 0) == sound + 1);
  // Invalid UTF-8 is stored as U+FFFD, so compare after one round trip.
  std::string stored = again.GetString("Data2", "?");
  again.SetString("Data2", stored);
  FUZZ_CHECK(!again.Dirty());
  return 0;
}

// Language tables: every entry has a non-empty key without '=' or a line
// break, and a value without a line break.
inline int LanguageTable(const uint8_t* data, size_t size) {
  eng::LogCapture log;
  LocalizationManager::Table table;
  LocalizationManager::ParseTable(Text(data, size), "fuzz", table);
  for (const auto& [key, value] : table) {
    FUZZ_CHECK(!key.empty());
    FUZZ_CHECK(key.find_first_of("=\n") == std::string::npos);
    FUZZ_CHECK(value.find('\n') == std::string::npos);
  }
  return 0;
}

// The "Data2" text: whatever is stored, every level ends in 0..99, and the
// levels encode to a text that decodes back to the same levels.
inline int Data2Text(const uint8_t* data, size_t size) {
  eng::LogCapture log;
  std::array<int32_t, GameData::kContainerCount> list{};
  for (size_t i = 0; i < list.size(); ++i) list[i] = static_cast<int32_t>(i * 11);
  GameData::DecodeContainers(std::string(Text(data, size)), list);
  for (int32_t v : list) FUZZ_CHECK(v >= 0 && v <= GameData::kFullLevel);
  std::array<int32_t, GameData::kContainerCount> back{};
  back.fill(-5);
  GameData::DecodeContainers(GameData::EncodeContainers(list), back);
  FUZZ_CHECK(back == list);
  return 0;
}

// PNG bytes: a decoded picture has a positive size; a failure leaves the
// texture decoded into as it was.
inline int PngBytes(const uint8_t* data, size_t size) {
  eng::LogCapture log;
  std::span<const uint8_t> bytes(data, size);
  if (eng::TexturePtr t = eng::DecodePng(bytes, "fuzz.png")) FUZZ_CHECK(t->Width() > 0 && t->Height() > 0);
  eng::Texture into(3, 2);
  if (!eng::DecodePngInto(into, bytes, "fuzz.png")) FUZZ_CHECK(into.Width() == 3 && into.Height() == 2);
  return 0;
}

// SVG files, rasterised to fit 64x64 as a sprite is: a texture of a
// positive size, or nullptr after an error line.
inline int SvgFile(const uint8_t* data, size_t size) {
  namespace fs = std::filesystem;
  static const fs::path dir = [] {
    fs::path d = Scratch() / "sprites";
    fs::create_directories(d);
    eng::SetSpriteDirectory(d.string());
    return d;
  }();
  {
    std::ofstream out(dir / "fuzz.svg", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  eng::ClearSvgCache();
  eng::LogCapture log;
  eng::TexturePtr t = eng::LoadSvgTexture("fuzz", 64, 64);
  if (t) FUZZ_CHECK(t->Height() > 0 && t->Width() > 0);
  else FUZZ_CHECK(log.Errors() >= 1);
  return 0;
}

}  // namespace fuzz
