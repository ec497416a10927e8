#pragma once
// GraphicIgnoreRaycast: a hit-test filter that refuses every touch, so the
// graphic it sits on (and everything below it in the hierarchy) is drawn but
// never takes a touch; touches reach whatever lies beneath.
//
// Scene file: {"type": "GraphicIgnoreRaycast"}
#include "engine/core/component.h"
#include "engine/ui/event_system.h"

class GraphicIgnoreRaycast : public eng::Component, public eng::IRaycastFilter {
 public:
  ENG_COMPONENT(GraphicIgnoreRaycast)
  bool IsRaycastLocationValid(eng::Vec2 /*screenPx*/) const override { return false; }
};
