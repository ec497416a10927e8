/*
 * Keeps a texture's pixels as rows of bytes, top row first, and converts blocks of colours or
 * bytes to and from them. Block writes check their rectangle, fetch row pointers through
 * MutableRow(), then widen changed_; Apply() moves that range into pending_ for the renderer and
 * raises version_. The pixels live in bytes_ or, while released_ is set, only in gpu_, so writes
 * get their memory through Own() or OwnToOverwrite() and reads through Bytes(). SetBytes() does
 * the resizing of bytes_, which keeps the shared byte tallies in step.
 */
#include "engine/render/texture.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "engine/core/log.h"
#include "engine/render/texture_kernels.h"

namespace eng {

// [SECTION] Conversions: the kernel table of SimdActive() (texture_kernels.h),
// round-to-nearest(clamp01(c) * 255) with NaN going to 0.

static_assert(sizeof(Color) == 4 * sizeof(float), "Color is read as a flat float array");

namespace {
void ColorsToBytes(const Color* src, uint8_t* dst, int n) { texel::ActiveKernels().colorsToBytes(&src->r, dst, n); }

void BytesToColors(const uint8_t* src, Color* dst, int n) { texel::ActiveKernels().bytesToColors(src, &dst->r, n); }

// TextureMemoryNow's tallies; textures are made on worker threads too.
std::atomic<int64_t> gRgbaBytes{0}, gAlphaBytes{0}, gReleasedBytes{0};
std::atomic<int> gTextures{0}, gReleased{0};

int AtLeastOne(int v, const char* what) {
  if (v >= 1) return v;
  LOG_ERROR("Texture: " << what << " " << v << " is not positive; using 1");
  return 1;
}
}  // namespace

TextureMemory TextureMemoryNow() {
  TextureMemory m;
  m.rgbaBytes = gRgbaBytes.load(std::memory_order_relaxed);
  m.alphaBytes = gAlphaBytes.load(std::memory_order_relaxed);
  m.releasedBytes = gReleasedBytes.load(std::memory_order_relaxed);
  m.textures = gTextures.load(std::memory_order_relaxed);
  m.released = gReleased.load(std::memory_order_relaxed);
  return m;
}

TexturePtr Texture::Create(int width, int height, FilterMode filter, TextureFormat format) {
  return std::make_shared<Texture>(width, height, filter, format);
}

// format_ has to be set before Resize(), which picks the bytes per pixel and the tally from it.
// bytes_ starts empty, so the first SetBytes() adds the full size.
Texture::Texture(int width, int height, FilterMode filter, TextureFormat format) : filter_(filter), format_(format) {
  gTextures.fetch_add(1, std::memory_order_relaxed);
  Resize(width, height);
}

Texture::~Texture() {
  gpu_.reset();  // first: a backend may look at its owner while detaching
  SetBytes(0);
  if (released_) {
    gReleasedBytes.fetch_sub(static_cast<int64_t>(width_) * height_ * 4, std::memory_order_relaxed);
    gReleased.fetch_sub(1, std::memory_order_relaxed);
  }
  gTextures.fetch_sub(1, std::memory_order_relaxed);
}

// Sets the size of bytes_ and zeroes it, and moves the format's tally by the difference: going
// from 4x4 to 8x8 RGBA adds 256 - 64 = 192. The old contents are lost even when the size stays the
// same.
void Texture::SetBytes(size_t n) {
  std::atomic<int64_t>& tally = format_ == TextureFormat::Alpha8 ? gAlphaBytes : gRgbaBytes;
  tally.fetch_add(static_cast<int64_t>(n) - static_cast<int64_t>(bytes_.size()), std::memory_order_relaxed);
  if (n == 0) {
    std::vector<uint8_t>().swap(bytes_);  // the memory itself goes, not just the size
  } else {
    bytes_.assign(n, 0);
  }
}

void Texture::SetGpu(std::unique_ptr<GpuTexture> gpu) {
  if (released_) RestoreCpuCopy();  // from the copy about to go
  gpu_ = std::move(gpu);
  if (gpu_) gpu_->owner = this;
}

// Needs a GPU copy that is up to date: nothing written since the last Apply() and nothing handed
// over but not yet taken. Only Rgba8 qualifies, which is why the released tally counts 4 bytes a
// pixel.
bool Texture::ReleaseCpuCopy() {
  if (!releasable_ || released_ || format_ != TextureFormat::Rgba8 || !gpu_) return false;
  if (!changed_.Empty() || !pending_.Empty()) return false;  // the renderer's copy is behind
  SetBytes(0);
  released_ = true;
  gReleasedBytes.fetch_add(static_cast<int64_t>(width_) * height_ * 4, std::memory_order_relaxed);
  gReleased.fetch_add(1, std::memory_order_relaxed);
  return true;
}

// Const because reads trigger it; the const_cast is there for SetBytes(), which is not const.
// released_ is cleared before the renderer is asked, so even a failure leaves an ordinary CPU copy
// and later calls return true at once.
bool Texture::RestoreCpuCopy() const {
  if (!released_) return true;
  auto* self = const_cast<Texture*>(this);
  const size_t n = static_cast<size_t>(width_) * height_ * 4;
  self->SetBytes(n);
  released_ = false;
  gReleasedBytes.fetch_sub(static_cast<int64_t>(n), std::memory_order_relaxed);
  gReleased.fetch_sub(1, std::memory_order_relaxed);
  if (gpu_) {
    if (const uint8_t* p = gpu_->Pixels()) {
      std::memcpy(bytes_.data(), p, n);
      return true;
    }
    if (gpu_->ReadBack(bytes_.data())) return true;
  }
  LOG_ERROR("Texture " << width_ << "x" << height_ << ": the renderer cannot give its released pixels back; "
                       << "the texture is transparent");
  return false;
}

// The returned memory is zeroed if the texture was released but still holds the old pixels if not,
// so the caller has to write every byte.
uint8_t* Texture::OwnToOverwrite() {
  if (!released_) return bytes_.data();
  // Every byte is about to be written: nothing to bring back.
  SetBytes(static_cast<size_t>(width_) * height_ * 4);
  released_ = false;
  gReleasedBytes.fetch_sub(static_cast<int64_t>(width_) * height_ * 4, std::memory_order_relaxed);
  gReleased.fetch_sub(1, std::memory_order_relaxed);
  return bytes_.data();
}

// Reached through Bytes() while released_ is set. Pixels the renderer has in CPU memory are
// returned in place and the texture stays released; otherwise the copy is restored, released_ goes
// false and the next read uses bytes_ directly.
const uint8_t* Texture::ReleasedBytes() const {
  if (gpu_)
    if (const uint8_t* p = gpu_->Pixels()) return p;
  RestoreCpuCopy();
  return bytes_.data();
}

void Texture::SetFilter(FilterMode filter) {
  if (filter == filter_) return;
  filter_ = filter;
  ++version_;  // the backend re-reads the filter when the version moves
}

void Texture::Resize(int width, int height) {
  if (released_) {  // the old pixels go anyway: nothing to bring back
    // Uses the old width_ and height_, so it has to come before they are replaced.
    gReleasedBytes.fetch_sub(static_cast<int64_t>(width_) * height_ * 4, std::memory_order_relaxed);
    gReleased.fetch_sub(1, std::memory_order_relaxed);
    released_ = false;
  }
  width_ = AtLeastOne(width, "width");
  height_ = AtLeastOne(height, "height");
  SetBytes(static_cast<size_t>(width_) * height_ * BytesPerPixel());
  changed_ = {};
  pending_ = {};  // no GPU copy yet: the first draw uploads everything
  // Dropping the GPU copy also keeps ReleaseCpuCopy() from succeeding until a new one is attached,
  // although both row ranges are empty.
  gpu_.reset();
  ++version_;
}

// perPixel is the number of list elements a pixel takes: 1 for colours or alpha bytes, 4 for RGBA
// bytes. An empty block with an empty list passes, even at the far edge: on a 4-wide texture x =
// 4, w = 0 is inside, while x = 3, w = 2 is not, as 5 > 4.
bool Texture::CheckBlock(const char* what, int x, int y, int w, int h, size_t got, size_t perPixel) const {
  // 64-bit sums: x + w cannot overflow for any int inputs.
  bool inside = x >= 0 && y >= 0 && w >= 0 && h >= 0 && int64_t{x} + w <= width_ && int64_t{y} + h <= height_;
  if (!inside) {
    LOG_ERROR("Texture " << width_ << "x" << height_ << ": " << what << " block at (" << x << ", " << y << ") size "
                         << w << "x" << h << " is outside the texture; refused");
    return false;
  }
  size_t want = static_cast<size_t>(w) * h * perPixel;
  if (got != want) {
    LOG_ERROR("Texture " << width_ << "x" << height_ << ": " << what << " block " << w << "x" << h << " needs "
                         << want << " elements, got " << got << "; refused");
    return false;
  }
  return true;
}

// Keeps one range that covers every write, gaps included: rows [2, 4) and then [10, 12) give [2,
// 12), and the rows between are handed over as well.
void Texture::MarkChanged(int y0, int y1) {
  if (y1 <= y0) return;
  if (changed_.Empty()) {
    changed_ = {y0, y1};
  } else {
    changed_.begin = std::min(changed_.begin, y0);
    changed_.end = std::max(changed_.end, y1);
  }
}

bool Texture::SetPixels(int x, int y, int w, int h, std::span<const Color> colors) {
  if (!CheckBlock("SetPixels", x, y, w, h, colors.size(), 1)) return false;
  if (format_ == TextureFormat::Alpha8) {
    // Rows go one at a time because the list runs from the bottom row up while memory starts with
    // the top row.
    for (int r = 0; r < h; ++r) {
      uint8_t* dst = MutableRow(y + r) + x;
      const Color* src = colors.data() + static_cast<size_t>(r) * w;
      for (int i = 0; i < w; ++i) dst[i] = ColorChannelToByte(src[i].a);
    }
  } else {
    for (int r = 0; r < h; ++r) ColorsToBytes(colors.data() + static_cast<size_t>(r) * w, MutableRow(y + r) + x * 4, w);
  }
  MarkChanged(y, y + h);
  return true;
}

bool Texture::GetPixels(int x, int y, int w, int h, std::span<Color> out) const {
  if (!CheckBlock("GetPixels", x, y, w, h, out.size(), 1)) return false;
  if (format_ == TextureFormat::Alpha8) {
    // Converted like any stored byte, so it equals what a 255 channel of an RGBA texture reads as.
    const float white = ByteToColorChannel(255);
    for (int r = 0; r < h; ++r) {
      const uint8_t* src = Row(y + r) + x;
      Color* dst = out.data() + static_cast<size_t>(r) * w;
      for (int i = 0; i < w; ++i) dst[i] = Color{white, white, white, ByteToColorChannel(src[i])};
    }
    return true;
  }
  for (int r = 0; r < h; ++r) BytesToColors(Row(y + r) + x * 4, out.data() + static_cast<size_t>(r) * w, w);
  return true;
}

std::vector<Color> Texture::GetPixels(int x, int y, int w, int h) const {
  std::vector<Color> out(w > 0 && h > 0 ? static_cast<size_t>(w) * h : 0);
  if (!GetPixels(x, y, w, h, out)) out.clear();
  return out;
}

bool Texture::SetPixelBytes(int x, int y, int w, int h, std::span<const uint8_t> rgba) {
  if (!CheckBlock("SetPixelBytes", x, y, w, h, rgba.size(), 4)) return false;
  const size_t rowBytes = static_cast<size_t>(w) * 4;
  if (format_ == TextureFormat::Alpha8) {
    for (int r = 0; r < h; ++r) {
      uint8_t* dst = MutableRow(y + r) + x;
      const uint8_t* src = rgba.data() + r * rowBytes;
      for (int i = 0; i < w; ++i) dst[i] = src[4 * i + 3];
    }
  } else {
    for (int r = 0; r < h; ++r) std::memcpy(MutableRow(y + r) + x * 4, rgba.data() + r * rowBytes, rowBytes);
  }
  MarkChanged(y, y + h);
  return true;
}

bool Texture::SetAlphaBytes(int x, int y, int w, int h, std::span<const uint8_t> alpha) {
  if (format_ != TextureFormat::Alpha8) {
    LOG_ERROR("Texture " << width_ << "x" << height_ << ": SetAlphaBytes on an RGBA texture; refused");
    return false;
  }
  if (!CheckBlock("SetAlphaBytes", x, y, w, h, alpha.size(), 1)) return false;
  for (int r = 0; r < h; ++r)
    std::memcpy(MutableRow(y + r) + x, alpha.data() + static_cast<size_t>(r) * w, static_cast<size_t>(w));
  MarkChanged(y, y + h);
  return true;
}

bool Texture::GetPixelBytes(int x, int y, int w, int h, std::span<uint8_t> out) const {
  if (!CheckBlock("GetPixelBytes", x, y, w, h, out.size(), 4)) return false;
  const size_t rowBytes = static_cast<size_t>(w) * 4;
  if (format_ == TextureFormat::Alpha8) {
    for (int r = 0; r < h; ++r) {
      const uint8_t* src = Row(y + r) + x;
      uint8_t* dst = out.data() + r * rowBytes;
      for (int i = 0; i < w; ++i) {
        dst[4 * i] = dst[4 * i + 1] = dst[4 * i + 2] = 255;
        dst[4 * i + 3] = src[i];
      }
    }
    return true;
  }
  for (int r = 0; r < h; ++r) std::memcpy(out.data() + r * rowBytes, Row(y + r) + x * 4, rowBytes);
  return true;
}

std::vector<uint8_t> Texture::GetPixelBytes(int x, int y, int w, int h) const {
  std::vector<uint8_t> out(w > 0 && h > 0 ? static_cast<size_t>(w) * h * 4 : 0);
  if (!GetPixelBytes(x, y, w, h, out)) out.clear();
  return out;
}

bool Texture::SetPixel(int x, int y, Color c) { return SetPixels(x, y, 1, 1, std::span<const Color>(&c, 1)); }

Color Texture::GetPixel(int x, int y) const {
  Color c{0, 0, 0, 0};
  GetPixels(x, y, 1, 1, std::span<Color>(&c, 1));
  return c;
}

// Blends the four nearest texels whatever filter_ says. With width 4, u = 0.5 gives fx = 1.5, so
// x0 = 1, x1 = 2 and tx = 0.5; u = 0 gives -0.5, clamped to 0, which is the leftmost texel alone.
Color Texture::GetPixelBilinear(float u, float v) const {
  // Texel centres sit at (i + 0.5) / width; outside them the edge texel holds.
  float fx = Clamp(Clamp01(u) * width_ - 0.5f, 0.0f, static_cast<float>(width_ - 1));
  float fy = Clamp(Clamp01(v) * height_ - 0.5f, 0.0f, static_cast<float>(height_ - 1));
  int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
  int x1 = std::min(x0 + 1, width_ - 1), y1 = std::min(y0 + 1, height_ - 1);
  float tx = fx - x0, ty = fy - y0;
  const bool alphaOnly = format_ == TextureFormat::Alpha8;
  auto at = [&](int x, int y) {
    if (alphaOnly) {
      const float white = ByteToColorChannel(255);
      return Color{white, white, white, ByteToColorChannel(Row(y)[x])};
    }
    const uint8_t* p = Row(y) + x * 4;
    return Color{ByteToColorChannel(p[0]), ByteToColorChannel(p[1]), ByteToColorChannel(p[2]),
                 ByteToColorChannel(p[3])};
  };
  Color bottom = Color::Lerp(at(x0, y0), at(x1, y0), tx);
  Color top = Color::Lerp(at(x0, y1), at(x1, y1), tx);
  return Color::Lerp(bottom, top, ty);
}

void Texture::Fill(Color c) {
  // Has to come before bytes_.size() is used: a released texture has an empty bytes_ until this
  // call.
  uint8_t* bytes = OwnToOverwrite();
  if (format_ == TextureFormat::Alpha8) {
    std::memset(bytes, ColorChannelToByte(c.a), bytes_.size());
  } else {
    uint8_t px[4];
    ColorsToBytes(&c, px, 1);
    for (size_t i = 0; i < bytes_.size(); i += 4) std::memcpy(&bytes[i], px, 4);
  }
  MarkChanged(0, height_);
}

// Merges into pending_ rather than replacing it, because the renderer may not have taken the
// previous range yet: [0, 2) pending and [5, 6) changed give [0, 6). Without changed rows version_
// stays put.
void Texture::Apply() {
  if (changed_.Empty()) return;
  if (pending_.Empty()) {
    pending_ = changed_;
  } else {
    pending_.begin = std::min(pending_.begin, changed_.begin);
    pending_.end = std::max(pending_.end, changed_.end);
  }
  changed_ = {};
  ++version_;
}

// Memory is top row first as well, so rows are copied in order without flipping. Each row takes
// Width() * BytesPerPixel() bytes from src, and pitch is the distance in bytes between row starts.
// Apply() is still needed before the renderer sees the new rows.
void Texture::CopyFromTopDown(const uint8_t* src, int pitch) {
  const size_t rowBytes = static_cast<size_t>(width_) * BytesPerPixel();
  uint8_t* bytes = OwnToOverwrite();
  for (int r = 0; r < height_; ++r) std::memcpy(bytes + r * rowBytes, src + static_cast<size_t>(r) * pitch, rowBytes);
  MarkChanged(0, height_);
}

}  // namespace eng
