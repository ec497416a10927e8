#pragma once
// Constant: the game's one link to the publisher's service. Queries cache
// their answers; every call writes one log line with its name and value.
#include <functional>
#include <optional>
#include <string>

#include "engine/core/component.h"

class Constant : public eng::Component {
 public:
  ENG_COMPONENT(Constant)

  // The live instance: the first Constant that woke while none was alive.
  static Constant* instance;

  // Test mode: on in desktop, web and test builds, off in a store build
  // (SLUSH_STORE_BUILD, build_settings.h); the desktop --channel flag also
  // turns it off. An editor setting may still set it.
  bool isTest = !BuildIsStore();
  std::string sChannel = "xiaomi";
  int nAge = 8;
  bool bReward = true;

  void Awake() override;
  void OnDestroy() override;

  bool getReward();
  std::string getChannel();
  int getAge();

  void changeState(int num);
  void exit();
  void moreGame();
  void clickYS();
  void clickAge();
  void openVideo(std::function<void()> call);
  // Delivered by the persistent receiver when the service reports a finished video.
  void RewardSuccess();

  // Whether this is a store build: the build setting, unless a test stands
  // in for a store build with SetStoreBuildForTests (reset with nullopt).
  static bool BuildIsStore();
  static void SetStoreBuildForTests(std::optional<bool> store);

  // The desktop build's "--channel NAME": every Constant that wakes afterwards
  // leaves test mode and talks to the stand-in. Empty: test mode.
  static void SetDesktopChannel(const std::string& channel);

  static void Describe(eng::ClassBuilder<Constant>& c);

 private:
  bool UseActivity() const;
  std::function<void()> pendingVideo_;
};
