// The game binary plays the flavour scene with the bot: a full pour from
// three containers, and the press on an empty container.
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

// Runs the game through the shell and appends its output to out. Returns the exit code, or -1 if
// the command could not be started or did not exit normally. The shell splits args at spaces, so
// no single value may contain one.
int RunSlush(const std::string& args, std::string& out) {
  // Standard error is merged into the pipe, so searches in out cover both streams.
  const std::string cmd = testsupport::EmulatorPrefix() + std::string(SLUSH_BINARY_DIR) + "/app/slush " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  std::array<char, 512> buf{};
  while (fgets(buf.data(), buf.size(), p)) out += buf.data();
  const int st = pclose(p);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// Makes an empty data directory whose prefs.json already holds the ten container levels, so the
// game starts from a known stock.
fs::path DataDir(const std::string& name, const std::string& data2) {
  const fs::path dir = fs::temp_directory_path() / ("flavor_autoplay_" + name + "_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir / "prefs.json") << nlohmann::json{{"Data2", data2}, {"SoundOn", 1}}.dump();
  return dir;
}

std::string StoredData2(const fs::path& dir) {
  std::ifstream f(dir / "prefs.json");
  // Parsing without exceptions: a missing or broken file yields a discarded value, which is no
  // object, and the caller gets an empty string.
  const nlohmann::json j = nlohmann::json::parse(f, nullptr, false);
  return j.is_object() ? j.value("Data2", "") : "";
}

TEST(FlavorAutoplay, PourFullFillsTheCupFromThreeContainersAndMovesOn) {
  const fs::path dir = DataDir("full", "99;99;99;99;99;99;99;99;99;99;");
  std::string out;
  const int rc = RunSlush("--headless --fixed-dt 0.0166667 --seconds 60 --log-scenes --scene SelectFlavor "
                          "--autoplay pour-full --data-dir " + dir.string(), out);
  EXPECT_EQ(rc, 0) << out;
  // A full cup is 224 steps = 32 levels, taken from containers 2, 3 and 4.
  const std::string d = StoredData2(dir);
  // Index 0 is container 1, so containers 2, 3 and 4 are levels[1] to levels[3].
  int levels[10] = {};
  ASSERT_EQ(std::sscanf(d.c_str(), "%d;%d;%d;%d;%d;%d;%d;%d;%d;%d;", &levels[0], &levels[1], &levels[2], &levels[3],
                        &levels[4], &levels[5], &levels[6], &levels[7], &levels[8], &levels[9]), 10) << d;
  // The three started with 297 levels together, so 265 must be left.
  EXPECT_EQ(99 * 3 - levels[1] - levels[2] - levels[3], 32) << d;
  // The total alone could come from one container; each of the three has to have given something.
  for (int k : {1, 2, 3}) EXPECT_LT(levels[k], 99) << "container " << k + 1 << " poured: " << d;
  EXPECT_EQ(out.find("CupFull"), std::string::npos) << "no CupFull receiver error expected";
  fs::remove_all(dir);
}

TEST(FlavorAutoplay, PourEmptyLeavesTheSceneForMakingIce) {
  // All ten containers are empty, so whichever one the bot presses has nothing to pour.
  const fs::path dir = DataDir("empty", "0;0;0;0;0;0;0;0;0;0;");
  std::string out;
  const int rc = RunSlush("--headless --fixed-dt 0.0166667 --seconds 30 --log-scenes --scene SelectFlavor "
                          "--autoplay pour-empty --data-dir " + dir.string(), out);
  EXPECT_EQ(rc, 0) << out;
  // Loaded, or (until that scene exists) asked for and refused.
  EXPECT_NE(out.find("MakeIce"), std::string::npos) << out;
  fs::remove_all(dir);
}

}  // namespace
