#pragma once
// Textures: RGBA, 8 bits a channel, in CPU memory with a lazily made GPU copy.
// An alpha-only texture (TextureFormat::Alpha8, glyph pages) stores one byte
// a pixel and reads as white with that alpha: its block reads give
// (1, 1, 1, a) and (255, 255, 255, a), and the renderer draws it so.
//
// Coordinates: pixel (0, 0) is the lower-left corner; rows are counted from
// the bottom. Block reads and writes take flat lists, row after row from the
// bottom, each row left to right: element i of a w x h block at (x, y) is the
// pixel (x + i % w, y + i / w). Colours as floats are 0..1 per channel and
// clamped when stored; bytes are R, G, B, A in that order.
//
// Uploads: writes change the CPU copy only. Apply() hands the rows changed
// since the last Apply() to the renderer, which uploads just that row range
// the next time the texture is drawn. A texture drawn for the first time is
// uploaded whole.
//
// Textures are shared objects (TexturePtr): whoever holds a reference keeps
// the pixels alive across scene loads; the last reference frees them.
//
// CPU copy: art nobody writes after loading (SetReleasable(true)) gives up
// its CPU copy once the renderer holds all of it. Reads then come from the
// renderer's copy where that lies in CPU memory (the software renderer's
// texture surface: one copy of the pixels, never two), else the CPU copy is
// read back once and kept (a texture the code reads keeps one). Writes, a
// new renderer and the renderer going bring the CPU copy back first, so the
// pixels never change by being released.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/core/math.h"

namespace eng {

enum class FilterMode { Point, Bilinear };
enum class TextureFormat { Rgba8, Alpha8 };

class Texture;
using TexturePtr = std::shared_ptr<Texture>;

// The renderer's copy of a texture. Opaque here: the backend derives from it.
class GpuTexture {
 public:
  virtual ~GpuTexture() = default;
  // The pixels as the renderer holds them in CPU memory, top row first,
  // RGBA, pitch width * 4; nullptr when they are not in CPU memory.
  virtual const uint8_t* Pixels() const { return nullptr; }
  // Copies every pixel (top row first, RGBA, pitch width * 4) into `out`;
  // false when the renderer cannot read its copy back.
  virtual bool ReadBack(uint8_t* /*out*/) { return false; }
  // The texture owning this copy (set by Texture::SetGpu).
  Texture* owner = nullptr;
};

// A half-open range of rows [begin, end), counted from the bottom.
struct RowRange {
  int begin = 0, end = 0;
  bool Empty() const { return end <= begin; }
  bool operator==(const RowRange&) const = default;
};

class Texture {
 public:
  // A width x height texture, every pixel transparent black (0, 0, 0, 0).
  // Sizes below 1 become 1 (one error line), so a texture is never empty.
  static TexturePtr Create(int width, int height, FilterMode filter = FilterMode::Bilinear,
                           TextureFormat format = TextureFormat::Rgba8);
  Texture(int width, int height, FilterMode filter = FilterMode::Bilinear, TextureFormat format = TextureFormat::Rgba8);
  ~Texture();
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;

  int Width() const { return width_; }
  int Height() const { return height_; }
  FilterMode Filter() const { return filter_; }
  void SetFilter(FilterMode filter);
  TextureFormat Format() const { return format_; }
  // Bytes a pixel in memory: 4, or 1 for Alpha8.
  int BytesPerPixel() const { return format_ == TextureFormat::Alpha8 ? 1 : 4; }
  // Byte of a pixel's alpha within its BytesPerPixel() bytes.
  int AlphaOffset() const { return format_ == TextureFormat::Alpha8 ? 0 : 3; }

  // New size; every pixel becomes transparent black and the whole texture is
  // due for upload (the next draw re-creates the GPU copy).
  void Resize(int width, int height);

  // [SECTION] Block access. A block that does not lie wholly inside the
  // texture, or a list whose length is not w * h (w * h * 4 bytes), is
  // refused: one error line, nothing written or read, false returned.
  bool SetPixels(int x, int y, int w, int h, std::span<const Color> colors);
  bool SetPixels(std::span<const Color> colors) { return SetPixels(0, 0, width_, height_, colors); }
  bool GetPixels(int x, int y, int w, int h, std::span<Color> out) const;
  std::vector<Color> GetPixels(int x, int y, int w, int h) const;
  std::vector<Color> GetPixels() const { return GetPixels(0, 0, width_, height_); }

  // RGBA bytes, 4 a pixel, whatever the format (Alpha8 keeps the alpha).
  bool SetPixelBytes(int x, int y, int w, int h, std::span<const uint8_t> rgba);
  bool SetPixelBytes(std::span<const uint8_t> rgba) { return SetPixelBytes(0, 0, width_, height_, rgba); }
  bool GetPixelBytes(int x, int y, int w, int h, std::span<uint8_t> out) const;
  std::vector<uint8_t> GetPixelBytes(int x, int y, int w, int h) const;
  std::vector<uint8_t> GetPixelBytes() const { return GetPixelBytes(0, 0, width_, height_); }
  // Alpha8 only: one byte a pixel, in the block order above.
  bool SetAlphaBytes(int x, int y, int w, int h, std::span<const uint8_t> alpha);

  // Single pixels; outside the texture: an error line, and GetPixel gives
  // transparent black.
  bool SetPixel(int x, int y, Color c);
  Color GetPixel(int x, int y) const;
  // Bilinear sample at normalized u, v (0..1, clamped; v = 0 is the bottom).
  Color GetPixelBilinear(float u, float v) const;
  // Every pixel to one colour.
  void Fill(Color c);

  // [SECTION] Uploads.
  // Hands the rows changed since the last Apply() to the renderer.
  void Apply();
  // Rows written since the last Apply() (not yet handed over).
  RowRange ChangedRows() const { return changed_; }
  // Rows handed over by Apply() and not yet uploaded.
  RowRange PendingUploadRows() const { return pending_; }
  // Grows at every Apply() that handed over rows, at Resize() and SetFilter().
  uint64_t Version() const { return version_; }

  // [SECTION] CPU copy (see the top of this file).
  // Allows the renderer to drop the CPU copy once it holds every pixel.
  void SetReleasable(bool releasable) { releasable_ = releasable; }
  bool Releasable() const { return releasable_; }
  // True while the pixels live only in the renderer's copy.
  bool CpuCopyReleased() const { return released_; }
  // Backend: drops the CPU copy of a releasable Rgba8 texture whose pixels
  // the renderer holds, all uploaded. False (nothing dropped) otherwise.
  bool ReleaseCpuCopy();
  // Backend: brings the CPU copy back from the renderer's (a no-op when it
  // is there). False when the renderer could not give the pixels back: the
  // texture is then transparent black, and an error line says so.
  bool RestoreCpuCopy() const;
  // Bytes of pixels this texture holds in CPU memory itself.
  size_t CpuBytes() const { return bytes_.size(); }

  // [SECTION] Backend use. Rows in memory run top row first (the order SDL,
  // PNG and read-backs use); Row(y) hides that from callers. A row holds
  // Width() * BytesPerPixel() bytes.
  const uint8_t* Row(int y) const { return Bytes() + RowOffset(y); }
  uint8_t* MutableRow(int y) { return Own() + RowOffset(y); }
  // After writing rows [y0, y1) through MutableRow(): marks them changed,
  // as a block write would (clipped to the texture).
  void MarkRowsChanged(int y0, int y1) { MarkChanged(y0 > 0 ? y0 : 0, y1 < height_ ? y1 : height_); }
  // Every row, top row first, pitch Width() * BytesPerPixel().
  const uint8_t* TopDownBytes() const { return Bytes(); }
  // Writes rows top row first from a buffer with the given pitch; marks all
  // rows changed. The buffer must hold Height() rows of Width() * 4 bytes.
  void CopyFromTopDown(const uint8_t* src, int pitch);
  // Every row, top row first, pitch Width() * 4, for a backend to fill in
  // place (a read-back); marks all rows changed.
  uint8_t* MutableTopDownBytes() {
    uint8_t* bytes = Own();
    MarkChanged(0, height_);
    return bytes;
  }
  // The renderer takes the pending rows when it uploads them.
  RowRange TakePendingUpload() {
    RowRange r = pending_;
    pending_ = {};
    return r;
  }
  GpuTexture* Gpu() const { return gpu_.get(); }
  // Replacing the renderer's copy brings a released CPU copy back first.
  void SetGpu(std::unique_ptr<GpuTexture> gpu);

 private:
  size_t RowOffset(int y) const { return static_cast<size_t>(height_ - 1 - y) * width_ * BytesPerPixel(); }
  const uint8_t* Bytes() const { return released_ ? ReleasedBytes() : bytes_.data(); }
  const uint8_t* ReleasedBytes() const;
  uint8_t* Own() {
    if (released_) RestoreCpuCopy();
    return bytes_.data();
  }
  void SetBytes(size_t n);
  // Own() for a write of every byte: a released copy is not brought back.
  uint8_t* OwnToOverwrite();
  bool CheckBlock(const char* what, int x, int y, int w, int h, size_t got, size_t perPixel) const;
  void MarkChanged(int y0, int y1);

  int width_ = 1, height_ = 1;
  FilterMode filter_ = FilterMode::Bilinear;
  TextureFormat format_ = TextureFormat::Rgba8;
  bool releasable_ = false;
  // mutable: a read of a released texture may bring the CPU copy back.
  mutable bool released_ = false;
  mutable std::vector<uint8_t> bytes_;
  RowRange changed_;
  RowRange pending_;
  uint64_t version_ = 0;
  std::unique_ptr<GpuTexture> gpu_;
};

// Colour <-> byte conversions used by block access: byte = clamp01(c) * 255
// rounded to nearest (ties to even); NaN gives 0.
inline uint8_t ColorChannelToByte(float c) {
  c = c > 0.0f ? c : 0.0f;
  return static_cast<uint8_t>(std::lrintf((c < 1.0f ? c : 1.0f) * 255.0f));
}
inline float ByteToColorChannel(uint8_t b) { return static_cast<float>(b) * (1.0f / 255.0f); }

// Texture pixels in CPU memory, over every live texture, for --stats.
struct TextureMemory {
  int64_t rgbaBytes = 0;      // CPU copies of RGBA textures
  int64_t alphaBytes = 0;     // CPU copies of alpha-only textures (glyph pages)
  int64_t releasedBytes = 0;  // pixels held only by the renderer (released CPU copies)
  int textures = 0, released = 0;
};
TextureMemory TextureMemoryNow();

}  // namespace eng
