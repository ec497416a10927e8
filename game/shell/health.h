#pragma once
// Health: the health-advice screen ("health"), the first screen of every
// start. On the publisher's Chinese store channels the advice panel shows
// for kAdviceSeconds; in test mode ("none"), overseas and on "hwedu" the
// screen passes on at once. Either way the channel's default language is
// stored under "lang" (it replaces the choice of the previous run).
// The next screen, "Splash", is loaded directly, without the cover.
//
// Scene file: {"type": "Health", "health": "Canvas/Advice"}
#include <string>

#include "engine/core/component.h"

class Health : public eng::Component {
 public:
  ENG_COMPONENT(Health)

  static constexpr float kAdviceSeconds = 3.0f;

  // The advice panel (editor content).
  eng::GameObject* health = nullptr;

  // Runs once after the first scene has loaded: when it is not "health",
  // "health" is loaded, so every start begins there.
  static void Initialize();
  // Whether the channel shows the advice ("none", "overseas", "hwedu" skip it).
  static bool ShowsAdvice(const std::string& channel);
  // "en" for "overseas", "zh" for every other channel.
  static const char* DefaultLanguage(const std::string& channel);

  void Start() override;
  // Loads "Splash" directly.
  void DownHealth();

  static void Describe(eng::ClassBuilder<Health>& c);
};
