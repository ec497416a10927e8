/*
 * Keeps one record of samples per scene and turns them into the text report of a run. Add and the
 * Note methods each create a scene's record on its first mention, whichever of them comes first,
 * and put its name in order_, because the map sorts by name while the report follows first
 * appearance. Percentiles are computed only when Report runs. The free functions read the
 * process's age and memory from the kernel, or from the page's clock and heap in a browser.
 */
#include "app/frame_stats.h"

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

// v is a copy, so sorting it leaves the caller's samples in recorded order. With five values, p =
// 0.5 gives ceil(2.5) = 3, the middle one, and p = 0.99 gives ceil(4.95) = 5, the largest.
double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  // Nearest rank: the smallest value with at least p of the values at or below it.
  size_t rank = static_cast<size_t>(std::ceil(p * static_cast<double>(v.size())));
  // p = 0 gives rank 0, which would index before the first value.
  rank = std::clamp<size_t>(rank, 1, v.size());
  return v[rank - 1];
}

double SecondsSinceProcessStart() {
#ifdef __EMSCRIPTEN__
  // The page's clock starts when its navigation began: the start of this
  // "process" as a user sees it (the download included).
  return emscripten_get_now() * 1e-3;
#else
  std::ifstream in("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Field 22 (starttime, clock ticks after boot) counts from the field after
  // the command name, which may hold spaces: start after its closing ')'.
  size_t close = text.rfind(')');
  if (close == std::string::npos) return -1.0;
  // Skipping the parenthesis and the space after it makes the first token field 3, hence the
  // loop's start value.
  std::istringstream fields(text.substr(close + 2));
  std::string f;
  for (int i = 3; i <= 22 && fields >> f; ++i) {
    if (i != 22) continue;
    long ticks = sysconf(_SC_CLK_TCK);
    timespec now{};
    // This clock includes time spent suspended, as starttime does, so the two can be subtracted.
    // At 100 ticks a second, 12345 ticks is 123.45 s after boot.
    clock_gettime(CLOCK_BOOTTIME, &now);
    double start = std::stod(f) / static_cast<double>(ticks > 0 ? ticks : 100);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9 - start;
  }
  return -1.0;
#endif
}

#ifdef __EMSCRIPTEN__
// A page's memory is its WebAssembly heap, which grows and never shrinks: the
// peak and the current size are the same number.
long WasmHeapKiB() { return static_cast<long>(__builtin_wasm_memory_size(0) * 64); }  // 64 KiB pages
#endif

long PeakRssKiB() {
#ifdef __EMSCRIPTEN__
  return WasmHeapKiB();
#else
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss;  // KiB on Linux
#endif
}

void FrameStats::Add(const std::string& scene, double seconds, bool drawn) {
  auto [it, fresh] = scenes_.try_emplace(scene);
  if (fresh) order_.push_back(scene);
  it->second.seconds.push_back(seconds);
  if (drawn) ++it->second.drawn;
}

long CurrentRssKiB() {
#ifdef __EMSCRIPTEN__
  return WasmHeapKiB();
#else
  std::ifstream in("/proc/self/statm");
  long size = 0, resident = -1;
  if (!(in >> size >> resident)) return -1;
  // statm counts pages: with 4096-byte pages, 1000 resident pages give 1000 * 4 = 4000 KiB.
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
#endif
}

void FrameStats::NoteRss(const std::string& scene, long kib) {
  auto [it, fresh] = scenes_.try_emplace(scene);
  if (fresh) order_.push_back(scene);
  // rss starts at -1, so a reading of -1 (unknown) leaves the scene without a figure in the
  // report.
  it->second.rss = std::max(it->second.rss, kib);
}

void FrameStats::NoteTextures(const std::string& scene, const TextureKiB& t) {
  auto [it, fresh] = scenes_.try_emplace(scene);
  if (fresh) order_.push_back(scene);
  Scene& s = it->second;
  // The sample is replaced whole, so its four numbers belong to one moment. The flag lets the
  // first sample in even when its sum is 0.
  if (!s.textured || t.Sum() > s.tex.Sum()) s.tex = t;
  s.textured = true;
  if (!textured_ || t.Sum() > tex_.Sum()) tex_ = t;
  textured_ = true;
}

void FrameStats::NoteOpened(const std::string& scene, long kib) {
  auto [it, fresh] = scenes_.try_emplace(scene);
  if (fresh) order_.push_back(scene);
  it->second.opened.push_back(kib);
}

void FrameStats::SetLaunchSeconds(double seconds) {
  // A negative value (unknown age) leaves launch_ unset, so a later call can still set it.
  if (launch_ < 0.0) launch_ = seconds;
}

std::string FrameStats::Report() const {
  std::string out;
  char line[320];
  for (const std::string& name : order_) {
    const Scene& s = scenes_.at(name);
    // A scene known only from a Note call has no frame times; max_element would then return the
    // end iterator, which must not be read.
    const double worst = s.seconds.empty() ? 0.0 : *std::max_element(s.seconds.begin(), s.seconds.end());
    const auto over = std::count_if(s.seconds.begin(), s.seconds.end(), [](double v) { return v > kLongFrameSeconds; });
    std::snprintf(line, sizeof line, "stats scene=%s frames=%zu drawn=%d p50=%.3fms p99=%.3fms max=%.3fms over34=%d",
                  name.c_str(), s.seconds.size(), s.drawn, Percentile(s.seconds, 0.50) * 1000.0,
                  Percentile(s.seconds, 0.99) * 1000.0, worst * 1000.0, static_cast<int>(over));
    out += line;
    if (s.rss >= 0) out += " rss=" + std::to_string(s.rss) + " KiB";
    if (s.textured) {
      std::snprintf(line, sizeof line, " tex_cpu=%ld tex_glyphs=%ld tex_released=%ld tex_sdl=%ld", s.tex.cpu,
                    s.tex.glyphs, s.tex.released, s.tex.device);
      out += line;
    }
    out += "\n";
  }
  if (launch_ >= 0.0) {
    std::snprintf(line, sizeof line, "stats launch_to_first_frame=%.1fms\n", launch_ * 1000.0);
    out += line;
  }
  if (textured_) {
    std::snprintf(line, sizeof line, "stats textures_kib cpu=%ld glyphs=%ld released=%ld sdl=%ld\n", tex_.cpu,
                  tex_.glyphs, tex_.released, tex_.device);
    out += line;
  }
  for (const std::string& name : order_) {
    const Scene& s = scenes_.at(name);
    if (s.opened.size() < 2) continue;
    out += "stats opened scene=" + name + " rss_kib=";
    for (size_t i = 0; i < s.opened.size(); ++i) out += (i ? "," : "") + std::to_string(s.opened[i]);
    out += "\n";
  }
  std::snprintf(line, sizeof line, "stats peak_rss=%ld KiB\n", PeakRssKiB());
  out += line;
  return out;
}
