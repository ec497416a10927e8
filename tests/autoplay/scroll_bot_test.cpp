// The plan steps for picking a container by --seed and bringing it into
// place: "choose" picks by the seed alone and fills ${name} in later steps;
// "scrollTo" swipes a scroll view like a finger until the target stands at
// its centre, never pressing what stands there, and fails with a line that
// says how far off the target still is when it cannot get there.
#include <cmath>

#include "app/autoplay_screen.h"
#include "engine/content/scene_loader.h"
#include "engine/ui/rect_transform.h"
#include "tests/autoplay/bot_fixture.h"

namespace bottest {
namespace {

using Outcome = autoplay::Driver::Outcome;

// A row of ten 300-unit items in a 900-unit scroll view (three show at once);
// the content's padding of 300 units at each end lets every item reach the
// centre, as the flavour row's does. "Middle" records touches at the view's
// centre, above the row, to catch a swipe that presses what stands there.
std::string RowScene() {
  std::string items;
  for (int i = 1; i <= 10; ++i) {
    char name[16];  // "Item" and any int
    std::snprintf(name, sizeof name, "Item%02d", i);
    items += std::string(i > 1 ? "," : "") + R"({"name": ")" + name +
             R"(", "components": [{"type": "RectTransform", "anchorMin": [0, 0.5], "anchorMax": [0, 0.5],
                  "anchoredPosition": [)" + std::to_string(300 + 150 + 300 * (i - 1)) + R"(, 0], "sizeDelta": [280, 280]},
                  {"type": "Image", "color": "#88CC88"}]})";
  }
  return R"({"objects": [{"name": "Canvas", "components": [{"type": "RectTransform"}, {"type": "Canvas"}],
    "children": [
      {"name": "Row", "components": [
          {"type": "RectTransform", "anchoredPosition": [0, 300], "sizeDelta": [900, 300]},
          {"type": "ScrollRect", "content": "Canvas/Row/Content", "horizontal": true, "vertical": false,
           "movementType": "elastic", "inertia": true},
          {"type": "Image", "color": "#00000000"}],
       "children": [{"name": "Content", "components": [
          {"type": "RectTransform", "anchorMin": [0, 0.5], "anchorMax": [0, 0.5], "pivot": [0, 0.5],
           "sizeDelta": [3600, 300]}], "children": [)" + items + R"(]}]},
      {"name": "Middle", "components": [
          {"type": "RectTransform", "anchoredPosition": [0, 700], "sizeDelta": [100, 100]},
          {"type": "Image", "color": "#FF0000"}, {"type": "Recorder", "tag": "middle"}]}
    ]}]})";
}

class ScrollBotTest : public BotTest {
 protected:
  void SetUp() override {
    BotTest::SetUp();
    std::vector<std::unique_ptr<eng::GameObject>> roots;
    ASSERT_TRUE(eng::BuildSceneFromText("row.json", RowScene(), roots));
    engine_->SetSceneNow("row", std::move(roots));
    eng::ui::RefreshUi();
    Frame();
  }
  float OffCentre(const std::string& item) {
    eng::Rect row = ScreenRect("Canvas/Row"), it = ScreenRect("Canvas/Row/Content/" + item);
    return it.center().x - row.center().x;
  }
};

const char* kChoose =
    R"({"do": "choose", "name": "pick", "from": ["Item01", "Item02", "Item03", "Item04", "Item05", "Item06",
        "Item07", "Item08", "Item09", "Item10"]})";

TEST_F(ScrollBotTest, TheSeedPicksTheItemAndTheSwipesBringItToTheCentre) {
  struct Case { uint64_t seed; const char* item; };
  const Case cases[] = {{0, "Item01"}, {4, "Item05"}, {19, "Item10"}, {12, "Item03"}};
  for (const Case& c : cases) {
    if (&c != cases) {
      TearDown();
      SetUp();
    }
    eng::LogCapture log;
    auto* bot = StartPlan(std::string(R"({"steps": [)") + kChoose + R"(,
        {"do": "log", "text": "picked ${pick}"},
        {"do": "scrollTo", "target": "Canvas/Row/Content/${pick}", "view": "Canvas/Row", "seconds": 0.5}]})",
                          c.seed);
    Run(30);
    ASSERT_EQ(bot->outcome(), Outcome::Passed) << c.item << ": " << bot->failure() << "\n" << log.Text();
    EXPECT_TRUE(log.Contains(std::string("autoplay: chose pick = ") + c.item)) << log.Text();
    EXPECT_TRUE(log.Contains(std::string("autoplay: picked ") + c.item)) << log.Text();
    EXPECT_LE(std::abs(OffCentre(c.item)), 28.0f) << c.item << " stands at the view's centre";
    EXPECT_TRUE(Of("middle", "down").empty()) << "the swipes stay on the row";
  }
}

TEST_F(ScrollBotTest, ATargetThatCannotReachTheCentreTimesOutSayingHowFarOff) {
  // Without the padding the last item stops short of the centre.
  engine_->FindByPath("Canvas/Row/Content")->GetComponent<eng::RectTransform>()->sizeDelta = {3300, 300};
  eng::LogCapture log;
  auto* bot = StartPlan(
      R"({"steps": [{"do": "scrollTo", "target": "Canvas/Row/Content/Item10", "view": "Canvas/Row", "timeout": 6}]})");
  Run(10);
  ASSERT_EQ(bot->outcome(), Outcome::Failed);
  EXPECT_NE(bot->failure().find("test-plan.json step 1 (scroll Canvas/Row to Canvas/Row/Content/Item10) timed out"),
            std::string::npos)
      << bot->failure();
  EXPECT_NE(bot->failure().find("px from the centre after"), std::string::npos) << bot->failure();
}

// waitVisible with "reachable": a target under a full-screen blocker is
// shown but not yet touchable (a scene that blocks input while it plays its
// opening); the step waits until the blocker goes.
TEST_F(BotTest, WaitVisibleReachableWaitsForTheBlockerToGo) {
  Obj("Canvas/Blocker")->SetActive(true);
  eng::LogCapture log;
  auto* bot = StartPlan(R"({"steps": [{"do": "waitVisible", "target": "Canvas/Play", "reachable": true, "timeout": 5},
                                      {"do": "log", "text": "reached"}]})");
  Run(1.5);
  EXPECT_EQ(bot->outcome(), Outcome::Running) << "covered: still waiting";
  EXPECT_FALSE(log.Contains("autoplay: reached"));
  Obj("Canvas/Blocker")->SetActive(false);
  Run(2);
  EXPECT_EQ(bot->outcome(), Outcome::Passed) << bot->failure();
  EXPECT_TRUE(Of("play", "down").empty()) << "waiting never touches";

  LoadNow("test");
  Obj("Canvas/Blocker")->SetActive(true);
  bot = StartPlan(R"({"steps": [{"do": "waitVisible", "target": "Canvas/Play", "reachable": true, "timeout": 1}]})");
  Run(3);
  ASSERT_EQ(bot->outcome(), Outcome::Failed);
  EXPECT_NE(bot->failure().find("Canvas/Play is covered by Canvas/Blocker"), std::string::npos) << bot->failure();
}

}  // namespace
}  // namespace bottest
