// --stats: percentiles by nearest rank, scenes in the order they came, drawn
// frames counted, the launch time once; and the game's own report after a
// short headless run, where --stats draws every frame.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

#include "app/frame_stats.h"
#include "tests/support/emulator.h"

namespace {

TEST(FrameStats, PercentilesScenesAndLaunch) {
  struct Case { std::vector<double> v; double p, want; };
  const Case cases[] = {
      {{}, 0.5, 0.0},
      {{3}, 0.99, 3},
      {{4, 1, 3, 2}, 0.5, 2},          // nearest rank: ceil(0.5 * 4) = 2nd smallest
      {{4, 1, 3, 2}, 0.99, 4},
      {std::vector<double>(99, 1.0), 0.99, 1.0},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(Percentile(c.v, c.p), c.want) << c.v.size() << " values, p " << c.p;
  std::vector<double> hundred;
  for (int i = 1; i <= 100; ++i) hundred.push_back(i);
  EXPECT_DOUBLE_EQ(Percentile(hundred, 0.99), 99) << "one slow frame in a hundred is above p99";

  FrameStats s;
  s.Add("Zeta", 0.002, true);
  s.Add("Alpha", 0.004, false);
  s.Add("Zeta", 0.010, true);
  s.Add("Zeta", 0.0341, true);  // one long frame: the worst, and over 34 ms
  s.Add("Zeta", 0.034, true);   // 34 ms itself is not over
  s.NoteRss("Alpha", 2048);
  s.NoteRss("Alpha", 1024);
  s.SetLaunchSeconds(0.25);
  s.SetLaunchSeconds(9.0);
  std::string r = s.Report();
  size_t zeta = r.find("stats scene=Zeta frames=4 drawn=4 p50=10.000ms p99=34.100ms max=34.100ms over34=1\n");
  size_t alpha = r.find("stats scene=Alpha frames=1 drawn=0 p50=4.000ms p99=4.000ms max=4.000ms over34=0 rss=2048 KiB\n");
  ASSERT_NE(zeta, std::string::npos) << r;
  ASSERT_NE(alpha, std::string::npos) << r;
  EXPECT_LT(zeta, alpha) << "in the order the scenes came";
  EXPECT_NE(r.find("stats launch_to_first_frame=250.0ms\n"), std::string::npos) << "the first launch time stays: " << r;
  EXPECT_NE(r.find("stats peak_rss="), std::string::npos) << r;
  EXPECT_GT(PeakRssKiB(), 0);
  EXPECT_GT(CurrentRssKiB(), 0);

  // Texture samples: per scene and for the run, the one with the largest sum
  // is kept whole (not the largest of each figure).
  s.NoteTextures("Zeta", {100, 10, 50, 300});
  s.NoteTextures("Zeta", {400, 10, 0, 0});    // the same sum: the first stays
  s.NoteTextures("Zeta", {10, 10, 900, 500});  // sum 520: kept
  s.NoteTextures("Alpha", {1, 2, 3, 4});
  r = s.Report();
  EXPECT_NE(r.find("stats scene=Zeta frames=4 drawn=4 p50=10.000ms p99=34.100ms max=34.100ms over34=1 tex_cpu=10 "
                   "tex_glyphs=10 tex_released=900 tex_sdl=500\n"),
            std::string::npos)
      << r;
  EXPECT_NE(r.find("rss=2048 KiB tex_cpu=1 tex_glyphs=2 tex_released=3 tex_sdl=4\n"), std::string::npos) << r;
  EXPECT_NE(r.find("stats textures_kib cpu=10 glyphs=10 released=900 sdl=500\n"), std::string::npos) << r;
  // Visits: one figure each, for scenes opened more than once.
  s.NoteOpened("Alpha", 100);
  s.NoteOpened("Zeta", 7);
  s.NoteOpened("Alpha", 120);
  s.NoteOpened("Alpha", 110);
  r = s.Report();
  EXPECT_NE(r.find("stats opened scene=Alpha rss_kib=100,120,110\n"), std::string::npos) << r;
  EXPECT_EQ(r.find("stats opened scene=Zeta"), std::string::npos) << "opened once: nothing to compare\n" << r;
  double since = SecondsSinceProcessStart();
  EXPECT_GE(since, 0.0);
  EXPECT_LT(since, 3600.0);
}

TEST(FrameStats, HeadlessRunDrawsEveryFrameAndReports) {
  std::string cmd = testsupport::EmulatorPrefix() + std::string(SLUSH_BINARY_DIR) +
                    "/app/slush --headless --fixed-dt 0.02 --seconds 0.5 --scene render-demo --stats 2>/dev/null";
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::array<char, 512> buf{};
  while (fgets(buf.data(), buf.size(), p)) out += buf.data();
  int st = pclose(p);
  ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << out;
  EXPECT_NE(out.find("stats scene=render-demo frames=26 drawn=26 "), std::string::npos) << out;
  EXPECT_NE(out.find(" KiB tex_cpu="), std::string::npos) << "the scene's RSS and textures: " << out;
  EXPECT_NE(out.find("stats textures_kib cpu="), std::string::npos) << out;
  EXPECT_NE(out.find("stats launch_to_first_frame="), std::string::npos) << out;
  EXPECT_NE(out.find("stats peak_rss="), std::string::npos) << out;
}

}  // namespace
