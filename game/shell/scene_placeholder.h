#pragma once
// ScenePlaceholder: the controller of a scene that is not built yet (on its
// main camera's object). It opens the transition cover when the scene
// starts, so a play-through that reaches the scene sees it, and its home
// button goes back to "HomeScene" through the transition.
//
// Scene file: {"type": "ScenePlaceholder"}
#include "engine/core/component.h"

class ScenePlaceholder : public eng::Component {
 public:
  ENG_COMPONENT(ScenePlaceholder)
  void Start() override;
  void ButtonHomeClicked();
  static void Describe(eng::ClassBuilder<ScenePlaceholder>& c);
};
