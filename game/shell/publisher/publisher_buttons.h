#pragma once
// The publisher's buttons (shown or hidden by store channel), the pause
// dialog and close buttons that appear after a delay.
#include <string>

#include "engine/core/component.h"
#include "engine/ui/enum_field.h"

// The kind of a publisher button.
enum class BTN { REWARD, MOREGAME, YINSI, KEFU, EXIT, AGE, LANG, AgeBt };

namespace eng {
template <>
struct UiEnumNames<BTN> {
  static constexpr std::pair<const char*, BTN> items[] = {
      {"REWARD", BTN::REWARD}, {"MOREGAME", BTN::MOREGAME}, {"YINSI", BTN::YINSI}, {"KEFU", BTN::KEFU},
      {"EXIT", BTN::EXIT},     {"AGE", BTN::AGE},           {"LANG", BTN::LANG},   {"AgeBt", BTN::AgeBt}};
};
}  // namespace eng

// On each publisher button. Whether it shows is decided once, at start.
// Handlers that leave the app (exit, more games, privacy policy, age rating)
// or play a video first pass the parental gate.
class ButtonMgr : public eng::Component {
 public:
  ENG_COMPONENT(ButtonMgr)
  BTN name = BTN::EXIT;

  // Age-rating sprites: this folder + the age ("My/Textrues/8").
  static constexpr const char* kAgeSpriteFolder = "My/Textrues/";

  void Start() override;

  void exit();
  void more();
  void clickYS();
  void ClickAge();
  void changeLang();
  void clickReward();

  // The visibility rule for a kind, given the bridge's answers.
  static bool ShownFor(BTN kind, const std::string& channel, int age, bool reward);
  static void Describe(eng::ClassBuilder<ButtonMgr>& c);
};

// The pause dialog: game time stands still while it is shown (state 0 is
// reported as it opens); close() gives back the time scale it found.
class DialogMgr : public eng::Component {
 public:
  ENG_COMPONENT(DialogMgr)
  void OnEnable() override;
  void OnDisable() override;
  void close();
  void restart();
  void menu();
  static void Describe(eng::ClassBuilder<DialogMgr>& c);

 private:
  float foundTimeScale_ = 1.0f;
};

// Opens the scene's pause dialog when the app comes back after losing focus
// (going to the background); the back key then closes it. Sits on the
// gameplay scene's main camera, where back-key entries are sent.
class PauseOnResume : public eng::Component {
 public:
  ENG_COMPONENT(PauseOnResume)
  static constexpr const char* kBackEntry = "ClosePauseDialog";
  DialogMgr* dialog = nullptr;

  void OnApplicationFocus(bool focus) override;
  // The back-key entry while the dialog is open.
  void ClosePauseDialog();
  static void Describe(eng::ClassBuilder<PauseOnResume>& c);

 private:
  bool lostFocus_ = false;
};

// A close button that shows itself 3 real seconds after it starts (game
// time stands still under the dialog it closes).
class CloseBtnMgr : public eng::Component {
 public:
  ENG_COMPONENT(CloseBtnMgr)
  static constexpr float kDelay = 3.0f;
  void Start() override;
  void show();
  static void Describe(eng::ClassBuilder<CloseBtnMgr>& c);
};
