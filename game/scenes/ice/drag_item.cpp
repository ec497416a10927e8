/*
 * Takes one draggable item through grab, follow, target test, then snap or fly home. OnBeginDrag
 * lifts the item into the drag layer, Update eases it after the finger, and TestTarget picks the
 * nearest target in reach, on release or on a repeating timer. SnapToTarget closes the shared drag
 * gate. For the pitcher, AnimationFinished then marks the cavity filled and either opens the gate
 * again with a fly home or reports the last pour. bDrag, bMovingBack and bIskoriscen record the
 * item's stage, and OnBeginDrag checks all three.
 */
#include "game/scenes/ice/drag_item.h"

#include "engine/anim/animation.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "game/scenes/ice/item_flight.h"
#include "game/scenes/ice/item_shadow.h"
#include "game/shell/animation_events.h"
#include "game/shell/sound_manager.h"
#include "game/shell/tutorial.h"

int DragItem::OneItemEnabledNo = -1;

// "TestTarget", "MoveBack" and "WPitcherFillMold" are also started or cancelled by these strings
// below, so a renamed method must change in both places.
void DragItem::Describe(eng::ClassBuilder<DragItem>& c) {
  c.Field("ItemNo", &DragItem::ItemNo);
  c.Field("testDistance", &DragItem::testDistance);
  c.Field("animator", &DragItem::animator);
  c.Field("animationType", &DragItem::animationType);
  c.Field("TestPoint", &DragItem::TestPoint);
  c.Field("TargetPoint", &DragItem::TargetPoint);
  c.Field("bTestOnlyOnEndDrag", &DragItem::bTestOnlyOnEndDrag);
  c.Field("Shadow", &DragItem::Shadow);
  c.Method("TestTarget", &DragItem::TestTarget);
  c.Method("SnapToTarget", &DragItem::SnapToTarget);
  c.Method("PitcherFillMold", &DragItem::PitcherFillMold);
  c.Method("WPitcherFillMold", &DragItem::WPitcherFillMold);
  c.Method("AnimationFinished", &DragItem::AnimationFinished);
  c.Method("StartMoveBack", &DragItem::StartMoveBack);
  c.Method("MoveBack", &DragItem::MoveBack);
  c.Method("HideShadow", &DragItem::HideShadow);
}

// [SECTION] Set-up

void DragItem::Awake() { StartCoroutine(SetUp(), "SetUp"); }

eng::Routine DragItem::SetUp() {
  // The wait lets code that adds this component at run time fill in its fields first: MakeIceScene
  // sets TestPoint right after AddComponent, before the fallbacks below look at it.
  co_await eng::WaitForSeconds(kSetUpDelay);
  if (eng::GameObject* layer = eng::Engine::Get().Find("ActiveItemHolder"))
    DragItemParent = &layer->transform();
  else
    LOG_ERROR("DragItem on \"" << gameObject()->Path() << "\": no \"ActiveItemHolder\"; drags stay under its parent");
  StartPosition = transform().position();
  ParentOld = transform().parent();
  bIskoriscen = false;
  if (!TestPoint) TestPoint = transform().Find("TestPoint");
  if (!TestPoint) TestPoint = &transform();  // the item itself is measured
  TopLimitMove = transform().Find("TopLimitMove");
  setUp_ = true;
}

void DragItem::StopTutorial() {
  if (Tutorial::Instance) Tutorial::Instance->StopTutorial();
}


// [SECTION] Drag

void DragItem::OnBeginDrag(eng::PointerEventData& e) {
  // Every refusal comes before anything is stopped: a snap or pour in flight
  // is what re-opens the gate, so a refused drag must leave it running.
  if (!setUp_ || bIskoriscen || bMovingBack) return;
  // With the gate at 2 only the mould (ItemNo 2) passes; at 0 both the pitcher (1) and the mould
  // are refused.
  if (OneItemEnabledNo >= 0 && ItemNo != OneItemEnabledNo) return;
  if (bDrag) return;  // a second finger on an item already held

  StopAllCoroutines();
  bDrag = true;
  dragPointer_ = e.pointerId;
  pointer_ = &e;
  // Home is taken afresh at each grab, so a fly home returns to where this drag began.
  StartPosition = transform().position();
  eng::Vec3 p = transform().position();
  eng::Vec2 w = e.worldPosition();
  // Keeping the offset from finger to item stops the item from jumping to centre itself under the
  // finger.
  diffPos = {p.x - w.x, p.y - w.y, 0.0f};

  if (DragItemParent) {
    if (eng::Transform* parent = transform().parent()) DragItemParent->SetPosition(parent->position());
    transform().SetParent(DragItemParent, true);
  }
  if (!bTestOnlyOnEndDrag) {
    TestTarget();
    // The test just made may have begun a snap, which clears bDrag; a repeat scheduled then would
    // go on testing during the snap.
    if (bDrag) InvokeRepeating("TestTarget", kTestRepeat, kTestRepeat);
  }
  // A grab is answered at once (the pour and the freezer have their own sounds).
  if (SoundManager* sm = SoundManager::Instance()) sm->Play_Sound(sm->ButtonClick2);
  if (IsPitcher() && animator) {
    StopTutorial();
    StartCoroutine(HideShadow(), "HideShadow");
  } else if (IsMold()) {
    StopTutorial();
  }
}

// Update does the moving instead, so the item keeps closing in on a finger that rests.
void DragItem::OnDrag(eng::PointerEventData&) {}

void DragItem::Update() {
  if (!bDrag || !pointer_) return;
  eng::Vec3 pos = transform().position();
  eng::Vec2 w = eng::ui::ScreenToWorld(pointer_->position);
  eng::Vec3 target{w.x + diffPos.x, w.y + diffPos.y, pos.z};
  if (TopLimitMove) {
    // d is how far the marker sits above the item's origin. With d = 1.2 the origin stops at 3.7 -
    // 1.2 = 2.5, which puts the marker right at the limit.
    float d = TopLimitMove->position().y - pos.y;
    if (target.y + d > kTopLimit) target.y = kTopLimit - d;
  }
  transform().SetPosition(eng::Vec3::Lerp(pos, target, kFollowGain * eng::Time().deltaTime));
}

void DragItem::OnEndDrag(eng::PointerEventData& e) {
  if (!IsDragPointer(e)) return;
  bDrag = false;
  pointer_ = nullptr;
  // Here TestTarget settles both outcomes, snap or fly home. In the other mode the repeating tests
  // have already had their chance, so a release just flies home.
  if (bTestOnlyOnEndDrag && !bIskoriscen) {
    TestTarget();
  } else {
    StartMoveBack();
  }
}

void DragItem::OnDisable() {
  if (gameObject()->activeInHierarchy()) return;  // only the component: its routines go on
  bDrag = false;
  pointer_ = nullptr;
  CancelInvoke("TestTarget");
  // MoveBack cannot finish on an inactive object, so its closing steps are done here; with
  // bMovingBack left set, every later drag would be refused.
  if (bMovingBack) {
    transform().SetParent(ParentOld, true);
    transform().SetPosition(StartPosition);
    bMovingBack = false;
  }
}

void DragItem::OnApplicationFocus(bool focus) {
  // appFoucs still holds the previous state, so this runs only when focus returns after a loss.
  // The drag is dropped and the item flies home without waiting for a release.
  if (focus && !appFoucs && bDrag && !bIskoriscen) {
    bDrag = false;
    pointer_ = nullptr;
    CancelInvoke("TestTarget");
    StartCoroutine(MoveBack(), "MoveBack");
  }
  appFoucs = focus;
}

// [SECTION] Targets

void DragItem::TestTarget() {
  if (bIskoriscen || !TestPoint) return;
  const eng::Vec3 tp = TestPoint->position();
  float best = 1000.0f;
  int chosen = -1;
  for (size_t i = 0; i < TargetPoint.size(); ++i) {
    if (!TargetPoint[i]) continue;
    eng::Vec3 p = TargetPoint[i]->position();
    float d = eng::Vec2::Distance({tp.x, tp.y}, {p.x, p.y});
    if (d < best && d < testDistance) {  // strictly nearer: ties keep the lower index
      best = d;
      chosen = static_cast<int>(i);
    }
  }
  // The index outlives this test: WPitcherFillMold and AnimationFinished use it to find the cavity
  // being poured into.
  targetPointIndex = chosen;
  if (chosen >= 0) {
    StartCoroutine(SnapToTarget(TargetPoint[static_cast<size_t>(chosen)]->gameObject()), "SnapToTarget");
  } else if (bTestOnlyOnEndDrag) {
    StartCoroutine(MoveBack(), "MoveBack");
  }
}

eng::Routine DragItem::SnapToTarget(eng::GameObject* target) {
  OneItemEnabledNo = 0;
  bDrag = false;
  pointer_ = nullptr;
  CancelInvoke("TestTarget");
  eng::Ref<eng::GameObject> targetRef(target);
  co_await eng::WaitForEndOfFrame();

  // The target's position is read again at each step, so the glide follows a target that moves.
  auto towards = [targetRef](eng::Vec3& to) {
    eng::GameObject* t = targetRef.Get();
    if (t) to = t->transform().position();
    return t != nullptr;
  };
  if (IsPitcher()) {
    co_await GlideItem(transform(), towards, kSnapRate);
    if (animator) {
      animator->SetEnabled(true);
      animator->Play("PitcherFillMold", 0.0f);
    }
    co_await eng::WaitForSeconds(0.5f);
    if (SoundManager* sm = SoundManager::Instance()) sm->Play_Sound(sm->WaterSound);
    co_await eng::WaitForSeconds(0.9f);
  } else if (IsMold()) {
    // Set before the glide, so that neither a new grab nor another TestTarget can interrupt the
    // mould on its way.
    bIskoriscen = true;
    if (eng::GameObject* holder = eng::Engine::Get().Find("MoldHolder2"))
      transform().SetParent(&holder->transform(), true);
    else
      LOG_ERROR("DragItem on \"" << gameObject()->Path() << "\": no \"MoldHolder2\"; the mould stays where it is parented");
    // Read after the reparenting, which may change the local scale while keeping the world one.
    const eng::Vec3 startScale = transform().localScale();
    // From a start scale of 1, halfway (p = 0.5) gives 0.85 wide and 0.675 high.
    co_await GlideItem(transform(), towards, kSnapRate,
                       [this, startScale](float p) { transform().SetLocalScale(eng::Vec3::Lerp(startScale, kMoldSnapScale, p)); });
    co_await eng::WaitForSeconds(0.1f);
    if (eng::GameObject* cam = AnimationEvents::MainCameraObject())
      cam->SendMessage("NextPhase", 5, eng::SendOptions::DontRequireReceiver);
  }
}

// [SECTION] Pour

void DragItem::PitcherFillMold() { StartCoroutine("WPitcherFillMold"); }

eng::Routine DragItem::WPitcherFillMold() {
  if (targetPointIndex < 0 || targetPointIndex >= static_cast<int>(TargetPoint.size())) co_return;
  eng::Transform* cavity = TargetPoint[static_cast<size_t>(targetPointIndex)];
  if (!cavity || cavity->childCount() == 0) co_return;
  eng::Transform* water = cavity->GetChild(0);
  eng::Ref<eng::GameObject> waterRef(water->gameObject());
  // Remembered so that SnapWaterFull can complete the picture if this routine is stopped midway.
  filling_ = water;
  water->gameObject()->SetActive(true);
  water->SetLocalScale({0, 0, 0});
  float t = 0.0f;
  while (t < 1.0f) {
    co_await eng::NextFrame();
    // The water may be destroyed during the wait, so it is checked before each use, and filling_
    // is cleared to leave no dangling pointer.
    if (!waterRef.Get()) {
      filling_ = nullptr;
      co_return;
    }
    t += eng::Time().deltaTime;
    water->SetLocalScale({t, t, t});
  }
  water->SetLocalScale({1, 1, 1});
  filling_ = nullptr;
}

// A cavity that counts as full shows its water at full size even when the
// pour animation ended before the fill routine did.
void DragItem::SnapWaterFull() {
  if (filling_) filling_->SetLocalScale({1, 1, 1});
  filling_ = nullptr;
}

// With two cavities, the first call leaves one remaining, so the pitcher flies home and gate 1
// opens; the second leaves none, so the pitcher is used up and phase 4 is sent. SnapWaterFull
// comes before StopAllCoroutines, which would cut the fill short.
void DragItem::AnimationFinished() {
  if (IsPitcher()) {
    if (targetPointIndex >= 0 && targetPointIndex < static_cast<int>(TargetPoint.size()))
      TargetPoint[static_cast<size_t>(targetPointIndex)] = nullptr;
    targetPointIndex = -1;
    int remaining = 0;
    for (eng::Transform* t : TargetPoint)
      if (t) ++remaining;
    SnapWaterFull();
    if (remaining > 0) {
      // A fly home already running is left to finish: stopping it would
      // leave bMovingBack set and the pitcher undraggable.
      if (!bMovingBack) {
        StopAllCoroutines();
        StartMoveBack();
      }
      // The gate may open while the pitcher is still in the air, because bMovingBack refuses a
      // grab until it lands.
      OneItemEnabledNo = 1;
    } else {
      StopAllCoroutines();
      bIskoriscen = true;
      if (eng::GameObject* cam = AnimationEvents::MainCameraObject())
        cam->SendMessage("NextPhase", 4, eng::SendOptions::DontRequireReceiver);
    }
  } else if (!bMovingBack) {
    StopAllCoroutines();
    StartMoveBack();
  }
}

// [SECTION] Fly home and shadow

void DragItem::StartMoveBack() {
  CancelInvoke("TestTarget");
  StartCoroutine("MoveBack");
}

eng::Routine DragItem::MoveBack() {
  // A second start must not begin another flight from midway, with two routines moving the same
  // item.
  if (bMovingBack) co_return;
  bMovingBack = true;
  if (IsPitcher() && Shadow) bShowShadow = true;
  co_await eng::WaitForEndOfFrame();

  co_await FlyItemHome(transform(), StartPosition, kMoveBackRate, bShowShadow, Shadow);
  // The old parent returns only after the flight, so the item stays in the drag layer while it
  // moves.
  transform().SetParent(ParentOld, true);  // null: back to the scene root
  transform().SetPosition(StartPosition);
  bMovingBack = false;
}

eng::Routine DragItem::HideShadow() { return FadeItemShadowOut(Shadow); }
