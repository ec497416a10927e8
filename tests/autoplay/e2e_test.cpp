// The whole game end to end, played by the bot through the command line:
// two play-throughs on a fresh data directory and a second process that finds
// the levels they left (fixed frame time), a play-through on the real clock
// headless and in a real window under Xvfb, and the ice detour for every
// flavour (and once on the real clock). Each checks the --log-scenes sequence against the scene order and
// what the data directory holds after each play-through; a failure names the
// scene and the step (the bot's FAILED line) and the screenshot it left.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <string>
#include <vector>

#include "app/autoplay_plan.h"
#include "app/data_check.h"
#include "tests/autoplay/e2e_support.h"
#include "tests/support/emulator.h"

namespace {

namespace fs = std::filesystem;
using e2e::Join;
using e2e::WithTransitions;

constexpr int kContainers = 10;
const char* kFixedDt = "0.0166667";

// The scene order of one play-through from the home screen with the ice
// detour, and of one that pours from a filled container.
const std::vector<std::string> kLaunch = {"health", "Splash"};
const std::vector<std::string> kWithDetour = {"HomeScene", "CupDecoration", "SelectFlavor", "MakeIce", "CutFruit",
                                              "MixSlush", "SelectFlavor", "SlushDecoration", "DrinkSlush"};
const std::vector<std::string> kWithoutDetour = {"HomeScene", "CupDecoration", "SelectFlavor", "SlushDecoration",
                                                 "DrinkSlush"};

std::vector<std::string> Chain(std::initializer_list<std::vector<std::string>> parts, bool homeAtEnd) {
  std::vector<std::string> v;
  for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
  if (homeAtEnd) v.push_back("HomeScene");
  return WithTransitions(v);
}

struct Mode {
  const char* name;
  bool window;    // a real window under Xvfb (else headless)
  bool fixedDt;
};

std::vector<std::string> GameArgs(const Mode& m, uint64_t seed, const fs::path& data, const fs::path& shots,
                                  const std::string& plan) {
  std::vector<std::string> a;
  if (m.window) a = {"xvfb-run", "-a", "-s", "-screen 0 720x1280x24"};
  for (const std::string& w : e2e::SlushCommand()) a.push_back(w);
  if (!m.window) a.push_back("--headless");
  if (m.fixedDt) a.insert(a.end(), {"--fixed-dt", kFixedDt});
  a.insert(a.end(), {"--seed", std::to_string(seed), "--data-dir", data.string(), "--autoplay", plan, "--log-scenes",
                     "--screenshot-dir", shots.string()});
  return a;
}

std::map<std::string, std::string> GameEnv(const Mode& m) {
  // Under an emulator SDL's GL renderer would run Mesa's software GL (its
  // generated code and its threads) emulated too, at a few frames a second,
  // where the real clock outruns the game's; SDL's own software renderer
  // draws the window at twice that.
  if (m.window && !testsupport::EmulatorArgv().empty())
    return {{"SDL_VIDEODRIVER", "x11"}, {"SDL_AUDIODRIVER", "dummy"}, {"SDL_RENDER_DRIVER", "software"}};
  if (m.window) return {{"SDL_VIDEODRIVER", "x11"}, {"SDL_AUDIODRIVER", "dummy"}};
  return {{"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "dummy"}};
}

std::string Levels(const DataCheck& c) {
  std::string s;
  for (int v : c.levels) s += std::to_string(v) + ";";
  return s;
}

// After a play-through that refilled container k (0-based) and poured from
// it: the store is whole, k holds what is left, every other container is empty.
void ExpectOnlyContainer(const DataCheck& c, int k, const std::string& when) {
  EXPECT_TRUE(c.ok()) << when << ":\n" << DescribeDataCheck("data", c);
  ASSERT_TRUE(c.hasLevels) << when << ": no \"Data2\" on disk";
  for (int i = 0; i < kContainers; ++i) {
    if (i != k) {
      EXPECT_EQ(c.levels[i], 0) << when << ": container " << i + 1 << " in " << Levels(c);
    }
  }
}

// A play-through's pour must have taken some levels and left some: a cup is
// well under a full container.
void ExpectPouredFromFull(int level, const std::string& when) {
  EXPECT_GT(level, 0) << when;
  EXPECT_LT(level, 99) << when;
}

// A failed run keeps its data and screenshots for a look; a passed one goes.
void KeepOnlyIfFailed(const fs::path& dir) {
  std::error_code ec;
  if (!testing::Test::HasFailure()) fs::remove_all(dir, ec);
}

bool HaveXvfb() { return std::system("command -v xvfb-run >/dev/null 2>&1") == 0; }

// Plays `plan` and checks the scene order; the disk after the first
// play-through (when its log line comes; the game is stopped meanwhile when
// it is the direct child) is handed back in afterFirst.
e2e::Process Play(const Mode& m, uint64_t seed, const fs::path& data, const fs::path& shots, const std::string& plan,
                  DataCheck* afterFirst) {
  bool seen = false;
  return e2e::Run(GameArgs(m, seed, data, shots, plan), GameEnv(m), [&](const std::string& line, pid_t pid) {
    if (!afterFirst || seen || line.find("autoplay: play-through 1 done") == std::string::npos) return;
    seen = true;
    if (!m.window) kill(pid, SIGSTOP);
    *afterFirst = CheckDataDir(data.string());
    if (!m.window) kill(pid, SIGCONT);
  });
}

// [SECTION] The whole game

TEST(WholeGame, TwoPlayThroughsWithFixedFrameTimeThenASecondProcessFindsTheLevels) {
  const Mode m{"fixed", false, true};
  const uint64_t seed = 3;
  const int k = static_cast<int>(autoplay::ChoiceIndex(seed, kContainers));
  fs::path dir = e2e::FreshDir("full-fixed"), data = dir / "data", shots = dir / "shots";

  DataCheck first;
  e2e::Process p = Play(m, seed, data, shots, "full", &first);
  ASSERT_EQ(p.exitCode, 0) << "--autoplay full: " << e2e::Explain(p, shots);
  EXPECT_EQ(Join(e2e::Scenes(p.out)), Join(Chain({kLaunch, kWithDetour, kWithoutDetour}, true)));
  EXPECT_EQ(p.out.find("[error]"), std::string::npos) << p.out;

  ExpectOnlyContainer(first, k, "after the first play-through");
  EXPECT_EQ(first.Int("appStartedNumber"), 1);
  const int afterOne = first.levels[k];
  ExpectPouredFromFull(afterOne, "after the first play-through");

  DataCheck second = CheckDataDir(data.string());
  ExpectOnlyContainer(second, k, "after the second play-through");
  const int cup = 99 - afterOne;  // levels one cup takes
  EXPECT_NEAR(second.levels[k], afterOne - cup, 1) << "the second cup takes as much as the first: " << Levels(second);

  // A second process on the same data directory: the container still holds
  // slush (no ice detour), a short pour takes a little of it.
  fs::path shots2 = dir / "shots-again";
  e2e::Process q = Play(m, seed, data, shots2, "tests/autoplay/plans/again.json", nullptr);
  ASSERT_EQ(q.exitCode, 0) << "second process: " << e2e::Explain(q, shots2);
  EXPECT_EQ(Join(e2e::Scenes(q.out)),
            Join(Chain({kLaunch, {"HomeScene", "CupDecoration", "SelectFlavor"}}, true)));
  DataCheck third = CheckDataDir(data.string());
  ExpectOnlyContainer(third, k, "after the second process");
  EXPECT_EQ(third.Int("appStartedNumber"), 2);
  EXPECT_LT(third.levels[k], second.levels[k]) << "the pour found the level and took from it";
  EXPECT_GT(third.levels[k], 0);
  std::fprintf(stderr, "whole game, fixed frame time: %.1f s, second process %.1f s; levels %d, %d, %d\n",
               p.wallSeconds, q.wallSeconds, afterOne, second.levels[k], third.levels[k]);
  KeepOnlyIfFailed(dir);
}

// On the real clock a play-through with the ice detour takes about four
// minutes of play, too long for one test: the play-through runs without it
// on a data directory whose container is full (about a minute and a half),
// and the detour runs on its own (IceDetourOnTheRealClock).
void PlayThroughFromAFullContainer(const Mode& m, uint64_t seed) {
  const int k = static_cast<int>(autoplay::ChoiceIndex(seed, kContainers));
  fs::path dir = e2e::FreshDir(std::string("refilled-") + m.name), data = dir / "data", shots = dir / "shots";
  std::string levels;
  for (int i = 0; i < kContainers; ++i) levels += i == k ? "99;" : "0;";
  fs::create_directories(data);
  std::ofstream(data / "prefs.json") << R"({"Data2": ")" << levels << R"("})";
  e2e::Process p = Play(m, seed, data, shots, "tests/autoplay/plans/refilled.json", nullptr);
  ASSERT_EQ(p.exitCode, 0) << m.name << " play-through: " << e2e::Explain(p, shots);
  EXPECT_EQ(Join(e2e::Scenes(p.out)), Join(Chain({kLaunch, kWithoutDetour}, true)));
  EXPECT_EQ(p.out.find("[error]"), std::string::npos) << p.out;
  DataCheck c = CheckDataDir(data.string());
  ExpectOnlyContainer(c, k, std::string(m.name) + ", after the play-through");
  ExpectPouredFromFull(c.levels[k], m.name);
  EXPECT_EQ(c.Int("appStartedNumber"), 1);
  std::fprintf(stderr, "one play-through, %s: %.1f s\n", m.name, p.wallSeconds);
  KeepOnlyIfFailed(dir);
}

TEST(WholeGame, PlayThroughHeadlessOnTheRealClock) { PlayThroughFromAFullContainer({"realtime", false, false}, 4); }

TEST(WholeGame, PlayThroughInAWindowUnderXvfb) {
  if (!HaveXvfb()) GTEST_SKIP() << "xvfb-run is not installed (tools/setup.sh installs xvfb)";
  PlayThroughFromAFullContainer({"xvfb", true, false}, 6);
}

// [SECTION] The ice detour for every flavour

void IceDetourFor(int seed, bool fixedDt) {
  const int k = static_cast<int>(autoplay::ChoiceIndex(static_cast<uint64_t>(seed), kContainers));
  fs::path dir = e2e::FreshDir("ice-" + std::to_string(seed) + (fixedDt ? "" : "-realtime")), data = dir / "data",
           shots = dir / "shots";
  std::vector<std::string> args = e2e::SlushCommand();
  args.push_back("--headless");
  if (fixedDt) args.insert(args.end(), {"--fixed-dt", kFixedDt});
  args.insert(args.end(), {"--scene", "SelectFlavor", "--seed", std::to_string(seed), "--data-dir", data.string(),
                           "--autoplay", "ice", "--log-scenes", "--screenshot-dir", shots.string()});
  e2e::Process p = e2e::Run(args, {{"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "dummy"}});
  ASSERT_EQ(p.exitCode, 0) << "flavour " << k + 1 << ": " << e2e::Explain(p, shots);
  EXPECT_EQ(Join(e2e::Scenes(p.out)), "SelectFlavor, TransitionScene, MakeIce, TransitionScene, CutFruit, "
                                      "TransitionScene, MixSlush, TransitionScene, SelectFlavor");
  EXPECT_EQ(p.out.find("[error]"), std::string::npos) << p.out;
  DataCheck c = CheckDataDir(data.string());
  ExpectOnlyContainer(c, k, "after the detour");
  EXPECT_EQ(c.levels[k], 99) << "the refill fills the chosen container";
  if (!fixedDt) std::fprintf(stderr, "ice detour on the real clock: %.1f s\n", p.wallSeconds);
  KeepOnlyIfFailed(dir);
}

class IceDetour : public testing::TestWithParam<int> {};

TEST_P(IceDetour, FromTheFlavourSceneThroughMakeIceCutFruitAndMixingBackToTheRefill) {
  IceDetourFor(GetParam(), true);
}

TEST(WholeGame, IceDetourOnTheRealClock) { IceDetourFor(8, false); }

INSTANTIATE_TEST_SUITE_P(EveryFlavour, IceDetour, testing::Range(0, kContainers),
                         [](const testing::TestParamInfo<int>& i) {
                           // --seed N picks container N mod 10, i.e. ItemNN with NN = N + 1.
                           return "Item" + std::string(i.param + 1 < 10 ? "0" : "") + std::to_string(i.param + 1);
                         });

// [SECTION] The scripts: crash safety and the monkey across seeds

namespace scripts {

e2e::Process Script(const std::string& line, const std::string& outVar, const fs::path& out) {
  return e2e::Run({"bash", "-c", line}, {{"SLUSH_BIN", e2e::SlushBinary()}, {outVar, out.string()}});
}

// Ten SIGKILLs at random moments of the whole-game plan, each on a fresh data
// directory; every one must leave a store and pictures that read back whole.
TEST(Scripts, KilledAtRandomMomentsTheDataStaysWhole) {
  fs::path out = e2e::FreshDir("crash");
  e2e::Process p = Script("tools/crash_test.sh 10 7", "CRASH_OUT", out);
  EXPECT_EQ(p.exitCode, 0) << p.out;
  EXPECT_NE(p.out.find("crash_test: 10 kills, 0 inconsistent"), std::string::npos) << p.out;
  KeepOnlyIfFailed(out);
}

// The same on one data directory kept across the kills (as a phone keeps
// it): no key, completed save, start or picture is ever lost.
TEST(Scripts, KilledAtRandomMomentsNoProgressIsLost) {
  fs::path out = e2e::FreshDir("crash-cumulative");
  e2e::Process p = Script("tools/crash_test.sh 10 7 cumulative", "CRASH_OUT", out);
  EXPECT_EQ(p.exitCode, 0) << p.out;
  EXPECT_NE(p.out.find("crash_test: 10 cumulative kills, 0 with lost progress"), std::string::npos) << p.out;
  KeepOnlyIfFailed(out);
}

// Three seeds of 200 events through the script the long runs use.
TEST(Scripts, MonkeyAcrossSeeds) {
  fs::path out = e2e::FreshDir("monkey");
  e2e::Process p = Script("tools/autoplay/monkey.sh 600 200 40", "MONKEY_OUT", out);
  EXPECT_EQ(p.exitCode, 0) << p.out;
  EXPECT_NE(p.out.find("monkey: 600 events, 0 failed runs"), std::string::npos) << p.out;
  KeepOnlyIfFailed(out);
}

}  // namespace scripts

}  // namespace
