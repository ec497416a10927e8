// Backend file: SVG rasterisation through SDL_image (IMG_LoadSizedSVG_RW).
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <iterator>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/content/resources.h"
#include "engine/content/scene_loader.h"
#include "engine/core/log.h"
#include "engine/platform/asset_file.h"
#include "engine/platform/thread.h"
#include "engine/render/renderer.h"
#include "engine/render/sdl_util.h"
#include "engine/render/svg.h"

namespace eng {

namespace {
std::string& Dir() {
  static std::string dir = AssetPath("sprites");
  return dir;
}

// (name, width, height, stretched to exactly that size)
using Key = std::tuple<std::string, int, int, bool>;
struct Entry {
  TexturePtr texture;  // nullptr: the file was missing or corrupt at this size
  uint64_t lastUse = 0;  // Lookup's count when last asked for
};
uint64_t g_lookups = 0;
std::map<Key, Entry, std::less<>>& Cache() {
  static std::map<Key, Entry, std::less<>> cache;
  return cache;
}

std::string PathOf(std::string_view name) { return Dir() + "/" + std::string(name) + ".svg"; }

bool ReadFile(const std::string& path, std::string& out) { return ReadAssetFile(path, out) == AssetRead::kOk; }

// Value of attribute `attr` inside the root <svg ...> tag, or empty.
std::string RootAttribute(const std::string& text, std::string_view attr) {
  size_t open = text.find("<svg");
  if (open == std::string::npos) return {};
  size_t close = text.find('>', open);
  std::string_view tag(text.data() + open, (close == std::string::npos ? text.size() : close) - open);
  for (size_t at = tag.find(attr); at != std::string_view::npos; at = tag.find(attr, at + 1)) {
    // Whole attribute names only: "width" must not match "stroke-width".
    char before = tag[at - 1];
    if (before != ' ' && before != '\t' && before != '\n' && before != '\r') continue;
    size_t eq = tag.find_first_not_of(" \t\r\n", at + attr.size());
    if (eq == std::string_view::npos || tag[eq] != '=') continue;
    size_t q = tag.find_first_of("\"'", eq);
    if (q == std::string_view::npos) return {};
    size_t end = tag.find(tag[q], q + 1);
    if (end == std::string_view::npos) return {};
    return std::string(tag.substr(q + 1, end - q - 1));
  }
  return {};
}

// The span of attribute `attr` (with the blank before it) in the root <svg
// ...> tag: [begin, end) of `text`, or begin == npos.
std::pair<size_t, size_t> RootAttributeSpan(const std::string& text, std::string_view attr) {
  const size_t open = text.find("<svg");
  if (open == std::string::npos) return {std::string::npos, 0};
  const size_t close = std::min(text.find('>', open), text.size());
  for (size_t at = text.find(attr, open); at != std::string::npos && at < close; at = text.find(attr, at + 1)) {
    const char before = text[at - 1];
    if (before != ' ' && before != '\t' && before != '\n' && before != '\r') continue;
    const size_t eq = text.find_first_not_of(" \t\r\n", at + attr.size());
    if (eq == std::string::npos || eq >= close || text[eq] != '=') continue;
    const size_t q = text.find_first_of("\"'", eq);
    if (q == std::string::npos || q >= close) break;
    const size_t end = text.find(text[q], q + 1);
    if (end == std::string::npos || end >= close) break;
    return {at - 1, end + 1};
  }
  return {std::string::npos, 0};
}

// Plain numbers or "px" for width/height; anything else falls back to the viewBox.
bool ParseNaturalSize(const std::string& text, Vec2& size) {
  auto number = [](const std::string& s, float& v) {
    if (s.empty()) return false;
    char* end = nullptr;
    v = std::strtof(s.c_str(), &end);
    std::string_view rest(end);
    return v > 0 && (rest.empty() || rest == "px");
  };
  float w = 0, h = 0;
  if (number(RootAttribute(text, "width"), w) && number(RootAttribute(text, "height"), h)) {
    size = {w, h};
    return true;
  }
  std::string vb = RootAttribute(text, "viewBox");
  float x, y;
  if (std::sscanf(vb.c_str(), "%f%*[ ,]%f%*[ ,]%f%*[ ,]%f", &x, &y, &w, &h) == 4 && w > 0 && h > 0) {
    size = {w, h};
    return true;
  }
  return false;
}

// SDL_image's rasteriser, behind two out-of-line calls so that leak reports
// can name it: SDL_image 2.6.3 never frees the parsed picture of a file whose
// size comes out as 0 (a cut-off root tag), 16 bytes a file, and
// tools/lsan.supp suppresses exactly that. The cache asks once per (name,
// size). Two levels because SDL_image keeps no frame pointers: a leak's stack
// skips the function that calls into it and shows that function's caller.
[[gnu::noinline]] SDL_Surface* CallImgLoadSizedSvg(SDL_RWops* rw, int widthPx, int heightPx) {
  SDL_Surface* s = IMG_LoadSizedSVG_RW(rw, widthPx, heightPx);
  asm volatile("" ::: "memory");  // no tail jump: this frame stays on the stack
  return s;
}
[[gnu::noinline]] SDL_Surface* SdlImageRasterizeSvg(SDL_RWops* rw, int widthPx, int heightPx) {
  SDL_Surface* s = CallImgLoadSizedSvg(rw, widthPx, heightPx);
  asm volatile("" ::: "memory");
  return s;
}

// The picture made exactly w x h by stretching its viewBox over it: the
// root's size becomes w x h with preserveAspectRatio="none" (a viewBox from
// the natural size is added when the file has none). False when the root
// has no usable size.
bool StretchRoot(std::string& text, int w, int h) {
  Vec2 natural;
  if (!ParseNaturalSize(text, natural)) return false;
  const bool hasViewBox = RootAttributeSpan(text, "viewBox").first != std::string::npos;
  for (std::string_view attr : {"width", "height", "preserveAspectRatio"})
    for (auto span = RootAttributeSpan(text, attr); span.first != std::string::npos; span = RootAttributeSpan(text, attr))
      text.erase(span.first, span.second - span.first);
  std::string attrs = " width=\"" + std::to_string(w) + "\" height=\"" + std::to_string(h) + "\" preserveAspectRatio=\"none\"";
  if (!hasViewBox) {
    char vb[96];
    std::snprintf(vb, sizeof vb, " viewBox=\"0 0 %g %g\"", natural.x, natural.y);
    attrs += vb;
  }
  text.insert(text.find("<svg") + 4, attrs);
  return true;
}

// Only whitespace and complete comments from `at` to the end.
bool OnlyTrailingNoise(const std::string& text, size_t at) {
  while (at < text.size()) {
    const char c = text[at];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++at;
    } else if (text.compare(at, 4, "<!--") == 0) {
      const size_t end = text.find("-->", at + 4);
      if (end == std::string::npos) return false;
      at = end + 3;
    } else {
      return false;
    }
  }
  return true;
}

// The document ends where a complete one does: with the root's closing tag
// (or a root closed by "/>"), then nothing but whitespace and comments. A
// file cut short would otherwise rasterise the shapes it still has.
bool DocumentComplete(const std::string& text) {
  const size_t open = text.find("<svg");
  if (open == std::string::npos) return false;
  const size_t last = text.rfind("</svg");
  if (last != std::string::npos && last > open) {
    const size_t gt = text.find('>', last);
    return gt != std::string::npos && OnlyTrailingNoise(text, gt + 1);
  }
  const size_t gt = text.find('>', open);
  return gt != std::string::npos && text[gt - 1] == '/' && OnlyTrailingNoise(text, gt + 1);
}

// What rasterising one file at one size gives, before it becomes a texture:
// the surface (RGBA32) and the size to keep, or the one error line to log.
// Made by RasterizePixels, which touches nothing but its arguments and the
// file (no Texture, no cache, no log line), so a worker thread may run it;
// TextureOf turns it into a texture on the main thread.
struct Pixels {
  SDL_Surface* surface = nullptr;
  int w = 0, h = 0;  // the part of the surface kept (SDL_image may round up by a pixel)
  std::string error;
  Pixels() = default;
  Pixels(const Pixels&) = delete;
  Pixels& operator=(const Pixels&) = delete;
  Pixels(Pixels&& o) noexcept : surface(std::exchange(o.surface, nullptr)), w(o.w), h(o.h), error(std::move(o.error)) {}
  Pixels& operator=(Pixels&& o) noexcept {
    std::swap(surface, o.surface);
    w = o.w;
    h = o.h;
    error = std::move(o.error);
    return *this;
  }
  ~Pixels() {
    if (surface) SDL_FreeSurface(surface);
  }
};

// Thread safety (this may run on several workers at once, and beside the
// main thread): the file is read with its own stream; SDL_RWFromConstMem
// wraps this call's own buffer; SDL_image's SVG loader (nanosvg inside
// IMG_svg.c) parses into a picture it allocates per call and rasterises
// with a rasteriser it creates per call, keeping no static state; its
// errors go to SDL_SetError, whose buffer is per thread. Surfaces share
// SDL's pixel-format objects, which SDL_AllocFormat and SDL_FreeFormat look
// up and count under SDL's own spin lock (ThreadSanitizer, not seeing into
// the uninstrumented SDL, reports the read of s->format->format below as a
// race with the format's allocation on another worker: its one report in
// the render and UI tests). Nothing here logs:
// eng::Log is not thread-safe, so the line travels back in `error`.
// IMG_Init (EnsureSdlImage) runs on the main thread before any worker starts.
Pixels RasterizePixels(const std::string& path, int widthPx, int heightPx, bool stretch) {
  Pixels out;
  std::string text;
  auto fail = [&](std::string line) {
    out.error = "SVG " + path + ": " + std::move(line);
    return std::move(out);
  };
  const std::string size = std::to_string(widthPx) + "x" + std::to_string(heightPx);
  if (!ReadFile(path, text)) return fail("missing (cannot open file)");
  if (text.empty()) return fail("empty file");  // SDL_RWFromConstMem refuses size 0
  if (!DocumentComplete(text)) return fail("truncated (the document does not end with </svg>), not drawn");
  if (stretch && !StretchRoot(text, widthPx, heightPx))
    return fail("no usable width/height or viewBox, cannot rasterise at " + size);
  SDL_RWops* rw = SDL_RWFromConstMem(text.data(), static_cast<int>(text.size()));
  SDL_Surface* s = rw && IMG_isSVG(rw) ? SdlImageRasterizeSvg(rw, widthPx, heightPx) : nullptr;
  if (rw) SDL_RWclose(rw);
  if (!s) return fail("corrupt, cannot rasterise at " + size);
  SDL_Surface* rgba = s->format->format == SDL_PIXELFORMAT_RGBA32 ? s : SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
  if (rgba != s) SDL_FreeSurface(s);
  out.surface = rgba;
  if (!rgba || rgba->w <= 0 || rgba->h <= 0) return fail("rasterised to an empty picture");
  // SDL_image sizes the surface with ceil() of a float product, so asking for
  // 60 px can give 61. Keep exactly the asked size: the extra column or row
  // is float error, not picture (the origin is the top-left corner).
  int w = rgba->w, h = rgba->h;
  Vec2 natural;
  if ((widthPx > 0 || heightPx > 0) && ParseNaturalSize(text, natural)) {
    float scale = widthPx > 0 && heightPx > 0 ? std::min(widthPx / natural.x, heightPx / natural.y)
                  : widthPx > 0              ? widthPx / natural.x
                                             : heightPx / natural.y;
    int wantW = std::max(1, static_cast<int>(std::lround(natural.x * scale)));
    int wantH = std::max(1, static_cast<int>(std::lround(natural.y * scale)));
    if (wantW <= w && w - wantW <= 1) w = wantW;
    if (wantH <= h && h - wantH <= 1) h = wantH;
  }
  out.w = w;
  out.h = h;
  return out;
}

// Main thread: the texture of a raster, or nullptr after its error line.
TexturePtr TextureOf(Pixels&& p) {
  if (!p.error.empty()) {
    LOG_ERROR(p.error);
    return nullptr;
  }
  SDL_Surface* rgba = p.surface;
  const int w = p.w, h = p.h;
  auto t = Texture::Create(w, h, FilterMode::Bilinear);
  if (SDL_MUSTLOCK(rgba)) SDL_LockSurface(rgba);
  const auto* src = static_cast<const uint8_t*>(rgba->pixels);
  for (int r = 0; r < h; ++r) std::memcpy(t->MutableRow(h - 1 - r), src + static_cast<size_t>(r) * rgba->pitch, static_cast<size_t>(w) * 4);
  if (SDL_MUSTLOCK(rgba)) SDL_UnlockSurface(rgba);
  t->SetReleasable(true);  // static art: once uploaded, the renderer's copy is the only one
  return t;
}

// Rasterises or returns nullptr after one error line.
TexturePtr Rasterize(std::string_view name, int widthPx, int heightPx, bool stretch) {
  EnsureSdlImage();
  return TextureOf(RasterizePixels(PathOf(name), widthPx, heightPx, stretch));
}

SvgRasterTally& Tally() {
  static SvgRasterTally t;
  return t;
}

// ---------------------------------------------------------------------------
// Rasterising ahead. A job is one (name, size) handed to the workers; the
// main thread owns the table of jobs (Inflight) and the cache, the workers
// see only the queue and the jobs, under the pool's one mutex. A job the
// main thread needs before a worker has started it is taken back and run
// on the main thread; one a worker is running is waited for. Either way the
// texture is made on the main thread from the same pixels a synchronous
// raster gives, so what is drawn never depends on which thread made it.
struct Job {
  Key key;
  std::string path;  // fixed when queued: workers never read the sprite folder
  enum State { Queued, Running, Done, Dropped } state = Queued;  // under Pool::mutex
  Pixels result;  // written by whoever runs it, read after Done (under the mutex)
  bool urgent = false;  // a drawing pass is waiting for it (before the scene's prefetch)
  size_t area = 0;      // larger first: the pass waits for the longest one
};
using JobPtr = std::shared_ptr<Job>;

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
constexpr bool kHaveThreads = false;  // the web build has no threads: jobs run on the main thread
#else
constexpr bool kHaveThreads = true;
#endif

class Pool {
 public:
  ~Pool() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
      queue_.clear();
    }
    wake_.notify_all();
    for (auto& t : threads_) t.Join();
  }
  // Workers to start: SLUSH_SVG_THREADS=N (0: none, everything on the main
  // thread), else one per spare core up to three (the main thread also
  // takes jobs back, and a phone has cores to spare while a scene opens).
  // Memory: glibc gives each worker its own malloc arena, which keeps the
  // pages of freed rasters (SDL_image's surfaces, allocated on the worker)
  // where the main arena would have given them back (at 1440x2560 peak RSS
  // 562 MB against 473 MB with MALLOC_ARENA_MAX=1). An idle worker hands
  // them back after each scene change (ReleaseFreedMemory). A fixed mmap
  // threshold did too, but made every large allocation fault its pages in
  // anew, which cost more frames than it saved.
  static int WantedThreads() {
    if (!kHaveThreads) return 0;
    if (const char* env = std::getenv("SLUSH_SVG_THREADS")) return std::clamp(std::atoi(env), 0, 16);
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(cores - 1, 0, 3);
  }
  bool HasWorkers() {
    Start();
    return !threads_.empty();
  }
  void Push(const JobPtr& job) {
    Start();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Urgent before the rest, larger before smaller.
      auto at = std::find_if(queue_.begin(), queue_.end(), [&](const JobPtr& q) {
        return job->urgent != q->urgent ? job->urgent : job->area > q->area;
      });
      queue_.insert(at, job);
    }
    wake_.notify_one();
  }
  // Moves a queued job to the front (a pass now waits for it).
  void Hurry(const JobPtr& job) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (job->state != Job::Queued || job->urgent) return;
    job->urgent = true;
    auto it = std::find(queue_.begin(), queue_.end(), job);
    if (it != queue_.end()) queue_.erase(it);
    auto at = std::find_if(queue_.begin(), queue_.end(), [&](const JobPtr& q) { return !q->urgent || job->area > q->area; });
    queue_.insert(at, job);
  }
  // The job's pixels, running it here if no worker has started it, waiting
  // for the worker that has. Main thread only. `waited`: seconds spent waiting.
  Pixels Finish(const JobPtr& job, double& waited) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (job->state == Job::Queued) {
      job->state = Job::Running;
      auto it = std::find(queue_.begin(), queue_.end(), job);
      if (it != queue_.end()) queue_.erase(it);
      lock.unlock();
      Pixels p = RasterizePixels(job->path, std::get<1>(job->key), std::get<2>(job->key), std::get<3>(job->key));
      lock.lock();
      job->state = Job::Done;
      return p;
    }
    const auto t0 = std::chrono::steady_clock::now();
    done_.wait(lock, [&] { return job->state == Job::Done; });
    waited += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return std::move(job->result);
  }
  bool IsDone(const JobPtr& job) {
    std::lock_guard<std::mutex> lock(mutex_);
    return job->state == Job::Done;
  }
  // A job nobody needs any more: unqueued if not started; a running one
  // finishes and its pixels go with the last reference.
  void Drop(const JobPtr& job) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (job->state == Job::Queued) {
      job->state = Job::Dropped;
      auto it = std::find(queue_.begin(), queue_.end(), job);
      if (it != queue_.end()) queue_.erase(it);
    }
  }
  // The queued job to run next on the main thread (builds without workers
  // work through prefetches a slice at a time), or nullptr.
  JobPtr TakeQueued() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (queue_.empty()) return nullptr;
    return queue_.front();
  }

  void Start() {
    if (started_) return;
    started_ = true;
    EnsureSdlImage();  // IMG_Init on this (the main) thread, before any worker
    const int n = WantedThreads();
    for (int i = 0; i < n; ++i) {
      WorkerThread t([this] { Work(); }, "slush-svg");
      if (t.Joinable()) threads_.push_back(std::move(t));
    }
  }
  // Asks an idle worker to hand the free pages of the malloc arenas back
  // (see WantedThreads): called once rasters made on the workers were freed.
  void ReleaseFreedMemory() {
#if defined(__GLIBC__)
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (threads_.empty()) return;
      trimWanted_ = true;
    }
    wake_.notify_one();
#endif
  }

 private:
  void Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stop_ || !queue_.empty() || trimWanted_; });
      if (stop_) return;
#if defined(__GLIBC__)
      if (queue_.empty()) {
        // Off the main thread: malloc_trim walks every arena, a few ms.
        trimWanted_ = false;
        lock.unlock();
        malloc_trim(0);
        lock.lock();
        continue;
      }
#endif
      JobPtr job = std::move(queue_.front());
      queue_.pop_front();
      job->state = Job::Running;
      lock.unlock();
      Pixels p = RasterizePixels(job->path, std::get<1>(job->key), std::get<2>(job->key), std::get<3>(job->key));
      lock.lock();
      job->result = std::move(p);
      job->state = Job::Done;
      done_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::deque<JobPtr> queue_;
  std::vector<WorkerThread> threads_;  // SDL threads: their SDL state is freed at exit
  bool stop_ = false;
  bool trimWanted_ = false;
  bool started_ = false;  // main thread only
};
Pool& Workers() {
  static Pool pool;
  return pool;
}

// Main thread only: the jobs not yet taken into the cache, by key.
std::map<Key, JobPtr, std::less<>>& Inflight() {
  static std::map<Key, JobPtr, std::less<>> jobs;
  return jobs;
}
// Keys a drawing pass queued and has not yet collected (WaitForQueuedSvgRasters).
std::vector<Key>& PassQueued() {
  static std::vector<Key> keys;
  return keys;
}

// Per scene: the requests made while it was the active scene, on its last
// visit (the sizes come from its layout on this screen, which its scene
// file alone does not give). Those are what a prefetch asks for and what
// the cache keeps for it.
std::string g_scene;          // the active scene, per SvgSceneLoaded
std::string g_prefetchScene;  // the scene being prefetched for, until it is active
// Set by SvgSceneLoaded, applied once the scene's first drawing pass has
// asked for what it shares with the scene before (SvgDrawingPassEnded).
bool g_trimPending = false;
std::set<Key> g_keep;
// What PrefetchSvgForScene queued for g_prefetchScene: kept by every trim
// until that scene has had its first pass.
std::set<Key> g_prefetchKeys;
// Only the requests of a scene's first drawing passes are recorded: what its
// opening frames draw is what would freeze them. Later requests (a pop-up,
// a zoom's passing sizes, captures) are made when asked: prefetching the
// union of a whole visit would hold at once rasters the scene never had
// together, and raise the peak memory (at 1440x2560, +30 MB).
constexpr int kRecordedPasses = 30;
int g_passesInScene = 0;
std::map<std::string, std::set<Key>, std::less<>>& Requests() {
  static std::map<std::string, std::set<Key>, std::less<>> r;
  return r;
}

// PrefetchSvg's keys: kept by every trim until the next scene is loaded.
std::set<Key> g_sceneAhead;
bool g_prefetchOnly = false;  // SetSvgPrefetchOnly

void Queue(Key key, bool urgent) {
  auto& jobs = Inflight();
  if (auto it = jobs.find(key); it != jobs.end()) {
    if (urgent) Workers().Hurry(it->second);
    return;
  }
  auto job = std::make_shared<Job>();
  job->path = PathOf(std::get<0>(key));
  job->urgent = urgent;
  job->area = static_cast<size_t>(std::max(std::get<1>(key), 1)) * static_cast<size_t>(std::max(std::get<2>(key), 1));
  job->key = key;
  jobs.emplace(std::move(key), job);
  Workers().Push(job);
}

// The cache key of a request: sizes below 0 are 0 (the natural size), and
// stretching needs both sizes.
Key KeyOf(std::string_view name, int widthPx, int heightPx, bool stretch) {
  widthPx = std::max(widthPx, 0);
  heightPx = std::max(heightPx, 0);
  return {std::string(name), widthPx, heightPx, stretch && widthPx > 0 && heightPx > 0};
}

const Entry& Lookup(std::string_view name, int widthPx, int heightPx, bool stretch = false) {
  auto& cache = Cache();
  Key key = KeyOf(name, widthPx, heightPx, stretch);
  auto it = cache.find(key);
  ++g_lookups;
  if (!g_scene.empty() && g_passesInScene < kRecordedPasses) Requests()[g_scene].insert(key);
  if (it == cache.end()) {
    const auto t0 = std::chrono::steady_clock::now();
    TexturePtr t;
    auto job = Inflight().find(key);
    const bool queued = job != Inflight().end();
    if (queued) {
      JobPtr j = std::move(job->second);
      Inflight().erase(job);
      double waited = 0.0;
      t = TextureOf(Workers().Finish(j, waited));
      ++Tally().ahead;
      Tally().waitSeconds += waited;
      Tally().aheadSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    } else {
      t = Rasterize(name, std::get<1>(key), std::get<2>(key), std::get<3>(key));
      ++Tally().count;
      Tally().seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    it = cache.emplace(std::move(key), Entry{std::move(t)}).first;
  }
  it->second.lastUse = g_lookups;
  return it->second;
}

TexturePtr PlaceholderFor(std::string_view name, int widthPx, int heightPx) {
  // Keep the shape the art would have had when the size is half given.
  Vec2 natural;
  std::string text;  // the failure was reported already: no more lines here
  if ((widthPx <= 0) != (heightPx <= 0) && ReadFile(PathOf(name), text)) {
    if (ParseNaturalSize(text, natural)) {
      if (widthPx <= 0) widthPx = static_cast<int>(heightPx * natural.x / natural.y + 0.5f);
      else heightPx = static_cast<int>(widthPx * natural.y / natural.x + 0.5f);
    }
  }
  if (widthPx <= 0) widthPx = heightPx > 0 ? heightPx : 64;
  if (heightPx <= 0) heightPx = widthPx;
  return MakePlaceholderTexture(widthPx, heightPx);
}
}  // namespace

void SetSpriteDirectory(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  if (dir != Dir()) ClearSvgCache();
  Dir() = std::move(dir);
}
const std::string& SpriteDirectory() { return Dir(); }

bool SvgNaturalSize(std::string_view name, Vec2& size) {
  const std::string path = PathOf(name);
  std::string text;
  if (!ReadFile(path, text)) {
    LOG_ERROR("SVG " << path << ": missing (cannot open file)");
    return false;
  }
  if (ParseNaturalSize(text, size)) return true;
  LOG_ERROR("SVG " << path << ": no usable width/height or viewBox");
  return false;
}

TexturePtr LoadSvgTexture(std::string_view name, int widthPx, int heightPx) {
  return Lookup(name, widthPx, heightPx).texture;
}

TexturePtr LoadSvgTextureStretched(std::string_view name, int widthPx, int heightPx) {
  if (widthPx <= 0 || heightPx <= 0) return nullptr;
  return Lookup(name, widthPx, heightPx, true).texture;
}

bool SvgRasterCached(std::string_view name, int widthPx, int heightPx) {
  const Key key = KeyOf(name, widthPx, heightPx, false);
  return Cache().count(key) != 0 || Inflight().count(key) != 0;
}

TexturePtr LoadSvgTextureOrPlaceholder(std::string_view name, int widthPx, int heightPx) {
  if (TexturePtr t = LoadSvgTexture(name, widthPx, heightPx)) return t;
  return PlaceholderFor(name, widthPx, heightPx);
}

SpritePtr LoadSvgSprite(std::string_view name, int heightPx, float pixelsPerUnit, Vec2 pivot) {
  TexturePtr t = LoadSvgTexture(name, 0, heightPx);
  if (!t) return nullptr;
  SpritePtr s = Sprite::Create(t, {}, pivot, pixelsPerUnit);
  s->name = std::string(name);
  return s;
}

SpritePtr LoadSvgSpriteOrPlaceholder(std::string_view name, int heightPx, float pixelsPerUnit, Vec2 pivot) {
  SpritePtr s = Sprite::Create(LoadSvgTextureOrPlaceholder(name, 0, heightPx), {}, pivot, pixelsPerUnit);
  s->name = std::string(name);
  return s;
}

TexturePtr MakePlaceholderTexture(int widthPx, int heightPx) {
  auto t = Texture::Create(std::max(widthPx, 1), std::max(heightPx, 1), FilterMode::Point);
  t->Fill(kPlaceholderColor);
  t->Apply();
  return t;
}

void TrimSvgCache(size_t keepBytes) {
  auto& cache = Cache();
  // Rasters only the cache holds, most recently asked for first: kept while
  // they fit in keepBytes (a scene seen again finds its art made).
  std::vector<std::map<Key, Entry, std::less<>>::iterator> unused;
  for (auto it = cache.begin(); it != cache.end(); ++it)
    if (!it->second.texture || it->second.texture.use_count() == 1) unused.push_back(it);
  std::sort(unused.begin(), unused.end(), [](const auto& a, const auto& b) { return a->second.lastUse > b->second.lastUse; });
  size_t kept = 0;
  for (const auto& it : unused) {
    const TexturePtr& t = it->second.texture;
    const size_t bytes = t ? static_cast<size_t>(t->Width()) * t->Height() * 4 : 0;
    if (t && kept + bytes <= keepBytes) {
      kept += bytes;
      continue;
    }
    cache.erase(it);
  }
}

void ClearSvgCache() {
  Cache().clear();
  g_sceneAhead.clear();
  g_prefetchKeys.clear();
  g_keep.clear();
  for (auto& [key, job] : Inflight()) Workers().Drop(job);
  Inflight().clear();
  PassQueued().clear();
}

namespace {
// Drops what only the cache holds unless `keep` has it or the active scene
// asked for it on this visit; drops the jobs nobody will ask for.
void TrimToScene(const std::set<Key>& keep) {
  const std::set<Key>& asked = Requests()[g_scene];
  auto kept = [&](const Key& k) {
    return keep.count(k) || asked.count(k) || g_prefetchKeys.count(k) || g_sceneAhead.count(k);
  };
  auto& cache = Cache();
  for (auto it = cache.begin(); it != cache.end();) {
    const bool onlyCache = !it->second.texture || it->second.texture.use_count() == 1;
    it = onlyCache && !kept(it->first) ? cache.erase(it) : std::next(it);
  }
  auto& jobs = Inflight();
  for (auto it = jobs.begin(); it != jobs.end();) {
    if (kept(it->first)) {
      ++it;
      continue;
    }
    Workers().Drop(it->second);
    it = jobs.erase(it);
  }
}
}  // namespace

void SvgSceneLoaded(const std::string& scene) {
  auto& requests = Requests();
  // What the scene before asked for ahead goes with it (unless the new
  // scene's first pass or its last visit asks for it too).
  g_sceneAhead.clear();
  // A scene passed through on the way to the one being prefetched for (a
  // transition's own): what else only the cache holds goes now, except, for
  // a target not seen yet, art its scene file names (it may share the cup
  // with the scene before; its first pass then finds it). A target seen
  // before has all its art on the way (g_prefetchKeys).
  const bool transit = !g_prefetchScene.empty() && g_prefetchScene != scene;
  if (transit) {
    std::set<Key> named;
    if (auto it = requests.find(g_prefetchScene); it == requests.end() || it->second.empty()) {
      const SceneArt art = ReadSceneArt(g_prefetchScene);
      for (const auto& [key, entry] : Cache())
        if (art.strings.count(std::get<0>(key))) named.insert(key);
    }
    g_scene = scene;
    g_passesInScene = 0;
    requests[scene].clear();
    TrimToScene(named);  // keeps g_prefetchKeys
    Workers().ReleaseFreedMemory();
    return;
  }
  // Kept: what this scene asked for on its last visit and what was made
  // ahead for it, and what its first pass asks for; the rest that only the
  // cache holds goes with the scene that drew it.
  g_keep = requests[scene];
  if (g_prefetchScene == scene) g_keep.insert(g_prefetchKeys.begin(), g_prefetchKeys.end());
  g_trimPending = true;
  if (g_prefetchScene == scene) {
    g_prefetchScene.clear();
    g_prefetchKeys.clear();
  }
  g_scene = scene;
  g_passesInScene = 0;
  requests[scene].clear();  // this visit's requests from now on
}

void PrefetchSvgForScene(const std::string& scene) {
  if (g_prefetchScene != scene) g_prefetchKeys.clear();
  g_prefetchScene = scene;
  auto& cache = Cache();
  auto ahead = [&](Key key) {
    g_prefetchKeys.insert(key);
    if (!cache.count(key)) Queue(std::move(key), false);
  };
  if (auto it = Requests().find(scene); it != Requests().end())
    for (const Key& key : it->second) ahead(key);
  // The scene's world sprites (its background, the largest picture a scene
  // has), from its file: their size follows from the view's height alone
  // (SpriteRenderer::ResolveSprite), so also a scene not seen yet has them
  // made ahead.
  const Renderer* r = Renderer::Current();
  if (!r) return;
  const SceneArt art = ReadSceneArt(scene);
  const float pixelsPerUnit = r->ViewRect().height / (2.0f * art.cameraOrthographicSize);
  for (const SceneSpriteArt& s : art.sprites) {
    const int px = std::max(1, static_cast<int>(std::lround(s.height * pixelsPerUnit)));
    ahead(KeyOf(s.sprite, 0, px, false));
  }
}

void PrefetchSvg(std::string_view name, int widthPx, int heightPx, bool stretched) {
  Key key = KeyOf(name, widthPx, heightPx, stretched);
  g_sceneAhead.insert(key);
  if (auto it = Cache().find(key); it != Cache().end()) {
    it->second.lastUse = ++g_lookups;  // kept by TrimSvgCache as recently asked for
    return;
  }
  Queue(std::move(key), false);  // nothing when on its way already
}

void SetSvgPrefetchOnly(bool on) { g_prefetchOnly = on; }
bool SvgPrefetchOnly() { return g_prefetchOnly; }

bool SvgRastersAhead() { return Workers().HasWorkers(); }

bool QueueSvgRaster(std::string_view name, int widthPx, int heightPx, bool stretched) {
  Key key = KeyOf(name, widthPx, heightPx, stretched);
  if (Cache().count(key)) return false;
  // Also one made ahead for a scene: this pass collects it (the picture is
  // left out until then, so every raster it waits for must be collected).
  auto& pass = PassQueued();
  if (std::find(pass.begin(), pass.end(), key) == pass.end()) pass.push_back(key);
  Queue(std::move(key), true);
  return true;
}

bool WaitForQueuedSvgRasters() {
  auto& keys = PassQueued();
  if (keys.empty()) return false;
  if (g_prefetchOnly) {
    // Queued already (first in line): kept as prefetches, collected by the
    // pass that draws them.
    g_sceneAhead.insert(keys.begin(), keys.end());
    keys.clear();
    return false;
  }
  // The workers take the queue largest first; the main thread collects
  // smallest first, so it takes back (and runs itself) the small ones still
  // queued while the workers make the large ones, then waits for those.
  std::vector<Key> order(keys.begin(), keys.end());
  keys.clear();
  std::sort(order.begin(), order.end(), [](const Key& a, const Key& b) {
    return static_cast<int64_t>(std::get<1>(a)) * std::get<2>(a) < static_cast<int64_t>(std::get<1>(b)) * std::get<2>(b);
  });
  for (const Key& key : order) Lookup(std::get<0>(key), std::get<1>(key), std::get<2>(key), std::get<3>(key));
  return true;
}

void SvgDrawingPassEnded() {
  ++g_passesInScene;
  if (g_trimPending) {
    g_trimPending = false;
    TrimToScene(g_keep);
    g_keep.clear();
    Workers().ReleaseFreedMemory();  // the scene before's rasters, and the workers' surfaces
  }
  if (Workers().HasWorkers()) return;  // the workers make the prefetches
  // No threads (the web build): one queued raster per frame, on the main
  // thread, while the cover is closed or the splash shows.
  if (JobPtr job = Workers().TakeQueued()) {
    const Key key = job->key;
    const auto t0 = std::chrono::steady_clock::now();
    double waited = 0.0;
    TexturePtr t = TextureOf(Workers().Finish(job, waited));
    Inflight().erase(key);
    Cache().emplace(key, Entry{std::move(t), g_lookups});
    ++Tally().ahead;
    Tally().aheadSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
}

size_t SvgCacheSize() { return Cache().size(); }
SvgRasterTally SvgRasters() { return Tally(); }

}  // namespace eng
