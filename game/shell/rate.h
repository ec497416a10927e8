#pragma once
// Rate: the rating pop-up's controller ("PopUpRate" on the home screen).
//
// A star press (RateClicked) or "no thanks" marks the player as having rated
// or declined: alreadyRated = 1, stored under "alreadyRated" and flushed at
// once, so the pop-up never comes back, also after a restart. A star press
// lights the stars up to the one pressed, opens the store page (rateURL),
// and closes the pop-up half a second later. Only the first star press of a
// pop-up counts.
//
// Star paths (the content provides one StarBG<i>/Star<i> pair per star,
// numbered from 1): "PopUpRate/AnimationHolder/Body/ContentHolder/StarsHolder/StarBG<i>/Star<i>".
//
// Scene file (on the "PopUpRate" window, next to its Menu):
//   {"type": "Rate", "starCount": 5}
// rateUrlAndroid comes from the build's package name (build_settings.h); a
// scene may still set it, but the shipped one does not, so the address is
// set in one place.
#include <cstdint>
#include <string>

#include "engine/core/component.h"
#include "game/shell/publisher/build_settings.h"

class Rate : public eng::Component {
 public:
  ENG_COMPONENT(Rate)

  // 1 once the player has rated or declined; loaded from "alreadyRated" by
  // the home start routine of the pop-up manager.
  static int32_t alreadyRated;
  // This start's number, loaded from "appStartedNumber" by the same routine.
  static int32_t appStartedNumber;

  // Editor setting: the app's page in the store (default: the build's).
  std::string rateUrlAndroid = publisher::StorePageUrl();
  // Copied from rateUrlAndroid when the pop-up starts.
  std::string rateURL;
  // True once a star has been pressed in this pop-up.
  bool rateClicked = false;
  // Number of star buttons in the content (StarBG1..StarBG<starCount>).
  int starCount = 5;

  void Start() override;
  void OnEnable() override;

  // number: 1..starCount.
  void RateClicked(int number);
  void NoThanks();
  void HideRateMenu(eng::GameObject* menu);
  // Plays the window's own animation state "Open".
  void ShowRateMenu();

  // Sets alreadyRated to 1, stores and flushes it.
  static void MarkRated();

  static void Describe(eng::ClassBuilder<Rate>& c);

 private:
  eng::Routine StarRoutine(int number);
  void SetStarsLit(int count);
  bool hiding_ = false;  // this window's close was asked for
};
