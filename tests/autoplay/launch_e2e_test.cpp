// The launch screens as the real program shows them, per publisher channel:
// health advice for the Chinese store channels (3 s), skipped for the test
// mode, "overseas" and "hwedu"; then the splash for 5 s; then the home
// screen, with the channel's language stored.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/autoplay/e2e_support.h"
#include "tests/support/emulator.h"

namespace {

// The time of the first "scene NAME t=..." line, or -1.
double SceneAt(const std::string& out, const std::string& scene) {
  size_t at = out.find("scene " + scene + " t=");
  if (at == std::string::npos) return -1.0;
  return std::atof(out.c_str() + at + scene.size() + 9);
}

TEST(LaunchScreens, TimingAndLanguagePerChannel) {
  struct Case {
    const char* channel;  // "" = no --channel: the bridge's test mode, "none"
    bool advice;          // the health advice shows for 3 s
    const char* lang;
  };
  const Case cases[] = {
      {"", false, "zh"}, {"overseas", false, "en"}, {"hwedu", false, "zh"}, {"xiaomi", true, "zh"}, {"huawei", true, "zh"},
  };
  constexpr double kFrame = 1.0 / 60.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("channel \"") + c.channel + "\"");
    auto dir = e2e::FreshDir(std::string("launch-") + (*c.channel ? c.channel : "none"));
    std::vector<std::string> argv = e2e::SlushCommand();
    argv.insert(argv.end(),
                {"--headless", "--fixed-dt", "0.0166667", "--seconds", "10", "--log-scenes", "--data-dir", dir.string()});
    if (*c.channel) {
      argv.push_back("--channel");
      argv.push_back(c.channel);
    }
    e2e::Process p = e2e::Run(argv);
    ASSERT_EQ(p.exitCode, 0) << p.out;
    EXPECT_EQ(e2e::Join(e2e::Scenes(p.out)), "health, Splash, HomeScene") << p.out;
    EXPECT_EQ(p.out.find("[error]"), std::string::npos) << p.out;

    const double health = SceneAt(p.out, "health"), splash = SceneAt(p.out, "Splash"),
                 home = SceneAt(p.out, "HomeScene");
    EXPECT_NEAR(health, 0.0, 2.5 * kFrame);
    EXPECT_NEAR(splash - health, c.advice ? 3.0 : 0.0, 2.5 * kFrame) << p.out;
    EXPECT_NEAR(home - splash, 5.0, 2.5 * kFrame) << p.out;

    std::ifstream in(dir / "prefs.json");
    ASSERT_TRUE(in) << "the store was written";
    nlohmann::json prefs = nlohmann::json::parse(in);
    EXPECT_EQ(prefs.value("lang", ""), c.lang);
    EXPECT_EQ(prefs.value("appStartedNumber", 0), 1);
    std::filesystem::remove_all(dir);
  }
}

}  // namespace

namespace {

// A launch scene that cannot be built shows a plain error screen (no file
// needed) and the run ends with status 1, instead of a splash forever.
TEST(LaunchScreens, ABrokenHomeSceneShowsTheErrorScreenAndExitsWithOne) {
  namespace fs = std::filesystem;
  const fs::path root = e2e::FreshDir("launch-broken");
  const fs::path real = fs::absolute("assets");
  fs::create_directories(root / "assets" / "scenes");
  for (const auto& e : fs::directory_iterator(real))
    if (e.path().filename() != "scenes") fs::create_directory_symlink(e.path(), root / "assets" / e.path().filename());
  for (const auto& e : fs::directory_iterator(real / "scenes"))
    if (e.path().filename() != "HomeScene.json") fs::create_symlink(e.path(), root / "assets" / "scenes" / e.path().filename());
  std::ofstream(root / "assets" / "scenes" / "HomeScene.json") << "{\"objects\": [";
  const std::string line = "cd '" + root.string() + "' && exec " + testsupport::EmulatorPrefix() + "'" + e2e::SlushBinary() +
                           "' --headless --fixed-dt 0.0166667 --seconds 30 --log-scenes --data-dir data --screenshot-dir shots";
  e2e::Process p = e2e::Run({"bash", "-c", line});
  EXPECT_EQ(p.exitCode, 1) << p.out;
  EXPECT_NE(p.out.find("HomeScene.json"), std::string::npos) << "one line names the file\n" << p.out;
  EXPECT_NE(p.out.find("showing the error screen"), std::string::npos) << p.out;
  EXPECT_LT(SceneAt(p.out, "HomeScene"), 10.0) << "not a splash for good";
  EXPECT_TRUE(fs::exists(root / "shots" / "001-HomeScene.png")) << "the error screen was shown";
  fs::remove_all(root);
}

}  // namespace
