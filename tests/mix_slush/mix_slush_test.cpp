// The real "MixSlush" scene: both dishes poured under physics, the crank
// turned until the mixing is over, the flags it leaves, and the way back to
// the containers (where the refill plays).
#include <cmath>

#include "engine/anim/animation.h"
#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "game/scenes/ice/blender_handle.h"
#include "game/scenes/ice/dish_script.h"
#include "game/scenes/ice/mix_slush_scene.h"
#include "game/shell/escape_button_manager.h"
#include "game/shell/menu_manager.h"
#include "game/shell/tutorial.h"
#include "game/state/game_data.h"
#include "tests/mix_slush/mix_fixture.h"

namespace mixtest {
namespace {

eng::Vec2 SlushSize(eng::Engine& e) {
  return e.FindByPath("Canvas/Stage/Jar/Slush")->GetComponent<eng::RectTransform>()->sizeDelta;
}
float SlushAlpha(eng::Engine& e) { return e.FindByPath("Canvas/Stage/Jar/Slush")->GetComponent<eng::Image>()->color.a; }

class PourTest : public MixTest, public ::testing::WithParamInterface<bool> {};

TEST_P(PourTest, EachDishTipsEveryPieceIntoTheJarWhereItSettlesInEitherOrder) {
  {
    const bool fruitFirst = GetParam();
    Open();
    eng::Transform* content = &Obj("Canvas/Stage/Jar/Content")->transform();
    EXPECT_EQ(Tutorial::Instance->phase, 0) << "the start hint leads to the ice dish";
    for (bool fruit : {fruitFirst, !fruitFirst}) {
      SCOPED_TRACE(fruit ? "fruit dish" : "ice dish");
      DishScript& d = Dish(fruit);
      const size_t before = Probe().dishUsed.size();
      const double snapAt = Pour(fruit);
      Run(4.9);
      // At rest by the time pouring ends (4.5 s after the snap began).
      for (eng::Collider2D* c : d.collidersDishContent)
        EXPECT_LT(c->GetComponent<eng::Rigidbody2D>()->velocity().Length(), 0.3f) << c->gameObject()->name();
      Run(0.7);
      ASSERT_EQ(Probe().dishUsed.size(), before + 1);
      EXPECT_EQ(Probe().dishUsed.back(), fruit ? 0 : 1);
      EXPECT_NEAR(Probe().dishUsedAt.back() - snapAt, 5.5, 0.1);
      for (eng::Collider2D* c : d.collidersDishContent) {
        SCOPED_TRACE(c->gameObject()->name());
        const eng::Vec3 p = c->transform().position();
        EXPECT_EQ(c->transform().parent(), content) << "moved under the jar";
        EXPECT_GT(p.x, -kJarInnerHalfWidth);
        EXPECT_LT(p.x, kJarInnerHalfWidth);
        EXPECT_GT(p.y, kJarFloorTop);
        EXPECT_LT(p.y, kJarRim);
        EXPECT_EQ(c->GetComponent<eng::Rigidbody2D>()->bodyType(), eng::BodyType::Kinematic) << "frozen";
      }
      if (before == 0) {
        // In between, the hint points at the dish still full.
        EXPECT_EQ(Tutorial::Instance->phase, fruit ? 0 : 1);
        EXPECT_FALSE(Handle().enabled());
        EXPECT_EQ(Scene().animBlender->currentStateName(), "Idle") << "no blender before the second dish";
      }
    }
    EXPECT_TRUE(Scene().bIceIn);
    EXPECT_TRUE(Scene().bFruitsIn);
    Run(1.1);
    EXPECT_EQ(Scene().animBlender->currentStateName(), "ShowBlenderBase");
    EXPECT_FALSE(Handle().enabled());
    Run(2.0);
    EXPECT_TRUE(Handle().enabled()) << "3 s after the second report";
    EXPECT_EQ(Scene().animTutorialRotate->currentStateName(), "ShowCircle");
    for (int i = 0; i < content->childCount(); ++i)
      EXPECT_EQ(content->GetChild(i)->gameObject()->GetComponent<eng::Rigidbody2D>()->bodyType(),
                eng::BodyType::Dynamic) << "the crank's start frees the pieces";
    EXPECT_EQ(content->childCount(), 16);
    EXPECT_FALSE(GameData::bFillFlavor);
  }
}
INSTANTIATE_TEST_SUITE_P(Orders, PourTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "FruitDishFirst" : "IceDishFirst"; });

TEST_F(MixTest, TurningTimeAddsUpAcrossDragsAndTheEndLeavesTheRefillForTheContainers) {
  Open(4);
  PourBothAndShowBlender();
  eng::Transform* content = &Obj("Canvas/Stage/Jar/Content")->transform();
  const eng::Vec2 full = Handle().slushRect;
  EXPECT_GT(full.y, 100.0f);
  EXPECT_EQ(SlushSize(engine_).y, 0.0f);
  EXPECT_EQ(SlushAlpha(engine_), 0.0f) << "invisible before the first turn";

  BeginTurn();
  Turn(5.0);
  EXPECT_NEAR(Handle().mixingTime, 5.0, 0.05);
  EXPECT_TRUE(BlenderSound()->isPlaying());
  const float r = Handle().mixingTime / 10.0f;
  EXPECT_NEAR(SlushSize(engine_).y, r * full.y, 1.0f);
  EXPECT_NEAR(SlushAlpha(engine_), 0.5f + 0.5f * r, 1e-3f);
  const eng::Color c = Obj("Canvas/Stage/Jar/Slush")->GetComponent<eng::Image>()->color;
  EXPECT_NEAR(c.r, 0.92f, 1e-4f);
  EXPECT_NEAR(c.b, 0.04f, 1e-4f) << "the flavour's colour";
  // A kick every 0.5 s of turning: the next one is due at the first step
  // past the turning time.
  EXPECT_NEAR(Handle().addForceTime, 0.5f * (std::floor(Handle().mixingTime / 0.5f) + 1.0f), 1e-4f);

  // Held still: no turning time, no blender sound.
  const float held = Handle().mixingTime;
  Run(1.0);
  EXPECT_EQ(Handle().mixingTime, held);
  EXPECT_FALSE(BlenderSound()->isPlaying());
  Up();
  Frame();

  BeginTurn();
  Turn(5.0);
  EXPECT_EQ(Probe().mixingOver, 0) << "not quite 10 s yet";
  Turn(0.2);
  ASSERT_EQ(Probe().mixingOver, 1);
  EXPECT_FALSE(Handle().enabled());
  EXPECT_FALSE(BlenderSound()->isPlaying());
  for (int i = 0; i < content->childCount(); ++i)
    EXPECT_FALSE(content->GetChild(i)->gameObject()->activeSelf()) << "blended away";
  Up();
  Frame();
  EXPECT_TRUE(GameData::bFillFlavor);
  EXPECT_TRUE(Blocking());
  EXPECT_TRUE(Obj("Canvas/Confetti")->activeSelf());

  // 3 s of celebration, then the containers, where the refill plays.
  Run(2.8);
  EXPECT_EQ(engine_.activeSceneName(), "MixSlush");
  for (int i = 0; i < 600 && engine_.activeSceneName() != "SelectFlavor"; ++i) Frame();
  ASSERT_EQ(engine_.activeSceneName(), "SelectFlavor");
  GameData::FlavorsContainersList[3] = 0;  // the store starts empty: still empty here
  for (int i = 0; i < 1200 && GameData::bFillFlavor; ++i) Frame();
  EXPECT_FALSE(GameData::bFillFlavor) << "the refill took the batch";
  EXPECT_EQ(GameData::FlavorsContainersList[3], 99) << "flavour 4 refilled";
}

TEST_F(MixTest, MixingOverIsSentOnceAndTheCrankTakesNoMoreDrags) {
  Open();
  PourBothAndShowBlender();
  BeginTurn();
  Turn(10.3);
  ASSERT_EQ(Probe().mixingOver, 1);
  // The same finger goes on turning, then a new drag: nothing reaches it.
  const float angle = Handle().transform().localRotation();
  Turn(0.5);
  Up();
  Frame();
  BeginTurn();
  Turn(0.5);
  Up();
  Frame();
  EXPECT_EQ(Handle().transform().localRotation(), angle);
  // Handlers called by name (as an event binding on the crank would, past
  // the disabled component) are closed too.
  eng::PointerEventData e;
  e.position = eng::ui::WorldToScreen({2, -2});
  Handle().OnBeginDrag(e);
  Handle().OnDrag(e);
  Handle().gameObject()->SendMessage("MixingSlush");
  EXPECT_EQ(Probe().mixingOver, 1) << "sent once";
  Obj("Main Camera")->SendMessage("MixingOver");  // a stray second report starts nothing new
  Run(0.5);
  EXPECT_EQ(Handle().transform().localRotation(), angle);
  EXPECT_FALSE(BlenderSound()->isPlaying());
  for (int i = 0; i < 600 && engine_.activeSceneName() == "MixSlush"; ++i) Frame();
  EXPECT_EQ(engine_.activeSceneName(), "TransitionScene") << "one trip back";
}

TEST_F(MixTest, AFocusChangeDuringATurnStopsTheBlenderSoundAndEndsTheTurn) {
  Open();
  PourBothAndShowBlender();
  // Focus changes reach the behaviours at the end of a frame. A phone that
  // switches apps and back runs no frame in between, so both arrive after
  // the same frame, in which the finger still turned the crank (the sound
  // on): the turn ends, and with it the per-frame check that would have
  // stopped the sound.
  struct Case {
    const char* what;
    bool framesWhileAway;  // the desktop keeps running frames while unfocused
  };
  for (const Case& c : {Case{"away and back between two frames", false}, Case{"away for a while", true}}) {
    SCOPED_TRACE(c.what);
    BeginTurn();
    Turn(0.5);
    ASSERT_TRUE(BlenderSound()->isPlaying());
    Move({finger_.x + 0.05f, finger_.y, 0});
    engine_.SetFocus(false);
    if (c.framesWhileAway) {
      Run(0.5);
      EXPECT_FALSE(BlenderSound()->isPlaying()) << "nothing turns while the app is away";
    }
    engine_.SetFocus(true);
    Frame();
    // Coming back opens the pause dialog (game time stands still); the
    // child closes it.
    eng::GameObject* pause = engine_.FindByPath("Canvas/PopUpPause");
    ASSERT_TRUE(pause && pause->activeSelf());
    pause->SendMessage("close");
    Run(0.5);
    EXPECT_FALSE(Handle().bDrag) << "the turn ended";
    EXPECT_FALSE(BlenderSound()->isPlaying()) << "not left running";
    // The finger that had been down moves on: it turns nothing and the
    // sound stays off until a new drag.
    const float t = Handle().mixingTime;
    Turn(0.3);
    EXPECT_EQ(Handle().mixingTime, t);
    EXPECT_FALSE(BlenderSound()->isPlaying());
    Up();
    Frame();
  }
  BeginTurn();
  Turn(0.3);
  EXPECT_TRUE(BlenderSound()->isPlaying()) << "a new turn plays it again";
  Up();
  Frame();
  EXPECT_FALSE(BlenderSound()->isPlaying()) << "and lifting the finger stops it";
}

TEST_F(MixTest, KicksPushAtMostThreePiecesAndOnlyThoseAtTheBottomCentre) {
  Open();
  PourBothAndShowBlender();
  eng::Transform* content = &Obj("Canvas/Stage/Jar/Content")->transform();
  ASSERT_EQ(content->childCount(), 16);
  // Pieces laid out by hand, weightless and apart: the first eight at the
  // bottom centre (y < -0.85, |x| < 0.6), the others just outside that zone
  // (beside it, or above it).
  const eng::Vec2 places[16] = {{-0.57f, -1.9f}, {-0.19f, -1.9f}, {0.19f, -1.9f}, {0.57f, -1.9f},
                                {-0.57f, -1.4f}, {-0.19f, -1.4f}, {0.19f, -1.4f}, {0.57f, -1.4f},
                                {-0.97f, -1.9f}, {0.97f, -1.9f},  {-0.97f, -1.3f}, {0.97f, -1.3f},
                                {-0.4f, -0.6f},  {0.0f, -0.6f},   {0.4f, -0.6f},  {0.0f, -0.1f}};
  auto body = [&](int i) { return content->GetChild(i)->gameObject()->GetComponent<eng::Rigidbody2D>(); };
  auto layOut = [&] {
    for (int i = 0; i < 16; ++i) {
      body(i)->SetGravityScale(0.0f);
      body(i)->transform().SetPosition({places[i].x, places[i].y, 0});
      body(i)->transform().SetRotation(0.0f);
      body(i)->SetVelocity({0, 0});
      body(i)->SetAngularVelocity(0.0f);
    }
  };
  for (int kick = 0; kick < 20; ++kick) {
    layOut();
    Run(0.04);
    for (int i = 0; i < 16; ++i) body(i)->SetVelocity({0, 0});
    Handle().AddForce();
    Run(0.021);  // one fixed step applies the forces
    int pushed = 0;
    for (int i = 0; i < 16; ++i) {
      const bool moved = body(i)->velocity().y > 1.0f;
      if (i >= 8) {
        EXPECT_FALSE(moved) << "piece at (" << places[i].x << ", " << places[i].y << ") is outside the zone";
      }
      pushed += moved;
    }
    EXPECT_GE(pushed, 1) << "kick " << kick;
    EXPECT_LE(pushed, 3) << "kick " << kick;
  }
}

TEST_F(MixTest, HomeAsksWithoutPausingAndGoingHomeLeavesTheContainerEmpty) {
  Open();
  Pour(true);
  Run(6.0);
  EscapeButtonManager::EscapeButonFunctionStack.clear();
  Tap("Canvas/ButtonHome");
  Run(1.0);
  EXPECT_EQ(MenuManager::activeMenu, "PopUpAreYouSure");
  EXPECT_EQ(engine_.time().timeScale, 1.0f) << "mixing does not pause behind its pop-up";
  Tap("Canvas/MenuManager/PopUps/PopUpAreYouSure/AnimationHolder/Body/ButtonNo");
  Run(1.0);
  EXPECT_EQ(MenuManager::activeMenu, "");
  EXPECT_TRUE(EscapeButtonManager::EscapeButonFunctionStack.empty()) << "\"No\" pushes nothing here";
  Tap("Canvas/ButtonHome");
  Run(1.0);
  Tap("Canvas/MenuManager/PopUps/PopUpAreYouSure/AnimationHolder/Body/ButtonYes");
  for (int i = 0; i < 600 && engine_.activeSceneName() != "HomeScene"; ++i) Frame();
  EXPECT_EQ(engine_.activeSceneName(), "HomeScene");
  EXPECT_FALSE(GameData::bFillFlavor) << "nothing was mixed";
}

}  // namespace
}  // namespace mixtest
