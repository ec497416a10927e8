// Scroll view motion over simulated frames at 30 and 144 Hz: drag velocity,
// inertia, the rubber band while dragging past an end, the elastic pull-back,
// clamping and the normalized position.
#include <cmath>

#include "engine/ui/scroll_rect.h"
#include "tests/ui/ui_fixture.h"

namespace eng::uitest {
namespace {

class Scroll : public UiTest {
 protected:
  void Build(const char* movement = "elastic", float contentWidth = 3000) {
    std::string content = UiObject("Content", R"("anchorMin": [0, 0.5], "anchorMax": [0, 0.5], "pivot": [0, 0.5], "sizeDelta": [)" +
                                                  std::to_string(contentWidth) + ", 200]");
    std::string view = UiObject("View", R"("sizeDelta": [1000, 200])",
                                R"({"type": "Image"}, {"type": "RectMask"}, {"type": "ScrollRect", "content": "Canvas/View/Content", "vertical": false, "movementType": ")" +
                                    std::string(movement) + R"("}, {"type": "DragRecorder", "tag": "V"})",
                                content);
    ASSERT_TRUE(Load(CanvasScene(view)));
    scroll_ = Get<ScrollRect>("Canvas/View");
    content_ = Get<RectTransform>("Canvas/View/Content");
  }
  float X() const { return content_->anchoredPosition.x; }

  // Drags from the view's centre at `speed` px/s for `seconds`, then holds
  // still for `hold` seconds; the pointer stays down.
  void Drag(double hz, float speed, double seconds, double hold = 0.0) {
    double dt = 1.0 / hz;
    Vec2 p = Center("Canvas/View");
    ui::PointerDown(p);
    Frame(dt);
    p.x += 20;  // past the threshold: the drag begins here
    ui::PointerMove(p);
    Frame(dt);
    int n = static_cast<int>(std::lround(seconds * hz));
    for (int i = 0; i < n; ++i) {
      p.x += speed * static_cast<float>(dt);
      ui::PointerMove(p);
      Frame(dt);
    }
    for (int i = 0; i < static_cast<int>(std::lround(hold * hz)); ++i) Frame(dt);
    last_ = p;
  }
  void Release(double hz) {
    ui::PointerUp(last_);
    Frame(1.0 / hz);
  }

  ScrollRect* scroll_ = nullptr;
  RectTransform* content_ = nullptr;
  Vec2 last_;
};

TEST_F(Scroll, InertiaDecaysByTheDecelerationRate) {
  double travel[2];
  int k = 0;
  for (double hz : {30.0, 144.0}) {
    SCOPED_TRACE(std::to_string(hz) + " Hz");
    TearDown();
    SetUp();
    Build();
    Drag(hz, -1500.0f, 0.3);
    // While dragging, velocity = lerp(velocity, displacement / dt, 10 dt)
    // converges on the pointer's speed.
    EXPECT_NEAR(scroll_->velocity().x, -1500.0f, 1500.0f * 0.06f);
    float atRelease = X();
    Release(hz);
    float dt = static_cast<float>(1.0 / hz);
    for (int i = 0; i < static_cast<int>(hz * 0.8); ++i) {
      float before = scroll_->velocity().x;
      Frame(dt);
      float after = scroll_->velocity().x;
      if (after == 0.0f) break;
      ASSERT_NEAR(after / before, std::pow(0.135f, dt), 1e-4f) << "frame " << i;
    }
    for (int i = 0; i < static_cast<int>(hz * 5); ++i) Frame(dt);
    EXPECT_EQ(scroll_->velocity().x, 0.0f) << "below 1 unit/s the motion stops";
    travel[k++] = X() - atRelease;
    EXPECT_EQ(Joined().substr(0, 18), "V:potential V:begi") << "the drag reaches other handlers on the object";
    EXPECT_NE(Joined().find("V:end"), std::string::npos);
  }
  // The coast after release is v / ln(1 / 0.135), about 750 units, at
  // either frame rate.
  EXPECT_NEAR(travel[0], -1500.0f / std::log(1.0f / 0.135f), 60.0f);
  EXPECT_NEAR(travel[0], travel[1], 0.04f * std::fabs(travel[0]));
}

TEST_F(Scroll, RubberBandAndElasticPullBack) {
  std::vector<float> traces[2];
  int k = 0;
  for (double hz : {30.0, 144.0}) {
    SCOPED_TRACE(std::to_string(hz) + " Hz");
    TearDown();
    SetUp();
    Build();
    // 300 units past the left end while held: the rubber band shows
    // (1 - 1 / (300 * 0.55 / 1000 + 1)) * 1000 of it.
    Drag(hz, 1000.0f, 0.3, 0.3);
    float over = last_.x - 20.0f - Center("Canvas/View").x;  // pointer travel since the drag began
    float expected = (1.0f - 1.0f / (over * 0.55f / 1000.0f + 1.0f)) * 1000.0f;
    EXPECT_NEAR(X(), expected, 0.5f);
    Release(hz);
    float prev = X();
    for (int i = 0; i < static_cast<int>(hz * 1.5); ++i) {
      Frame(1.0 / hz);
      EXPECT_LE(X(), prev + 1e-3f) << "pulls back without bouncing";
      EXPECT_GE(X(), -0.01f) << "never past the end";
      prev = X();
      // 1/6 s and 1/3 s after the release frame began: whole frames at both rates.
      if (i + 1 == static_cast<int>(std::lround(hz / 6)) - 1 || i + 1 == static_cast<int>(std::lround(hz / 3)) - 1)
        traces[k].push_back(X());
    }
    // The spring's velocity drops to 0 below 1 unit/s, so the last fraction
    // of a unit closes slowly.
    EXPECT_NEAR(X(), 0.0f, 0.05f);
    EXPECT_EQ(scroll_->velocity().x, 0.0f);
    ++k;
  }
  ASSERT_EQ(traces[0].size(), 2u);
  ASSERT_EQ(traces[1].size(), 2u);
  for (int i = 0; i < 2; ++i) EXPECT_NEAR(traces[0][i], traces[1][i], 6.0f) << "same spring at both rates";
}

TEST_F(Scroll, ClampedNeverLeavesTheEnds) {
  Build("clamped");
  Drag(60, 1000.0f, 0.3, 0.1);
  EXPECT_NEAR(X(), 0.0f, 1e-3f);
  Release(60);
  Drag(60, -20000.0f, 0.3);
  EXPECT_NEAR(X(), -2000.0f, 1e-2f);
  Release(60);
  for (int i = 0; i < 60; ++i) Frame(1.0 / 60);
  EXPECT_NEAR(X(), -2000.0f, 1e-2f);
  EXPECT_NEAR(scroll_->horizontalNormalizedPosition(), 1.0f, 1e-5f);
}

TEST_F(Scroll, NormalizedPosition) {
  Build();
  EXPECT_NEAR(scroll_->horizontalNormalizedPosition(), 0.0f, 1e-6f);
  scroll_->SetVelocity({-500, 0});
  scroll_->SetHorizontalNormalizedPosition(0.5f);
  EXPECT_EQ(scroll_->velocity().x, 0.0f) << "setting the position zeroes that axis's velocity";
  EXPECT_NEAR(X(), -1000.0f, 1e-3f);
  EXPECT_NEAR(scroll_->horizontalNormalizedPosition(), 0.5f, 1e-5f);
  Frame();
  EXPECT_NEAR(X(), -1000.0f, 1e-3f) << "and it stays put";
  scroll_->SetHorizontalNormalizedPosition(1.0f);
  EXPECT_NEAR(X(), -2000.0f, 1e-3f);

  TearDown();
  SetUp();
  Build("elastic", 500.0f);
  EXPECT_EQ(scroll_->horizontalNormalizedPosition(), 0.0f) << "content not larger than the view reads 0";
  Drag(60, -600.0f, 0.3);
  Release(60);
  for (int i = 0; i < 120; ++i) Frame(1.0 / 60);
  EXPECT_NEAR(X(), 0.0f, 0.01f) << "a short content springs back to its pivot side";
}

}  // namespace
}  // namespace eng::uitest

namespace eng::uitest {
namespace {

// The vertical axis: content hangs from the view's top; normalized 0 is the
// bottom end, so a fresh list reads 1.
TEST_F(UiTest, VerticalScrollView) {
  std::string content = UiObject("Content", R"("anchorMin": [0.5, 1], "anchorMax": [0.5, 1], "pivot": [0.5, 1], "sizeDelta": [200, 3000])");
  ASSERT_TRUE(Load(CanvasScene(UiObject("View", R"("sizeDelta": [200, 1000])",
                                        R"({"type": "Image"}, {"type": "ScrollRect", "content": "Canvas/View/Content", "horizontal": false})",
                                        content))));
  auto* scroll = Get<ScrollRect>("Canvas/View");
  auto* rt = Get<RectTransform>("Canvas/View/Content");
  EXPECT_NEAR(scroll->verticalNormalizedPosition(), 1.0f, 1e-5f);
  scroll->SetVerticalNormalizedPosition(0.0f);
  EXPECT_NEAR(rt->anchoredPosition.y, 2000.0f, 1e-3f);
  scroll->SetVerticalNormalizedPosition(1.0f);
  // Dragged down past the top end, then let go: it springs back; sideways
  // pointer motion is ignored.
  Vec2 p = Center("Canvas/View");
  ui::PointerDown(p);
  Frame();
  for (int i = 0; i < 10; ++i) {
    p += Vec2{7, -30};
    ui::PointerMove(p);
    Frame();
  }
  EXPECT_LT(rt->anchoredPosition.y, -50.0f);
  EXPECT_EQ(rt->anchoredPosition.x, 0.0f);
  ui::PointerUp(p);
  for (int i = 0; i < 90; ++i) Frame();
  EXPECT_NEAR(rt->anchoredPosition.y, 0.0f, 0.05f);
  // A fling upwards coasts towards the bottom end.
  p = Center("Canvas/View");
  ui::PointerDown(p);
  Frame();
  for (int i = 0; i < 6; ++i) {
    p.y += 25;
    ui::PointerMove(p);
    Frame();
  }
  ui::PointerUp(p);
  Frame();
  float released = rt->anchoredPosition.y;
  EXPECT_GT(scroll->velocity().y, 500.0f);
  for (int i = 0; i < 60; ++i) Frame();
  EXPECT_GT(rt->anchoredPosition.y, released + 100.0f);
}

}  // namespace
}  // namespace eng::uitest

namespace eng::uitest {
namespace {

// Scroll views move in real time: a paused game (time scale 0, a pop-up
// open) still scrolls and coasts.
TEST_F(Scroll, MovesWhileTheGameIsPaused) {
  Build();
  engine_->SetTimeScale(0.0f);
  Frame();
  Drag(60, -1500.0f, 0.2);
  Release(60);
  float released = X();
  EXPECT_LT(released, -100.0f) << "the drag moved it";
  for (int i = 0; i < 30; ++i) Frame(1.0 / 60);
  EXPECT_LT(X(), released - 100.0f) << "and inertia goes on";
}

}  // namespace
}  // namespace eng::uitest
