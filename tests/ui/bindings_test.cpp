// Event bindings in scene files: each argument kind, each list kind, and the
// load-time checks of bad bindings.
#include "engine/ui/button.h"
#include "engine/ui/scroll_rect.h"
#include "tests/ui/ui_fixture.h"

namespace eng::uitest {
namespace {

// Builds small canvas scenes as JSON text, loads them, and checks which Receiver methods their
// bindings call by comparing the joined call log with an expected string. Bind writes one binding,
// and Scene puts a comma-separated run of them into the button's onClick list, beside fixed
// toggle, trigger and scroll view lists. The tests then tap, scroll or drag and read the log. The
// log keeps growing until it is cleared, so a test that checks several gestures clears it between
// them.
std::string Bind(const std::string& method, const std::string& arg = "", const std::string& object = "Canvas/R",
                 const std::string& component = "Receiver") {
  // The arg text is a raw JSON member with its key, so Bind("TakeInt", "\"arg\": 3") ends in
  // "method": "TakeInt", "arg": 3}. String constants must bring their own quotes. With an empty
  // arg the comma is left out too, as a trailing one would break the JSON.
  return R"({"object": ")" + object + R"(", "component": ")" + component + R"(", "method": ")" + method + "\"" +
         (arg.empty() ? "" : ", " + arg) + "}";
}

// The onClick text is pasted between the list's brackets as it is, so the caller joins several
// bindings with commas.
std::string Scene(const std::string& onClick) {
  std::string r = UiObject("R", "", R"({"type": "Receiver"})");
  std::string other = UiObject("Other", "", R"({"type": "Receiver"})");
  // The panel starts inactive so that a SetActive(true) binding has a visible effect.
  std::string panel = R"({"name": "Panel", "active": false, "components": [{"type": "RectTransform"}]})";
  // The four widgets are 200 high and stand at y 500, 200, -100 and -500, so they do not overlap
  // and a tap at one's centre reaches that one alone.
  std::string btn = UiObject("Btn", R"("anchoredPosition": [0, 500], "sizeDelta": [200, 200])",
                             R"({"type": "Image"}, {"type": "Button", "onClick": [)" + onClick + "]}");
  // The toggle starts off, so the first tap passes true and the second false. Its second binding
  // sends a constant, which must stay the same whatever the event's value is.
  std::string tog = UiObject("Tog", R"("anchoredPosition": [0, 200], "sizeDelta": [200, 200])",
                             R"({"type": "Image"}, {"type": "Toggle", "isOn": false, "onValueChanged": [)" +
                                 Bind("TakeBool", R"("eventArg": true)") + "," +
                                 Bind("TakeString", R"("arg": "changed")") + "]}");
  std::string trig = UiObject("Trig", R"("anchoredPosition": [0, -100], "sizeDelta": [200, 200])",
                              R"({"type": "Image"}, {"type": "EventTrigger", "pointerDown": [)" + Bind("Ping") +
                                  R"(], "pointerClick": [)" + Bind("TakePointer", R"("eventArg": true)") + "]}");
  // A content 3000 wide in a view 1000 wide leaves 2000 units to scroll. Without that spare width
  // a normalized position of 0.5 would mean nothing.
  std::string content = UiObject("Content", R"("anchorMin": [0, 0.5], "anchorMax": [0, 0.5], "pivot": [0, 0.5], "sizeDelta": [3000, 200])");
  std::string scroll = UiObject("Scroll", R"("anchoredPosition": [0, -500], "sizeDelta": [1000, 200])",
                                R"({"type": "Image"}, {"type": "ScrollRect", "content": "Canvas/Scroll/Content", "vertical": false, "onValueChanged": [)" +
                                    Bind("TakeFloat", R"("eventArg": true)") + "]}",
                                content);
  return CanvasScene(r + "," + other + "," + panel + "," + btn + "," + tog + "," + trig + "," + scroll);
}

TEST_F(UiTest, BindingsCallWithEveryArgumentKind) {
  // The list runs in the order written here, and the expected string of the button case below
  // depends on that order.
  std::string onClick = Bind("Ping") + "," + Bind("TakeInt", R"("arg": 3)") + "," + Bind("TakeFloat", R"("arg": 0.5)") +
                        "," + Bind("TakeString", R"("arg": "hi")") + "," + Bind("TakeBool", R"("arg": true)") + "," +
                        Bind("TakeObject", R"("argObject": "Canvas/Other")") + "," +
                        Bind("TakeInt", R"("arg": 7)", "Canvas/Other") + "," +
                        Bind("SetActive", R"("arg": true)", "Canvas/Panel", "GameObject");
  ASSERT_TRUE(Load(Scene(onClick)));

  struct Case { const char* what; const char* target; const char* expected; };
  // The cases share one loaded scene and run in order: the second toggle case expects false only
  // because the first one switched the toggle on.
  const Case cases[] = {
      {"button: none, int, float, string, bool, object constants, another object",
       "Canvas/Btn", "R.Ping R.Int(3) R.Float(0.500) R.String(hi) R.Bool(true) R.Object(Other) Other.Int(7)"},
      {"toggle passes its new value", "Canvas/Tog", "R.Bool(true) R.String(changed)"},
      {"toggle again", "Canvas/Tog", "R.Bool(false) R.String(changed)"},
      {"event trigger: press list, then the pointer event on click", "Canvas/Trig", "R.Ping R.Pointer(Trig)"},
  };
  for (const Case& c : cases) {
    Log().clear();
    Tap(Center(c.target));
    EXPECT_EQ(Joined(), c.expected) << c.what;
  }
  // SetActive acts on the GameObject and not on a Receiver, so it leaves nothing in the log and
  // its effect is read from the panel itself.
  EXPECT_TRUE(Obj("Canvas/Panel")->activeSelf()) << "GameObject.SetActive binding";

  // The scroll view passes its normalized position.
  Log().clear();
  Get<ScrollRect>("Canvas/Scroll")->SetHorizontalNormalizedPosition(0.5f);
  Frame();
  EXPECT_EQ(Joined(), "R.Float(0.500)");

  // A target destroyed since the load is skipped, the rest still run.
  engine_->Destroy(Obj("Canvas/R"));
  // The frame passes before the log is cleared, so that only calls made by the tap below are
  // counted.
  Frame();
  Log().clear();
  Tap(Center("Canvas/Btn"));
  // The six bindings aimed at R drop out, including the one that merely passes Other as its
  // argument. The SetActive binding does not log.
  EXPECT_EQ(Joined(), "Other.Int(7)");
}

TEST_F(UiTest, BadBindingsFailTheLoadWithOneLine) {
  struct Case { const char* what; std::string binding; const char* cause; };
  // Each binding departs from a valid one in a single respect, so the cause text can be tied to
  // that one check.
  const Case cases[] = {
      {"missing object", Bind("Ping", "", "Canvas/Nope"), "leads nowhere"},
      {"component missing on the object", Bind("Press", "", "Canvas/Other", "Button"), "has no Button component"},
      {"unknown component type", Bind("Ping", "", "Canvas/R", "Nope"), "unknown component type \"Nope\""},
      {"missing method", Bind("Nope"), "has no registered method \"Nope\""},
      {"constant of the wrong type", Bind("TakeInt", R"("arg": "x")"), "takes int"},
      {"constant for a method without a parameter", Bind("Ping", R"("arg": 1)"), "takes no argument"},
      {"event argument on a list without one", Bind("TakeFloat", R"("eventArg": true)"), "passes no event argument"},
      {"a parameter and no argument", Bind("TakeInt"), "give \"arg\""},
      {"GameObject method other than SetActive", Bind("Destroy", "", "Canvas/Panel", "GameObject"), "only SetActive"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new capture for each case keeps the error count below to this load alone.
    LogCapture log;
    EXPECT_FALSE(Load(Scene(c.binding)));
    // One error is expected for one bad binding, and the log has to name the scene file, the
    // object's path, the list and the cause.
    EXPECT_EQ(log.Errors(), 1);
    EXPECT_TRUE(log.Contains("test.json")) << log.Text();
    EXPECT_TRUE(log.Contains("Canvas/Btn")) << log.Text();
    EXPECT_TRUE(log.Contains("Button.onClick")) << log.Text();
    EXPECT_TRUE(log.Contains(c.cause)) << log.Text();
  }
}

// A non-interactable button (or one under a non-interactable group) does not
// call its list; its tint shows the state.
TEST_F(UiTest, InteractableAndTint) {
  ASSERT_TRUE(Load(Scene(Bind("Ping"))));
  auto* b = Get<Button>("Canvas/Btn");
  b->SetInteractable(false);
  Tap(Center("Canvas/Btn"));
  // The load itself calls no binding, so an empty log here means that the tap was blocked.
  EXPECT_EQ(Joined(), "");
  EXPECT_EQ(b->CurrentTint(), b->disabledColor);
  b->SetInteractable(true);
  Vec2 c = Center("Canvas/Btn");
  // Press and release go into separate frames here, unlike a plain tap, so the pressed tint can be
  // read in between.
  ui::PointerDown(c);
  Frame();
  EXPECT_EQ(b->CurrentTint(), b->pressedColor);
  ui::PointerUp(c);
  Frame();
  // The log was not cleared after the blocked tap, so a single Ping also shows that the earlier
  // tap was not delivered late.
  EXPECT_EQ(Joined(), "R.Ping");
}

}  // namespace
}  // namespace eng::uitest

namespace eng::uitest {
namespace {

// A scroll view and an event trigger on the same object both get the drag.
TEST_F(UiTest, ScrollViewAndTriggerShareTheDrag) {
  std::string r = UiObject("R", "", R"({"type": "Receiver"})");
  std::string content = UiObject("Content", R"("anchorMin": [0, 0.5], "anchorMax": [0, 0.5], "pivot": [0, 0.5], "sizeDelta": [3000, 200])");
  std::string view = UiObject("View", R"("sizeDelta": [1000, 200])",
                              R"({"type": "Image"}, {"type": "ScrollRect", "content": "Canvas/View/Content", "vertical": false},
                                 {"type": "EventTrigger", "beginDrag": [)" + Bind("Ping") + R"(], "endDrag": [)" +
                                  Bind("TakePointer", R"("eventArg": true)") + "]}",
                              content);
  ASSERT_TRUE(Load(CanvasScene(r + "," + view)));
  Vec2 p = Center("Canvas/View");
  ui::PointerDown(p);
  Frame();
  for (int i = 0; i < 5; ++i) {
    // Five moves of 40 pixels carry the pointer 200 to the left. The check on the content asks for
    // just over 100, which leaves room for the part of the way used up by the drag threshold.
    p.x -= 40;
    ui::PointerMove(p);
    Frame();
  }
  ui::PointerUp(p);
  Frame();
  // The trigger handles presses too, so the object is press and drag target
  // at once and keeps its press through the drag.
  EXPECT_EQ(Joined(), "R.Ping R.Pointer(View)");
  EXPECT_LT(Get<RectTransform>("Canvas/View/Content")->anchoredPosition.x, -100.0f);
  EXPECT_EQ(Get<Receiver>("Canvas/R")->lastPointer, ui::PrimaryPointer()) << "the event's own data";
}

}  // namespace
}  // namespace eng::uitest
