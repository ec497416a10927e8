/*
 * Checks the command line at two levels. ParseOptions is called directly with argument lists, good
 * and bad, while the built game is started through a shell so that its standard output and exit
 * code can be compared. The runs are headless or refused at once, and those that store data get a
 * directory under the temp folder.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/options.h"
#include "tests/support/emulator.h"

namespace {

struct RunResult {
  int status;
  std::string out;
};

// Standard error is dropped, so `out` holds only what the game prints for its caller.
RunResult RunSlush(const std::string& args) {
  std::string cmd =
      testsupport::EmulatorPrefix() + std::string(SLUSH_BINARY_DIR) + "/app/slush " + args + " 2>/dev/null";
  RunResult r{-1, {}};
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  std::array<char, 512> buf{};
  while (fgets(buf.data(), buf.size(), p)) r.out += buf.data();
  int st = pclose(p);
  // WEXITSTATUS has a meaning only after a normal exit; -1 matches none of the codes expected
  // below.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

TEST(CommandLine, ParsesEveryFlagAndRefusesBadOnes) {
  RunOptions o;
  std::string err;
  ASSERT_TRUE(ParseOptions({"--headless", "--fixed-dt", "0.02", "--seconds", "3", "--data-dir", "/tmp/x", "--channel",
                            "overseas", "--log-scenes", "--scene", "HomeScene", "--stats", "--seed", "42",
                            "--screenshot-dir", "shots", "--screenshot-every", "2", "--autoplay", "full",
                            "--events", "100"},
                           o, err))
      << err;
  EXPECT_TRUE(o.headless);
  EXPECT_DOUBLE_EQ(o.fixedDt, 0.02);
  EXPECT_DOUBLE_EQ(o.seconds, 3);
  EXPECT_EQ(o.dataDir, "/tmp/x");
  EXPECT_EQ(o.channel, "overseas");
  EXPECT_EQ(o.scene, "HomeScene");
  EXPECT_TRUE(o.logScenes && o.stats && o.seedSet);
  EXPECT_EQ(o.seed, 42u);
  EXPECT_EQ(o.screenshotDir, "shots");
  EXPECT_DOUBLE_EQ(o.screenshotEvery, 2);
  EXPECT_EQ(o.autoplay, "full");
  EXPECT_EQ(o.events, 100);

  const std::vector<std::vector<std::string>> bad = {
      {"--bogus"},          {"--fixed-dt"},         {"--fixed-dt", "abc"}, {"--fixed-dt", "-1"},
      {"--seconds", "0"},   {"--seed", "-3"},       {"--seed", "1x"},      {"--data-dir", ""},
      {"--size", "100"},    {"--events", "many"},   {"--scene"},
  };
  for (auto& args : bad) {
    // Fresh options for each list, so nothing parsed from one carries over to the next.
    RunOptions b;
    EXPECT_FALSE(ParseOptions(args, b, err)) << args[0];
  }
}

TEST(CommandLine, HeadlessRunLogsTheFirstSceneAndExits) {
  auto dir = std::filesystem::temp_directory_path() / "slush-cli-test";
  // Removed first, so that finding the directory afterwards proves the run created it.
  std::filesystem::remove_all(dir);
  RunResult r = RunSlush("--headless --fixed-dt 0.0166667 --seconds 2 --log-scenes --data-dir " + dir.string());
  EXPECT_EQ(r.status, 0);
  // Compares the first line with its newline. Without any newline, npos + 1 wraps to 0 and the
  // empty text fails the check.
  EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), "scene health t=0.000\n") << r.out;
  EXPECT_TRUE(std::filesystem::is_directory(dir)) << "the data directory is created";
  std::filesystem::remove_all(dir);
}

TEST(CommandLine, ExitCodes) {
  EXPECT_EQ(RunSlush("--nope").status, 2);
  EXPECT_EQ(RunSlush("--fixed-dt zero").status, 2);
  EXPECT_EQ(RunSlush("--headless --fixed-dt 0.02 --seconds 1 --scene NoSuchScene --data-dir /tmp/slush-cli-x").status, 1);
}

}  // namespace
