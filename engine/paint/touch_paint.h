#pragma once
// TouchPaint: finger painting into a texture of fixed pixel size.
//
// The component owns a texture that holds the painting and a pixel buffer
// of the same size that mirrors it (4 bytes a pixel: R, G, B, A, rows from
// the bottom, as Texture block access uses). Strokes paint into the
// texture's own rows; pixels() brings the buffer up to date with them first,
// so a reference kept across later strokes does not show those: ask again.
// Writing the buffer and setting textureNeedsUpdate hands it to the texture
// (UpdateTexture, or the next stroke, whichever comes first).
// SetDrawingTexture() copies a starting picture into the buffer; the
// picture itself is never written. Strokes stamp the brush shape along the
// pointer's path at an even spacing; within one stroke a pixel takes the
// largest coverage of its stamps, once (separate strokes layer). Only the
// primary pointer paints. Where paint lands (coverage, blending, masks),
// input rules and costs: README.md here.
// Scene file (on a UI object; a RawImage on the same object shows the
// painting):
//   {"type": "TouchPaint", "width": 512, "height": 512, "brush": "paint_brush_round",
//    "brushSize": 48, "brushSpacing": 0.2, "brushColor": "#FF0000FF",
//    "mask": "paint_demo_mask", "drawEnabled": true}
// "brush" and "mask" are fixed-size PNG art (assets/sprites/NAME.png);
// without a brush a soft round one is made.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/paint/paint_kernels.h"
#include "engine/render/texture.h"

namespace eng {

enum class BrushType { Default };
enum class PaintMaskMode { None, MaskTexture };

class TouchPaint : public Component {
 public:
  ENG_COMPONENT(TouchPaint)

  // [SECTION] Fields (scene file names in quotes above).
  int width = 512, height = 512;   // surface pixels when no drawing texture is given
  std::string brushName;           // PNG art for the brush shape
  std::string maskName;            // PNG art for the mask (mask-texture mode)
  float brushSize = 48.0f;         // stamp width in surface pixels (its height keeps the brush round on screen)
  float brushSpacing = 0.2f;       // stamp distance / brush size (0.02..2)
  Color brushColor{0, 0, 0, 1};
  bool additive = false;
  bool drawOnBlack = true;
  bool useLockMasks = false;
  bool useBrushAlpha = true;
  bool lockArea = false;           // each stroke locks itself to the region it began in
  bool drawEnabled = false;
  bool undoEnabled = false;
  bool multitouchEnabled = false;  // kept for the interface; only one finger paints
  bool textureNeedsUpdate = false; // set after writing pixels() directly
  PaintMaskMode maskMode = PaintMaskMode::None;
  static constexpr int kUndoSteps = 10;

  static void Describe(ClassBuilder<TouchPaint>& c);

  // [SECTION] Set-up.
  // Copies `texture`'s pixels into the buffer and makes the component's own
  // texture the same size (nullptr: a transparent width x height surface).
  void SetDrawingTexture(const TexturePtr& texture);
  // Makes the buffer and texture if SetDrawingTexture has not, builds the
  // brush stamp, and shows the texture in a RawImage on this object.
  void InitializeEverything();
  void SetBitmapBrush(const TexturePtr& brush, BrushType type, bool additiveOn, bool canDrawOnBlack, Color color,
                      bool useLockMask, bool useAlpha, const TexturePtr& pattern);
  void SetBrushColor(Color c) { brushColor = c; }
  void SetBrushSize(float px);
  void SetMaskTexture(const TexturePtr& mask);
  // The picture whose regions CreateAreaLockMask fills (its alpha >= 0.5 is inside).
  void SetDrawingMask(const TexturePtr& mask);
  void SetMaskMode(PaintMaskMode mode) { maskMode = mode; }
  // Flood-fills the drawing mask (or the mask texture) from pixel (x, y),
  // 4-connected; afterwards, with useLockMasks, paint lands only inside that
  // region. A start pixel outside the mask leaves an empty lock (nothing lands).
  void CreateAreaLockMask(int x, int y);
  void ClearAreaLockMask() { lock_.clear(); }
  void SetDrawingEnabled(bool on);
  void SetUndoEnabled(bool on);
  void SetMultitouchEnabled(bool on) { multitouchEnabled = on; }

  // [SECTION] Painting in surface pixels (x right, y up, (0, 0) the
  // lower-left pixel's corner). The pointer drives these; tests and tools
  // may call them directly. They paint even while drawing is disabled.
  void BeginStroke(Vec2 px);
  void ContinueStroke(Vec2 px);
  void EndStroke();
  void StampAt(Vec2 px);
  bool stroking() const { return stroking_; }

  // Fills the whole buffer with one colour (recorded for undo when on).
  void Clear(Color c = {1, 1, 1, 0});
  void ClearSurface() { Clear(); }  // transparent white, callable by name
  // Back to the buffer before the last stroke or clear; false when none is kept.
  bool Undo();
  void UndoLast() { Undo(); }  // callable by name (an undo button)
  int undoCount() const { return static_cast<int>(undo_.size()); }

  // [SECTION] Buffer and texture.
  // Width() * Height() * 4 bytes, up to date with every stroke so far;
  // empty before the first set-up.
  std::vector<uint8_t>& pixels();
  int surfaceWidth() const { return w_; }
  int surfaceHeight() const { return h_; }
  // Hands the buffer to the texture when textureNeedsUpdate (ending a
  // running stroke), and the rows strokes changed to the renderer.
  void UpdateTexture();
  const TexturePtr& texture() const { return texture_; }
  // Stamps laid since set-up (tests, stats).
  int64_t stampCount() const { return stamps_; }

  void Awake() override;
  void Update() override;
  void OnDisable() override;

 private:
  // A half-open run of pixels [x0, x1) in one row; empty when x1 <= x0.
  struct Span {
    int x0 = 0, x1 = 0;
    bool Empty() const { return x1 <= x0; }
    void Take(int a, int b) {  // grows to hold [a, b) as well (a < b)
      if (Empty()) {
        x0 = a;
        x1 = b;
      } else {
        x0 = a < x0 ? a : x0;
        x1 = b > x1 ? b : x1;
      }
    }
  };
  // Per-row spans over rows [y0, y1) (the rows a pass touched).
  struct RowSpans {
    std::vector<Span> rows;
    int y0 = 0, y1 = 0;
    void Reset(int height);
    // In the header: once per stamp row.
    void Grow(int y, int x0, int x1) {
      rows[static_cast<size_t>(y)].Take(x0, x1);
      TakeRows(y, y + 1);
    }
    void TakeRows(int a, int b) {  // rows [a, b) were grown (a < b)
      Span r{y0, y1};
      r.Take(a, b);
      y0 = r.x0;
      y1 = r.x1;
    }
    void Clear();
  };
  // The settings a stroke composites with; a change mid-stroke starts a new
  // stroke at that point (on the picture as it is then).
  struct StrokeKey {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    bool additive = false, onBlack = true, useMask = false, useLock = false;
    const void* pattern = nullptr;
    uint64_t brush = 0;
    uint64_t maskGen = 0, lockGen = 0;  // which mask and lock (0: not used)
    bool operator==(const StrokeKey&) const = default;
  };

  void Allocate(int w, int h);
  void BuildBrush();
  float PixelAspect() const;
  void PrepareStamp();
  StrokeKey CurrentKey() const;
  std::vector<uint8_t> SampleAlpha(const TexturePtr& t) const;
  void ShowTexture();
  void PushUndo();
  bool PointerToSurface(Vec2 screen, Vec2& px, float grow) const;
  void EnsureBuffer();
  void OpenStroke();
  void CloseStroke();
  void AddStamp(Vec2 px, bool settled = false);
  void SettleStamp();
  void PrepareGate();
  void CompositePending();
  void CompositeSpan(int y, int x0, int x1);
  void SnapshotBase(int y, int x0, int x1);
  void SyncBuffer();
  void TakeBufferWrites();
  void EnsureTexture();

  int w_ = 0, h_ = 0;
  std::vector<uint8_t> pixels_;
  TexturePtr texture_;
  // The brush picture's coverage 0..255, bw_ x bh_, rows from the bottom.
  TexturePtr brushTexture_;
  std::vector<uint8_t> brush_;
  int bw_ = 0, bh_ = 0;
  float stampAspect_ = 1.0f;      // PixelAspect() when the stamp was made
  uint64_t brushGeneration_ = 0;  // grows with every BuildBrush
  // The stamp: brush_ under the useBrushAlpha rule, and each row's span of
  // non-zero coverage (stamps skip the empty corners of a round brush).
  // Rows of stampStride_ bytes: kStampPad zeros, the brush row rounded up to
  // 16 bytes, kStampPad zeros, so that a block load of the row kernel that
  // reaches past the brush reads zeros.
  std::vector<uint8_t> stamp_;
  int stampStride_ = 0;
  // Per stamp row: [x0, x1) its non-zero span (empty: x1 <= x0), [f0, f1)
  // its longest run of full (255) coverage.
  struct StampRowInfo {
    int x0 = 0, x1 = 0, f0 = 0, f1 = 0;
  };
  std::vector<StampRowInfo> stampInfo_;
  uint64_t stampGeneration_ = ~uint64_t{0};
  bool stampBrushAlpha_ = true;
  TexturePtr pattern_;
  std::vector<uint8_t> patternBytes_;
  int pw_ = 0, ph_ = 0;
  TexturePtr maskTexture_, drawingMask_;
  std::vector<uint8_t> mask_;  // mask texture alpha at surface size
  std::vector<uint8_t> lock_;  // area-lock region at surface size: 255 inside, 0 outside
  std::vector<uint8_t> ones_;  // one row of 255: the mask or lock when there is none
  uint64_t maskGen_ = 1, lockGen_ = 1;  // grow with every change of mask_ / lock_
  // The stroke's gate, mask & lock (or the one of them it uses), at surface
  // size, and per chunk of kChunk pixels of a row its class: kGateShut (all
  // 0: nothing lands), kGateOpen (all 255) or kGateMixed. Made when a stroke
  // opens with a mask or lock other than the last one's; a stroke with
  // neither reads ones_ and no classes.
  static constexpr uint8_t kGateShut = 0, kGateOpen = 1, kGateMixed = 2;
  std::vector<uint8_t> gate_, gateClass_;
  uint64_t gateMaskGen_ = ~uint64_t{0}, gateLockGen_ = ~uint64_t{0};
  std::deque<std::vector<uint8_t>> undo_;
  // [SECTION] The running stroke.
  // raw_: each pixel's largest stamp coverage of the stroke (before colour
  //   alpha, mask and lock; all zero between strokes), with kRawSlack bytes
  //   after the last row.
  // base_: the picture as the stroke found it, copied a chunk of kChunk
  //   pixels of a row at a time on first touch. baseValid_ holds each
  //   chunk's state: fresh (untouched by the stroke: the texture holds the
  //   picture), copied (base_ holds it), done (every coverage byte full and
  //   composited: the chunk cannot change again in this stroke; a chunk
  //   first reached fully covered is composited in place and never copied)
  //   or clear (the AVX2 row kernels found every pixel of it transparent and
  //   made no copy: the blend over a transparent pixel does not read it).
  // queue_: stamps laid out since the last composite; stroke_: all spans the
  //   stroke touched (cleared at its end, when they go to stale_); stale_:
  //   closed strokes' spans the buffer has not taken yet; dirtyRows_: rows
  //   changed since the last texture update.
  static constexpr int kChunk = 32;  // == the AllFull fast case
  static constexpr uint8_t kChunkFresh = 0, kChunkCopied = 1, kChunkDone = 2, kChunkClear = 3;
  static constexpr size_t kRawSlack = 32;
  static constexpr int kStampPad = 64;  // >= how far the row kernels' block loads reach past the brush
  std::vector<uint8_t> raw_;
  std::vector<uint8_t> base_;
  std::vector<uint8_t> baseValid_;
  int chunksPerRow_ = 0;
  RowSpans stroke_, stale_;
  RowRange dirtyRows_;
  // Stamps laid out since the last composite (each one's lower-left pixel);
  // it keeps its capacity, so a pointer sample allocates nothing.
  using Queued = paint::StampOrigin;
  std::vector<Queued> queue_;
  // Stamps [k0, k1) of the sorted queue on one row offset y0; maxGap: the
  // largest x0 step between neighbours among them.
  struct Group {
    int k0, k1, y0, maxGap;
  };
  std::vector<Group> groups_;
  std::vector<int> groupOrder_;  // groups_ by y0 (CompositePending)
  // One row's stamp max while the sample is laid (see CompositePending).
  std::vector<uint8_t> rowAcc_;
  // Or the row's stamps, for a row kernel that takes their max itself: each
  // one's x0, by x0, and the address of the stamp row it lays there less x0.
  std::vector<int> rowStampX_;
  std::vector<uintptr_t> rowStampAt_;

  StrokeKey strokeKey_;
  const paint::PaintKernels* kernels_ = nullptr;  // the open stroke's kernel table
  bool strokeOpen_ = false;  // raw_/base_ hold a stroke (a lone stamp opens one too)
  bool stroking_ = false;
  Vec2 last_;
  float carry_ = 0.0f;  // distance walked since the last stamp
  int64_t stamps_ = 0;
};

}  // namespace eng
