/*
 * Gives each UI test its own engine and scene, and builds the JSON those scenes are loaded from.
 * SetUp registers the components before a scene can name them, then resets the screen size,
 * settings and event log that outlive a single test. Load swaps in a scene and refreshes the UI,
 * after which objects are looked up by path and tapped at their centres.
 */
#include "tests/ui/ui_fixture.h"

#include "engine/core/component.h"

namespace eng::uitest {

std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}

std::string Joined() {
  std::string s;
  for (auto& e : Log()) s += (s.empty() ? "" : " ") + e;
  return s;
}

void UiTest::SetUp() {
  RegisterUiComponents();
  RegisterComponent<ClickRecorder>();
  RegisterComponent<DragRecorder>();
  RegisterComponent<DropRecorder>();
  RegisterComponent<Receiver>();
  RegisterComponent<LeftHalfFilter>();
  engine_ = std::make_unique<Engine>();
  ui::InstallUi(*engine_);
  ui::SetScreenSize(1080, 1920);
  ui::Settings() = {};
  Log().clear();
}

void UiTest::TearDown() {
  // The engine shuts down while it still exists; pointer state lives outside it and is reset
  // separately.
  engine_->Shutdown();
  engine_.reset();
  ui::ResetInput();
}

bool UiTest::Load(const std::string& json) {
  std::vector<std::unique_ptr<GameObject>> roots;
  // A failed build returns before the swap, so the current scene stays.
  if (!BuildSceneFromText("test.json", json, roots)) return false;
  engine_->SetSceneNow("test", std::move(roots));
  ui::RefreshUi();
  return true;
}

GameObject* UiTest::Obj(const std::string& path) const { return engine_->FindByPath(path); }

Vec2 UiTest::Center(const std::string& path) const {
  auto* rt = Get<RectTransform>(path);
  EXPECT_NE(rt, nullptr) << path;
  // EXPECT does not stop the test, so a missing object must not be dereferenced here.
  return rt ? rt->ScreenRect().center() : Vec2{};
}

void UiTest::Tap(Vec2 p) {
  ui::PointerDown(p);
  Frame();
  ui::PointerUp(p);
  Frame();
}

std::string CanvasScene(const std::string& children, const std::string& canvasExtra) {
  // canvasExtra is pasted straight after the type, so it must bring its own leading comma;
  // UiObject's rect must not.
  return R"({"objects": [{"name": "Canvas", "components": [{"type": "RectTransform"}, {"type": "Canvas")" +
         canvasExtra + "}], \"children\": [" + children + "]}]}";
}

std::string UiObject(const std::string& name, const std::string& rect, const std::string& components,
                     const std::string& children) {
  std::string s = "{\"name\": \"" + name + "\", \"components\": [{\"type\": \"RectTransform\"" +
                  (rect.empty() ? "" : ", " + rect) + "}" + (components.empty() ? "" : ", " + components) + "]";
  if (!children.empty()) s += ", \"children\": [" + children + "]";
  return s + "}";
}

}  // namespace eng::uitest
