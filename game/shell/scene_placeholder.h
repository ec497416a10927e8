#pragma once
// ScenePlaceholder: the controller of a scene that is not built yet (on its
// main camera's object). It opens the transition cover when the scene
// starts, so a play-through that reaches the scene sees it; its home button
// goes back to "HomeScene" and its next button on to `nextScene`, both
// through the transition, so a play-through can pass the missing scenes.
// `completesRefill` stands for the whole ice detour (the container is
// refilled back in the flavour scene); `endsPlayThrough` ends the
// play-through as the drinking scene does.
//
// Scene file: {"type": "ScenePlaceholder", "nextScene": "SelectFlavor",
//              "completesRefill": false, "endsPlayThrough": false}
#include <string>

#include "engine/core/component.h"

class ScenePlaceholder : public eng::Component {
 public:
  ENG_COMPONENT(ScenePlaceholder)
  void Start() override;
  std::string nextScene;
  bool completesRefill = false;
  bool endsPlayThrough = false;

  void ButtonHomeClicked();
  void ButtonNextClicked();
  static void Describe(eng::ClassBuilder<ScenePlaceholder>& c);
};
