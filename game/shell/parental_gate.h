#pragma once
// ParentalGate: a grown-ups-only check before anything that leaves the app
// or asks for a rating (our addition to the shell).
//
// The task: a three-digit number written in words in the current language
// ("four hundred twenty-seven" / "四百二十七"), to be typed on a keypad of
// digits. A pre-reader cannot read the words, and a guess passes once in
// 900; a wrong answer shakes the slots and brings a new number. The numbers
// come from the gate's own generator, seeded by the system, so they differ
// from start to start even in runs with a fixed --seed.
//
// The window is a Menu ("PopUpParentalGate", template
// assets/templates/PopUpParentalGate.json) opened through the scene's
// MenuManager, so the back key closes it. Ask() places the template under
// the pop-up manager's "PopUps" (or the first canvas) when the scene has no
// gate of its own.
//
// The autoplay bot: the invisible objects "Keypad/Hints/Hint1".."Hint3" are
// moved over the keys of the answer's digits, so a plan can tap them by path
// (a child cannot read object names; the bot never calls game methods).
//
// Setting: bGateEnabled (default true). Off, Ask runs its action at once
// (tests, kiosk builds).
//
// Scene file (on the window, next to its Menu):
//   {"type": "ParentalGate", "textNumber": "AnimationHolder/Body/TextNumber",
//    "slots": "AnimationHolder/Body/Slots", "keypad": "AnimationHolder/Body/Keypad"}
// Keys: "Keypad/Key0".."Key9" (Button onClick -> KeyPressed(digit)),
// "Keypad/KeyErase" (-> Erase); slots "Slots/Slot1".."Slot3", each with a
// Text child "Digit".
#include <functional>
#include <random>
#include <string>

#include "engine/core/component.h"
#include "engine/core/object.h"

namespace eng {
class Text;
class RectTransform;
}  // namespace eng

class ParentalGate : public eng::Component {
 public:
  ENG_COMPONENT(ParentalGate)

  static constexpr int kDigits = 3;
  static constexpr const char* kWindowName = "PopUpParentalGate";
  static constexpr const char* kTemplate = "PopUpParentalGate";

  // The setting: false lets every Ask through at once.
  static bool bGateEnabled;

  // Runs onPassed once a grown-up has solved the task (at once when the gate
  // is off). onCancelled runs when the window is closed without passing.
  // Returns false (one error line, nothing runs) when no gate can be shown.
  static bool Ask(std::function<void()> onPassed, std::function<void()> onCancelled = {});
  // The gate of the current scene (inactive windows included), or nullptr.
  static ParentalGate* Find();

  // The number in words: "en" or "zh" (any other language reads English).
  static std::string NumberInWords(int number, const std::string& language);

  eng::Text* textNumber = nullptr;
  eng::GameObject* slots = nullptr;
  eng::GameObject* keypad = nullptr;

  void Awake() override;
  void OnDisable() override;

  // Key handlers.
  void KeyPressed(int digit);
  void Erase();
  // The close button.
  void Cancel();

  // The number to type now (tests, and what the hints point at).
  int answer() const { return answer_; }
  const std::string& typed() const { return typed_; }
  // Draws a new number (100..999) and clears what was typed.
  void NewTask();
  // The gate's own random numbers, seeded from the system at first use.
  static std::mt19937& Rng();

  static void Describe(eng::ClassBuilder<ParentalGate>& c);

 private:
  void Open(std::function<void()> onPassed, std::function<void()> onCancelled);
  void Close();
  void ShowTyped();
  void PlaceHints();
  eng::Routine Pop(eng::RectTransform* rt);
  eng::Routine Shake();

  int answer_ = 0;
  std::string typed_;
  std::function<void()> onPassed_;
  std::function<void()> onCancelled_;
  bool shaking_ = false;
  bool open_ = false;  // from Open until closed: keys count only then
};
