#pragma once
// The saved drinks: numbered pictures <prefix><number>.png (at least three
// digits, "Slush001.png") in one directory under the persistent data
// directory, and the home screen's small gallery that shows them, newest
// (highest number) first, in a vertically scrolling grid.
//
// Only files named exactly <prefix><digits>.png count; temporary files of a
// save in progress (".Slush004.png.tmp"), thumbnails ("Slush004.thumb.png")
// and anything else are ignored.
//
// Loading: Refresh lays out every cell at once (frames only); a cell's
// picture is its thumbnail (game/picture/thumbnail.h), read and decoded only
// once the cell is within kLoadMargin of the view, on a worker thread (the web
// build has none: there a few are decoded per frame, within kMainThreadBudgetMs),
// and uploaded on the main thread, at most kUploadsPerFrame a frame. A cell
// more than kKeepMargin outside the view lets its picture go, so memory holds
// about the view's worth of pictures whatever the gallery's length. A picture
// without a usable thumbnail (saved before they existed, or a corrupt one:
// one error line) has one made from it there, once, and written beside it;
// the picture itself is only read. A missing or corrupt picture is shown
// blank, after the loader's error line, as before.
//
// Scene file (on the gallery pop-up; items are made under `content`):
//   {"type": "PictureGallery", "content": ".../ScrollView/Content",
//    "scrollView": ".../ScrollView", "emptyText": ".../TextEmpty",
//    "directory": "Quelmora", "prefix": "Slush", "columns": 2,
//    "itemSize": 360, "spacing": 40, "maxItems": 60}
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/render/texture.h"

namespace eng {
class RectTransform;
class ScrollRect;
}  // namespace eng

class ThumbnailLoader;

// Picture names (without ".png") in `directory`, highest number first;
// numbers of any length count (no name is ever too long to be listed).
std::vector<std::string> ListSavedPictures(const std::string& directory, const std::string& prefix);
// The name after the highest one there: prefix + (highest + 1), zero-padded
// to three digits; prefix + "001" for an empty or missing directory. Never a
// name whose file exists.
std::string NextPictureName(const std::string& directory, const std::string& prefix);
// The smallest block of `picture` holding every pixel with alpha above 0,
// grown by `margin` pixels on each side (within the picture): a capture of
// a mostly empty view becomes a picture of the drink. A fully transparent
// picture comes back as it is.
eng::TexturePtr TrimToContent(const eng::TexturePtr& picture, int margin);
// The number of a picture name, or -1 when it is not prefix + digits (or
// its number has more than 18 significant digits).
long long PictureNumber(const std::string& name, const std::string& prefix);

class PictureGallery : public eng::Component {
 public:
  ENG_COMPONENT(PictureGallery)

  eng::RectTransform* content = nullptr;
  eng::ScrollRect* scrollView = nullptr;
  eng::GameObject* emptyText = nullptr;
  std::string directory = "Quelmora";
  std::string prefix = "Slush";
  int columns = 2;
  float itemSize = 360.0f;  // canvas units, square cells
  float spacing = 40.0f;
  int maxItems = 60;        // the newest ones; older pictures stay on disk

  // Names shown by the last Refresh, newest first.
  const std::vector<std::string>& shown() const { return shown_; }

  static constexpr double kMainThreadBudgetMs = 6.0;  // decoding a frame without a worker thread
  static constexpr int kUploadsPerFrame = 4;
  // Distances outside the view, in cell pitches (itemSize + spacing): a
  // cell starts loading a tenth of a pitch before it shows (within the
  // spacing, so no extra row loads: the pictures held are the view's worth,
  // 8 with the home scene's grid) and lets its picture go a fifth of a pitch
  // past the edge (the gap keeps a cell at the edge from loading and dropping
  // by turns).
  static constexpr float kLoadMargin = 0.1f, kKeepMargin = 0.2f;

  // Rebuilds the grid from the directory and scrolls to the top.
  void Refresh();
  // Cells showing their picture (or its blank fallback) now.
  int LoadedCells() const;
  // True when every cell near the view shows its picture and nothing waits.
  bool Settled() const;

  void Update() override;
  void OnDisable() override;
  void OnDestroy() override;

  // Decoding on a worker thread (the default where there are threads) or on
  // the main thread within the budget (the web build's way); for tests.
  static void SetWorkerThreadForTests(bool on);

  static void Describe(eng::ClassBuilder<PictureGallery>& c);

 private:
  enum class CellState : uint8_t { Idle, Queued, Loaded };
  struct Cell {
    eng::Ref<eng::GameObject> picture;  // the "Image" child holding the RawImage
    CellState state = CellState::Idle;
  };
  // Cell i's distance outside the view, in canvas units (0 when it shows).
  float OutsideView(size_t i) const;
  void Release(Cell& c);

  std::vector<std::string> shown_;
  std::vector<eng::Ref<eng::GameObject>> items_;
  std::vector<Cell> cells_;
  std::string directoryPath_;  // the pictures' directory of the last Refresh
  uint64_t generation_ = 0;    // grows at each Refresh; older results are dropped
  std::shared_ptr<ThumbnailLoader> loader_;
};
