// The painting kernels in plain C++: what a processor without a vector path
// runs, compiled on every target, and the table every other one is held to.
#include <algorithm>
#include <cstring>

#include "engine/paint/paint_kernels_common.h"

namespace eng::paint {

namespace {

// Stamps' max into one row: the row is walked in blocks of 16; a block takes
// the max of every stamp overlapping it (a sliding window over the sorted
// list), then meets the row once.
void MaxStampsRow(const StampBatchRow& b, const StampOrigin* q, int n) {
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
    uint8_t t[16] = {};
    for (int j = lo; j < hi; ++j) {
      const unsigned sy = static_cast<unsigned>(b.y - q[j].y0);
      if (sy >= static_cast<unsigned>(b.bh)) continue;
      const uint8_t* s = b.stamp + static_cast<size_t>(sy) * b.stride + (bx - q[j].x0);
      for (int i = 0; i < 16; ++i) t[i] = std::max(t[i], s[i]);
    }
    for (int i = 0; i < len; ++i) r[bx + i] = std::max(r[bx + i], t[i]);
  }
}

void ScatterStamps(uint8_t* acc, const uint8_t* srow, int sx0, int sw, const StampOrigin* q, int n, int w) {
  const int nb = ScatterBlocks(sw);
  for (int k = 0; k < n; ++k) {
    const int x = q[k].x0 + sx0;
    if (x + sw <= 0 || x >= w) continue;
    const int bx = x & ~(kRowChunk - 1);  // floor to a block (two's complement)
    const uint8_t* src = srow + (bx - q[k].x0);
    uint8_t* d = acc + bx;
    for (int i = 0; i < nb * kRowChunk; ++i) d[i] = std::max(d[i], src[i]);
  }
}

struct Portable {
  static void RaiseChunk(const PaintRow& r, int c, const uint8_t* t, bool& rose, bool& full) {
    RaiseChunkBytes(r, c, t, rose, full);
  }
  static void CompositeRow(const uint8_t* base, const uint8_t* raw, const uint8_t* gate, uint8_t* dst, int n,
                           const PaintColor& p) {
    CompositePixels(base, raw, gate, dst, n, p);
  }
};

const PaintKernels kPortable{SimdLevel::Portable, MaxStampsRow, ScatterStamps, Portable::CompositeRow,
                             RowWalk<Portable>::PaintRows, NeverTakesStamps};

}  // namespace

const PaintKernels& PaintKernelsPortable() { return kPortable; }

const PaintKernels& PaintKernelsFor(SimdLevel level) {
  return PickKernels(level, kPortable, PaintKernelsSse2(), PaintKernelsAvx2(), PaintKernelsNeon());
}

}  // namespace eng::paint
