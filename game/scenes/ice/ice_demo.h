#pragma once
// IceDemo: stands in for the scene controllers on the main camera of the
// "ice-demo" scene, so the drag items and dishes can be tried alone: it
// opens the drag gate to every item and writes their reports to the log.
//
// Scene file: {"type": "IceDemo"}
#include "engine/core/component.h"
#include "engine/core/log.h"
#include "game/scenes/ice/drag_item.h"

class IceDemo : public eng::Component {
 public:
  ENG_COMPONENT(IceDemo)
  void Awake() override { DragItem::OneItemEnabledNo = -1; }
  void NextPhase(int phase) { LOG_INFO("ice-demo: NextPhase " << phase); }
  void DishUsed(int dish) { LOG_INFO("ice-demo: DishUsed " << dish); }
  static void Describe(eng::ClassBuilder<IceDemo>& c) {
    c.Method("NextPhase", &IceDemo::NextPhase);
    c.Method("DishUsed", &IceDemo::DishUsed);
  }
};
