#pragma once
// SplashScene: the splash screen ("Splash"). Counts this start of the app
// ("appStartedNumber" + 1, or 1 on the first start), shows the loading
// panel after kLoadPanelSeconds and loads "HomeScene" directly after
// kLoadSeconds (game time; the timed steps are delayed calls by name).
//
// Scene file: {"type": "SplashScene", "LoadPanel": "Canvas/LoadPanel"}
#include <cstdint>
#include <string>

#include "engine/core/component.h"

class SplashScene : public eng::Component {
 public:
  ENG_COMPONENT(SplashScene)

  static constexpr float kLoadPanelSeconds = 2.5f;
  static constexpr float kLoadSeconds = 5.0f;

  int32_t appStartedNumber = 0;  // this start's number
  std::string sceneToLoad;       // "HomeScene" once started
  eng::GameObject* LoadPanel = nullptr;

  void Start() override;
  void ShowLoadPanel();
  void Load();

  static void Describe(eng::ClassBuilder<SplashScene>& c);
};

// IntroLoading: for an optional intro scene; its content may call
// LoadSpashScreen to go on to the splash screen (loaded directly).
class IntroLoading : public eng::Component {
 public:
  ENG_COMPONENT(IntroLoading)
  void LoadSpashScreen();
  static void Describe(eng::ClassBuilder<IntroLoading>& c);
};
