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
// How it runs (phases, timings, the scene file): drink_slush_scene.cpp.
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
