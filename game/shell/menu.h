#pragma once
// Menu: one pop-up window, a panel of the scene's canvas with its own
// animator.
//
// The window's Animator (on the same object) has the triggers "tOpen" and
// "tClose"; its opening animation ends with the animation event
// "MenuOpened", its closing animation with "MenuClosed". The animator is
// switched to unscaled time when the window wakes, so a window opened while
// the time scale is 0 still opens and closes.
//
// Blocking: OpenMenu and CloseMenu set the screen blocker's flag; the end
// events clear it. Two guards keep a window from leaving input blocked for
// good: when the opening animation has not reported within
// kOpenFallbackSeconds of real time the window counts as open and releases
// the block; a window deactivated while it animates releases it at once.
//
// Scene file (window object; the shared controller is assets/anim/popup):
//   {"name": "PopUpRate", "active": false,
//    "components": [ {"type": "RectTransform", ...},
//                    {"type": "Image", "color": "#00000080"},   // dim backdrop, takes touches
//                    {"type": "CanvasGroup"},                    // the clips fade its alpha
//                    {"type": "Animator", "controller": "popup", "updateMode": "unscaled"},
//                    {"type": "Menu"} ],
//    "children": [ {"name": "AnimationHolder", ... the window's content ...} ]}
// The popup clips animate the window's CanvasGroup alpha and "AnimationHolder"'s
// scale; the controller's states are "Closed", "Open", "Opened", "Close".
#include <string>

#include "engine/core/component.h"
#include "engine/core/object.h"

namespace eng {
class Animator;
class CanvasGroup;
}  // namespace eng

class Menu : public eng::Component {
 public:
  ENG_COMPONENT(Menu)
  // Real seconds after OpenMenu/CloseMenu after which a missing end event is
  // taken as arrived (the stock animations last 0.35 s and 0.25 s).
  static constexpr float kOpenFallbackSeconds = 1.5f;

  // The window's animator; the Animator on this object when the file names none.
  eng::Animator* _animtor = nullptr;
  // The screen blocker, found at "Canvas/BlockAll" when the window starts
  // (or by the name "BlockAll" when first needed).
  eng::Ref<eng::CanvasGroup> BlockAll;

  void Awake() override;
  void Start() override;
  void OnDisable() override;

  void OpenMenu();
  void CloseMenu();
  // Animation events.
  void MenuOpened();
  void MenuClosed();
  // Deactivates the window.
  void ResetObject();
  // Deactivates the active object of that name.
  void DisableObject(std::string name);
  // A close button inside the window: click sound, then
  // MenuManager::Instance()->ClosePopUpMenu(this window).
  void CloseThroughManager();

  // True from OpenMenu/CloseMenu until the matching end event (or fallback).
  bool isAnimating() const { return animating_ != Anim::None; }
  bool isOpen() const { return open_; }

  static void Describe(eng::ClassBuilder<Menu>& c);

 private:
  enum class Anim { None, Opening, Closing };
  eng::CanvasGroup* Blocker();
  void SetBlock(bool on);
  eng::Routine Fallback(Anim which);
  Anim animating_ = Anim::None;
  bool open_ = false;
  eng::RoutineHandle fallback_;
};
