/*
 * Gives shell tests a headless engine and small scenes built from JSON text. SetUp registers the
 * component types, resets static state that outlives a test and installs a builder that looks in
 * scenes_ before going to the asset files. A test then adds scenes, opens one and drives the
 * engine in steps of kFrame, so its timings count frames. In those scenes SceneProbe hands the
 * home button to HomeConfirmation and records the calls it gets in Calls(). TearDown shuts the
 * engine down before it removes the preference store.
 */
#include "tests/shell/shell_fixture.h"

#include "engine/anim/animation.h"
#include "engine/anim/register.h"
#include "engine/audio/register.h"
#include "engine/content/scene_loader.h"
#include "engine/platform/kv_store.h"
#include "engine/render/renderer.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/register.h"
#include "game/register.h"
#include "game/shell/block_clicks.h"
#include "game/shell/escape_button_manager.h"
#include "game/shell/home_confirmation.h"
#include "game/shell/level_transition.h"
#include "game/shell/menu_manager.h"
#include "game/shell/sound_manager.h"
#include "tests/support/scene_run.h"

namespace shelltest {

std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}

void SceneProbe::Start() {
  // The block goes on at once and comes off 0.2 s later, about 12 frames, so a test that needs
  // free input after Open has to wait it out.
  if (BlockClicks* b = BlockClicks::Instance(); b && blockAtStart) {
    b->SetBlockAll(true);
    b->SetBlockAllDelay(0.2f, false);
  }
  if (LevelTransition* t = LevelTransition::Instance()) t->ShowScene();
  if (pushHomeAtStart) EscapeButtonManager::AddEscapeButonFunction("ButtonHomeClicked");
}

HomeConfirmationOptions SceneProbe::Options(bool resuming) const {
  HomeConfirmationOptions o;
  // With pauseGame on and restoreTimeScale off, opening the window yields true but both answers
  // yield false, so the confirmation is told to pause and then not told to resume.
  o.pauseGame = pauseGame && (!resuming || restoreTimeScale);
  return o;
}

void SceneProbe::ButtonHomeClicked() {
  Calls().push_back("ButtonHomeClicked");
  HomeConfirmation::Clicked(this, PopupAreYouSure, Options(false));
}

void SceneProbe::ButtonHomeYesClicked() {
  Calls().push_back("ButtonHomeYesClicked");
  HomeConfirmation::Yes(this, Options(true));
}

void SceneProbe::ButtonHomeNoClicked() {
  Calls().push_back("ButtonHomeNoClicked");
  HomeConfirmation::No(this, PopupAreYouSure, Options(true));
}

// Scene text and SendMessage use the names given here, such as "Clicked" in the button's onClick,
// so renaming one means changing the scenes too.
void SceneProbe::Describe(eng::ClassBuilder<SceneProbe>& c) {
  c.Field("PopupAreYouSure", &SceneProbe::PopupAreYouSure);
  c.Field("pauseGame", &SceneProbe::pauseGame);
  c.Field("restoreTimeScale", &SceneProbe::restoreTimeScale);
  c.Field("pushHomeAtStart", &SceneProbe::pushHomeAtStart);
  c.Field("blockAtStart", &SceneProbe::blockAtStart);
  c.Method("ButtonHomeClicked", &SceneProbe::ButtonHomeClicked);
  c.Method("ButtonHomeYesClicked", &SceneProbe::ButtonHomeYesClicked);
  c.Method("ButtonHomeNoClicked", &SceneProbe::ButtonHomeNoClicked);
  c.Method("ExitGame", &SceneProbe::ExitGame);
  c.Method("FillSlushContainer", &SceneProbe::FillSlushContainer);
  c.Method("SelectFlavorBGZoomOutFinished", &SceneProbe::SelectFlavorBGZoomOutFinished);
  c.Method("FillSlushContainerFinished", &SceneProbe::FillSlushContainerFinished);
  c.Method("Clicked", &SceneProbe::Clicked);
  c.Method("Down", &SceneProbe::Down);
  c.Method("Up", &SceneProbe::Up);
  c.Method("CleaningAnimationFinished", &SceneProbe::CleaningAnimationFinished);
  c.Method("PitcherFillMold", &SceneProbe::PitcherFillMold);
  c.Method("AnimationFinished", &SceneProbe::AnimationFinished);
}

namespace {

// The name is pasted in unescaped, so it must hold no quotes or backslashes. The unscaled animator
// keeps the window moving at time scale 0.
std::string Window(const std::string& name) {
  return R"({"name": ")" + name + R"(", "active": false, "components": [
      {"type": "RectTransform"}, {"type": "Image", "color": "#00000080"}, {"type": "CanvasGroup"},
      {"type": "Animator", "controller": "popup", "updateMode": "unscaled"}, {"type": "Menu"}],
    "children": [{"name": "AnimationHolder", "components": [{"type": "RectTransform", "sizeDelta": [800, 800]}]}]})";
}

// probeExtra lands right after the PopupAreYouSure value, so it must be empty or start with a
// comma, as in `, "pauseGame": true`. BlockAll is the canvas's last child so that it lies over the
// button and the windows; it starts with blocksRaycasts false, letting taps through.
std::string Scene(const std::string& probeExtra) {
  return R"({"objects": [
  {"name": "Main Camera", "position": [0, 0, -10], "components": [{"type": "Camera"},
     {"type": "SceneProbe", "PopupAreYouSure": "Canvas/MenuManager/PopUps/PopUpAreYouSure")" +
         probeExtra + R"(}]},
  {"name": "Canvas", "components": [{"type": "RectTransform"}, {"type": "Canvas"}], "children": [
    {"name": "Button", "components": [{"type": "RectTransform", "sizeDelta": [300, 300]}, {"type": "Image"},
       {"type": "Button", "onClick": [{"object": "Main Camera", "component": "SceneProbe", "method": "Clicked"}]}]},
    {"name": "MenuManager", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
       {"type": "MenuManager"}], "children": [
      {"name": "PopUps", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}],
       "children": [)" +
         Window("PopUpAreYouSure") + ", " + Window("PopUpRate") + ", " + Window("PopUpStickers") +
         R"(, {"template": "PopUpMessage"}]}]},
    {"name": "BlockAll", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
       {"type": "Image", "color": "#00000000"}, {"type": "CanvasGroup", "blocksRaycasts": false}, {"type": "BlockClicks"}]}]},
  {"template": "LevelTransition"}
]})";
}

}  // namespace

std::string GameScene(const std::string& probeExtra) { return Scene(probeExtra); }
std::string HomeLikeScene() { return Scene(R"(, "pushHomeAtStart": false, "blockAtStart": false)"); }

void ShellTest::SetUp() {
  eng::RegisterRenderComponents();
  eng::RegisterUiComponents();
  eng::RegisterAnimComponents();
  eng::RegisterAudioComponents();
  RegisterGameComponents();
  eng::RegisterComponent<SceneProbe>();
  eng::ui::InstallUi(engine_);
  eng::ui::SetScreenSize(540, 960);
  eng::SetPrefs(std::make_unique<eng::KeyValueStore>(""));
  // engine_ is new for each test, but the state reset from here on is static and would carry over
  // from an earlier one.
  Calls().clear();
  EscapeButtonManager::EscapeButonFunctionStack.clear();
  EscapeButtonManager::bDisableEsc = false;
  LevelTransition::nextLevelName.clear();
  MenuManager::activeMenu.clear();
  // Off, so that the first-visit routine and its long block stay out of the way; tests that want
  // it turn it on after SetUp.
  MenuManager::bFirstLoadMainScene = false;
  engine_.SetSceneBuilder([this](const std::string& name, std::vector<std::unique_ptr<eng::GameObject>>& roots) {
    // Looked up at each load, so scenes added, replaced or erased after SetUp count.
    auto it = scenes_.find(name);
    if (it != scenes_.end()) return eng::BuildSceneFromText(name + ".json", it->second, roots);
    return eng::BuildScene(name, roots);
  });
  engine_.AddSceneLoadedListener([this](const std::string& name) {
    // Both lists grow together, so one index serves for a name and its time.
    loaded_.push_back(name);
    loadedAt_.push_back(engine_.time().unscaledTime);
  });
  AddScene("HomeScene", HomeLikeScene());
}

void ShellTest::TearDown() {
  // Goes first, so that the scenes are down before the input state and preferences they may use.
  engine_.Shutdown();
  eng::ui::ResetInput();
  eng::SetPrefs(nullptr);
  EscapeButtonManager::EscapeButonFunctionStack.clear();
  MenuManager::bFirstLoadMainScene = true;
}

void ShellTest::Open(const std::string& name) {
  // A failed ASSERT leaves only this function; the calling test goes on.
  ASSERT_TRUE(engine_.LoadScene(name)) << name;
  engine_.Frame(kFrame);  // the load completes, Start runs
  eng::ui::RefreshUi();
}

void ShellTest::Frames(int n) {
  for (int i = 0; i < n; ++i) engine_.Frame(kFrame);
}

bool ShellTest::RunUntil(const std::function<bool()>& pred, double maxSeconds) {
  return testsupport::RunClockUntil(engine_, pred, maxSeconds, kFrame);
}

bool ShellTest::Blocking() const { return testsupport::InputBlocked(); }

void ShellTest::Tap(const std::string& path) {
  eng::ui::RefreshUi();
  auto* rt = Obj(path) ? Obj(path)->GetComponent<eng::RectTransform>() : nullptr;
  ASSERT_NE(rt, nullptr) << path;
  // The point is fixed before the press, so the release lands there even if the object moves.
  // Whatever lies on top receives it, the blocker included. A tap takes two frames.
  eng::Vec2 p = rt->ScreenRect().center();
  eng::ui::PointerDown(p);
  engine_.Frame(kFrame);
  eng::ui::PointerUp(p);
  engine_.Frame(kFrame);
}

void ShellTest::BackKey() {
  eng::ui::QueueBackKey();
  engine_.Frame(kFrame);
}

}  // namespace shelltest
