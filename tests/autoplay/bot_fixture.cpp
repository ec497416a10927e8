/*
 * Builds an engine with its UI for one test, loads the test scene into it and steps frames until
 * the installed bot has an outcome. Recorders on the scene's objects append what they receive to
 * one shared event list, which the tests read back by tag and kind. Component types must be
 * registered before a scene is built, because the scene text names them. The bot works on the
 * engine, so it is created after it and destroyed before it.
 */
#include "tests/autoplay/bot_fixture.h"

#include <fstream>
#include <sstream>

#include "engine/content/scene_loader.h"
#include "engine/core/class_info.h"
#include "engine/core/component.h"
#include "engine/core/fields.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/register.h"

namespace bottest {

// One list for the whole process, made on first use. It outlives each test, so SetUp clears it,
// and a test with several rounds clears it between them.
std::vector<Event>& Events() {
  static std::vector<Event> events;
  return events;
}

// Returns copies, so the result stays valid after Events() grows or is cleared. Without a match it
// is empty, so check the size before indexing.
std::vector<Event> Of(const std::string& tag, const std::string& what) {
  std::vector<Event> out;
  for (const Event& e : Events())
    if (e.tag == tag && e.what == what) out.push_back(e);
  return out;
}

namespace {

// Records what a finger does to its object, and the back key.
class Recorder : public eng::Component,
                 public eng::IPointerDownHandler,
                 public eng::IPointerUpHandler,
                 public eng::IPointerClickHandler,
                 public eng::IBeginDragHandler,
                 public eng::IDragHandler,
                 public eng::IEndDragHandler,
                 public eng::IDropHandler {
 public:
  ENG_COMPONENT(Recorder)
  std::string tag;

  void Note(const char* what, eng::PointerEventData& e) {
    const auto& t = eng::Time();
    Events().push_back({tag, what, t.frameCount, t.unscaledTime, e.position, e.pointerId});
  }
  void OnPointerDown(eng::PointerEventData& e) override { Note("down", e); }
  void OnPointerUp(eng::PointerEventData& e) override { Note("up", e); }
  void OnPointerClick(eng::PointerEventData& e) override { Note("click", e); }
  void OnBeginDrag(eng::PointerEventData& e) override { Note("begin", e); }
  void OnDrag(eng::PointerEventData& e) override { Note("drag", e); }
  void OnEndDrag(eng::PointerEventData& e) override { Note("end", e); }
  void OnDrop(eng::PointerEventData& e) override { Note("drop", e); }
  // Each active recorder sees the same key press and notes it, so a test counting back presses has
  // to pick one tag. The event carries a default position and pointer.
  void Update() override {
    if (eng::ui::Input().backKeyDown) {
      eng::PointerEventData none;
      Note("back", none);
    }
  }
  static void Describe(eng::ClassBuilder<Recorder>& c) {
    c.Field("tag", &Recorder::tag);
  }
};

}  // namespace

std::string SceneText() {
  std::ifstream in(std::string(SLUSH_SOURCE_DIR) + "/tests/autoplay/bot_scene.json");
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void BotTest::SetUp() {
  eng::RegisterUiComponents();
  eng::RegisterComponent<Recorder>();
  engine_ = std::make_unique<eng::Engine>();
  eng::ui::InstallUi(*engine_);
  eng::ui::SetScreenSize(1080, 1920);
  // UI settings are global, so changes made by an earlier test would carry over without this.
  eng::ui::Settings() = {};
  Events().clear();
  // Any scene name gets the same objects, which lets a test load "second" without a second scene
  // file.
  engine_->SetSceneBuilder([](const std::string& name, std::vector<std::unique_ptr<eng::GameObject>>& roots) {
    return eng::BuildSceneFromText(name + ".json", SceneText(), roots);
  });
  LoadNow("test");
}

void BotTest::TearDown() {
  bot_.reset();
  engine_->Shutdown();
  engine_.reset();
  eng::ui::ResetInput();
}

void BotTest::LoadNow(const std::string& name) {
  std::vector<std::unique_ptr<eng::GameObject>> roots;
  // A failed ASSERT returns from this function only; the calling test runs on.
  ASSERT_TRUE(eng::BuildSceneFromText("bot_scene.json", SceneText(), roots));
  engine_->SetSceneNow(name, std::move(roots));
  // Tests read screen rects right after loading, before any frame has run, so the UI is brought up
  // to date here.
  eng::ui::RefreshUi();
}

// A missing object fails the test but still returns an empty rect, as ASSERT cannot be used in a
// function that returns a value.
eng::Rect BotTest::ScreenRect(const std::string& path) const {
  eng::GameObject* g = Obj(path);
  EXPECT_NE(g, nullptr) << path;
  auto* rt = g ? g->GetComponent<eng::RectTransform>() : nullptr;
  return rt ? rt->ScreenRect() : eng::Rect{};
}

// The returned pointer is borrowed: it dies with bot_, at the next start or reset. A plan that
// does not parse gives nullptr and leaves the earlier bot in place.
autoplay::Driver* BotTest::StartPlan(const std::string& planJson, uint64_t seed) {
  std::string err;
  auto plan = autoplay::ParsePlan("test-plan.json", planJson, err);
  EXPECT_TRUE(plan.has_value()) << err;
  if (!plan) return nullptr;
  bot_.reset();
  bot_ = autoplay::MakePlanBot(*engine_, std::move(*plan), seed);
  bot_->Install();
  return bot_.get();
}

autoplay::Driver* BotTest::StartMonkey(const autoplay::MonkeyOptions& o) {
  bot_.reset();  // log sinks nest: the old monkey restores its sink first
  bot_ = autoplay::MakeMonkey(*engine_, o);
  bot_->Install();
  return bot_.get();
}

void BotTest::Run(double maxSeconds, const std::function<void(uint64_t)>& each) {
  const int frames = static_cast<int>(maxSeconds * 60.0);
  for (int i = 0; i < frames && bot_ && bot_->outcome() == autoplay::Driver::Outcome::Running; ++i) {
    // The coming frame has not been counted yet, hence the + 1. The number then matches the one
    // recorders store during that frame.
    if (each) each(engine_->time().frameCount + 1);
    Frame();
  }
}

}  // namespace bottest
