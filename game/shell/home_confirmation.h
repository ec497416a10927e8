#pragma once
// HomeConfirmation: the "go home?" pattern every gameplay scene controller
// implements as ButtonHomeClicked / ButtonHomeYesClicked / ButtonHomeNoClicked,
// in one place. The controller forwards its three handlers here:
//
//   void MakeIceScene::ButtonHomeClicked() {
//     HomeConfirmation::Clicked(this, PopupAreYouSure, kHomeOptions);
//   }
//
// Clicked:  block input, release it 0.5 real seconds later, click, open the
//           "PopUpAreYouSure" window; a pausing scene then sets the time
//           scale to 0 (on the next frame, in real time).
// Yes:      block input until the scene changes, click, ask the transition
//           for "HomeScene" (it sets the time scale back to 1 at once); a
//           pausing scene also restores it one real second later.
// No:       block input, release 0.5 real seconds later, click, close the
//           window; a pausing scene restores the time scale one real second
//           later; scenes that keep a home entry push "ButtonHomeClicked"
//           when the back-key stack is empty.
// A newer answer replaces a pending time-scale change, so "No" followed by a
// quick second home tap cannot unpause the game under the open window.
#include "engine/core/component.h"

struct HomeConfirmationOptions {
  // The make-ice and fruit-cutting scenes stop game time while asking.
  bool pauseGame = false;
  // Push "ButtonHomeClicked" after "No" when the stack is empty (cup
  // decoration, make-ice, fruit cutting, slush decoration, drinking).
  bool pushHomeEntryOnNo = true;
  // Screen state reported before the window opens (make-ice: 5); -1 none.
  int stateBeforeOpen = -1;
};

class HomeConfirmation {
 public:
  static constexpr float kReleaseSeconds = 0.5f;  // real seconds
  static constexpr float kResumeSeconds = 1.0f;   // real seconds
  static constexpr const char* kHomeScene = "HomeScene";

  // owner: the scene controller; it runs the real-time steps.
  static void Clicked(eng::Component* owner, eng::GameObject* popupAreYouSure, const HomeConfirmationOptions& o);
  static void Yes(eng::Component* owner, const HomeConfirmationOptions& o);
  static void No(eng::Component* owner, eng::GameObject* popupAreYouSure, const HomeConfirmationOptions& o);

 private:
  static void SetTimeScaleLater(eng::Component* owner, float realSeconds, float scale);
};
