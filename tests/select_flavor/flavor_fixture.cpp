/*
 * Builds a small flavour scene from JSON text and runs it in the engine, so that tests can drive
 * the container row and the cup. SetUp registers the component types and installs a scene builder
 * that reads sceneText_; Open fills that text before loading, while OpenReal clears it so the
 * builder goes by scene name. A scene has to be open before Probe, Slider, Cup or Settle is used.
 * The probe on the camera records messages for tests to count, and the two texture makers supply
 * pixels whose values can be worked out by hand.
 */
#include "tests/select_flavor/flavor_fixture.h"

#include <algorithm>

#include "engine/anim/register.h"
#include "engine/audio/register.h"
#include "engine/content/scene_loader.h"
#include "engine/platform/kv_store.h"
#include "engine/render/renderer.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/register.h"
#include "game/register.h"
#include "game/state/game_data.h"

namespace flavortest {

// A name that was never recorded counts as 0, so a misspelt name would satisfy a test that expects
// no call.
int CameraProbe::Count(const std::string& name) const {
  return static_cast<int>(std::count(calls.begin(), calls.end(), name));
}

void CameraProbe::Describe(eng::ClassBuilder<CameraProbe>& c) {
  c.Method("StartFillingCup", &CameraProbe::StartFillingCup);
  c.Method("StopFillingCup", &CameraProbe::StopFillingCup);
  c.Method("CupFull", &CameraProbe::CupFull);
  c.Method("LoadCutFruitScene", &CameraProbe::LoadCutFruitScene);
}

namespace {

std::string ItemJson(int k) {
  // The longest int, -2147483648, takes 11 characters; with the 4 of the prefix and the terminator
  // that is exactly 16.
  char name[16];  // "Item" and any int
  std::snprintf(name, sizeof name, "Item%02d", k);
  // Slots are 360 wide and start 540 in: item 1 is centred at 720, item 2 at 1080 and item 10 at
  // 3960. The last slot ends at 4140, which leaves the same 540 margin inside the 4680 wide
  // Content, so a change in count or spacing must change that width too.
  const float x = 540.0f + (static_cast<float>(k) - 0.5f) * 360.0f;
  // The extra text lands inside the still open Image object, so it has to start with a comma. It
  // may also close that object and open another component, as HandleBG does for its EventTrigger,
  // leaving the last brace to this lambda.
  auto img = [](const std::string& n, const std::string& extra) {
    return R"({"name": ")" + n + R"(", "components": [{"type": "RectTransform", "sizeDelta": [200, 300]}, {"type": "Image")" +
           extra + "}]}";
  };
  return std::string(R"({"name": ")") + name +
         R"(", "components": [{"type": "RectTransform", "anchorMin": [0, 0.5], "anchorMax": [0, 0.5], "anchoredPosition": [)" +
         std::to_string(x) + R"(, 0], "sizeDelta": [300, 600]}], "children": [
      {"name": "SlushyMask", "components": [{"type": "RectTransform", "sizeDelta": [260, 300]}], "children": [)" +
         img("Slushy", R"(, "color": "#E0303080")") + "]}, " + img("Top", "") + ", " + img("Bottom", "") + ", " +
         img("HandleBG", R"(, "raycastTarget": false}, {"type": "EventTrigger",
           "pointerDown": [{"object": "FlavorsHolder", "component": "SlushyFlavorsSlider", "method": "HandleDown", "eventArg": true}],
           "pointerUp": [{"object": "FlavorsHolder", "component": "SlushyFlavorsSlider", "method": "HandleUp", "eventArg": true}])") +
         "]}";
}

// References between objects are written as paths from a root, so renaming or moving an object
// means changing each path that names it, including the handler targets in ItemJson. FlavorsHolder
// is a root with its own Canvas, hence no Canvas prefix in its paths.
std::string SceneJson(const SceneOptions& opt) {
  std::string items;
  for (int k = 1; k <= 10; ++k) items += (k > 1 ? ", " : "") + ItemJson(k);
  std::string camera = R"({"type": "Camera"}, {"type": "CameraProbe"})";
  // The probe stays on the camera in both variants, so messages can be counted with or without the
  // cup renderer.
  if (opt.withFillCup)
    camera = R"({"type": "Camera"}, {"type": "FillCup", "SlushyImage": "Canvas/Cup/Slushy",
        "SlushiFillBW": "SlushiFillBW", "AddSlushiAlpha": "AddSlushiAlpha",
        "slushyFlavorSlider": "FlavorsHolder",
        "FlavorColors": ["#E03030FF", "#30A0E0FF", "#F0C020FF", "#60C040FF", "#A050D0FF",
                         "#F08030FF", "#E060A0FF", "#40C0B0FF", "#905030FF", "#C0E050FF"]}, {"type": "CameraProbe"})";
  return R"({"objects": [
  {"name": "Main Camera", "position": [0, 0, -10], "components": [)" + camera + R"(]},
  {"name": "Canvas", "components": [{"type": "RectTransform"}, {"type": "Canvas"}], "children": [
    {"name": "Cup", "components": [{"type": "RectTransform", "sizeDelta": [400, 800]}], "children": [
      {"name": "Slushy", "components": [{"type": "RectTransform", "sizeDelta": [400, 800]}, {"type": "RawImage"}]}]}]},
    {"name": "FlavorsHolder", "components": [{"type": "RectTransform"}, {"type": "Canvas"},
       {"type": "SlushyFlavorsSlider", "scrollRect": "FlavorsHolder/AnimationHolder/ScrollRect",
        "scrollContetnt": "FlavorsHolder/AnimationHolder/ScrollRect/Content",
        "LockContainerGraphis": ["flavor_top_empty", "flavor_bottom_empty"],
        "UnlockContainerGraphis": ["flavor_top_full", "flavor_bottom_full"]}], "children": [
      {"name": "AnimationHolder", "components": [{"type": "RectTransform", "sizeDelta": [1080, 700]}], "children": [
        {"name": "ScrollRect", "components": [{"type": "RectTransform", "sizeDelta": [1080, 700]},
           {"type": "ScrollRect", "content": "FlavorsHolder/AnimationHolder/ScrollRect/Content",
            "horizontal": true, "vertical": false, "movementType": "clamped"},
           {"type": "Image", "color": "#00000000"},
           {"type": "EventTrigger",
            "beginDrag": [{"object": "FlavorsHolder", "component": "SlushyFlavorsSlider", "method": "OnBeginDrag", "eventArg": true}],
            "endDrag": [{"object": "FlavorsHolder", "component": "SlushyFlavorsSlider", "method": "OnEndDrag", "eventArg": true}]}], "children": [
          {"name": "Content", "components": [{"type": "RectTransform", "anchorMin": [0, 0.5], "anchorMax": [0, 0.5],
             "pivot": [0, 0.5], "sizeDelta": [4680, 700]}], "children": [)" +
         items + R"(]}]}]}]}]})";
}

}  // namespace

void FlavorTest::SetUp() {
  eng::RegisterRenderComponents();
  eng::RegisterUiComponents();
  eng::RegisterAnimComponents();
  eng::RegisterAudioComponents();
  RegisterGameComponents();
  eng::RegisterComponent<CameraProbe>();
  eng::ui::InstallUi(engine_);
  eng::ui::SetScreenSize(540, 960);
  eng::SetPrefs(std::make_unique<eng::KeyValueStore>(""));
  GameData::ResetAllForTests();
  // The text is read at load time, not when the builder is installed. While it is set, a scene the
  // game itself asks for is built from the same text, whatever its name.
  engine_.SetSceneBuilder([this](const std::string& name, std::vector<std::unique_ptr<eng::GameObject>>& roots) {
    if (sceneText_.empty()) return eng::BuildScene(name, roots);
    return eng::BuildSceneFromText(name + ".json", sceneText_, roots);
  });
}

void FlavorTest::TearDown() {
  // Tests that reopen scenes in a loop have already shut the engine down by now, so Shutdown has
  // to tolerate being called again.
  engine_.Shutdown();
  eng::ui::ResetInput();
  eng::SetPrefs(nullptr);
  GameData::ResetAllForTests();
}

// A failed ASSERT leaves only this function, not the calling test. One frame has already run on
// return, so tests that count frames start after it.
void FlavorTest::Open(const SceneOptions& opt) {
  sceneText_ = SceneJson(opt);
  ASSERT_TRUE(engine_.LoadScene("FlavorTest"));
  engine_.Frame(1.0 / 60.0);
  eng::ui::RefreshUi();
}

void FlavorTest::OpenReal(const std::string& name) {
  sceneText_.clear();
  ASSERT_TRUE(engine_.LoadScene(name));
  engine_.Frame(1.0 / 60.0);
  eng::ui::RefreshUi();
}

void FlavorTest::Frames(int n, double dt) {
  for (int i = 0; i < n; ++i) engine_.Frame(dt);
}

CameraProbe& FlavorTest::Probe() const { return *Obj("Main Camera")->GetComponent<CameraProbe>(); }
SlushyFlavorsSlider& FlavorTest::Slider() const {
  return *Obj("FlavorsHolder")->GetComponent<SlushyFlavorsSlider>();
}
// The pointer is dereferenced unchecked, so the open scene must have the renderer; with Open that
// means setting withFillCup.
FillCup& FlavorTest::Cup() const { return *Obj("Main Camera")->GetComponent<FillCup>(); }

void FlavorTest::Settle() {
  Frames(150);  // 2 s start wait, then the snap
  // The limit of 600 frames stops a snap that never finishes from hanging the test; in that case
  // the flag is still set on return.
  for (int i = 0; i < 600 && Slider().bSnapToPlace; ++i) Frames(1);
}

eng::TexturePtr MakeTemplate(int w, int h) {
  auto t = eng::Texture::Create(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) t->SetPixel(x, y, eng::Color(0.1f + 0.2f * (y % 7) / 7.0f, 0.2f, 0.3f * x / w, 1.0f));
  return t;
}

// The lower half is opaque and the upper half fades in a straight line. With h = 64, alpha is 1 up
// to row 32, 0.5 at row 48 and 0.03125 at row 63, so even the top row leaves a trace that tests
// can compare.
eng::TexturePtr MakeMask(int w, int h) {
  auto t = eng::Texture::Create(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      t->SetPixel(x, y, eng::Color(1, 1, 1, y < h / 2 ? 1.0f : 1.0f - static_cast<float>(y - h / 2) / (h / 2)));
  return t;
}

}  // namespace flavortest
