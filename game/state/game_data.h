#pragma once
// GameData: the state of the current play-through, handed from scene to
// scene, and the saved fill levels of the ten flavour containers.
//
// All static. The picture fields hold shared references: GameData never makes
// or frees the pictures, and clearing a field only drops its reference, so a
// scene still showing a picture keeps it alive.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/math.h"

namespace eng {
class Texture;
class Sprite;
}  // namespace eng

class GameData {
 public:
  static constexpr int kContainerCount = 10;
  static constexpr int kFullLevel = 99;
  // Text of ten empty containers, as "Data2" stores it.
  static const std::string kEmptyContainersText;

  // Play-through fields (initial values are the start values).
  static std::shared_ptr<eng::Sprite> FinishedCupSprite;
  static std::shared_ptr<eng::Texture> FinishedSlushSprite;
  // The toppings alone, in the same crop as FinishedSlushSprite (transparent
  // elsewhere): the drink lays them over the glass, where the child put them.
  static std::shared_ptr<eng::Texture> FinishedToppingsSprite;
  static bool bFillFlavor;
  static int32_t selectedFlavor;  // 1..10; -1 none
  static int32_t selectedMold;    // 0-based
  static eng::Color selectedFlavorColor;
  static std::shared_ptr<eng::Texture> SlushImage;
  static int32_t SlushFillQuantity;  // in the cup fill renderer's steps
  static eng::Color SlushLastUsedColor;
  static eng::Vec2 strawImgSize;
  static eng::Vec3 strawImgPos;
  static int32_t strawImgIndex;
  // Entry i is the level of flavour i + 1: 0 empty .. 99 full.
  static std::array<int32_t, kContainerCount> FlavorsContainersList;

  static void Init();
  static void GetAllData();
  static void GetFlavorsContainersList();
  static void SetFlavorsContainersList();
  static void ResetSlushImages();

  // Text encoding of "Data2": each entry in decimal followed by ';'.
  static std::string EncodeContainers(const std::array<int32_t, kContainerCount>& list);
  // Applies a stored text to list: pieces split at ';' (empty ones dropped);
  // -1 reads as 0; values outside 0..99 are clamped with one log line; a
  // piece that is not an integer leaves its entry unchanged with one log
  // line; pieces past the tenth are ignored with one log line; entries
  // without a piece keep their values.
  static void DecodeContainers(const std::string& text, std::array<int32_t, kContainerCount>& list);

  // Every field back to its process-start value (tests).
  static void ResetAllForTests();
};
