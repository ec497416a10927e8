// A whole play-through on a fresh data directory through the scenes built so
// far (the missing ones are placeholders with a next button), by the bot.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/support/emulator.h"

namespace {

namespace fs = std::filesystem;

TEST(AutoplayPlayThrough, IceDetourRefillAndFullCupComeBackHomeWithTheLevelsSaved) {
  fs::path dir = fs::temp_directory_path() / "slush-autoplay-playthrough";
  fs::remove_all(dir);
  std::string cmd = testsupport::EmulatorPrefix() + std::string(SLUSH_BINARY_DIR) +
                    "/app/slush --headless --fixed-dt 0.0166667 --seed 5 --data-dir " +
                    dir.string() + " --autoplay playthrough --log-scenes 2>&1";
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::array<char, 1024> buf{};
  while (fgets(buf.data(), buf.size(), p)) out += buf.data();
  int st = pclose(p);
  ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << out;

  size_t at = 0;
  for (const char* scene : {"scene HomeScene ", "scene CupDecoration ", "scene SelectFlavor ", "scene MakeIce ",
                            "scene CutFruit ", "scene MixSlush ", "scene SelectFlavor ", "scene SlushDecoration ",
                            "scene DrinkSlush ", "scene HomeScene "}) {
    size_t next = out.find(scene, at);
    ASSERT_NE(next, std::string::npos) << scene << " missing or out of order:\n" << out;
    at = next + 1;
  }
  EXPECT_EQ(out.find("[error]"), std::string::npos) << out;

  // The refilled container (99) gave one full cup (32 levels); the rest stay empty.
  std::ifstream in(dir / "prefs.json");
  nlohmann::json prefs = nlohmann::json::parse(in);
  EXPECT_EQ(prefs["Data2"], "0;67;0;0;0;0;0;0;0;0;");
  fs::remove_all(dir);
}

}  // namespace
