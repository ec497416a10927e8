// Placing, dragging, selecting, scaling and deleting stickers, through the
// raw pointer queue and the physics queries the tool uses.
#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "tests/cup_decoration/sticker_fixture.h"

namespace {

void ExpectNear2(eng::Vec2 a, eng::Vec2 b, float tol) {
  EXPECT_LT(eng::Vec2::Distance(a, b), tol) << "(" << a.x << ", " << a.y << ") vs (" << b.x << ", " << b.y << ")";
}

using StickersTest = StickerFixture;

// [SECTION] Creating

TEST_F(StickersTest, CreatingPlacesNearTheHolderAndSelectsOnlyTheNewSticker) {
  float farthest = 0.0f;
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    stickers_->CreateSticker(round % 3);
    ASSERT_EQ(StickerCount(), round + 1);
    eng::Transform* t = holder_->GetChild(round);
    const eng::Vec3 local = t->localPosition();
    EXPECT_LE(std::hypot(local.x, local.y), 100.0f + 1e-3f) << "within 100 local units of the holder";
    farthest = std::max(farthest, std::hypot(local.x, local.y));
    EXPECT_EQ(local.z, 0.0f);
    EXPECT_EQ(t->localScale().x, 1.0f);
    EXPECT_EQ(tool_->ActiveDecoration.Get(), t->gameObject());
    Decoration* d = t->gameObject()->GetComponent<Decoration>();
    EXPECT_EQ(d->decorationTransform, tool_);
    EXPECT_EQ(tool_->frameSize().x, tool_->startSizeDelta.x);
    EXPECT_EQ(tool_->frameRotation(), 0.0f);
    if (round > 0) {
      Decoration* old = holder_->GetChild(round - 1)->gameObject()->GetComponent<Decoration>();
      EXPECT_EQ(old->decorationTransform, nullptr) << "only the selected sticker is linked";
      EXPECT_FALSE(old->bMove);
    }
    Frame();
  }
  // Scattered over the circle, not heaped at its centre (12 uniform points
  // all within 50 units has odds of 1 in 16 million).
  EXPECT_GT(farthest, 50.0f);
}

TEST_F(StickersTest, CreatingWhileDraggingStopsTheDragAndLeavesTheStickerWhereItIs) {
  Decoration* first = Place(0);
  const eng::Vec2 start = Flat(first->transform().position());
  Slide(start, start + eng::Vec2{1.0f, 0.0f}, 10);
  Run(0.05);
  ASSERT_TRUE(first->bMove);
  const eng::Vec2 stopped = Flat(first->transform().position());
  stickers_->CreateSticker(1);
  Run(0.3);
  EXPECT_FALSE(first->bMove);
  EXPECT_EQ(first->body()->bodyType(), eng::BodyType::Kinematic);
  ExpectNear2(Flat(first->transform().position()), stopped, 1e-3f);
  Lift(start + eng::Vec2{1.0f, 0.0f});
}

TEST_F(StickersTest, ABadIndexLogsOneLineAndPlacesNothing) {
  for (int index : {-1, 3, 99}) {
    eng::LogCapture log;
    stickers_->CreateSticker(index);
    EXPECT_EQ(log.Errors(), 1) << index;
    EXPECT_EQ(StickerCount(), 0);
  }
}

TEST_F(StickersTest, DeleteAllRemovesEveryStickerAndHidesTheTool) {
  for (int i = 0; i < 3; ++i) Place(i);
  stickers_->DeleteAllStickers();
  Run(0.5);
  EXPECT_EQ(StickerCount(), 0);
  EXPECT_EQ(tool_->ActiveDecoration.Get(), nullptr);
  EXPECT_EQ(tool_->alpha(), 0.0f);
  EXPECT_FALSE(tool_->interactable());
  Tap({0.0f, 0.0f});  // nothing left to select, nothing breaks
  EXPECT_EQ(tool_->ActiveDecoration.Get(), nullptr);
}

// [SECTION] Fades

TEST_F(StickersTest, TheToolFadesInAtFourAndOutAtThreePerSecond) {
  Decoration* d = Place(0);
  (void)d;
  struct Case {
    const char* what;
    bool show;
    float rate;     // alpha per second
    int frames;     // frames until the fade is done at 60 Hz
  };
  const Case cases[] = {{"hide", false, 3.0f, 20}, {"show", true, 4.0f, 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const float from = tool_->alpha();
    if (c.show) tool_->ShowDecorationTransformTool();
    else tool_->HideDecorationTransformTool();
    EXPECT_FALSE(tool_->interactable()) << "not interactable while fading";
    for (int f = 1; f < c.frames; ++f) {
      Frame();
      const float expected = from + (c.show ? 1.0f : -1.0f) * c.rate * static_cast<float>(kDt) * f;
      EXPECT_NEAR(tool_->alpha(), expected, 1e-4f) << "frame " << f;
      EXPECT_FALSE(tool_->interactable()) << "frame " << f;
    }
    Frame();
    Frame();
    EXPECT_EQ(tool_->alpha(), c.show ? 1.0f : 0.0f);
    EXPECT_EQ(tool_->interactable(), c.show);
  }
}

TEST_F(StickersTest, ANewFadeCancelsTheRunningOne) {
  Place(0);
  tool_->HideDecorationTransformTool();
  for (int f = 0; f < 5; ++f) Frame();
  const float mid = tool_->alpha();
  ASSERT_GT(mid, 0.5f);
  ASSERT_LT(mid, 1.0f);
  tool_->ShowDecorationTransformTool();
  Frame();
  EXPECT_NEAR(tool_->alpha(), mid + 4.0f * static_cast<float>(kDt), 1e-4f) << "rises from where the fade-out was";
  Run(0.3);
  EXPECT_EQ(tool_->alpha(), 1.0f);
  EXPECT_TRUE(tool_->interactable());
}

// [SECTION] Dragging

TEST_F(StickersTest, DragsFollowTheFingerAtMostTenUnitsASecondAndStopAtTheWalls) {
  struct Case {
    const char* what;
    eng::Vec2 move;    // finger displacement, world units
    int steps;         // frames the finger takes
    eng::Vec2 expect;  // where the sticker's centre settles
    float tol;
  };
  // The star is 200 canvas units wide (1.04 world units); the
  // walls' inner faces are at x = +-2 and y = +-3.
  const float half = 100.0f / kPxPerUnit;
  const Case cases[] = {
      {"slow, short", {0.6f, 0.4f}, 30, {0.6f, 0.4f}, 0.01f},
      {"fast, long", {-1.2f, -1.8f}, 3, {-1.2f, -1.8f}, 0.01f},
      {"into the right wall", {4.0f, 0.0f}, 20, {2.0f - half, 0.0f}, 0.03f},
      {"into the top wall", {0.0f, 5.0f}, 20, {0.0f, 3.0f - half}, 0.03f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    Decoration* d = Place(0);
    PutAt(d, {0.0f, 0.0f});
    const eng::Vec2 grab{0.1f, -0.1f};  // off-centre: the offset is kept
    Slide(grab, grab + c.move, c.steps);
    ASSERT_TRUE(d->bMove);
    EXPECT_EQ(d->body()->bodyType(), eng::BodyType::Dynamic);
    EXPECT_FALSE(d->collider()->isTrigger);
    // Every fixed step moves it at most 10 x 0.02 units.
    eng::Vec2 last = Flat(d->transform().position());
    float fastest = 0.0f;
    for (int f = 0; f < 90; ++f) {
      Frame();
      const eng::Vec2 now = Flat(d->transform().position());
      fastest = std::max(fastest, eng::Vec2::Distance(now, last) / static_cast<float>(kDt));
      last = now;
      ExpectNear2(Flat(tool_->transform().position()), now, 1e-3f);
    }
    // A frame may hold two fixed steps; speed per step stays within the cap.
    EXPECT_LE(fastest, 2.0f * 10.0f * 1.01f);
    EXPECT_LE(d->body()->velocity().Length(), 10.0f + 1e-3f) << "at most 10 world units a second";
    ExpectNear2(last, c.expect, c.tol);
    Lift(grab + c.move);
    EXPECT_FALSE(d->bMove);
    EXPECT_EQ(d->body()->bodyType(), eng::BodyType::Kinematic);
    EXPECT_TRUE(d->collider()->isTrigger);
    Run(0.5);
    ExpectNear2(Flat(d->transform().position()), last, 1e-3f);
    EXPECT_EQ(d->transform().rotation(), 0.0f) << "walls never turn it";
  }
}

TEST_F(StickersTest, AFastFingerIsFollowedAtTheCap) {
  Decoration* d = Place(0);
  PutAt(d, {-1.5f, 0.0f});
  Slide({-1.5f, 0.0f}, {1.5f, 0.0f}, 2);
  // Mid-way the sticker moves at exactly the cap.
  Run(0.1);
  EXPECT_NEAR(d->body()->velocity().Length(), 10.0f, 1e-3f);
  const float x0 = d->transform().position().x;
  Run(0.1);
  EXPECT_NEAR(d->transform().position().x - x0, 1.0f, 0.05f);
  Lift({1.5f, 0.0f});
}

TEST_F(StickersTest, AnUnlinkedStickerAndADisabledDragDoNotMove) {
  Decoration* a = Place(0);
  PutAt(a, {-1.0f, 1.0f});
  Decoration* b = Place(1);
  PutAt(b, {1.0f, -1.0f});
  // a is no longer linked; a press selects it, but with the master switch
  // off the drag moves nothing.
  Decoration::bEnableDrag = false;
  Slide({-1.0f, 1.0f}, {-0.5f, 1.5f}, 10);
  Run(0.3);
  EXPECT_FALSE(a->bMove);
  ExpectNear2(Flat(a->transform().position()), {-1.0f, 1.0f}, 1e-3f);
  Lift({-0.5f, 1.5f});
  Decoration::bEnableDrag = true;
  // A drag handler called directly on an unlinked sticker does nothing.
  tool_->Unlink(a);
  eng::PointerEventData e;
  e.position = e.pressPosition = Screen(eng::Vec2{-1.0f, 1.0f});
  a->OnBeginDrag(e);
  e.position = Screen(eng::Vec2{0.0f, 0.0f});
  e.delta = {10, 10};
  a->OnDrag(e);
  Run(0.3);
  EXPECT_FALSE(a->bMove);
  ExpectNear2(Flat(a->transform().position()), {-1.0f, 1.0f}, 1e-3f);
}

// [SECTION] Selecting

TEST_F(StickersTest, TapsSelectTheTopmostAndKeepTheSelectedOne) {
  // Three overlapping stickers 1.04 units wide: A at -0.6, B at 0, C at 0.6.
  Decoration* a = Place(0);
  PutAt(a, {-0.6f, 0.0f});
  Decoration* b = Place(1);
  PutAt(b, {0.0f, 0.0f});
  Decoration* c = Place(2);
  PutAt(c, {0.6f, 0.0f});
  tool_->ButtonCheckClicked();
  Run(0.4);
  struct Step {
    const char* what;
    eng::Vec2 tap;
    Decoration* selected;  // expected afterwards
    bool shown;
  };
  const Step steps[] = {
      {"A only", {-0.9f, 0.0f}, a, true},
      {"B and C, neither selected: C is drawn above B (B is older)", {0.3f, 0.0f}, c, true},
      {"over all three: C stays selected", {0.0f, 0.0f}, c, true},
      {"A and B: A was raised above B", {-0.3f, 0.0f}, a, true},
      {"over all three: A stays selected under the others", {0.0f, 0.0f}, a, true},
      {"empty space hides, keeps A", {-1.5f, 2.0f}, a, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    Tap(s.tap);
    Run(0.4);
    EXPECT_EQ(tool_->ActiveDecoration.Get(), s.selected->gameObject());
    EXPECT_EQ(tool_->alpha(), s.shown ? 1.0f : 0.0f);
    for (Decoration* d : {a, b, c}) {
      EXPECT_EQ(d->decorationTransform != nullptr, d == s.selected) << d->gameObject()->name();
      if (s.shown) {
        EXPECT_EQ(d->transform().position().z, d == s.selected ? -1.0f : 0.0f) << d->gameObject()->name();
      }
    }
    if (s.shown) {
      EXPECT_EQ(s.selected->transform().GetSiblingIndex(), holder_->childCount() - 1) << "drawn above the others";
      ExpectNear2(Flat(tool_->transform().position()), Flat(s.selected->transform().position()), 1e-3f);
      EXPECT_NEAR(tool_->transform().position().z, s.selected->transform().position().z - 5.0f, 1e-3f);
    }
  }
}

TEST_F(StickersTest, TheFrameTakesTheNewlySelectedStickersSizeAndTurn) {
  Decoration* a = Place(0);
  PutAt(a, {-1.0f, 0.0f});
  a->SetSize({150.0f, 240.0f});
  a->transform().SetRotation(30.0f);
  Decoration* b = Place(1);
  PutAt(b, {1.0f, 0.0f});
  Tap({-1.0f, 0.0f});
  EXPECT_EQ(tool_->frameSize().x, 170.0f);
  EXPECT_EQ(tool_->frameSize().y, 260.0f);
  EXPECT_NEAR(tool_->frameRotation(), 30.0f, 1e-3f);
  EXPECT_NEAR(engine_.FindByPath("Canvas/DecorationTransform/Box/ButtonDelete")->transform().rotation(), 0.0f, 1e-3f);
}

TEST_F(StickersTest, TapsWhileAPopUpIsOpenOnlyHideTheTool) {
  Decoration* a = Place(0);
  PutAt(a, {-1.0f, 0.0f});
  Decoration* b = Place(1);
  PutAt(b, {1.0f, 0.0f});
  MenuManager::activeMenu = "PopUpStickers";
  Tap({-1.0f, 0.0f});
  Run(0.4);
  EXPECT_EQ(tool_->ActiveDecoration.Get(), b->gameObject());
  EXPECT_EQ(tool_->alpha(), 0.0f);
  EXPECT_EQ(a->decorationTransform, nullptr);
  // Nor does a finger drag a sticker, selected or not, while it is open.
  for (Decoration* d : {a, b}) {
    const eng::Vec2 at = Flat(d->transform().position());
    Slide(at, at + eng::Vec2{0.5f, 0.5f}, 10);
    Run(0.3);
    EXPECT_FALSE(d->bMove);
    ExpectNear2(Flat(d->transform().position()), at, 1e-3f);
    Lift(at + eng::Vec2{0.5f, 0.5f});
  }
  MenuManager::activeMenu.clear();
  Tap({-1.0f, 0.0f});
  EXPECT_EQ(tool_->ActiveDecoration.Get(), a->gameObject());
}

TEST_F(StickersTest, AHiddenToolsHandlesDoNotHideStickersBelowThem) {
  Decoration* a = Place(0);
  PutAt(a, {-1.0f, 0.0f});
  Decoration* b = Place(1);
  PutAt(b, {1.0f, 0.0f});
  tool_->ButtonCheckClicked();
  Run(0.4);
  // a placed where the hidden tool's scale handle is, b moved away from it
  // (the tool stays where it was).
  const eng::Vec2 handle = HandlePos("ButtonScale");
  b->transform().SetPosition({-1.0f, 2.0f, b->transform().position().z});
  a->transform().SetPosition({handle.x, handle.y, 0.0f});
  Frame();
  ASSERT_LT(eng::Vec2::Distance(HandlePos("ButtonScale"), handle), 1e-4f);
  Tap(handle);
  EXPECT_EQ(tool_->ActiveDecoration.Get(), a->gameObject());
  EXPECT_FALSE(tool_->bDecorationTransformButtonDown);
}

// [SECTION] Scale and rotate

TEST_F(StickersTest, TheScaleHandleTurnsAndSizesWithinTheLimits) {
  // Finger positions relative to the tool centre (world units) and the
  // resulting frame rotation and sticker side. WorldToCanvasPercent maps
  // the unscaled corner distance (110 x sqrt(2) canvas units) to 220.
  struct Case {
    const char* what;
    eng::Vec2 dir;     // unit direction from the centre
    float dist;        // world units
    float rotation;    // degrees (mod 360)
  };
  const float r2 = std::sqrt(0.5f);
  const float natural = std::sqrt(2.0f) * 110.0f / kPxPerUnit;  // where the handle starts
  const Case cases[] = {
      {"down-right, back where it was", {r2, -r2}, natural, 0.0f},
      {"down-right, 1.2x", {r2, -r2}, natural * 1.2f, 0.0f},
      {"down-right, 0.9x", {r2, -r2}, natural * 0.9f, 0.0f},
      {"straight right", {1.0f, 0.0f}, natural, 45.0f},
      {"up-left", {-r2, r2}, natural, 180.0f},
      {"straight down", {0.0f, -1.0f}, natural, 315.0f},
      {"very close", {r2, -r2}, 0.05f, 0.0f},
      {"very far", {r2, -r2}, 3.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    Decoration* d = Place(0);
    PutAt(d, {0.0f, 0.0f});
    d->SetSize({240.0f, 150.0f});  // rectangular: square after the first scale
    Tap({0.0f, 0.0f});
    Run(0.4);
    ASSERT_TRUE(tool_->interactable());
    const eng::Vec2 centre = Flat(tool_->transform().position());
    const eng::Vec2 handle = HandlePos("ButtonScale");
    const eng::Vec2 target = centre + c.dir * c.dist;
    // Out and back: the handle is grabbed and dragged, ending on target.
    Slide(handle, handle + eng::Vec2{0.4f, -0.2f}, 6);
    for (int i = 1; i <= 6; ++i) {
      Raw(eng::ui::RawPointerKind::Move, Screen(eng::Vec2::Lerp(handle + eng::Vec2{0.4f, -0.2f}, target, i / 6.0f)));
      Frame();
    }
    EXPECT_TRUE(tool_->bDecorationTransformButtonDown);
    // The frame maps the handle's corner distance to its width, with the
    // corner factor 1.41 (not quite sqrt 2), then clamps to 180..300.
    const float frame = std::clamp(220.0f * c.dist / natural * 1.41f / std::sqrt(2.0f), 180.0f, 300.0f);
    float rot = std::fmod(tool_->frameRotation() + 720.0f, 360.0f);
    if (rot > 359.9f) rot -= 360.0f;
    EXPECT_NEAR(rot, c.rotation, 0.05f);
    EXPECT_NEAR(d->Size().x, frame - 20.0f, 0.05f);
    EXPECT_GE(d->Size().x, 160.0f);
    EXPECT_LE(d->Size().x, 280.0f);
    EXPECT_EQ(d->Size().x, d->Size().y);
    EXPECT_NEAR(tool_->frameSize().x, d->Size().x + 20.0f, 1e-3f);
    EXPECT_NEAR(std::fmod(d->transform().rotation() - tool_->frameRotation() + 720.0f, 360.0f), 0.0f, 0.05f);
    EXPECT_NEAR(engine_.FindByPath("Canvas/DecorationTransform/Box/ButtonDelete")->transform().rotation(), 0.0f, 1e-3f);
    ExpectNear2(Flat(d->transform().position()), {0.0f, 0.0f}, 1e-3f);  // a scale drag never moves it
    Lift(target);
    // The collider follows the new size (checked along the sticker's own
    // axis, so the turn does not matter).
    const float halfWorld = d->Size().x * 0.5f / kPxPerUnit;
    const float a = d->transform().rotation() / DecorationTransform::kRadToDeg;
    const eng::Vec2 axis{std::cos(a), std::sin(a)};
    const uint32_t layer = eng::PhysicsLayerMask({"Decoration"});
    EXPECT_FALSE(eng::OverlapPoint(axis * (halfWorld * 0.95f), layer).empty());
    EXPECT_TRUE(eng::OverlapPoint(axis * (halfWorld * 1.05f), layer).empty());
  }
}

TEST_F(StickersTest, ScaleDragsDuringTheFadeInAreIgnored) {
  Decoration* d = Place(0);
  PutAt(d, {0.0f, 0.0f});
  tool_->ButtonCheckClicked();
  Run(0.4);
  Tap({0.0f, 0.0f});  // fading in again
  ASSERT_FALSE(tool_->interactable());
  const eng::Vec2 handle = HandlePos("ButtonScale");
  eng::PointerEventData e;
  e.position = Screen(handle * 3.0f);
  e.delta = {5, 5};
  tool_->ButtonScale_PointerDrag(&e);
  EXPECT_EQ(d->Size().x, 200.0f);
  EXPECT_EQ(tool_->frameRotation(), 0.0f);
}

// [SECTION] Delete

TEST_F(StickersTest, DeleteRemovesTheSelectedStickerAndHidesTheTool) {
  Decoration* a = Place(0);
  PutAt(a, {-1.0f, 0.0f});
  Decoration* b = Place(1);
  PutAt(b, {1.0f, 0.0f});
  eng::GameObject* other = a->gameObject();
  Tap(HandlePos("ButtonDelete"));
  Run(0.4);
  EXPECT_EQ(StickerCount(), 1);
  EXPECT_EQ(holder_->GetChild(0)->gameObject(), other);
  EXPECT_EQ(tool_->ActiveDecoration.Get(), nullptr);
  EXPECT_EQ(tool_->alpha(), 0.0f);
  EXPECT_FALSE(tool_->interactable());
  // A tap on empty space now changes nothing; a tap on the other sticker
  // selects it.
  Tap({1.0f, 2.0f});
  Run(0.4);
  EXPECT_EQ(tool_->alpha(), 0.0f);
  Tap({-1.0f, 0.0f});
  Run(0.4);
  EXPECT_EQ(tool_->ActiveDecoration.Get(), other);
  EXPECT_EQ(tool_->alpha(), 1.0f);
}

}  // namespace
