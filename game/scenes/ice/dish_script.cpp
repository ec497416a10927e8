#include "game/scenes/ice/dish_script.h"

#include "engine/anim/animation.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "engine/platform/asset_file.h"
#include "engine/render/svg.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "game/scenes/ice/item_flight.h"
#include "game/scenes/ice/item_shadow.h"
#include "game/shell/animation_events.h"
#include "game/shell/sound_manager.h"
#include "game/shell/tutorial.h"
#include "game/state/game_data.h"

// The reach is tested on every pointer move and on every frame of the drag
// (after the dish has eased towards the finger), so a finger held still over
// the blender snaps the trailing dish as soon as it comes within reach.
//
// Timeline after the snap begins (game seconds): 0.5 flight to the pouring
// position, 4 pouring (pieces below world height 0.5 move under
// BlenderParent each frame), fly home 0.5 (started at 4.5), at 5.5 every
// piece freezes where it is and "DishUsed" is sent.
//
// Invariants:
// - bAnimationActive (shared) is true from a snap until that dish is home:
//   no dish begins a drag meanwhile.
// - A dish flying home is not picked up again until it is home.
// - A drag cut off because the other dish began to pour flies home; only
//   the pouring dish clears bAnimationActive.
// - Only the finger that began the drag moves or ends it.
// - Deactivated mid-flight (its routines end), the dish lands home at once
//   and gives up the lock it holds.
//
// Scene file:
//   {"type": "DishScript", "bFruit": true, "colliderDish": "Dish/AnimationHolder",
//    "collidersDishContent": ["Dish/AnimationHolder/P1", ...],
//    "fruitsSprites": ["ice_fruit_piece", ...], "iceSprites": [...],
//    "BlenderParent": "Blender/Content", "SnapPosition": "SnapFruit",
//    "TestPoint": "Dish/TestPoint", "ActiveItemHolder": "ActiveItemHolder",
//    "Shadow": "DishShadow", "genericFruitSprite": "mix_fruit_piece",
//    "genericIceSprite": "ice_cube"}
//
// Pictures: with a generic picture named, an entry whose art is not in
// assets/sprites draws the generic one instead (one error line); the
// generic fruit piece is tinted with the flavour's colour
// (GameData::selectedFlavorColor), so each flavour still looks its own.
// An entry may name the generic picture itself (no line then). Without a
// generic picture the names are used as they are.

bool DishScript::bAnimationActive = false;

namespace {
bool SpriteFileExists(const std::string& name) {
  const std::string base = eng::SpriteDirectory() + "/" + name;
  return eng::AssetFileExists(base + ".svg") || eng::AssetFileExists(base + ".png");
}
}  // namespace

void DishScript::Describe(eng::ClassBuilder<DishScript>& c) {
  c.Field("bFruit", &DishScript::bFruit);
  c.Field("colliderDish", &DishScript::colliderDish);
  c.Field("collidersDishContent", &DishScript::collidersDishContent);
  c.Field("fruitsSprites", &DishScript::fruitsSprites);
  c.Field("iceSprites", &DishScript::iceSprites);
  c.Field("genericFruitSprite", &DishScript::genericFruitSprite);
  c.Field("genericIceSprite", &DishScript::genericIceSprite);
  c.Field("BlenderParent", &DishScript::BlenderParent);
  c.Field("SnapPosition", &DishScript::SnapPosition);
  c.Field("TestPoint", &DishScript::TestPoint);
  c.Field("testDistance", &DishScript::testDistance);
  c.Field("ActiveItemHolder", &DishScript::ActiveItemHolder);
  c.Field("Shadow", &DishScript::Shadow);
  c.Field("bEnableDrag", &DishScript::bEnableDrag);
  c.Method("SnapToTarget", &DishScript::SnapToTarget);
  c.Method("MoveBack", &DishScript::MoveBack);
  c.Method("HideShadow", &DishScript::HideShadow);
  c.Method("EnableColliders", &DishScript::EnableColliders);
  c.Method("DisableColliders", &DishScript::DisableColliders);
  c.Method("DisableRigidbodys", &DishScript::DisableRigidbodys);
  c.Method("ChangeParent", &DishScript::ChangeParent);
}

// [SECTION] Set-up

void DishScript::Awake() {
  bAnimationActive = false;  // a dish left pouring in an earlier scene holds no lock here
  ApplyPictures();
}

void DishScript::ApplyPictures() {
  int index = 0;
  const std::vector<std::string>* list = nullptr;
  if (bFruit) {
    // Flavours count from 1, so flavour 3 shows picture 2. Only values below 1 are corrected here;
    // one that is too high is caught by the range check further down and shows picture 0.
    int flavor = GameData::selectedFlavor;
    if (flavor < 1) {
      LOG_ERROR("DishScript on \"" << gameObject()->Path() << "\": no flavour chosen (" << flavor
                                   << "); showing flavour 1");
      flavor = 1;
    }
    index = flavor - 1;
    list = &fruitsSprites;
  } else {
    // The mould number is used as a list index directly, without the shift by one that flavours
    // need.
    index = GameData::selectedMold;
    list = &iceSprites;
  }
  if (list->empty()) return;  // the pieces keep the pictures the file gave them
  if (index < 0 || index >= static_cast<int>(list->size())) {
    LOG_ERROR("DishScript on \"" << gameObject()->Path() << "\": no " << (bFruit ? "fruit" : "ice")
                                 << " picture " << index << " (have " << list->size() << "); showing picture 0");
    index = 0;
  }
  std::string sprite = (*list)[static_cast<size_t>(index)];
  const std::string& generic = bFruit ? genericFruitSprite : genericIceSprite;
  bool tint = false;
  // Without a generic picture there is nothing to fall back on, so the chosen name is used without
  // looking for its file.
  if (!generic.empty()) {
    if (sprite != generic && !SpriteFileExists(sprite)) {
      LOG_ERROR("DishScript on \"" << gameObject()->Path() << "\": no picture \"" << sprite << "\" in "
                                   << eng::SpriteDirectory() << "; showing \"" << generic << "\"");
      sprite = generic;
    }
    // Only the generic fruit picture is coloured, whether it was the fallback or named in the list
    // itself; pictures of a particular fruit and ice keep their own colours.
    tint = bFruit && sprite == generic;
  }
  // When tinting, each channel becomes 0.8 * c + 0.2, so 0 turns into 0.2, 0.5 into 0.6 and 1
  // stays 1.
  const eng::Color c = GameData::selectedFlavorColor;
  for (eng::Collider2D* col : collidersDishContent) {
    if (!col) continue;
    eng::Image* img = col->GetComponent<eng::Image>();
    if (!img) continue;
    img->SetSpriteName(sprite);
    // A fifth of white keeps the darkest flavours readable as fruit.
    if (tint) img->SetColor({0.8f * c.r + 0.2f, 0.8f * c.g + 0.2f, 0.8f * c.b + 0.2f, 1.0f});
  }
}

void DishScript::Start() { StartCoroutine(SetUp(), "SetUp"); }

eng::Routine DishScript::SetUp() {
  // On the canvas the first layout pass has not placed the dish yet when it
  // starts: run it, so that home is where the dish is drawn.
  if (eng::RectTransform* rt = GetComponent<eng::RectTransform>()) rt->LayoutNow();
  // Home is recorded once, before any drag can move or reparent the dish; MoveBack and OnDisable
  // return it there. The parent may be null for a dish at the scene root.
  DishStartParent = transform().parent();
  StartPosition = transform().position();
  if (eng::Transform* holder = transform().Find("AnimationHolder"))
    animDish = holder->gameObject()->GetComponent<eng::Animator>();
  // A missing Animator is only logged: the dish still moves, drops its pieces and reports, without
  // the tilt animation.
  if (!animDish)
    LOG_ERROR("DishScript on \"" << gameObject()->Path() << "\": no Animator on child \"AnimationHolder\"");
  co_await eng::WaitForSeconds(kSetUpDelay);
  // Until this delayed call the pieces keep the physics state the scene gave them; afterwards they
  // ride along with the dish.
  DisableColliders();
}


// [SECTION] Pieces

namespace {
// Prefers a body on the piece's own object and falls back to the one the collider is attached to.
// c must not be null; the result may be, so callers test it.
eng::Rigidbody2D* BodyOf(eng::Collider2D* c) {
  if (eng::Rigidbody2D* b = c->GetComponent<eng::Rigidbody2D>()) return b;
  return c->attachedRigidbody();
}
}  // namespace

void DishScript::DisableColliders() {
  if (colliderDish) colliderDish->SetEnabled(false);
  for (eng::Collider2D* c : collidersDishContent) {
    if (!c) continue;
    c->SetEnabled(false);
    if (eng::Rigidbody2D* b = BodyOf(c)) b->SetBodyType(eng::BodyType::Kinematic);
  }
}

// Used at the moment of pouring. A body that has gone to sleep would not begin to fall by itself,
// hence the WakeUp after the change to dynamic.
void DishScript::EnableColliders() {
  if (colliderDish) colliderDish->SetEnabled(true);
  for (eng::Collider2D* c : collidersDishContent) {
    if (!c) continue;
    c->SetEnabled(true);
    if (eng::Rigidbody2D* b = BodyOf(c)) {
      b->SetBodyType(eng::BodyType::Dynamic);
      b->WakeUp();
    }
  }
}

// Unlike DisableColliders, this leaves the pieces' own colliders on: they stay where they fell but
// can still be touched.
void DishScript::DisableRigidbodys() {
  if (colliderDish) colliderDish->SetEnabled(false);
  for (eng::Collider2D* c : collidersDishContent) {
    if (!c) continue;
    c->SetEnabled(true);
    if (eng::Rigidbody2D* b = BodyOf(c)) {
      // Velocities are cleared first, because a kinematic body goes on moving at whatever speed it
      // has.
      b->SetVelocity({0, 0});
      b->SetAngularVelocity(0.0f);
      b->SetBodyType(eng::BodyType::Kinematic);
    }
  }
}

void DishScript::ChangeParent() {
  if (!BlenderParent) return;
  for (eng::Collider2D* c : collidersDishContent) {
    if (!c) continue;
    eng::Transform& t = c->transform();
    // Run every frame during the pour, so each piece changes parent once, when it drops below
    // kBlenderHeight. From then on it stays behind when the dish flies home.
    if (t.parent() != BlenderParent && t.position().y < kBlenderHeight) t.SetParent(BlenderParent, true);
  }
}

// [SECTION] Drag

void DishScript::OnBeginDrag(eng::PointerEventData& e) {
  if (bDrag) return;  // a second finger on a dish already held changes nothing
  // A dish still flying home or snapping is moved by its own routine, and a drag would fight it
  // for the position.
  if (!DragAllowed() || bMovingBack || snapping_) {
    bDrag = false;
    return;
  }
  bDrag = true;
  dragPointer_ = e.pointerId;
  // The event data is kept so that Update can read the finger's current position between drag
  // events; every way out of a drag has to clear it.
  pointer_ = &e;
  eng::Vec3 p = transform().position();
  eng::Vec2 w = e.worldPosition();
  // Keeps the grip where the finger landed: a dish at x 2 touched at x 1.5 keeps an offset of 0.5
  // instead of jumping to centre on the finger.
  diffPos = {p.x - w.x, p.y - w.y, 0.0f};
  StartCoroutine(HideShadow(), "HideShadow");
  if (ActiveItemHolder) transform().SetParent(ActiveItemHolder, true);
  if (Tutorial::Instance) Tutorial::Instance->StopTutorial();
}

void DishScript::Update() {
  if (bDrag && pointer_) {
    eng::Vec3 pos = transform().position();
    eng::Vec2 w = eng::ui::ScreenToWorld(pointer_->position);
    eng::Vec3 target{w.x + diffPos.x, w.y + diffPos.y, pos.z + diffPos.z};
    if (target.y > kTopLimit) target.y = kTopLimit;
    transform().SetPosition(eng::Vec3::Lerp(pos, target, kFollowGain * eng::Time().deltaTime));
    // Every frame, not only on pointer moves: the dish trails the finger, so
    // a finger that stops over the blender brings it into reach frames later.
    if (DragAllowed()) TestSnap();
  }
  if (bTestChangeParent) ChangeParent();
}

void DishScript::TestSnap() {
  if (!bDrag || !TestPoint || !SnapPosition) return;
  const eng::Vec3 a = TestPoint->position();
  const eng::Vec3 b = SnapPosition->position();
  if (eng::Vec2::Distance({a.x, a.y}, {b.x, b.y}) < testDistance) StartCoroutine(SnapToTarget(), "SnapToTarget");
}

void DishScript::OnDrag(eng::PointerEventData& e) {
  if (!IsDragPointer(e)) return;
  if (!DragAllowed()) {
    // Cut off (the other dish began to pour under a second finger): home,
    // rather than left hanging where the finger was.
    bDrag = false;
    pointer_ = nullptr;
    if (!bIskoriscen) StartCoroutine(MoveBack(), "MoveBack");
    return;
  }
  TestSnap();
}

// Letting go short of the snap point sends the dish home; once it is pouring, SnapToTarget starts
// that flight.
void DishScript::OnEndDrag(eng::PointerEventData& e) {
  if (!IsDragPointer(e)) return;
  if (!bAnimationActive) StartCoroutine(MoveBack(), "MoveBack");
  bDrag = false;
  pointer_ = nullptr;
}

void DishScript::OnDisable() {
  if (gameObject()->activeInHierarchy()) return;  // only the component: its routines go on
  bDrag = false;
  pointer_ = nullptr;
  bTestChangeParent = false;
  snapping_ = false;
  // A flight cut short by the object going inactive is finished on the spot, with the same
  // position and parent MoveBack would have ended on.
  if (bMovingBack) {
    transform().SetPosition(StartPosition);
    transform().SetParent(DishStartParent, true);
    bMovingBack = false;
  }
  // The lock is static and outlives this dish, so it must be returned here or the other dishes
  // would stay blocked.
  if (holdsLock_) bAnimationActive = false;
  holdsLock_ = false;
}

void DishScript::OnApplicationFocus(bool focus) {
  // appFoucs holds the previous state, so this acts only when focus returns. The release may have
  // happened while the application was in the background, leaving bDrag set with no finger down.
  if (focus && !appFoucs && bDrag && !bIskoriscen) {
    bDrag = false;
    pointer_ = nullptr;
    StartCoroutine(MoveBack(), "MoveBack");
  }
  appFoucs = focus;
}

// [SECTION] Pour and fly home

eng::Routine DishScript::SnapToTarget() {
  // A dish pours once: a second start (used already, or another dish busy)
  // ends without touching anything.
  if (bIskoriscen || !bEnableDrag || bAnimationActive) {
    co_await eng::WaitForFixedUpdate();
    co_return;
  }
  bDrag = false;
  pointer_ = nullptr;
  bIskoriscen = true;
  bAnimationActive = true;
  holdsLock_ = true;
  snapping_ = true;
  co_await GlideItem(transform(), [this](eng::Vec3& to) { return SnapPosition && (to = SnapPosition->position(), true); },
                     kSnapRate);
  if (animDish) animDish->Play(bFruit ? "DishFruit" : "DishIce");
  if (SoundManager* sm = SoundManager::Instance()) sm->Play_Sound(bFruit ? sm->InsertFruit : sm->InsertIce);
  EnableColliders();
  bTestChangeParent = true;
  if (Tutorial::Instance) Tutorial::Instance->StopTutorial();

  co_await eng::WaitForSeconds(kPourSeconds);
  bTestChangeParent = false;
  StartCoroutine(MoveBack(), "MoveBack");

  co_await eng::WaitForSeconds(kReportDelay);
  DisableRigidbodys();
  snapping_ = false;
  if (eng::GameObject* cam = AnimationEvents::MainCameraObject()) cam->SendMessage("DishUsed", bFruit ? 0 : 1);
  else LOG_ERROR("DishScript on \"" << gameObject()->Path() << "\": no main camera for \"DishUsed\"");
  co_await eng::WaitForFixedUpdate();
}

eng::Routine DishScript::MoveBack() {
  if (bMovingBack) co_return;
  bMovingBack = true;
  co_await FlyItemHome(transform(), StartPosition, kMoveBackRate, /*fadeShadow=*/true, Shadow);
  transform().SetPosition(StartPosition);
  transform().SetParent(DishStartParent, true);  // null: back to the scene root
  bMovingBack = false;
  // Only the dish that poured releases the lock; a dish sent home while the
  // other pours leaves it to that one.
  if (holdsLock_) bAnimationActive = false;
  holdsLock_ = false;
}

eng::Routine DishScript::HideShadow() { return FadeItemShadowOut(Shadow); }
