#pragma once
// CutFruitScene: the controller of "CutFruit", on the main camera's object
// (the knife finds it there). The chosen flavour's fruit flies onto the
// board on an arc; the player cuts it along its cut lines one after the
// other with the knife, which stays on the current line and follows the
// finger's vertical motion (Knife). Each cut plays the fruit's state "cutN"
// (the slices part), a juice splash and the cut sound. After the last line
// the fruit flies off; depending on the flavour 2 to 5 fruits are cut in a
// row (maxFruits), then the scene moves on to "MixSlush".
// How it runs (phases, timings, the scene file): cut_fruit_scene.cpp.
#include <array>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "game/shell/home_confirmation.h"

namespace eng {
class Animator;
class ParticleSystem;
}  // namespace eng

class CutFruitScene : public eng::Component {
 public:
  ENG_COMPONENT(CutFruitScene)

  static constexpr int kFlavors = 10;
  // Fruits cut in a row, per flavour 1..10.
  static constexpr std::array<int, kFlavors> kMaxFruits{3, 2, 2, 5, 2, 5, 4, 2, 2, 2};
  static constexpr float kFollowRate = 8.0f;     // knife trailing: lerp factor per second
  static constexpr float kCutReach = 0.1505f;    // the cut counts this far above the end point
  static constexpr float kLiftGain = 1.4f;       // lift: lerp parameter per second of progress
  static constexpr float kLiftUntil = 0.7f;      // lift: progress at which it ends
  static constexpr float kSlideRate = 4.0f;      // slide to the next line: progress per second
  static constexpr float kShowSoundAt = 0.3f;    // ShowFruit: the sound plays once past this
  static constexpr float kHintAboveTip = 1.0f;   // the hint's hand presses this far up the blade
  static inline const eng::Vec3 kArc{0.0f, 5.0f, 0.0f};
  static constexpr const char* kNextScene = "MixSlush";
  static inline const HomeConfirmationOptions kHomeOptions{true, true, -1};

  // Content.
  std::vector<eng::GameObject*> Fruits;
  eng::GameObject* knife = nullptr;
  eng::Transform* fruitCutPosition = nullptr;
  eng::Transform* fruitHidePosition = nullptr;
  eng::GameObject* PopupAreYouSure = nullptr;
  eng::ParticleSystem* psJuice = nullptr;
  std::vector<eng::Color> juiceColors;

  // State.
  eng::GameObject* Fruit = nullptr;
  int selectedFruit = 0;
  eng::Animator* animFruit = nullptr;
  int maxCuts = 0;
  std::vector<eng::Transform*> KnifeStartPosition;
  std::vector<eng::Transform*> KnifeEndPosition;
  int cutNo = 1;
  int fruitNo = 1;
  std::array<int, kFlavors> maxFruits = kMaxFruits;
  eng::Transform* startParent = nullptr;
  eng::Vec3 startPos{};
  eng::Vec3 endPos{};
  eng::Vec3 knifeCurrentPos{};
  float deltaPosY = 0.0f;
  eng::Vec3 fruitStartPos{};
  bool bMoveKnife = false;

  void Awake() override;
  void Start() override;
  void Update() override;
  // The knife's class-wide gate closes with the scene.
  void OnDestroy() override;

  // Called by the knife while it is dragged: y is the knife height the
  // finger asks for (world units).
  void MoveKnife(float mousePosY);

  eng::Routine ShowFruit();
  eng::Routine HideFruit();
  eng::Routine SetKnifeToStartPosition();
  eng::Routine LevelCompleted();

  void ButtonHomeClicked();
  void ButtonHomeYesClicked();
  void ButtonHomeNoClicked();

  // Cuts per fruit for a fruit node: (direct children - 1) / 3.
  static int CutsOf(const eng::GameObject& fruit);
  // Fruits cut in a row for a flavour number (1..10; others: flavour 1).
  static int FruitsFor(int flavor);
  // Cuts made so far in this scene (all fruits).
  int cutsMade() const { return cutsMade_; }

  static void Describe(eng::ClassBuilder<CutFruitScene>& c);

 private:
  eng::Routine StartRoutine();
  eng::Routine MoveFruit(eng::Vec3 from, eng::Vec3 to, bool withSound);
  eng::Routine ReturnKnife();
  // Finds the cut points of Fruit; false (and one log line) when it has no
  // cut or a point is missing.
  bool FindCutPoints();
  // Checks that the fruit's animator has "Default" and "cut1".."cutN"; else
  // one log line and the cuts go on without the slices' animation.
  void CheckFruitAnimation();
  // Hint 0, its hand moved onto the knife's first line.
  void ShowCutHint();
  void CheckCut();
  void Cut();
  void Splash();
  void SetLine(int cut);
  float Dt() const;
  int cutsMade_ = 0;
  bool leaving_ = false;
};
