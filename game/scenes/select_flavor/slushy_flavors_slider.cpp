#include "game/scenes/select_flavor/slushy_flavors_slider.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/anim/animation.h"
#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_rect.h"
#include "game/shell/animation_events.h"
#include "game/shell/block_clicks.h"
#include "game/shell/menu_manager.h"
#include "game/shell/scene_actions.h"
#include "game/shell/publisher/constant.h"
#include "game/shell/sound_manager.h"
#include "game/state/game_data.h"

// A tap on a container that is not in place (its body, or a handle that was
// once in place) scrolls the row until that container stands centred; its
// handle then pours as usual. The content binds pointerClick of the scroll
// view and of every "HandleBG" to ItemClicked.
//
// Hint: once the row has stood settled with pouring possible and nothing
// touched (no drag, hold, tap, pop-up or blocker) for kIdleHintSeconds, the
// scene's hint hand presses and holds the handle in place (hint 0 of the
// tutorial; it repeats as in the other scenes) until the row is touched.
//
// The hold is never left dangling: a drag beginning on the row, a second
// finger, EnableMove(false) or a focus loss while a handle is held releases
// it and stops the pour, and a release always stops a pour that runs.
//
// Item children: "SlushyMask/Slushy" (Image, tinted with the flavour's
// colour), "Top", "Bottom" (Images), "HandleBG" (Image + Animator with the
// states "HandleDown"/"HandleUp", whose EventTrigger binds pointerDown and
// pointerUp with the event argument to HandleDown/HandleUp).
//
// Scene file:
//   {"type": "SlushyFlavorsSlider", "scrollRect": "PATH", "scrollContetnt": "PATH",
//    "LockContainerGraphis": ["flavor_top_empty", "flavor_bottom_empty"],
//    "UnlockContainerGraphis": ["flavor_top_full", "flavor_bottom_full"],
//    "dragThresholdCM": 0.5}

namespace {
constexpr float kHandleFade = 0.1f;  // seconds of the handle's cross-fade
}

// [SECTION] Start and the levels shown

void SlushyFlavorsSlider::Start() { StartCoroutine(StartRoutine()); }

// CollectItems has to run first: SetFlavorContainers loops over items_, and the fallback flavour
// and the step width both depend on childCount.
eng::Routine SlushyFlavorsSlider::StartRoutine() {
  if (Constant::instance) Constant::instance->changeState(5);
  CollectItems();
  SetFlavorContainers();
  selectedFlavor = GameData::selectedFlavor;
  // A stored flavour outside the row falls back to the second container, or to 1 when there are
  // fewer than two. With ten items a stored 0 becomes min(2, max(1, 10)) = 2.
  if (selectedFlavor < 1 || selectedFlavor > childCount) selectedFlavor = std::min(2, std::max(1, childCount));
  itemNo = selectedFlavor;
  // Ten items give a step of 0.1. The other case avoids a division by zero for an empty row.
  horizontalStep = childCount > 0 ? 1.0f / static_cast<float>(childCount) : 1.0f;
  if (scrollRect) {
    // The first layout pass has not run yet at scene start; the content's
    // size must be known for the normalized position to mean anything.
    if (auto* rt = scrollRect->gameObject()->GetComponent<eng::RectTransform>()) rt->LayoutNow();
    // With ten items, flavour 3 is placed at 0.1 * 2.5 = 0.25.
    scrollRect->SetHorizontalNormalizedPosition(TargetOf(selectedFlavor));
  }
  co_await eng::WaitForSeconds(2.0f);
  // The row already stands on its target, so if nobody has moved it this snap ends at once. Its
  // real effect is to let Update set activeHandle.
  bSnapToPlace = true;
}

// Item n is the content's child n - 1, by order and not by name. Reordering the children in the
// scene would therefore tie them to other flavours' levels.
void SlushyFlavorsSlider::CollectItems() {
  items_.clear();
  if (!scrollContetnt) {
    LOG_ERROR("SlushyFlavorsSlider on \"" << gameObject()->Path() << "\": no scrollContetnt; the row is empty");
    childCount = 0;
    return;
  }
  eng::Transform& content = scrollContetnt->transform();
  childCount = static_cast<int32_t>(content.childCount());
  if (childCount != GameData::kContainerCount)
    LOG_ERROR("SlushyFlavorsSlider: " << childCount << " items under \"" << scrollContetnt->Path() << "\", expected "
                                      << GameData::kContainerCount);
  for (int i = 0; i < childCount; ++i) {
    eng::GameObject* go = content.GetChild(i)->gameObject();
    Item it;
    it.object = go;
    auto image = [go](const char* path) -> eng::Image* {
      eng::Transform* c = go->transform().Find(path);
      return c ? c->gameObject()->GetComponent<eng::Image>() : nullptr;
    };
    it.slushy = image("SlushyMask/Slushy");
    it.top = image("Top");
    it.bottom = image("Bottom");
    it.handle = image("HandleBG");
    // The animator is looked up on the handle's own object; without one the handle still pours,
    // but does not move.
    if (eng::Image* h = it.handle.Get()) it.handleAnim = h->gameObject()->GetComponent<eng::Animator>();
    if (!it.slushy || !it.top || !it.bottom || !it.handle)
      LOG_ERROR("SlushyFlavorsSlider: item \"" << go->Path() << "\" lacks SlushyMask/Slushy, Top, Bottom or HandleBG");
    // An item that lacks a part is added all the same, with an empty reference. Skipping it would
    // shift the numbers of the items after it.
    items_.push_back(it);
  }
}

// Reads are clamped, so a stored value out of range cannot push the slush image past its travel. A
// number outside the list counts as empty.
int32_t SlushyFlavorsSlider::Level(int n) const {
  if (n < 1 || n > GameData::kContainerCount) return 0;
  return std::clamp(GameData::FlavorsContainersList[n - 1], 0, GameData::kFullLevel);
}

eng::GameObject* SlushyFlavorsSlider::ItemOf(int n) const {
  return n >= 1 && n <= static_cast<int>(items_.size()) ? items_[n - 1].object.Get() : nullptr;
}
eng::Image* SlushyFlavorsSlider::SlushyImageOf(int n) const {
  return n >= 1 && n <= static_cast<int>(items_.size()) ? items_[n - 1].slushy.Get() : nullptr;
}
eng::Image* SlushyFlavorsSlider::HandleOf(int n) const {
  return n >= 1 && n <= static_cast<int>(items_.size()) ? items_[n - 1].handle.Get() : nullptr;
}

// Sets the position only; the stored level is left alone, so callers change the two separately.
void SlushyFlavorsSlider::ShowLevel(int n, float y) {
  if (eng::Image* s = SlushyImageOf(n)) {
    if (eng::RectTransform* rt = s->rectTransform()) {
      rt->anchoredPosition = {0.0f, y};
      rt->ApplyLayoutInParent();
    }
  }
}

void SlushyFlavorsSlider::SetPictures(int n, const std::vector<std::string>& pictures) {
  if (n < 1 || n > static_cast<int>(items_.size())) return;
  if (pictures.size() < 2) {
    LOG_ERROR("SlushyFlavorsSlider: container pictures need a top and a bottom, got " << pictures.size());
    return;
  }
  if (eng::Image* t = items_[n - 1].top.Get()) t->SetSpriteName(pictures[0]);
  if (eng::Image* b = items_[n - 1].bottom.Get()) b->SetSpriteName(pictures[1]);
}

void SlushyFlavorsSlider::SetFlavorContainers() {
  // Before CollectItems has run, items_ is empty and the loop does nothing. The scene controller
  // may therefore call this before the row has started, as StartRoutine repeats it after
  // collecting.
  const int n = std::min<int>(GameData::kContainerCount, static_cast<int>(items_.size()));
  for (int k = 1; k <= n; ++k) {
    const int32_t level = Level(k);
    if (level > 0) SetPictures(k, UnlockContainerGraphis);
    // Level 50 puts the image at 50 * 3 - 300 = -150, and level 0 at -300.
    ShowLevel(k, static_cast<float>(level) * kUnitsPerLevel + kEmptyImageY);
  }
}

// [SECTION] Row motion

void SlushyFlavorsSlider::EnableMove(bool _bEnableMove) {
  // The pour is ended before the row is locked, so the cup does not go on filling from a row that
  // no longer reacts.
  if (!_bEnableMove) ReleaseHandle();
  bEnableMove = _bEnableMove;
  if (scrollRect) scrollRect->SetEnabled(_bEnableMove);
}

void SlushyFlavorsSlider::Update() {
  // A second finger while pouring ends the hold (its release could go astray).
  if (bHandleDown && eng::ui::Input().touchCount > 1) ReleaseHandle();
  const float dt = eng::Engine::Get().time().deltaTime;
  UpdateHint(dt);
  if (!bEnableMove || bDrag || !scrollRect) return;
  if (!bSnapToPlace) {
    if (!bInertia) return;
    const float v = scrollRect->velocity().x;
    const float p = scrollRect->horizontalNormalizedPosition();
    if ((v > -kCoastStopSpeed && v < kCoastStopSpeed) || p <= kEndZone || p >= 1.0f - kEndZone) {
      bInertia = false;
      bSnapToPlace = true;
      const int k = std::clamp(static_cast<int>(std::floor(p / horizontalStep)) + 1, 1, std::max(1, childCount));
      selectedFlavor = itemNo = k;
    }
    return;
  }
  const float target = TargetOf(itemNo);
  const float p = scrollRect->horizontalNormalizedPosition();
  scrollRect->SetHorizontalNormalizedPosition(p + (target - p) * std::min(1.0f, 2.0f * dt));
  const float d = std::fabs(scrollRect->horizontalNormalizedPosition() - target);
  if (d >= kHandleActiveDistance) return;
  if (d < kSnapDoneDistance) bSnapToPlace = false;
  if (eng::Image* h = HandleOf(selectedFlavor)) {
    activeHandle = h;
    h->SetRaycastTarget(true);
  }
}

// [SECTION] Tap to centre and the idle hint

int SlushyFlavorsSlider::ItemAt(eng::Vec2 screenPx) const {
  for (int n = 1; n <= static_cast<int>(items_.size()); ++n)
    if (eng::GameObject* g = items_[n - 1].object.Get())
      if (auto* rt = g->GetComponent<eng::RectTransform>(); rt && rt->ContainsScreenPoint(screenPx)) return n;
  return 0;
}

void SlushyFlavorsSlider::ItemClicked(eng::PointerEventData* e) {
  if (!bEnableMove || bHandleDown || !e || !e->isPrimary) return;
  idle_ = 0.0f;
  const int n = ItemAt(e->position);
  if (n == 0) return;  // between two containers
  if (n == selectedFlavor && activeHandle) return;  // in place: its handle pours
  activeHandle.Reset();
  bInertia = false;
  bSnapToPlace = true;
  selectedFlavor = itemNo = n;
}

bool SlushyFlavorsSlider::Settled() const {
  if (!bEnableMove || bDrag || bInertia || bSnapToPlace || bHandleDown || !activeHandle) return false;
  if (!MenuManager::activeMenu.empty()) return false;
  BlockClicks* b = BlockClicks::Instance();
  return !(b && b->IsBlocking());
}

void SlushyFlavorsSlider::UpdateHint(float dt) {
  if (!Settled() || eng::ui::Input().pointerDown) {
    idle_ = 0.0f;
    if (hintShown_) shell::StopTutorial();
    hintShown_ = false;
    return;
  }
  idle_ += dt;
  if (hintShown_ || idle_ < kIdleHintSeconds) return;
  hintShown_ = true;
  shell::ShowTutorial(0);
}

void SlushyFlavorsSlider::OnBeginDrag(eng::PointerEventData*) {
  if (!bEnableMove) return;
  ReleaseHandle();  // the finger slid off a held handle onto the row
  // Without an active handle HandleDown ignores presses, so nothing pours until a container has
  // come into place again.
  activeHandle.Reset();
  bDrag = true;
  bInertia = false;
  bSnapToPlace = false;
}

// Hands the row over to the coasting branch of Update, which picks the container once the row is
// slow enough.
void SlushyFlavorsSlider::OnEndDrag(eng::PointerEventData*) {
  if (!bEnableMove) return;
  bDrag = false;
  bInertia = true;
}

// Goes straight to the snap without coasting, and wraps round: from the last container the next
// one is 1.
void SlushyFlavorsSlider::clickRight() {
  bSnapToPlace = true;
  itemNo = itemNo + 1 > childCount ? 1 : itemNo + 1;
  selectedFlavor = itemNo;
}

// The mirror of clickRight: from container 1 it wraps to childCount.
void SlushyFlavorsSlider::clickLeft() {
  bSnapToPlace = true;
  itemNo = itemNo - 1 < 1 ? childCount : itemNo - 1;
  selectedFlavor = itemNo;
}

void SlushyFlavorsSlider::SetSelectedFlavor() {
  // -1 is the field's initial value, meaning that no flavour has been chosen yet. A flavour set by
  // StartRoutine is kept.
  if (selectedFlavor == -1) selectedFlavor = itemNo = 2;
}

void SlushyFlavorsSlider::SetSelectedItem() { itemNo = selectedFlavor; }

void SlushyFlavorsSlider::SetDragThreshold() {
  if (thresholdBefore_ < 0.0f) thresholdBefore_ = eng::ui::Settings().dragThreshold;
  eng::ui::Settings().dragThreshold =
      static_cast<float>(static_cast<int>(dragThresholdCM * eng::ui::ScreenDpi() / inchToCm));
}

void SlushyFlavorsSlider::OnApplicationFocus(bool focus) {
  if (!focus) ReleaseHandle();
}

// The threshold is engine-wide; the next scenes get theirs back.
void SlushyFlavorsSlider::OnDestroy() {
  if (thresholdBefore_ >= 0.0f) eng::ui::Settings().dragThreshold = thresholdBefore_;
  thresholdBefore_ = -1.0f;
}

// [SECTION] The handle

void SlushyFlavorsSlider::SendToCamera(const char* method, int arg, bool withArg) {
  eng::GameObject* cam = AnimationEvents::MainCameraObject();
  if (!cam) {
    LOG_ERROR("SlushyFlavorsSlider: no main camera to send \"" << method << "\" to");
    return;
  }
  // Callers that pass withArg as false give 0 for arg merely to fill the parameter; it is not
  // sent.
  if (withArg)
    cam->SendMessage(method, eng::Value(arg));
  else
    cam->SendMessage(method);
}

// One press has two outcomes, chosen by the stored level: a container with slush starts a hold
// that ReleaseHandle ends later, while an empty one starts the way to the ice scene and leaves
// bHandleDown false.
void SlushyFlavorsSlider::HandleDown(eng::PointerEventData* e) {
  if (!bEnableMove || bHandleDown) return;
  eng::Image* handle = activeHandle.Get();
  if (!handle) return;
  // Only the handle of the container in place acts; a neighbour's visible
  // (and once pressable) handle does nothing, and so does a second finger.
  if (e && ((e->pointerPress() && e->pointerPress() != handle->gameObject()) || !e->isPrimary)) return;
  const int n = selectedFlavor;
  if (Level(n) > 0) {
    // The message carries the flavour counted from 0, so container 3 sends 2.
    SendToCamera("StartFillingCup", n - 1, true);
    if (eng::Animator* a = items_[n - 1].handleAnim.Get()) {
      a->CrossFade("HandleDown", kHandleFade);
      // The pressed animator is remembered separately because activeHandle may be cleared or point
      // to another container by the time of the release.
      pressedAnim_ = a;
    }
    bHandleDown = true;
    return;
  }
  if (SoundManager* s = SoundManager::Instance()) {
    s->Stop_Sound(s->FillCup);
    s->Play_Sound(s->EmptyFlavor);
  }
  StartCoroutine(ContainerPulse(), "ContainerPulse");
  // Flavour and colour are stored before the message that leaves the scene. On return the scene
  // controller finds the container to refill by this number.
  GameData::selectedFlavor = n;
  if (eng::Image* s = SlushyImageOf(n)) GameData::selectedFlavorColor = s->color;
  SendToCamera("LoadCutFruitScene", 0, false);
}

void SlushyFlavorsSlider::HandleUp(eng::PointerEventData*) {
  // Any release ends a running pour, even once the row has moved on or was
  // disabled: a lost release would drain whichever container comes into place.
  ReleaseHandle();
}

void SlushyFlavorsSlider::ReleaseHandle() {
  if (!bHandleDown) return;
  // The flag is cleared before the message goes out, so a further call while the message is
  // handled does nothing and one hold sends one stop.
  bHandleDown = false;
  if (eng::Animator* a = pressedAnim_.Get()) a->CrossFade("HandleUp", kHandleFade);
  pressedAnim_.Reset();
  SendToCamera("StopFillingCup", 0, false);
}

// [SECTION] Levels

void SlushyFlavorsSlider::DecreaseSlushyInContainer() {
  // Six calls only count and the seventh takes a level, so 99 levels last 99 * 7 = 693 calls. The
  // count is not reset between pours: four steps in one hold and three in the next make up a
  // level.
  if (++step < kStepsPerLevel) return;
  step = 0;
  const int n = selectedFlavor;
  if (n < 1 || n > GameData::kContainerCount) return;
  int32_t& level = GameData::FlavorsContainersList[n - 1];
  if (level > 0) --level;
  if (level < 0) level = 0;
  if (level == 0) {
    SetPictures(n, LockContainerGraphis);
    if (SoundManager* s = SoundManager::Instance()) s->Stop_Sound(s->FillCup);
    // ReleaseHandle is not used here because it sends the stop only while a handle is held. An
    // emptied container has to stop the cup in either case.
    if (bHandleDown) {
      bHandleDown = false;
      if (eng::Animator* a = pressedAnim_.Get()) a->CrossFade("HandleUp", kHandleFade);
      pressedAnim_.Reset();
    }
    SendToCamera("StopFillingCup", 0, false);
  }
  ShowLevel(n, static_cast<float>(level) * kUnitsPerLevel + kEmptyImageY);
}

void SlushyFlavorsSlider::FillSlushFlavorFinished() {
  // Uses the flavour stored in GameData, the one the player left to refill, and not the container
  // this row has in place.
  const int n = GameData::selectedFlavor;
  if (n < 1 || n > GameData::kContainerCount) {
    LOG_ERROR("SlushyFlavorsSlider: refill finished for flavour " << n << ", not 1.." << GameData::kContainerCount);
    return;
  }
  GameData::FlavorsContainersList[n - 1] = GameData::kFullLevel;
  GameData::SetFlavorsContainersList();
  GameData::bFillFlavor = false;
  // A freshly refilled container is shown at 0, slightly above the -3 that the level formula gives
  // for 99.
  ShowLevel(n, 0.0f);
  SetPictures(n, UnlockContainerGraphis);
}

// Lifts the whole item, the handle's parent, by 30 units while it grows to 1.1, then brings it
// back. t gains 4 per second, so each way takes about a quarter of a second.
eng::Routine SlushyFlavorsSlider::ContainerPulse() {
  eng::Image* handle = activeHandle.Get();
  eng::Transform* parent = handle ? handle->transform().parent() : nullptr;
  if (!parent) co_return;
  // The item may be destroyed between two frames of the pulse. The Ref is asked again in each
  // step, and apply does nothing once it is empty.
  eng::Ref<eng::GameObject> item = parent->gameObject();
  const eng::Vec3 s = parent->localPosition();
  const eng::Vec3 e = s + eng::Vec3{0.0f, 30.0f, 0.0f};
  float t = 0.0f;
  co_await eng::WaitForEndOfFrame();
  auto apply = [&item](eng::Vec3 pos, float scale) {
    if (eng::GameObject* g = item.Get()) {
      g->transform().SetLocalPosition(pos);
      g->transform().SetLocalScale({scale, scale, scale});
    }
  };
  do {
    t += 4.0f * eng::Engine::Get().time().deltaTime;
    apply(eng::Vec3::Lerp(s, e, t), eng::Lerp(1.0f, 1.1f, t));
    co_await eng::WaitForEndOfFrame();
  } while (t < 1.0f);
  t = 0.0f;
  do {
    t += 4.0f * eng::Engine::Get().time().deltaTime;
    apply(eng::Vec3::Lerp(e, s, t), eng::Lerp(1.1f, 1.0f, t));
    co_await eng::WaitForEndOfFrame();
  } while (t < 1.0f);
  co_await eng::WaitForSeconds(1.0f);
}

void SlushyFlavorsSlider::ChangeState_3() {
  if (Constant::instance) Constant::instance->changeState(3);
}

void SlushyFlavorsSlider::Describe(eng::ClassBuilder<SlushyFlavorsSlider>& c) {
  c.Field("bEnableMove", &SlushyFlavorsSlider::bEnableMove);
  c.Field("dragThresholdCM", &SlushyFlavorsSlider::dragThresholdCM);
  c.Field("scrollRect", &SlushyFlavorsSlider::scrollRect);
  c.Field("scrollContetnt", &SlushyFlavorsSlider::scrollContetnt);
  c.Field("LockContainerGraphis", &SlushyFlavorsSlider::LockContainerGraphis);
  c.Field("UnlockContainerGraphis", &SlushyFlavorsSlider::UnlockContainerGraphis);
  c.Method("EnableMove", &SlushyFlavorsSlider::EnableMove);
  c.Method("HandleDown", &SlushyFlavorsSlider::HandleDown);
  c.Method("HandleUp", &SlushyFlavorsSlider::HandleUp);
  c.Method("ItemClicked", &SlushyFlavorsSlider::ItemClicked);
  c.Method("OnBeginDrag", &SlushyFlavorsSlider::OnBeginDrag);
  c.Method("OnEndDrag", &SlushyFlavorsSlider::OnEndDrag);
  c.Method("clickLeft", &SlushyFlavorsSlider::clickLeft);
  c.Method("clickRight", &SlushyFlavorsSlider::clickRight);
  c.Method("SetSelectedFlavor", &SlushyFlavorsSlider::SetSelectedFlavor);
  c.Method("SetSelectedItem", &SlushyFlavorsSlider::SetSelectedItem);
  c.Method("SetDragThreshold", &SlushyFlavorsSlider::SetDragThreshold);
  c.Method("SetFlavorContainers", &SlushyFlavorsSlider::SetFlavorContainers);
  c.Method("FillSlushFlavorFinished", &SlushyFlavorsSlider::FillSlushFlavorFinished);
  c.Method("DecreaseSlushyInContainer", &SlushyFlavorsSlider::DecreaseSlushyInContainer);
  c.Method("ContainerPulse", &SlushyFlavorsSlider::ContainerPulse);
  c.Method("ChangeState_3", &SlushyFlavorsSlider::ChangeState_3);
}
