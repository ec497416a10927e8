#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/shell/publisher/activity.h"

namespace {
std::unique_ptr<PublisherActivity> g_activity;
}

PublisherActivity* CurrentActivity() { return g_activity.get(); }
void SetCurrentActivity(std::unique_ptr<PublisherActivity> activity) { g_activity = std::move(activity); }

bool DesktopActivity::CallBool(const std::string& method) { return method == "getReward" ? reward_ : false; }

std::string DesktopActivity::CallString(const std::string& method) {
  return method == "getChannel" ? channel_ : std::string();
}

int DesktopActivity::CallInt(const std::string& method) { return method == "getAge" ? age_ : 0; }

void DesktopActivity::Call(const std::string& method) {
  if (method == "exit" && eng::Engine::Exists()) eng::Engine::Get().Quit();
}

void DesktopActivity::Call(const std::string& method, int arg) {
  if (method == "changeState") lastState_ = arg;
}

void DesktopActivity::PlayVideo(std::function<void()> onFinished) {
  if (onFinished) onFinished();
}
