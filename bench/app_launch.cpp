// Launch cost of the game against a bare SDL2 program, and the memory the
// home screen takes.
//
//   BM_GameLaunchToFirstFrame: `slush --headless --scene health` from exec
//     to exit, drawing its first frame (a screenshot forces the render).
//   BM_BareSdlFrame: this program re-run as a bare SDL2 program that creates
//     a window, presents one frame and quits (same video driver).
// Then one run to the home screen reports its peak RSS (goal < 120 MB).
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/run_times.h"

namespace {

std::string g_self;
const std::string kSlush = std::string(SLUSH_BINARY_DIR) + "/app/slush";

int RunQuiet(const std::vector<std::string>& args, std::string* out = nullptr) {
  int pipeFd[2];
  if (pipe(pipeFd) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pipeFd[1], 1);
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 2);
    close(pipeFd[0]);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(pipeFd[1]);
  char buf[4096];
  ssize_t n;
  while ((n = read(pipeFd[0], buf, sizeof buf)) > 0)
    if (out) out->append(buf, static_cast<size_t>(n));
  close(pipeFd[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

int BareSdlFrame() {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_Window* w = SDL_CreateWindow("bare", 0, 0, 540, 960, 0);
  SDL_Renderer* r = w ? SDL_CreateRenderer(w, -1, SDL_RENDERER_SOFTWARE) : nullptr;
  if (!r) return 1;
  SDL_SetRenderDrawColor(r, 255, 244, 224, 255);
  SDL_RenderClear(r);
  SDL_RenderPresent(r);
  SDL_DestroyRenderer(r);
  SDL_DestroyWindow(w);
  SDL_Quit();
  return 0;
}

void BM_GameLaunchToFirstFrame(benchmark::State& state) {
  char dir[] = "/tmp/slush-launch-XXXXXX";
  std::string d = mkdtemp(dir);
  for (auto _ : state) {
    int rc = RunQuiet({kSlush, "--headless", "--scene", "health", "--fixed-dt", "0.0166667", "--seconds", "0.017",
                       "--data-dir", d, "--screenshot-dir", d, "--screenshot-every", "0.001"});
    if (rc != 0) state.SkipWithError("slush failed");
  }
  RunQuiet({"/bin/rm", "-rf", d});
}
BENCHMARK(BM_GameLaunchToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_BareSdlFrame(benchmark::State& state) {
  for (auto _ : state)
    if (RunQuiet({g_self, "--bare-sdl-frame"}) != 0) state.SkipWithError("bare SDL program failed");
}
BENCHMARK(BM_BareSdlFrame)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--bare-sdl-frame") == 0) return BareSdlFrame();
  g_self = argv[0];
  if (!getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
  if (!getenv("SDL_AUDIODRIVER")) setenv("SDL_AUDIODRIVER", "dummy", 1);
  benchmark::Initialize(&argc, argv);
  benchsupport::RunTimes rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  double game = rep.time["BM_GameLaunchToFirstFrame/iterations:10"];
  double bare = rep.time["BM_BareSdlFrame/iterations:10"];
  if (game > 0 && bare > 0)
    std::printf("ratio launch to first frame / bare SDL2 frame  %.2fx  (goal <= 3x: %s)\n", game / bare,
                game / bare <= 3.0 ? "ok" : "MISSED");

  // Memory on the home screen: the launch sequence reaches it at 5 s.
  char dir[] = "/tmp/slush-rss-XXXXXX";
  std::string d = mkdtemp(dir);
  std::string out;
  RunQuiet({kSlush, "--headless", "--fixed-dt", "0.0166667", "--seconds", "8", "--stats", "--data-dir", d}, &out);
  RunQuiet({"/bin/rm", "-rf", d});
  long kib = 0;
  if (const char* p = std::strstr(out.c_str(), "peak_rss=")) kib = std::atol(p + 9);
  std::printf("peak RSS through the home screen  %.1f MB  (goal < 120 MB: %s)\n", kib / 1024.0,
              kib > 0 && kib < 120 * 1024 ? "ok" : "MISSED");
  benchmark::Shutdown();
  return 0;
}
