#pragma once
// Per-scene frame CPU times for --stats, the launch time and the peak
// resident memory, printed at exit.
#include <map>
#include <string>
#include <vector>

class FrameStats {
 public:
  // A frame longer than this misses two 60 Hz refreshes.
  static constexpr double kLongFrameSeconds = 0.034;
  // One frame of `scene`: its CPU seconds (the thread's, so waiting for vsync
  // costs nothing) and whether it was drawn.
  void Add(const std::string& scene, double seconds, bool drawn);
  // The resident set size seen during a frame of `scene` (KiB); the report
  // gives the largest per scene, so a scene that grows memory stands out.
  void NoteRss(const std::string& scene, long kib);
  // Where texture pixels lie (KiB): the engine's CPU copies of RGBA
  // textures, its alpha-only glyph pages, pictures whose only copy is the
  // renderer's (released CPU copies), and the renderer's copies and targets
  // in all. The report keeps, per scene and for the run, the sample with the
  // largest sum.
  struct TextureKiB {
    long cpu = 0, glyphs = 0, released = 0, device = 0;
    long Sum() const { return cpu + glyphs + device; }
  };
  void NoteTextures(const std::string& scene, const TextureKiB& t);
  // The resident size (KiB) as `scene` opened: one figure per visit, so a
  // scene opened again and again (home after every drink) shows whether
  // memory rises from one play-through to the next.
  void NoteOpened(const std::string& scene, long kib);
  // Seconds from the process's start to the end of its first drawn frame;
  // set once (later calls are ignored).
  void SetLaunchSeconds(double seconds);
  bool launchSet() const { return launch_ >= 0.0; }
  // One line per scene, in order of first appearance:
  //   "stats scene=SCENE frames=N drawn=D p50=X.XXXms p99=Y.YYYms max=Z.ZZZms over34=L rss=R KiB"
  // (max: the scene's longest frame; over34: its frames over 34 ms, two
  // 60 Hz frames, which a child sees as a freeze; rss: the largest NoteRss
  // of the scene, left out when none was noted), followed by
  // " tex_cpu=A tex_glyphs=B tex_released=C tex_sdl=D" (KiB) when textures
  // were noted; then "stats launch_to_first_frame=X.Xms",
  // "stats textures_kib cpu=A glyphs=B released=C sdl=D" (the run's largest
  // sample), "stats opened scene=SCENE rss_kib=A,B,C" (NoteOpened, each
  // scene opened more than once, in order of first appearance) and "stats
  // peak_rss=N KiB".
  std::string Report() const;

 private:
  struct Scene {
    std::vector<double> seconds;
    int drawn = 0;
    long rss = -1;
    bool textured = false;
    TextureKiB tex;
    std::vector<long> opened;
  };
  bool textured_ = false;
  TextureKiB tex_;
  std::vector<std::string> order_;
  std::map<std::string, Scene> scenes_;
  double launch_ = -1.0;
};

// The p-th fraction (0..1) of the values, nearest rank; 0 for none.
double Percentile(std::vector<double> values, double p);
// Seconds since this process started (from the kernel's start time, 10 ms
// resolution; in a browser, since the page's navigation began); -1 when unknown.
double SecondsSinceProcessStart();
// Peak resident set size of this process in KiB (in a browser: the
// WebAssembly heap, which never shrinks).
long PeakRssKiB();
// Resident set size now in KiB (/proc/self/statm; in a browser the heap);
// -1 when unknown.
long CurrentRssKiB();
