#pragma once
// A fresh engine with the UI, the bot's test scene (tests/autoplay/bot_scene.json)
// loaded as "test", and a recorder component that logs every pointer event
// it gets with the frame, the position and the pointer.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/autoplay.h"
#include "app/autoplay_plan.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/ui/event_system.h"

namespace bottest {

struct Event {
  std::string tag, what;
  uint64_t frame = 0;
  double unscaled = 0.0;
  eng::Vec2 position;
  int pointer = 0;
};
std::vector<Event>& Events();
// The events of one tag and kind, in order.
std::vector<Event> Of(const std::string& tag, const std::string& what);

std::string SceneText();

class BotTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Replaces the scene now with the test scene under that name.
  void LoadNow(const std::string& name);
  eng::GameObject* Obj(const std::string& path) const { return engine_->FindByPath(path); }
  eng::Rect ScreenRect(const std::string& path) const;

  // Parses the plan (the test fails on a parse error) and installs its bot.
  autoplay::Driver* StartPlan(const std::string& planJson, uint64_t seed = 7);
  autoplay::Driver* StartMonkey(const autoplay::MonkeyOptions& o);
  // Runs 60 Hz frames until the bot stops running or maxSeconds pass;
  // `each` runs before every frame with the frame's number.
  void Run(double maxSeconds, const std::function<void(uint64_t)>& each = {});
  void Frame() { engine_->Frame(1.0 / 60.0); }

  std::unique_ptr<eng::Engine> engine_;
  std::unique_ptr<autoplay::Driver> bot_;
};

}  // namespace bottest
