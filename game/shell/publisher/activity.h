#pragma once
// The seam to the app's Android activity, where the publisher's service
// lives. Every call goes by method name. On Android an implementation that
// calls through JNI is installed; elsewhere the desktop stand-in answers.
#include <functional>
#include <memory>
#include <string>

class PublisherActivity {
 public:
  virtual ~PublisherActivity() = default;
  virtual bool CallBool(const std::string& method) = 0;
  virtual std::string CallString(const std::string& method) = 0;
  virtual int CallInt(const std::string& method) = 0;
  virtual void Call(const std::string& method) = 0;
  virtual void Call(const std::string& method, int arg) = 0;
  // Asks for a video; the service reports a finished one with onFinished.
  virtual void PlayVideo(std::function<void()> onFinished) = 0;
};

// What EXIT does where the service does not take it (test mode, the desktop
// stand-in): quits the engine where the app can close itself
// (eng::AppCanClose); a browser page cannot close, so there it goes back to
// the home screen.
void LeaveGame();

// The desktop stand-in: answers as a store channel would. "exit" leaves the
// game (LeaveGame); a video "finishes" at once.
class DesktopActivity : public PublisherActivity {
 public:
  explicit DesktopActivity(std::string channel, int age = 8, bool reward = true)
      : channel_(std::move(channel)), age_(age), reward_(reward) {}
  bool CallBool(const std::string& method) override;
  std::string CallString(const std::string& method) override;
  int CallInt(const std::string& method) override;
  void Call(const std::string& method) override;
  void Call(const std::string& method, int arg) override;
  void PlayVideo(std::function<void()> onFinished) override;
  int lastState() const { return lastState_; }

 private:
  std::string channel_;
  int age_;
  bool reward_;
  int lastState_ = -1;
};

// The activity in use, or nullptr in test mode (no --channel given).
PublisherActivity* CurrentActivity();
void SetCurrentActivity(std::unique_ptr<PublisherActivity> activity);

// The activity asked to check the picture-saving permission
// ("checkPermissionAndRun"): the one in use, else the desktop stand-in (a
// desktop needs no permission, so pictures save in test mode too). The
// stand-in grants at once and sends "SaveImage" to the object named
// "DialogSavePictureManager" (an error line when there is none). nullptr
// only when a test installed "no activity".
PublisherActivity* PermissionActivity();
// Tests: `activity` answers the permission call instead (not owned);
// `none` makes PermissionActivity() return nullptr. Reset with (nullptr, false).
void SetPermissionActivityForTests(PublisherActivity* activity, bool none = false);
