// The press-and-release button, the touch-transparent graphic and the
// animation-event receiver.
#include <gtest/gtest.h>

#include "engine/ui/event_system.h"
#include "engine/ui/rect_transform.h"
#include "game/shell/animation_events.h"
#include "game/shell/velloq_button2.h"
#include "tests/shell/shell_fixture.h"

namespace shelltest {
namespace {

// A drag handler above the button, like a scroll view.
class DragArea : public eng::Component, public eng::IBeginDragHandler, public eng::IDragHandler, public eng::IEndDragHandler {
 public:
  ENG_COMPONENT(DragArea)
  void OnBeginDrag(eng::PointerEventData&) override { Calls().push_back("BeginDrag"); }
  // Left silent, so the expected lists do not depend on how many move events a gesture produces.
  void OnDrag(eng::PointerEventData&) override {}
  void OnEndDrag(eng::PointerEventData&) override { Calls().push_back("EndDrag"); }
};

// Press is a child of Area, so a drag that starts on the button can pass to the area. Glass comes
// after Under, has the same centre and is larger, so it covers it completely. Receiver has a
// parent with a SceneProbe to forward to, while Orphan's parent, the canvas, has none.
const char* kButtons = R"({"objects": [
  {"name": "Main Camera", "position": [0, 0, -10], "components": [{"type": "Camera"}, {"type": "SceneProbe"}]},
  {"name": "Canvas", "components": [{"type": "RectTransform"}, {"type": "Canvas"}], "children": [
    {"name": "Area", "components": [{"type": "RectTransform", "anchoredPosition": [0, 400], "sizeDelta": [1000, 400]},
       {"type": "Image"}, {"type": "DragArea"}], "children": [
      {"name": "Press", "components": [{"type": "RectTransform", "sizeDelta": [300, 300]}, {"type": "Image"},
         {"type": "VelloqButton2",
          "onDown": [{"object": "Main Camera", "component": "SceneProbe", "method": "Down"}],
          "onUp": [{"object": "Main Camera", "component": "SceneProbe", "method": "Up"}],
          "onClick": [{"object": "Main Camera", "component": "SceneProbe", "method": "Clicked"}]}]}]},
    {"name": "Under", "components": [{"type": "RectTransform", "anchoredPosition": [0, -400], "sizeDelta": [300, 300]},
       {"type": "Image"}, {"type": "Button", "onClick": [{"object": "Main Camera", "component": "SceneProbe", "method": "Clicked"}]}]},
    {"name": "Glass", "components": [{"type": "RectTransform", "anchoredPosition": [0, -400], "sizeDelta": [500, 500]},
       {"type": "Image", "color": "#FFFFFF80"}, {"type": "GraphicIgnoreRaycast"}]},
    {"name": "Wall", "components": [{"type": "RectTransform", "anchoredPosition": [300, -400], "sizeDelta": [200, 200]},
       {"type": "Image"}]},
    {"name": "Parent", "components": [{"type": "RectTransform"}, {"type": "SceneProbe"}], "children": [
      {"name": "Receiver", "components": [{"type": "RectTransform"}, {"type": "AnimationEvents"}]}]},
    {"name": "Orphan", "components": [{"type": "RectTransform"}, {"type": "AnimationEvents"}]}]}
]})";

// Opens one scene that holds all the objects under test. Button events, drag events and forwarded
// messages end up in the same Calls() list, so their order can be compared.
class ComponentsTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // The scene text refers to DragArea by name, so the type has to be registered before the scene
    // is opened.
    eng::RegisterComponent<DragArea>();
    AddScene("Buttons", kButtons);
    Open("Buttons");
    Calls().clear();
  }
  eng::Vec2 Center(const char* path) {
    eng::ui::RefreshUi();
    return Obj(path)->GetComponent<eng::RectTransform>()->ScreenRect().center();
  }
  // Press, four equal moves and release, with a frame after each so that every event is handled by
  // itself. Over 150 units the pointer moves 37.5 at a time; with equal end points the gesture is
  // a tap.
  void Gesture(eng::Vec2 from, eng::Vec2 to, eng::PointerButton b = eng::PointerButton::Left) {
    eng::ui::PointerDown(from, b);
    Frames(1);
    for (int i = 1; i <= 4; ++i) {
      eng::ui::PointerMove(from + (to - from) * (static_cast<float>(i) / 4.0f));
      Frames(1);
    }
    eng::ui::PointerUp(to, b);
    Frames(1);
  }
};

TEST_F(ComponentsTest, PressAndReleaseCome) {
  using V = std::vector<std::string>;
  const eng::Vec2 press = Center("Canvas/Area/Press");
  // The button reaches 150 units to each side of the centre and the area 500, so an offset of 180
  // lands on the area alone.
  const eng::Vec2 area = Center("Canvas/Area") + eng::Vec2{-180, 0};  // inside the area, off the button
  struct Case {
    const char* what;
    eng::Vec2 from, to;
    eng::PointerButton button;
    V calls;
  };
  // A click needs press and release without a drag in between. In the last case Up comes before
  // EndDrag and no Clicked follows, although the finger lifts later.
  const Case cases[] = {
      {"tap", press, press, eng::PointerButton::Left, {"Down", "Up", "Clicked"}},
      {"secondary button: no press events", press, press, eng::PointerButton::Right, {}},
      {"a drag from elsewhere across the button", area, press, eng::PointerButton::Left, {"BeginDrag", "EndDrag"}},
      // The drag takes the touch over: the button is released at once, and
      // its listener hears about it.
      {"press, then the area drags", press, press + eng::Vec2{150, 0}, eng::PointerButton::Left,
       {"Down", "BeginDrag", "Up", "EndDrag"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Calls().clear();
    Gesture(c.from, c.to, c.button);
    EXPECT_EQ(Calls(), c.calls);
    // However the gesture ended, the button must not stay pressed.
    EXPECT_FALSE(Obj("Canvas/Area/Press")->GetComponent<VelloqButton2>()->isPressed());
  }
  Calls().clear();
  Obj("Canvas/Area/Press")->GetComponent<VelloqButton2>()->SetInteractable(false);
  Gesture(press, press);
  EXPECT_EQ(Calls(), V{}) << "an uninteractable button reports nothing";
}

// The same Image type is tried with and without GraphicIgnoreRaycast, so the difference comes from
// that component.
TEST_F(ComponentsTest, IgnoredGraphicIsTouchTransparent) {
  // Glass covers this point and comes later in the canvas, yet the raycast finds the button
  // beneath it.
  EXPECT_EQ(eng::ui::RaycastTop(Center("Canvas/Under")), Obj("Canvas/Under"));
  Gesture(Center("Canvas/Under"), Center("Canvas/Under"));
  EXPECT_EQ(Calls(), std::vector<std::string>{"Clicked"});
  EXPECT_EQ(eng::ui::RaycastTop(Center("Canvas/Wall")), Obj("Canvas/Wall")) << "an ordinary image stops touches";
}

// Each event goes to the object above the receiver, in several cases under another method name.
TEST_F(ComponentsTest, AnimationEventsForward) {
  struct Case {
    const char* object;
    const char* event;
    std::vector<std::string> calls;
    int errors;
  };
  // Events differ in how they treat a missing listener: CleaningAnimationFinished on the orphan is
  // silent, PitcherAnimEnd logs one error. The last two rows forward nothing even with a listener
  // present.
  const Case cases[] = {
      {"Canvas/Parent/Receiver", "SelectFlavorBGZoomInFinished", {"FillSlushContainer"}, 0},
      {"Canvas/Parent/Receiver", "SelectFlavorBGZoomOutFinished", {"SelectFlavorBGZoomOutFinished"}, 0},
      {"Canvas/Parent/Receiver", "FillSlushFlavorFinished", {"FillSlushContainerFinished"}, 0},
      {"Canvas/Parent/Receiver", "CleaningAnimationFinished", {"CleaningAnimationFinished"}, 0},
      {"Canvas/Orphan", "CleaningAnimationFinished", {}, 0},  // the canvas has no receiver: fine
      {"Canvas/Parent/Receiver", "PitcherStarFillingWaterToMold", {"PitcherFillMold"}, 0},
      {"Canvas/Parent/Receiver", "PitcherAnimEnd", {"AnimationFinished"}, 0},
      {"Canvas/Orphan", "PitcherAnimEnd", {}, 1},  // needs a receiver
      {"Canvas/Parent/Receiver", "FlavorContainerOpened", {}, 0},
      {"Canvas/Parent/Receiver", "FlavorContainerStartFilling", {}, 0},  // no sound manager: skipped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.object) + " " + c.event);
    Calls().clear();
    // A new capture for each case keeps errors of earlier cases out of the count.
    eng::LogCapture log;
    // The result is 1 in every case, the orphan's included: the event itself found its handler,
    // whether or not anything was forwarded from there.
    EXPECT_EQ(Obj(c.object)->SendMessage(c.event), 1);
    EXPECT_EQ(Calls(), c.calls);
    EXPECT_EQ(log.Errors(), c.errors) << log.Text();
  }
}

}  // namespace
}  // namespace shelltest
