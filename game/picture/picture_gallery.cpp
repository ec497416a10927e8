#include "game/picture/picture_gallery.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <span>
#include <utility>

// The web build has no threads (no -pthread): there the gallery decodes on
// the main thread, a few pictures a frame.
#ifndef SLUSH_GALLERY_THREADS
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
#define SLUSH_GALLERY_THREADS 0
#else
#define SLUSH_GALLERY_THREADS 1
#endif
#endif
#if SLUSH_GALLERY_THREADS
#include <thread>
#endif
#if SLUSH_GALLERY_THREADS && defined(__GLIBC__)
#include <malloc.h>
#endif
#if SLUSH_GALLERY_THREADS && defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/platform/data_dir.h"
#include "engine/platform/file_layer.h"
#include "engine/platform/thread.h"
#include "engine/render/png.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_rect.h"
#include "game/picture/dialog_save_picture_manager.h"
#include "game/picture/thumbnail.h"

namespace {
constexpr std::string_view kExt = ".png";
}  // namespace

namespace {

// The digits after `prefix`, or "" when the name is not prefix + digits.
// Any number of digits: names are compared as numbers by their digits
// without leading zeros (fewer digits is smaller), so nothing overflows and
// no name is ever too long to count.
std::string_view DigitsOf(std::string_view name, std::string_view prefix) {
  if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return {};
  const std::string_view digits = name.substr(prefix.size());
  for (char ch : digits)
    if (ch < '0' || ch > '9') return {};
  return digits;
}

std::string_view Significant(std::string_view digits) {
  const size_t nz = digits.find_first_not_of('0');
  return nz == std::string_view::npos ? std::string_view{} : digits.substr(nz);
}

// a < b as numbers.
bool NumberLess(std::string_view a, std::string_view b) {
  a = Significant(a);
  b = Significant(b);
  return a.size() != b.size() ? a.size() < b.size() : a < b;
}

// digits + 1, in decimal.
std::string PlusOne(std::string_view digits) {
  std::string n(Significant(digits));
  if (n.empty()) return "1";
  int i = static_cast<int>(n.size()) - 1;
  while (i >= 0 && n[static_cast<size_t>(i)] == '9') n[static_cast<size_t>(i--)] = '0';
  if (i < 0) n.insert(n.begin(), '1');
  else ++n[static_cast<size_t>(i)];
  return n;
}

}  // namespace

long long PictureNumber(const std::string& name, const std::string& prefix) {
  const std::string_view digits = DigitsOf(name, prefix);
  if (digits.empty()) return -1;
  const std::string_view sig = Significant(digits);
  if (sig.size() > 18) return -1;  // a real name, but past what a long long holds
  long long n = 0;
  for (char ch : sig) n = n * 10 + (ch - '0');
  return n;
}

std::vector<std::string> ListSavedPictures(const std::string& directory, const std::string& prefix) {
  std::vector<std::string> found;
  const std::string root = DialogSavePictureManager::PersistentDataPath();
  if (root.empty() || !DialogSavePictureManager::IsPlainName(directory)) return {};
  std::vector<std::string> names;
  if (eng::RealFileLayer::Instance().ListDir(root + "/" + directory, names) != 0) return {};
  for (const std::string& file : names) {
    if (file.size() <= kExt.size() || !file.ends_with(kExt)) continue;
    std::string base = file.substr(0, file.size() - kExt.size());
    if (!DigitsOf(base, prefix).empty()) found.push_back(std::move(base));
  }
  // Highest number first; equal numbers ("Slush7", "Slush007") by name so
  // the order never depends on the directory's.
  std::sort(found.begin(), found.end(), [&](const std::string& a, const std::string& b) {
    const std::string_view da = DigitsOf(a, prefix), db = DigitsOf(b, prefix);
    if (NumberLess(db, da)) return true;
    if (NumberLess(da, db)) return false;
    return a > b;
  });
  return found;
}

std::string NextPictureName(const std::string& directory, const std::string& prefix) {
  const std::vector<std::string> saved = ListSavedPictures(directory, prefix);
  std::string next = PlusOne(saved.empty() ? std::string_view{} : DigitsOf(saved.front(), prefix));
  // Never a name that is taken, whatever else sits in the folder.
  const std::string root = DialogSavePictureManager::PersistentDataPath();
  for (;;) {
    if (next.size() < 3) next.insert(0, 3 - next.size(), '0');
    const std::string name = prefix + next;
    if (root.empty() || !eng::RealFileLayer::Instance().Exists(root + "/" + directory + "/" + name + std::string(kExt)))
      return name;
    next = PlusOne(next);
  }
}

eng::TexturePtr TrimToContent(const eng::TexturePtr& picture, int margin) {
  if (!picture) return nullptr;
  const int w = picture->Width(), h = picture->Height();
  // The bounds start inside out, so the first visible pixel sets all four; x1 still at -1
  // afterwards means none was found.
  int x0 = w, y0 = h, x1 = -1, y1 = -1;
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = picture->Row(y);
    for (int x = 0; x < w; ++x) {
      if (row[x * 4 + 3] == 0) continue;
      x0 = std::min(x0, x);
      x1 = std::max(x1, x);
      y0 = std::min(y0, y);
      y1 = std::max(y1, y);
    }
  }
  if (x1 < 0) return picture;
  x0 = std::max(0, x0 - margin);
  y0 = std::max(0, y0 - margin);
  x1 = std::min(w - 1, x1 + margin);
  y1 = std::min(h - 1, y1 + margin);
  // Both ends are inclusive, hence the + 1: visible columns 3 to 5 with margin 1 become 2 to 6, 5
  // wide. When nothing is cut off, the caller gets the same texture object back, not a copy.
  const int cw = x1 - x0 + 1, ch = y1 - y0 + 1;
  if (cw == w && ch == h) return picture;
  auto out = eng::Texture::Create(cw, ch);
  out->SetPixelBytes(picture->GetPixelBytes(x0, y0, cw, ch));
  out->Apply();
  return out;
}

// [SECTION] Loading cells

namespace {

struct ThumbJob {
  uint64_t generation = 0;
  size_t cell = 0;
  std::string picturePath;
};

struct ThumbResult {
  uint64_t generation = 0;
  size_t cell = 0;
  ThumbnailPixels pixels;  // width 0: nothing to show (missing or corrupt picture)
  bool written = false;    // a thumbnail was made and written beside the picture
};

std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

ThumbnailPixels PixelsOf(const eng::Texture& t) {
  ThumbnailPixels p;
  p.width = t.Width();
  p.height = t.Height();
  p.rgba.assign(t.TopDownBytes(), t.TopDownBytes() + static_cast<size_t>(p.width) * p.height * 4);
  return p;
}

// Any thread: the picture's thumbnail from its file, or, when there is none
// or it is unusable, made from the picture and written beside it. Touches
// files and the log only.
ThumbResult LoadThumbnail(const ThumbJob& job) {
  ThumbResult r;
  r.generation = job.generation;
  r.cell = job.cell;
  const std::string thumbPath = ThumbnailPathFor(job.picturePath);
  std::string bytes;
  if (DialogSavePictureManager::ReadPictureFile(thumbPath, bytes)) {
    uint32_t w = 0, h = 0;
    if (eng::PngSize(Bytes(bytes), w, h) && (w > kThumbnailSide || h > kThumbnailSide)) {
      LOG_ERROR("PictureGallery: the thumbnail \"" << thumbPath << "\" is " << w << " x " << h
                                                   << ", larger than a thumbnail; making it again from the picture");
    } else if (eng::TexturePtr t = eng::DecodePng(Bytes(bytes), thumbPath)) {
      r.pixels = PixelsOf(*t);
      return r;
    } else {
      LOG_ERROR("PictureGallery: the thumbnail \"" << thumbPath << "\" is unusable; making it again from the picture");
    }
  }
  bytes.clear();
  // A missing picture is quiet, a refused one has its line (as loading it always did).
  if (!DialogSavePictureManager::ReadPictureFile(job.picturePath, bytes)) return r;
  eng::TexturePtr picture = eng::DecodePng(Bytes(bytes), job.picturePath);
  if (!picture) return r;
  bytes = {};
  r.pixels = ShrinkToThumbnail(picture->TopDownBytes(), picture->Width(), picture->Height(), picture->Width() * 4);
  picture.reset();
  r.written = DialogSavePictureManager::WriteThumbnail(job.picturePath, r.pixels);
  return r;
}

bool g_workerThread = SLUSH_GALLERY_THREADS != 0;

}  // namespace

// Jobs in, results out. With a worker thread, jobs run there in the order
// given; without one, Take runs them on the caller's thread within a budget.
class ThumbnailLoader {
 public:
  explicit ThumbnailLoader(bool threaded) : threaded_(threaded) {
#if SLUSH_GALLERY_THREADS
    if (threaded_) {
      worker_ = eng::WorkerThread([this] { Work(); }, "slush-gallery");
      threaded_ = worker_.Joinable();
    }
#else
    threaded_ = false;
#endif
  }
  ~ThumbnailLoader() {
    {
      std::lock_guard<std::mutex> lock(m_);
      stop_ = true;
      jobs_.clear();
    }
    cv_.notify_all();
#if SLUSH_GALLERY_THREADS
    worker_.Join();  // at most the job in hand
#endif
  }
  ThumbnailLoader(const ThumbnailLoader&) = delete;
  ThumbnailLoader& operator=(const ThumbnailLoader&) = delete;

  bool threaded() const { return threaded_; }

  void Push(ThumbJob job) {
    {
      std::lock_guard<std::mutex> lock(m_);
      jobs_.push_back(std::move(job));
    }
    cv_.notify_one();
  }
  // Drops the waiting jobs `keep` refuses (a job already started finishes).
  template <class Keep>
  void DropWaiting(Keep keep) {
    std::lock_guard<std::mutex> lock(m_);
    std::erase_if(jobs_, [&](const ThumbJob& j) { return !keep(j); });
  }
  // Up to `max` finished results, oldest first.
  std::vector<ThumbResult> Take(size_t max, double budgetMs) {
    if (!threaded_) RunHere(max, budgetMs);
    std::vector<ThumbResult> out;
    std::lock_guard<std::mutex> lock(m_);
    while (!done_.empty() && out.size() < max) {
      out.push_back(std::move(done_.front()));
      done_.pop_front();
    }
    return out;
  }
  bool Idle() {
    std::lock_guard<std::mutex> lock(m_);
    return jobs_.empty() && done_.empty() && !busy_;
  }

 private:
  // At least one job, then more while the budget lasts.
  void RunHere(size_t max, double budgetMs) {
    const auto start = std::chrono::steady_clock::now();
    for (size_t n = 0;; ++n) {
      ThumbJob job;
      {
        std::lock_guard<std::mutex> lock(m_);
        if (jobs_.empty() || done_.size() >= max) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      ThumbResult r = LoadThumbnail(job);
      std::lock_guard<std::mutex> lock(m_);
      done_.push_back(std::move(r));
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      if (ms >= budgetMs) return;
    }
  }
#if SLUSH_GALLERY_THREADS
  void Work() {
#if defined(__linux__)
    // Below the main thread (Android's background priority, nice 10): on a
    // core both want, the frame comes first. Linux sets it per thread.
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
#endif
    for (;;) {
      ThumbJob job;
      {
        std::unique_lock<std::mutex> lock(m_);
        cv_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
        if (stop_) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
        busy_ = true;
      }
      ThumbResult r = LoadThumbnail(job);
      const bool decodedPicture = r.written;
      {
        std::lock_guard<std::mutex> lock(m_);
        done_.push_back(std::move(r));
        busy_ = false;
      }
#if defined(__GLIBC__)
      // glibc gives this thread its own heap and keeps what a decode freed
      // there: after a whole picture (a few MB, when a thumbnail was made)
      // it is handed back, or each one would add to the gallery's memory.
      if (decodedPicture) malloc_trim(0);
#else
      (void)decodedPicture;
#endif
    }
  }
  eng::WorkerThread worker_;  // an SDL thread: its SDL state is freed at exit
#endif

  bool threaded_ = false;
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<ThumbJob> jobs_;
  std::deque<ThumbResult> done_;
  bool busy_ = false;
  bool stop_ = false;
};

void PictureGallery::SetWorkerThreadForTests(bool on) { g_workerThread = on && SLUSH_GALLERY_THREADS != 0; }

float PictureGallery::OutsideView(size_t i) const {
  const int cols = std::max(1, columns);
  const float cell = itemSize + spacing;
  const float top = spacing + static_cast<float>(static_cast<int>(i) / cols) * cell, bottom = top + itemSize;
  // Content coordinates, downwards from its top: the view shows
  // [offset, offset + view height].
  const float offset = content ? content->anchoredPosition.y : 0.0f;
  float viewH = 0.0f;
  if (scrollView)
    if (auto* vrt = scrollView->GetComponent<eng::RectTransform>()) viewH = vrt->size().y;
  if (bottom < offset) return offset - bottom;
  if (top > offset + viewH) return top - (offset + viewH);
  return 0.0f;
}

void PictureGallery::Release(Cell& c) {
  if (eng::GameObject* pic = c.picture.Get()) {
    if (auto* raw = pic->GetComponent<eng::RawImage>()) raw->SetTexture(nullptr);
    pic->SetActive(false);
  }
  c.state = CellState::Idle;
}

int PictureGallery::LoadedCells() const {
  int n = 0;
  for (const Cell& c : cells_) n += c.state == CellState::Loaded;
  return n;
}

bool PictureGallery::Settled() const {
  if (loader_ && !loader_->Idle()) return false;
  const float cell = itemSize + spacing;
  for (size_t i = 0; i < cells_.size(); ++i)
    if (OutsideView(i) <= cell * kLoadMargin && cells_[i].state != CellState::Loaded) return false;
  return true;
}

void PictureGallery::Update() {
  if (cells_.empty() || !loader_) return;
  const float cell = itemSize + spacing;
  const float loadWithin = cell * kLoadMargin, keepWithin = cell * kKeepMargin;  // canvas units outside the view
  bool dropped = false;
  for (size_t i = 0; i < cells_.size(); ++i) {
    Cell& c = cells_[i];
    const float out = OutsideView(i);
    if (out <= loadWithin && c.state == CellState::Idle) {
      loader_->Push({generation_, i, directoryPath_ + "/" + shown_[i] + ".png"});
      c.state = CellState::Queued;
    } else if (out > keepWithin && c.state != CellState::Idle) {
      dropped |= c.state == CellState::Queued;
      Release(c);
    }
  }
  if (dropped)
    loader_->DropWaiting([this](const ThumbJob& j) {
      return j.generation == generation_ && j.cell < cells_.size() && cells_[j.cell].state == CellState::Queued;
    });

  bool written = false;
  const float inner = itemSize * 0.84f;
  for (ThumbResult& r : loader_->Take(kUploadsPerFrame, kMainThreadBudgetMs)) {
    written |= r.written;
    if (r.generation != generation_ || r.cell >= cells_.size()) continue;
    Cell& c = cells_[r.cell];
    eng::GameObject* pic = c.picture.Get();
    if (c.state != CellState::Queued || !pic) continue;  // scrolled away meanwhile
    // A picture that could not be read shows blank, as it always did.
    eng::TexturePtr tex = eng::Texture::Create(std::max(1, r.pixels.width), std::max(1, r.pixels.height));
    if (r.pixels.width > 0) {
      tex->CopyFromTopDown(r.pixels.rgba.data(), r.pixels.width * 4);
      tex->Apply();
    }
    // Fit inside the frame's inner area, keeping the picture's aspect.
    const float w = static_cast<float>(tex->Width()), h = static_cast<float>(tex->Height());
    const float k = inner / std::max(w, h);
    if (auto* prt = pic->GetComponent<eng::RectTransform>()) prt->sizeDelta = {w * k, h * k};
    if (auto* raw = pic->GetComponent<eng::RawImage>()) raw->SetTexture(std::move(tex));
    pic->SetActive(true);
    c.state = CellState::Loaded;
  }
  // A browser keeps the thumbnails made only once its storage has them.
  if (written) eng::SyncDataDir();
}

void PictureGallery::OnDisable() {
  // Closed: the pictures go (the next opening refreshes anyway).
  for (Cell& c : cells_)
    if (c.state != CellState::Idle) Release(c);
  if (loader_) loader_->DropWaiting([](const ThumbJob&) { return false; });
}

void PictureGallery::OnDestroy() { loader_.reset(); }

void PictureGallery::Refresh() {
  eng::Engine& e = eng::Engine::Get();
  for (auto& ref : items_)
    if (eng::GameObject* g = ref.Get()) e.Destroy(g);
  items_.clear();
  cells_.clear();
  ++generation_;
  if (!loader_ || loader_->threaded() != g_workerThread) loader_ = std::make_shared<ThumbnailLoader>(g_workerThread);
  loader_->DropWaiting([](const ThumbJob&) { return false; });
  directoryPath_ = DialogSavePictureManager::PersistentDataPath() + "/" + directory;
  shown_ = ListSavedPictures(directory, prefix);
  if (static_cast<int>(shown_.size()) > maxItems) shown_.resize(static_cast<size_t>(std::max(0, maxItems)));
  if (emptyText) emptyText->SetActive(shown_.empty());
  if (!content) {
    LOG_ERROR("PictureGallery on \"" << gameObject()->Path() << "\": no content to place the pictures in");
    return;
  }
  const int cols = std::max(1, columns);
  const int rows = (static_cast<int>(shown_.size()) + cols - 1) / cols;
  const float cell = itemSize + spacing;
  // The content grows downwards from the top of the view.
  content->anchorMin = {0.0f, 1.0f};
  content->anchorMax = {1.0f, 1.0f};
  content->pivot = {0.5f, 1.0f};
  content->anchoredPosition = {0.0f, 0.0f};
  content->sizeDelta = {0.0f, rows * cell + spacing};
  content->DiscardTransformMoves();

  for (size_t i = 0; i < shown_.size(); ++i) {
    const int col = static_cast<int>(i) % cols, row = static_cast<int>(i) / cols;
    eng::GameObject* item = e.CreateObject("Picture" + std::to_string(i + 1), &content->transform());
    auto* rt = item->AddComponent<eng::RectTransform>();
    rt->anchorMin = rt->anchorMax = {0.5f, 1.0f};
    rt->sizeDelta = {itemSize, itemSize};
    rt->anchoredPosition = {(col - (cols - 1) * 0.5f) * cell, -(spacing + itemSize * 0.5f + row * cell)};
    auto* frame = item->AddComponent<eng::Image>();
    frame->SetSpriteName("gallery_frame");
    frame->SetRaycastTarget(false);  // drags on the pictures scroll the view

    // The picture comes when the cell is seen (Update); hidden till then.
    eng::GameObject* pic = e.CreateObject("Image", &item->transform());
    auto* prt = pic->AddComponent<eng::RectTransform>();
    prt->sizeDelta = {itemSize * 0.84f, itemSize * 0.84f};
    auto* raw = pic->AddComponent<eng::RawImage>();
    raw->SetRaycastTarget(false);
    pic->SetActive(false);
    items_.push_back(item);
    cells_.push_back({pic, CellState::Idle});
  }
  if (scrollView) scrollView->StopMovement();  // content placed at the top above
}

void PictureGallery::Describe(eng::ClassBuilder<PictureGallery>& c) {
  c.Field("content", &PictureGallery::content);
  c.Field("scrollView", &PictureGallery::scrollView);
  c.Field("emptyText", &PictureGallery::emptyText);
  c.Field("directory", &PictureGallery::directory);
  c.Field("prefix", &PictureGallery::prefix);
  c.Field("columns", &PictureGallery::columns);
  c.Field("itemSize", &PictureGallery::itemSize);
  c.Field("spacing", &PictureGallery::spacing);
  c.Field("maxItems", &PictureGallery::maxItems);
  c.Method("Refresh", &PictureGallery::Refresh);
}
