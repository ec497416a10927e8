// A cup in progress survives the process being killed: the whole-game plan
// is killed with SIGKILL in each gameplay scene of a play-through with the
// ice detour (a little after the scene has saved itself); the next start
// offers the cup in its bubble, a tap goes on in the scene it was killed in,
// and the picture of the child's cup is the one it had. A drink killed
// while drinking and then finished leaves nothing to continue.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/data_check.h"
#include "tests/autoplay/e2e_support.h"

namespace {

namespace fs = std::filesystem;

std::map<std::string, std::string> Env() { return {{"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "dummy"}}; }

std::vector<std::string> Args(const fs::path& data, const std::string& plan, const fs::path& shots) {
  std::vector<std::string> a = e2e::SlushCommand();  // through the emulator on a cross build
  a.insert(a.end(), {"--headless", "--fixed-dt", "0.0166667", "--seed", "1", "--data-dir", data.string(), "--autoplay",
                     plan, "--log-scenes"});
  if (!shots.empty()) a.insert(a.end(), {"--screenshot-dir", shots.string()});
  return a;
}

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The saved record, as the store holds it on disk.
nlohmann::json Record(const fs::path& data) {
  nlohmann::json prefs = nlohmann::json::parse(Slurp(data / "prefs.json"), nullptr, false);
  if (!prefs.is_object() || !prefs.contains("PlayThrough")) return nullptr;
  return nlohmann::json::parse(prefs["PlayThrough"].get<std::string>(), nullptr, false);
}

struct KillPoint {
  const char* scene;
  int occurrence;  // the flavour scene comes twice with the detour
};

class KilledInAScene : public testing::TestWithParam<KillPoint> {};

TEST_P(KilledInAScene, TheNextStartOffersTheCupAndGoesOnThere) {
  const KillPoint k = GetParam();
  const std::string tag = std::string(k.scene) + std::to_string(k.occurrence);
  const fs::path dir = e2e::FreshDir("resume-" + tag), data = dir / "data";

  // The kill lands three output lines after the scene's save: inside the
  // scene, while the bot plays it.
  int saves = 0, after = -1;
  bool killed = false;
  const std::string saved = "play-through: saved at " + std::string(k.scene);
  e2e::Process p = e2e::Run(Args(data, "full", {}), Env(), [&](const std::string& line, pid_t pid) {
    if (killed) return;
    if (line.find(saved) != std::string::npos && line.find("background") == std::string::npos &&
        ++saves == k.occurrence)
      after = 0;
    else if (after >= 0 && ++after == 3) {
      kill(pid, SIGKILL);
      killed = true;
    }
  });
  ASSERT_TRUE(killed) << "never reached " << k.scene << " #" << k.occurrence << "\n" << e2e::Explain(p, dir);
  EXPECT_EQ(p.signal, SIGKILL);
  DataCheck check = CheckDataDir(data.string());
  ASSERT_TRUE(check.ok()) << DescribeDataCheck(data.string(), check);
  ASSERT_EQ(check.playThroughScene, k.scene);
  const nlohmann::json before = Record(data);
  std::string cupBefore;
  if (before["pictures"].contains("cup"))
    cupBefore = Slurp(data / "PlayThrough" / before["pictures"]["cup"].get<std::string>());
  EXPECT_EQ(cupBefore.empty(), std::string(k.scene) == "CupDecoration")
      << "every scene after the cup scene carries the decorated cup";

  const fs::path shots = dir / "shots";
  e2e::Process q = e2e::Run(Args(data, "tests/autoplay/plans/resume.json", shots), Env());
  ASSERT_EQ(q.exitCode, 0) << e2e::Explain(q, shots);
  std::vector<std::string> scenes = e2e::Scenes(q.out);
  ASSERT_GE(scenes.size(), 2u);
  EXPECT_EQ(scenes.back(), k.scene) << e2e::Join(scenes);
  EXPECT_EQ(scenes[scenes.size() - 2], "TransitionScene");
  EXPECT_NE(q.out.find("home: continuing the cup in progress at " + std::string(k.scene)), std::string::npos);
  EXPECT_EQ(q.out.find("[error]"), std::string::npos) << q.out;

  // Saved again on arrival from what the bubble put back: the same cup
  // picture (unchanged, so the same file), and the fields as they were.
  const nlohmann::json now = Record(data);
  ASSERT_TRUE(now.is_object());
  EXPECT_EQ(now["scene"], k.scene);
  for (const char* field : {"selectedFlavor", "selectedFlavorColor", "bFillFlavor", "SlushFillQuantity", "selectedMold"})
    EXPECT_EQ(now[field], before[field]) << field;
  if (!cupBefore.empty()) {
    EXPECT_EQ(now["pictures"]["cup"], before["pictures"]["cup"]);
    EXPECT_EQ(Slurp(data / "PlayThrough" / now["pictures"]["cup"].get<std::string>()), cupBefore);
  }
  if (!testing::Test::HasFailure()) fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(EveryGameplayScene, KilledInAScene,
                         testing::Values(KillPoint{"CupDecoration", 1}, KillPoint{"SelectFlavor", 1},
                                         KillPoint{"MakeIce", 1}, KillPoint{"CutFruit", 1}, KillPoint{"MixSlush", 1},
                                         KillPoint{"SelectFlavor", 2}, KillPoint{"SlushDecoration", 1},
                                         KillPoint{"DrinkSlush", 1}),
                         [](const testing::TestParamInfo<KillPoint>& i) {
                           return std::string(i.param.scene) + std::to_string(i.param.occurrence);
                         });

TEST(ResumeAfterKill, AKilledDrinkFinishedAfterwardsLeavesNothingToContinue) {
  const fs::path dir = e2e::FreshDir("resume-finish"), data = dir / "data";
  bool killed = false;
  e2e::Process p = e2e::Run(Args(data, "full", {}), Env(), [&](const std::string& line, pid_t pid) {
    if (!killed && line.find("play-through: saved at DrinkSlush") != std::string::npos) {
      kill(pid, SIGKILL);
      killed = true;
    }
  });
  ASSERT_TRUE(killed) << e2e::Explain(p, dir);
  e2e::Process q = e2e::Run(Args(data, "tests/autoplay/plans/resume-drink.json", dir / "shots"), Env());
  ASSERT_EQ(q.exitCode, 0) << e2e::Explain(q, dir / "shots");
  EXPECT_NE(q.out.find("autoplay: drink finished"), std::string::npos);
  DataCheck check = CheckDataDir(data.string());
  EXPECT_TRUE(check.ok()) << DescribeDataCheck(data.string(), check);
  EXPECT_EQ(check.playThroughScene, "");
  EXPECT_FALSE(fs::exists(data / "PlayThrough"));
  if (!testing::Test::HasFailure()) fs::remove_all(dir);
}

}  // namespace

namespace {

// The system takes the app to the background (SDL's app events, as a phone
// sends them) in the middle of a pour and then kills it: the store was
// flushed on the way out, so the lowered level and the cup in progress are
// on disk.
TEST(BackgroundThenKilled, ThePourAndTheCupInProgressWereSavedOnTheWayOut) {
  const fs::path dir = e2e::FreshDir("background-kill"), data = dir / "data";
  fs::create_directories(data);
  std::ofstream(data / "prefs.json") << R"({"Data2": "99;99;99;99;99;99;99;99;99;99;"})";
  std::vector<std::string> args = Args(data, "tests/autoplay/plans/background.json", {});
  args.insert(args.end(), {"--scene", "SelectFlavor"});
  bool away = false, killed = false;
  e2e::Process p = e2e::Run(args, Env(), [&](const std::string& line, pid_t pid) {
    if (killed) return;
    if (line.find("autoplay: send the app to the background") != std::string::npos) away = true;
    // The next step starts on a later frame: the background's frame, and
    // its flush, are done.
    else if (away && line.find("autoplay: wait 30 s") != std::string::npos) {
      kill(pid, SIGKILL);
      killed = true;
    }
  });
  ASSERT_TRUE(killed) << e2e::Explain(p, dir);
  EXPECT_EQ(p.signal, SIGKILL);
  DataCheck check = CheckDataDir(data.string());
  ASSERT_TRUE(check.ok()) << DescribeDataCheck(data.string(), check);
  ASSERT_TRUE(check.hasLevels) << "the levels were written on the way to the background";
  EXPECT_LT(check.levels[1], 99) << "container 2 as far as it was poured";
  EXPECT_EQ(check.playThroughScene, "SelectFlavor") << "and the cup in progress with it";
}

}  // namespace
