/*
 * Turns a finger's circling into crank rotation and mixing time, and lets that time drive the
 * slush, the swirl and the kicks. OnBeginDrag stores an angle offset, OnDrag applies it and calls
 * MixingSlush, and Update compares frame numbers to decide whether the sound plays. ped marks the
 * drag in progress, and mixingOver_ is a latch that the handlers test before they do any turning.
 * Start has to save the full slush size before the first mixing step scales from it.
 */
#include "game/scenes/ice/blender_handle.h"

#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "game/shell/animation_events.h"
#include "game/shell/sound_manager.h"
#include "game/state/game_data.h"

void BlenderHandle::Describe(eng::ClassBuilder<BlenderHandle>& c) {
  c.Field("ContentHoder", &BlenderHandle::ContentHoder);
  c.Field("imgSlush", &BlenderHandle::imgSlush);
  c.Field("Swirl", &BlenderHandle::Swirl);
  c.Field("requiredMixingTime", &BlenderHandle::requiredMixingTime);
  c.Method("MixingSlush", &BlenderHandle::MixingSlush);
  c.Method("AddForce", &BlenderHandle::AddForce);
  c.Method("EnableColliders", &BlenderHandle::EnableColliders);
}

namespace {
eng::RectTransform* RectOf(eng::Image* img) { return img ? img->GetComponent<eng::RectTransform>() : nullptr; }
}  // namespace

// [SECTION] Start: the jar is set up once, on the first enabling

void BlenderHandle::Start() {
  if (eng::RectTransform* rt = RectOf(imgSlush)) {
    // The full size is kept before the height is zeroed; ApplySlush computes each later height
    // from it.
    slushRect = rt->sizeDelta;
    rt->sizeDelta = {slushRect.x, 0.0f};
    rt->ApplyLayoutInParent();
  }
  if (imgSlush) imgSlush->SetColor({1.0f, 1.0f, 1.0f, 0.0f});
  if (Swirl) Swirl->SetAlpha(0.0f);
  // The swirl follows changes from this angle, so the crank's authored rotation does not make it
  // jump on the first move.
  lastAngle_ = transform().localRotation();
  EnableColliders();
}

void BlenderHandle::EnableColliders() {
  if (!ContentHoder) return;
  for (int i = 0; i < ContentHoder->childCount(); ++i) {
    eng::GameObject* piece = ContentHoder->GetChild(i)->gameObject();
    // Children without a body are passed over.
    if (eng::Rigidbody2D* b = piece->GetComponent<eng::Rigidbody2D>()) {
      b->SetBodyType(eng::BodyType::Dynamic);
      b->WakeUp();
    }
  }
}

// [SECTION] Turning

float BlenderHandle::PointerAngle(eng::Vec2 world) const {
  const eng::Vec3 pivot = transform().position();
  const eng::Vec2 v{world.x - pivot.x, world.y - pivot.y};
  // A point straight right of the pivot gives 90 degrees, and one straight above gives 180.
  return std::atan2(v.x, -v.y) * kRadToDeg;
}

void BlenderHandle::OnBeginDrag(eng::PointerEventData& e) {
  // Closed once mixing is over (a binding by name can still call here).
  if (mixingOver_) return;
  // bDrag is true from the start, so dragBegun_ is needed to tell a real drag from the initial
  // state.
  if (ped && dragBegun_ && bDrag) return;  // a second finger does not take over the crank
  ped = &e;
  dragPointer_ = e.pointerId;
  bDrag = true;
  dragBegun_ = true;
  // With the crank at 20 and the finger at 90 the offset is -70; when the finger reaches 100, the
  // crank goes to 30, without a jump at the start.
  diffAngle = transform().localRotation() - PointerAngle(e.worldPosition());
}

void BlenderHandle::OnDrag(eng::PointerEventData& e) {
  if (mixingOver_ || !bDrag || &e != ped) return;
  transform().SetLocalRotation(PointerAngle(e.worldPosition()) + diffAngle);
  lastMoveFrame_ = eng::Time().frameCount;
  MixingSlush();
}

void BlenderHandle::OnEndDrag(eng::PointerEventData& e) {
  // The end of any other finger's drag is ignored, as is the end that arrives after mixing has
  // cleared ped.
  if (&e != ped) return;
  bDrag = false;
  ped = nullptr;
  StopBlenderSound();
}

void BlenderHandle::Update() {
  // Pointer events run before Update, so a move of this frame is seen here.
  if (!dragBegun_ || !bDrag || !ped || mixingOver_) return;
  SoundManager* sm = SoundManager::Instance();
  if (!sm) return;
  if (lastMoveFrame_ == eng::Time().frameCount) sm->Play_Sound(sm->Blender);
  else sm->Stop_Sound(sm->Blender);
}

void BlenderHandle::OnApplicationFocus(bool focus) {
  // The finger may have lifted while the app was away, so on return the old drag is dropped and a
  // new one has to begin.
  if (focus && !appFoucs && bDrag) {
    bDrag = false;
    ped = nullptr;
  }
  // The sound loops: a turn cut off by leaving the app must not leave it
  // running (nothing else would stop it until the next drag).
  StopBlenderSound();
  // Stored last, because the test above needs the previous state.
  appFoucs = focus;
}

void BlenderHandle::StopBlenderSound() {
  if (SoundManager* sm = SoundManager::Instance()) sm->Stop_Sound(sm->Blender);
}

// [SECTION] Mixing

void BlenderHandle::MixingSlush() {
  if (mixingOver_) return;
  // The test precedes the addition, so the move that crosses the limit still draws a full jar and
  // the following move finishes the mixing.
  if (mixingTime > requiredMixingTime) {
    // The latch closes before the message goes out, so a receiver that calls back into the crank
    // finds it closed.
    mixingOver_ = true;
    bDrag = false;
    ped = nullptr;
    if (ContentHoder)
      for (int i = 0; i < ContentHoder->childCount(); ++i) ContentHoder->GetChild(i)->gameObject()->SetActive(false);
    if (eng::GameObject* cam = AnimationEvents::MainCameraObject()) cam->SendMessage("MixingOver");
    else LOG_ERROR("BlenderHandle on \"" << gameObject()->Path() << "\": no main camera for \"MixingOver\"");
    StopBlenderSound();
    SetEnabled(false);
    return;
  }
  mixingTime += eng::Time().deltaTime;
  ApplySlush(mixingTime / requiredMixingTime);
  if (Swirl) {
    const float angle = transform().localRotation();
    // If the reported angle wraps by 360 degrees, the swirl turns by 1080, three whole turns, and
    // looks unchanged.
    Swirl->transform().SetLocalRotation(Swirl->transform().localRotation() + kSwirlGain * (angle - lastAngle_));
    lastAngle_ = angle;
  }
  // One call kicks at most once. A long frame that passes two thresholds leaves the second for the
  // next move.
  if (mixingTime > addForceTime) {
    AddForce();
    addForceTime += addForceStep;
  }
}

void BlenderHandle::ApplySlush(float r) {
  // The move that crosses the limit passes a ratio slightly above 1. At 0.5 the slush stands at
  // half height with alpha 0.75 and the swirl has alpha 0.3.
  r = eng::Clamp01(r);
  const eng::Color c = GameData::selectedFlavorColor;
  if (eng::RectTransform* rt = RectOf(imgSlush)) {
    rt->sizeDelta = {slushRect.x, r * slushRect.y};
    rt->ApplyLayoutInParent();
  }
  if (imgSlush) imgSlush->SetColor({c.r, c.g, c.b, 0.5f + 0.5f * r});
  if (Swirl) Swirl->SetAlpha(0.6f * r);
}

void BlenderHandle::AddForce() {
  if (!ContentHoder) return;
  const int count = ContentHoder->childCount();
  if (count <= 0) return;
  eng::Engine& e = eng::Engine::Get();
  int pushed = 0;
  // Pieces are drawn at random and may repeat, so the number of tries is bounded; otherwise a jar
  // with no piece near the bottom would loop forever.
  for (int tries = 0; tries < kKickTries && pushed < kKicksPerStep; ++tries) {
    eng::GameObject* piece = ContentHoder->GetChild(e.RandomRange(0, count))->gameObject();
    const eng::Vec3 p = piece->transform().position();
    // The limits are world coordinates and not relative to the jar, so moving the jar means
    // changing the constants.
    if (!(p.y < kKickTop && p.x > -kKickHalfWidth && p.x < kKickHalfWidth)) continue;
    eng::Rigidbody2D* b = piece->GetComponent<eng::Rigidbody2D>();
    if (!b) continue;
    b->AddForce({static_cast<float>(e.RandomRange(kKickSideMin, kKickSideEnd)), kKickUp});
    ++pushed;
  }
}
