#pragma once
// VelloqButton2: a Button that also reports press and release.
//
// onDown is raised when a primary (left button or touch) press lands on the
// interactable button while no drag is in progress; onUp when that press is
// released. A
// press made while a drag is under way (a finger dragged across the button)
// is ignored completely: no standard handling, no events. The two events come
// in pairs: a press that raised onDown raises onUp when it ends, also when a
// drag (a scroll view above) takes the touch over, so a listener that started
// something on onDown is always told to stop.
//
// Scene file: {"type": "VelloqButton2", ...the Button fields...,
//              "onDown": [ BINDING, ... ], "onUp": [ BINDING, ... ]}
#include "engine/ui/button.h"

using ButtonDownEvent = eng::EventList;
using ButtonUpEvent = eng::EventList;

class VelloqButton2 : public eng::Button {
 public:
  ENG_COMPONENT(VelloqButton2)
  ButtonDownEvent onDown{eng::EventArgKind::None};
  ButtonUpEvent onUp{eng::EventArgKind::None};

  void OnPointerDown(eng::PointerEventData& e) override;
  void OnPointerUp(eng::PointerEventData& e) override;

  static void Describe(eng::ClassBuilder<VelloqButton2>& c);

 private:
  static bool DragInProgress(const eng::PointerEventData& e);
  bool downRaised_ = false;
};
