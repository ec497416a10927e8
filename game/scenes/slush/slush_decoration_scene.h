#pragma once
// SlushDecorationScene: the controller of "SlushDecoration", on the main
// camera's object. The player tops the slush with fruit and candy pieces
// (chosen in SelectDecorationMenu, placed by tapping the slush), then puts a
// straw into the cup (Straw); the scene then loads "DrinkSlush".
//
// Phases (seconds of game time):
//   starting   input blocked from the first frame; the cover opens, 1 s later
//              the topping row shows and the cup slides in ("ShowCup2"),
//              1.5 s later input opens (about 2.6 s in all).
//   toppings   a chosen topping is placed by each tap on the slush; category
//              buttons switch the row (ChangeMenu, 1 s of hidden row).
//   straw      first Next: the slush with its toppings is captured to
//              GameData::FinishedSlushSprite, the row hides, the cup closes
//              ("CupClose") and its collider goes, the captured picture
//              becomes the slush under the glass, the straw row shows
//              ("Show"); about 3 s, input blocked.
//
// Draw order in the cup: cup straw, slush (masked to the glass), the cup's
// picture (the decorated cup is a translucent glass), placed toppings. The
// toppings lie over the glass so that they stay crisp where the child put
// them; after the capture they are kept there, exactly over their captured
// images (nothing can be added any more: the collider is off).
//   completing Next with a straw in the cup: picking is switched off at once,
//              the row hides, the cup celebrates, and 3.8 s later the straw's
//              place goes to GameData and "DrinkSlush" loads.
//
// Placing a topping (each frame, from raw input like the straw): the primary
// pointer went down this frame, a topping is chosen, fewer than
// decorationMaxCount are placed, no pop-up is open, the scene's blocker does
// not block, no UI element that takes touches is under the finger (a button
// over the cup keeps its tap), and the point lies in the cup's own collider
// `CupCollider2D` (any other collider, e.g. a straw, is not the slush). The
// topping "decNN" (NN = decCounter, two digits) is a 100 x 100 image, aspect
// kept, under `decorationsHolder` at the finger, and its twin of the same
// name sits under `decorationsHolderCapture` at the same local position (the
// two holders are laid out alike in canvas units, so this holds whatever the
// two canvases' world sizes).
//
// Hand-over through GameData (read by the drinking scene):
//   FinishedSlushSprite  texture of the slush with its toppings: the crop of
//                        the capture copy's cup rect (the cup's rect,
//                        transparent outside the slush), captured on the
//                        first Next.
//   strawImgIndex        0..4 (Straw1..Straw5), written by the straw's snap.
//   strawImgPos          local position of the cup straw in the cup (canvas
//                        units from the cup's centre, y up), at completion.
//   strawImgSize         the cup straw's rect size, canvas units.
//
// Missing pictures: without GameData::FinishedCupSprite the cup keeps its
// art from the scene file; without GameData::SlushImage both slush images
// show `fallbackSlush`; each is one warning line (the scene may be opened on
// its own, or after a cup scene that made no picture).
//
// Scene file:
//   {"type": "SlushDecorationScene", "CupImage": "Canvas/Cup/CupFront",
//    "SlushImage": "Canvas/Cup/SlushMask/Slushy",
//    "SlushImageCapture": "CaptureCanvas/SC_Cup/SC_SlushMask/SC_Slushy",
//    "decorationsMenu": "Canvas/BottomMenu/Menu", "activeMenu": 0,
//    "animCup": "Canvas/Cup", "animBottomMenu": "Canvas/BottomMenu",
//    "animStrawCup": "Canvas/StrawRow",
//    "decorationsHolder": "Canvas/Cup/DecorationsHolder",
//    "decorationsHolderCapture": "CaptureCanvas/SC_Cup/SC_DecorationsHolder",
//    "CupCollider2D": "Canvas/Cup/CupCollider2D", "psLevelCompleted": "Canvas/Confetti",
//    "straw": "Canvas/StrawDrag", "StrawsHolder": "Canvas/StrawRow/StrawsHolder",
//    "PopupAreYouSure": "Canvas/MenuManager/PopUps/PopUpAreYouSure",
//    "fallbackSlush": "slushdeco_slush", "tabFruit": "Canvas/BottomMenu/ButtonFruit",
//    "tabCandy": "Canvas/BottomMenu/ButtonCandy"}
#include <string>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "game/scenes/slush/topping_sink.h"

namespace eng {
class Animator;
class Image;
class RawImage;
}  // namespace eng
class SelectDecorationMenu;
class Straw;

class SlushDecorationScene : public eng::Component, public ToppingSink {
 public:
  ENG_COMPONENT(SlushDecorationScene)

  static constexpr int kDecorationMaxCount = 50;
  static constexpr float kToppingSize = 100.0f;  // canvas units, square
  static constexpr int kStartState = 7;          // screen state reported to the publisher
  static constexpr const char* kNextScene = "DrinkSlush";

  eng::Image* CupImage = nullptr;
  eng::RawImage* SlushImage = nullptr;
  eng::RawImage* SlushImageCapture = nullptr;
  SelectDecorationMenu* decorationsMenu = nullptr;
  int activeMenu = 0;  // 0 fruits, 1 candies, -1 none (straw phase)
  eng::Animator* animCup = nullptr;         // "ShowCup2", "CupClose", "CupFinishDecorating"
  eng::Animator* animBottomMenu = nullptr;  // "Hide"
  eng::Animator* animStrawCup = nullptr;    // the straw row: "Show", "Hide"
  eng::GameObject* decorationsHolder = nullptr;
  eng::GameObject* decorationsHolderCapture = nullptr;
  eng::GameObject* CupCollider2D = nullptr;
  eng::GameObject* psLevelCompleted = nullptr;
  Straw* straw = nullptr;
  eng::GameObject* StrawsHolder = nullptr;
  eng::GameObject* PopupAreYouSure = nullptr;
  std::string fallbackSlush = "slushdeco_slush";  // sprite shown without GameData::SlushImage
  // The two category buttons; the one of the category shown is drawn fully,
  // the other faded to kTabFaded alpha (optional).
  eng::Image* tabFruit = nullptr;
  eng::Image* tabCandy = nullptr;
  static constexpr float kTabFaded = 0.55f;

  int decorationMaxCount = kDecorationMaxCount;
  int decCounter = 0;
  bool bEnableCreateDec = false;
  std::string sNewDecoration;
  bool bStraw = false;

  void Start() override;
  void Update() override;

  // ToppingSink
  int ActiveToppingCategory() const override { return activeMenu; }
  void SetCreateDecoration(const std::string& spriteDecoration) override;

  void ButtonDecorateFruit();
  void ButtonDecorateCandy();
  void ButtonNextClicked();
  void ButtonHomeClicked();
  void ButtonHomeYesClicked();
  void ButtonHomeNoClicked();
  eng::Routine ShowStarws();
  eng::Routine LevelCompleted();

  // Whether a tap at this world point would place the chosen topping now
  // (every condition above but the pointer's own state).
  bool CanPlaceAt(eng::Vec2 world) const;
  // "dec" + n with at least two digits.
  static std::string DecorationName(int n);

  static void Describe(eng::ClassBuilder<SlushDecorationScene>& c);

 private:
  eng::Routine StartRoutine();
  void PlaceDecoration(eng::Vec2 world);
  void ChangeCategory(int menuNo);
  void ShowTabs(int menuNo);
  bool completing_ = false;  // the finish has begun: Next and Home are spent
};
