// Pointer-event dispatch: press, click, drag (stealing the press), drop,
// the drag threshold, disabled handlers, double clicks, multi-touch and the
// per-frame input flags.
#include "tests/ui/ui_fixture.h"

namespace eng::uitest {
namespace {

// Feeds pointer input to nested objects whose recorders write "tag:event" entries to a shared log,
// and compares that log with the expected order. B takes clicks and lies in S, which takes drags,
// which lies in P, which takes clicks again, so one press can find different handlers on the way
// up. O stands apart and takes clicks and drops, while Back fills the canvas with an image and no
// recorder. Input calls are followed by Frame, which delivers them, before a test reads the log,
// the pointer data or the input flags.
class Events : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // The strings are built from the inside out, since each parent's text contains its child's.
    std::string b = UiObject("B", R"("sizeDelta": [200, 200])", R"({"type": "Image"}, {"type": "ClickRecorder", "tag": "B"})");
    std::string s = UiObject("S", R"("sizeDelta": [500, 500])", R"({"type": "Image"}, {"type": "DragRecorder", "tag": "S"})", b);
    std::string p = UiObject("P", R"("sizeDelta": [600, 600])", R"({"type": "Image"}, {"type": "ClickRecorder", "tag": "P"})", s);
    // O spans 200 units around y -700 and P 600 units around the middle, so a point on O is never
    // over the nested group.
    std::string o = UiObject("O", R"("anchoredPosition": [0, -700], "sizeDelta": [200, 200])",
                             R"({"type": "Image"}, {"type": "ClickRecorder", "tag": "O"}, {"type": "DropRecorder", "tag": "O"})");
    std::string back = UiObject("Back", R"("anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0])", R"({"type": "Image"})");
    // Back comes first among the siblings so that it lies behind the others. Placed last, it would
    // cover them and take their hits.
    ASSERT_TRUE(Load(CanvasScene(back + "," + p + "," + o)));
  }
};

// One input action, aimed at the target's centre plus the offset dx, dy. A zero offset is the
// centre itself.
struct Step {
  enum Kind { Down, Move, Up, DownUpSameFrame, Cancel } kind;
  const char* target;
  float dx = 0, dy = 0;
};

// One gesture with the log it must leave. The threshold is the distance the pointer may move
// before a press turns into a drag.
struct OrderCase {
  const char* what;
  std::vector<Step> steps;
  const char* expected;
  float threshold = 10.0f;
  bool disableB = false;
};

TEST_F(Events, DispatchOrder) {
  // In the stealing case the move to 5 stays under the threshold of 10 and logs nothing. The move
  // to 30 gives S:begin, B:up and the first S:drag in one frame, the move to 40 gives the second
  // S:drag, and the release gives only S:end because B has already lost its press.
  const OrderCase cases[] = {
      {"a tap clicks the press target",
       {{Step::Down, "B"}, {Step::Up, "B"}},
       "B:down S:potential B:up B:click"},
      {"a move below the threshold still clicks",
       {{Step::Down, "B"}, {Step::Move, "B", 6, 0}, {Step::Up, "B", 6, 0}},
       "B:down S:potential B:up B:click"},
      {"the drag steals the press: pointer-up at once, no click",
       {{Step::Down, "B"}, {Step::Move, "B", 5, 0}, {Step::Move, "B", 30, 0}, {Step::Move, "B", 40, 0}, {Step::Up, "B", 40, 0}},
       "B:down S:potential S:begin B:up S:drag S:drag S:end"},
      {"a larger threshold keeps the click",
       {{Step::Down, "B"}, {Step::Move, "B", 30, 0}, {Step::Up, "B", 30, 0}},
       "B:down S:potential B:up B:click", 50.0f},
      {"release over a drop handler drops there",
       {{Step::Down, "B"}, {Step::Move, "B", 0, -40}, {Step::Move, "O"}, {Step::Up, "O"}},
       "B:down S:potential S:begin B:up S:drag S:drag O:drop S:end"},
      {"release away from the press target: pointer-up, no click",
       {{Step::Down, "O"}, {Step::Up, "Back"}},
       "O:down O:up"},
      {"a disabled handler is skipped: the parent handles the press",
       {{Step::Down, "B"}, {Step::Up, "B"}},
       "P:down S:potential P:up P:click", 10.0f, true},
      {"a cancelled press (focus lost): pointer-up, no click",
       {{Step::Down, "B"}, {Step::Cancel, "B"}},
       "B:down S:potential B:up"},
      {"a cancelled drag ends where it is, without a drop",
       {{Step::Down, "B"}, {Step::Move, "B", 0, -40}, {Step::Move, "O"}, {Step::Cancel, "O"}, {Step::Up, "O"}},
       "B:down S:potential S:begin B:up S:drag S:drag S:end"},
      {"down and up within one frame still press and click",
       {{Step::DownUpSameFrame, "B"}},
       "B:down S:potential B:up B:click"},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The fixture is rebuilt by hand for each case, so no press, log entry or disabled recorder
    // carries over from the one before.
    TearDown();
    SetUp();
    // The threshold is written after SetUp and for every case, so the 50 of one case does not
    // reach the next.
    ui::Settings().dragThreshold = c.threshold;
    // Only the recorder is disabled. B's image still takes the hit, and the press passes S, which
    // handles drags alone, and ends at P.
    if (c.disableB) Get<ClickRecorder>("Canvas/P/S/B")->SetEnabled(false);
    for (const Step& st : c.steps) {
      // O and Back sit directly under the canvas. Any other target name resolves to B, so a new
      // target needs its own path here.
      std::string path = std::string(st.target) == "O" || std::string(st.target) == "Back"
                             ? std::string("Canvas/") + st.target
                             : "Canvas/P/S/B";
      Vec2 p = Center(path) + Vec2{st.dx, st.dy};
      switch (st.kind) {
        case Step::Down: ui::PointerDown(p); break;
        case Step::Move: ui::PointerMove(p); break;
        case Step::Up: ui::PointerUp(p); break;
        case Step::DownUpSameFrame: ui::PointerDown(p); ui::PointerUp(p); break;
        // Cancelling takes no position, so the step's target has no effect. An Up that follows
        // finds no press left and logs nothing.
        case Step::Cancel: ui::CancelPointers(); break;
      }
      // Each step gets its own frame. DownUpSameFrame differs from a Down and an Up step only in
      // that both events wait for the same frame.
      Frame();
    }
    EXPECT_EQ(Joined(), c.expected);
  }
}

TEST_F(Events, PointerDataDuringADrag) {
  Vec2 b = Center("Canvas/P/S/B");
  ui::PointerDown(b);
  Frame();
  PointerEventData* e = ui::PrimaryPointer();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->pointerPress(), Obj("Canvas/P/S/B"));
  // The drag target is chosen at the press, before anything has moved, while dragging stays false
  // until the threshold is passed.
  EXPECT_EQ(e->pointerDrag(), Obj("Canvas/P/S"));
  EXPECT_EQ(e->pointerPressRaw(), Obj("Canvas/P/S/B"));
  EXPECT_FALSE(e->dragging);
  ui::PointerMove(b + Vec2{0, 30});
  Frame();
  // The same object stays current while the pointer is down.
  EXPECT_EQ(ui::PrimaryPointer(), e);
  EXPECT_TRUE(e->dragging);
  EXPECT_TRUE(Get<ClickRecorder>("Canvas/P/S/B")->sawDraggingAtUp) << "dragging is set before the early pointer-up";
  // The drag has taken the press away from B, so this is null although the pointer is still down.
  EXPECT_EQ(e->pointerPress(), nullptr);
  EXPECT_EQ(e->pressPosition, b);
  // The delta is the movement of this frame, here the whole 30, while the press position stays
  // where the pointer went down.
  EXPECT_EQ(e->delta, (Vec2{0, 30}));
  EXPECT_TRUE(e->isPrimary);
  ui::PointerUp(b + Vec2{0, 30});
  Frame();
  // The same pointer data is read after the release, so it has to outlive the frame that ends the
  // drag.
  EXPECT_FALSE(e->dragging);
  EXPECT_EQ(e->pointerDrag(), nullptr);
}

TEST_F(Events, DoubleClickCountsUp) {
  Vec2 b = Center("Canvas/P/S/B");
  Tap(b);
  Tap(b);
  for (int i = 0; i < 30; ++i) Frame();  // half a second: the next one starts again
  Tap(b);
  // The second tap follows at once and logs click2. The third comes after the pause and counts
  // from one again, hence a plain click.
  EXPECT_EQ(Joined(),
            "B:down S:potential B:up B:click B:down S:potential B:up B:click2 B:down S:potential B:up B:click");
}

TEST_F(Events, MultiTouchSwitch) {
  for (bool multi : {true, false}) {
    SCOPED_TRACE(multi ? "multi-touch on" : "multi-touch off");
    TearDown();
    SetUp();
    // This has to follow SetUp and come before the first finger goes down, so that the whole
    // gesture runs under one setting.
    ui::Settings().multiTouchEnabled = multi;
    Vec2 b = Center("Canvas/P/S/B"), o = Center("Canvas/O");
    ui::QueuePointerEvent({ui::RawPointerKind::Down, 7, PointerButton::Left, b});
    Frame();
    // The second finger lands on O while the first still holds B. With multi-touch off both its
    // down and its up are dropped, so O logs nothing and the count stays at 1.
    ui::QueuePointerEvent({ui::RawPointerKind::Down, 9, PointerButton::Left, o});
    Frame();
    EXPECT_EQ(ui::Input().touchCount, multi ? 2 : 1);
    ui::QueuePointerEvent({ui::RawPointerKind::Up, 9, PointerButton::Left, o});
    Frame();
    EXPECT_TRUE(ui::Input().pointerDown) << "the first finger is still the primary pointer";
    ui::QueuePointerEvent({ui::RawPointerKind::Up, 7, PointerButton::Left, b});
    Frame();
    EXPECT_EQ(Joined(), multi ? "B:down S:potential O:down O:up O:click B:up B:click" : "B:down S:potential B:up B:click");
    EXPECT_EQ(ui::Input().touchCount, 0);
  }
}

TEST_F(Events, PerFrameFlags) {
  struct Expect { bool down, wentDown, wentUp, back, secondaryWentDown; };
  Vec2 p = Center("Canvas/O");
  // The entries run as consecutive frames and build on each other: the empty one after the first
  // press shows that wentDown lasts a single frame while pointerDown holds.
  std::vector<std::pair<std::function<void()>, Expect>> frames = {
      {[&] { ui::PointerDown(p); }, {true, true, false, false, false}},
      {[] {}, {true, false, false, false, false}},
      {[&] { ui::PointerUp(p); }, {false, false, true, false, false}},
      {[] {}, {false, false, false, false, false}},
      {[] { ui::QueueBackKey(); }, {false, false, false, true, false}},
      {[] {}, {false, false, false, false, false}},
      {[&] { ui::PointerDown(p, PointerButton::Right); }, {false, false, false, false, true}},
      {[&] { ui::PointerDown(p); ui::PointerUp(p); }, {false, true, true, false, false}},
  };
  int i = 0;
  for (auto& [act, e] : frames) {
    SCOPED_TRACE("frame " + std::to_string(i++));
    act();
    Frame();
    const ui::InputState& st = ui::Input();
    // In the last entry press and release share a frame, so pointerDown is already false here
    // while both wentDown and wentUp are true.
    EXPECT_EQ(st.pointerDown, e.down);
    EXPECT_EQ(st.wentDown, e.wentDown);
    EXPECT_EQ(st.wentUp, e.wentUp);
    EXPECT_EQ(st.backKeyDown, e.back);
    EXPECT_EQ(st.secondaryWentDown, e.secondaryWentDown);
  }
  // The right button pressed O through its own pointer (the recorder does
  // not filter buttons); the left tap within 0.3 s of the first is a double.
  EXPECT_EQ(Joined(), "O:down O:up O:click O:down O:down O:up O:click2");
}

}  // namespace
}  // namespace eng::uitest
