// The real "SlushDecoration" scene file, headless, with a renderer (the
// capture draws) on a 1080 x 1920 screen (1 canvas unit = 1 pixel): where
// toppings land, the capture to FinishedSlushSprite, the straw step and what
// the scene leaves in GameData for the drinking scene, the move on, and the
// three mended faults (input during the start routine, a straw pulled out
// during the finish, straws picked by a name prefix).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/register.h"
#include "engine/audio/audio.h"
#include "engine/audio/register.h"
#include "engine/content/scene_loader.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "engine/physics/register.h"
#include "engine/platform/kv_store.h"
#include "engine/render/renderer.h"
#include "engine/render/sprite.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/register.h"
#include "engine/ui/ui_render.h"
#include "game/picture/capture_image.h"
#include "game/register.h"
#include "game/scenes/slush/slush_decoration_scene.h"
#include "game/scenes/slush/straw.h"
#include "game/shell/escape_button_manager.h"
#include "game/shell/level_transition.h"
#include "game/shell/menu_manager.h"
#include "game/shell/sound_manager.h"
#include "game/shell/tutorial.h"
#include "game/state/game_data.h"
#include "tests/support/scene_run.h"

namespace slushtest {
namespace {

constexpr double kDt = 1.0 / 60.0;
constexpr const char* kScene = "SlushDecoration";

// A sound manager that outlives the scene load, with looping sources so that
// isPlaying() tells whether Play was called whether or not the clips exist.
const char* kSoundBoot = R"({"objects": [
  {"name": "SoundManager", "components": [{"type": "SoundManager",
     "ButtonClick": "SoundManager/Click", "ButtonClick2": "SoundManager/Click2",
     "Decoration": "SoundManager/Decoration", "Straw": "SoundManager/Straw",
     "ActionCompleted": "SoundManager/Completed"}], "children": [
    {"name": "Click", "components": [{"type": "AudioSource", "clip": "button_click", "loop": true}]},
    {"name": "Click2", "components": [{"type": "AudioSource", "clip": "button_click2", "loop": true}]},
    {"name": "Decoration", "components": [{"type": "AudioSource", "clip": "decoration", "loop": true}]},
    {"name": "Straw", "components": [{"type": "AudioSource", "clip": "straw", "loop": true}]},
    {"name": "Completed", "components": [{"type": "AudioSource", "clip": "action_completed", "loop": true}]}]}]})";

class DecorationSceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    eng::RegisterRenderComponents();
    eng::RegisterUiComponents();
    eng::RegisterAnimComponents();
    eng::RegisterAudioComponents();
    eng::RegisterPhysicsComponents();
    RegisterGameComponents();
    eng::SetPrefs(std::make_unique<eng::KeyValueStore>(""));
    GameData::ResetAllForTests();
    MenuManager::activeMenu.clear();
    EscapeButtonManager::EscapeButonFunctionStack.clear();
    LevelTransition::nextLevelName.clear();
    eng::ui::ResetInput();
    engine_ = std::make_unique<eng::Engine>();
    renderer_ = eng::Renderer::Create({.headless = true, .width = screenW_, .height = screenH_});
    ASSERT_TRUE(renderer_);
    eng::ui::InstallUi(*engine_);
    eng::ui::AttachToRenderer(*renderer_);
    // The real files of this scene and of the pass-through scene; any other
    // scene (the next one, home) is an empty stand-in, so only this scene's
    // content is under test.
    engine_->SetSceneBuilder([](const std::string& name, std::vector<std::unique_ptr<eng::GameObject>>& roots) {
      if (name == kScene || name == "TransitionScene") return eng::BuildScene(name, roots);
      return true;
    });
    std::vector<std::unique_ptr<eng::GameObject>> boot;
    ASSERT_TRUE(eng::BuildSceneFromText("boot.json", kSoundBoot, boot));
    engine_->SetSceneNow("Boot", std::move(boot));
    engine_->DontDestroyOnLoad(engine_->FindRoot("SoundManager"));
    engine_->Frame(kDt);
  }
  void TearDown() override {
    engine_->Shutdown();
    eng::ui::DetachFromRenderer();
    renderer_.reset();
    engine_.reset();
    eng::ui::ResetInput();
    eng::SetPrefs(nullptr);
    GameData::ResetAllForTests();
    MenuManager::activeMenu.clear();
    EscapeButtonManager::EscapeButonFunctionStack.clear();
    LevelTransition::nextLevelName.clear();
  }

  // Loads the scene; it runs from its first frame.
  void Open() {
    ASSERT_TRUE(engine_->LoadScene(kScene));
    engine_->Frame(kDt);
    ASSERT_EQ(engine_->activeSceneName(), kScene);
  }
  // Opens the scene and lets its start routine run out (input open).
  void OpenReady() {
    Open();
    Run(2.8);
    ASSERT_FALSE(Blocking());
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine_->Frame(kDt);
  }
  void Run(double seconds) { Frames(static_cast<int>(seconds / kDt + 0.5)); }
  bool RunUntil(const std::function<bool()>& pred, double maxSeconds) {
    return testsupport::RunFramesUntil(*engine_, pred, maxSeconds, kDt);
  }

  eng::GameObject* Obj(const std::string& path) const {
    eng::GameObject* g = engine_->FindByPath(path);
    EXPECT_NE(g, nullptr) << path;
    return g;
  }
  SlushDecorationScene& Scene() const { return *Obj("Main Camera")->GetComponent<SlushDecorationScene>(); }
  Straw& S() const { return *Obj("Canvas/StrawDrag")->GetComponent<Straw>(); }
  static bool Blocking() { return testsupport::InputBlocked(); }
  bool Playing(const std::string& source) const {
    return Obj("SoundManager/" + source)->GetComponent<eng::AudioSource>()->isPlaying();
  }
  void StopSound(const std::string& source) const {
    Obj("SoundManager/" + source)->GetComponent<eng::AudioSource>()->Stop();
  }

  // Screen pixel of a point given in the cup's own canvas units (from its
  // centre, y up).
  eng::Vec2 CupPoint(eng::Vec2 local) const {
    const eng::Vec3 w = Obj("Canvas/Cup")->transform().TransformPoint({local.x, local.y, 0});
    return eng::ui::WorldToScreen(w.xy());
  }
  eng::Vec2 Centre(const std::string& path) const {
    eng::ui::RefreshUi();
    return Obj(path)->GetComponent<eng::RectTransform>()->ScreenRect().center();
  }
  void TapAt(eng::Vec2 p) {
    eng::ui::PointerDown(p);
    Frames(1);
    eng::ui::PointerUp(p);
    Frames(1);
  }
  void Tap(const std::string& path) { TapAt(Centre(path)); }
  // Presses at `from`, moves to `to` over `seconds`, holds there for
  // `hold` seconds and releases.
  void Drag(eng::Vec2 from, eng::Vec2 to, double seconds, double hold = 0.0) {
    eng::ui::PointerDown(from);
    Frames(1);
    const int n = static_cast<int>(seconds / kDt);
    for (int i = 1; i <= n; ++i) {
      const float t = static_cast<float>(i) / static_cast<float>(n);
      eng::ui::PointerMove({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
      Frames(1);
    }
    Run(hold);
    eng::ui::PointerUp(to);
    Frames(1);
  }

  int Placed() const { return static_cast<int>(Obj("Canvas/Cup/DecorationsHolder")->children().size()); }
  void ChooseTopping(int button) {
    Tap("Canvas/BottomMenu/Menu/Scroll/Content/Item" + std::to_string(button));
  }
  // First Next: the capture, then the straw row in (about 3 s).
  void ToStrawStep() {
    Tap("Canvas/ButtonNext");
    Run(3.3);
    ASSERT_TRUE(S().bEnabled);
    ASSERT_FALSE(Blocking());
  }
  eng::Vec2 Slot(int n) const { return Centre("Canvas/StrawRow/StrawsHolder/Straw" + std::to_string(n)); }
  // Lifts straw n from its slot to high over the target point (the height
  // limit keeps it in reach) and lets it land.
  void DropStrawIntoCup(int n) {
    Drag(Slot(n), CupPoint({70, 480}), 0.8, 0.4);
    Run(1.1);
  }

  std::unique_ptr<eng::Engine> engine_;
  std::unique_ptr<eng::Renderer> renderer_;
  int screenW_ = 1080, screenH_ = 1920;  // pixels, set before SetUp
};

// A slush texture of one colour, as the cup fill renderer leaves it.
eng::TexturePtr PlainSlush(eng::Color c) {
  auto t = eng::Texture::Create(64, 128);
  t->Fill(c);
  t->Apply();
  return t;
}

// Mean colour of the n x n block centred on (x, y).
eng::Color Mean(const eng::Texture& t, int x, int y, int n = 5) {
  eng::Color s{0, 0, 0, 0};
  for (int j = -n / 2; j <= n / 2; ++j)
    for (int i = -n / 2; i <= n / 2; ++i) {
      const eng::Color c = t.GetPixel(x + i, y + j);
      s = {s.r + c.r, s.g + c.g, s.b + c.b, s.a + c.a};
    }
  const float k = 1.0f / static_cast<float>(n * n);
  return {s.r * k, s.g * k, s.b * k, s.a * k};
}

// [SECTION] Start and pictures

// Input is closed from the very first frame: a Home, Next or topping tap
// while the start routine runs (the cover opening, the cup sliding in) does
// nothing, and it opens only when the routine has shown everything.
TEST_F(DecorationSceneTest, NothingAnswersTapsDuringTheStartRoutine) {
  Open();
  EXPECT_TRUE(Blocking()) << "blocked in the scene's first frame";
  auto nothingHappened = [&] {
    EXPECT_TRUE(Blocking());
    EXPECT_TRUE(MenuManager::activeMenu.empty()) << "no pop-up";
    EXPECT_FALSE(Scene().bStraw) << "no straw step";
    EXPECT_EQ(Scene().activeMenu, 0) << "no category change";
    EXPECT_FALSE(Scene().bEnableCreateDec) << "no topping chosen";
  };
  // The first second: the cover opens, the buttons and the tabs are there.
  const char* early[] = {"Canvas/ButtonHome", "Canvas/ButtonNext", "Canvas/BottomMenu/ButtonCandy"};
  for (const char* path : early) {
    SCOPED_TRACE(path);
    Tap(path);
    nothingHappened();
    Run(0.25);
  }
  EXPECT_FALSE(GameData::FinishedSlushSprite);
  // 1.6 s in: the row is up and the cup slides in, still closed.
  Run(0.7);
  Tap("Canvas/BottomMenu/Menu/Scroll/Content/Item3");
  Tap("Canvas/ButtonHome");
  nothingHappened();
  Run(0.6);
  EXPECT_TRUE(Blocking());
  ASSERT_TRUE(RunUntil([] { return !Blocking(); }, 0.5)) << "open about 2.6 s in";
  ASSERT_NE(Tutorial::Instance, nullptr);
  EXPECT_EQ(Tutorial::Instance->phase, 0) << "the hint on the topping row";
  ASSERT_FALSE(EscapeButtonManager::EscapeButonFunctionStack.empty());
  EXPECT_EQ(EscapeButtonManager::EscapeButonFunctionStack.back(), "ButtonHomeClicked");
  // And now the same taps answer.
  ChooseTopping(3);
  EXPECT_TRUE(Scene().bEnableCreateDec);
}

// The decorated cup and the full cup's slush from GameData are shown (on
// the capture copy too); without them the scene's own art stands in, with
// one warning line each and no error.
TEST_F(DecorationSceneTest, ShowsTheCupAndSlushFromGameDataOrPlainArt) {
  {
    eng::LogCapture log;
    OpenReady();
    EXPECT_EQ(log.Errors(), 0) << log.Text();
    EXPECT_EQ(log.Count(eng::LogLevel::Warning), 2) << log.Text();
    EXPECT_EQ(Obj("Canvas/Cup/CupFront")->GetComponent<eng::Image>()->spriteName(), "flavor_cup_front");
    for (const char* p : {"Canvas/Cup/SlushMask/Slushy", "CaptureCanvas/SC_Cup/SC_SlushMask/SC_Slushy"})
      EXPECT_TRUE(Obj(p)->GetComponent<eng::RawImage>()->texture()) << p << " shows the plain slush";
  }
  GameData::SlushImage = PlainSlush({0, 0, 1, 1});
  GameData::FinishedCupSprite = eng::Sprite::Create(PlainSlush({1, 1, 1, 0.2f}), {0, 0, 64, 128}, {0, 0});
  eng::LogCapture log;
  OpenReady();
  EXPECT_EQ(log.Count(eng::LogLevel::Warning) + log.Errors(), 0) << log.Text();
  EXPECT_EQ(Obj("Canvas/Cup/CupFront")->GetComponent<eng::Image>()->sprite(), GameData::FinishedCupSprite);
  for (const char* p : {"Canvas/Cup/SlushMask/Slushy", "CaptureCanvas/SC_Cup/SC_SlushMask/SC_Slushy"})
    EXPECT_EQ(Obj(p)->GetComponent<eng::RawImage>()->texture(), GameData::SlushImage) << p;
}

// [SECTION] Toppings

// Where a tap lands decides: only the cup's own collider takes toppings;
// the glass, empty space and a straw's collider (made live for the case)
// do not, nor any tap before a topping is chosen or while a pop-up is open.
TEST_F(DecorationSceneTest, ToppingsLandOnlyOnTheSlush) {
  OpenReady();
  TapAt(CupPoint({0, 0}));
  EXPECT_EQ(Placed(), 0) << "nothing chosen yet";

  ChooseTopping(3);
  ASSERT_TRUE(Scene().bEnableCreateDec);
  EXPECT_EQ(Tutorial::Instance->phase, 1) << "the hint moves to the slush";
  // A straw collider live during the topping phase, its picture taking no
  // touches (so only the collider is under the finger): only the slush counts.
  Obj("Canvas/StrawRow")->SetActive(true);
  Obj("Canvas/StrawRow")->GetComponent<eng::RectTransform>()->anchoredPosition = {0, 0};
  Obj("Canvas/StrawRow/StrawsHolder/Straw2")->GetComponent<eng::Image>()->raycastTarget = false;
  Frames(2);
  const eng::Vec2 strawAt = Slot(2);
  ASSERT_FALSE(eng::OverlapPoint(eng::ui::ScreenToWorld(strawAt)).empty()) << "the case needs a live straw collider";

  const struct {
    const char* where;
    eng::Vec2 screen;
    bool placed;
  } cases[] = {
      {"slush centre", CupPoint({0, 0}), true},
      {"slush near the rim", CupPoint({-150, 260}), true},
      {"slush near the bottom", CupPoint({110, -270}), true},
      {"glass wall, outside the slush", CupPoint({-232, 0}), false},
      {"above the cup", CupPoint({0, 420}), false},
      {"beside the cup", CupPoint({380, 0}), false},
      {"a straw's collider", strawAt, false},
  };
  int expected = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    StopSound("Decoration");
    TapAt(c.screen);
    expected += c.placed ? 1 : 0;
    ASSERT_EQ(Placed(), expected);
    EXPECT_EQ(Playing("Decoration"), c.placed);
    if (c.placed) {
      // The topping sits under the finger, and its twin on the capture copy
      // has the same name and local place.
      const std::string name = SlushDecorationScene::DecorationName(expected - 1);
      eng::GameObject* vis = Obj("Canvas/Cup/DecorationsHolder/" + name);
      eng::GameObject* cap = Obj("CaptureCanvas/SC_Cup/SC_DecorationsHolder/" + name);
      ASSERT_TRUE(vis && cap);
      EXPECT_LT(eng::Vec2::Distance(eng::ui::WorldToScreen(vis->transform().position().xy()), c.screen), 1.0f);
      const eng::Vec2 lv = vis->GetComponent<eng::RectTransform>()->anchoredPosition;
      const eng::Vec2 lc = cap->GetComponent<eng::RectTransform>()->anchoredPosition;
      EXPECT_LT(eng::Vec2::Distance(lv, lc), 1e-3f);
      EXPECT_EQ(vis->GetComponent<eng::RectTransform>()->size().x, 100.0f);
      EXPECT_EQ(vis->GetComponent<eng::Image>()->spriteName(), "topping_kiwi");
    }
  }
  Obj("Canvas/StrawRow")->SetActive(false);

  // A button laid over the slush keeps its tap (the placement reads raw
  // input, on the press, before any click).
  auto* tab = Obj("Canvas/BottomMenu/ButtonFruit")->GetComponent<eng::RectTransform>();
  const eng::Vec2 tabWas = tab->anchoredPosition;
  eng::ui::RefreshUi();
  const eng::Vec2 offset = CupPoint({0, -60}) - tab->ScreenRect().center();
  tab->anchoredPosition = tabWas + offset;  // 1 canvas unit = 1 pixel here
  Frames(1);
  Tap("Canvas/BottomMenu/ButtonFruit");
  EXPECT_EQ(Placed(), expected);
  EXPECT_FALSE(Scene().bEnableCreateDec) << "the tab's own click cleared the choice";
  tab->anchoredPosition = tabWas;
  ChooseTopping(3);

  // A pop-up open: no topping.
  Tap("Canvas/ButtonHome");
  Run(0.8);
  ASSERT_EQ(MenuManager::activeMenu, "PopUpAreYouSure");
  TapAt(CupPoint({0, 0}));
  EXPECT_EQ(Placed(), expected);
  Tap("Canvas/MenuManager/PopUps/PopUpAreYouSure/AnimationHolder/Body/ButtonNo");
  Run(1.0);
  ASSERT_TRUE(MenuManager::activeMenu.empty());
  EXPECT_EQ(EscapeButtonManager::EscapeButonFunctionStack.back(), "ButtonHomeClicked");

  // Switching category clears the choice until a new one is made.
  Tap("Canvas/BottomMenu/ButtonFruit");
  EXPECT_EQ(Scene().activeMenu, 0);
  TapAt(CupPoint({0, 100}));
  EXPECT_EQ(Placed(), expected);
  Run(1.5);
  ChooseTopping(4);
  TapAt(CupPoint({0, 100}));
  EXPECT_EQ(Placed(), expected + 1);
  EXPECT_EQ(Obj("Canvas/Cup/DecorationsHolder/" + SlushDecorationScene::DecorationName(expected))
                ->GetComponent<eng::Image>()
                ->spriteName(),
            "topping_orange");
}

// The fiftieth topping is dec49; after it taps place nothing.
TEST_F(DecorationSceneTest, FiftyToppingsAtMost) {
  OpenReady();
  ChooseTopping(2);
  for (int i = 0; i < 52; ++i) TapAt(CupPoint({static_cast<float>(i % 5) * 40 - 80, static_cast<float>(i / 5) * 40 - 200}));
  EXPECT_EQ(Placed(), 50);
  EXPECT_EQ(Scene().decCounter, 50);
  EXPECT_NE(engine_->FindByPath("Canvas/Cup/DecorationsHolder/dec49"), nullptr);
  EXPECT_EQ(engine_->FindByPath("Canvas/Cup/DecorationsHolder/dec50"), nullptr);
  EXPECT_EQ(Obj("CaptureCanvas/SC_Cup/SC_DecorationsHolder")->children().size(), 50u);
}

// [SECTION] Capture

// The first Next renders the capture copy: the slush with its toppings, the
// size of the cup's rect, transparent outside the slush; then the picture
// becomes the slush under the glass, and no more toppings can be added.
TEST_F(DecorationSceneTest, FirstNextCapturesTheSlushWithItsToppings) {
  GameData::SlushImage = PlainSlush({0, 0, 1, 1});
  OpenReady();
  auto tabAlpha = [&](const char* tab) { return Obj(std::string("Canvas/BottomMenu/") + tab)->GetComponent<eng::Image>()->color.a; };
  EXPECT_GT(tabAlpha("ButtonFruit"), tabAlpha("ButtonCandy")) << "the tab of the row shown stands out";
  Tap("Canvas/BottomMenu/ButtonCandy");
  EXPECT_GT(tabAlpha("ButtonCandy"), tabAlpha("ButtonFruit"));
  Run(1.5);
  ChooseTopping(3);  // the star candy: yellow in the middle
  const eng::Vec2 at{-100, 120};
  TapAt(CupPoint(at));
  ASSERT_EQ(Placed(), 1);

  Tap("Canvas/ButtonNext");
  ASSERT_TRUE(GameData::FinishedSlushSprite) << "captured inside the Next handler";
  const eng::Texture& pic = *GameData::FinishedSlushSprite;
  ASSERT_EQ(pic.Width(), 480);
  ASSERT_EQ(pic.Height(), 700);
  // Rows from the bottom: cup-local (x, y) is pixel (240 + x, 350 + y).
  const eng::Color topping = Mean(pic, 240 + static_cast<int>(at.x), 350 + static_cast<int>(at.y) - 6);
  EXPECT_GT(topping.r, 0.8f);
  EXPECT_GT(topping.g, 0.6f);
  EXPECT_LT(topping.b, 0.5f);
  const eng::Color slush = Mean(pic, 240 + 60, 350 - 100);
  EXPECT_LT(slush.r, 0.1f);
  EXPECT_GT(slush.b, 0.9f);
  EXPECT_GT(slush.a, 0.95f);
  EXPECT_LT(Mean(pic, 4, 690, 3).a, 0.05f) << "outside the glass stays transparent";

  Run(2.2);
  EXPECT_EQ(Obj("Canvas/Cup/SlushMask/Slushy")->GetComponent<eng::RawImage>()->texture(), GameData::FinishedSlushSprite);
  EXPECT_FALSE(Obj("Canvas/Cup/CupCollider2D")->activeInHierarchy());
  EXPECT_FALSE(Obj("CaptureCanvas/SC_Cup")->activeInHierarchy());
  Run(1.2);
  ASSERT_FALSE(Blocking());
  EXPECT_EQ(Tutorial::Instance->phase, 2) << "the straw hint";
  Scene().SetCreateDecoration("topping_kiwi");
  TapAt(CupPoint({0, 0}));
  EXPECT_EQ(Scene().decCounter, 1) << "the topping phase is over";
}

// What the child makes reaches the drink as placed: toppings over a pattern
// band and over a paint stroke (opaque parts of the cup picture) and over the
// glass look in the drinking scene, and in its capture for the saved picture,
// as they looked while decorating. The three views are compared in cells of
// the cup (24 x 35, resampled to one grid) where the slush picture is opaque,
// so that the scenes' own backgrounds do not count; the straw's cells aside.
TEST_F(DecorationSceneTest, TheDrinkAndItsPictureShowTheToppingsAsPlaced) {
  engine_->SetSceneBuilder([](const std::string& name, std::vector<std::unique_ptr<eng::GameObject>>& roots) {
    if (name == kScene || name == "TransitionScene" || name == "DrinkSlush") return eng::BuildScene(name, roots);
    return true;
  });
  GameData::SlushImage = PlainSlush({0.35f, 0.25f, 0.85f, 1});
  // A decorated cup as the capture makes it: faint glass, an opaque
  // pattern band and an opaque paint stroke.
  auto cup = eng::Texture::Create(480, 700);
  for (int y = 0; y < 700; ++y)
    for (int x = 0; x < 480; ++x) {
      eng::Color c{1, 1, 1, 0.12f};
      if (y >= 380 && y < 460 && (x / 40) % 2 == 0) c = {0.95f, 0.2f, 0.6f, 1};  // the pattern
      if (y >= 190 && y < 240 && x >= 80 && x < 400) c = {0.1f, 0.55f, 0.25f, 1};  // the paint
      cup->SetPixel(x, y, c);
    }
  cup->Apply();
  GameData::FinishedCupSprite = eng::Sprite::Create(cup, {0, 0, 480, 700}, {0, 0});
  OpenReady();
  auto shot = [&](const char* rectPath, eng::Rect& rect) {
    Run(0.5);
    eng::ui::RefreshUi();
    rect = Obj(rectPath)->GetComponent<eng::RectTransform>()->ScreenRect();
    return renderer_->Screenshot();
  };
  eng::Rect decoRect, drinkRect, galleryRect;
  const eng::TexturePtr bare = shot("Canvas/Cup", decoRect);
  ChooseTopping(4);  // the orange slice over the pattern
  TapAt(CupPoint({-60, 70}));
  ChooseTopping(1);  // a fruit over the paint
  TapAt(CupPoint({90, -135}));
  Tap("Canvas/BottomMenu/ButtonCandy");
  Run(1.5);
  ChooseTopping(2);  // gummy bear, over the glass
  TapAt(CupPoint({20, -20}));
  ASSERT_EQ(Placed(), 3);
  const eng::TexturePtr decorated = shot("Canvas/Cup", decoRect);
  Tap("Canvas/ButtonNext");
  ASSERT_TRUE(GameData::FinishedSlushSprite);
  const eng::TexturePtr slushPic = GameData::FinishedSlushSprite;

  ASSERT_TRUE(engine_->LoadScene("DrinkSlush"));
  ASSERT_TRUE(RunUntil([&] { return engine_->activeSceneName() == "DrinkSlush"; }, 3.0));
  Run(1.5);
  if (eng::GameObject* hand = engine_->FindByPath("Canvas/TutorialHolder")) hand->SetActive(false);
  const eng::TexturePtr drinking = shot("Canvas/Drink", drinkRect);
  const eng::Rect straw = Obj("Canvas/Drink/StrawCup")->GetComponent<eng::RectTransform>()->ScreenRect();
  ASSERT_TRUE(CaptureImage::Instance);
  CaptureImage::Instance->CaptureScreenForGallery();
  const eng::TexturePtr gallery = CaptureImage::Instance->_Texture;
  ASSERT_TRUE(gallery);
  {
    // The copy's drink in the capture camera's view, by the capture's own
    // crop rule (pixels per canvas unit: the view's height over the canvas's).
    auto* sc = Obj("CaptureCanvas/SC_Drink")->GetComponent<eng::RectTransform>();
    const float k = gallery->Height() / Obj("CaptureCanvas")->GetComponent<eng::Canvas>()->size().y;
    const CaptureImage::Crop c = CaptureImage::CupCrop(gallery->Width(), gallery->Height(), k, sc->rect().width,
                                                       sc->rect().height, 1.0f, sc->anchoredPosition.y);
    galleryRect = {static_cast<float>(c.x), static_cast<float>(c.y), static_cast<float>(c.w), static_cast<float>(c.h)};
  }

  constexpr int kW = 24, kH = 35;
  auto cell = [](const eng::Texture& t, const eng::Rect& r, int gx, int gy) {
    eng::Color s{0, 0, 0, 0};
    int n = 0;
    for (int y = static_cast<int>(r.y + gy * r.height / kH); y < static_cast<int>(r.y + (gy + 1) * r.height / kH); ++y)
      for (int x = static_cast<int>(r.x + gx * r.width / kW); x < static_cast<int>(r.x + (gx + 1) * r.width / kW);
           ++x, ++n) {
        const eng::Color c = t.GetPixel(x, y);
        s = {s.r + c.r, s.g + c.g, s.b + c.b, std::min(c.a, n ? s.a : 1.0f)};
      }
    const float k = n ? 1.0f / n : 0.0f;
    return eng::Color{s.r * k, s.g * k, s.b * k, s.a};
  };
  auto differ = [](eng::Color a, eng::Color b, float tol) {
    return std::max({std::fabs(a.r - b.r), std::fabs(a.g - b.g), std::fabs(a.b - b.b)}) > tol;
  };
  const eng::Rect picRect{0, 0, static_cast<float>(slushPic->Width()), static_cast<float>(slushPic->Height())};
  int compared = 0, toppingCells = 0, badDrink = 0, badGallery = 0, badToppingDrink = 0, badToppingGallery = 0;
  for (int gy = 0; gy < kH; ++gy)
    for (int gx = 0; gx < kW; ++gx) {
      if (cell(*slushPic, picRect, gx, gy).a < 0.98f) continue;  // the scene's background shows there
      const eng::Rect sc{drinkRect.x + gx * drinkRect.width / kW, drinkRect.y + gy * drinkRect.height / kH,
                         drinkRect.width / kW, drinkRect.height / kH};
      if (sc.Intersect(straw).width > 0.0f && sc.Intersect(straw).height > 0.0f) continue;
      const eng::Color d = cell(*decorated, decoRect, gx, gy);
      const bool topping = differ(d, cell(*bare, decoRect, gx, gy), 0.1f);
      const bool bk = differ(d, cell(*drinking, drinkRect, gx, gy), 0.06f);
      const bool bg = differ(d, cell(*gallery, galleryRect, gx, gy), 0.06f);
      ++compared;
      badDrink += bk;
      badGallery += bg;
      if (topping) {
        ++toppingCells;
        badToppingDrink += bk;
        badToppingGallery += bg;
      }
    }
  ASSERT_GT(compared, 300);
  ASSERT_GT(toppingCells, 30) << "cells the three toppings show in";
  EXPECT_LE(badToppingDrink, toppingCells / 20) << "of " << toppingCells << " topping cells, those the drink shows otherwise";
  EXPECT_LE(badToppingGallery, toppingCells / 20)
      << "of " << toppingCells << " topping cells, those the saved picture shows otherwise";
  EXPECT_LE(badDrink, compared / 30) << "of " << compared << " cells, those the drink shows otherwise";
  EXPECT_LE(badGallery, compared / 30) << "of " << compared << " cells, those the saved picture shows otherwise";
}

// [SECTION] Straw

// Dropped beside the cup a straw flies back to its slot; lifted over the cup
// it drops in, the index is its number - 1, Next appears, and the finish
// stores the cup straw's place and size and moves on to "DrinkSlush".
TEST_F(DecorationSceneTest, StrawSnapsOrFliesBackAndTheFinishHandsItOn) {
  OpenReady();
  ToStrawStep();
  EXPECT_FALSE(Obj("Canvas/ButtonNext")->activeSelf()) << "hidden until a straw lands";
  const eng::Vec2 home5 = Slot(5);
  Drag(home5, CupPoint({380, 300}), 0.5);
  Run(0.4);
  EXPECT_FALSE(S().bStarwInCup);
  EXPECT_FALSE(S().bMovingBack);
  EXPECT_FALSE(S().image->enabled()) << "the drag copy is gone";
  EXPECT_TRUE(Obj("Canvas/StrawRow/StrawsHolder/Straw5")->GetComponent<eng::Image>()->enabled());
  EXPECT_LT(eng::Vec2::Distance(Slot(5), home5), 0.5f);
  EXPECT_FALSE(Obj("Canvas/ButtonNext")->activeSelf());

  // Next with no straw in the cup does nothing (pressed by hand: its button
  // is hidden).
  Scene().ButtonNextClicked();
  Run(0.5);
  EXPECT_TRUE(S().bEnabled);

  StopSound("Straw");
  DropStrawIntoCup(4);
  ASSERT_TRUE(S().bStarwInCup);
  EXPECT_EQ(GameData::strawImgIndex, 3);
  EXPECT_TRUE(Playing("Straw"));
  EXPECT_TRUE(Obj("Canvas/ButtonNext")->activeSelf());
  eng::Image* cupStraw = Obj("Canvas/Cup/StrawCup")->GetComponent<eng::Image>();
  EXPECT_TRUE(cupStraw->enabled());
  EXPECT_EQ(cupStraw->spriteName(), "straw_dotted");
  // Its tip lies on the target point.
  const eng::Vec3 tip = Obj("Canvas/Cup/StrawCup")->transform().TransformPoint({0, -180, 0});
  EXPECT_LT(eng::Vec2::Distance(tip.xy(), Obj("Canvas/Cup/TargetPoint")->transform().position().xy()), 0.01f);

  Run(1.2);  // past the landing's cool-down
  StopSound("Completed");
  Tap("Canvas/ButtonNext");
  EXPECT_TRUE(Blocking());
  Run(3.0);
  EXPECT_TRUE(Playing("Completed"));
  EXPECT_TRUE(Obj("Canvas/Confetti")->activeInHierarchy());
  EXPECT_NE(engine_->activeSceneName(), "DrinkSlush");
  ASSERT_TRUE(RunUntil([&] { return engine_->activeSceneName() == "DrinkSlush"; }, 3.0));
  EXPECT_EQ(LevelTransition::nextLevelName, "DrinkSlush");
  // Canvas units from the cup's centre: the tip 180 below the straw's centre
  // on the target point (70, 170).
  EXPECT_NEAR(GameData::strawImgPos.x, 70.0f, 0.5f);
  EXPECT_NEAR(GameData::strawImgPos.y, 350.0f, 0.5f);
  EXPECT_FLOAT_EQ(GameData::strawImgSize.x, 120.0f);
  EXPECT_FLOAT_EQ(GameData::strawImgSize.y, 400.0f);
  EXPECT_EQ(GameData::strawImgIndex, 3);
  EXPECT_TRUE(GameData::FinishedSlushSprite) << "kept for the drinking scene";
}

// On every screen shape the straws wait beside the cup, their tips at the
// height of its lower half and far out of the target's horizontal reach: a
// pick never snaps, and a straw slid sideways towards the cup reaches the
// target only with its tip inside the cup's outline, never under the cup.
TEST_F(DecorationSceneTest, StrawsWaitBesideTheCupAndSnapOnlyOverItOnEveryScreen) {
  const int sizes[][2] = {{1080, 1920}, {1080, 2340}, {1536, 2048}, {540, 960}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size[0]) + "x" + std::to_string(size[1]));
    TearDown();
    screenW_ = size[0];
    screenH_ = size[1];
    SetUp();
    OpenReady();
    ToStrawStep();
    eng::ui::RefreshUi();
    eng::Vec3 corners[4];
    Obj("Canvas/Cup")->GetComponent<eng::RectTransform>()->GetWorldCorners(corners);
    const float cupLeft = corners[0].x, cupRight = corners[2].x, cupBottom = corners[0].y, cupTop = corners[2].y;
    const eng::Vec3 target = Obj("Canvas/Cup/TargetPoint")->transform().position();
    for (int n = 1; n <= 5; ++n) {
      SCOPED_TRACE("Straw" + std::to_string(n));
      const std::string path = "Canvas/StrawRow/StrawsHolder/Straw" + std::to_string(n);
      const eng::Vec3 tip = Obj(path + "/Tip")->transform().position();
      const eng::Vec3 centre = Obj(path)->transform().position();
      EXPECT_GT(std::abs(tip.x - target.x), 0.3f + 0.4f) << "the slot is far out of reach";
      EXPECT_TRUE(centre.x < cupLeft || centre.x > cupRight) << "beside the cup, not under it";
      EXPECT_GT(tip.y, cupBottom);
      EXPECT_LT(tip.y, (cupBottom + cupTop) / 2);
      EXPECT_GT(eng::ui::WorldToScreen(centre.xy()).x, 0.0f) << "on screen";
      EXPECT_LT(eng::ui::WorldToScreen(centre.xy()).x, static_cast<float>(screenW_)) << "on screen";

      // Picked and held still: no snap.
      const eng::Vec2 from = Slot(n);
      eng::ui::PointerDown(from);
      Run(0.5);
      ASSERT_TRUE(S().bDrag);
      EXPECT_FALSE(S().bIskoriscen) << "a pick never snaps";
      // Slid sideways at its own height towards the target's column.
      const eng::Vec2 to = eng::ui::WorldToScreen({target.x, centre.y});
      eng::Vec3 snappedTip{};
      bool snapped = false;
      for (int i = 1; i <= 90 && !snapped; ++i) {
        const float t = std::min(1.0f, static_cast<float>(i) / 60.0f);
        eng::ui::PointerMove({from.x + (to.x - from.x) * t, from.y});
        Frames(1);
        if (S().bIskoriscen) {
          snapped = true;
          snappedTip = S().testPoint->position();
        }
      }
      ASSERT_TRUE(snapped);
      EXPECT_GT(snappedTip.x, cupLeft);
      EXPECT_LT(snappedTip.x, cupRight);
      EXPECT_GT(snappedTip.y, cupBottom) << "the tip is inside the cup's outline when it snaps";
      EXPECT_LT(snappedTip.y, cupTop);
      eng::ui::PointerUp(to);
      Run(2.3);  // landed, and past the cool-down
      EXPECT_EQ(GameData::strawImgIndex, n - 1);
    }
  }
}

// A drag cut short by leaving the app ends with the straw flying home when
// focus comes back.
TEST_F(DecorationSceneTest, FocusComingBackSendsADraggedStrawHome) {
  OpenReady();
  ToStrawStep();
  const eng::Vec2 home = Slot(1);
  eng::ui::PointerDown(home);
  Frames(1);
  for (int i = 1; i <= 10; ++i) {
    eng::ui::PointerMove({home.x + 30.0f * i, home.y + 20.0f * i});
    Frames(1);
  }
  ASSERT_TRUE(S().bDrag);
  engine_->SetFocus(false);
  Frames(2);
  eng::ui::ResetInput();  // the release never arrives
  engine_->SetFocus(true);
  Frames(1);
  EXPECT_FALSE(S().bDrag);
  EXPECT_TRUE(S().bMovingBack);
  // Coming back opened the pause dialog (game time stands still); the child
  // closes it and the straw goes on home.
  eng::GameObject* pause = Obj("Canvas/PopUpPause");
  ASSERT_TRUE(pause && pause->activeSelf());
  pause->SendMessage("close");
  Run(0.4);
  EXPECT_FALSE(S().bMovingBack);
  EXPECT_FALSE(S().image->enabled());
  EXPECT_TRUE(Obj("Canvas/StrawRow/StrawsHolder/Straw1")->GetComponent<eng::Image>()->enabled());
  EXPECT_FALSE(S().bStarwInCup);
}

// Mended: once the finish has begun no tap takes the straw out of the cup
// again (it would leave the drink without its straw, and the stored index
// and place would no longer match what was shown).
TEST_F(DecorationSceneTest, TheFinishKeepsTheStrawInTheCup) {
  OpenReady();
  ToStrawStep();
  DropStrawIntoCup(2);
  Run(1.2);
  ASSERT_TRUE(S().bStarwInCup);
  Tap("Canvas/ButtonNext");
  EXPECT_FALSE(S().bEnabled) << "picking is off from the finish's first moment";
  const eng::Vec2 cupStraw = Centre("Canvas/Cup/StrawCup");
  const double finishEnds = engine_->time().time + 3.7;  // the straw's place is stored at 3.8 s
  while (engine_->time().time < finishEnds) {
    // The straw in the cup, and the row's straws while they slide away.
    TapAt(cupStraw);
    TapAt(Slot(4));
    Drag(cupStraw, CupPoint({400, -200}), 0.1);
    EXPECT_TRUE(S().bStarwInCup);
    EXPECT_FALSE(S().bDrag);
    EXPECT_TRUE(Obj("Canvas/Cup/StrawCup")->GetComponent<eng::Image>()->enabled());
  }
  ASSERT_TRUE(RunUntil([&] { return engine_->activeSceneName() == "DrinkSlush"; }, 2.0));
  EXPECT_EQ(GameData::strawImgIndex, 1);
}

// Mended: a straw is picked only from an object named exactly Straw1 ..
// Straw5. The scene has other objects whose names start with "Straw"; given
// a collider, a tap on one of them takes nothing and stores no index.
TEST_F(DecorationSceneTest, OnlyTheFiveStrawsCanBePicked) {
  OpenReady();
  ToStrawStep();
  GameData::strawImgIndex = 7;
  for (const char* path : {"Canvas/Cup/StrawCup", "Canvas/StrawRow/StrawsHolder"}) {
    SCOPED_TRACE(path);
    eng::GameObject* o = Obj(path);
    const eng::Vec2 size = o->GetComponent<eng::RectTransform>()->size();
    o->SetActive(false);  // the collider is made with its size, on activation
    o->AddComponent<eng::BoxCollider2D>()->size = size;
    o->SetActive(true);
    Frames(1);
    const eng::Vec2 at = Centre(path);
    // Beside every straw of the row, so only the named object is under it.
    const eng::Vec2 p = std::string(path).find("StrawsHolder") != std::string::npos ? eng::Vec2{at.x + 95, at.y} : at;
    Drag(p, CupPoint({70, 480}), 0.6, 0.4);
    Run(1.5);
    EXPECT_FALSE(S().bStarwInCup);
    EXPECT_EQ(GameData::strawImgIndex, 7);
    EXPECT_FALSE(S().strawOriginal.Get());
    Obj(path)->GetComponent<eng::BoxCollider2D>()->SetEnabled(false);
  }
  DropStrawIntoCup(5);
  EXPECT_TRUE(S().bStarwInCup);
  EXPECT_EQ(GameData::strawImgIndex, 4);
}

// The home pop-up: "yes" leaves for the home screen.
TEST_F(DecorationSceneTest, HomeYesLeavesForHome) {
  OpenReady();
  Tap("Canvas/ButtonHome");
  Run(0.8);
  ASSERT_EQ(MenuManager::activeMenu, "PopUpAreYouSure");
  Tap("Canvas/MenuManager/PopUps/PopUpAreYouSure/AnimationHolder/Body/ButtonYes");
  EXPECT_TRUE(Blocking());
  EXPECT_EQ(LevelTransition::nextLevelName, "HomeScene");
  ASSERT_TRUE(RunUntil([&] { return engine_->activeSceneName() == "HomeScene"; }, 3.0));
}

}  // namespace
}  // namespace slushtest
