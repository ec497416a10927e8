#include "engine/paint/touch_paint.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <numeric>

#include "engine/core/class_info.h"
#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/paint/demo/paint_demo.h"
#include "engine/paint/register.h"
#include "engine/render/png.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// AVX2 paths are built for every x86 target and chosen at run time.
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define ENG_PAINT_X86 1
#include <immintrin.h>
#endif

namespace eng {

namespace {

constexpr int kMaxSurface = 4096;
constexpr int kMaxBrush = 1024;

// x / 255 rounded, for x in 0..255*255.
inline uint32_t Div255(uint32_t x) { return (x + 128 + ((x + 128) >> 8)) >> 8; }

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

namespace {

// [SECTION] Stamping
// One row y of a batch of stamps: raw[x] = max(raw[x], stamp_k[x - x0_k])
// for x in [xs, xe), over the stamps k (q[k].x0, q[k].y0: each one's
// lower-left pixel, sorted by x0) whose rows reach y. The row is walked in
// blocks; a block takes the max of every stamp overlapping it (a sliding
// window over the sorted list), then meets raw once: one load and one
// store per block however many stamps overlap, and no stamp's store feeds
// the next stamp's load. Blocks inside [f0, f1), a run some stamp covers
// fully, are set to full coverage without reading the stamps.
// Each stamp row (`stamp` points at column 0 of row 0, rows `stride` bytes
// apart) has kStampPad (>= the block) zero bytes before column 0 and at
// least that many after column bw - 1, so a block load reaching past the
// brush reads zeros.
struct StampBatchRow {
  uint8_t* raw;  // the surface row's coverage
  int xs, xe, y, f0, f1;
  int bw, bh, stride;
  const uint8_t* stamp;
};

template <class Q>
void MaxStampsRowPortable(const StampBatchRow& b, const Q* q, int n) {
  uint8_t* r = b.raw;
  int lo = 0, hi = 0;
  for (int bx = b.xs; bx < b.xe; bx += 16) {
    if (bx >= b.f0 && bx + 16 <= b.f1) {
      std::memset(r + bx, 255, 16);
      continue;
    }
    while (lo < n && q[lo].x0 + b.bw <= bx) ++lo;
    while (hi < n && q[hi].x0 < bx + 16) ++hi;
    const int len = std::min(16, b.xe - bx);
#if defined(__SSE2__)
    __m128i acc = _mm_setzero_si128();
    for (int j = lo; j < hi; ++j) {
      const unsigned sy = static_cast<unsigned>(b.y - q[j].y0);
      if (sy >= static_cast<unsigned>(b.bh)) continue;
      acc = _mm_max_epu8(acc, _mm_loadu_si128(reinterpret_cast<const __m128i*>(
                                  b.stamp + static_cast<size_t>(sy) * b.stride + (bx - q[j].x0))));
    }
    if (len == 16) {
      __m128i* d = reinterpret_cast<__m128i*>(r + bx);
      _mm_storeu_si128(d, _mm_max_epu8(_mm_loadu_si128(d), acc));
      continue;
    }
    alignas(16) uint8_t t[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(t), acc);
#else
    uint8_t t[16] = {};
    for (int j = lo; j < hi; ++j) {
      const unsigned sy = static_cast<unsigned>(b.y - q[j].y0);
      if (sy >= static_cast<unsigned>(b.bh)) continue;
      const uint8_t* s = b.stamp + static_cast<size_t>(sy) * b.stride + (bx - q[j].x0);
      for (int i = 0; i < 16; ++i) t[i] = std::max(t[i], s[i]);
    }
#endif
    for (int i = 0; i < len; ++i) r[bx + i] = std::max(r[bx + i], t[i]);
  }
}

#if defined(ENG_PAINT_X86)
template <class Q>
__attribute__((target("avx2"))) void MaxStampsRowAvx2(const StampBatchRow& b, const Q* q, int n) {
  uint8_t* raw = b.raw;
  int lo = 0, hi = 0;
  const __m256i full = _mm256_set1_epi8(-1);
  for (int bx = b.xs; bx < b.xe; bx += 32) {
    if (bx >= b.f0 && bx + 32 <= b.f1) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(raw + bx), full);
      continue;
    }
    while (lo < n && q[lo].x0 + b.bw <= bx) ++lo;
    while (hi < n && q[hi].x0 < bx + 32) ++hi;
    __m256i acc = _mm256_setzero_si256();
    for (int j = lo; j < hi; ++j) {
      const unsigned sy = static_cast<unsigned>(b.y - q[j].y0);
      if (sy >= static_cast<unsigned>(b.bh)) continue;
      acc = _mm256_max_epu8(acc, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(
                                     b.stamp + static_cast<size_t>(sy) * b.stride + (bx - q[j].x0))));
    }
    uint8_t* d = raw + bx;
    if (b.xe - bx >= 32) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d),
                          _mm256_max_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(d)), acc));
    } else {
      alignas(32) uint8_t t[32];
      _mm256_store_si256(reinterpret_cast<__m256i*>(t), acc);
      for (int i = 0; i < b.xe - bx; ++i) d[i] = std::max(d[i], t[i]);
    }
  }
}

// SLUSH_PAINT_NO_AVX2 set (read once): the SSE2 paths even on AVX2
// machines, to check that both give the same pixels.
bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2") && !std::getenv("SLUSH_PAINT_NO_AVX2");
  return has;
}
#endif

template <class Q>
void MaxStampsRowBest(const StampBatchRow& b, const Q* q, int n) {
#if defined(ENG_PAINT_X86)
  if (HasAvx2()) {
    MaxStampsRowAvx2(b, q, n);
    return;
  }
#endif
  MaxStampsRowPortable(b, q, n);
}

}  // namespace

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


namespace {

// [SECTION] Compositing
// Colour c with coverage a (0..255) over the source pixel s (straight alpha):
//   coverage  a = raw x colour alpha x mask x lock (each step x / 255 rounded;
//             the lock is 0 or 255, so mask x lock is mask & lock)
//   replace   outA = a + sA (1 - a); out = (c a + s sA (1 - a)) / outA,
//             weights out of 255 x 255 (a pixel with sA = 0, or a = 255,
//             takes c exactly)
//   additive  out = s + c a, every channel, clamped
// Pixels with a = 0 keep the source; so do opaque black ones when
// drawOnBlack is off. Pixels are handled as 32-bit words, R in the low byte
// (every target is little-endian).
static_assert(std::endian::native == std::endian::little, "pixels are read as little-endian words");

struct PaintColor {
  uint32_t r, g, b, a;
  bool additive, onBlack;
};

inline uint32_t BlendPixel(uint32_t src, uint32_t a, uint32_t cr, uint32_t cg, uint32_t cb, const PaintColor& p) {
  const uint32_t sr = src & 255, sg = (src >> 8) & 255, sb = (src >> 16) & 255, sa = src >> 24;
  if (a == 0 || (!p.onBlack && src == 0xFF000000u)) return src;
  if (p.additive) {
    return std::min<uint32_t>(255, sr + Div255(cr * a)) | std::min<uint32_t>(255, sg + Div255(cg * a)) << 8 |
           std::min<uint32_t>(255, sb + Div255(cb * a)) << 16 | std::min<uint32_t>(255, sa + a) << 24;
  }
  const uint32_t ws = sa * (255 - a), wc = a * 255, sum = ws + wc;
  const float inv = 1.0f / static_cast<float>(sum);
  auto ch = [&](uint32_t c, uint32_t s) { return static_cast<uint32_t>(static_cast<float>(c * wc + s * ws) * inv + 0.5f); };
  return ch(cr, sr) | ch(cg, sg) << 8 | ch(cb, sb) << 16 | Div255(sum) << 24;
}

// One row: dst[i] = base[i] under coverage from raw[i], gated by gate[i]
// (the stroke's mask & lock, PrepareGate).
//
// Eight pixels at a time in 16-bit lanes (one lane a channel). Where the
// source is transparent or opaque, or the coverage is 0 or full, the "over"
// above needs no division: with sA = 255 the weights sum to 255 x 255 and
//   out = (c a + s (255 - a)) / 255   (alpha: 255),
// with sA = 0 the colour is c and the alpha (255 a + 0) / 255 = a; the same
// lane formula gives both once the colour lanes of transparent pixels take
// c. Those groups run without a branch per pixel and give exactly what the
// division gives (x / 255 never lies on a half, so both round alike). A
// group with a translucent source under partial coverage (the soft rim of
// one stroke under another) takes the division pixel by pixel.
template <bool kAdditive, bool kOnBlack>
void CompositeRowT(const uint8_t* base, const uint8_t* raw, const uint8_t* gate, uint8_t* dst, int n,
                   const PaintColor& p) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128(), k128 = _mm_set1_epi16(128), k255 = _mm_set1_epi16(255);
  // x / 255 rounded, for x in 0..255 x 255: ((x + 128) 257) >> 16.
  const __m128i k257 = _mm_set1_epi16(257);
  auto div255 = [&](__m128i x) { return _mm_mulhi_epu16(_mm_add_epi16(x, k128), k257); };
  const __m128i c = _mm_setr_epi16(static_cast<short>(p.r), static_cast<short>(p.g), static_cast<short>(p.b), 255,
                                   static_cast<short>(p.r), static_cast<short>(p.g), static_cast<short>(p.b), 255);
  const __m128i colourLanes = _mm_setr_epi16(-1, -1, -1, 0, -1, -1, -1, 0);
  const __m128i black = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128i colA = _mm_set1_epi16(static_cast<short>(p.a));
  const __m128i alphaBits = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128i midAlpha = _mm_set1_epi32(static_cast<int>(0xFE000000u)), alphaOne = _mm_set1_epi32(0x01000000);
  const __m128i colour = _mm_set1_epi32(static_cast<int>(p.r | p.g << 8 | p.b << 16));
  const __m128i one32 = _mm_set1_epi32(1), byte32 = _mm_set1_epi32(255);
  const __m128 half = _mm_set1_ps(0.5f);
  const __m128 cf[3] = {_mm_set1_ps(static_cast<float>(p.r)), _mm_set1_ps(static_cast<float>(p.g)),
                        _mm_set1_ps(static_cast<float>(p.b))};
  for (; i + 8 <= n; i += 8) {
    __m128i a = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(raw + i)), zero);
    if (p.a != 255) a = div255(_mm_mullo_epi16(a, colA));
    const __m128i g8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(gate + i));
    a = div255(_mm_mullo_epi16(a, _mm_unpacklo_epi8(g8, zero)));
    const __m128i w0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + 4 * i));
    const __m128i w1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + 4 * i + 16));
    if (!kAdditive) {
      if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(_mm_or_si128(w0, w1), alphaBits), zero)) == 0xFFFF) {
        // Every source transparent (a fresh surface): the colour itself at
        // alpha a; a = 0 keeps the source.
        const __m128i a0 = _mm_unpacklo_epi16(a, zero), a1 = _mm_unpackhi_epi16(a, zero);
        const __m128i k0 = _mm_cmpeq_epi32(a0, zero), k1 = _mm_cmpeq_epi32(a1, zero);
        const __m128i o0 = _mm_or_si128(_mm_slli_epi32(a0, 24), colour), o1 = _mm_or_si128(_mm_slli_epi32(a1, 24), colour);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i),
                         _mm_or_si128(_mm_and_si128(k0, w0), _mm_andnot_si128(k0, o0)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i + 16),
                         _mm_or_si128(_mm_and_si128(k1, w1), _mm_andnot_si128(k1, o1)));
        continue;
      }
    }
    // Translucent sources (alpha 1..254: alpha + 1 >= 2) need a closer look.
    const __m128i mid = _mm_and_si128(_mm_or_si128(_mm_add_epi32(w0, alphaOne), _mm_add_epi32(w1, alphaOne)), midAlpha);
    if (!kAdditive && _mm_movemask_epi8(_mm_cmpeq_epi32(mid, zero)) != 0xFFFF) {
      const __m128i sa = _mm_packs_epi32(_mm_srli_epi32(w0, 24), _mm_srli_epi32(w1, 24));
      const __m128i partial =
          _mm_and_si128(_mm_and_si128(_mm_cmpgt_epi16(sa, zero), _mm_cmplt_epi16(sa, k255)),
                        _mm_and_si128(_mm_cmpgt_epi16(a, zero), _mm_cmplt_epi16(a, k255)));
      if (_mm_movemask_epi8(partial)) {
        // The division, four pixels at a time in float (weights as above).
        const __m128i ws = _mm_mullo_epi16(sa, _mm_sub_epi16(k255, a)), wc = _mm_mullo_epi16(a, k255);
        const __m128i sum = _mm_add_epi16(ws, wc), outA = div255(sum);
        const __m128i aZero = _mm_cmpeq_epi16(a, zero);
        for (int h = 0; h < 2; ++h) {
          const __m128i w = h ? w1 : w0;
          auto wide = [&](__m128i v) { return h ? _mm_unpackhi_epi16(v, zero) : _mm_unpacklo_epi16(v, zero); };
          const __m128i sum32 = wide(sum);
          // sum is 0 only where a is 0, which keeps the source below.
          const __m128 inv = _mm_div_ps(_mm_set1_ps(1.0f), _mm_cvtepi32_ps(_mm_or_si128(
                                                                 sum32, _mm_and_si128(_mm_cmpeq_epi32(sum32, zero), one32))));
          const __m128 fws = _mm_cvtepi32_ps(wide(ws)), fwc = _mm_cvtepi32_ps(wide(wc));
          __m128i out = _mm_slli_epi32(wide(outA), 24);
          for (int ch = 0; ch < 3; ++ch) {
            const __m128 sc = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(w, 8 * ch), byte32));
            const __m128 v = _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(cf[ch], fwc), _mm_mul_ps(sc, fws)), inv), half);
            out = _mm_or_si128(out, _mm_slli_epi32(_mm_cvttps_epi32(v), 8 * ch));
          }
          __m128i keep = _mm_cmpeq_epi32(wide(aZero), _mm_set1_epi32(0xFFFF));  // a = 0, per word
          if (!kOnBlack) keep = _mm_or_si128(keep, _mm_cmpeq_epi32(w, black));
          _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i + 16 * h),
                           _mm_or_si128(_mm_and_si128(keep, w), _mm_andnot_si128(keep, out)));
        }
        continue;
      }
    }
    __m128i blk0 = zero, blk1 = zero;
    if (!kOnBlack) {
      blk0 = _mm_cmpeq_epi32(w0, black);
      blk1 = _mm_cmpeq_epi32(w1, black);
    }
    // Per pixel pair: four lanes of each pixel's coverage and keep flags.
    const __m128i t0 = _mm_unpacklo_epi16(a, a), t1 = _mm_unpackhi_epi16(a, a);
    // Opaque groups (painting over paint) need no transparent-source fix.
    const bool opaque =
        _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(_mm_and_si128(w0, w1), alphaBits), alphaBits)) == 0xFFFF;
    auto pair = [&](__m128i A, __m128i s, __m128i keepBlack) {
      __m128i r;
      if (kAdditive) {
        r = _mm_min_epi16(_mm_add_epi16(s, div255(_mm_mullo_epi16(c, A))), k255);
      } else {
        r = div255(_mm_add_epi16(_mm_mullo_epi16(c, A), _mm_mullo_epi16(s, _mm_sub_epi16(k255, A))));
        if (!opaque) {
          // Transparent sources take the colour itself.
          const __m128i sAlpha =
              _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
          const __m128i clear = _mm_and_si128(_mm_cmpeq_epi16(sAlpha, zero), colourLanes);
          r = _mm_or_si128(_mm_andnot_si128(clear, r), _mm_and_si128(clear, c));
        }
      }
      const __m128i keep = _mm_or_si128(_mm_cmpeq_epi16(A, zero), keepBlack);
      return _mm_or_si128(_mm_and_si128(keep, s), _mm_andnot_si128(keep, r));
    };
    const __m128i o0 = pair(_mm_unpacklo_epi32(t0, t0), _mm_unpacklo_epi8(w0, zero), _mm_unpacklo_epi32(blk0, blk0));
    const __m128i o1 = pair(_mm_unpackhi_epi32(t0, t0), _mm_unpackhi_epi8(w0, zero), _mm_unpackhi_epi32(blk0, blk0));
    const __m128i o2 = pair(_mm_unpacklo_epi32(t1, t1), _mm_unpacklo_epi8(w1, zero), _mm_unpacklo_epi32(blk1, blk1));
    const __m128i o3 = pair(_mm_unpackhi_epi32(t1, t1), _mm_unpackhi_epi8(w1, zero), _mm_unpackhi_epi32(blk1, blk1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i), _mm_packus_epi16(o0, o1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i + 16), _mm_packus_epi16(o2, o3));
  }
#elif defined(__GNUC__)
  typedef uint8_t V16b
 __attribute__((vector_size(16)));
  typedef uint8_t V8b __attribute__((vector_size(8)));
  typedef uint16_t V8h __attribute__((vector_size(16)));
  typedef uint32_t V4u __attribute__((vector_size(16)));
  const V16b z{};
  auto widen = [&](V8b v) {  // 8 bytes to 8 lanes
    V16b w;
    std::memcpy(&w, &v, 8);
    return reinterpret_cast<V8h>(__builtin_shufflevector(w, z, 0, 16, 1, 16, 2, 16, 3, 16, 4, 16, 5, 16, 6, 16, 7, 16));
  };
  auto lo = [&](V16b v) {
    return reinterpret_cast<V8h>(__builtin_shufflevector(v, z, 0, 16, 1, 16, 2, 16, 3, 16, 4, 16, 5, 16, 6, 16, 7, 16));
  };
  auto hi = [&](V16b v) {
    return reinterpret_cast<V8h>(
        __builtin_shufflevector(v, z, 8, 16, 9, 16, 10, 16, 11, 16, 12, 16, 13, 16, 14, 16, 15, 16));
  };
  auto narrow = [](V8h a, V8h b) {  // lanes hold 0..255
    return __builtin_shufflevector(reinterpret_cast<V16b>(a), reinterpret_cast<V16b>(b), 0, 2, 4, 6, 8, 10, 12, 14, 16,
                                   18, 20, 22, 24, 26, 28, 30);
  };
  auto div255 = [](V8h x) {
    x += 128;
    return (x + (x >> 8)) >> 8;
  };
  const V8h c{static_cast<uint16_t>(p.r), static_cast<uint16_t>(p.g), static_cast<uint16_t>(p.b), 255,
              static_cast<uint16_t>(p.r), static_cast<uint16_t>(p.g), static_cast<uint16_t>(p.b), 255};
  const V8h colourLanes{0xFFFF, 0xFFFF, 0xFFFF, 0, 0xFFFF, 0xFFFF, 0xFFFF, 0};
  const uint16_t colA = static_cast<uint16_t>(p.a);
  for (; i + 8 <= n; i += 8) {
    V8b rb, gb;
    std::memcpy(&rb, raw + i, 8);
    std::memcpy(&gb, gate + i, 8);
    V8h a = widen(rb);
    if (colA != 255) a = div255(a * colA);
    a = div255(a * widen(gb));
    V16b px[2];
    std::memcpy(px, base + 4 * i, 32);
    V4u w0, w1;
    std::memcpy(&w0, px, 16);
    std::memcpy(&w1, px + 1, 16);
    // Source alpha of the eight pixels: the high byte of each word.
    const V8h sa = __builtin_shufflevector(reinterpret_cast<V8h>(w0), reinterpret_cast<V8h>(w1), 1, 3, 5, 7, 9, 11,
                                           13, 15) >> 8;
    if (!kAdditive) {
      const V8h partial = reinterpret_cast<V8h>(static_cast<V8h>(sa - 1) < 254) &
                          reinterpret_cast<V8h>(static_cast<V8h>(a - 1) < 254);
      uint64_t any[2];
      std::memcpy(any, &partial, 16);
      if (any[0] | any[1]) {
        for (int k = 0; k < 8; ++k) {
          uint32_t src;
          std::memcpy(&src, base + 4 * (i + k), 4);
          const uint32_t out = BlendPixel(src, a[k], p.r, p.g, p.b, p);
          std::memcpy(dst + 4 * (i + k), &out, 4);
        }
        continue;
      }
    }
    V4u black0 = reinterpret_cast<V4u>(w0 == 0xFF000000u), black1 = reinterpret_cast<V4u>(w1 == 0xFF000000u);
    if (kOnBlack) black0 = black1 = V4u{};
    const V8h q[4] = {lo(px[0]), hi(px[0]), lo(px[1]), hi(px[1])};
    const V8h b0 = reinterpret_cast<V8h>(black0), b1 = reinterpret_cast<V8h>(black1);
    const V8h keepBlack[4] = {__builtin_shufflevector(b0, b0, 0, 0, 0, 0, 2, 2, 2, 2),
                              __builtin_shufflevector(b0, b0, 4, 4, 4, 4, 6, 6, 6, 6),
                              __builtin_shufflevector(b1, b1, 0, 0, 0, 0, 2, 2, 2, 2),
                              __builtin_shufflevector(b1, b1, 4, 4, 4, 4, 6, 6, 6, 6)};
    const V8h cov[4] = {__builtin_shufflevector(a, a, 0, 0, 0, 0, 1, 1, 1, 1),
                        __builtin_shufflevector(a, a, 2, 2, 2, 2, 3, 3, 3, 3),
                        __builtin_shufflevector(a, a, 4, 4, 4, 4, 5, 5, 5, 5),
                        __builtin_shufflevector(a, a, 6, 6, 6, 6, 7, 7, 7, 7)};
    V8h o[4];
    for (int k = 0; k < 4; ++k) {
      const V8h A = cov[k], s = q[k];
      V8h r;
      if (kAdditive) {
        r = s + div255(c * A);
        const V8h over = reinterpret_cast<V8h>(r > 255);
        r = (r & ~over) | (over & 255);
      } else {
        r = div255(c * A + s * static_cast<V8h>(255 - A));
        // Transparent sources take the colour itself.
        const V8h clear = reinterpret_cast<V8h>(__builtin_shufflevector(s, s, 3, 3, 3, 3, 7, 7, 7, 7) == 0) &
                          colourLanes;
        r = (r & ~clear) | (c & clear);
      }
      const V8h keep = reinterpret_cast<V8h>(A == 0) | keepBlack[k];
      o[k] = (s & keep) | (r & ~keep);
    }
    const V16b out0 = narrow(o[0], o[1]), out1 = narrow(o[2], o[3]);
    std::memcpy(dst + 4 * i, &out0, 16);
    std::memcpy(dst + 4 * i + 16, &out1, 16);
  }
#endif
  for (; i < n; ++i) {
    uint32_t a = raw[i];
    if (p.a != 255) a = Div255(a * p.a);
    a = Div255(a * gate[i]);
    uint32_t src;
    std::memcpy(&src, base + 4 * i, 4);
    const uint32_t out = BlendPixel(src, a, p.r, p.g, p.b, p);
    std::memcpy(dst + 4 * i, &out, 4);
  }
}

#if defined(ENG_PAINT_X86)
// Replace blending, eight pixels a step in 256-bit lanes, for machines with
// AVX2. The same arithmetic as CompositeRowT (so the same bytes), with the
// cases a stroke meets most taken whole: no coverage (the pixel keeps what
// it holds, which is its source), full coverage (the colour itself, opaque),
// transparent sources (the colour at alpha a) and sources that are each
// transparent or opaque (the lerp). A group with a translucent source under
// partial coverage goes to CompositeRowT for its division.
// Some of the eight pixels `w` has a translucent source (alpha 1..254)
// under partial coverage `a32` (1..254): the blend needs the division.
__attribute__((target("avx2"))) inline bool NeedsDivisionAvx2(__m256i w, __m256i a32) {
  const __m256i zero = _mm256_setzero_si256(), one32 = _mm256_set1_epi32(1), k254 = _mm256_set1_epi32(254);
  const __m256i sa = _mm256_srli_epi32(w, 24);
  const __m256i midS = _mm256_cmpgt_epi32(k254, _mm256_sub_epi32(sa, one32));  // sa - 1 in 0..253 (signed)
  const __m256i midA = _mm256_cmpgt_epi32(k254, _mm256_sub_epi32(a32, one32));
  return !_mm256_testz_si256(_mm256_and_si256(_mm256_cmpgt_epi32(sa, zero), midS),
                             _mm256_and_si256(_mm256_cmpgt_epi32(a32, zero), midA));
}

// Eight pixels `w` (straight alpha) under coverage `a32` (one per 32-bit
// lane) of colour `c` (16-bit lanes R G B 255, twice; `colour` the same as
// packed words without alpha): (c a + s (255 - a)) / 255 per channel,
// rounded as ((x + 128) 257) >> 16; transparent sources take the colour
// itself in their colour channels; the `keep` lanes stay `w`.
__attribute__((target("avx2"))) inline __m256i OverAvx2(__m256i c, __m256i colour, __m256i a32, __m256i w,
                                                        __m256i keep) {
  const __m256i zero = _mm256_setzero_si256(), k128 = _mm256_set1_epi16(128), k257 = _mm256_set1_epi16(257),
                k255 = _mm256_set1_epi16(255), alphaBits = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i a2 = _mm256_or_si256(a32, _mm256_slli_epi32(a32, 16));
  const __m256i aLo = _mm256_unpacklo_epi32(a2, a2), aHi = _mm256_unpackhi_epi32(a2, a2);
  const __m256i sLo = _mm256_unpacklo_epi8(w, zero), sHi = _mm256_unpackhi_epi8(w, zero);
  const __m256i xLo = _mm256_add_epi16(_mm256_mullo_epi16(c, aLo), _mm256_mullo_epi16(sLo, _mm256_sub_epi16(k255, aLo)));
  const __m256i xHi = _mm256_add_epi16(_mm256_mullo_epi16(c, aHi), _mm256_mullo_epi16(sHi, _mm256_sub_epi16(k255, aHi)));
  __m256i r = _mm256_packus_epi16(_mm256_mulhi_epu16(_mm256_add_epi16(xLo, k128), k257),
                                  _mm256_mulhi_epu16(_mm256_add_epi16(xHi, k128), k257));
  const __m256i clear = _mm256_cmpeq_epi32(_mm256_and_si256(w, alphaBits), zero);
  r = _mm256_blendv_epi8(r, _mm256_or_si256(colour, _mm256_and_si256(r, alphaBits)), clear);
  return _mm256_blendv_epi8(r, w, keep);
}

template <bool kOnBlack>
__attribute__((target("avx2"))) void CompositeRowAvx2(const uint8_t* base, const uint8_t* raw, const uint8_t* gate,
                                                      uint8_t* dst, int n, const PaintColor& p) {
  const __m128i zero8 = _mm_setzero_si128(), ones8 = _mm_set1_epi8(-1), k128x = _mm_set1_epi16(128),
                k257x = _mm_set1_epi16(257), colAx = _mm_set1_epi16(static_cast<short>(p.a));
  const __m256i zero = _mm256_setzero_si256();
  const __m256i alphaBits = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i colour = _mm256_set1_epi32(static_cast<int>(p.r | p.g << 8 | p.b << 16));
  const __m256i solid = _mm256_or_si256(colour, alphaBits);
  const __m256i c = _mm256_set1_epi64x(static_cast<long long>(static_cast<uint64_t>(p.r) | static_cast<uint64_t>(p.g) << 16 |
                                                              static_cast<uint64_t>(p.b) << 32 | uint64_t{255} << 48));
  const __m256i ones = _mm256_set1_epi8(-1);
  int i = 0;
  while (i + 8 <= n) {
    if (i + 32 <= n) {
      // 32 pixels at once where the stroke's coverage is all zero (nothing
      // changes) or all full under an open gate (the colour, opaque).
      const __m256i raw32 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(raw + i));
      if (_mm256_testz_si256(raw32, raw32)) {
        i += 32;
        continue;
      }
      if (p.a == 255) {
        const __m256i gate32 = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(gate + i)), raw32);
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(gate32, ones)) == -1) {
          for (int q = 0; q < 4; ++q) {
            __m256i* out = reinterpret_cast<__m256i*>(dst + 4 * i + 32 * q);
            if (kOnBlack) {
              _mm256_storeu_si256(out, solid);
            } else {
              const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + 4 * i + 32 * q));
              _mm256_storeu_si256(out, _mm256_blendv_epi8(solid, w, _mm256_cmpeq_epi32(w, alphaBits)));
            }
          }
          i += 32;
          continue;
        }
      }
    }
    const int g = i;  // this group of eight
    i += 8;
    const __m128i raw8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(raw + g));
    const __m128i g8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(gate + g));
    __m128i a8 = raw8;
    const bool fullGate = (_mm_movemask_epi8(_mm_cmpeq_epi8(g8, ones8)) & 0xFF) == 0xFF;
    if (p.a != 255 || !fullGate) {
      __m128i a = _mm_unpacklo_epi8(raw8, zero8);
      if (p.a != 255) a = _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(a, colAx), k128x), k257x);
      if (!fullGate) a = _mm_mulhi_epu16(_mm_add_epi16(_mm_mullo_epi16(a, _mm_unpacklo_epi8(g8, zero8)), k128x), k257x);
      a8 = _mm_packus_epi16(a, a);
    }
    if ((_mm_movemask_epi8(_mm_cmpeq_epi8(a8, zero8)) & 0xFF) == 0xFF) continue;  // keeps its source
    const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + 4 * g));
    __m256i* out = reinterpret_cast<__m256i*>(dst + 4 * g);
    const __m256i blk = kOnBlack ? zero : _mm256_cmpeq_epi32(w, alphaBits);
    if ((_mm_movemask_epi8(_mm_cmpeq_epi8(a8, ones8)) & 0xFF) == 0xFF) {
      _mm256_storeu_si256(out, kOnBlack ? solid : _mm256_blendv_epi8(solid, w, blk));
      continue;
    }
    const __m256i a32 = _mm256_cvtepu8_epi32(a8);
    const __m256i keep = _mm256_or_si256(_mm256_cmpeq_epi32(a32, zero), blk);
    if (_mm256_testz_si256(w, alphaBits)) {
      // Every source transparent: the colour at alpha a.
      _mm256_storeu_si256(out, _mm256_blendv_epi8(_mm256_or_si256(colour, _mm256_slli_epi32(a32, 24)), w, keep));
      continue;
    }
    // Translucent source (alpha 1..254) under partial coverage: the division.
    if (NeedsDivisionAvx2(w, a32)) {
      CompositeRowT<false, kOnBlack>(base + 4 * g, raw + g, gate + g, dst + 4 * g, 8, p);
      continue;
    }
    _mm256_storeu_si256(out, OverAvx2(c, colour, a32, w, keep));
  }
  if (i < n) CompositeRowT<false, kOnBlack>(base + 4 * i, raw + i, gate + i, dst + 4 * i, n - i, p);
}
#endif

void CompositeRow(const uint8_t* base, const uint8_t* raw, const uint8_t* gate, uint8_t* dst, int n,
                  const PaintColor& p) {
#if defined(ENG_PAINT_X86)
  if (!p.additive && HasAvx2()) {
    if (p.onBlack) CompositeRowAvx2<true>(base, raw, gate, dst, n, p);
    else CompositeRowAvx2<false>(base, raw, gate, dst, n, p);
    return;
  }
#endif
  if (p.additive) {
    if (p.onBlack) CompositeRowT<true, true>(base, raw, gate, dst, n, p);
    else CompositeRowT<true, false>(base, raw, gate, dst, n, p);
  } else {
    if (p.onBlack) CompositeRowT<false, true>(base, raw, gate, dst, n, p);
    else CompositeRowT<false, false>(base, raw, gate, dst, n, p);
  }
}

// [SECTION] Stamping and compositing a row at once
// One surface row of a batch of stamps, walked in the stroke's 32-pixel
// chunks (kChunk; chunk c holds pixels [32c, 32c + 32) of the row). For each
// chunk the stamps' max meets the row's coverage; a chunk whose coverage did
// not rise keeps its pixels (they are the composite of the coverage they
// have). One that rose is composited at once from its source, which is the
// picture itself on the chunk's first touch (copied to base on the way,
// unless the chunk is now fully covered: then nothing composites it again)
// and the stroke's copy after that. Results go to the texture's row, which
// is the painting (the buffer takes them when asked for). Only the AVX2 row
// marks chunks clear (kStateClear, never the row's last chunk when the row
// ends inside it, which PaintChunkGeneric takes); a stroke keeps one kernel.
constexpr uint8_t kStateFresh = 0, kStateCopied = 1, kStateDone = 2, kStateClear = 3;
constexpr uint8_t kGateClassShut = 0, kGateClassOpen = 1, kGateClassMixed = 2;
constexpr int kRowChunk = 32;

struct PaintRow {
  uint8_t* raw;          // the row's coverage
  uint8_t* pix;          // the row's pixels (the texture's row)
  uint8_t* base;         // the stroke's copy of the row's picture
  const uint8_t* gate;   // per pixel, the stroke's mask & lock (a row of 255 when both are off)
  uint8_t* state;        // per chunk: kState*
  const uint8_t* gateClass;  // per chunk: its gate's class (nullptr: every chunk open)
  const uint8_t* acc;    // the stamps' max at x = 0 (ScatterStamps*), valid over the row's chunks
  // The AVX2 row takes the stamps' max itself, in registers, instead of
  // acc: the nStamps stamps reaching the row, sorted by x0 (stampX), and
  // for each where pixel x of the row reads its stamp row: stampAt +
  // stampRow + x (kStampPad zeros either side of each stamp row); bw the
  // stamp's width.
  const int* stampX;
  const uintptr_t* stampAt;
  uintptr_t stampRow;  // added to every stampAt (the row's place in the stamps)
  int nStamps;
  int sx0, sx1;  // the non-zero columns [sx0, sx1) of the stamp rows this row reads (their union)
  int w, xs, xe, f0, f1;
};

// Chunk c's coverage: raised to the stamps' max (t: the chunk's 32 bytes of
// it, 16-byte aligned; unread inside the row's full run, which sets full
// coverage); rose: some byte grew; full: every byte is 255.
inline void RaiseChunk(const PaintRow& r, int c, const uint8_t* t, bool& rose, bool& full) {
  const int a = c * kRowChunk, len = std::min(kRowChunk, r.w - a);
  const bool fullRun = len == kRowChunk && a >= r.f0 && a + kRowChunk <= r.f1;
  uint8_t* raw = r.raw + a;
#if defined(__SSE2__)
  if (len == kRowChunk) {
    const __m128i ones = _mm_set1_epi8(-1);
    __m128i* d = reinterpret_cast<__m128i*>(raw);
    const __m128i o0 = _mm_loadu_si128(d), o1 = _mm_loadu_si128(d + 1);
    const __m128i n0 = fullRun ? ones : _mm_max_epu8(o0, _mm_load_si128(reinterpret_cast<const __m128i*>(t)));
    const __m128i n1 = fullRun ? ones : _mm_max_epu8(o1, _mm_load_si128(reinterpret_cast<const __m128i*>(t + 16)));
    rose = _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(n0, o0), _mm_cmpeq_epi8(n1, o1))) != 0xFFFF;
    full = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(n0, n1), ones)) == 0xFFFF;
    if (rose) {
      _mm_storeu_si128(d, n0);
      _mm_storeu_si128(d + 1, n1);
    }
    return;
  }
#endif
  rose = false;
  full = true;
  for (int i = 0; i < len; ++i) {
    const uint8_t v = fullRun ? 255 : t[i];
    if (v > raw[i]) {
      raw[i] = v;
      rose = true;
    }
    full = full && raw[i] == 255;
  }
}

// Chunk c of the row, on any machine: RaiseChunk, then (when the coverage
// rose) CompositeRow over the chunk's pixels.
inline void PaintChunkGeneric(const PaintRow& r, int c, const uint8_t* t, const PaintColor& p) {
  bool rose, full;
  RaiseChunk(r, c, t, rose, full);
  if (!rose) return;
  const int a = c * kRowChunk, len = std::min(kRowChunk, r.w - a);
  uint8_t* pix = r.pix + 4 * a;
  const size_t bytes = static_cast<size_t>(len) * 4;
  const bool fresh = r.state[c] == kStateFresh;
  if (fresh && !full) std::memcpy(r.base + 4 * a, pix, bytes);
  CompositeRow(fresh && full ? pix : r.base + 4 * a, r.raw + a, r.gate + a, pix, len, p);
  r.state[c] = full ? kStateDone : kStateCopied;
}

// The row on any machine: chunks whose coverage rose composite in runs of
// neighbours with the same source (the picture itself or the stroke's
// copy), one CompositeRow and one texture copy a run.
inline void PaintRowGeneric(const PaintRow& r, const PaintColor& p) {
  int runStart = -1, runEnd = -1;
  bool runInPlace = false;
  auto flush = [&]() {
    if (runStart < 0) return;
    const int n = runEnd - runStart;
    uint8_t* pix = r.pix + 4 * runStart;
    CompositeRow(runInPlace ? pix : r.base + 4 * runStart, r.raw + runStart, r.gate + runStart, pix, n, p);
    runStart = -1;
  };
  for (int c = r.xs / kRowChunk, c1 = (r.xe - 1) / kRowChunk; c <= c1; ++c) {
    if (r.state[c] == kStateDone) {
      flush();
      continue;
    }
    bool rose, full;
    RaiseChunk(r, c, r.acc + c * kRowChunk, rose, full);
    if (!rose) {
      flush();
      continue;
    }
    const int a = c * kRowChunk, b = std::min(r.w, a + kRowChunk);
    const bool fresh = r.state[c] == kStateFresh;
    // A fresh chunk now fully covered takes its final pixels in place, from
    // the picture itself: nothing composites it again, so it needs no copy.
    const bool inPlace = fresh && full;
    if (fresh && !full) std::memcpy(r.base + 4 * a, r.pix + 4 * a, static_cast<size_t>(b - a) * 4);
    r.state[c] = full ? kStateDone : kStateCopied;
    if (runStart >= 0 && inPlace != runInPlace) flush();
    if (runStart < 0) {
      runStart = a;
      runInPlace = inPlace;
    }
    runEnd = b;
  }
  flush();
}

// [SECTION] Stamps into a row's scratch
// acc (32-byte aligned at x = 0, with room for a brush width and more
// either side) takes the max of stamp row `srow` (column 0; kStampPad zeros
// either side) laid at each stamp's x0, in whole aligned 32-byte blocks:
// every stamp writes the same number of blocks (its row's non-zero span
// [sx0, sx0 + sw) reaches at most nb of them), so the loops run a fixed
// count. Blocks outside the row's chunks get whatever they get: only
// chunks cleared for this row are read. Stamps that reach no pixel of the
// row's [0, w) are left out.
inline int ScatterBlocks(int sw) { return (sw + 30) / kRowChunk + 1; }

template <class Q>
void ScatterStampsGeneric(uint8_t* acc, const uint8_t* srow, int sx0, int sw, const Q* q, int n, int w) {
  const int nb = ScatterBlocks(sw);
  for (int k = 0; k < n; ++k) {
    const int x = q[k].x0 + sx0;
    if (x + sw <= 0 || x >= w) continue;
    const int bx = x & ~(kRowChunk - 1);  // floor to a block (two's complement)
    const uint8_t* src = srow + (bx - q[k].x0);
    uint8_t* d = acc + bx;
#if defined(__SSE2__)
    for (int b = 0; b < nb * kRowChunk; b += 16) {
      __m128i* o = reinterpret_cast<__m128i*>(d + b);
      _mm_store_si128(o, _mm_max_epu8(_mm_load_si128(o), _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + b))));
    }
#else
    for (int b = 0; b < nb * kRowChunk; ++b) d[b] = std::max(d[b], src[b]);
#endif
  }
}

// Entries past the end of a row's stamp list that the wide stamp max reads:
// stamps further right (x0 no smaller) or sentinels (x0 = INT_MAX). Every
// build pads the list, so the list's layout is the same on every machine.
constexpr int kStampListPad = 8;

#if defined(ENG_PAINT_X86)
// The same row for machines with AVX2, replace blending: a chunk is 32
// coverage bytes in one register and its 32 pixels in four. The arithmetic
// is CompositeRowT's (so the bytes are the same): no coverage keeps the
// source, full coverage lays the colour itself (opaque); otherwise the
// chunk goes by its sources: all transparent take the colour at alpha a,
// all opaque the lerp (neither needs a per-pixel fix), a mix the lerp with
// the transparent ones' fix, and a group of eight with a translucent
// source under partial coverage goes to CompositeRowT for its division.
// Each group of eight is blended and stored in turn. The row's last chunk,
// when the row ends inside it, goes to PaintChunkGeneric.
// x * m / 255 rounded, per byte (in 16-bit lanes: ((x m + 128) 257) >> 16);
// mLo, mHi: m's bytes of the low and high half of each 128-bit lane, widened.
__attribute__((target("avx2"))) inline __m256i ScaleBytesAvx2(__m256i x, __m256i mLo, __m256i mHi) {
  const __m256i zero = _mm256_setzero_si256(), k128 = _mm256_set1_epi16(128), k257 = _mm256_set1_epi16(257);
  const __m256i lo = _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(x, zero), mLo), k128), k257);
  const __m256i hi = _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(x, zero), mHi), k128), k257);
  return _mm256_packus_epi16(lo, hi);
}

template <class Q>
__attribute__((target("avx2"))) void ScatterStampsAvx2(uint8_t* acc, const uint8_t* srow, int sx0, int sw, const Q* q,
                                                       int n, int w) {
  const int nb = ScatterBlocks(sw);
  for (int k = 0; k < n; ++k) {
    const int x = q[k].x0 + sx0;
    if (x + sw <= 0 || x >= w) continue;
    const int bx = x & ~(kRowChunk - 1);
    const uint8_t* src = srow + (bx - q[k].x0);
    __m256i* d = reinterpret_cast<__m256i*>(acc + bx);
    for (int b = 0; b < nb; ++b)
      _mm256_store_si256(d + b, _mm256_max_epu8(_mm256_load_si256(d + b),
                                                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 32 * b))));
  }
}

// Byte shuffles that spread a chunk's 32 coverage bytes over its pixels'
// lanes. Group k (pixels 8k..8k + 7) reads the 16-byte half k / 2 of the
// coverage, broadcast to both 128-bit lanes, at byte offset o = 8 (k % 2);
// lane 0 of a pixel register holds pixels o..o + 3 of that half, lane 1
// o + 4..o + 7. kSpreadAlpha: each pixel's coverage in its alpha byte.
constexpr int8_t kZ = -128;  // pshufb: a zero byte
#define ENG_PAINT_SPREAD_ALPHA(p) kZ, kZ, kZ, p, kZ, kZ, kZ, p + 1, kZ, kZ, kZ, p + 2, kZ, kZ, kZ, p + 3
alignas(32) constexpr int8_t kSpreadAlpha[2][32] = {{ENG_PAINT_SPREAD_ALPHA(0), ENG_PAINT_SPREAD_ALPHA(4)},
                                                    {ENG_PAINT_SPREAD_ALPHA(8), ENG_PAINT_SPREAD_ALPHA(12)}};
#undef ENG_PAINT_SPREAD_ALPHA
// A group's (255 - a, a) byte pairs (pixel i at bytes 2i, 2i + 1 of each
// 128-bit lane) spread over the channel pairs unpacklo / unpackhi make of
// the group's pixels (lane 0: pixels 0, 1 | 2, 3; lane 1: 4, 5 | 6, 7).
#define ENG_PAINT_PAIR4(i) 2 * (i), 2 * (i) + 1, 2 * (i), 2 * (i) + 1, 2 * (i), 2 * (i) + 1, 2 * (i), 2 * (i) + 1
alignas(32) constexpr int8_t kPairLo[32] = {ENG_PAINT_PAIR4(0), ENG_PAINT_PAIR4(1), ENG_PAINT_PAIR4(4), ENG_PAINT_PAIR4(5)};
alignas(32) constexpr int8_t kPairHi[32] = {ENG_PAINT_PAIR4(2), ENG_PAINT_PAIR4(3), ENG_PAINT_PAIR4(6), ENG_PAINT_PAIR4(7)};
#undef ENG_PAINT_PAIR4

__attribute__((target("avx2"))) inline __m256i LoadSpread(const int8_t* m) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(m));
}

// The max of the row's stamps over pixels [a, a + 32), kept in registers
// (no scratch: a chain of stores and reloads through one block is what a
// scatter pays). The stamps overlapping the block form a window of the
// sorted list that only moves right as a does: [lo, hi) carries over from
// the row's previous block. A stamp's load at a - x0 lies in (-32, bw), so
// it reads at most 31 bytes of the zero padding on either side.
__attribute__((target("avx2"))) inline __m256i StampMaxAvx2(const PaintRow& r, int a, int& lo, int& hi) {
  const int* const x0 = r.stampX;
  const int n = r.nStamps;
  // lo: the stamps whose non-zero columns end at or before a (x0 + sx1 <= a),
  // hi: those whose non-zero columns start before a + 32 (the others read
  // only zeros here); the list is sorted (and at least kStampListPad entries
  // of stamps further right or sentinels follow it), so eight compares step
  // each over the next eight without a branch per stamp.
  const __m256i endBefore = _mm256_set1_epi32(a - r.sx1 + 1), startBefore = _mm256_set1_epi32(a + kRowChunk - r.sx0);
  for (int step = kStampListPad; step == kStampListPad && lo < n;) {
    step = std::popcount(static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(
        _mm256_cmpgt_epi32(endBefore, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x0 + lo)))))));
    lo += step;
  }
  for (int step = kStampListPad; step == kStampListPad && hi < n;) {
    step = std::popcount(static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(
        _mm256_cmpgt_epi32(startBefore, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x0 + hi)))))));
    hi += step;
  }
  lo = std::min(lo, n);
  hi = std::min(hi, n);
  const uintptr_t* const at0 = r.stampAt;
  const uintptr_t ua = static_cast<uintptr_t>(a) + r.stampRow;
  // Two chains, so each max waits on every other load only.
  __m256i m0 = _mm256_setzero_si256(), m1 = _mm256_setzero_si256();
  int j = lo;
  for (; j + 1 < hi; j += 2) {
    m0 = _mm256_max_epu8(m0, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at0[j] + ua)));
    m1 = _mm256_max_epu8(m1, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at0[j + 1] + ua)));
  }
  if (j < hi) m0 = _mm256_max_epu8(m0, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at0[j] + ua)));
  return _mm256_max_epu8(m0, m1);
}

// [SECTION] The AVX2 row's pieces. Free functions with their inputs as
// arguments (no lambdas capturing the row loop's locals: one that is not
// inlined makes every captured local live in memory for the whole loop).
// Group k (pixels 8k..8k + 7) of a chunk to the row.
__attribute__((target("avx2"))) inline void PutGroup(uint8_t* pix, int k, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(pix + 32 * k), v);
}

// Opaque black sources keep their colour when drawOnBlack is off.
template <bool kOnBlack>
__attribute__((target("avx2"))) inline __m256i KeepBlack(__m256i v, __m256i s) {
  if (kOnBlack) return v;
  return _mm256_blendv_epi8(v, s, _mm256_cmpeq_epi32(s, _mm256_set1_epi32(static_cast<int>(0xFF000000u))));
}

// Transparent sources s: the colour at alpha a (a = 0 keeps the source);
// half, o: the group's coverage as kSpread* read it.
__attribute__((target("avx2"))) inline __m256i ClearGroup(__m256i half, int o, __m256i s, __m256i colour) {
  const __m256i a24 = _mm256_shuffle_epi8(half, LoadSpread(kSpreadAlpha[o]));
  return _mm256_blendv_epi8(_mm256_or_si256(colour, a24), s, _mm256_cmpeq_epi32(a24, _mm256_setzero_si256()));
}

// Opaque sources s: (c a + s (255 - a)) / 255 per channel, rounded, and
// alpha 255. The sum comes from one multiply-add of byte pairs: with the
// channels less 128 (as signed bytes) against the weights (255 - a, a),
//   (255 - a)(s - 128) + a (c - 128) = c a + s (255 - a) - 128 x 255,
// which lies in -128 x 255..127 x 255 (no saturation); adding 128 x 255 + 128
// back and ((x + 128) 257) >> 16 round it, which gives the source itself
// where a = 0 (255 s / 255 is exact). pairs: the group's eight (255 - a, a)
// byte pairs in each 128-bit lane; cs: the colour's channels less 128.
__attribute__((target("avx2"))) inline __m256i OpaqueGroup(__m256i pairs, __m256i s, __m256i cs) {
  const __m256i k80 = _mm256_set1_epi8(static_cast<char>(0x80)), k257 = _mm256_set1_epi16(257);
  const __m256i back = _mm256_set1_epi16(static_cast<short>(128 * 255 + 128));
  const __m256i ss = _mm256_xor_si256(s, k80);
  const __m256i lo = _mm256_maddubs_epi16(_mm256_shuffle_epi8(pairs, LoadSpread(kPairLo)), _mm256_unpacklo_epi8(ss, cs));
  const __m256i hi = _mm256_maddubs_epi16(_mm256_shuffle_epi8(pairs, LoadSpread(kPairHi)), _mm256_unpackhi_epi8(ss, cs));
  return _mm256_packus_epi16(_mm256_mulhi_epu16(_mm256_add_epi16(lo, back), k257),
                             _mm256_mulhi_epu16(_mm256_add_epi16(hi, back), k257));
}

// A chunk whose sources mix transparent, opaque and translucent pixels
// (rare: the rim of one stroke under another): per group of eight, the
// lerp with the transparent sources' fix, or the division for a
// translucent source under partial coverage. Out of line, so the row loop
// keeps its registers.
template <bool kOnBlack>
__attribute__((target("avx2"), noinline)) void MixedChunkAvx2(const PaintRow& r, int a, __m256i av, const uint8_t* srcp,
                                                             uint8_t* pix, const PaintColor& p) {
  const __m256i zero = _mm256_setzero_si256(), alphaBits = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i colour = _mm256_set1_epi32(static_cast<int>(p.r | p.g << 8 | p.b << 16));
  const __m256i c = _mm256_set1_epi64x(static_cast<long long>(static_cast<uint64_t>(p.r) | static_cast<uint64_t>(p.g) << 16 |
                                                              static_cast<uint64_t>(p.b) << 32 | uint64_t{255} << 48));
  const __m256i halves[2] = {_mm256_permute2x128_si256(av, av, 0x00), _mm256_permute2x128_si256(av, av, 0x11)};
  for (int k = 0; k < 4; ++k) {
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(srcp + 32 * k));
    const __m256i a32 = _mm256_srli_epi32(_mm256_shuffle_epi8(halves[k / 2], LoadSpread(kSpreadAlpha[k % 2])), 24);
    const __m256i keep = kOnBlack ? _mm256_cmpeq_epi32(a32, zero)
                                  : _mm256_or_si256(_mm256_cmpeq_epi32(a32, zero), _mm256_cmpeq_epi32(s, alphaBits));
    if (NeedsDivisionAvx2(s, a32)) {
      const int g = a + 8 * k;
      CompositeRowT<false, kOnBlack>(srcp + 32 * k, r.raw + g, r.gate + g, pix + 32 * k, 8, p);
      PutGroup(pix, k, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pix + 32 * k)));
      continue;
    }
    PutGroup(pix, k, OverAvx2(c, colour, a32, s, keep));
  }
}

template <bool kOnBlack>
__attribute__((target("avx2"))) void PaintRowsAvx2(const PaintRow* rows, int nRows, const PaintColor& p) {
  const __m256i zero = _mm256_setzero_si256(), ones = _mm256_set1_epi8(-1),
                colA = _mm256_set1_epi16(static_cast<short>(p.a));
  const __m256i alphaBits = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i colour = _mm256_set1_epi32(static_cast<int>(p.r | p.g << 8 | p.b << 16));
  const __m256i solid = _mm256_or_si256(colour, alphaBits);
  // The colour's bytes less 128, as OpaqueGroup pairs them with the sources'.
  const __m256i cs = _mm256_xor_si256(solid, _mm256_set1_epi8(static_cast<char>(0x80)));
  const bool opaqueColour = p.a == 255;
  for (int ri = 0; ri < nRows; ++ri) {
    const PaintRow& r = rows[ri];
    // The row's fields in locals: stores through the byte pointers may alias r.
    uint8_t* const rawRow = r.raw;
    uint8_t* const pixRow = r.pix;
    uint8_t* const baseRow = r.base;
    uint8_t* const state = r.state;
    const uint8_t* const gateRow = r.gate;
    const uint8_t* const gateClass = r.gateClass;
    const int w = r.w, f0 = r.f0, f1 = r.f1;
    int lo = 0, hi = 0;  // StampMaxAvx2's window
    for (int ci = r.xs / kRowChunk, c1 = (r.xe - 1) / kRowChunk; ci <= c1; ++ci) {
      const uint8_t st = state[ci];
      if (st == kStateDone) continue;
      // A shut chunk takes no paint (its coverage is left as it is: the gate
      // holds for the whole stroke); an open one needs no gate bytes.
      const uint8_t gc = gateClass ? gateClass[ci] : kGateClassOpen;
      if (gc == kGateClassShut) continue;
      const int a = ci * kRowChunk;
      const bool fullRun = a >= f0 && a + kRowChunk <= f1;
      if (a + kRowChunk > w) {
        alignas(32) uint8_t t[kRowChunk];
        if (!fullRun) _mm256_store_si256(reinterpret_cast<__m256i*>(t), StampMaxAvx2(r, a, lo, hi));
        PaintChunkGeneric(r, ci, t, p);
        continue;
      }
      if (fullRun && opaqueColour && gc == kGateClassOpen) {
        // Fully covered under an open gate: the colour itself. The chunk is
        // done, so nothing reads its coverage again this stroke, and it was
        // not full before (a full chunk is done), so it rose: the coverage
        // is neither read nor written.
        uint8_t* const pix = pixRow + 4 * a;
        const uint8_t* const srcp = st == kStateCopied ? baseRow + 4 * a : pix;
        state[ci] = kStateDone;
        for (int k = 0; k < 4; ++k) {
          const __m256i s = kOnBlack ? zero : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(srcp + 32 * k));
          PutGroup(pix, k, KeepBlack<kOnBlack>(solid, s));
        }
        continue;
      }
      __m256i* rawp = reinterpret_cast<__m256i*>(rawRow + a);
      const __m256i old = _mm256_loadu_si256(rawp);
      const __m256i cov = fullRun ? ones : _mm256_max_epu8(old, StampMaxAvx2(r, a, lo, hi));
      if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(cov, old)) == -1) continue;  // nothing rose
      _mm256_storeu_si256(rawp, cov);
      const bool full = _mm256_testc_si256(cov, ones);
      const bool fresh = st == kStateFresh;
      uint8_t* const pix = pixRow + 4 * a;
      const uint8_t* const srcp = st == kStateCopied ? baseRow + 4 * a : pix;
      const __m256i s0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(srcp));
      const __m256i s1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(srcp + 32));
      const __m256i s2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(srcp + 64));
      const __m256i s3 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(srcp + 96));
      // A chunk the stroke finds all transparent needs no copy: where its
      // coverage is 0 its pixels still hold the picture, and elsewhere the
      // blend over a transparent source is the colour at alpha a whatever
      // the source's colour (kStateClear).
      bool clear = st == kStateClear;
      if (fresh)
        clear = _mm256_testz_si256(_mm256_or_si256(_mm256_or_si256(s0, s1), _mm256_or_si256(s2, s3)), alphaBits);
      state[ci] = full ? kStateDone : clear ? kStateClear : kStateCopied;
      if (fresh && !full && !clear) {
        __m256i* b = reinterpret_cast<__m256i*>(baseRow + 4 * a);
        _mm256_storeu_si256(b, s0);
        _mm256_storeu_si256(b + 1, s1);
        _mm256_storeu_si256(b + 2, s2);
        _mm256_storeu_si256(b + 3, s3);
      }
      // The pixels' coverage: raw x colour alpha x (mask & lock).
      __m256i av = cov;
      if (p.a != 255) av = ScaleBytesAvx2(av, colA, colA);
      if (gc == kGateClassMixed) {
        const __m256i gate = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(gateRow + a));
        av = ScaleBytesAvx2(av, _mm256_unpacklo_epi8(gate, zero), _mm256_unpackhi_epi8(gate, zero));
      }
      if (_mm256_testz_si256(av, av)) continue;  // every pixel keeps its source, which it holds
      if (_mm256_testc_si256(av, ones)) {
        // (A clear chunk's pixels are no opaque black unless painted so.)
        PutGroup(pix, 0, KeepBlack<kOnBlack>(solid, s0));
        PutGroup(pix, 1, KeepBlack<kOnBlack>(solid, s1));
        PutGroup(pix, 2, KeepBlack<kOnBlack>(solid, s2));
        PutGroup(pix, 3, KeepBlack<kOnBlack>(solid, s3));
        continue;
      }
      const __m256i avLo = _mm256_permute2x128_si256(av, av, 0x00), avHi = _mm256_permute2x128_si256(av, av, 0x11);
      if (clear) {
        // Transparent sources (a fresh surface): the colour at alpha a,
        // a = 0 keeps the pixel (the picture's).
        PutGroup(pix, 0, ClearGroup(avLo, 0, s0, colour));
        PutGroup(pix, 1, ClearGroup(avLo, 1, s1, colour));
        PutGroup(pix, 2, ClearGroup(avHi, 0, s2, colour));
        PutGroup(pix, 3, ClearGroup(avHi, 1, s3, colour));
        continue;
      }
      const __m256i alphaAnd = _mm256_and_si256(_mm256_and_si256(s0, s1), _mm256_and_si256(s2, s3));
      if (_mm256_testc_si256(alphaAnd, alphaBits)) {
        // Every source opaque (painting over paint): the lerp.
        const __m256i invLo = _mm256_xor_si256(avLo, ones), invHi = _mm256_xor_si256(avHi, ones);
        // (255 - a, a) pairs: groups 0, 1 from the coverage's low half, 2, 3 from its high one.
        const __m256i pLo = _mm256_unpacklo_epi8(invLo, avLo), pHi = _mm256_unpackhi_epi8(invLo, avLo);
        const __m256i qLo = _mm256_unpacklo_epi8(invHi, avHi), qHi = _mm256_unpackhi_epi8(invHi, avHi);
        PutGroup(pix, 0, KeepBlack<kOnBlack>(OpaqueGroup(pLo, s0, cs), s0));
        PutGroup(pix, 1, KeepBlack<kOnBlack>(OpaqueGroup(pHi, s1, cs), s1));
        PutGroup(pix, 2, KeepBlack<kOnBlack>(OpaqueGroup(qLo, s2, cs), s2));
        PutGroup(pix, 3, KeepBlack<kOnBlack>(OpaqueGroup(qHi, s3, cs), s3));
        continue;
      }
      MixedChunkAvx2<kOnBlack>(r, a, av, srcp, pix, p);
    }
  }
}
#endif

template <class Q>
void ScatterStampsBest(uint8_t* acc, const uint8_t* srow, int sx0, int sw, const Q* q, int n, int w) {
#if defined(ENG_PAINT_X86)
  if (HasAvx2()) {
    ScatterStampsAvx2(acc, srow, sx0, sw, q, n, w);
    return;
  }
#endif
  ScatterStampsGeneric(acc, srow, sx0, sw, q, n, w);
}

// The row kernel PaintRowsBest picks takes the stamps' max itself (from
// PaintRow::stamps) rather than from the scratch.
bool RowTakesStamps(const PaintColor& p) {
#if defined(ENG_PAINT_X86)
  return !p.additive && HasAvx2();
#else
  (void)p;
  return false;
#endif
}

void PaintRowsBest(const PaintRow* rows, int n, const PaintColor& p) {
#if defined(ENG_PAINT_X86)
  if (RowTakesStamps(p)) {
    if (p.onBlack) PaintRowsAvx2<true>(rows, n, p);
    else PaintRowsAvx2<false>(rows, n, p);
    return;
  }
#endif
  for (int i = 0; i < n; ++i) PaintRowGeneric(rows[i], p);
}

}  // namespace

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
  StampBatchRow row{};
  row.bw = bw_;
  row.bh = bh_;
  row.stride = stampStride_;
  row.stamp = stamp_.data() + kStampPad;
  const int nq = static_cast<int>(queue_.size());
  static_assert(kGateShut == kGateClassShut && kGateOpen == kGateClassOpen && kGateMixed == kGateClassMixed);
  static_assert(kChunk == kRowChunk && kChunkFresh == kStateFresh && kChunkCopied == kStateCopied &&
                kChunkDone == kStateDone && kChunkClear == kStateClear);
  const StrokeKey& k = strokeKey_;
  const PaintColor colour{k.r, k.g, k.b, k.a, k.additive, k.onBlack};
  const bool patterned = k.pattern != nullptr;
  const bool takesStamps = RowTakesStamps(colour);
  // For that kernel, each stamp's x0 and the address of its row 0 less x0
  // and less its y0 rows (row y of the surface reads its stamp row at
  // that + y rows + x; unsigned arithmetic, so the steps may wrap), then
  // room for one row's list.
  const size_t listSize = queue_.size() + kStampListPad;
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
  PaintRow batch[kRowBatch];
  int nBatch = 0;
  auto flush = [&]() {
    if (nBatch > 0) PaintRowsBest(batch, nBatch, colour);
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
      MaxStampsRowBest(row, queue_.data(), nq);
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
      std::fill_n(rowX + nRow, kStampListPad, std::numeric_limits<int>::max());
    } else {
      // The row's stamps into the scratch, over the chunks the row reads.
      const int cfirst = xs / kRowChunk, clast = (xe - 1) / kRowChunk;
      std::memset(acc + cfirst * kRowChunk, 0, static_cast<size_t>(clast - cfirst + 1) * kRowChunk);
      for (int gi = gFirst; gi <= gLast; ++gi) {
        const Group& g = gd[gi];
        const unsigned sy = static_cast<unsigned>(y - g.y0);
        if (sy >= static_cast<unsigned>(bh)) continue;
        const StampRowInfo r = info[sy];
        if (r.x1 <= r.x0) continue;
        ScatterStampsBest(acc, row.stamp + static_cast<size_t>(sy) * stride, r.x0, r.x1 - r.x0, qd + g.k0, g.k1 - g.k0, w);
      }
    }
    const size_t at = static_cast<size_t>(y) * w;
    PaintRow& pr = batch[nBatch++];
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
  const PaintColor p{k.r, k.g, k.b, k.a, k.additive, k.onBlack};
  const size_t row = static_cast<size_t>(y) * w_;
  SnapshotBase(y, x0, x1);
  uint8_t* pix = texture_->MutableRow(y);
  for (int x = x0; x < x1; ++x) {
    const size_t at = row + x;
    const uint8_t* t = patternBytes_.data() + (static_cast<size_t>(y % ph_) * pw_ + x % pw_) * 4;
    uint32_t a = raw_[at];
    if (p.a != 255) a = Div255(a * p.a);
    if (k.useMask || k.useLock) a = Div255(a * gate_[at]);
    uint32_t src;
    std::memcpy(&src, &base_[at * 4], 4);
    const uint32_t out = BlendPixel(src, a, Div255(t[0] * p.r), Div255(t[1] * p.g), Div255(t[2] * p.b), p);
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
