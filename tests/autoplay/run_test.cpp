// The bot through the game's command line: exit codes and their one line,
// the home plan from launch to the cup decoration, a short monkey run.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/emulator.h"

namespace {

namespace fs = std::filesystem;

// The status stays -1 when the command could not be started or did not exit normally, so it
// matches none of the exit codes the tests expect.
struct RunResult {
  int status = -1;
  std::string out;  // stdout and stderr together
  // The search resumes one character after each hit, so overlapping hits count too: "aa" in "aaa"
  // gives 2. An empty string would give out.size() + 1.
  int Count(const std::string& s) const {
    int n = 0;
    for (size_t at = out.find(s); at != std::string::npos; at = out.find(s, at + 1)) ++n;
    return n;
  }
};

// Deletes whatever an earlier run left under this name, so a second call with the same name wipes
// the first one's files. Names used together in one test have to differ.
fs::path Temp(const std::string& name) {
  fs::path d = fs::temp_directory_path() / ("slush-autoplay-run-" + name);
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

// Runs the game through the shell and waits for it to end. The args are pasted in unquoted: the
// shell splits them at spaces, so a path containing one would break apart. The data directory is
// named but not created here, so each run starts without saved data.
RunResult Slush(const std::string& args, const std::string& tag) {
  fs::path dir = Temp(tag);
  std::string cmd = testsupport::EmulatorPrefix() + std::string(SLUSH_BINARY_DIR) +
                    "/app/slush --headless --fixed-dt 0.0166667 --data-dir " +
                    (dir / "data").string() + " " + args + " 2>&1";
  RunResult r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  // A line longer than 1023 characters arrives in pieces, which the appends join again.
  std::array<char, 1024> buf{};
  while (fgets(buf.data(), buf.size(), p)) r.out += buf.data();
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

std::string WritePlan(const std::string& tag, const std::string& text) {
  // The "plan-" prefix keeps the file out of the directory that Slush() wipes when it is called
  // with the same tag. The file name matters as well, since the expected messages quote it, as in
  // "stuck.json step 2".
  fs::path f = Temp("plan-" + tag) / (tag + ".json");
  // The temporary stream closes at the end of this statement, so the plan is complete on disk
  // before the game starts.
  std::ofstream(f) << text;
  return f.string();
}

TEST(AutoplayRun, ExitCodesAndTheirLines) {
  struct Case {
    const char* tag;
    std::string plan;      // file text; empty: a plan name that does not exist
    std::string extra;
    int status;
    std::string line;      // must appear exactly once
  };
  const std::string ok = R"({"steps": [{"do": "waitScene", "scene": "render-demo"}, {"do": "wait", "seconds": 0.3}]})";
  const std::string stuck =
      R"({"steps": [{"do": "waitScene", "scene": "render-demo"}, {"do": "waitVisible", "target": "Canvas/Nothing", "timeout": 1}]})";
  const Case cases[] = {
      {"missing", "", "", 2, "autoplay: no plan \"no-such-plan\""},
      {"broken", R"({"steps": [{"do": "fly"}]})", "", 2, "autoplay: bad plan: broken.json step 1: unknown action \"fly\""},
      {"ok", ok, "", 0, "autoplay: plan ok done"},
      {"stuck", stuck, "", 3,
       "autoplay: FAILED: stuck.json step 2 (wait for Canvas/Nothing to show) timed out after 1 s in scene render-demo: "
       "Canvas/Nothing is not found"},
      {"short", ok, "--seconds 0.2", 3, "the run ended (--seconds ran out) at ok.json step 2 (wait 0.3 s)"},
  };
  for (const Case& c : cases) {
    // The "short" case writes its plan as ok.json because its expected line names that file. Its
    // 0.2 s run ends inside the plan's 0.3 s wait, hence status 3.
    std::string plan = c.plan.empty() ? "no-such-plan" : WritePlan(c.tag == std::string("short") ? "ok" : c.tag, c.plan);
    RunResult r = Slush("--scene render-demo --autoplay " + plan + " " + c.extra, c.tag);
    EXPECT_EQ(r.status, c.status) << c.tag << "\n" << r.out;
    EXPECT_EQ(r.Count(c.line), 1) << c.tag << "\n" << r.out;
    if (c.status == 2) {
      EXPECT_EQ(r.Count("[error]"), 1) << "one clear line: " << r.out;
    }
  }
}

TEST(AutoplayRun, AFailureLeavesAScreenshot) {
  fs::path shots = Temp("failure-shots");
  // The run stays in render-demo, so the wait for another scene times out after 0.5 s and the plan
  // fails.
  std::string plan = WritePlan("fails", R"({"steps": [{"do": "waitScene", "scene": "Elsewhere", "timeout": 0.5}]})");
  RunResult r = Slush("--scene render-demo --autoplay " + plan + " --screenshot-dir " + shots.string(), "fails");
  EXPECT_EQ(r.status, 3) << r.out;
  EXPECT_TRUE(fs::exists(shots / "autoplay-failure.png")) << r.out;
}

TEST(AutoplayRun, HomePlanGoesFromLaunchToTheCupDecoration) {
  RunResult r = Slush("--autoplay home --log-scenes --seed 11", "home");
  ASSERT_EQ(r.status, 0) << r.out;
  // The scene sequence, in order.
  size_t at = 0;
  for (const char* scene : {"scene health ", "scene Splash ", "scene HomeScene ", "scene TransitionScene ",
                            "scene CupDecoration "}) {
    size_t next = r.out.find(scene, at);
    ASSERT_NE(next, std::string::npos) << scene << " missing or out of order:\n" << r.out;
    // Continuing from the hit itself is enough while neighbouring names differ; the same scene
    // twice in a row would match one line twice.
    at = next;
  }
  // These steps are checked for presence only, not for their order.
  for (const char* step : {"autoplay: tap HomeScene/Canvas/Buttons/ButtonSound",
                           "autoplay: tap HomeScene/Canvas/Buttons/ButtonRateUs", "parental gate passed",
                           "autoplay: tap HomeScene/Canvas/Buttons/ButtonMoreGames", "autoplay: press back",
                           "autoplay: plan home done"})
    EXPECT_NE(r.out.find(step), std::string::npos) << step << "\n" << r.out;
  EXPECT_EQ(r.Count("[error]"), 0) << r.out;
}

TEST(AutoplayRun, ShortMonkeyRunOnTheGame) {
  RunResult r = Slush("--autoplay monkey --events 150 --seed 2", "monkey");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.Count("autoplay: monkey done, 150 events"), 1) << r.out;
}

}  // namespace
