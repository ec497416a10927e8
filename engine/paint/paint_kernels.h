#pragma once
// The painting kernels: the byte work of laying stamps into a stroke's
// coverage and compositing the colour over the picture, one table of
// function pointers per instruction set (paint_kernels_portable.cpp, plain
// C++ on every target; paint_kernels_x86.cpp, SSE2 and AVX2;
// paint_kernels_neon.cpp, arm64). TouchPaint keeps the model (strokes,
// chunk states, masks, undo) and calls these; every table gives the same
// bytes as the portable one.
//
// A stroke takes its table once, when it opens (PaintKernelsActive()), and
// keeps it to its end: the row kernels leave chunk states for each other
// (kStateClear is set only by a table whose paintRows takes the stamps
// itself, and only that table reads it).
#include <cstdint>

#include "engine/core/simd.h"

namespace eng::paint {

// Row chunks of the stroke's coverage and its pixels: chunk c of a row holds
// pixels [32c, 32c + 32).
constexpr int kRowChunk = 32;
// Per chunk of a row: untouched by the stroke (the texture holds the
// picture), copied aside (PaintRow::base holds it), done (full coverage,
// composited: nothing changes it again this stroke) or clear (found all
// transparent, so never copied: the blend over a transparent pixel does not
// read it).
constexpr uint8_t kStateFresh = 0, kStateCopied = 1, kStateDone = 2, kStateClear = 3;
// Per chunk of a row: the stroke's gate (mask & lock) all 0, all 255 or mixed.
constexpr uint8_t kGateClassShut = 0, kGateClassOpen = 1, kGateClassMixed = 2;
// Entries past the end of a row's stamp list (PaintRow::stampX) that a wide
// stamp max reads: stamps further right or sentinels (x0 = INT_MAX).
constexpr int kStampListPad = 8;

// One queued stamp: its lower-left pixel on the surface.
struct StampOrigin {
  int x0, y0;
};

// The stroke's colour (bytes) and blending.
struct PaintColor {
  uint32_t r, g, b, a;
  bool additive, onBlack;
};

// One row y of a batch of stamps for maxStampsRow: raw[x] = max(raw[x],
// stamp_k[x - x0_k]) for x in [xs, xe), over the stamps k (sorted by x0)
// whose rows reach y. [f0, f1): a run some stamp covers fully (set to 255
// without reading the stamps). `stamp` points at column 0 of stamp row 0,
// rows `stride` bytes apart, each with at least 64 zero bytes before column
// 0 and after column bw - 1, so a block load reaching past the brush reads
// zeros.
struct StampBatchRow {
  uint8_t* raw;  // the surface row's coverage
  int xs, xe, y, f0, f1;
  int bw, bh, stride;
  const uint8_t* stamp;
};

// One surface row of a batch for paintRows, walked in chunks: a chunk's
// coverage meets the stamps' max; one whose coverage rose is composited at
// once from its source (the picture itself on the chunk's first touch,
// copied to base on the way unless the chunk is now fully covered; the
// stroke's copy after that), into pix.
struct PaintRow {
  uint8_t* raw;              // the row's coverage
  uint8_t* pix;              // the row's pixels (the texture's row)
  uint8_t* base;             // the stroke's copy of the row's picture
  const uint8_t* gate;       // per pixel, the stroke's mask & lock (a row of 255 when both are off)
  uint8_t* state;            // per chunk: kState*
  const uint8_t* gateClass;  // per chunk: its gate's class (nullptr: every chunk open)
  const uint8_t* acc;        // the stamps' max at x = 0 (scatterStamps), valid over the row's chunks
  // A table whose rowTakesStamps says so reads the stamps itself instead of
  // acc: the nStamps stamps reaching the row, sorted by x0 (stampX, padded
  // by kStampListPad), and for each where pixel x of the row reads its
  // stamp row: stampAt + stampRow + x (zeros either side of each stamp row).
  const int* stampX;
  const uintptr_t* stampAt;
  uintptr_t stampRow;  // added to every stampAt (the row's place in the stamps)
  int nStamps;
  int sx0, sx1;  // the non-zero columns [sx0, sx1) of the stamp rows this row reads (their union)
  int w, xs, xe, f0, f1;
};

struct PaintKernels {
  SimdLevel level;
  // One row of stamps into the coverage (the patterned path, which
  // composites per pixel itself).
  void (*maxStampsRow)(const StampBatchRow& row, const StampOrigin* q, int n);
  // acc = max(acc, stamp row srow laid at each stamp's x0), in whole
  // 32-byte blocks (acc is 32-byte aligned at x = 0, with room for a brush
  // width and more either side): srow's non-zero span [sx0, sx0 + sw).
  // Stamps that reach no pixel of the row's [0, w) are left out.
  void (*scatterStamps)(uint8_t* acc, const uint8_t* srow, int sx0, int sw, const StampOrigin* q, int n, int w);
  // dst[i] = base[i] under coverage raw[i] x colour alpha x gate[i], the
  // blend rule of TouchPaint. dst may be base; where the coverage comes to
  // 0, dst already holds base (in a stroke such pixels still show the
  // picture) and may be left unwritten.
  void (*compositeRow)(const uint8_t* base, const uint8_t* raw, const uint8_t* gate, uint8_t* dst, int n,
                       const PaintColor& p);
  // Rows of a batch (PaintRow).
  void (*paintRows)(const PaintRow* rows, int n, const PaintColor& p);
  // Whether paintRows reads PaintRow::stampX/stampAt for this colour
  // (otherwise PaintRow::acc, filled by scatterStamps).
  bool (*rowTakesStamps)(const PaintColor& p);
};

// The table for `level` (a level this build or processor lacks gives the
// best one below it, as SimdActive clamps).
const PaintKernels& PaintKernelsFor(SimdLevel level);
// The table for SimdActive().
inline const PaintKernels& PaintKernelsActive() { return PaintKernelsFor(SimdActive()); }

// Each instruction-set file's table, nullptr where it is not built.
const PaintKernels& PaintKernelsPortable();
const PaintKernels* PaintKernelsSse2();
const PaintKernels* PaintKernelsAvx2();
const PaintKernels* PaintKernelsNeon();

}  // namespace eng::paint
