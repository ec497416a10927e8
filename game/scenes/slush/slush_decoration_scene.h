#pragma once
// SlushDecorationScene: the controller of "SlushDecoration", on the main
// camera's object. The player tops the slush with fruit and candy pieces
// (chosen in SelectDecorationMenu, placed by tapping the slush), then puts a
// straw into the cup (Straw); the scene then loads "DrinkSlush".
// How it runs (phases, timings, the scene file): slush_decoration_scene.cpp.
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
