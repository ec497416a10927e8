/*
 * Shrinks a top-down RGBA picture by averaging blocks of pixels, and derives a thumbnail's path
 * from its picture's. Both functions work on their arguments alone, so the gallery's worker thread
 * can call them without a lock.
 */
#include "game/picture/thumbnail.h"

#include <algorithm>

ThumbnailPixels ShrinkToThumbnail(const uint8_t* topDownRgba, int w, int h, int pitch, int side) {
  ThumbnailPixels out;
  if (!topDownRgba || w < 1 || h < 1 || side < 1) return out;
  const int longer = std::max(w, h);
  // Never enlarges. Rows are copied one by one because `pitch` may exceed w * 4, while the output
  // is tightly packed.
  if (longer <= side) {
    out.width = w;
    out.height = h;
    out.rgba.resize(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
      std::copy_n(topDownRgba + static_cast<size_t>(y) * pitch, static_cast<size_t>(w) * 4,
                  out.rgba.data() + static_cast<size_t>(y) * w * 4);
    return out;
  }
  // Rounded, at least one pixel: a 4000 x 3 strip stays a strip.
  out.width = std::max(1, static_cast<int>((static_cast<int64_t>(w) * side + longer / 2) / longer));
  out.height = std::max(1, static_cast<int>((static_cast<int64_t>(h) * side + longer / 2) / longer));
  out.rgba.resize(static_cast<size_t>(out.width) * out.height * 4);
  // Each output pixel averages the source block [x0, x1) x [y0, y1) (the
  // blocks tile the picture; their sizes differ by at most one pixel).
  std::vector<uint64_t> acc(static_cast<size_t>(out.width) * 4);
  // One entry more than there are columns, so each block ends where the next starts: w = 10 onto 4
  // columns gives 0, 2, 5, 7, 10.
  std::vector<int> colStart(static_cast<size_t>(out.width) + 1);
  for (int ox = 0; ox <= out.width; ++ox)
    colStart[static_cast<size_t>(ox)] = static_cast<int>(static_cast<int64_t>(ox) * w / out.width);
  for (int oy = 0; oy < out.height; ++oy) {
    const int y0 = static_cast<int>(static_cast<int64_t>(oy) * h / out.height);
    const int y1 = static_cast<int>(static_cast<int64_t>(oy + 1) * h / out.height);
    std::fill(acc.begin(), acc.end(), 0);
    for (int y = y0; y < y1; ++y) {
      const uint8_t* row = topDownRgba + static_cast<size_t>(y) * pitch;
      for (int ox = 0; ox < out.width; ++ox) {
        uint64_t* a = &acc[static_cast<size_t>(ox) * 4];
        for (int x = colStart[static_cast<size_t>(ox)]; x < colStart[static_cast<size_t>(ox) + 1]; ++x) {
          const uint8_t* p = row + x * 4;
          const uint32_t alpha = p[3];
          // Colour is weighted by alpha, or the hidden colour of transparent pixels would tint the
          // edges.
          a[0] += uint32_t{p[0]} * alpha;
          a[1] += uint32_t{p[1]} * alpha;
          a[2] += uint32_t{p[2]} * alpha;
          a[3] += alpha;
        }
      }
    }
    uint8_t* dst = out.rgba.data() + static_cast<size_t>(oy) * out.width * 4;
    for (int ox = 0; ox < out.width; ++ox) {
      const uint64_t* a = &acc[static_cast<size_t>(ox) * 4];
      const uint64_t n = static_cast<uint64_t>(y1 - y0) *
                         static_cast<uint64_t>(colStart[static_cast<size_t>(ox) + 1] - colStart[static_cast<size_t>(ox)]);
      uint8_t* d = dst + ox * 4;
      // A fully transparent block has no colour to average, and dividing by its alpha sum would be
      // a division by zero.
      if (a[3] == 0 || n == 0) {
        d[0] = d[1] = d[2] = d[3] = 0;
        continue;
      }
      // Colour divides by the alpha sum, alpha by the pixel count: one opaque red and one clear
      // pixel give red 255, alpha (255 + 1) / 2 = 128.
      for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>((a[c] + a[3] / 2) / a[3]);
      d[3] = static_cast<uint8_t>((a[3] + n / 2) / n);
    }
  }
  return out;
}

// "Slush004.png" becomes "Slush004.thumb.png", which ListSavedPictures skips because "004.thumb"
// is not all digits.
std::string ThumbnailPathFor(const std::string& picturePath) {
  constexpr std::string_view kPng = ".png";
  const std::string base =
      picturePath.ends_with(kPng) ? picturePath.substr(0, picturePath.size() - kPng.size()) : picturePath;
  return base + ".thumb.png";
}
