#include "game/shell/velloq_button2.h"

bool VelloqButton2::DragInProgress(const eng::PointerEventData& e) {
  return e.pointerDrag() != nullptr && e.dragging;
}

void VelloqButton2::OnPointerDown(eng::PointerEventData& e) {
  downRaised_ = false;
  if (DragInProgress(e)) return;  // dragged across: neither pressed nor reported
  Button::OnPointerDown(e);
  // An uninteractable button (a locked handle) reports nothing.
  if (e.button == eng::PointerButton::Left && IsInteractable()) {
    downRaised_ = true;
    onDown.Invoke();
  }
}

void VelloqButton2::OnPointerUp(eng::PointerEventData& e) {
  // A press that raised onDown always raises onUp, also when a drag took the
  // touch over (the early release then comes with `dragging` set).
  const bool pair = downRaised_;
  downRaised_ = false;
  if (!pair && DragInProgress(e)) return;
  Button::OnPointerUp(e);
  if (pair) onUp.Invoke();
}

void VelloqButton2::Describe(eng::ClassBuilder<VelloqButton2>& c) {
  c.Base<eng::Button>();
  c.Field("onDown", &VelloqButton2::onDown);
  c.Field("onUp", &VelloqButton2::onUp);
}
