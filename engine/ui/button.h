#pragma once
// Selectables: Button and Toggle.
//
// A selectable shows its state on a target graphic (the Image on the same
// object unless targetGraphic names another): a colour tint (the graphic's
// own colour times normalColor / highlightedColor / pressedColor /
// disabledColor) or a sprite swap (pressedSprite, disabledSprite). It is
// interactable when its own flag is on and every canvas group above (up to
// one that ignores its parents) is interactable.
//
// Scene files:
//   {"type": "Button", "interactable": true, "transition": "colorTint" | "spriteSwap" | "none",
//    "targetGraphic": "Canvas/Panel/Button", "normalColor": "#FFFFFF",
//    "highlightedColor": "#F5F5F5", "pressedColor": "#C8C8C8", "disabledColor": "#C8C8C880",
//    "pressedSprite": "ui_button_down", "disabledSprite": "ui_button_off",
//    "onClick": [ BINDING, ... ]}
//   {"type": "Toggle", ...the same..., "isOn": true, "graphic": "Canvas/T/Check",
//    "onValueChanged": [ BINDING, ... ]}   // eventArg: the new bool
#include <string>

#include "engine/core/component.h"
#include "engine/ui/event_binding.h"
#include "engine/ui/event_system.h"

namespace eng {

class Graphic;
class Image;

class Selectable : public Component,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public IPointerEnterHandler,
                   public IPointerExitHandler {
 public:
  ENG_COMPONENT(Selectable)
  enum class Transition { None, ColorTint, SpriteSwap };

  bool interactable = true;
  Transition transition = Transition::ColorTint;
  Graphic* targetGraphic = nullptr;  // default: the Graphic on this object
  Color normalColor{1, 1, 1, 1};
  Color highlightedColor{0.96f, 0.96f, 0.96f, 1};
  Color pressedColor{0.784f, 0.784f, 0.784f, 1};
  Color disabledColor{0.784f, 0.784f, 0.784f, 0.5f};
  std::string pressedSprite;
  std::string disabledSprite;

  bool IsInteractable() const;
  void SetInteractable(bool on);
  bool isPressed() const { return pressed_; }
  // The tint the target graphic is multiplied by now (tests, renderer).
  Color CurrentTint() const;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnPointerDown(PointerEventData& e) override;
  void OnPointerUp(PointerEventData& e) override;
  void OnPointerEnter(PointerEventData& e) override;
  void OnPointerExit(PointerEventData& e) override;

  // Shows the current state on the target graphic (the UI system calls it
  // before every hit test and draw).
  void RefreshState();
  static void Describe(ClassBuilder<Selectable>& c);

 protected:
  Graphic* Target();
  // Weak copies of the pointer fields, so a destroyed target reads null; the
  // raw fields are compared (never dereferenced) to notice a new value.
  Ref<Graphic> target_;
  Graphic* targetRaw_ = nullptr;
  bool pressed_ = false;
  bool hovered_ = false;
  bool targetResolved_ = false;
  std::string normalSprite_;  // the target image's sprite before any swap
  bool haveNormalSprite_ = false;
};

class Button : public Selectable, public IPointerClickHandler {
 public:
  ENG_COMPONENT(Button)
  EventList onClick{EventArgKind::None};

  void OnPointerClick(PointerEventData& e) override;
  // Presses the button from code (same as a click).
  void Press();
  static void Describe(ClassBuilder<Button>& c);
};

class Toggle : public Selectable, public IPointerClickHandler {
 public:
  ENG_COMPONENT(Toggle)
  GameObject* graphic = nullptr;  // shown while on
  EventList onValueChanged{EventArgKind::Bool};

  bool isOn() const { return isOn_; }
  // Sets the value; a change calls onValueChanged (with the new value).
  void SetIsOn(bool on);
  // Sets the value without calling onValueChanged (content load, code).
  void SetIsOnWithoutNotify(bool on);

  void Start() override;
  void OnPointerClick(PointerEventData& e) override;
  static void Describe(ClassBuilder<Toggle>& c);

 private:
  void ShowGraphic();
  bool isOn_ = true;
  Ref<GameObject> graphicRef_;
  GameObject* graphicRaw_ = nullptr;
};

}  // namespace eng
