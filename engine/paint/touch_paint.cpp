#include "engine/paint/touch_paint.h"

#include <algorithm>
#include <cstddef>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>

#include "engine/core/class_info.h"
#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/paint/demo/paint_demo.h"
#include "engine/paint/paint_kernels.h"
#include "engine/paint/paint_kernels_common.h"
#include "engine/paint/register.h"
#include "engine/render/png.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"

namespace eng {

namespace {

constexpr int kMaxSurface = 4096;
constexpr int kMaxBrush = 1024;

// A soft round brush w x h pixels (an ellipse when they differ): full inside
// 70% of the radius, smooth fall-off to the edge.
std::vector<uint8_t> RoundBrush(int w, int h) {
  std::vector<uint8_t> out(static_cast<size_t>(w) * h);
  const float rx = w * 0.5f, ry = h * 0.5f;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      float dx = (x + 0.5f - rx) / rx, dy = (y + 0.5f - ry) / ry;
      float d = std::sqrt(dx * dx + dy * dy);
      float a = d <= 0.7f ? 1.0f : d >= 1.0f ? 0.0f : 1.0f - (d - 0.7f) / 0.3f;
      a = a * a * (3.0f - 2.0f * a);
      out[static_cast<size_t>(y) * w + x] = ColorChannelToByte(a);
    }
  }
  return out;
}

}  // namespace

void TouchPaint::Describe(ClassBuilder<TouchPaint>& c) {
  c.Field("width", &TouchPaint::width);
  c.Field("height", &TouchPaint::height);
  c.Field("brush", &TouchPaint::brushName);
  c.Field("mask", &TouchPaint::maskName);
  c.Field("brushSize", &TouchPaint::brushSize);
  c.Field("brushSpacing", &TouchPaint::brushSpacing);
  c.Field("brushColor", &TouchPaint::brushColor);
  c.Field("additive", &TouchPaint::additive);
  c.Field("drawOnBlack", &TouchPaint::drawOnBlack);
  c.Field("useLockMasks", &TouchPaint::useLockMasks);
  c.Field("useBrushAlpha", &TouchPaint::useBrushAlpha);
  c.Field("lockArea", &TouchPaint::lockArea);
  c.Field("drawEnabled", &TouchPaint::drawEnabled);
  c.Field("undoEnabled", &TouchPaint::undoEnabled);
  c.Method("UndoLast", &TouchPaint::UndoLast);
  c.Method("ClearSurface", &TouchPaint::ClearSurface);
  c.Method("SetDrawingEnabled", &TouchPaint::SetDrawingEnabled);
  c.Method("SetBrushSize", &TouchPaint::SetBrushSize);
}

// [SECTION] Set-up

void TouchPaint::Awake() {
  if (!brushName.empty()) {
    brushTexture_ = LoadPngTexture(brushName);  // missing: one error line, the round brush stands in
  }
  if (!maskName.empty()) {
    if (TexturePtr m = LoadPngTexture(maskName)) {
      maskTexture_ = m;
      maskMode = PaintMaskMode::MaskTexture;
    }
  }
  if (!brushName.empty() || !maskName.empty() || drawEnabled) InitializeEverything();
}

void TouchPaint::Allocate(int w, int h) {
  if (w < 1 || h < 1 || w > kMaxSurface || h > kMaxSurface) {
    LOG_ERROR("TouchPaint on \"" << gameObject()->Path() << "\": surface " << w << "x" << h
                                 << " is outside 1.." << kMaxSurface << "; using 512x512");
    w = h = 512;
  }
  w_ = w;
  h_ = h;
  pixels_.assign(static_cast<size_t>(w) * h * 4, 0);
  if (!texture_) texture_ = Texture::Create(w, h);
  else if (texture_->Width() != w || texture_->Height() != h) texture_->Resize(w, h);
  undo_.clear();
  lock_.clear();
  mask_ = SampleAlpha(maskTexture_);
  ++maskGen_;
  ++lockGen_;
  stroking_ = false;
  strokeOpen_ = false;
  raw_.clear();
  base_.clear();
  baseValid_.clear();
  stroke_.Reset(h);
  dirtyRows_ = {};
  stale_.Reset(h);
  ones_.assign(static_cast<size_t>(w), 255);
}

void TouchPaint::EnsureBuffer() {
  if (pixels_.empty()) {
    Allocate(width, height);
    textureNeedsUpdate = true;
  }
}

void TouchPaint::SetDrawingTexture(const TexturePtr& t) {
  if (!t) {
    Allocate(width, height);
  } else {
    Allocate(t->Width(), t->Height());
    // A refused size fell back to a blank surface; the picture does not fit it.
    if (w_ == t->Width() && h_ == t->Height()) t->GetPixelBytes(0, 0, w_, h_, pixels_);
  }
  textureNeedsUpdate = true;
  UpdateTexture();
  ShowTexture();
}

void TouchPaint::InitializeEverything() {
  EnsureBuffer();
  BuildBrush();
  UpdateTexture();
  ShowTexture();
}

void TouchPaint::ShowTexture() {
  if (!gameObject()) return;
  if (auto* raw = GetComponent<RawImage>()) raw->SetTexture(texture_);
}

void TouchPaint::SetBitmapBrush(const TexturePtr& brush, BrushType, bool additiveOn, bool canDrawOnBlack, Color color,
                                bool useLockMask, bool useAlpha, const TexturePtr& pattern) {
  brushTexture_ = brush;
  additive = additiveOn;
  drawOnBlack = canDrawOnBlack;
  brushColor = color;
  useLockMasks = useLockMask;
  useBrushAlpha = useAlpha;
  pattern_ = pattern;
  patternBytes_.clear();
  pw_ = ph_ = 0;
  if (pattern_) {
    pw_ = pattern_->Width();
    ph_ = pattern_->Height();
    patternBytes_ = pattern_->GetPixelBytes();
  }
  BuildBrush();
}

void TouchPaint::SetBrushSize(float px) {
  brushSize = px;
  BuildBrush();
}

// Height over width of one surface pixel as the rect shows it: the surface
// is stretched over the whole rect, so on a rect of another shape than the
// surface its pixels are not square on screen. 1 without a rect.
float TouchPaint::PixelAspect() const {
  const auto* rt = GetComponent<RectTransform>();
  const int w = w_ > 0 ? w_ : width, h = h_ > 0 ? h_ : height;
  if (!rt || w <= 0 || h <= 0) return 1.0f;
  const Rect r = rt->rect();
  if (!(r.width > 0.0f) || !(r.height > 0.0f)) return 1.0f;
  const float a = (r.height / static_cast<float>(h)) / (r.width / static_cast<float>(w));
  return std::isfinite(a) && a > 0.0f ? std::clamp(a, 1.0f / 16.0f, 16.0f) : 1.0f;
}

// The stamp is the brush picture resampled (bilinear) to brushSize pixels
// wide and as high as keeps the picture's aspect on screen: its height in
// surface pixels is divided by the pixel aspect, so that a round brush
// stamps a circle, and a stroke is as thick across as down, however the
// surface is stretched over its rect. Its alpha is the coverage.
void TouchPaint::BuildBrush() {
  float size = std::isfinite(brushSize) ? std::clamp(brushSize, 1.0f, static_cast<float>(kMaxBrush)) : 48.0f;
  if (size != brushSize) {
    LOG_ERROR("TouchPaint: brush size " << brushSize << " is outside 1.." << kMaxBrush << "; using " << size);
    brushSize = size;
  }
  ++brushGeneration_;  // the stamp is made again before the next one
  stampAspect_ = PixelAspect();
  bw_ = std::max(1, static_cast<int>(std::lround(size)));
  if (!brushTexture_) {
    bh_ = std::clamp(static_cast<int>(std::lround(size / stampAspect_)), 1, kMaxBrush);
    brush_ = RoundBrush(bw_, bh_);
    return;
  }
  const Texture& b = *brushTexture_;
  bh_ = std::clamp(static_cast<int>(std::lround(size * b.Height() / b.Width() / stampAspect_)), 1, kMaxBrush);
  brush_.assign(static_cast<size_t>(bw_) * bh_, 0);
  for (int y = 0; y < bh_; ++y) {
    for (int x = 0; x < bw_; ++x) {
      float a = b.GetPixelBilinear((x + 0.5f) / bw_, (y + 0.5f) / bh_).a;
      brush_[static_cast<size_t>(y) * bw_ + x] = ColorChannelToByte(a);
    }
  }
}

std::vector<uint8_t> TouchPaint::SampleAlpha(const TexturePtr& t) const {
  std::vector<uint8_t> out;
  if (!t || w_ == 0) return out;
  out.resize(static_cast<size_t>(w_) * h_);
  const int tw = t->Width(), th = t->Height();
  for (int y = 0; y < h_; ++y) {
    const uint8_t* row = t->Row(std::min(th - 1, static_cast<int>((y + 0.5f) * th / h_)));
    for (int x = 0; x < w_; ++x) {
      int sx = std::min(tw - 1, static_cast<int>((x + 0.5f) * tw / w_));
      out[static_cast<size_t>(y) * w_ + x] = row[sx * 4 + 3];
    }
  }
  return out;
}

void TouchPaint::SetMaskTexture(const TexturePtr& mask) {
  maskTexture_ = mask;
  mask_ = SampleAlpha(mask);
  ++maskGen_;
}

void TouchPaint::SetDrawingMask(const TexturePtr& mask) { drawingMask_ = mask; }

void TouchPaint::CreateAreaLockMask(int x, int y) {
  EnsureBuffer();
  const TexturePtr& source = drawingMask_ ? drawingMask_ : maskTexture_;
  std::vector<uint8_t> region = SampleAlpha(source);
  if (region.empty()) region.assign(static_cast<size_t>(w_) * h_, 255);  // no mask: all one region
  lock_.assign(region.size(), 0);
  ++lockGen_;
  if (x < 0 || y < 0 || x >= w_ || y >= h_ || region[static_cast<size_t>(y) * w_ + x] < 128) {
    LOG_WARNING("TouchPaint: area lock at (" << x << ", " << y << ") starts outside the mask; nothing can be painted");
    return;
  }
  // Scanline-free stack fill; each pixel is pushed at most once.
  std::vector<int> stack{y * w_ + x};
  lock_[static_cast<size_t>(y) * w_ + x] = 255;
  while (!stack.empty()) {
    int i = stack.back();
    stack.pop_back();
    int px = i % w_, py = i / w_;
    const int nb[4][2] = {{px - 1, py}, {px + 1, py}, {px, py - 1}, {px, py + 1}};
    for (auto& n : nb) {
      if (n[0] < 0 || n[1] < 0 || n[0] >= w_ || n[1] >= h_) continue;
      size_t j = static_cast<size_t>(n[1]) * w_ + n[0];
      if (lock_[j] || region[j] < 128) continue;
      lock_[j] = 255;
      stack.push_back(static_cast<int>(j));
    }
  }
}

void TouchPaint::SetDrawingEnabled(bool on) {
  drawEnabled = on;
  if (!on && stroking_) EndStroke();
}

void TouchPaint::SetUndoEnabled(bool on) {
  undoEnabled = on;
  if (!on) undo_.clear();
}

// [SECTION] Stroke bookkeeping

void TouchPaint::RowSpans::Reset(int height) {
  rows.assign(static_cast<size_t>(height), Span{});
  y0 = y1 = 0;
}

void TouchPaint::RowSpans::Clear() {
  for (int y = y0; y < y1; ++y) rows[static_cast<size_t>(y)] = Span{};
  y0 = y1 = 0;
}

TouchPaint::StrokeKey TouchPaint::CurrentKey() const {
  StrokeKey k;
  k.r = ColorChannelToByte(brushColor.r);
  k.g = ColorChannelToByte(brushColor.g);
  k.b = ColorChannelToByte(brushColor.b);
  k.a = ColorChannelToByte(brushColor.a);
  k.additive = additive;
  k.onBlack = drawOnBlack;
  k.useMask = maskMode == PaintMaskMode::MaskTexture && !mask_.empty();
  k.useLock = useLockMasks && !lock_.empty();
  k.pattern = patternBytes_.empty() ? nullptr : patternBytes_.data();
  k.brush = brushGeneration_ * 2 + (useBrushAlpha ? 1 : 0);
  k.maskGen = k.useMask ? maskGen_ : 0;
  k.lockGen = k.useLock ? lockGen_ : 0;
  return k;
}

// Starts the coverage and snapshot bookkeeping of a stroke (no stamp yet).
void TouchPaint::OpenStroke() {
  const size_t n = static_cast<size_t>(w_) * h_;
  if (raw_.size() != n + kRawSlack) raw_.assign(n + kRawSlack, 0);  // stays zero between strokes
  if (base_.size() != n * 4) base_.resize(n * 4);
  chunksPerRow_ = (w_ + kChunk - 1) / kChunk;
  if (baseValid_.size() != static_cast<size_t>(chunksPerRow_) * h_)
    baseValid_.assign(static_cast<size_t>(chunksPerRow_) * h_, 0);
  if (static_cast<int>(stroke_.rows.size()) != h_) stroke_.Reset(h_);
  strokeKey_ = CurrentKey();
  kernels_ = &paint::PaintKernelsActive();  // kept to the stroke's end (chunk states are the kernels')
  PrepareGate();
  strokeOpen_ = true;
}

// gate_ and its chunk classes for the stroke's mask and lock.
void TouchPaint::PrepareGate() {
  const StrokeKey& k = strokeKey_;
  if (!k.useMask && !k.useLock) return;
  if (gateMaskGen_ == k.maskGen && gateLockGen_ == k.lockGen && gate_.size() == static_cast<size_t>(w_) * h_) return;
  const size_t n = static_cast<size_t>(w_) * h_;
  gate_.resize(n);
  for (size_t i = 0; i < n; ++i)
    gate_[i] = static_cast<uint8_t>((k.useMask ? mask_[i] : 255) & (k.useLock ? lock_[i] : 255));
  gateClass_.resize(static_cast<size_t>(chunksPerRow_) * h_);
  for (int y = 0; y < h_; ++y) {
    const uint8_t* row = &gate_[static_cast<size_t>(y) * w_];
    for (int c = 0; c < chunksPerRow_; ++c) {
      uint8_t all = 255, any = 0;
      for (int x = c * kChunk, e = std::min(w_, x + kChunk); x < e; ++x) {
        all &= row[x];
        any |= row[x];
      }
      gateClass_[static_cast<size_t>(y) * chunksPerRow_ + c] =
          all == 255 ? kGateOpen : any == 0 ? kGateShut : kGateMixed;
    }
  }
  gateMaskGen_ = k.maskGen;
  gateLockGen_ = k.lockGen;
}

// Composites what is pending, then clears the stroke's coverage and snapshot
// flags over the spans it touched.
void TouchPaint::CloseStroke() {
  if (!strokeOpen_) return;
  CompositePending();
  for (int y = stroke_.y0; y < stroke_.y1; ++y) {
    const Span s = stroke_.rows[static_cast<size_t>(y)];
    if (s.Empty()) continue;
    std::memset(&raw_[static_cast<size_t>(y) * w_ + s.x0], 0, static_cast<size_t>(s.x1 - s.x0));
    const int c0 = s.x0 / kChunk, c1 = (s.x1 - 1) / kChunk + 1;
    std::memset(&baseValid_[static_cast<size_t>(y) * chunksPerRow_ + c0], 0, static_cast<size_t>(c1 - c0));
    stale_.Grow(y, s.x0, s.x1);  // the buffer takes them when asked for
  }
  stroke_.Clear();
  strokeOpen_ = false;
}

// [SECTION] Strokes

void TouchPaint::PushUndo() {
  if (!undoEnabled) return;
  if (static_cast<int>(undo_.size()) >= kUndoSteps) undo_.pop_front();
  SyncBuffer();
  undo_.push_back(pixels_);
}

bool TouchPaint::Undo() {
  EndStroke();
  if (undo_.empty()) return false;
  pixels_ = std::move(undo_.back());
  undo_.pop_back();
  textureNeedsUpdate = true;
  UpdateTexture();
  return true;
}

void TouchPaint::Clear(Color c) {
  EnsureBuffer();
  EndStroke();
  PushUndo();
  const uint8_t px[4] = {ColorChannelToByte(c.r), ColorChannelToByte(c.g), ColorChannelToByte(c.b),
                         ColorChannelToByte(c.a)};
  for (size_t i = 0; i < pixels_.size(); i += 4) std::memcpy(&pixels_[i], px, 4);
  textureNeedsUpdate = true;
  UpdateTexture();
}

void TouchPaint::BeginStroke(Vec2 px) {
  EnsureBuffer();
  TakeBufferWrites();
  // The rect can change shape after the brush was made (layout, a new
  // surface size): the stamp follows it, one stroke at a time.
  if (brush_.empty() || std::fabs(PixelAspect() - stampAspect_) > 1e-3f * stampAspect_) BuildBrush();
  EndStroke();
  PushUndo();
  if (lockArea) CreateAreaLockMask(static_cast<int>(std::floor(px.x)), static_cast<int>(std::floor(px.y)));
  OpenStroke();
  stroking_ = true;
  last_ = px;
  carry_ = 0.0f;
  AddStamp(px);
  CompositePending();
}

// Stamps every `spacing` pixels along the segment from the last point. The
// distance since the last stamp carries over, so the spacing stays even
// however the pointer samples fall.
void TouchPaint::ContinueStroke(Vec2 px) {
  TakeBufferWrites();  // ends a running stroke: the picture under it changed
  if (!stroking_) {
    BeginStroke(px);
    return;
  }
  const float spacing = std::max(1.0f, brushSize * std::clamp(brushSpacing, 0.02f, 2.0f));
  Vec2 d{px.x - last_.x, px.y - last_.y};
  float len = std::sqrt(d.x * d.x + d.y * d.y);
  if (!(len > 0.0f)) return;
  float t = spacing - carry_;  // distance along the segment of the next stamp
  // Nothing changes the settings between these stamps: the first one checks.
  for (bool settled = false; t <= len; settled = true) {
    AddStamp({last_.x + d.x * (t / len), last_.y + d.y * (t / len)}, settled);
    t += spacing;
  }
  carry_ = len - (t - spacing);
  last_ = px;
  CompositePending();
}

void TouchPaint::EndStroke() {
  if (!stroking_) return;
  stroking_ = false;
  CloseStroke();
}

void TouchPaint::StampAt(Vec2 px) {
  EnsureBuffer();
  TakeBufferWrites();
  if (brush_.empty()) BuildBrush();
  // Outside a stroke a stamp is a stroke of its own: laid over the picture
  // as it is.
  const bool lone = !stroking_;
  if (lone) OpenStroke();
  AddStamp(px);
  CompositePending();
  if (lone) CloseStroke();
}

// The stamp as the current useBrushAlpha rule reads the brush, with each
// row's span of non-zero coverage.
void TouchPaint::PrepareStamp() {
  stampStride_ = kStampPad + ((bw_ + 15) & ~15) + kStampPad;
  stamp_.assign(static_cast<size_t>(stampStride_) * bh_, 0);
  for (int y = 0; y < bh_; ++y)
    for (int x = 0; x < bw_; ++x) {
      const uint8_t b = brush_[static_cast<size_t>(y) * bw_ + x];
      stamp_[static_cast<size_t>(y) * stampStride_ + kStampPad + x] = useBrushAlpha ? b : (b ? 255 : 0);
    }
  stampInfo_.assign(static_cast<size_t>(bh_), StampRowInfo{});
  for (int y = 0; y < bh_; ++y) {
    const uint8_t* row = &stamp_[static_cast<size_t>(y) * stampStride_ + kStampPad];
    int x0 = 0, x1 = bw_;
    while (x0 < x1 && row[x0] == 0) ++x0;
    while (x1 > x0 && row[x1 - 1] == 0) --x1;
    // The row's longest run of full coverage (a stamp raises nothing under it further).
    Span best;
    for (int x = x0; x < x1;) {
      if (row[x] != 255) {
        ++x;
        continue;
      }
      int e = x;
      while (e < x1 && row[e] == 255) ++e;
      if (e - x > best.x1 - best.x0) best = {x, e};
      x = e;
    }
    stampInfo_[static_cast<size_t>(y)] = {x0, x1, best.x0, best.x1};
  }
  stampGeneration_ = brushGeneration_;
  stampBrushAlpha_ = useBrushAlpha;
}


// One stamp centred on px, queued: CompositePending lays the queued stamps
// row by row. Each pixel keeps the largest coverage any stamp of the stroke
// gave it (raw_). `settled`: a stamp of the same call came just before, so
// the stamp and the stroke's settings are known to be current.
void TouchPaint::AddStamp(Vec2 px, bool settled) {
  if (!settled) SettleStamp();
  ++stamps_;
  queue_.push_back({static_cast<int>(std::floor(px.x - bw_ * 0.5f + 0.5f)),
                    static_cast<int>(std::floor(px.y - bh_ * 0.5f + 0.5f))});
}

// The stamp made for the current brush, and a stroke open with the current
// settings.
void TouchPaint::SettleStamp() {
  if (stampGeneration_ != brushGeneration_ || stampBrushAlpha_ != useBrushAlpha) {
    CompositePending();  // queued stamps were laid out with the old stamp
    PrepareStamp();
  }
  if (!strokeOpen_) OpenStroke();
  if (!(CurrentKey() == strokeKey_)) {
    // New colour, blending or mask in the middle of a stroke: what was
    // painted so far stays, and the rest is a stroke of its own.
    CloseStroke();
    OpenStroke();
  }
}

// Copies the picture into base_ for the chunks of row y that [x0, x1)
// reaches and the stroke has not touched yet.
void TouchPaint::SnapshotBase(int y, int x0, int x1) {
  uint8_t* state = &baseValid_[static_cast<size_t>(y) * chunksPerRow_];
  const size_t row = static_cast<size_t>(y) * w_;
  const uint8_t* pix = texture_->Row(y);
  for (int c = x0 / kChunk, c1 = (x1 - 1) / kChunk; c <= c1; ++c) {
    if (state[c] != kChunkFresh) continue;
    state[c] = kChunkCopied;
    const int a = c * kChunk, b = std::min(w_, a + kChunk);
    std::memcpy(&base_[(row + a) * 4], pix + a * 4, static_cast<size_t>(b - a) * 4);
  }
}



// Lays the queued stamps and composites what they reached, row by row: a
// row's coverage is raised by every stamp reaching it and composited at
// once, while both are in cache. A pixel's result depends only on the
// picture the stroke found and its best coverage so far, so overlapping
// stamps never pile up and compositing again gives the same pixel.
void TouchPaint::CompositePending() {
  if (queue_.empty()) return;
  EnsureTexture();
  if (static_cast<int>(ones_.size()) != w_) ones_.assign(static_cast<size_t>(w_), 255);
  // Sorted by x0 for the row kernel's sliding window (a stroke's stamps come
  // sorted already, one way or the other).
  if (queue_.front().x0 > queue_.back().x0) std::reverse(queue_.begin(), queue_.end());
  if (!std::is_sorted(queue_.begin(), queue_.end(), [](const Queued& l, const Queued& r) { return l.x0 < r.x0; }))
    std::sort(queue_.begin(), queue_.end(), [](const Queued& l, const Queued& r) { return l.x0 < r.x0; });
  int ylo = h_, yhi = 0;
  for (const Queued& q : queue_) {
    ylo = std::min(ylo, q.y0);
    yhi = std::max(yhi, q.y0 + bh_);
  }
  ylo = std::max(0, ylo);
  yhi = std::min(h_, yhi);
  paint::StampBatchRow row{};
  row.bw = bw_;
  row.bh = bh_;
  row.stride = stampStride_;
  row.stamp = stamp_.data() + kStampPad;
  const int nq = static_cast<int>(queue_.size());
  static_assert(kGateShut == paint::kGateClassShut && kGateOpen == paint::kGateClassOpen &&
                kGateMixed == paint::kGateClassMixed);
  static_assert(kChunk == paint::kRowChunk && kChunkFresh == paint::kStateFresh &&
                kChunkCopied == paint::kStateCopied && kChunkDone == paint::kStateDone &&
                kChunkClear == paint::kStateClear);
  const paint::PaintKernels& kern = *kernels_;
  const StrokeKey& k = strokeKey_;
  const paint::PaintColor colour{k.r, k.g, k.b, k.a, k.additive, k.onBlack};
  const bool patterned = k.pattern != nullptr;
  const bool takesStamps = kern.rowTakesStamps(colour);
  // For that kernel, each stamp's x0 and the address of its row 0 less x0
  // and less its y0 rows (row y of the surface reads its stamp row at
  // that + y rows + x; unsigned arithmetic, so the steps may wrap), then
  // room for one row's list.
  const size_t listSize = queue_.size() + paint::kStampListPad;
  if (takesStamps) {
    rowStampX_.assign(2 * listSize, std::numeric_limits<int>::max());
    rowStampAt_.resize(2 * listSize);
    for (size_t j = 0; j < queue_.size(); ++j) {
      rowStampX_[j] = queue_[j].x0;
      rowStampAt_[j] = reinterpret_cast<uintptr_t>(row.stamp) - static_cast<uintptr_t>(static_cast<intptr_t>(queue_[j].x0)) -
                       static_cast<uintptr_t>(static_cast<intptr_t>(queue_[j].y0) * stampStride_);
    }
  }
  int* const rowX = rowStampX_.data() + listSize;
  uintptr_t* const rowAt = rowStampAt_.data() + listSize;
  // The rows' stamp scratch: 32-byte aligned at x = 0, with room for a
  // stamp's blocks past either edge (ScatterStamps*).
  const size_t accMargin = static_cast<size_t>((bw_ + 63 + 31) & ~31);
  const size_t accNeed = accMargin + static_cast<size_t>((w_ + 31) & ~31) + static_cast<size_t>(bw_) + 128 + 32;
  if (rowAcc_.size() < accNeed) rowAcc_.assign(accNeed, 0);
  uint8_t* acc = rowAcc_.data() + accMargin;
  acc += (32 - reinterpret_cast<uintptr_t>(acc) % 32) % 32;
  // Runs of neighbouring stamps on the same row offset (a flat stroke's
  // sample is one or a few): they share each row's spans, so a row looks at
  // a run once, not at each of its stamps.
  groups_.clear();
  for (int k = 0; k < nq; ++k) {
    if (groups_.empty() || queue_[static_cast<size_t>(k)].y0 != groups_.back().y0) {
      groups_.push_back({k, k + 1, queue_[static_cast<size_t>(k)].y0, 0});
    } else {
      Group& g = groups_.back();
      g.maxGap = std::max(g.maxGap, queue_[static_cast<size_t>(k)].x0 - queue_[static_cast<size_t>(k - 1)].x0);
      g.k1 = k + 1;
    }
  }
  int painted0 = h_, painted1 = 0;  // the rows painted
  // Rows go to the row kernel in batches (its set-up once a batch).
  constexpr int kRowBatch = 32;
  paint::PaintRow batch[kRowBatch];
  int nBatch = 0;
  auto flush = [&]() {
    if (nBatch > 0) kern.paintRows(batch, nBatch, colour);
    nBatch = 0;
  };
  // The loop's inputs in locals: it stores ints and pointers (spans, the
  // batch), which could alias the component's members and reload them.
  const int bh = bh_, w = w_, cpr = chunksPerRow_, stride = stampStride_;
  const StampRowInfo* const info = stampInfo_.data();
  const Queued* const qd = queue_.data();
  const Group* const gd = groups_.data();
  const int ng = static_cast<int>(groups_.size());
  Span* const spans = stroke_.rows.data();
  uint8_t* const rawD = raw_.data();
  uint8_t* const baseD = base_.data();
  uint8_t* const stateD = baseValid_.data();
  // The stroke's gate is mask & lock in one (PrepareGate).
  const bool openGate = !k.useMask && !k.useLock;
  const uint8_t* const gateD = openGate ? ones_.data() : gate_.data();
  const uint8_t* const gateClassD = openGate ? nullptr : gateClass_.data();
  const int* const sampleX = rowStampX_.data();
  const uintptr_t* const sampleAt = rowStampAt_.data();
  Texture& tex = *texture_;
  // The groups in the order their rows begin: those reaching row y are
  // order[e0, e1), as every group reaches bh rows and they leave in the
  // order they came. So a row looks at the groups between the first and the
  // last of those in the list (all of them, for a straight segment), not at
  // every group of the sample. Ties may come in any order (groups of one y0
  // enter and leave the sweep together), so the sort is an in-place one: a
  // stable sort would take a buffer from the heap every pointer sample.
  groupOrder_.resize(static_cast<size_t>(ng));
  std::iota(groupOrder_.begin(), groupOrder_.end(), 0);
  std::sort(groupOrder_.begin(), groupOrder_.end(), [gd](int l, int r) { return gd[l].y0 < gd[r].y0; });
  const int* const order = groupOrder_.data();
  int e0 = 0, e1 = 0;
  for (int y = ylo; y < yhi; ++y) {
    while (e1 < ng && gd[order[e1]].y0 <= y) ++e1;
    while (e0 < e1 && gd[order[e0]].y0 + bh <= y) ++e0;
    // The groups reaching the row are gCount of the list's [gFirst, gLast]
    // (a run of it when there are gLast - gFirst + 1 of them).
    const int gCount = e1 - e0;
    int gFirst = ng, gLast = -1;
    for (int i = e0; i < e1; ++i) {
      gFirst = std::min(gFirst, order[i]);
      gLast = std::max(gLast, order[i]);
    }
    int xs = w, xe = 0;
    // The longest run of full coverage the stamps' own full runs join into
    // (in x order, each one reaching the run so far extends it).
    int f0 = 0, f1 = 0, c0 = 0, c1 = 0;
    auto join = [&](int a, int b) {
      if (a <= c1 && c1 > c0) {
        c1 = std::max(c1, b);
      } else {
        c0 = a;
        c1 = b;
      }
      if (c1 - c0 > f1 - f0) f0 = c0, f1 = c1;
    };
    int sx0 = bw_, sx1 = 0;  // the union of their stamp rows' non-zero columns
    for (int gi = gFirst; gi <= gLast; ++gi) {
      const Group& g = gd[gi];
      const unsigned sy = static_cast<unsigned>(y - g.y0);
      if (sy >= static_cast<unsigned>(bh)) continue;
      const StampRowInfo r = info[sy];
      if (r.x1 <= r.x0) continue;
      sx0 = std::min(sx0, r.x0);
      sx1 = std::max(sx1, r.x1);
      const int first = qd[g.k0].x0, last = qd[g.k1 - 1].x0;
      xs = std::min(xs, first + r.x0);
      xe = std::max(xe, last + r.x1);
      if (r.f1 <= r.f0) continue;
      if (g.maxGap <= r.f1 - r.f0) {
        join(first + r.f0, last + r.f1);  // the run's full runs touch or overlap
      } else {
        for (int j = g.k0; j < g.k1; ++j) join(qd[j].x0 + r.f0, qd[j].x0 + r.f1);
      }
    }
    xs = std::max(0, xs);
    xe = std::min(w, xe);
    if (xs >= xe) continue;
    f1 = std::min(f1, xe);  // a run past the surface edge must not spill into the next row
    spans[y].Take(xs, xe);  // the stroke's span of the row (its rows: after the loop)
    painted0 = std::min(painted0, y);
    painted1 = y + 1;
    if (patterned) {
      row.raw = rawD + static_cast<size_t>(y) * w;
      row.xs = xs;
      row.xe = xe;
      row.y = y;
      row.f0 = f0;
      row.f1 = f1;
      kern.maxStampsRow(row, queue_.data(), nq);
      CompositeSpan(y, xs, xe);
      continue;
    }
    // The row's stamps for a kernel that takes their max: a run of the
    // sample's list when the groups reaching the row are neighbours in it
    // (a stamp whose row here is empty reads zeros), else a list of their own
    // (the groups follow the queue's x0 order).
    const int* listX = rowX;
    const uintptr_t* listAt = rowAt;
    int nRow = 0;
    // A row whose stamps or their max go to the one-row scratch is painted
    // before the next row fills it; others wait for a batch.
    const bool ownScratch = !takesStamps || gCount != gLast - gFirst + 1;
    if (ownScratch) flush();
    if (takesStamps && gCount == gLast - gFirst + 1) {
      const int j0 = gd[gFirst].k0;
      listX = sampleX + j0;
      listAt = sampleAt + j0;
      nRow = gd[gLast].k1 - j0;
    } else if (takesStamps) {
      for (int gi = gFirst; gi <= gLast; ++gi) {
        const Group& g = gd[gi];
        const unsigned sy = static_cast<unsigned>(y - g.y0);
        if (sy >= static_cast<unsigned>(bh) || info[sy].x1 <= info[sy].x0) continue;
        for (int j = g.k0; j < g.k1; ++j, ++nRow) {
          rowX[nRow] = sampleX[j];
          rowAt[nRow] = sampleAt[j];
        }
      }
      std::fill_n(rowX + nRow, paint::kStampListPad, std::numeric_limits<int>::max());
    } else {
      // The row's stamps into the scratch, over the chunks the row reads.
      const int cfirst = xs / kChunk, clast = (xe - 1) / kChunk;
      std::memset(acc + cfirst * kChunk, 0, static_cast<size_t>(clast - cfirst + 1) * kChunk);
      for (int gi = gFirst; gi <= gLast; ++gi) {
        const Group& g = gd[gi];
        const unsigned sy = static_cast<unsigned>(y - g.y0);
        if (sy >= static_cast<unsigned>(bh)) continue;
        const StampRowInfo r = info[sy];
        if (r.x1 <= r.x0) continue;
        kern.scatterStamps(acc, row.stamp + static_cast<size_t>(sy) * stride, r.x0, r.x1 - r.x0, qd + g.k0, g.k1 - g.k0, w);
      }
    }
    const size_t at = static_cast<size_t>(y) * w;
    paint::PaintRow& pr = batch[nBatch++];
    pr.raw = rawD + at;
    pr.pix = tex.MutableRow(y);
    pr.base = baseD + at * 4;
    pr.gate = openGate ? gateD : gateD + at;
    pr.state = stateD + static_cast<size_t>(y) * cpr;
    pr.gateClass = openGate ? nullptr : gateClassD + static_cast<size_t>(y) * cpr;
    pr.acc = acc;
    pr.stampX = listX;
    pr.stampAt = listAt;
    pr.stampRow = static_cast<uintptr_t>(static_cast<intptr_t>(y) * stride);
    pr.nStamps = nRow;
    pr.sx0 = sx0;
    pr.sx1 = sx1;
    pr.w = w;
    pr.xs = xs;
    pr.xe = xe;
    pr.f0 = f0;
    pr.f1 = f1;
    if (ownScratch || nBatch == kRowBatch) flush();
  }
  flush();
  queue_.clear();
  if (painted1 > painted0) {
    stroke_.TakeRows(painted0, painted1);
    dirtyRows_.begin = dirtyRows_.Empty() ? painted0 : std::min(dirtyRows_.begin, painted0);
    dirtyRows_.end = std::max(dirtyRows_.end, painted1);
  }
}

// Composites [x0, x1) of row y from the stroke's snapshot and its coverage,
// with a pattern tinting the colour per pixel (rare: no fast path).
void TouchPaint::CompositeSpan(int y, int x0, int x1) {
  const StrokeKey& k = strokeKey_;
  const paint::PaintColor p{k.r, k.g, k.b, k.a, k.additive, k.onBlack};
  const size_t row = static_cast<size_t>(y) * w_;
  SnapshotBase(y, x0, x1);
  uint8_t* pix = texture_->MutableRow(y);
  for (int x = x0; x < x1; ++x) {
    const size_t at = row + x;
    const uint8_t* t = patternBytes_.data() + (static_cast<size_t>(y % ph_) * pw_ + x % pw_) * 4;
    uint32_t a = raw_[at];
    if (p.a != 255) a = paint::Div255(a * p.a);
    if (k.useMask || k.useLock) a = paint::Div255(a * gate_[at]);
    uint32_t src;
    std::memcpy(&src, &base_[at * 4], 4);
    const uint32_t out = paint::BlendPixel(src, a, paint::Div255(t[0] * p.r), paint::Div255(t[1] * p.g), paint::Div255(t[2] * p.b), p);
    std::memcpy(pix + x * 4, &out, 4);
  }
}

// [SECTION] Texture

void TouchPaint::UpdateTexture() {
  if (pixels_.empty()) return;
  if (textureNeedsUpdate) {
    // The buffer was rewritten from outside: a running stroke must not
    // composite later stamps from the picture it began on.
    textureNeedsUpdate = false;  // first: ending the stroke reads the texture
    EndStroke();
    CloseStroke();
    EnsureTexture();
    texture_->SetPixelBytes(0, 0, w_, h_, pixels_);
    dirtyRows_ = {};
    stale_.Clear();
  } else if (!dirtyRows_.Empty()) {
    // Strokes wrote these rows into the texture itself.
    texture_->MarkRowsChanged(dirtyRows_.begin, dirtyRows_.end);
    dirtyRows_ = {};
  } else {
    return;
  }
  texture_->Apply();
}

std::vector<uint8_t>& TouchPaint::pixels() {
  SyncBuffer();
  return pixels_;
}

// The texture holds the painting; the buffer takes the spans strokes
// changed since it was last brought up to date. Not while it holds writes
// from outside (textureNeedsUpdate): then it is the newer of the two.
void TouchPaint::SyncBuffer() {
  if (textureNeedsUpdate || pixels_.empty()) return;
  EnsureTexture();
  // Closed strokes' spans, then the running one's (kept: it may grow).
  for (const RowSpans* spans : {&stale_, &stroke_}) {
    for (int y = spans->y0; y < spans->y1; ++y) {
      const Span sp = spans->rows[static_cast<size_t>(y)];
      if (sp.Empty()) continue;
      std::memcpy(&pixels_[(static_cast<size_t>(y) * w_ + sp.x0) * 4], texture_->Row(y) + sp.x0 * 4,
                  static_cast<size_t>(sp.x1 - sp.x0) * 4);
    }
  }
  stale_.Clear();
}

// Writes to the buffer flagged by textureNeedsUpdate reach the texture
// before anything paints on it.
void TouchPaint::TakeBufferWrites() {
  if (textureNeedsUpdate) UpdateTexture();
}

// The texture is the painting's storage, of the surface's size. One resized
// or dropped from outside is made the surface's size again from the buffer
// (what strokes painted since the buffer was last brought up to date is lost).
void TouchPaint::EnsureTexture() {
  if (texture_ && texture_->Width() == w_ && texture_->Height() == h_) return;
  if (!texture_) {
    texture_ = Texture::Create(w_, h_);
  } else {
    LOG_ERROR("TouchPaint on \"" << (gameObject() ? gameObject()->Path() : std::string("?")) << "\": its texture became "
              << texture_->Width() << "x" << texture_->Height() << " from outside; painting goes on at " << w_ << "x"
              << h_ << " from the buffer");
    texture_->Resize(w_, h_);
  }
  texture_->SetPixelBytes(0, 0, w_, h_, pixels_);
  texture_->Apply();
  stale_.Clear();
}

// [SECTION] Pointer

bool TouchPaint::PointerToSurface(Vec2 screen, Vec2& px, float grow) const {
  auto* rt = GetComponent<RectTransform>();
  if (!rt) return false;
  Vec2 local;
  if (!rt->ScreenPointToLocal(screen, local)) return false;
  Rect r = rt->rect();
  if (r.width <= 0 || r.height <= 0) return false;
  px = {(local.x - r.x) / r.width * w_, (local.y - r.y) / r.height * h_};
  return px.x >= -grow && px.y >= -grow && px.x <= w_ + grow && px.y <= h_ + grow;
}

void TouchPaint::Update() {
  if (!drawEnabled && !stroking_ && !textureNeedsUpdate) return;
  if (drawEnabled && !pixels_.empty()) {
    const ui::InputState& in = ui::Input();
    Vec2 px;
    // Up and down again within one frame (a release and the next press, a
    // quick tap on a button beside the painting): the stroke ends where it
    // was last sampled. The pointer's position is the new press's now, and
    // continuing to it would draw a line from this stroke to that press.
    if (stroking_ && in.wentUp && in.wentDown) EndStroke();
    if (in.wentDown && !stroking_) {
      if (PointerToSurface(in.pointerPosition, px, brushSize * 0.5f)) BeginStroke(px);
    } else if (stroking_ && PointerToSurface(in.pointerPosition, px, 1e9f)) {
      ContinueStroke(px);
    }
    if (stroking_ && !in.pointerDown) EndStroke();
  }
  UpdateTexture();
}

void TouchPaint::OnDisable() { EndStroke(); }

void RegisterPaintComponents() {
  RegisterComponent<TouchPaint>();
  RegisterComponent<PaintDemo>();
}

}  // namespace eng
