#include "game/scenes/ice/make_ice_scene.h"

#include <charconv>
#include <string>

#include "engine/anim/animation.h"
#include "engine/anim/particles.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/scroll_rect.h"
#include "game/scenes/ice/drag_item.h"
#include "game/shell/escape_button_manager.h"
#include "game/shell/level_transition.h"
#include "game/shell/scene_actions.h"
#include "game/shell/sound_manager.h"
#include "game/state/game_data.h"

// Flow, all on scaled game time (a paused game stands still):
//   start     drag gate 0, drag threshold 0.9 cm (the engine-wide value; the
//             one before it comes back when the scene goes), home entry pushed, arrows
//             hidden, selector at its right end, cover opened; 0.2 s later
//             the intro; 1 s after the start hint 0 (tap a mould), state 4.
//   phase 1   0.5 s wait, the selector scrolls right to left in about 2 s;
//             then picking and the arrow buttons are allowed.
//   pick      a release without drag on an object named "Mold" inside
//             ItemNN: selectedMold = NN - 1, the mould moves to
//             MoldEndPosition (phase 2): the selector hides, the pitcher
//             gets the cavities as targets, gate 1, hint 1 (pour).
//   phase 4   (the pitcher's last pour) the pitcher flies off on an arc and
//             goes; 1 s later the freezer arrives on an arc, the mould gets
//             a DragItem (ItemNo 2, reach 1.9) aimed at the freezer slot,
//             gate 2, hint 2 (push it in).
//   phase 5   (the mould snapped in) the freezer's door animation runs;
//             3 s later every cavity shows ice instead of water; the door
//             opens at 5 s; the frozen mould comes out to MoldEndPosition3
//             at 1.8x, celebration, and 3 s later "CutFruit".
// Home: the shared confirmation with the game paused while it is open (a
// later answer cancels an earlier pending time-scale change, so game time
// never runs under an open pop-up).
//
// Units: world units for positions and the arc offset (0, 5, 0); normalized
// scroll units for the selector (speed 0.5 per second).
//
// Scene file:
//   {"type": "MakeIceScene", "MoldEndPosition": "Canvas/MoldEndPosition",
//    "MoldEndPosition2": "Canvas/Freezer/Anim/MoldEndPosition2",
//    "MoldEndPosition3": "Canvas/MoldEndPosition3",
//    "PitcherDragItem": "Canvas/PitcherHome/Pitcher",
//    "PitcherEndPosition": "Canvas/PitcherEndPosition",
//    "FreezerEndPosition": "Canvas/FreezerEndPosition", "Freezer": "Canvas/Freezer",
//    "scrollRect": "Canvas/Selector/ScrollRect", "psLevelCompleted": "Canvas/Confetti",
//    "ButtonScrollPrev": "Canvas/Selector/ButtonPrev", "ButtonScrollNext": "Canvas/Selector/ButtonNext",
//    "PopupAreYouSure": "Canvas/MenuManager/PopUps/PopUpAreYouSure"}

namespace {

using Source = SoundManager::Source;

void PlayParticles(eng::GameObject* obj) {
  if (!obj) return;
  obj->SetActive(true);
  if (auto* ps = obj->GetComponent<eng::ParticleSystem>()) ps->Play();
}

}  // namespace

// "NextPhase" and "LevelCompleted" are started by name, here or from DragItem, so these strings
// must stay in step with those calls.
void MakeIceScene::Describe(eng::ClassBuilder<MakeIceScene>& c) {
  c.Field("dragThresholdCM", &MakeIceScene::dragThresholdCM);
  c.Field("MoldEndPosition", &MakeIceScene::MoldEndPosition);
  c.Field("MoldEndPosition2", &MakeIceScene::MoldEndPosition2);
  c.Field("MoldEndPosition3", &MakeIceScene::MoldEndPosition3);
  c.Field("PitcherDragItem", &MakeIceScene::PitcherDragItem);
  c.Field("PitcherEndPosition", &MakeIceScene::PitcherEndPosition);
  c.Field("FreezerEndPosition", &MakeIceScene::FreezerEndPosition);
  c.Field("Freezer", &MakeIceScene::Freezer);
  c.Field("scrollRect", &MakeIceScene::scrollRect);
  c.Field("psLevelCompleted", &MakeIceScene::psLevelCompleted);
  c.Field("speed", &MakeIceScene::speed);
  c.Field("ButtonScrollPrev", &MakeIceScene::ButtonScrollPrev);
  c.Field("ButtonScrollNext", &MakeIceScene::ButtonScrollNext);
  c.Field("PopupAreYouSure", &MakeIceScene::PopupAreYouSure);
  c.Method("NextPhase", &MakeIceScene::NextPhase);
  c.Method("ButtonPrevDown", &MakeIceScene::ButtonPrevDown);
  c.Method("ButtonPrevUp", &MakeIceScene::ButtonPrevUp);
  c.Method("ButtonNextDown", &MakeIceScene::ButtonNextDown);
  c.Method("ButtonNextUp", &MakeIceScene::ButtonNextUp);
  c.Method("ScrollRectSelectMold_ButtonUp", &MakeIceScene::ScrollRectSelectMold_ButtonUp);
  c.Method("LevelCompleted", &MakeIceScene::LevelCompleted);
  c.Method("ButtonHomeClicked", &MakeIceScene::ButtonHomeClicked);
  c.Method("ButtonHomeYesClicked", &MakeIceScene::ButtonHomeYesClicked);
  c.Method("ButtonHomeNoClicked", &MakeIceScene::ButtonHomeNoClicked);
  c.Method("SetDragThreshold", &MakeIceScene::SetDragThreshold);
  c.Method("ChangeState_4", &MakeIceScene::ChangeState_4);
}

// [SECTION] Start and the selector intro

void MakeIceScene::Start() { StartCoroutine(StartRoutine(), "StartRoutine"); }

eng::Routine MakeIceScene::StartRoutine() {
  DragItem::OneItemEnabledNo = 0;  // nothing drags before a mould is picked
  SetDragThreshold();
  EscapeButtonManager::AddEscapeButonFunction("ButtonHomeClicked");
  ShowArrows(false);
  eng::ui::RefreshUi();  // the list's size is known only after a layout pass
  SetScrollPos(1.0f);
  if (LevelTransition* t = LevelTransition::Instance()) t->ShowScene();
  co_await eng::WaitForSeconds(kIntroDelay);
  // Started as a routine of its own, so the hint's delay runs alongside the intro scroll instead
  // of after it.
  StartCoroutine("NextPhase", 1);
  co_await eng::WaitForSeconds(kHintDelay);
  ShowTutorial(0);
  shell::ReportState(4);
}

void MakeIceScene::SetDragThreshold() {
  if (thresholdBefore_ < 0.0f) thresholdBefore_ = eng::ui::Settings().dragThreshold;
  eng::ui::Settings().dragThreshold =
      static_cast<float>(static_cast<int>(dragThresholdCM * eng::ui::ScreenDpi() / inchToCm));
}

// The threshold is engine-wide: left at 0.9 cm it would make every later
// drag of the run (stickers, dishes, the straw) wait for the long slide.
void MakeIceScene::OnDestroy() {
  if (thresholdBefore_ >= 0.0f) eng::ui::Settings().dragThreshold = thresholdBefore_;
  thresholdBefore_ = -1.0f;
}

void MakeIceScene::ChangeState_4() { shell::ReportState(4); }

// Hands back a routine in every case, so that callers can start any phase the same way. Phase2
// does its work at once, inside the call; a number without a case, such as 3, is logged and
// changes nothing.
eng::Routine MakeIceScene::NextPhase(int nextPhase) {
  switch (nextPhase) {
    case 1: return Phase1();
    case 2: Phase2(); break;
    case 4: return Phase4();
    case 5: return Phase5();
    default: LOG_ERROR("MakeIceScene: no phase " << nextPhase); break;
  }
  // The lambda captures nothing, so the empty routine does not depend on the temporary it came
  // from.
  return [] () -> eng::Routine { co_return; }();
}

eng::Routine MakeIceScene::Phase1() {
  co_await eng::WaitForSeconds(kIntroWait);
  float t = kIntroRate * eng::Time().deltaTime;
  while (t < 1.0f) {
    SetScrollPos(eng::Lerp(1.0f, 0.0f, t));
    t += kIntroRate * eng::Time().deltaTime;
    co_await eng::NextFrame();
  }
  // The loop ends without drawing t = 1, so the list is put exactly at its end here.
  SetScrollPos(0.0f);
  // Until this line Update ignores the arrows and a tap on a mould is refused, so nothing disturbs
  // the intro scroll.
  phase = 1;
  inertia = 0.0f;
  ShowArrows(true);
}

// [SECTION] Arrow scrolling

void MakeIceScene::Update() {
  if (phase != 1 || !scrollRect) return;
  const float dt = eng::Time().deltaTime;
  float p = ScrollPos();
  // This branch moves toward 0 and the next toward 1, by a held arrow or by what is left of its
  // motion. Negative inertia belongs here, which is why it is added below. bPrev and bNext are
  // never both true, as each press clears the other.
  if ((bPrev || inertia < -kCoastStop) && p > 0.0f) {
    if (bPrev) {
      // speed is in list lengths per second: at 0.5, holding the arrow for two seconds crosses the
      // whole list.
      p -= dt * speed;
    } else {
      p += dt * inertia;
      inertia *= kCoastDecay;
    }
    SetScrollPos(p);
  } else if ((bNext || inertia > kCoastStop) && p < 1.0f) {
    if (bNext) {
      p += dt * speed;
    } else {
      p += dt * inertia;
      inertia *= kCoastDecay;
    }
    SetScrollPos(p);
  }
}

void MakeIceScene::ButtonPrevDown() {
  shell::ButtonClick();
  bNext = false;
  bPrev = true;
  inertia = 0.0f;
}

void MakeIceScene::ButtonPrevUp() {
  bNext = bPrev = false;
  // The list coasts on from the speed it had under the arrow; Update shrinks this value until it
  // falls within kCoastStop of zero.
  inertia = -speed;
}

void MakeIceScene::ButtonNextDown() {
  shell::ButtonClick();
  bPrev = false;
  bNext = true;
  inertia = 0.0f;
}

void MakeIceScene::ButtonNextUp() {
  bNext = bPrev = false;
  inertia = speed;
}

float MakeIceScene::ScrollPos() const { return scrollRect ? scrollRect->horizontalNormalizedPosition() : 0.0f; }

// The clamp lets callers overshoot: a step to 1.02 is written as 1.
void MakeIceScene::SetScrollPos(float p) {
  if (scrollRect) scrollRect->SetHorizontalNormalizedPosition(eng::Clamp01(p));
}

void MakeIceScene::ShowArrows(bool on) {
  for (eng::GameObject* b : {ButtonScrollPrev, ButtonScrollNext})
    if (b) b->SetActive(on);
}

void MakeIceScene::ShowTutorial(int hint) {
  shell::ShowTutorial(hint);
}

// [SECTION] Picking a mould

void MakeIceScene::ScrollRectSelectMold_ButtonUp(eng::PointerEventData* e) {
  // A release that ends a scroll of the list is not a pick, and once SelectedMold is set further
  // taps do nothing.
  if (!e || phase != 1 || e->dragging || SelectedMold) return;
  eng::GameObject* pressed = e->pointerPressRaw();
  if (!pressed || pressed->name() != "Mold") return;
  eng::GameObject* item = pressed->parent();
  // "ItemNN": the 1-based mould number after the first four characters.
  const std::string name = item ? item->name() : std::string();
  int number = 0;
  const char* first = name.size() > 4 ? name.data() + 4 : nullptr;
  const char* last = name.data() + name.size();
  // "Item07" reads as 7 and is stored as 6. "Item" alone has no digits to read, "Item3b" stops
  // before the end, and a number too large for an int leaves 0; all three are refused. The first
  // four characters are not compared with anything.
  if (!first || std::from_chars(first, last, number).ptr != last || number < 1) {
    LOG_ERROR("MakeIceScene: mould parent \"" << name << "\" is not named ItemNN; the pick is ignored");
    return;
  }
  GameData::selectedMold = number - 1;
  SelectedMold = pressed;
  // Taken out of the list before Phase2 switches the list off, as a mould still under it would
  // disappear too. Phase2 then zeroes the local position, which puts it exactly on
  // MoldEndPosition.
  if (MoldEndPosition) pressed->transform().SetParent(MoldEndPosition, true);
  StartCoroutine("NextPhase", 2);
  shell::PlaySound(&SoundManager::MoldSelected);
  ShowArrows(false);
}

void MakeIceScene::Phase2() {
  if (!SelectedMold) {
    LOG_ERROR("MakeIceScene: NextPhase 2 without a picked mould; ignored");
    return;
  }
  phase = 2;
  bNext = bPrev = false;
  inertia = 0.0f;
  shell::StopTutorial();
  if (scrollRect) scrollRect->gameObject()->SetActive(false);
  eng::Transform& mold = SelectedMold->transform();
  mold.SetLocalPosition({0.0f, 0.0f, 0.0f});
  if (PitcherDragItem) {
    PitcherDragItem->TargetPoint.clear();
    // Every direct child of the mould counts as a cavity to fill, so a child added for another
    // purpose would become a pour target.
    for (int i = 0; i < mold.childCount(); ++i) PitcherDragItem->TargetPoint.push_back(mold.GetChild(i));
  } else {
    LOG_ERROR("MakeIceScene: no PitcherDragItem; the mould cannot be filled");
  }
  DragItem::OneItemEnabledNo = 1;
  ShowTutorial(1);
}

// [SECTION] Pitcher away, freezer in

eng::Routine MakeIceScene::ArcTo(eng::Ref<eng::GameObject> obj, eng::Vec3 to) {
  eng::GameObject* o = obj.Get();
  if (!o) co_return;
  const eng::Vec3 from = o->transform().position();
  float t = 0.0f;
  while (t < 1.0f) {
    co_await eng::NextFrame();
    // Looked up again after each wait, because the object may have been destroyed in the meantime.
    o = obj.Get();
    if (!o) co_return;
    t += eng::Time().deltaTime;
    o->transform().SetPosition(eng::Vec3::Lerp(from, to, t) + kArc * (t * (1.0f - t)));
  }
  // The last frame's t passes 1, and the arc term (unclamped t) would leave
  // it that far below the end: land exactly.
  o->transform().SetPosition(to);
}

eng::Routine MakeIceScene::Phase4() {
  if (DragItem* pitcher = PitcherDragItem) {
    PitcherDragItem = nullptr;  // it is destroyed below
    pitcher->SetEnabled(false);
    eng::Ref<eng::GameObject> obj(pitcher->gameObject());
    if (PitcherEndPosition) co_await ArcTo(obj, PitcherEndPosition->position());
    if (eng::GameObject* o = obj.Get()) eng::Engine::Get().Destroy(o);
  }
  co_await eng::WaitForSeconds(1.0f);
  DragItem::OneItemEnabledNo = 2;
  shell::PlaySound(&SoundManager::ShowFreezer);
  // Waited for, so the mould becomes draggable only once the freezer has arrived.
  if (Freezer && FreezerEndPosition) co_await ArcTo(eng::Ref<eng::GameObject>(Freezer), FreezerEndPosition->position());
  if (!SelectedMold) co_return;
  // DragItem's set-up waits before it looks for a TestPoint, so the fields assigned below are in
  // place by then.
  DragItem* d = SelectedMold->AddComponent<DragItem>();
  d->TestPoint = &SelectedMold->transform();
  if (MoldEndPosition2) d->TargetPoint = {MoldEndPosition2};
  // The mould is tested while it is dragged and snaps into the slot without waiting for the finger
  // to lift.
  d->bTestOnlyOnEndDrag = false;
  d->ItemNo = 2;
  d->testDistance = 1.9f;
  d->animationType = "Mold";
  ShowTutorial(2);
}

// [SECTION] Freezing and the end

eng::Routine MakeIceScene::Phase5() {
  if (!SelectedMold) co_return;
  eng::Ref<eng::GameObject> mold(SelectedMold);
  // Only the component goes; the mould stays and is moved by this routine from now on. DragItem
  // sends its message as the last step of its snap, so no work of its own is cut off.
  if (DragItem* d = SelectedMold->GetComponent<DragItem>()) eng::Engine::Get().Destroy(d);
  eng::Transform* door = Freezer && Freezer->transform().childCount() > 0 ? Freezer->transform().GetChild(0) : nullptr;
  if (eng::Animator* a = door ? door->gameObject()->GetComponent<eng::Animator>() : nullptr) a->SetEnabled(true);
  else LOG_ERROR("MakeIceScene: the freezer's first child has no door animation");
  shell::PlaySound(&SoundManager::FreezerDoorClose);
  co_await eng::WaitForSeconds(0.3f);
  shell::PlaySound(&SoundManager::FreezerOnSound);
  co_await eng::WaitForSeconds(2.7f);
  if (eng::GameObject* m = mold.Get()) {
    eng::Transform& t = m->transform();
    for (int i = 0; i < t.childCount(); ++i) {
      eng::Transform* cavity = t.GetChild(i);
      // The first child is the water the pitcher grew, and the second takes its place. A cavity
      // without a second child keeps its water.
      if (cavity->childCount() < 2) continue;
      cavity->GetChild(1)->gameObject()->SetActive(true);
      cavity->GetChild(0)->gameObject()->SetActive(false);
    }
  }
  co_await eng::WaitForSeconds(2.0f);
  shell::PlaySound(&SoundManager::FreezerDoorOpen);
  co_await eng::WaitForSeconds(1.0f);
  if (mold.Get() && MoldEndPosition2 && MoldEndPosition3) {
    const eng::Vec3 c = mold->transform().localScale();
    const eng::Vec3 end{kMoldEndScale, kMoldEndScale, 1.0f};
    float t = 0.0f;
    while (t < 1.0f) {
      co_await eng::NextFrame();
      eng::GameObject* m = mold.Get();
      // Leaves only the motion: the particles, the sound and the end of the level still follow
      // when the mould is gone.
      if (!m) break;
      t += eng::Time().deltaTime;
      // Starts from MoldEndPosition2 because that is the target where the mould's snap ended.
      m->transform().SetPosition(eng::Vec3::Lerp(MoldEndPosition2->position(), MoldEndPosition3->position(), t));
      m->transform().SetLocalScale(eng::Vec3::Lerp(c, end, t));
    }
  }
  PlayParticles(psLevelCompleted);
  shell::PlaySound(&SoundManager::ActionCompleted);
  StartCoroutine("LevelCompleted");
}

eng::Routine MakeIceScene::LevelCompleted() {
  // Blocks before the wait, so that no tap lands while the celebration plays.
  shell::BlockAll(true);
  PlayParticles(psLevelCompleted);
  shell::PlaySound(&SoundManager::ActionCompleted);
  co_await eng::WaitForSeconds(kFinishSeconds);
  // This routine is among those stopped, so the call comes after its last wait; nothing below has
  // to be resumed.
  StopAllCoroutines();
  shell::LoadSceneLoggingFallback(kNextScene, "MakeIceScene");
  shell::BlockAll(true);
}

// [SECTION] Home

void MakeIceScene::ButtonHomeClicked() { HomeConfirmation::Clicked(this, PopupAreYouSure, kHomeOptions); }
void MakeIceScene::ButtonHomeYesClicked() { HomeConfirmation::Yes(this, kHomeOptions); }
void MakeIceScene::ButtonHomeNoClicked() { HomeConfirmation::No(this, PopupAreYouSure, kHomeOptions); }
