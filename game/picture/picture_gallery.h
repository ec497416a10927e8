#pragma once
// The saved drinks: numbered pictures <prefix><number>.png (at least three
// digits, "Slush001.png") in one directory under the persistent data
// directory, and the home screen's small gallery that shows them, newest
// (highest number) first, in a vertically scrolling grid.
//
// Only files named exactly <prefix><digits>.png count; temporary files of a
// save in progress (".Slush004.png.tmp") and anything else are ignored.
//
// Scene file (on the gallery pop-up; items are made under `content`):
//   {"type": "PictureGallery", "content": ".../ScrollView/Content",
//    "scrollView": ".../ScrollView", "emptyText": ".../TextEmpty",
//    "directory": "Quelmora", "prefix": "Slush", "columns": 2,
//    "itemSize": 360, "spacing": 40, "maxItems": 60}
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/render/texture.h"

namespace eng {
class RectTransform;
class ScrollRect;
}  // namespace eng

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

  // Rebuilds the grid from the directory and scrolls to the top.
  void Refresh();

  static void Describe(eng::ClassBuilder<PictureGallery>& c);

 private:
  std::vector<std::string> shown_;
  std::vector<eng::Ref<eng::GameObject>> items_;
};
