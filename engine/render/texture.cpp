#include "engine/render/texture.h"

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

int AtLeastOne(int v, const char* what) {
  if (v >= 1) return v;
  LOG_ERROR("Texture: " << what << " " << v << " is not positive; using 1");
  return 1;
}
}  // namespace

TexturePtr Texture::Create(int width, int height, FilterMode filter) {
  return std::make_shared<Texture>(width, height, filter);
}

Texture::Texture(int width, int height, FilterMode filter) : filter_(filter) { Resize(width, height); }

Texture::~Texture() = default;

void Texture::SetFilter(FilterMode filter) {
  if (filter == filter_) return;
  filter_ = filter;
  ++version_;  // the backend re-reads the filter when the version moves
}

void Texture::Resize(int width, int height) {
  width_ = AtLeastOne(width, "width");
  height_ = AtLeastOne(height, "height");
  bytes_.assign(static_cast<size_t>(width_) * height_ * 4, 0);
  changed_ = {};
  pending_ = {};  // no GPU copy yet: the first draw uploads everything
  gpu_.reset();
  ++version_;
}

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
  for (int r = 0; r < h; ++r) ColorsToBytes(colors.data() + static_cast<size_t>(r) * w, MutableRow(y + r) + x * 4, w);
  MarkChanged(y, y + h);
  return true;
}

bool Texture::GetPixels(int x, int y, int w, int h, std::span<Color> out) const {
  if (!CheckBlock("GetPixels", x, y, w, h, out.size(), 1)) return false;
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
  for (int r = 0; r < h; ++r) std::memcpy(MutableRow(y + r) + x * 4, rgba.data() + r * rowBytes, rowBytes);
  MarkChanged(y, y + h);
  return true;
}

bool Texture::GetPixelBytes(int x, int y, int w, int h, std::span<uint8_t> out) const {
  if (!CheckBlock("GetPixelBytes", x, y, w, h, out.size(), 4)) return false;
  const size_t rowBytes = static_cast<size_t>(w) * 4;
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

Color Texture::GetPixelBilinear(float u, float v) const {
  // Texel centres sit at (i + 0.5) / width; outside them the edge texel holds.
  float fx = Clamp(Clamp01(u) * width_ - 0.5f, 0.0f, static_cast<float>(width_ - 1));
  float fy = Clamp(Clamp01(v) * height_ - 0.5f, 0.0f, static_cast<float>(height_ - 1));
  int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
  int x1 = std::min(x0 + 1, width_ - 1), y1 = std::min(y0 + 1, height_ - 1);
  float tx = fx - x0, ty = fy - y0;
  auto at = [&](int x, int y) {
    const uint8_t* p = Row(y) + x * 4;
    return Color{ByteToColorChannel(p[0]), ByteToColorChannel(p[1]), ByteToColorChannel(p[2]),
                 ByteToColorChannel(p[3])};
  };
  Color bottom = Color::Lerp(at(x0, y0), at(x1, y0), tx);
  Color top = Color::Lerp(at(x0, y1), at(x1, y1), tx);
  return Color::Lerp(bottom, top, ty);
}

void Texture::Fill(Color c) {
  uint8_t px[4];
  ColorsToBytes(&c, px, 1);
  for (size_t i = 0; i < bytes_.size(); i += 4) std::memcpy(&bytes_[i], px, 4);
  MarkChanged(0, height_);
}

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

void Texture::CopyFromTopDown(const uint8_t* src, int pitch) {
  const size_t rowBytes = static_cast<size_t>(width_) * 4;
  for (int r = 0; r < height_; ++r) std::memcpy(bytes_.data() + r * rowBytes, src + static_cast<size_t>(r) * pitch, rowBytes);
  MarkChanged(0, height_);
}

}  // namespace eng
