// The fruit-cutting scene on its real scene file: the knife held to its cut
// line whatever the finger does, the cuts and fruits of every flavour with
// the slices parting line by line, the home pop-up freezing game time, bad
// content and stray fingers, and the move on to "MixSlush".
#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/anim/animation.h"
#include "engine/anim/particles.h"
#include "engine/core/log.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "game/scenes/ice/knife.h"
#include "game/shell/block_clicks.h"
#include "game/shell/escape_button_manager.h"
#include "game/shell/menu_manager.h"
#include "tests/cut_fruit/cut_fruit_fixture.h"

namespace cutfruittest {
namespace {

constexpr const char* kPopup = "Canvas/MenuManager/PopUps/PopUpAreYouSure";

// Cut lines our content gives each fruit, and fruits cut in a row, per flavour 1..10.
constexpr int kCuts[10] = {3, 2, 4, 3, 2, 3, 4, 2, 2, 3};
constexpr int kFruits[10] = {3, 2, 2, 5, 2, 5, 4, 2, 2, 2};

std::string Nn(int flavor) { return (flavor < 10 ? "0" : "") + std::to_string(flavor); }

float Dist(eng::Vec3 a, eng::Vec3 b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Distance of p from the segment a..b (world units).
float DistanceToSegment(eng::Vec3 p, eng::Vec3 a, eng::Vec3 b) {
  const float dx = b.x - a.x, dy = b.y - a.y;
  const float len2 = dx * dx + dy * dy;
  float t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0.0f;
  t = t < 0 ? 0 : (t > 1 ? 1 : t);
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// [SECTION] The knife on its line

struct FingerPath {
  const char* name;
  int flavor;
  std::vector<std::pair<float, float>> points;  // view fractions; the first is the press
  int framesPerLeg;
  bool cuts;            // the line is cut (in the second after the finger lifts)
  float downFromStart;  // without a cut: how far the knife ends below the line's start (world units)
  bool liftAtOnce = false;  // the finger goes up right after its last move (else it rests a second)
};

TEST_F(CutFruitTest, TheKnifeStaysOnItsLineForEveryFingerPath) {
  // The finger's vertical motion moves the knife 1.4 times as far; 0.08 of
  // the view (0.8 world units) is 1.12 units down the line.
  const FingerPath paths[] = {
      {"sideways, both ways", 1, {{0.5f, 0.58f}, {0.12f, 0.58f}, {0.88f, 0.58f}}, 15, false, 0.0f},
      {"up past the start", 3, {{0.5f, 0.58f}, {0.5f, 0.95f}}, 15, false, 0.0f},
      {"down part way and back up", 4, {{0.5f, 0.58f}, {0.5f, 0.50f}, {0.5f, 0.62f}}, 15, false, 0.0f},
      {"down part way and held", 7, {{0.5f, 0.58f}, {0.5f, 0.50f}}, 15, false, 1.12f},
      {"a press without moving", 2, {{0.5f, 0.58f}, {0.5f, 0.58f}}, 15, false, 0.0f},
      {"diagonally past the end", 6, {{0.5f, 0.58f}, {0.92f, 0.05f}}, 20, true, 0.0f},
      {"down past the bottom of the screen", 10, {{0.5f, 0.58f}, {0.5f, -0.3f}}, 20, true, 0.0f},
      {"backwards and forwards, then through", 9, {{0.5f, 0.58f}, {0.5f, 0.52f}, {0.5f, 0.7f}, {0.2f, 0.1f}}, 12, true, 0.0f},
      {"a flick of two frames, lifted at once", 5, {{0.5f, 0.58f}, {0.5f, 0.2f}}, 2, true, 0.0f, true},
  };
  for (const FingerPath& p : paths) {
    SCOPED_TRACE(p.name);
    Restart();
    Open(p.flavor);
    ASSERT_TRUE(UntilReady());
    CutFruitScene& s = Scene();
    const eng::Vec3 a = s.KnifeStartPosition[0]->position(), b = s.KnifeEndPosition[0]->position();
    ASSERT_NEAR(Dist(KnifeT().position(), a), 0.0f, 1e-3f) << "the knife waits at the line's start";
    float worstOff = 0.0f, lowest = a.y;
    auto check = [&] {
      if (s.cutsMade() > 0) return;
      const eng::Vec3 k = KnifeT().position();
      worstOff = std::max(worstOff, DistanceToSegment(k, a, b));
      lowest = std::min(lowest, k.y);
    };
    auto point = [](std::pair<float, float> f) { return ViewPx(f.first, f.second); };
    eng::ui::PointerDown(point(p.points[0]));
    Frames(1);
    check();
    for (size_t leg = 1; leg < p.points.size(); ++leg) {
      for (int i = 1; i <= p.framesPerLeg; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(p.framesPerLeg);
        eng::ui::PointerMove(eng::Vec2::Lerp(point(p.points[leg - 1]), point(p.points[leg]), t));
        Frames(1);
        check();
      }
    }
    for (int i = 0; i < (p.liftAtOnce ? 0 : 60); ++i) {  // the knife trails the finger
      Frames(1);
      check();
    }
    eng::ui::PointerUp(point(p.points.back()));
    for (int i = 0; i < 60; ++i) {
      Frames(1);
      check();
    }
    EXPECT_LT(worstOff, 1e-3f) << "the knife left the line";
    EXPECT_GE(lowest, b.y - 1e-3f) << "the knife went past the line's end";
    EXPECT_EQ(s.cutsMade(), p.cuts ? 1 : 0);
    if (!p.cuts) {
      EXPECT_NEAR(a.y - KnifeT().position().y, p.downFromStart, 0.05f);
    }
  }
}

// [SECTION] Cuts and fruits per flavour

TEST_F(CutFruitTest, EveryFlavourCutsItsLinesOnItsFruitsAndTheSlicesPart) {
  for (int flavor = 1; flavor <= 10; ++flavor) {
    SCOPED_TRACE("flavour " + std::to_string(flavor));
    Restart();
    Open(flavor);
    ASSERT_TRUE(UntilReady());
    CutFruitScene& s = Scene();
    const int n = kCuts[flavor - 1];
    ASSERT_EQ(s.Fruit->name(), "Fruit" + Nn(flavor));
    ASSERT_EQ(s.maxCuts, n);
    ASSERT_EQ(CutFruitScene::CutsOf(*s.Fruit), n);
    // Where the slices lie on a whole fruit.
    std::vector<eng::RectTransform*> slices;
    std::vector<float> whole;
    for (int j = 1; j <= n + 1; ++j) {
      eng::Transform* t = s.Fruit->transform().Find("Slice" + std::to_string(j));
      ASSERT_NE(t, nullptr) << j;
      slices.push_back(t->gameObject()->GetComponent<eng::RectTransform>());
      whole.push_back(slices.back()->anchoredPosition.x);
    }
    auto sprite = [&](int j) {
      return std::string(slices[static_cast<size_t>(j)]->gameObject()->GetComponent<eng::Image>()->spriteName());
    };
    auto peel = [&](int j) { return "fruit_" + Nn(flavor) + "_slice_" + std::to_string(j + 1); };
    std::vector<std::pair<int, int>> seen, expected;  // (fruit, cut)
    for (int fr = 1; fr <= kFruits[flavor - 1]; ++fr)
      for (int c = 1; c <= n; ++c) expected.push_back({fr, c});
    int juice = 0;
    while (Active() == "CutFruit" && s.cutsMade() < static_cast<int>(expected.size())) {
      ASSERT_TRUE(UntilReady()) << "after " << s.cutsMade() << " cuts";
      const std::pair<int, int> at{s.fruitNo, s.cutNo};
      {
        // The knife raised over its line leaves the title readable.
        const eng::Rect knife = s.knife->GetComponent<eng::RectTransform>()->ScreenRect();
        const eng::Rect title = Obj("Canvas/TextTitle")->GetComponent<eng::RectTransform>()->ScreenRect();
        EXPECT_LE(knife.Intersect(title).height, 0.0f) << "the knife covers the title before cut " << at.second;
      }
      if (at.second == 1) {
        for (int j = 0; j <= n; ++j)
          EXPECT_NEAR(slices[static_cast<size_t>(j)]->anchoredPosition.x, whole[static_cast<size_t>(j)], 0.5f)
              << "fruit " << at.first << " arrives whole";
        for (int j = 0; j <= n; ++j)
          EXPECT_EQ(sprite(j), peel(j)) << "fruit " << at.first << " arrives in its peel";
      }
      const int before = s.cutsMade();
      const int64_t drops = s.psJuice->emittedCount();
      SwipeDown();
      ASSERT_TRUE(RunUntil([&] { return s.cutsMade() > before; }, 1.0)) << "the swipe cut nothing";
      seen.push_back(at);
      juice += s.psJuice->emittedCount() > drops ? 1 : 0;
      RunFor(0.3);  // the cut's clip
      const int k = at.second;
      EXPECT_EQ(s.animFruit->currentStateName(), "cut" + std::to_string(k));
      for (int j = 0; j <= n; ++j) {
        const float moved = whole[static_cast<size_t>(j)] - slices[static_cast<size_t>(j)]->anchoredPosition.x;
        if (j < k) {
          EXPECT_GT(moved, 10.0f) << "slice " << j + 1 << " is cut off after cut " << k;
          EXPECT_EQ(sprite(j), peel(j) + "_in") << "a freed slice shows the fruit's inside";
        } else {
          EXPECT_NEAR(moved, 0.0f, 0.5f) << "slice " << j + 1 << " is still on the fruit after cut " << k;
          EXPECT_EQ(sprite(j), peel(j)) << "slice " << j + 1 << " is still in its peel after cut " << k;
        }
      }
      eng::Transform* edge = slices[static_cast<size_t>(k - 1)]->transform().Find("EdgeR");
      ASSERT_NE(edge, nullptr);
      EXPECT_TRUE(edge->gameObject()->activeSelf()) << "the cut face shows";
    }
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(juice, static_cast<int>(expected.size())) << "a splash per cut";
    EXPECT_EQ(s.fruitNo, kFruits[flavor - 1]);
    ASSERT_TRUE(RunUntil([&] { return Active() == "MixSlush"; }, 8.0)) << "the scene moves on";
    EXPECT_EQ(loaded_.size() >= 2 ? loaded_[loaded_.size() - 2] : "", "TransitionScene")
        << "through the transition";
  }
}

// [SECTION] The home pop-up

TEST_F(CutFruitTest, TheHomePopUpFreezesGameTimeAndARepeatedOpeningCancelsThePendingRestore) {
  Open(2);
  EXPECT_TRUE(BlockClicks::Instance()->IsBlocking()) << "nothing is touched while the scene sets up";
  ASSERT_TRUE(UntilReady());
  EXPECT_FALSE(BlockClicks::Instance()->IsBlocking());
  // Both lines of the first fruit; then it flies off and the next one comes.
  for (int cut = 1; cut <= 2; ++cut) {
    ASSERT_TRUE(UntilReady());
    SwipeDown();
    ASSERT_TRUE(RunUntil([&] { return Scene().cutsMade() == cut; }, 1.0));
  }
  const eng::Vec3 board = Scene().fruitCutPosition->position();
  ASSERT_TRUE(RunUntil([&] { return Dist(Scene().Fruit->transform().position(), board) > 1.0f; }, 3.0));
  Tap("Canvas/ButtonHome");
  Frames(2);
  EXPECT_EQ(engine_->time().timeScale, 0.0f);
  EXPECT_EQ(MenuManager::activeMenu, "PopUpAreYouSure");
  const eng::Vec3 fruitAt = Scene().Fruit->transform().position();
  const double gameAt = engine_->time().time;
  RunFor(3.0);
  EXPECT_EQ(engine_->time().time, gameAt) << "game time stands still under the pop-up";
  EXPECT_EQ(Dist(Scene().Fruit->transform().position(), fruitAt), 0.0f) << "the fruit hangs where it was";

  // "No", then the home button again before the 1 s restore is due.
  Tap(std::string(kPopup) + "/AnimationHolder/Body/ButtonNo");
  RunFor(0.6);
  EXPECT_EQ(engine_->time().timeScale, 0.0f) << "the restore waits a real second";
  Tap("Canvas/ButtonHome");
  RunFor(2.0);
  EXPECT_EQ(engine_->time().timeScale, 0.0f) << "the restore from the first No was cancelled";
  EXPECT_EQ(engine_->time().time, gameAt);
  EXPECT_EQ(MenuManager::activeMenu, "PopUpAreYouSure");

  Tap(std::string(kPopup) + "/AnimationHolder/Body/ButtonNo");
  RunFor(1.2);
  EXPECT_EQ(engine_->time().timeScale, 1.0f);
  EXPECT_EQ(EscapeButtonManager::PeekEscapeButonFunction(), "ButtonHomeClicked");
  ASSERT_TRUE(UntilReady()) << "the scene goes on after No";

  Tap("Canvas/ButtonHome");
  RunFor(0.7);
  Tap(std::string(kPopup) + "/AnimationHolder/Body/ButtonYes");
  EXPECT_TRUE(RunUntil([&] { return Active() == "HomeScene"; }, 5.0));
}

// [SECTION] Bad content and stray fingers

// The fruit of flavour 1 in the scene file.
nlohmann::json& Fruit01(nlohmann::json& scene) {
  for (auto& root : scene["objects"])
    if (root.value("name", "") == "Canvas")
      for (auto& c : root["children"])
        if (c.value("name", "") == "Fruits") return c["children"][0];
  throw std::runtime_error("no Canvas/Fruits in CutFruit.json");
}

TEST_F(CutFruitTest, BadFruitContentIsReportedOnceAndTheSceneMovesOn) {
  struct Case {
    const char* name;
    std::function<void(nlohmann::json&)> edit;
    const char* says;
    bool stillCut = false;  // the lines can still be cut (all of them, every fruit)
  };
  const Case cases[] = {
      {"no cut line", [](nlohmann::json& j) {
         auto& kids = Fruit01(j)["children"];
         kids.erase(kids.begin() + 1, kids.end());
       }, "has no cut line"},
      {"a missing end point", [](nlohmann::json& j) {
         for (auto& c : Fruit01(j)["children"])
           if (c["name"] == "KnifeEndPos2") c["name"] = "KnifeEnd2";
       }, "lacks \"KnifeEndPos2\""},
      {"a missing cut state", [](nlohmann::json& j) {
         for (auto& comp : Fruit01(j)["components"])
           if (comp["type"] == "Animator") comp["controller"] = "fruit_02";  // cut1 and cut2 only
       }, "lacks the animation state \"cut3\"", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    eng::LogCapture log;
    Open(1, c.edit);
    if (c.stillCut) {
      for (int cut = 1; cut <= kCuts[0] * kFruits[0]; ++cut) {
        ASSERT_TRUE(UntilReady()) << cut;
        SwipeDown();
        ASSERT_TRUE(RunUntil([&] { return Scene().cutsMade() == cut; }, 1.0)) << cut;
      }
    }
    ASSERT_TRUE(RunUntil([&] { return Active() == "MixSlush"; }, 8.0)) << "never stuck";
    EXPECT_EQ(log.Errors(), 1) << log.Text();
    EXPECT_TRUE(log.Contains("Canvas/Fruits/Fruit01")) << log.Text();
    EXPECT_TRUE(log.Contains(c.says)) << log.Text();
  }
}

TEST_F(CutFruitTest, NoFlavourChosenCutsTheFirstFruitWithOneLine) {
  eng::LogCapture log;
  Open(-1);
  ASSERT_TRUE(UntilReady());
  EXPECT_EQ(Scene().Fruit->name(), "Fruit01");
  EXPECT_EQ(log.Count(eng::LogLevel::Warning), 1) << log.Text();
  EXPECT_EQ(log.Errors(), 0) << log.Text();
  SwipeDown();
  EXPECT_TRUE(RunUntil([&] { return Scene().cutsMade() == 1; }, 1.0));
}

TEST_F(CutFruitTest, ASecondFingerOrADragCutOffNeverLeavesTheKnifeStuck) {
  Open(8);
  ASSERT_TRUE(UntilReady());
  CutFruitScene& s = Scene();
  const eng::Vec3 start = s.startPos;
  // Finger 0 takes the knife part way down and stays.
  Swipe(ViewPx(0.5f, 0.58f), ViewPx(0.5f, 0.53f), 10, false, 0);
  const eng::Vec3 target = s.knifeCurrentPos;
  EXPECT_LT(target.y, start.y - 0.3f);
  // Finger 1 swipes all over: the knife keeps following finger 0 only.
  Swipe(ViewPx(0.3f, 0.6f), ViewPx(0.7f, 0.05f), 12, true, 1);
  EXPECT_EQ(s.knifeCurrentPos.y, target.y);
  EXPECT_EQ(s.cutsMade(), 0);
  // Finger 0 slides off the bottom of the screen and the touch is cut off.
  for (int i = 1; i <= 6; ++i) {
    eng::ui::QueuePointerEvent({eng::ui::RawPointerKind::Move, 0, eng::PointerButton::Left,
                                eng::Vec2::Lerp(ViewPx(0.5f, 0.53f), ViewPx(0.5f, -0.2f), i / 6.0f)});
    Frames(1);
  }
  eng::ui::CancelPointers();
  RunFor(1.0);
  EXPECT_FALSE(s.knife->GetComponent<Knife>()->bDrag) << "the cut-off drag let go";
  EXPECT_EQ(s.cutsMade(), 1) << "the knife went on to the end the finger asked for";
  // The next line takes a fresh swipe as usual.
  ASSERT_TRUE(UntilReady());
  SwipeDown();
  EXPECT_TRUE(RunUntil([&] { return s.cutsMade() == 2; }, 1.0));
}

}  // namespace
}  // namespace cutfruittest
