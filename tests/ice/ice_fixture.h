/*
 * Tests call Build with a scene in JSON text, then alternate finger calls with Frame or Run, which
 * step one engine by 1/60 s at a time. Build has to come first, because it loads the objects,
 * forgets earlier fingers and finds the recorder. Press, MoveTo and Release call the item's
 * handlers directly and share one event object per finger id. What items report lands in the
 * recorder's vectors, which tests compare after running time.
 */
#pragma once
// A tiny world for the make-ice and mixing items: an engine with every
// facility registered, a 1080 x 1920 screen without a camera (so 192 pixels
// per world unit, centred at 0), and a finger driven through the items'
// drag handlers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/anim/register.h"
#include "engine/audio/register.h"
#include "engine/content/scene_loader.h"
#include "engine/core/engine.h"
#include "engine/physics/physics.h"
#include "engine/physics/register.h"
#include "engine/render/renderer.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/register.h"
#include "game/register.h"

// Sits on "Main Camera" and writes down what the items report.
class IceRecorder : public eng::Component {
 public:
  ENG_COMPONENT(IceRecorder)
  std::vector<int> nextPhase;
  std::vector<int> dishUsed;
  // Entry i belongs to entry i of dishUsed; DishUsed appends to both.
  std::vector<double> dishUsedAt;  // game time of each DishUsed
  void NextPhase(int p) { nextPhase.push_back(p); }
  void DishUsed(int d) {
    dishUsed.push_back(d);
    dishUsedAt.push_back(eng::Time().time);
  }
  static void Describe(eng::ClassBuilder<IceRecorder>& c) {
    c.Method("NextPhase", &IceRecorder::NextPhase);
    c.Method("DishUsed", &IceRecorder::DishUsed);
  }
};

class IceFixture : public ::testing::Test {
 protected:
  static constexpr double kDt = 1.0 / 60.0;

  // May run several times in one test, as when a table of cases calls SetUp for each row. The
  // engine outlives each scene, so installed_ keeps the UI from being installed on it twice.
  void Build(const char* text) {
    eng::RegisterRenderComponents();
    eng::RegisterUiComponents();
    eng::RegisterAnimComponents();
    eng::RegisterPhysicsComponents();
    eng::RegisterAudioComponents();
    eng::RegisterComponent<IceRecorder>();
    RegisterGameComponents();
    if (!installed_) eng::ui::InstallUi(engine_);
    installed_ = true;
    fingers_.clear();
    eng::ui::SetScreenSize(1080, 1920);
    eng::SetPhysicsGravity({0, -9.81f});
    std::vector<std::unique_ptr<eng::GameObject>> roots;
    ASSERT_TRUE(eng::BuildSceneFromText("ice_test.json", text, roots));
    engine_.SetSceneNow("IceTest", std::move(roots));
    // A frame of zero length lets the engine process the new scene without advancing its clock.
    engine_.Frame(0.0);
    recorder_ = engine_.Find("Main Camera")->GetComponent<IceRecorder>();
  }
  void Frame() { engine_.Frame(kDt); }
  // Runs frames until `seconds` of game time have passed.
  void Run(double seconds) {
    // The small slack absorbs rounding: 0.15 s is 9 frames, and a sum just short of it would
    // otherwise cost a tenth. Other spans round up, so 0.16 s takes 10.
    const double end = eng::Time().time + seconds - 1e-9;
    while (eng::Time().time < end) Frame();
  }
  eng::GameObject* Obj(const char* path) {
    eng::GameObject* g = engine_.FindByPath(path);
    EXPECT_NE(g, nullptr) << path;
    return g;
  }
  eng::Vec3 Pos(const char* path) { return Obj(path)->transform().position(); }

  // The finger: screen pixels of a world point.
  static eng::Vec2 Screen(eng::Vec3 w) { return eng::ui::WorldToScreen({w.x, w.y}); }
  eng::PointerEventData& Finger(int id = -1) {
    for (auto& f : fingers_)
      if (f->pointerId == id) return *f;
    // Held by pointer so that references handed out earlier survive the vector's growth.
    fingers_.push_back(std::make_unique<eng::PointerEventData>());
    fingers_.back()->pointerId = id;
    // Counted after the push, so the first finger since Build is primary and later ids are not.
    fingers_.back()->isPrimary = fingers_.size() == 1;
    return *fingers_.back();
  }
  template <class Item>
  void Press(Item* item, eng::Vec3 world, int id = -1) {
    eng::PointerEventData& f = Finger(id);
    f.position = f.pressPosition = Screen(world);
    f.dragging = true;
    item->OnBeginDrag(f);
  }
  template <class Item>
  void MoveTo(Item* item, eng::Vec3 world, int id = -1) {
    eng::PointerEventData& f = Finger(id);
    f.position = Screen(world);
    item->OnDrag(f);
  }
  template <class Item>
  void Release(Item* item, int id = -1) {
    eng::PointerEventData& f = Finger(id);
    item->OnEndDrag(f);
    // Cleared after the handler, which therefore still sees the drag in progress.
    f.dragging = false;
  }

  eng::Engine engine_;
  bool installed_ = false;
  IceRecorder* recorder_ = nullptr;
  std::vector<std::unique_ptr<eng::PointerEventData>> fingers_;
};

inline void ExpectNear(eng::Vec3 a, eng::Vec3 b, float tol = 1e-3f) {
  EXPECT_LT(eng::Vec3::Distance(a, b), tol) << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y
                                            << ", " << b.z << ")";
}
