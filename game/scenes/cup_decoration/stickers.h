#pragma once
// Stickers: places stickers on the cup and removes them all.
//
// CreateSticker(i) instantiates template StickerTemplates[i] (a name under
// assets/templates) under StickersHolder at local scale 1 and a random
// point within 100 local units of the holder's origin (z 0), stops the drag
// of the sticker selected before (it stays where it is), and selects the new
// one with the tool reset and shown. An index out of range or a broken
// template logs one line and places nothing.
//
// Scene file:
//   {"type": "Stickers", "StickerTemplates": ["StickerStar", ...],
//    "StickersHolder": "Canvas/Cup/StickersHolder",
//    "decorationTransform": "Canvas/DecorationTransform", "placeSound": "Sounds/Pop"}
#include <string>
#include <vector>

#include "engine/core/component.h"

namespace eng {
class AudioSource;
}
class DecorationTransform;

class Stickers : public eng::Component {
 public:
  ENG_COMPONENT(Stickers)

  static constexpr float kPlaceRadius = 100.0f;  // local units of StickersHolder

  std::vector<std::string> StickerTemplates;
  eng::Transform* StickersHolder = nullptr;
  DecorationTransform* decorationTransform = nullptr;
  eng::AudioSource* placeSound = nullptr;  // optional

  void CreateSticker(int stickerIndex);
  void DeleteAllStickers();

  static void Describe(eng::ClassBuilder<Stickers>& c);
};
