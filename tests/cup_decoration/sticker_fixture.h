/*
 * Builds a small scene from embedded JSON, keeps pointers to its tool, sticker menu and holder,
 * and gives the tests helpers to drive it. Pointer helpers turn world points into screen pixels,
 * queue an event and run a frame, since a queued event is only handled once a frame runs. SetUp
 * must come first, and a test may call it again to start a case from a new scene, which makes
 * every sticker pointer from the old one stale.
 */
#pragma once
// A cup-decoration world for the stickers and the transform tool: a
// 1080 x 1920 screen without a camera (192 pixels per world unit, centred at
// 0; the canvas is 1080 x 1920 units, so one canvas unit is one pixel), the
// real sticker templates, four solid walls bounding x in [-2, 2] and y in
// [-3, 3], and the tool with its three handles. Input goes through the UI's
// raw pointer queue, as a finger would.
#include <gtest/gtest.h>

#include <memory>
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
#include "engine/ui/canvas_group.h"
#include "engine/ui/event_system.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/register.h"
#include "game/register.h"
#include "game/scenes/cup_decoration/decoration.h"
#include "game/scenes/cup_decoration/decoration_transform.h"
#include "game/scenes/cup_decoration/stickers.h"
#include "game/shell/menu_manager.h"

// Each wall is one unit thick, so its centre sits half a unit beyond the bound: the left one at
// -2.5 has its inner face at -2. Component fields and event targets refer to objects by full path,
// so renaming or moving an object means changing those strings too. The order of StickerTemplates
// sets the index that Place takes, 0 for the star. The handles are anchored to corners of the 220
// unit box, so they start 110 units from its centre along each axis.
inline const char* kStickerScene = R"({"objects": [
  {"name": "Walls", "children": [
    {"name": "Left", "position": [-2.5, 0], "components": [{"type": "BoxCollider2D", "size": [1, 8]}]},
    {"name": "Right", "position": [2.5, 0], "components": [{"type": "BoxCollider2D", "size": [1, 8]}]},
    {"name": "Top", "position": [0, 3.5], "components": [{"type": "BoxCollider2D", "size": [6, 1]}]},
    {"name": "Bottom", "position": [0, -3.5], "components": [{"type": "BoxCollider2D", "size": [6, 1]}]}]},
  {"name": "Canvas", "components": [{"type": "RectTransform"}, {"type": "Canvas"}], "children": [
    {"name": "Cup", "components": [{"type": "RectTransform", "sizeDelta": [700, 900]}], "children": [
      {"name": "StickersHolder", "components": [{"type": "RectTransform", "sizeDelta": [700, 900]}]}]},
    {"name": "DecorationTransform", "components": [
      {"type": "RectTransform", "sizeDelta": [0, 0]}, {"type": "CanvasGroup"},
      {"type": "DecorationTransform", "BoxImage": "Canvas/DecorationTransform/Box",
       "ButtonScale": "Canvas/DecorationTransform/Box/ButtonScale",
       "ButtonDelete": "Canvas/DecorationTransform/Box/ButtonDelete",
       "ButtonCheck": "Canvas/DecorationTransform/Box/ButtonCheck",
       "StickersHolder": "Canvas/Cup/StickersHolder"}],
     "children": [
      {"name": "Box", "components": [{"type": "RectTransform", "sizeDelta": [220, 220]},
                                     {"type": "Image", "raycastTarget": false}], "children": [
        {"name": "ButtonScale", "components": [
          {"type": "RectTransform", "anchorMin": [1, 0], "anchorMax": [1, 0], "sizeDelta": [80, 80]},
          {"type": "Image"}, {"type": "BoxCollider2D", "size": [80, 80], "isTrigger": true, "layer": "DecorationTransform"},
          {"type": "EventTrigger",
           "pointerDown": [{"object": "Canvas/DecorationTransform", "component": "DecorationTransform",
                            "method": "ButtonScale_PointerDown", "eventArg": true}],
           "drag": [{"object": "Canvas/DecorationTransform", "component": "DecorationTransform",
                     "method": "ButtonScale_PointerDrag", "eventArg": true}]}]},
        {"name": "ButtonDelete", "components": [
          {"type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [0, 1], "sizeDelta": [80, 80]},
          {"type": "Image"}, {"type": "BoxCollider2D", "size": [80, 80], "isTrigger": true, "layer": "DecorationTransform"},
          {"type": "Button", "onClick": [{"object": "Canvas/DecorationTransform", "component": "DecorationTransform",
                                          "method": "ButtonDeleteClicked"}]}]},
        {"name": "ButtonCheck", "components": [
          {"type": "RectTransform", "anchorMin": [1, 1], "anchorMax": [1, 1], "sizeDelta": [80, 80]},
          {"type": "Image"}, {"type": "BoxCollider2D", "size": [80, 80], "isTrigger": true, "layer": "DecorationTransform"},
          {"type": "Button", "onClick": [{"object": "Canvas/DecorationTransform", "component": "DecorationTransform",
                                          "method": "ButtonCheckClicked"}]}]}]}]}]},
  {"name": "StickerMenu", "components": [{"type": "Stickers",
     "StickerTemplates": ["StickerStar", "StickerHeart", "StickerCat"],
     "StickersHolder": "Canvas/Cup/StickersHolder", "decorationTransform": "Canvas/DecorationTransform"}]}
]})";

class StickerFixture : public ::testing::Test {
 protected:
  static constexpr double kDt = 1.0 / 60.0;
  static constexpr float kPxPerUnit = 192.0f;

  // Runs again in the middle of tests that loop over cases, so whatever a case can change has to
  // be reset here.
  void SetUp() override {
    eng::RegisterRenderComponents();
    eng::RegisterUiComponents();
    eng::RegisterAnimComponents();
    eng::RegisterPhysicsComponents();
    eng::RegisterAudioComponents();
    RegisterGameComponents();
    // The engine outlives a repeated SetUp, so the UI is installed into it only the first time.
    if (!installed_) eng::ui::InstallUi(engine_);
    installed_ = true;
    // A case may end with the finger still down, and that press must not reach the next one.
    eng::ui::ResetInput();
    eng::ui::SetScreenSize(1080, 1920);
    eng::SetPhysicsGravity({0, -9.81f});  // the stickers must not feel it
    MenuManager::activeMenu.clear();
    // A static flag that one test switches off; left off, it would stop the drags of later tests.
    Decoration::bEnableDrag = true;
    std::vector<std::unique_ptr<eng::GameObject>> roots;
    ASSERT_TRUE(eng::BuildSceneFromText("stickers_test.json", kStickerScene, roots));
    engine_.SetSceneNow("StickersTest", std::move(roots));
    engine_.Frame(0.0);
    eng::ui::RefreshUi();
    // These point into the scene just installed, so they are looked up again on every SetUp.
    tool_ = engine_.FindByPath("Canvas/DecorationTransform")->GetComponent<DecorationTransform>();
    stickers_ = engine_.FindByPath("StickerMenu")->GetComponent<Stickers>();
    holder_ = &engine_.FindByPath("Canvas/Cup/StickersHolder")->transform();
  }
  // The menu name is static and outlives the fixture; a leftover name would keep later taps from
  // selecting stickers.
  void TearDown() override { MenuManager::activeMenu.clear(); }

  void Frame() { engine_.Frame(kDt); }
  void Run(double seconds) {
    // The small slack absorbs rounding in the summed frame times: 0.1 s should take 6 frames, not
    // a seventh. A time between two frames rounds up.
    const double end = eng::Time().time + seconds - 1e-9;
    while (eng::Time().time < end) Frame();
  }
  // Places sticker i and waits until the tool is fully shown.
  Decoration* Place(int i) {
    // The new sticker becomes the holder's last child. The index must be valid, as a bad one
    // places nothing and the last child would then be an older sticker. The fade-in takes a
    // quarter of a second, so 0.4 s covers it.
    stickers_->CreateSticker(i);
    eng::Transform* t = holder_->GetChild(holder_->childCount() - 1);
    Run(0.4);
    return t->gameObject()->GetComponent<Decoration>();
  }
  // Moves a sticker (idle, kinematic) to a world point, z kept; the tool
  // follows it when it is the selected one.
  void PutAt(Decoration* d, eng::Vec2 w) {
    // Depth tells the selected sticker (-1) from the others (0), so a move must not reset it.
    const float z = d->transform().position().z;
    d->transform().SetPosition({w.x, w.y, z});
    // Setting the position directly bypasses the drag, so the tool has to be told to catch up.
    tool_->FollowDecoration();
    Frame();
  }

  // World 0 lands on the screen's centre, pixel (540, 960), and one unit spans 192 pixels.
  static eng::Vec2 Screen(eng::Vec2 w) { return eng::ui::WorldToScreen(w); }
  static eng::Vec2 Screen(eng::Vec3 w) { return eng::ui::WorldToScreen({w.x, w.y}); }
  static void Raw(eng::ui::RawPointerKind k, eng::Vec2 px) {
    eng::ui::QueuePointerEvent({k, 0, eng::PointerButton::Left, px});
  }
  // Press and release fall in separate frames with no move between, so this is a click and not a
  // drag. Only two frames pass, so a fade it starts is still running on return.
  void Tap(eng::Vec2 world) {
    Raw(eng::ui::RawPointerKind::Down, Screen(world));
    Frame();
    Raw(eng::ui::RawPointerKind::Up, Screen(world));
    Frame();
  }
  // Finger down at `from`, then `steps` moves (one a frame) in a straight
  // line to `to`; the finger stays down.
  void Slide(eng::Vec2 from, eng::Vec2 to, int steps) {
    Raw(eng::ui::RawPointerKind::Down, Screen(from));
    Frame();
    // Starts at 1 because the press already covered `from`; with 10 steps the first move goes a
    // tenth of the way and the last lands exactly on `to`. The cast keeps the fraction from being
    // an integer division.
    for (int i = 1; i <= steps; ++i) {
      Raw(eng::ui::RawPointerKind::Move, Screen(eng::Vec2::Lerp(from, to, static_cast<float>(i) / steps)));
      Frame();
    }
  }
  // Ends a Slide; pass the point where the finger stopped, so the release adds no jump.
  void Lift(eng::Vec2 at) {
    Raw(eng::ui::RawPointerKind::Up, Screen(at));
    Frame();
  }

  static eng::Vec2 Flat(eng::Vec3 v) { return {v.x, v.y}; }
  // Looked up on each call, because the handles move as the frame is sized, turned or moved.
  eng::Vec2 HandlePos(const char* name) {
    return Flat(engine_.FindByPath((std::string("Canvas/DecorationTransform/Box/") + name).c_str())->transform().position());
  }
  // Counted after a frame: destruction is deferred to the end of one.
  int StickerCount() const { return holder_->childCount(); }

  eng::Engine engine_;
  // True only when SetUp repeats within one test, as each test gets its own fixture object.
  bool installed_ = false;
  DecorationTransform* tool_ = nullptr;
  Stickers* stickers_ = nullptr;
  // Its children are the stickers; selecting one moves it to the end, so child order is drawing
  // order and not always creation order.
  eng::Transform* holder_ = nullptr;
};
