#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/platform/app_close.h"
#include "game/shell/publisher/activity.h"
#include "game/shell/scene_actions.h"

namespace {
std::unique_ptr<PublisherActivity> g_activity;
PublisherActivity* g_permissionOverride = nullptr;
bool g_permissionNone = false;

// The object the Android side calls back after its permission check.
constexpr const char* kSaveReceiver = "DialogSavePictureManager";
}  // namespace

void LeaveGame() {
  if (!eng::Engine::Exists()) return;
  if (eng::AppCanClose()) {
    eng::Engine::Get().Quit();
    return;
  }
  LOG_INFO("exit: this app cannot close itself here; back to the home screen");
  shell::LoadScene("HomeScene");
}

PublisherActivity* CurrentActivity() { return g_activity.get(); }
// Takes ownership and destroys the activity held before, so a pointer got from CurrentActivity
// must not be kept across this call.
void SetCurrentActivity(std::unique_ptr<PublisherActivity> activity) { g_activity = std::move(activity); }

PublisherActivity* PermissionActivity() {
  if (g_permissionNone) return nullptr;
  if (g_permissionOverride) return g_permissionOverride;
  if (g_activity) return g_activity.get();
  static DesktopActivity standIn("none");
  return &standIn;
}

void SetPermissionActivityForTests(PublisherActivity* activity, bool none) {
  g_permissionOverride = activity;
  g_permissionNone = none;
}

bool DesktopActivity::CallBool(const std::string& method) { return method == "getReward" ? reward_ : false; }

std::string DesktopActivity::CallString(const std::string& method) {
  return method == "getChannel" ? channel_ : std::string();
}

int DesktopActivity::CallInt(const std::string& method) { return method == "getAge" ? age_ : 0; }

void DesktopActivity::Call(const std::string& method) {
  if (method == "exit") LeaveGame();
  if (method == "checkPermissionAndRun") {
    // Granted: the save goes on at once, as the Android side does after the
    // user's answer.
    eng::GameObject* receiver = eng::Engine::Exists() ? eng::Engine::Get().Find(kSaveReceiver) : nullptr;
    if (!receiver) {
      LOG_ERROR("checkPermissionAndRun: no object \"" << kSaveReceiver << "\" to save the picture");
      return;
    }
    receiver->SendMessage("SaveImage");
  }
}

void DesktopActivity::Call(const std::string& method, int arg) {
  if (method == "changeState") lastState_ = arg;
}

// Runs the callback before returning, so the caller's state must be ready by then.
void DesktopActivity::PlayVideo(std::function<void()> onFinished) {
  if (onFinished) onFinished();
}
