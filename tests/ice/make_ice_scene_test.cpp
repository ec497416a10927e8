// The real "MakeIce" scene: its content, the mould selector, filling every
// cavity with the pitcher, the freezer gate and freezing, the hints, the
// sounds, the home pop-up with game time stopped, and the move to CutFruit.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <set>

#include <nlohmann/json.hpp>

#include "engine/anim/animation.h"
#include "engine/anim/particles.h"
#include "engine/core/log.h"
#include "game/shell/animation_events.h"
#include "tests/ice/make_ice_fixture.h"

namespace makeice {
namespace {

std::string Item(int k) {
  char path[96];
  std::snprintf(path, sizeof path, "%s/Item%02d", kContent, k);
  return path;
}
bool SpriteExists(const std::string& name) {
  return std::filesystem::exists(std::string(SLUSH_SOURCE_DIR) + "/assets/sprites/" + name + ".svg");
}
nlohmann::json ReadJson(const std::string& rel) {
  std::ifstream f(std::string(SLUSH_SOURCE_DIR) + "/" + rel);
  return nlohmann::json::parse(f, nullptr, false);
}
bool Shows(eng::GameObject* g) { return g && g->activeInHierarchy(); }

// Every name the code and the drag items find, each mould's cavities with
// water and ice hidden, the pictures behind them, and the animation events
// the pour and the freezer depend on (a missing one stalls the scene).
TEST_F(MakeIceTest, ContentHoldsEveryNameThePhasesNeed) {
  for (const char* path : {"ActiveItemHolder", "MoldHolder2", "Canvas/BlockAll"})
    EXPECT_NE(engine_->Find(path), nullptr) << path;
  for (const char* path : {"Canvas/PitcherHome/Pitcher/TestPoint", "Canvas/PitcherHome/Pitcher/TopLimitMove",
                           "Canvas/MenuManager/PopUps/PopUpAreYouSure", "Canvas/TutorialHolder"})
    EXPECT_NE(Obj(path), nullptr) << path;
  for (auto* field : {&scene_->MoldEndPosition, &scene_->MoldEndPosition2, &scene_->MoldEndPosition3,
                      &scene_->PitcherEndPosition, &scene_->FreezerEndPosition})
    EXPECT_NE(*field, nullptr);
  ASSERT_NE(scene_->PitcherDragItem, nullptr);
  EXPECT_EQ(scene_->PitcherDragItem->animationType, "PitcherFillMold");
  EXPECT_EQ(scene_->PitcherDragItem->ItemNo, 1);
  ASSERT_NE(scene_->PitcherDragItem->animator, nullptr);
  EXPECT_NE(scene_->PitcherDragItem->animator->GetComponent<AnimationEvents>(), nullptr);
  EXPECT_NE(scene_->PitcherDragItem->Shadow, nullptr);
  EXPECT_EQ(scene_->SelectedMold, nullptr);

  // Nine moulds: a tappable "Mold" per item whose children are cavities with
  // the water (child 0) and the ice (child 1), both hidden.
  for (int k = 1; k <= 9; ++k) {
    SCOPED_TRACE(k);
    eng::GameObject* mold = Obj(Item(k) + "/Mold");
    ASSERT_NE(mold, nullptr);
    EXPECT_GE(mold->transform().childCount(), 4);
    for (int i = 0; i < mold->transform().childCount(); ++i) {
      eng::Transform* cavity = mold->transform().GetChild(i);
      ASSERT_EQ(cavity->childCount(), 2) << cavity->gameObject()->Path();
      EXPECT_FALSE(cavity->GetChild(0)->gameObject()->activeSelf());
      EXPECT_FALSE(cavity->GetChild(1)->gameObject()->activeSelf());
    }
    char nn[3];
    std::snprintf(nn, sizeof nn, "%02d", k);
    for (const char* s : {"mold_tray_", "mold_cavity_", "mold_water_", "ice_mold_cubes_"})
      EXPECT_TRUE(SpriteExists(std::string(s) + nn)) << s << nn;
  }
  EXPECT_EQ(Obj(Item(10)), nullptr);

  // The freezer's first child: the door animation, disabled until phase 5,
  // with the frost it starts.
  eng::Transform* door = scene_->Freezer->transform().GetChild(0);
  auto* anim = door->gameObject()->GetComponent<eng::Animator>();
  ASSERT_NE(anim, nullptr);
  EXPECT_FALSE(anim->enabled());
  EXPECT_NE(door->gameObject()->GetComponentInChildren<eng::ParticleSystem>(true), nullptr);

  std::set<std::string> raised;
  for (const char* clip : {"make_ice_pitcher_pour", "freezer_run"}) {
    const nlohmann::json c = ReadJson(std::string("assets/anim/") + clip + ".clip.json");
    ASSERT_TRUE(c.is_object()) << clip;
    for (const auto& ev : c["events"]) raised.insert(ev["method"].get<std::string>());
  }
  for (const char* ev : {"PitcherStarFillingWaterToMold", "PitcherAnimEnd", "StartParticles"})
    EXPECT_TRUE(raised.count(ev)) << "no clip raises " << ev;
}

// Phase 0 until the intro scroll has run (about 2.7 s): nothing picks, the
// arrows are hidden, hint 0 shows from 1 s; then the list sits at its left end.
TEST_F(MakeIceTest, IntroScrollsRightToLeftBeforeAnythingCanBePicked) {
  EXPECT_EQ(DragItem::OneItemEnabledNo, 0);
  EXPECT_NEAR(Scroll().horizontalNormalizedPosition(), 1.0f, 1e-4f);
  EXPECT_FALSE(Shows(scene_->ButtonScrollNext));
  EXPECT_EQ(EscapeButtonManager::EscapeButonFunctionStack, std::vector<std::string>{"ButtonHomeClicked"});
  EXPECT_EQ(eng::ui::Settings().dragThreshold, 56.0f) << "0.9 cm at the fallback 160 dpi, truncated";
  RunFor(1.8);
  EXPECT_EQ(scene_->phase, 0);
  EXPECT_EQ(Tutorial::Instance->phase, 0) << "hint 0: tap a mould";
  const float mid = Scroll().horizontalNormalizedPosition();
  EXPECT_GT(mid, 0.2f);
  EXPECT_LT(mid, 0.8f);
  Tap(Item(5) + "/Mold");  // whichever mould is under the finger now
  EXPECT_EQ(scene_->SelectedMold, nullptr) << "no pick before the intro ends";
  ASSERT_TRUE(RunUntil([&] { return scene_->phase == 1; }, 1.5));
  EXPECT_NEAR(engine_->time().time, 2.7, 0.1);
  EXPECT_NEAR(Scroll().horizontalNormalizedPosition(), 0.0f, 1e-4f);
  EXPECT_TRUE(Shows(scene_->ButtonScrollPrev));
  EXPECT_TRUE(Shows(scene_->ButtonScrollNext));
}

// Held arrows move the list at 0.5 units a second; released, it coasts on,
// losing 5 % a frame, and stops at either end.
TEST_F(MakeIceTest, ArrowsScrollAndCoastUntilTheEnds) {
  ASSERT_TRUE(RunUntil([&] { return scene_->phase == 1; }, 5.0));
  Frame();  // the arrows, just shown, are laid out
  const eng::Vec2 next = Px(scene_->ButtonScrollNext->transform().position());
  const eng::Vec2 prev = Px(scene_->ButtonScrollPrev->transform().position());
  StopSounds();
  Down(next);
  RunFor(0.5);
  EXPECT_TRUE(Sound("ButtonClick")->isPlaying());
  EXPECT_NEAR(Scroll().horizontalNormalizedPosition(), 0.25f, 0.02f);
  Up(next);
  RunFor(2.0);
  // Coast: 0.5 x (1/60) x sum 0.95^n while 0.5 x 0.95^n > 0.05, about 0.15.
  EXPECT_NEAR(Scroll().horizontalNormalizedPosition(), 0.40f, 0.02f);
  EXPECT_LE(std::abs(scene_->inertia), 0.05f);
  const float rest = Scroll().horizontalNormalizedPosition();
  RunFor(0.5);
  EXPECT_EQ(Scroll().horizontalNormalizedPosition(), rest) << "the coast has stopped";

  Down(next);
  RunFor(2.0);
  EXPECT_NEAR(Scroll().horizontalNormalizedPosition(), 1.0f, 1e-4f) << "held past the end: it stays at the end";
  Up(next);
  RunFor(1.0);
  EXPECT_NEAR(Scroll().horizontalNormalizedPosition(), 1.0f, 1e-4f);
  Down(prev);
  RunFor(0.4);
  Up(prev);
  RunFor(2.0);
  EXPECT_NEAR(Scroll().horizontalNormalizedPosition(), 1.0f - 0.2f - 0.15f, 0.02f);
  EXPECT_EQ(scene_->SelectedMold, nullptr) << "arrow presses never pick";
}

// Only a release without drag on a "Mold" picks; ItemNN stores NN - 1; the
// pick moves the mould to the filling spot, hides the selector and the
// arrows, opens the gate to the pitcher and shows hint 1.
TEST_F(MakeIceTest, PickingAMouldStoresItsIndexAndHandsOverToThePitcher) {
  struct Case {
    int item;
    int cavities;
  };
  const Case cases[] = {{1, 6}, {3, 4}, {9, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    if (c.item != cases[0].item) {
      TearDown();
      SetUp();
    }
    ASSERT_TRUE(RunUntil([&] { return scene_->phase == 1; }, 5.0));
    // A press that turns into a drag of the list picks nothing.
    const eng::Vec2 at = Px(Pos(Item(1) + "/Mold"));
    Drag(at, {at.x + 200, at.y}, 0.3, 0.1);
    EXPECT_EQ(scene_->SelectedMold, nullptr);
    // A tap beside the mould (on its card) picks nothing either.
    TapAt({at.x, at.y + 200});
    EXPECT_EQ(scene_->SelectedMold, nullptr);

    StopSounds();
    Pick(c.item);
    EXPECT_EQ(GameData::selectedMold, c.item - 1);
    eng::GameObject* mold = scene_->SelectedMold;
    ASSERT_NE(mold, nullptr);
    EXPECT_EQ(mold->transform().parent(), scene_->MoldEndPosition);
    EXPECT_LT(eng::Vec3::Distance(mold->transform().position(), scene_->MoldEndPosition->position()), 1e-4f);
    EXPECT_TRUE(Sound("MoldSelected")->isPlaying());
    EXPECT_FALSE(Shows(scene_->scrollRect->gameObject()));
    EXPECT_FALSE(Shows(scene_->ButtonScrollNext));
    EXPECT_EQ(DragItem::OneItemEnabledNo, 1);
    ASSERT_EQ(static_cast<int>(Pitcher()->TargetPoint.size()), c.cavities);
    for (int i = 0; i < c.cavities; ++i) EXPECT_EQ(Pitcher()->TargetPoint[i], mold->transform().GetChild(i));
    RunFor(0.2);
    EXPECT_EQ(Tutorial::Instance->phase, 1) << "hint 1: pour";
    // A second tap does nothing.
    TapAt(Px(mold->transform().position()));
    EXPECT_EQ(scene_->SelectedMold, mold);
    EXPECT_EQ(GameData::selectedMold, c.item - 1);
  }
}

// The pitcher cannot be dragged before a mould is picked; a drop out of
// reach flies home; each drop within reach fills its cavity once (with the
// water sound); a drag tried during a snap or pour is refused and leaves
// the pour to finish; after the last cavity the pitcher flies off, the
// freezer arrives, and the mould becomes draggable with hint 2.
TEST_F(MakeIceTest, EveryCavityFillsOnceThenTheFreezerArrives) {
  RunFor(3.0);
  DragItem* pitcher = Pitcher();
  ASSERT_NE(pitcher, nullptr);
  const eng::Vec3 home = pitcher->transform().position();
  const eng::Vec3 spout = Pos(std::string(kPitcher) + "/TestPoint");
  StopSounds();
  Drag(Px(spout), Px({0, 0, 0}));
  RunFor(0.8);
  EXPECT_FALSE(Sound("ButtonClick2")->isPlaying()) << "a refused drag is silent";
  EXPECT_LT(eng::Vec3::Distance(pitcher->transform().position(), home), 1e-3f) << "gate 0: no drag before a pick";

  Pick(1);
  eng::GameObject* mold = scene_->SelectedMold;
  const int n = mold->transform().childCount();
  auto water = [&](int i) { return mold->transform().GetChild(i)->GetChild(0); };

  // Out of reach (1.5 world units): home in about half a second.
  PourAt(mold->transform().position() + eng::Vec3{0, 3.5f, 0});
  RunFor(0.7);
  EXPECT_LT(eng::Vec3::Distance(pitcher->transform().position(), home), 1e-3f);
  for (int i = 0; i < n; ++i) EXPECT_FALSE(water(i)->gameObject()->activeSelf());

  for (int i = n - 1; i >= 0; --i) {
    SCOPED_TRACE(i);
    StopSounds();
    PourAt(mold->transform().GetChild(i)->position());
    EXPECT_TRUE(Sound("ButtonClick2")->isPlaying()) << "the grab answers at once";
    if (i == 1) {
      // A finger on the pitcher during its snap flight: refused, the snap
      // and the pour it leads to go on (stopping them would soft-lock).
      Drag(Px(pitcher->TestPoint->position()), Px({-2, 2, 0}), 0.15, 0.0);
      EXPECT_FALSE(pitcher->bDrag);
    }
    RunFor(0.45);
    EXPECT_LT(eng::Vec3::Distance(pitcher->transform().position(), mold->transform().GetChild(i)->position()), 1e-3f)
        << "snapped onto the cavity";
    if (i == 2) {
      // A finger on the pitcher while it pours: refused, the pour goes on.
      Drag(Px(pitcher->TestPoint->position() + eng::Vec3{0.1f, -0.1f, 0}), Px({-2, 2, 0}), 0.3, 0.1);
      EXPECT_FALSE(pitcher->bDrag);
    }
    RunFor(1.4);
    EXPECT_TRUE(Sound("WaterSound")->isPlaying());
    RunFor(1.2);
    EXPECT_TRUE(water(i)->gameObject()->activeSelf());
    EXPECT_EQ(water(i)->localScale().x, 1.0f);
    EXPECT_EQ(pitcher->TargetPoint[i], nullptr) << "never chosen again";
    if (i > 0) {
      EXPECT_EQ(DragItem::OneItemEnabledNo, 1);
      EXPECT_LT(eng::Vec3::Distance(pitcher->transform().position(), home), 1e-3f);
      for (int j = 0; j < i; ++j) EXPECT_FALSE(water(j)->gameObject()->activeSelf()) << j;
    }
  }
  // Phase 4: the pitcher goes within about a second, the freezer comes.
  StopSounds();
  RunFor(1.2);
  EXPECT_EQ(engine_->Find("Pitcher"), nullptr);
  EXPECT_EQ(scene_->PitcherDragItem, nullptr);
  EXPECT_EQ(mold->GetComponent<DragItem>(), nullptr) << "not before the freezer has arrived";
  RunFor(1.2);
  EXPECT_TRUE(Sound("ShowFreezer")->isPlaying());
  EXPECT_EQ(DragItem::OneItemEnabledNo, 2);
  EXPECT_LT(eng::Vec3::Distance(scene_->Freezer->transform().position(), scene_->FreezerEndPosition->position()), 1e-3f);
  DragItem* d = mold->GetComponent<DragItem>();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->ItemNo, 2);
  EXPECT_EQ(d->animationType, "Mold");
  EXPECT_FALSE(d->bTestOnlyOnEndDrag);
  EXPECT_FLOAT_EQ(d->testDistance, 1.9f);
  ASSERT_EQ(d->TargetPoint.size(), 1u);
  EXPECT_EQ(d->TargetPoint[0], scene_->MoldEndPosition2);
  RunFor(0.2);
  EXPECT_EQ(Tutorial::Instance->phase, 2) << "hint 2: into the freezer";
  for (int i = 0; i < n; ++i) EXPECT_TRUE(water(i)->gameObject()->activeSelf());
}

// The mould flies home when dropped out of the freezer's reach; pushed in,
// it freezes: door animation, ice for water at 3 s, door open at 5 s, the
// frozen mould out at 1.8x, the celebration, and 3 s later "CutFruit"
// through the transition with selectedMold kept.
TEST_F(MakeIceTest, FreezerGateFreezingAndTheMoveToCutFruit) {
  eng::LogCapture log;  // the whole scene, without one error line
  FillAndCallTheFreezer(6);
  eng::GameObject* mold = scene_->SelectedMold;
  const eng::Vec3 home = mold->transform().position();
  const eng::Vec3 slot = scene_->MoldEndPosition2->position();

  // 2.2 units below the slot: out of reach, home again.
  Drag(Px(home), Px(slot + eng::Vec3{0, -2.2f, 0}), 0.6, 0.6);
  RunFor(0.8);
  EXPECT_LT(eng::Vec3::Distance(mold->transform().position(), home), 1e-3f);
  EXPECT_EQ(scene_->Freezer->transform().GetChild(0)->gameObject()->GetComponent<eng::Animator>()->enabled(), false);

  StopSounds();
  Drag(Px(home), Px(slot), 1.0, 0.2);
  RunFor(0.6);
  EXPECT_EQ(mold->GetComponent<DragItem>(), nullptr) << "phase 5 removed it";
  EXPECT_EQ(mold->transform().parent(), &engine_->Find("MoldHolder2")->transform());
  eng::Animator* door = scene_->Freezer->transform().GetChild(0)->gameObject()->GetComponent<eng::Animator>();
  EXPECT_TRUE(door->enabled());
  EXPECT_TRUE(Sound("FreezerDoorClose")->isPlaying());
  EXPECT_TRUE(Sound("FreezerOnSound")->isPlaying());
  auto cavity = [&](int i) { return mold->transform().GetChild(i); };
  EXPECT_TRUE(cavity(0)->GetChild(0)->gameObject()->activeSelf());
  EXPECT_FALSE(cavity(0)->GetChild(1)->gameObject()->activeSelf());
  RunFor(2.6);
  for (int i = 0; i < mold->transform().childCount(); ++i) {
    EXPECT_FALSE(cavity(i)->GetChild(0)->gameObject()->activeSelf()) << i;
    EXPECT_TRUE(cavity(i)->GetChild(1)->gameObject()->activeSelf()) << i;
  }
  EXPECT_FALSE(Sound("FreezerDoorOpen")->isPlaying());
  RunFor(2.0);
  EXPECT_TRUE(Sound("FreezerDoorOpen")->isPlaying());
  RunFor(2.1);
  EXPECT_LT(eng::Vec3::Distance(mold->transform().position(), scene_->MoldEndPosition3->position()), 1e-3f);
  EXPECT_NEAR(mold->transform().localScale().x, 1.8f, 1e-4f);
  EXPECT_TRUE(Shows(scene_->psLevelCompleted));
  EXPECT_TRUE(Sound("ActionCompleted")->isPlaying());
  EXPECT_TRUE(BlockClicks::Instance()->IsBlocking());
  EXPECT_EQ(LevelTransition::nextLevelName, "");
  RunFor(2.9);
  EXPECT_EQ(engine_->activeSceneName(), "MakeIce") << "3 s of celebration first";
  EXPECT_EQ(log.Errors(), 0) << log.Text();
  // Through the transition (what CutFruit itself holds is its own business).
  ASSERT_TRUE(RunUntil([&] { return engine_->activeSceneName() != "MakeIce"; }, 2.0));
  EXPECT_EQ(LevelTransition::nextLevelName, "CutFruit");
  EXPECT_NE(std::find(loaded_.begin(), loaded_.end(), "TransitionScene"), loaded_.end());
  EXPECT_EQ(GameData::selectedMold, 5);
}

// Messages out of order and a mould under a wrongly named item: one error
// line each, nothing changes, and the scene still plays on.
TEST_F(MakeIceTest, OutOfOrderMessagesAndABadItemNameLogOneLineAndChangeNothing) {
  ASSERT_TRUE(RunUntil([&] { return scene_->phase == 1; }, 5.0));
  struct Case {
    const char* what;
    std::function<void()> act;
    const char* says;
  };
  const Case cases[] = {
      {"pour phase before a pick", [&] { Obj("Main Camera")->SendMessage("NextPhase", 2); }, "without a picked mould"},
      {"a phase that does not exist", [&] { Obj("Main Camera")->SendMessage("NextPhase", 3); }, "no phase 3"},
      {"a mould under \"Tray\"",
       [&] {
         Obj(Item(1))->SetName("Tray");
         Scroll().SetHorizontalNormalizedPosition(0.0f);
         Frame();
         Tap(std::string(kContent) + "/Tray/Mold");
       },
       "not named ItemNN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    eng::LogCapture log;
    c.act();
    Frame();
    EXPECT_EQ(log.Errors(), 1) << log.Text();
    EXPECT_TRUE(log.Contains(c.says)) << log.Text();
    EXPECT_EQ(scene_->phase, 1);
    EXPECT_EQ(scene_->SelectedMold, nullptr);
    EXPECT_EQ(DragItem::OneItemEnabledNo, 0);
  }
  Pick(2);
  EXPECT_EQ(GameData::selectedMold, 1);
}

// The home pop-up stops game time from the next frame: the intro, a pour
// and every wait stand still under it. "No" restores time one real second
// later; a second home tap within that second cancels the restore, so game
// time never runs under the open pop-up. "Yes" goes home.
TEST_F(MakeIceTest, HomePopUpStopsGameTimeAndAPendingResumeIsCancelledByReopening) {
  Pick(2);
  eng::GameObject* mold = scene_->SelectedMold;
  PourAt(mold->transform().GetChild(0)->position());
  RunFor(1.0);  // snapped, the water starts to rise
  eng::Transform* water = mold->transform().GetChild(0)->GetChild(0);
  StopSounds();
  scene_->ButtonHomeClicked();
  EXPECT_TRUE(Sound("ButtonClick")->isPlaying());
  EXPECT_EQ(MenuManager::activeMenu, "PopUpAreYouSure");
  Frame();
  Frame();
  EXPECT_EQ(engine_->time().timeScale, 0.0f);
  const double gameTime = engine_->time().time;
  const float level = water->localScale().x;
  RunFor(3.0);
  EXPECT_EQ(engine_->time().time, gameTime);
  EXPECT_EQ(water->localScale().x, level) << "the pour stands still";

  // No, then home again 0.5 s later: the restore due at 1 s is cancelled.
  scene_->ButtonHomeNoClicked();
  RunFor(0.6);
  EXPECT_EQ(engine_->time().timeScale, 0.0f);
  scene_->ButtonHomeClicked();
  RunFor(2.0);
  EXPECT_EQ(MenuManager::activeMenu, "PopUpAreYouSure");
  EXPECT_EQ(engine_->time().timeScale, 0.0f) << "game time never runs under the open pop-up";
  EXPECT_EQ(engine_->time().time, gameTime);

  // No for good: time runs again one real second later, the pour finishes.
  scene_->ButtonHomeNoClicked();
  EXPECT_TRUE(MenuManager::activeMenu.empty());
  RunFor(0.9);
  EXPECT_EQ(engine_->time().timeScale, 0.0f);
  RunFor(0.2);
  EXPECT_EQ(engine_->time().timeScale, 1.0f);
  EXPECT_EQ(EscapeButtonManager::EscapeButonFunctionStack, std::vector<std::string>{"ButtonHomeClicked"});
  RunFor(2.5);
  EXPECT_EQ(water->localScale().x, 1.0f);
  EXPECT_EQ(DragItem::OneItemEnabledNo, 1);

  // Yes: home, and nothing written to the game state on the way.
  scene_->ButtonHomeClicked();
  RunFor(0.6);
  scene_->ButtonHomeYesClicked();
  EXPECT_EQ(LevelTransition::nextLevelName, "HomeScene");
  // The home screen's own content is not this scene's business: the scene
  // is left through the transition once game time runs again.
  ASSERT_TRUE(RunUntil([&] { return engine_->activeSceneName() != "MakeIce"; }, 5.0));
  EXPECT_NE(std::find(loaded_.begin(), loaded_.end(), "TransitionScene"), loaded_.end());
  EXPECT_EQ(engine_->time().timeScale, 1.0f);
  EXPECT_EQ(GameData::selectedMold, 1);
}

// The 0.9 cm threshold is engine-wide and belongs to this scene only: however
// the scene is left (home, on to the next scene, with the threshold set again
// by an editor binding), the next scene drags from the threshold it had.
TEST_F(MakeIceTest, TheDragThresholdComesBackWhenTheSceneGoes) {
  const float iceThreshold = 56.0f;  // 0.9 cm at the fallback 160 dpi, truncated
  ASSERT_GT(iceThreshold, kThresholdBefore * 2);
  struct Case {
    const char* what;
    std::function<void()> leave;
  };
  const Case cases[] = {
      {"home, yes",
       [&] {
         scene_->ButtonHomeClicked();
         RunFor(0.6);
         scene_->ButtonHomeYesClicked();
       }},
      {"straight to the next scene", [&] { engine_->LoadScene("TransitionScene"); }},
      {"set twice first",
       [&] {
         scene_->SetDragThreshold();
         engine_->LoadScene("TransitionScene");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (engine_->activeSceneName() != "MakeIce") {
      ASSERT_TRUE(engine_->LoadScene("MakeIce"));
      Frame();
      scene_ = engine_->FindByPath("Main Camera")->GetComponent<MakeIceScene>();
    }
    RunFor(0.5);
    ASSERT_EQ(engine_->activeSceneName(), "MakeIce");
    EXPECT_EQ(eng::ui::Settings().dragThreshold, iceThreshold);
    c.leave();
    ASSERT_TRUE(RunUntil([&] { return engine_->activeSceneName() != "MakeIce"; }, 5.0));
    EXPECT_EQ(eng::ui::Settings().dragThreshold, kThresholdBefore);
  }
}

}  // namespace
}  // namespace makeice
