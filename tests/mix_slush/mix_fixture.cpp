/*
 * Plays the MixSlush scene frame by frame through queued pointer events, so tests act on it as a
 * finger would. SetUp prepares the engine and clears shared game state, and Open must follow
 * before the other helpers, since they look objects up in the loaded scene. Pouring both dishes
 * leads to the crank being enabled; BeginTurn then presses on it and Turn carries on from the
 * angle BeginTurn stored. Positions are world points converted to pixels when queued, except in
 * Tap, which works in pixels directly.
 */
#include "tests/mix_slush/mix_fixture.h"

#include <cmath>

#include "engine/audio/audio.h"
#include "engine/content/scene_loader.h"
#include "engine/physics/physics.h"
#include "engine/platform/kv_store.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/rect_transform.h"
#include "game/register.h"
#include "game/scenes/ice/blender_handle.h"
#include "game/scenes/ice/dish_script.h"
#include "game/scenes/ice/mix_slush_scene.h"
#include "game/shell/escape_button_manager.h"
#include "game/shell/level_transition.h"
#include "game/shell/menu_manager.h"
#include "game/shell/sound_manager.h"
#include "game/state/game_data.h"
#include "tests/support/scene_run.h"

namespace mixtest {

// Both lists grow together, so the same index gives a dish and the game time it was reported.
void MixProbe::DishUsed(int d) {
  dishUsed.push_back(d);
  dishUsedAt.push_back(eng::Time().time);
}

void MixProbe::Describe(eng::ClassBuilder<MixProbe>& c) {
  c.Method("DishUsed", &MixProbe::DishUsed);
  c.Method("MixingOver", &MixProbe::MixingOver);
}

namespace {

// Every clip loops, so a started sound keeps playing until something stops it and a test can check
// it long after the start.
const char* kSounds = R"({"objects": [
  {"name": "SoundManager", "components": [{"type": "SoundManager", "Blender": "SoundManager/Blender",
      "InsertIce": "SoundManager/InsertIce", "InsertFruit": "SoundManager/InsertFruit",
      "ActionCompleted": "SoundManager/ActionCompleted"}], "children": [
    {"name": "Blender", "components": [{"type": "AudioSource", "clip": "blender", "loop": true}]},
    {"name": "InsertIce", "components": [{"type": "AudioSource", "clip": "insert_ice", "loop": true}]},
    {"name": "InsertFruit", "components": [{"type": "AudioSource", "clip": "insert_fruit", "loop": true}]},
    {"name": "ActionCompleted", "components": [{"type": "AudioSource", "clip": "action_completed", "loop": true}]}]}]})";

}  // namespace

void MixTest::SetUp() {
  RegisterAllComponents();
  eng::RegisterComponent<MixProbe>();
  eng::ui::InstallUi(engine_);
  eng::ui::SetScreenSize(540, 960);
  eng::SetPhysicsGravity({0, -9.81f});
  eng::AudioOptions ao;
  ao.silent = true;
  eng::InitAudio(ao);
  eng::SetPrefs(std::make_unique<eng::KeyValueStore>(""));
  GameData::ResetAllForTests();
  EscapeButtonManager::EscapeButonFunctionStack.clear();
  LevelTransition::nextLevelName.clear();
  MenuManager::activeMenu.clear();
  // Only "Sounds" is built from the text above; other names go to the normal scene builder, so
  // MixSlush is the real content.
  engine_.SetSceneBuilder([](const std::string& name, std::vector<std::unique_ptr<eng::GameObject>>& roots) {
    if (name == "Sounds") return eng::BuildSceneFromText("sounds.json", kSounds, roots);
    return eng::BuildScene(name, roots);
  });
}

// The engine goes first, while audio and prefs are still in place for whatever the scene does as
// it closes.
void MixTest::TearDown() {
  engine_.Shutdown();
  eng::ui::ResetInput();
  eng::ShutdownAudio();
  eng::SetPrefs(nullptr);
  GameData::ResetAllForTests();
}

// The selections are stored before loading so that they are in place when the scene starts. The
// sound scene comes first for the same reason. The probe joins after the first MixSlush frame, so
// it records nothing earlier.
void MixTest::Open(int flavor, int mold) {
  GameData::selectedFlavor = flavor;
  GameData::selectedMold = mold;
  GameData::selectedFlavorColor = {0.92f, 0.8f, 0.04f, 1.0f};
  ASSERT_TRUE(engine_.LoadScene("Sounds"));
  Frame();
  ASSERT_TRUE(engine_.LoadScene("MixSlush"));
  Frame();
  ASSERT_EQ(engine_.activeSceneName(), "MixSlush");
  probe_ = Obj("Main Camera")->AddComponent<MixProbe>();
  Run(0.5);  // the dishes' set-up (0.3 s), the cover opens
}

// Counts game time, so it needs a running clock: at time scale 0 the loop would not end. The tiny
// margin stops a sum that rounds just short of the target from costing an extra frame.
void MixTest::Run(double seconds) {
  const double end = eng::Time().time + seconds - 1e-9;
  while (eng::Time().time < end) Frame();
}

eng::GameObject* MixTest::Obj(const std::string& path) const {
  eng::GameObject* g = engine_.FindByPath(path);
  EXPECT_NE(g, nullptr) << path;
  return g;
}

MixSlushScene& MixTest::Scene() const { return *Obj("Main Camera")->GetComponent<MixSlushScene>(); }
BlenderHandle& MixTest::Handle() const { return *Obj("Canvas/Stage/Base/Handle")->GetComponent<BlenderHandle>(); }
DishScript& MixTest::Dish(bool fruit) const {
  return *Obj(fruit ? "Canvas/Stage/Dishes/FruitDish" : "Canvas/Stage/Dishes/IceDish")->GetComponent<DishScript>();
}

bool MixTest::Blocking() const { return testsupport::InputBlocked(); }

eng::AudioSource* MixTest::BlenderSound() const {
  SoundManager* sm = SoundManager::Instance();
  return sm ? sm->Blender : nullptr;
}

// [SECTION] The finger

void MixTest::Down(eng::Vec3 w) {
  finger_ = w;
  down_ = true;
  eng::ui::QueuePointerEvent({eng::ui::RawPointerKind::Down, 0, eng::PointerButton::Left, eng::ui::WorldToScreen({w.x, w.y})});
}

void MixTest::Move(eng::Vec3 w) {
  finger_ = w;
  eng::ui::QueuePointerEvent({eng::ui::RawPointerKind::Move, 0, eng::PointerButton::Left, eng::ui::WorldToScreen({w.x, w.y})});
}

// Lifts where the last Down or Move left the finger.
void MixTest::Up() {
  down_ = false;
  eng::ui::QueuePointerEvent({eng::ui::RawPointerKind::Up, 0, eng::PointerButton::Left,
                              eng::ui::WorldToScreen({finger_.x, finger_.y})});
}

// Press and release fall in separate frames. The position kept for Up is not touched.
void MixTest::Tap(const std::string& path) {
  eng::GameObject* g = Obj(path);
  ASSERT_NE(g, nullptr);
  const eng::Rect r = g->GetComponent<eng::RectTransform>()->ScreenRect();
  const eng::Vec2 c{r.x + r.width / 2, r.y + r.height / 2};
  eng::ui::QueuePointerEvent({eng::ui::RawPointerKind::Down, 0, eng::PointerButton::Left, c});
  Frame();
  eng::ui::QueuePointerEvent({eng::ui::RawPointerKind::Up, 0, eng::PointerButton::Left, c});
  Frame();
}

// Returns the game time of the snap, read before the release frame advances the clock. A dish that
// fails to snap records a failure, but the finger is still lifted.
double MixTest::Pour(bool fruit) {
  DishScript& d = Dish(fruit);
  const eng::Vec3 from = d.transform().position();
  const eng::Vec3 to = d.SnapPosition->position();
  Down(from);
  Frame();
  // 0.6 s of smooth motion, then hold still over the blender until it snaps.
  for (int i = 1; i <= 36 && !d.bIskoriscen; ++i) {
    const float t = static_cast<float>(i) / 36.0f;
    // Eases in and out: i = 9 gives t = 0.25 and 0.156 of the way, i = 18 exactly half.
    Move(eng::Vec3::Lerp(from, to, t * t * (3 - 2 * t)));
    Frame();
  }
  for (int i = 0; i < 120 && !d.bIskoriscen; ++i) {
    Move({to.x + ((i % 2) ? 0.05f : -0.05f), to.y, 0});  // a finger is never quite still
    Frame();
  }
  EXPECT_TRUE(d.bIskoriscen) << (fruit ? "fruit" : "ice") << " dish snapped";
  const double at = eng::Time().time;
  Up();
  Frame();
  return at;
}

void MixTest::PourBothAndShowBlender() {
  Pour(true);
  Run(5.6);
  Pour(false);
  // The frame cap turns a crank that stays disabled into a failed assertion instead of an endless
  // wait.
  for (int i = 0; i < 600 && !Handle().enabled(); ++i) Frame();
  ASSERT_TRUE(Handle().enabled()) << "the crank is enabled once the base is shown";
  Frame();  // its start
}

void MixTest::BeginTurn() {
  BlenderHandle& h = Handle();
  const eng::Vec3 pivot = h.transform().position();
  // The knob: up the crank's arm, turned with it.
  const float reach = 0.8f;
  // Angles count from straight down, hence the half turn: rotation 0 gives 180 and a finger 0.8
  // above the pivot, rotation 90 gives 270 and a finger to its left.
  fingerAngle_ = h.transform().localRotation() + 180.0f;
  const float a = fingerAngle_ / BlenderHandle::kRadToDeg;
  // angle = atan2(v.x, -v.y): v = reach * (sin a, -cos a)
  Down({pivot.x + reach * std::sin(a), pivot.y - reach * std::cos(a), 0});
  Frame();
}

// Needs BeginTurn first. Positive steps go counterclockwise: from 180, 15 frames of 6 degrees end
// at 270. The angle is not wrapped and the finger stays down, so successive calls join into one
// motion.
void MixTest::Turn(double seconds, float degreesPerFrame) {
  const eng::Vec3 pivot = Handle().transform().position();
  const float reach = 0.8f;
  const int frames = static_cast<int>(seconds / kDt + 0.5);
  for (int i = 0; i < frames; ++i) {
    fingerAngle_ += degreesPerFrame;
    const float a = fingerAngle_ / BlenderHandle::kRadToDeg;
    Move({pivot.x + reach * std::sin(a), pivot.y - reach * std::cos(a), 0});
    Frame();
  }
}

}  // namespace mixtest
