#include "engine/paint/touch_paint.h"

#include <algorithm>
#include <cstddef>
#include <cmath>
#include <cstring>

#include "engine/core/class_info.h"
#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/paint/demo/paint_demo.h"
#include "engine/paint/register.h"
#include "engine/render/png.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"

namespace eng {

namespace {

constexpr int kMaxSurface = 4096;
constexpr int kMaxBrush = 1024;

// x / 255 rounded, for x in 0..255*255.
inline uint32_t Div255(uint32_t x) { return (x + 128 + ((x + 128) >> 8)) >> 8; }

// A soft round brush: full inside 70% of the radius, smooth fall-off to the edge.
std::vector<uint8_t> RoundBrush(int size) {
  std::vector<uint8_t> out(static_cast<size_t>(size) * size);
  float r = size * 0.5f;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      float dx = x + 0.5f - r, dy = y + 0.5f - r;
      float d = std::sqrt(dx * dx + dy * dy) / r;
      float a = d <= 0.7f ? 1.0f : d >= 1.0f ? 0.0f : 1.0f - (d - 0.7f) / 0.3f;
      a = a * a * (3.0f - 2.0f * a);
      out[static_cast<size_t>(y) * size + x] = ColorChannelToByte(a);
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
  stroking_ = false;
  base_.clear();
  strokeCov_.clear();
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

// The stamp is the brush picture resampled (bilinear) to brushSize pixels
// wide, keeping its aspect. Its alpha is the coverage.
void TouchPaint::BuildBrush() {
  float size = std::isfinite(brushSize) ? std::clamp(brushSize, 1.0f, static_cast<float>(kMaxBrush)) : 48.0f;
  if (size != brushSize) {
    LOG_ERROR("TouchPaint: brush size " << brushSize << " is outside 1.." << kMaxBrush << "; using " << size);
    brushSize = size;
  }
  bw_ = std::max(1, static_cast<int>(std::lround(size)));
  if (!brushTexture_) {
    bh_ = bw_;
    brush_ = RoundBrush(bw_);
    return;
  }
  const Texture& b = *brushTexture_;
  bh_ = std::max(1, static_cast<int>(std::lround(size * b.Height() / b.Width())));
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
}

void TouchPaint::SetDrawingMask(const TexturePtr& mask) { drawingMask_ = mask; }

void TouchPaint::CreateAreaLockMask(int x, int y) {
  EnsureBuffer();
  const TexturePtr& source = drawingMask_ ? drawingMask_ : maskTexture_;
  std::vector<uint8_t> region = SampleAlpha(source);
  if (region.empty()) region.assign(static_cast<size_t>(w_) * h_, 255);  // no mask: all one region
  lock_.assign(region.size(), 0);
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

// [SECTION] Strokes

void TouchPaint::PushUndo() {
  if (!undoEnabled) return;
  if (static_cast<int>(undo_.size()) >= kUndoSteps) undo_.pop_front();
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
  if (brush_.empty()) BuildBrush();
  PushUndo();
  if (lockArea) CreateAreaLockMask(static_cast<int>(std::floor(px.x)), static_cast<int>(std::floor(px.y)));
  // The picture as the stroke finds it, and no coverage yet (EndStroke left
  // the coverage clear).
  base_ = pixels_;
  strokeCov_.resize(static_cast<size_t>(w_) * h_, 0);
  strokeY0_ = h_;
  strokeY1_ = 0;
  stroking_ = true;
  last_ = px;
  carry_ = 0.0f;
  StampAt(px);
}

// Stamps every `spacing` pixels along the segment from the last point. The
// distance since the last stamp carries over, so the spacing stays even
// however the pointer samples fall.
void TouchPaint::ContinueStroke(Vec2 px) {
  if (!stroking_) {
    BeginStroke(px);
    return;
  }
  const float spacing = std::max(1.0f, brushSize * std::clamp(brushSpacing, 0.02f, 2.0f));
  Vec2 d{px.x - last_.x, px.y - last_.y};
  float len = std::sqrt(d.x * d.x + d.y * d.y);
  if (!(len > 0.0f)) return;
  float t = spacing - carry_;  // distance along the segment of the next stamp
  while (t <= len) {
    StampAt({last_.x + d.x * (t / len), last_.y + d.y * (t / len)});
    t += spacing;
  }
  carry_ = len - (t - spacing);
  last_ = px;
}

void TouchPaint::EndStroke() {
  if (!stroking_) return;
  stroking_ = false;
  if (strokeY1_ > strokeY0_) {
    std::fill(strokeCov_.begin() + static_cast<ptrdiff_t>(strokeY0_) * w_,
              strokeCov_.begin() + static_cast<ptrdiff_t>(strokeY1_) * w_, uint8_t{0});
  }
}

void TouchPaint::MarkRows(int y0, int y1) {
  if (dirty1_ <= dirty0_) {
    dirty0_ = y0;
    dirty1_ = y1;
  } else {
    dirty0_ = std::min(dirty0_, y0);
    dirty1_ = std::max(dirty1_, y1);
  }
}

// Lays colour c with coverage a (0..255) over the source pixel `src` into
// `dst` (straight alpha, bytes):
//   replace:  outA = a + srcA (1 - a); out = (c a + src srcA (1 - a)) / outA
//   additive: out = src + c a (every channel, clamped)
inline void Composite(const uint8_t* src, uint8_t* dst, uint32_t cr, uint32_t cg, uint32_t cb, uint32_t a,
                      bool additive) {
  if (additive) {
    dst[0] = static_cast<uint8_t>(std::min<uint32_t>(255, src[0] + Div255(cr * a)));
    dst[1] = static_cast<uint8_t>(std::min<uint32_t>(255, src[1] + Div255(cg * a)));
    dst[2] = static_cast<uint8_t>(std::min<uint32_t>(255, src[2] + Div255(cb * a)));
    dst[3] = static_cast<uint8_t>(std::min<uint32_t>(255, src[3] + a));
    return;
  }
  if (a == 255 || src[3] == 0) {
    const uint8_t outA = static_cast<uint8_t>(std::max<uint32_t>(a, src[3]));
    dst[0] = static_cast<uint8_t>(cr);
    dst[1] = static_cast<uint8_t>(cg);
    dst[2] = static_cast<uint8_t>(cb);
    dst[3] = outA;
    return;
  }
  // Weights out of 255 * 255: the source keeps srcA (1 - a), the colour a.
  const uint32_t ws = src[3] * (255 - a), wc = a * 255, sum = ws + wc;
  const float inv = 1.0f / static_cast<float>(sum);
  dst[0] = static_cast<uint8_t>(static_cast<float>(cr * wc + src[0] * ws) * inv + 0.5f);
  dst[1] = static_cast<uint8_t>(static_cast<float>(cg * wc + src[1] * ws) * inv + 0.5f);
  dst[2] = static_cast<uint8_t>(static_cast<float>(cb * wc + src[2] * ws) * inv + 0.5f);
  dst[3] = static_cast<uint8_t>(Div255(sum));
}

// One stamp centred on px, coverage per pixel
//   a = brush x colour alpha x mask x lock (0..255).
// Outside a stroke the stamp is laid over the picture as it is. Inside a
// stroke each pixel keeps the largest coverage any stamp of the stroke gave
// it and is composited once from the picture as the stroke found it: the
// overlapping stamps of one stroke never pile up, so a translucent colour
// paints an even line however slowly the finger moves, and a pixel that no
// stamp covers better is not touched again.
void TouchPaint::StampAt(Vec2 px) {
  EnsureBuffer();
  if (brush_.empty()) BuildBrush();
  ++stamps_;
  const int x0 = static_cast<int>(std::floor(px.x - bw_ * 0.5f + 0.5f));
  const int y0 = static_cast<int>(std::floor(px.y - bh_ * 0.5f + 0.5f));
  const int sx0 = std::max(0, -x0), sy0 = std::max(0, -y0);
  const int sx1 = std::min(bw_, w_ - x0), sy1 = std::min(bh_, h_ - y0);
  if (sx0 >= sx1 || sy0 >= sy1) return;
  MarkRows(y0 + sy0, y0 + sy1);
  const bool inStroke = stroking_ && !strokeCov_.empty();
  if (inStroke) {
    strokeY0_ = std::min(strokeY0_, y0 + sy0);
    strokeY1_ = std::max(strokeY1_, y0 + sy1);
  }

  const uint32_t colA = ColorChannelToByte(brushColor.a);
  const uint32_t br = ColorChannelToByte(brushColor.r), bg = ColorChannelToByte(brushColor.g),
                 bb = ColorChannelToByte(brushColor.b);
  uint32_t cr = br, cg = bg, cb = bb;
  const bool useMask = maskMode == PaintMaskMode::MaskTexture && !mask_.empty();
  const bool useLock = useLockMasks && !lock_.empty();
  const bool usePattern = !patternBytes_.empty();
  const bool add = additive, onBlack = drawOnBlack, brushAlpha = useBrushAlpha;
  const int n = sx1 - sx0;
  cov_.resize(static_cast<size_t>(bw_));
  uint8_t* cov = cov_.data();
  for (int sy = sy0; sy < sy1; ++sy) {
    const int y = y0 + sy;
    const size_t rowStart = static_cast<size_t>(y) * w_ + (x0 + sx0);
    const uint8_t* brow = &brush_[static_cast<size_t>(sy) * bw_ + sx0];
    uint8_t* drow = &pixels_[rowStart * 4];
    const uint8_t* srow = inStroke ? &base_[rowStart * 4] : drow;
    uint8_t* crow = inStroke ? &strokeCov_[rowStart] : nullptr;
    // Pass 1, branch-free (the compiler vectorises it): this stamp's coverage.
    for (int i = 0; i < n; ++i) cov[i] = brushAlpha ? brow[i] : (brow[i] ? 255 : 0);
    if (colA != 255)
      for (int i = 0; i < n; ++i) cov[i] = static_cast<uint8_t>(Div255(cov[i] * colA));
    if (useMask) {
      const uint8_t* m = &mask_[rowStart];
      for (int i = 0; i < n; ++i) cov[i] = static_cast<uint8_t>(Div255(cov[i] * static_cast<uint32_t>(m[i])));
    }
    if (useLock) {
      const uint8_t* l = &lock_[rowStart];
      for (int i = 0; i < n; ++i) cov[i] = static_cast<uint8_t>(Div255(cov[i] * static_cast<uint32_t>(l[i])));
    }
    // Pass 2: composite where the coverage grew (in a stroke) or is non-zero.
    for (int i = 0; i < n; ++i) {
      const uint32_t a = cov[i];
      if (crow) {
        if (a <= crow[i]) continue;
        crow[i] = static_cast<uint8_t>(a);
      } else if (a == 0) {
        continue;
      }
      const uint8_t* src = srow + i * 4;
      if (!onBlack && src[3] == 255 && src[0] == 0 && src[1] == 0 && src[2] == 0) continue;
      if (usePattern) {
        const int x = x0 + sx0 + i;
        const uint8_t* p = patternBytes_.data() + (static_cast<size_t>(y % ph_) * pw_ + x % pw_) * 4;
        cr = Div255(p[0] * br);
        cg = Div255(p[1] * bg);
        cb = Div255(p[2] * bb);
      }
      Composite(src, drow + i * 4, cr, cg, cb, a, add);
    }
  }
}

// [SECTION] Texture

void TouchPaint::UpdateTexture() {
  if (pixels_.empty() || !texture_) return;
  if (textureNeedsUpdate) {
    // The buffer was rewritten from outside: a running stroke must not
    // composite later stamps from the picture it began on.
    EndStroke();
    texture_->SetPixelBytes(0, 0, w_, h_, pixels_);
    textureNeedsUpdate = false;
  } else if (dirty1_ > dirty0_) {
    const size_t row = static_cast<size_t>(w_) * 4;
    texture_->SetPixelBytes(0, dirty0_, w_, dirty1_ - dirty0_,
                            std::span<const uint8_t>(pixels_).subspan(dirty0_ * row, (dirty1_ - dirty0_) * row));
  } else {
    return;
  }
  dirty0_ = dirty1_ = 0;
  texture_->Apply();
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
