/*
 * Turns pointer events and interactable flags into a visible state, and left clicks into bound
 * events. Pointer handlers update pressed_ and hovered_, then call RefreshState, which works the
 * look out afresh and writes it to the target graphic. Clicks take a separate path: they check
 * again that the object is active and interactable before onClick or onValueChanged is invoked.
 */
#include "engine/ui/button.h"

#include "engine/ui/canvas_group.h"
#include "engine/ui/graphic.h"
#include "engine/ui/ui_internal.h"

namespace eng {

// ---------------------------------------------------------------------------
// [SECTION] Selectable

bool Selectable::IsInteractable() const {
  if (!interactable) return false;
  for (GameObject* g = gameObject(); g; g = g->parent()) {
    bool stop = false;
    for (auto* cg : g->GetComponents<CanvasGroup>()) {
      if (!cg->enabled()) continue;
      if (!cg->interactable) return false;
      // Remembered rather than acted on at once, so the other groups on this same object can still
      // say no before the walk up ends.
      stop = stop || cg->ignoreParentGroups;
    }
    if (stop) break;
  }
  return true;
}

void Selectable::SetInteractable(bool on) {
  interactable = on;
  RefreshState();
}

Color Selectable::CurrentTint() const {
  if (transition != Transition::ColorTint) return Color::White();
  if (!IsInteractable()) return disabledColor;
  if (pressed_) return pressedColor;
  if (hovered_) return highlightedColor;
  return normalColor;
}

Graphic* Selectable::Target() {
  // The lookup runs on first use and whenever targetGraphic changes; a search that found nothing
  // is not repeated until then.
  if (!targetResolved_ || targetGraphic != targetRaw_) {
    if (!targetGraphic) targetGraphic = GetComponent<Graphic>();
    targetRaw_ = targetGraphic;
    target_ = targetGraphic;
    targetResolved_ = true;
  }
  return target_.Get();
}

void Selectable::RefreshState() {
  Graphic* target = Target();
  if (!target) return;
  target->stateTint = CurrentTint();
  if (transition == Transition::SpriteSwap) {
    auto* image = dynamic_cast<Image*>(target);
    if (!image) return;
    // Taken once, before the first swap; a later read could return the pressed or disabled sprite.
    if (!haveNormalSprite_) {
      normalSprite_ = image->spriteName();
      haveNormalSprite_ = true;
    }
    const std::string* want = &normalSprite_;
    // An empty name falls through: disabled while held, with no disabledSprite, shows
    // pressedSprite if there is one, else the normal sprite.
    if (!IsInteractable() && !disabledSprite.empty()) want = &disabledSprite;
    else if (pressed_ && !pressedSprite.empty()) want = &pressedSprite;
    image->SetSpriteName(*want);
  }
}

void Selectable::Awake() { RefreshState(); }
void Selectable::OnEnable() {
  ui::detail::RegisterSelectable(this);
  RefreshState();
}
void Selectable::OnDisable() {
  ui::detail::UnregisterSelectable(this);
  pressed_ = hovered_ = false;
  RefreshState();
}

void Selectable::OnPointerDown(PointerEventData& e) {
  if (e.button != PointerButton::Left) return;
  pressed_ = true;
  RefreshState();
}
void Selectable::OnPointerUp(PointerEventData& e) {
  if (e.button != PointerButton::Left) return;
  pressed_ = false;
  RefreshState();
}
void Selectable::OnPointerEnter(PointerEventData&) {
  hovered_ = true;
  RefreshState();
}
void Selectable::OnPointerExit(PointerEventData&) {
  hovered_ = false;
  RefreshState();
}

// ---------------------------------------------------------------------------
// [SECTION] Button and Toggle

void Button::OnPointerClick(PointerEventData& e) {
  if (e.button != PointerButton::Left) return;
  Press();
}

void Button::Press() {
  if (!isActiveAndEnabled() || !IsInteractable()) return;
  onClick.Invoke();
}

void Toggle::SetIsOnWithoutNotify(bool on) {
  isOn_ = on;
  ShowGraphic();
}

void Toggle::SetIsOn(bool on) {
  // Setting the same value again ends here, so a handler that writes the new value back does not
  // loop.
  if (on == isOn_) return;
  SetIsOnWithoutNotify(on);
  onValueChanged.Invoke(Value(on));
}

void Toggle::ShowGraphic() {
  if (graphic != graphicRaw_) {
    graphicRaw_ = graphic;
    graphicRef_ = graphic;
  }
  GameObject* g = graphicRef_.Get();
  if (g && g->activeSelf() != isOn_) g->SetActive(isOn_);
}

void Toggle::Start() { ShowGraphic(); }

void Toggle::OnPointerClick(PointerEventData& e) {
  if (e.button != PointerButton::Left || !isActiveAndEnabled() || !IsInteractable()) return;
  SetIsOn(!isOn_);
}

}  // namespace eng
