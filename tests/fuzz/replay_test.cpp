// Replays every saved fuzz input (fuzz/corpus/<target>/: seeds and the
// findings of earlier runs) through the fuzz entry points, so a reader that
// once crashed or broke its promise on an input never does again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/targets.h"

namespace {

namespace fs = std::filesystem;

struct Target {
  const char* name;
  int (*entry)(const uint8_t*, size_t);
};

TEST(FuzzReplay, EverySavedInputKeepsTheReadersPromises) {
  const Target targets[] = {
      {"scene", fuzz::SceneFile}, {"anim", fuzz::AnimFile},   {"prefs", fuzz::PrefsFile}, {"lang", fuzz::LanguageTable},
      {"data2", fuzz::Data2Text}, {"png", fuzz::PngBytes},    {"svg", fuzz::SvgFile},
  };
  int replayed = 0;
  for (const Target& t : targets) {
    fs::path dir = fs::path(SLUSH_SOURCE_DIR) / "fuzz" / "corpus" / t.name;
    ASSERT_TRUE(fs::is_directory(dir)) << dir;
    for (const auto& e : fs::directory_iterator(dir)) {
      std::ifstream in(e.path(), std::ios::binary);
      std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // A broken promise aborts with "fuzz: broken promise: <check> <path>".
      fuzz::CurrentInput() = e.path().string();
      t.entry(bytes.data(), bytes.size());
      ++replayed;
    }
  }
  EXPECT_GT(replayed, 0);
}

}  // namespace
