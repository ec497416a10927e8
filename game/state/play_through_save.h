#pragma once
// PlayThroughSave: the cup in progress kept on disk, so that a play-through
// survives the app being killed in the background (our addition).
// What is kept, the files on disk and the invariants (crash safety, a bad
// record moved aside): play_through_save.cpp.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/math.h"
#include "engine/render/texture.h"

class PlayThroughSave {
 public:
  static constexpr int kVersion = 1;
  static constexpr const char* kDirName = "PlayThrough";
  // Pictures larger than this on either side are refused (a capture is at
  // most the screen's size).
  static constexpr uint32_t kMaxPictureSide = 4096;

  // The scenes a play-through can be continued in, in play order.
  static constexpr std::array<const char*, 7> kScenes = {"CupDecoration", "SelectFlavor", "MakeIce", "CutFruit",
                                                         "MixSlush",      "SlushDecoration", "DrinkSlush"};
  static bool IsGameplayScene(std::string_view scene);

  // A saved play-through as read back.
  struct Saved {
    std::string scene;
    bool bFillFlavor = false;
    int32_t selectedFlavor = -1;
    int32_t selectedMold = 0;
    eng::Color selectedFlavorColor{0.0f, 0.8f, 0.0f, 1.0f};
    int32_t SlushFillQuantity = 0;
    eng::Color SlushLastUsedColor{0.0f, 0.0f, 0.0f, 0.0f};
    eng::Vec2 strawImgSize{200.0f, 1000.0f};
    eng::Vec3 strawImgPos{0.0f, 0.0f, 0.0f};
    int32_t strawImgIndex = 0;
    eng::TexturePtr cup, slush, fill, toppings;  // none when the record names no such picture
  };

  // Saves GameData as a play-through to continue in `scene` (a gameplay
  // scene; any other is refused). False, with one error line, when a write
  // failed: the record saved before stays as it was. Does nothing (false)
  // after Finish() until Begin().
  static bool Save(const std::string& scene);
  // The saved play-through, or nothing (none saved, or it was bad: see
  // above). Reading it back also tidies the directory.
  static std::optional<Saved> Load();
  // Puts a loaded play-through into GameData (the cup picture as the
  // capture makes it: the whole texture, pivot at its lower-left corner).
  static void Apply(const Saved& saved);
  // A new play-through (Play: the saved one is dropped, and the pictures
  // GameData holds now count as an earlier play-through's) or a continued one
  // (the bubble, after Apply: TakeResume(scene) then answers true once).
  // Both allow saving again.
  static void Begin(bool newPlayThrough);
  // True once after a play-through was continued in `scene`: the scene then
  // takes its own progress back from GameData (the flavour scene's cup
  // being poured).
  static bool TakeResume(std::string_view scene);
  // The drink is finished: the saved play-through goes, and nothing is saved
  // until Begin().
  static void Finish();
  // Forgets the saved play-through: the key and the pictures.
  static void Drop();

  // <data dir>/PlayThrough, or "" without a data directory.
  static std::string Directory();
  // Forgets what the last save wrote and clears Finish() (tests).
  static void ResetForTests();
};
