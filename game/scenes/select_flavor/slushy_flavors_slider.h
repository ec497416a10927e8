#pragma once
// SlushyFlavorsSlider: the row of flavour containers above the cup.
// A horizontal scroll view whose content holds the items Item01..Item10. The
// player swipes it; it coasts, then snaps so that one container stands at
// the pouring position (normalized position (k - 0.5) / childCount for item
// k). That container is the selected one and only its handle pours: holding
// it sends "StartFillingCup" (flavour number - 1) to the main camera and
// releasing it "StopFillingCup". Pouring lowers the container's level (in
// GameData::FlavorsContainersList, 0..99) by one every 7 cup fill steps,
// never below 0; the slush image shows the level at y = level * 3 - 300
// canvas units. Pressing the handle of an empty container stores the flavour
// and its colour in GameData and sends "LoadCutFruitScene".
// How it runs (phases, timings, the scene file): slushy_flavors_slider.cpp.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace eng {
class Animator;
class Image;
class RectTransform;
class ScrollRect;
struct PointerEventData;
}  // namespace eng

class SlushyFlavorsSlider : public eng::Component {
 public:
  ENG_COMPONENT(SlushyFlavorsSlider)
  static constexpr int kStepsPerLevel = 7;         // cup fill steps per container level
  static constexpr float kUnitsPerLevel = 3.0f;    // slush image travel per level, canvas units
  static constexpr float kEmptyImageY = -300.0f;   // slush image y of an empty container
  static constexpr float kCoastStopSpeed = 100.0f; // canvas units per second
  static constexpr float kEndZone = 0.02f;         // normalized: snap at once this near an end
  static constexpr float kHandleActiveDistance = 0.01f;
  static constexpr float kSnapDoneDistance = 0.001f;
  static constexpr float kIdleHintSeconds = 3.5f;  // the other scenes' idle time before a hint repeats

  bool bEnableMove = true;
  static constexpr float inchToCm = 2.54f;
  float dragThresholdCM = 0.5f;
  eng::ScrollRect* scrollRect = nullptr;
  eng::GameObject* scrollContetnt = nullptr;
  int32_t selectedFlavor = -1;
  int32_t itemNo = 2;
  float horizontalStep = 0.1f;
  bool bDrag = false;
  bool bInertia = false;
  bool bSnapToPlace = false;
  int32_t childCount = 0;
  eng::Ref<eng::Image> activeHandle;
  std::vector<std::string> LockContainerGraphis;    // sprite names: top, bottom
  std::vector<std::string> UnlockContainerGraphis;  // sprite names: top, bottom
  bool bHandleDown = false;
  int32_t step = 0;  // fill steps since the last level decrement (0..6)

  void Start() override;
  void Update() override;
  void OnApplicationFocus(bool focus) override;
  void OnDestroy() override;

  void EnableMove(bool _bEnableMove);
  void HandleDown(eng::PointerEventData* e);
  void HandleUp(eng::PointerEventData* e);
  // A tap (press and release without drag) on the row: the container under
  // it comes to the centre, unless it is there already.
  void ItemClicked(eng::PointerEventData* e);
  // The container (1..childCount) whose rectangle holds the screen point, or 0.
  int ItemAt(eng::Vec2 screenPx) const;
  void OnBeginDrag(eng::PointerEventData* e);
  void OnEndDrag(eng::PointerEventData* e);
  void clickLeft();
  void clickRight();
  void SetSelectedFlavor();
  void SetSelectedItem();
  void SetDragThreshold();
  void SetFlavorContainers();
  void FillSlushFlavorFinished();
  void DecreaseSlushyInContainer();
  eng::Routine ContainerPulse();
  void ChangeState_3();

  // The level of container n (1..childCount) as stored, 0 when out of range.
  int32_t Level(int n) const;
  // Item n's parts (nullptr when missing or n out of range).
  eng::Image* SlushyImageOf(int n) const;
  eng::Image* HandleOf(int n) const;
  eng::GameObject* ItemOf(int n) const;
  // The normalized position that centres item n.
  float TargetOf(int n) const { return horizontalStep * (static_cast<float>(n) - 0.5f); }

  static void Describe(eng::ClassBuilder<SlushyFlavorsSlider>& c);

 private:
  struct Item {
    eng::Ref<eng::GameObject> object;
    eng::Ref<eng::Image> slushy, top, bottom, handle;
    eng::Ref<eng::Animator> handleAnim;
  };
  eng::Routine StartRoutine();
  void CollectItems();
  void ShowLevel(int n, float y);
  void SetPictures(int n, const std::vector<std::string>& pictures);
  // Ends a running pour: the pressed handle springs up and the renderer stops.
  void ReleaseHandle();
  void SendToCamera(const char* method, int arg, bool withArg);
  // Counts the settled, untouched time and shows or stops the hint.
  void UpdateHint(float dt);
  bool Settled() const;

  std::vector<Item> items_;
  eng::Ref<eng::Animator> pressedAnim_;  // the handle that started the running pour
  // The engine's drag threshold (pixels) before SetDragThreshold changed
  // it; negative while unchanged. Put back when the scene goes.
  float thresholdBefore_ = -1.0f;
  float idle_ = 0.0f;        // seconds settled and untouched
  bool hintShown_ = false;   // this row asked for the hint and has not stopped it
};
