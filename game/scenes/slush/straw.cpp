#include "game/scenes/slush/straw.h"

#include <cmath>

#include "engine/anim/animation.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "game/shell/block_clicks.h"
#include "game/shell/menu_manager.h"
#include "game/shell/sound_manager.h"
#include "game/shell/tutorial.h"
#include "game/state/game_data.h"

// The component sits on the drag copy, a UI image that stands in for the
// picked straw while it is dragged, snaps or flies back; the copy is hidden
// by disabling its image, never by deactivating it (its routines run on it).
// `testPoint` and `TopLimitMove` are children of the copy.
//
// Units: world units; the snap and the fly-back step on the fixed (physics)
// clock, 0.02 s a step:
//   snap      0.5 s flying to the cup, then the cup straw shows with a splash
//             and the straw sound; at 1 s the Next button shows and the
//             index is stored; picking opens again 1.1 s after that.
//   fly-back  progress 4 per second (0.25 s), after the end of the frame.
//   target    |tip x - target x| < 0.3, whatever the height, tested at the
//             pick and every 0.1 s while dragged. The content keeps every
//             straw's slot beside the cup, out of that reach on every screen
//             shape, so a pick never snaps and a straw on its way reaches
//             the target only over the cup.
//   drag      the copy eases to pointer + grab offset by frame time x 10;
//             the `TopLimitMove` marker never goes above world height 3.7.
//
// Invariants:
// - Nothing is picked while `bEnabled` is false, a snap (`bIskoriscen`) or a
//   fly-back (`bMovingBack`) runs, a pop-up is open, or the scene's input
//   blocker blocks (the straw reads raw input, which the blocker's image
//   cannot stop by itself).
// - Only colliders on objects named exactly "Straw1".."Straw5" are picked,
//   so strawImgIndex is always 0..4.
// - A release during a snap does not stop it; a second fly-back request
//   while one runs is ignored.
// - Focus coming back while a straw is dragged ends the drag with a fly-back
//   (the release may have happened while the app was away).
//
// Scene file:
//   {"type": "Straw", "strawCup": "Canvas/Cup/StrawCup",
//    "testPoint": "Canvas/StrawDrag/TestPoint", "TargetPoint": "Canvas/Cup/Target",
//    "ButtonNext": "Canvas/ButtonNext", "animSplashCup": "Canvas/Cup/Splash",
//    "TopLimitMove": "Canvas/StrawDrag/Top", "bEnabled": false}

void Straw::Describe(eng::ClassBuilder<Straw>& c) {
  c.Field("strawCup", &Straw::strawCup);
  c.Field("testPoint", &Straw::testPoint);
  c.Field("TargetPoint", &Straw::TargetPoint);
  c.Field("ButtonNext", &Straw::ButtonNext);
  c.Field("animSplashCup", &Straw::animSplashCup);
  c.Field("TopLimitMove", &Straw::TopLimitMove);
  c.Field("bEnabled", &Straw::bEnabled);
  c.Method("TestTarget", &Straw::TestTarget);
  c.Method("SnapToTarget", &Straw::SnapToTarget);
  c.Method("MoveBack", &Straw::MoveBack);
}

// The exact length is tested first, so "Straw12" is rejected before its last digit is read.
// "Straw3" gives 3; "Straw0" and "Straw6" lie outside '1'..'5' and give 0.
int Straw::StrawNumber(std::string_view name) {
  constexpr std::string_view kPrefix = "Straw";
  if (name.size() != kPrefix.size() + 1 || name.substr(0, kPrefix.size()) != kPrefix) return 0;
  const char d = name.back();
  return d >= '1' && d <= '0' + kStrawCount ? d - '0' : 0;
}

eng::Image* Straw::ImageOf(eng::RectTransform* rt) { return rt ? rt->GetComponent<eng::Image>() : nullptr; }

// [SECTION] Start

void Straw::Start() {
  strawCupImg = ImageOf(strawCup);
  if (strawCupImg) strawCupImg->SetEnabled(false);
  else LOG_ERROR("Straw on \"" << gameObject()->Path() << "\": no cup straw image (strawCup); a snapped straw stays unseen");
  image = GetComponent<eng::Image>();
  rectTransform = GetComponent<eng::RectTransform>();
  // The copy only shows while a straw is dragged, snaps or flies back.
  if (image) image->SetEnabled(false);
  if (!image || !rectTransform)
    LOG_ERROR("Straw on \"" << gameObject()->Path() << "\": the drag copy needs an Image and a RectTransform");
  if (!testPoint || !TargetPoint)
    LOG_ERROR("Straw on \"" << gameObject()->Path() << "\": no testPoint or TargetPoint; straws never snap");
}

// [SECTION] Picking and dragging

void Straw::Update() {
  if (!bEnabled || bMovingBack || bIskoriscen || !MenuManager::activeMenu.empty()) return;
  const eng::ui::InputState& in = eng::ui::Input();
  if (!bDrag && !Pick()) return;

  // Handled after the pick, so a press and release within one frame still sends the straw back.
  if (in.wentUp) {
    bDrag = false;
    // The pick made earlier in this frame may have started a snap, and that routine now moves the
    // straw.
    if (bIskoriscen) return;
    if (strawOriginal.Get()) StartMoveBack();
    return;
  }
  if (!bDrag) return;

  const eng::Vec2 w = eng::ui::ScreenToWorld(in.pointerPosition);
  const eng::Vec3 pos = transform().position();
  eng::Vec3 target{w.x + diffPos.x, w.y + diffPos.y, pos.z};
  if (TopLimitMove) {
    // `d` is the marker's height above the copy's origin, so the copy's own limit is lower by that
    // much: with d = 1.5 the copy stops at 3.7 - 1.5 = 2.2.
    const float d = TopLimitMove->position().y - pos.y;
    if (target.y + d > kTopLimit) target.y = kTopLimit - d;
  }
  transform().SetPosition(eng::Vec3::Lerp(pos, target, eng::Time().deltaTime * kFollowGain));
}

// The pick of step 1: true when a straw was taken this frame.
bool Straw::Pick() {
  const eng::ui::InputState& in = eng::ui::Input();
  if (!in.wentDown || !image || !rectTransform) return false;
  // The straw reads raw input, under the blocker's full-screen image: it has
  // to honour the blocker itself (scene phase changes, pop-up animations).
  if (BlockClicks* b = BlockClicks::Instance(); b && b->IsBlocking()) return false;
  const eng::Vec2 w = eng::ui::ScreenToWorld(in.pointerPosition);
  eng::RectTransform* hit = nullptr;
  for (eng::Collider2D* c : eng::OverlapPoint(w)) {
    if (StrawNumber(c->gameObject()->name()) == 0) continue;
    hit = c->GetComponent<eng::RectTransform>();
    if (hit) break;
  }
  if (!hit) return false;

  bDrag = true;
  bStarwInCup = false;
  strawOriginal = hit;
  // The copy takes the slot's pose before the tip marker is placed below: the marker is a child of
  // the copy, so moving the copy afterwards would carry it off the tip.
  transform().SetPosition(hit->transform().position());
  transform().SetRotation(hit->transform().rotation());
  if (eng::Image* original = ImageOf(hit)) {
    if (original->sprite()) image->SetSprite(original->sprite());
    else image->SetSpriteName(original->spriteName());
    original->SetEnabled(false);  // the straw leaves the row
  }
  const eng::Vec2 size = hit->size();
  rectTransform->SetSizeWithCurrentAnchors(0, size.x);
  rectTransform->SetSizeWithCurrentAnchors(1, size.y);
  image->SetEnabled(true);
  if (strawCupImg) strawCupImg->SetEnabled(false);  // a straw already in the cup comes out

  if (testPoint) {
    eng::Transform* tip = hit->transform().childCount() > 0 ? hit->transform().GetChild(0) : &hit->transform();
    testPoint->SetPosition(tip->position());
  }
  const eng::Vec3 p = transform().position();
  // Keeps the straw from jumping to the finger: pressed at x = 1.8 on a straw whose origin is at
  // 2.0, the offset is 0.2 and the first drag target is where the straw already is.
  diffPos = {p.x - w.x, p.y - w.y, 0.0f};

  // A straw picked with its tip already over the target snaps at once. `SnapToTarget` clears
  // `bDrag` and cancels the timer before its first wait, so the timer may start only if the drag
  // survived this test.
  TestTarget();
  if (bDrag) InvokeRepeating("TestTarget", kTestRepeat, kTestRepeat);
  if (Tutorial::Instance) Tutorial::Instance->StopTutorial();
  return true;
}

void Straw::OnApplicationFocus(bool hasFocus) {
  if (!appFoucs && hasFocus && bDrag && !bIskoriscen) {
    bDrag = false;
    StartMoveBack();
  }
  appFoucs = hasFocus;
}

// [SECTION] Target, snap and fly-back

void Straw::TestTarget() {
  if (bIskoriscen || !testPoint || !TargetPoint) return;
  const eng::Vec3 tip = testPoint->position();
  const eng::Vec3 target = TargetPoint->position();
  // Only the horizontal distance counts, at any height: a child brings the
  // straw over the cup at whatever height the finger happens to be. The
  // scene keeps the straws' slots beside the cup, well out of this reach.
  if (std::abs(tip.x - target.x) < kSnapDistance) StartCoroutine(SnapToTarget(), "SnapToTarget");
}

eng::Routine Straw::SnapToTarget() {
  bDrag = false;
  bIskoriscen = true;
  CancelInvoke("TestTarget");
  bMovingBack = false;
  eng::RectTransform* original = strawOriginal.Get();
  if (!original || !TargetPoint) {
    bIskoriscen = false;
    co_return;
  }
  const eng::Vec3 start = transform().position();
  eng::Transform& ot = original->transform();
  // Measured on the row's straw, whose pose the copy took over. With the tip 1.2 below the origin,
  // `end` lies 1.2 above the target point, so the tip meets it and not the origin.
  const eng::Vec3 tipOffset = (ot.childCount() > 0 ? ot.GetChild(0)->position() : ot.position()) - ot.position();
  const eng::Vec3 end = TargetPoint->position() - tipOffset;
  const eng::Vec2 originalSize = original->size();

  // Progress in fixed steps, compared with a small slack so that 25 steps of
  // 0.02 s reach 0.5 despite rounding.
  constexpr float kSlack = 1e-4f;
  const float step = eng::Time().fixedDeltaTime;
  bool landed = false;
  float t = 0.0f;
  while (t < kSnapLength - kSlack) {
    co_await eng::WaitForFixedUpdate();
    t += step;
    // At 0.02 s a step, steps 1 to 24 move the copy, the last one to 96 % of the way. Step 25
    // swaps the copy for the cup straw, and the loop then runs on to step 50.
    if (t < kSnapFlight - kSlack) {
      transform().SetPosition(eng::Vec3::Lerp(start, end, t / kSnapFlight));
      continue;
    }
    if (!landed) {
      landed = true;
      if (image) image->SetEnabled(false);
      if (strawCupImg) {
        if (image && image->sprite()) strawCupImg->SetSprite(image->sprite());
        else if (image) strawCupImg->SetSpriteName(image->spriteName());
        strawCupImg->SetEnabled(true);
      }
      if (strawCup) {
        strawCup->transform().SetRotation(transform().rotation());
        strawCup->SetSizeWithCurrentAnchors(0, originalSize.x);
        strawCup->SetSizeWithCurrentAnchors(1, originalSize.y);
      }
      if (animSplashCup) animSplashCup->Play("splash");
      if (SoundManager* sm = SoundManager::Instance()) sm->Play_Sound(sm->Straw);
    }
    if (strawCup) strawCup->transform().SetPosition(end);
  }

  if (ButtonNext) ButtonNext->SetActive(true);
  bStarwInCup = true;
  // Fetched again through the handle, since the loop above waited over many steps. "Straw3" is
  // stored as index 2.
  if (eng::RectTransform* o = strawOriginal.Get()) {
    GameData::strawImgIndex = StrawNumber(o->gameObject()->name()) - 1;
    if (eng::Image* img = ImageOf(o)) img->SetEnabled(true);  // the row shows it again too
  }
  strawOriginal.Reset();
  // `bIskoriscen` stays set during this wait, which is what keeps `Update` from picking.
  co_await eng::WaitForSeconds(kSnapCoolDown);
  bIskoriscen = false;
}

void Straw::StartMoveBack() { StartCoroutine(MoveBack(), "MoveBack"); }

eng::Routine Straw::MoveBack() {
  if (bMovingBack) co_return;
  // `TestTarget` does not look at `bMovingBack`, so a timer left running could start a snap while
  // the copy flies home past the cup.
  CancelInvoke("TestTarget");
  eng::RectTransform* original = strawOriginal.Get();
  if (!original) {
    if (image) image->SetEnabled(false);
    co_return;
  }
  // Set before the first wait, so that no new pick can replace `strawOriginal` while this routine
  // still needs it.
  bMovingBack = true;
  const eng::Vec3 end = original->transform().position();
  co_await eng::WaitForEndOfFrame();

  const eng::Vec3 start = transform().position();
  const float step = eng::Time().fixedDeltaTime;
  float t = 0.0f;
  // Each 0.02 s step adds 0.08, so the flight takes 13 steps: 0.96 after the twelfth, 1.04 after
  // the last.
  while (t < 1.0f) {
    co_await eng::WaitForFixedUpdate();
    t += kMoveBackRate * step;
    transform().SetPosition(eng::Vec3::Lerp(start, end, t));
  }
  if (image) image->SetEnabled(false);
  if (eng::Image* img = ImageOf(strawOriginal.Get())) img->SetEnabled(true);
  co_await eng::WaitForFixedUpdate();
  strawOriginal.Reset();
  bMovingBack = false;
}
