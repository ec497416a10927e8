#pragma once
// DrinkSlushScene: the controller of "DrinkSlush", the last step of a
// play-through (on the main camera's object). It shows the finished drink
// from GameData (FinishedCupSprite, FinishedSlushSprite, the straw from
// strawImgIndex / strawImgPos / strawImgSize); while a finger that went
// down on the drink's collider stays down, the slush sinks with a slurp and
// bubbles rise in the straw; when it is gone, confetti and a jingle, then
// the "PopUpReplay" window offers replay (full again) or next (the
// play-through is reset with GameData::ResetSlushImages and the home screen
// loads). The camera button saves the full drink as a numbered picture.
//
// The toppings lie over the glass, as the child put them: `ToppingsImage`
// (over the cup picture) shows GameData::FinishedToppingsSprite where the
// slush is, and moves with it; as the drink goes down they sink into it,
// fading out over the first kToppingsSinkIn of the slush's height, so that
// from there on only their copies in the slush picture, under the glass,
// are seen. Without a toppings picture the image is off.
//
// Units: the slush moves in canvas units (anchored y of `SlushImage`); it
// sinks by kSinkRate x its height per second of drinking and is gone at
// -height (about 6.7 s from a start at 0). The capture copy's slush
// (`rtSCSlush`) is put where the visible one is after every move and replay.
//
// Invariants:
// - Drinking reads raw input: a press counts only while bEnableDrink and no
//   pop-up is open, and only when the press point hits a 2D collider (the
//   drink); after that the finger may slide anywhere until it lifts.
// - The straw index is used only when it is 0..4 and names a sprite of
//   `strawSprites`; anything else shows the first straw (one error line).
//   A straw sprite whose art is missing falls back to `strawFallback`.
// - The scene's images hold their own shared references to the pictures,
//   so the reset at "next" (which drops GameData's) never leaves them blank.
// - An emptied drink clears bDrink, so a replay waits for a new press.
// - The slurp plays only while drinking: whatever stops the drink (the
//   finger lifting, the end, a pop-up opening over it, drinking switched
//   off, the app losing focus) stops the sound with it, and the drink then
//   waits for a new press (a release under a pop-up goes unseen).
//
// Scene file:
//   {"type": "DrinkSlushScene", "CupImage": "Canvas/Drink/CupImage",
//    "SlushImage": "Canvas/Drink/SlushMask/SlushImage", "StrawCup": "Canvas/Drink/StrawCup",
//    "strawSprites": ["straw_striped", ...],        // in the order Straw1..Straw5
//    "ToppingsImage": "Canvas/Drink/ToppingsImage",   // over CupImage
//    "SCCupImage": "CaptureCanvas/SC_Drink/SC_CupImage", ..., "SCToppingsImage": ...,
//    "PopUpReply": "Canvas/PopUps/PopUpReplay",
//    "PopupAreYouSure": "Canvas/PopUps/PopUpAreYouSure",
//    "psLevelCompleted": "Canvas/Confetti", "bubbles": "Canvas/Drink/StrawCup/Bubbles",
//    "drink": "Canvas/Drink", "strawFallback": "drink_straw", "slushFallback": "drink_slush",
//    "mascot": "Canvas/Mascot/Body"}
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/render/texture.h"

namespace eng {
class Animator;
class Image;
class RawImage;
class RectTransform;
}  // namespace eng

class DrinkSlushScene : public eng::Component {
 public:
  ENG_COMPONENT(DrinkSlushScene)

  static constexpr float kSinkRate = 0.15f;          // slush heights per second of drinking
  static constexpr float kStartDelay = 1.0f;         // seconds from the reveal to drinking
  static constexpr float kPopUpDelay = 1.0f;         // seconds from empty to the end pop-up
  static constexpr float kLeaveDelay = 2.0f;         // seconds from next to the home load
  static constexpr int kStrawCount = 5;
  static constexpr float kSipSeconds = 0.9f;         // a sip of the mascot per this much drinking
  static constexpr float kToppingsSinkIn = 0.1f;     // slush heights over which the toppings fade
  // GameData's start value of strawImgSize (with strawImgPos at 0): no
  // straw has been placed in this play-through.
  static constexpr eng::Vec2 kUnplacedStrawSize{200.0f, 1000.0f};

  eng::Image* CupImage = nullptr;
  eng::RawImage* SlushImage = nullptr;
  eng::Image* StrawCup = nullptr;
  eng::RawImage* ToppingsImage = nullptr;
  std::vector<std::string> strawSprites;
  eng::RectTransform* rtStrawCup = nullptr;
  eng::RectTransform* rtSlush = nullptr;
  eng::Vec2 rtSlushPos{};
  float slushSizeY = 0.0f;
  bool bEnableDrink = false;
  bool bDrink = false;
  eng::Image* SCCupImage = nullptr;
  eng::RawImage* SCSlushImage = nullptr;
  eng::Image* SCStrawCup = nullptr;
  eng::RawImage* SCToppingsImage = nullptr;
  eng::RectTransform* rtSCSlush = nullptr;
  eng::GameObject* PopUpReply = nullptr;
  eng::GameObject* PopupAreYouSure = nullptr;

  // Ours: the happy ending, the bubbles, the art fallbacks.
  eng::GameObject* psLevelCompleted = nullptr;
  eng::GameObject* bubbles = nullptr;   // its children rise while drinking
  eng::GameObject* drink = nullptr;     // hops at the happy ending
  // Optional: the home mascot watching from the table. Its animator gets
  // "tSip" when a drinking press starts and every kSipSeconds while it lasts
  // (a squash with a happy face), "tCheer" with the confetti, and plays
  // "Watch" again at a replay.
  eng::Animator* mascot = nullptr;
  std::string strawFallback = "drink_straw";
  std::string slushFallback = "drink_slush";

  // The straw index that is shown for a stored one (0..4 kept, else 0).
  static int CheckedStrawIndex(int index);

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnApplicationFocus(bool focus) override;

  void ShowPopUpReply();
  void ButtonReplayClicked();
  void ButtonNextClicked();
  eng::Routine LevelCompleted();
  void ButtonHomeClicked();
  void ButtonHomeYesClicked();
  void ButtonHomeNoClicked();
  // Ours: saves the full drink (capture copy) as the next numbered picture.
  void ButtonCameraClicked();

  static void Describe(eng::ClassBuilder<DrinkSlushScene>& c);

 private:
  eng::Routine StartRoutine();
  void SetUpPictures();
  void SetSlushY(float y);
  // Puts the toppings of `img` where the slush of `slush` is, faded by how
  // far it has gone down from the start.
  void PlaceToppings(eng::RawImage* img, const eng::RectTransform* slush);
  void Emptied();
  // Ends a drink in progress: bDrink cleared, the slurp stopped.
  void StopDrinking();
  void UpdateBubbles(float dt);
  void UpdateHop(float dt);
  void UpdateMascot(bool drinking, float dt);
  std::string StrawSprite(int index) const;
  eng::TexturePtr SlushTexture() const;

  float bubbleClock_ = 0.0f;
  float hop_ = -1.0f;  // seconds into the happy hop, < 0 when none
  float sipClock_ = -1.0f;  // seconds since the mascot's last sip, < 0 while not drinking
  eng::Vec3 drinkScale_{1, 1, 1};
  bool leaving_ = false;
};
