// The real "SelectFlavor" scene file: the paths the code finds, the events it
// waits for, and its three ways through (refill, pour until full, make ice).
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <set>

#include <nlohmann/json.hpp>

#include "engine/anim/animation.h"
#include "engine/anim/particles.h"
#include "engine/platform/kv_store.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "game/scenes/select_flavor/select_flavor_scene.h"
#include "game/shell/escape_button_manager.h"
#include "game/shell/level_transition.h"
#include "game/shell/menu_manager.h"
#include "game/shell/tutorial.h"
#include "game/state/game_data.h"
#include "tests/select_flavor/flavor_fixture.h"
#include "tests/support/scene_run.h"

namespace flavortest {
namespace {

// Reads a file relative to the source root. A file that cannot be read or parsed gives a discarded
// value instead of an exception, so callers have to check what they got.
nlohmann::json ReadJson(const std::string& rel) {
  std::ifstream f(std::string(SLUSH_SOURCE_DIR) + "/" + rel);
  return nlohmann::json::parse(f, nullptr, false);
}

class SceneTest : public FlavorTest {
 protected:
  void SetUp() override {
    FlavorTest::SetUp();
    EscapeButtonManager::EscapeButonFunctionStack.clear();
    LevelTransition::nextLevelName.clear();
    MenuManager::activeMenu.clear();
  }
  bool Blocking() const { return testsupport::InputBlocked(); }
  void RunFor(double seconds) { Frames(static_cast<int>(seconds * 60.0 + 0.5)); }
  bool RunUntil(const std::function<bool()>& pred, double seconds) {
    return testsupport::RunFramesUntil(engine_, pred, seconds, 1.0 / 60.0);
  }
};

TEST_F(SceneTest, EveryPathAndStateTheCodeNeedsExists) {
  OpenReal("SelectFlavor");
  for (int k = 1; k <= 10; ++k) {
    char base[96];
    // Item names count from 1 and are padded to two digits, Item01 to Item10.
    std::snprintf(base, sizeof base, "FlavorsHolder/AnimationHolder/ScrollRect/Content/Item%02d", k);
    for (const char* child : {"", "/SlushyMask/Slushy", "/Top", "/Bottom", "/HandleBG"})
      EXPECT_NE(Obj(std::string(base) + child), nullptr) << base << child;
  }
  EXPECT_EQ(Slider().childCount, 10);
  // The container tints agree with the pour colours, flavour by flavour.
  for (int k = 1; k <= 10; ++k) {
    // Containers are numbered from 1 but the pour colours are indexed from 0, so container k pairs
    // with entry k - 1.
    const eng::Color tint = Slider().SlushyImageOf(k)->color, pour = Cup().FlavorColors.at(k - 1);
    EXPECT_NEAR(tint.r, pour.r, 1e-6f);
    EXPECT_NEAR(tint.g, pour.g, 1e-6f);
    EXPECT_NEAR(tint.b, pour.b, 1e-6f);
  }
  // States the code plays, by controller.
  const std::pair<const char*, std::vector<std::string>> states[] = {
      {"flavor_handle", {"HandleDown", "HandleUp"}},
      {"flavor_item", {"OpenCover"}},
      {"flavor_bg", {"SelectFlavorBGZoomIn"}},
      {"flavor_cup", {"ShowCup", "CupFull"}},
  };
  // Compares state names only. Extra states in a controller are fine; a missing one is named in
  // the failure.
  for (const auto& [controller, names] : states) {
    const nlohmann::json c = ReadJson(std::string("assets/anim/") + controller + ".controller.json");
    ASSERT_TRUE(c.is_object()) << controller;
    std::set<std::string> have;
    for (const auto& s : c["states"]) have.insert(s["name"].get<std::string>());
    for (const auto& n : names) EXPECT_TRUE(have.count(n)) << controller << " lacks " << n;
  }
  // Events the scene waits for: a missing one leaves it blocked for good.
  std::set<std::string> raised;
  for (const auto& e : std::filesystem::directory_iterator(std::string(SLUSH_SOURCE_DIR) + "/assets/anim")) {
    const std::string name = e.path().filename().string();
    // Keeps only clips whose file name starts with "flavor_"; rfind with position 0 is a prefix
    // test.
    if (name.rfind("flavor_", 0) != 0 || name.find(".clip.json") == std::string::npos) continue;
    const nlohmann::json clip = ReadJson("assets/anim/" + name);
    if (clip.contains("events"))
      for (const auto& ev : clip["events"]) raised.insert(ev["method"].get<std::string>());
  }
  // The events of all the flavour clips were pooled in one set, so this proves that some clip
  // raises each event, not which one.
  for (const char* ev : {"SelectFlavorBGZoomInFinished", "SelectFlavorBGZoomOutFinished", "FillSlushFlavorFinished",
                         "FlavorContainerStartFilling", "FlavorContainerEndFilling"})
    EXPECT_TRUE(raised.count(ev)) << "no clip raises " << ev;
}

// The refill sequence drives itself from the moment the scene opens; the test only lets time pass
// and looks at the state midway and at the end.
TEST_F(SceneTest, RefillAfterMixingEndsAtNinetyNineAndUnblocks) {
  // Ten levels, each followed by a semicolon. The fourth is 0, matching the selected flavour, so
  // the refill has something to change.
  eng::Prefs().SetString("Data2", "10;10;10;0;10;10;10;10;10;10;");
  GameData::bFillFlavor = true;
  GameData::selectedFlavor = 4;
  OpenReal("SelectFlavor");
  // After 3 s the sequence is still under way, so input must be blocked and the row locked. The
  // next 8 s carry it past its end.
  RunFor(3.0);
  EXPECT_TRUE(Blocking());
  EXPECT_FALSE(Slider().bEnableMove);
  RunFor(8.0);
  EXPECT_EQ(GameData::FlavorsContainersList[3], 99);
  EXPECT_FALSE(GameData::bFillFlavor);
  EXPECT_EQ(eng::Prefs().GetString("Data2"), "10;10;10;99;10;10;10;10;10;10;");
  EXPECT_TRUE(Slider().bEnableMove);
  EXPECT_FALSE(Blocking());
  EXPECT_EQ(Slider().selectedFlavor, 4);  // the row opened at the refilled container
}

// The refill shows where the slush comes from: while the container's level
// rises, the blender jar stands tilted above it and its stream runs from the
// jar down into the container's opening, both in the refilled flavour's
// colour; before and after, no blender is seen.
TEST_F(SceneTest, TheRefillPoursFromTheBlenderInTheFlavoursColour) {
  for (int flavor : {1, 4, 10}) {
    SCOPED_TRACE(flavor);
    eng::Prefs().SetString("Data2", "10;10;10;10;10;10;10;10;10;10;");
    GameData::bFillFlavor = true;
    GameData::selectedFlavor = flavor;
    OpenReal("SelectFlavor");
    char item[96];
    std::snprintf(item, sizeof item, "FlavorsHolder/AnimationHolder/ScrollRect/Content/Item%02d/", flavor);
    eng::GameObject* blender = Obj("FlavorsHolder/AnimationHolder/Blender");
    eng::GameObject* splash = Obj("FlavorsHolder/AnimationHolder/BlenderSplash");
    ASSERT_TRUE(blender && splash);
    ASSERT_EQ(Cup().BlenderFill, Obj("FlavorsHolder/AnimationHolder/Blender/BlenderFill")->GetComponent<eng::Image>());
    ASSERT_EQ(Cup().BlenderSplash, splash->GetComponent<eng::Image>());
    EXPECT_FALSE(splash->activeInHierarchy());
    EXPECT_FALSE(blender->activeInHierarchy()) << "no blender before the refill";
    auto* level = Obj(std::string(item) + "SlushyMask/Slushy")->GetComponent<eng::RectTransform>();
    const eng::Color tint = level->GetComponent<eng::Image>()->color;
    // Run to the middle of the pour.
    ASSERT_TRUE(RunUntil([&] { return splash->activeInHierarchy(); }, 6.0)) << "no stream from the blender";
    const float levelAtStart = level->anchoredPosition.y;
    RunFor(0.8);
    ASSERT_TRUE(splash->activeInHierarchy());
    EXPECT_GT(level->anchoredPosition.y, levelAtStart + 20.0f) << "the level rises while the blender pours";
    EXPECT_TRUE(blender->activeInHierarchy());
    EXPECT_GT(std::fabs(blender->transform().localRotation()), 30.0f) << "the jar is tipped";
    for (const eng::Image* img : {Cup().BlenderFill, Cup().BlenderSplash}) {
      EXPECT_FLOAT_EQ(img->color.r, tint.r);
      EXPECT_FLOAT_EQ(img->color.g, tint.g);
      EXPECT_FLOAT_EQ(img->color.b, tint.b);
    }
    // The stream's foot lies inside the container's opening, its head at
    // the jar's spout (the jar's upper corner nearest the container).
    eng::Vec3 s[4], g[4], j[4];
    splash->GetComponent<eng::RectTransform>()->GetWorldCorners(s);
    Obj(std::string(item) + "Glass")->GetComponent<eng::RectTransform>()->GetWorldCorners(g);
    blender->GetComponent<eng::RectTransform>()->GetWorldCorners(j);
    // Corners: lower left, lower right, upper right, upper left.
    const float footX = (s[0].x + s[1].x) * 0.5f, footY = s[0].y, headY = s[3].y;
    EXPECT_GT(footX, g[0].x);
    EXPECT_LT(footX, g[1].x);
    EXPECT_LT(footY, g[3].y) << "the splash reaches into the container";
    EXPECT_GT(headY, g[3].y);
    const eng::Vec3 spout = j[3];  // upper left before the tilt
    EXPECT_NEAR(spout.x, footX, (g[1].x - g[0].x) * 0.15f);
    EXPECT_NEAR(spout.y, headY, (g[3].y - g[0].y) * 0.15f);
    ASSERT_TRUE(RunUntil([&] { return !GameData::bFillFlavor; }, 8.0));
    RunFor(1.5);
    EXPECT_FALSE(splash->activeInHierarchy());
    EXPECT_FALSE(blender->activeInHierarchy()) << "no blender after the refill";
  }
}

// Pours from one container first, so that the press on the empty one has a part-filled cup to hand
// over.
TEST_F(SceneTest, EmptyContainerSavesTheCupAndLeavesForMakeIce) {
  eng::Prefs().SetString("Data2", "50;0;50;50;50;50;50;50;50;50;");
  OpenReal("SelectFlavor");
  RunFor(4.0);
  ASSERT_TRUE(Slider().bEnableMove);
  ASSERT_EQ(Slider().activeHandle.Get(), Slider().HandleOf(2));
  // Pour a little from container 3 first, by pressing its handle.
  Slider().clickRight();
  RunFor(3.0);
  // A null event carries no finger or handle, and the press counts for the container the row has
  // settled on, here number 3.
  Slider().HandleDown(nullptr);
  RunFor(1.0);
  ASSERT_NE(Cup().psPourStream, nullptr);
  EXPECT_TRUE(Cup().psPourStream->isPlaying());
  EXPECT_NEAR(Cup().psPourStream->startColors.at(0).r, Cup().FlavorColors[2].r, 1e-6f);
  Slider().HandleUp(nullptr);
  EXPECT_FALSE(Cup().psPourStream->isPlaying());
  // Taken right after the release and compared with the handed-over quantity later, which shows
  // that nothing is poured while the row moves back.
  const int poured = Cup().fillQuantity;
  EXPECT_GE(poured, 24);
  Slider().clickLeft();
  RunFor(3.0);
  // The row has just scrolled, so the UI is refreshed before the handle's screen position is read;
  // the press goes by screen position.
  eng::ui::RefreshUi();
  const eng::Vec2 p = Slider().HandleOf(2)->rectTransform()->ScreenRect().center();
  eng::ui::PointerDown(p);
  Frames(1);
  eng::ui::PointerUp(p);
  Frames(1);
  EXPECT_EQ(GameData::selectedFlavor, 2);
  EXPECT_EQ(GameData::SlushImage, Cup().texture);
  EXPECT_EQ(GameData::SlushFillQuantity, poured);
  EXPECT_TRUE(Blocking());
  // Only the first two levels are compared, because container 3 has lost some of its 50 to the
  // pour.
  EXPECT_EQ(eng::Prefs().GetString("Data2").substr(0, 5), "50;0;");
  // Leaving is not immediate: the press blocks input at once, and the next level's name is checked
  // 1.5 s later.
  RunFor(1.5);
  EXPECT_EQ(LevelTransition::nextLevelName, "MakeIce");
}

// [SECTION] The row under a child's finger

class RowTest : public SceneTest {
 protected:
  // The real scene with every container holding slush, ready to pour.
  void OpenReady() {
    GameData::FlavorsContainersList.fill(40);
    eng::Prefs().SetString("Data2", "40;40;40;40;40;40;40;40;40;40;");
    OpenReal("SelectFlavor");
    ASSERT_TRUE(RunUntilSettled(6.0));
    ASSERT_FALSE(Blocking());
  }
  bool RunUntilSettled(double seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
      if (Slider().bEnableMove && Slider().activeHandle && !Slider().bSnapToPlace && !Blocking()) return true;
      Frames(1);
    }
    return false;
  }
  eng::Vec2 Centre(eng::GameObject* g) const {
    eng::ui::RefreshUi();
    return g->GetComponent<eng::RectTransform>()->ScreenRect().center();
  }
  eng::Vec2 ItemBody(int n) const {
    char path[96];
    std::snprintf(path, sizeof path, "FlavorsHolder/AnimationHolder/ScrollRect/Content/Item%02d/Glass", n);
    return Centre(Obj(path));
  }
  void TapAt(eng::Vec2 p) {
    eng::ui::PointerDown(p);
    Frames(3);
    eng::ui::PointerUp(p);
    Frames(1);
  }
  float HandAlpha() const { return Obj("Canvas/TutorialHolder")->GetComponent<eng::CanvasGroup>()->alpha; }
};

// A tap on a side container (its body, or a handle that was once in place)
// brings it to the centre, where its handle pours; a tap on the container
// in place changes nothing. Before, only the centred container answered.
TEST_F(RowTest, ATapOnASideContainerBringsItToTheCentre) {
  OpenReady();
  ASSERT_EQ(Slider().selectedFlavor, 2);
  const float centreX = Centre(Obj("FlavorsHolder/AnimationHolder/ScrollRect")).x;
  struct Case {
    const char* what;
    std::function<eng::Vec2()> where;
    int settlesOn;
  };
  const Case cases[] = {
      {"the right neighbour's body", [&] { return ItemBody(3); }, 3},
      {"the left neighbour's body", [&] { return ItemBody(2); }, 2},
      {"the left neighbour again", [&] { return ItemBody(1); }, 1},
      {"a handle once in place", [&] { return Centre(Slider().HandleOf(2)->gameObject()); }, 2},
      {"the container in place", [&] { return ItemBody(2); }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TapAt(c.where());
    EXPECT_FALSE(Slider().bHandleDown) << "a tap on the side pours nothing";
    ASSERT_TRUE(RunUntilSettled(4.0));
    EXPECT_EQ(Slider().selectedFlavor, c.settlesOn);
    EXPECT_NEAR(ItemBody(c.settlesOn).x, centreX, 2.0f) << "centred";
    // Its handle pours now.
    const eng::Vec2 h = Centre(Slider().HandleOf(c.settlesOn)->gameObject());
    eng::ui::PointerDown(h);
    Frames(10);
    EXPECT_TRUE(Slider().bHandleDown);
    eng::ui::PointerUp(h);
    Frames(1);
    EXPECT_FALSE(Slider().bHandleDown);
    EXPECT_EQ(Slider().selectedFlavor, c.settlesOn) << "the release's click keeps it in place";
  }
}

// After the idle time (3.5 s, as a finished hint waits in the other scenes) the hint hand shows the handle to hold, pressing on
// the handle of the container in place; touching the row hides it at once,
// and it comes back only after the row has stood untouched that long again.
TEST_F(RowTest, TheHintHandShowsTheHandleToHoldAfterTheIdleTime) {
  OpenReady();
  ASSERT_NE(Tutorial::Instance, nullptr);
  RunFor(3.5 - 0.3);
  EXPECT_LT(HandAlpha(), 0.05f) << "not before the idle time";
  RunFor(1.5);
  EXPECT_GT(HandAlpha(), 0.9f);
  const eng::Vec2 hand = eng::ui::WorldToScreen(Tutorial::Instance->animTutorial->transform().position().xy());
  eng::RectTransform* handleRt = Slider().HandleOf(Slider().selectedFlavor)->rectTransform();
  EXPECT_TRUE(handleRt->ContainsScreenPoint(hand)) << "on the handle in place";
  const eng::Vec2 handle = Centre(handleRt->gameObject());

  // Held: the hand goes and stays away while pouring.
  eng::ui::PointerDown(handle);
  RunFor(0.4);
  EXPECT_LT(HandAlpha(), 0.05f);
  RunFor(3.5 + 1.0);
  EXPECT_LT(HandAlpha(), 0.05f) << "not while the child pours";
  eng::ui::PointerUp(handle);
  Frames(1);
  RunFor(3.5 - 0.3);
  EXPECT_LT(HandAlpha(), 0.05f);
  RunFor(1.5);
  EXPECT_GT(HandAlpha(), 0.9f) << "back after the idle time";

  // A pop-up over the row hides it too.
  Obj("Main Camera")->GetComponent<SelectFlavorScene>()->ButtonHomeClicked();
  RunFor(0.5);
  EXPECT_LT(HandAlpha(), 0.05f);
}

}  // namespace
}  // namespace flavortest
