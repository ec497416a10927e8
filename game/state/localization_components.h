#pragma once
// Components that make texts and images follow the current language, and
// the language button.
#include <string>

#include "engine/core/component.h"

namespace eng {
class Text;
class Image;
}  // namespace eng

// On an object with a Text: shows the entry `key` of the current language
// (empty when the key is missing), and follows a language switch on the next
// frame. Costs one lookup and one comparison per frame.
class LocalizationText : public eng::Component {
 public:
  ENG_COMPONENT(LocalizationText)
  std::string key;

  void Start() override;
  void Update() override;
  static void Describe(eng::ClassBuilder<LocalizationText>& c);

 private:
  void Apply();
  eng::Text* text_ = nullptr;
};

// On an object with an Image: shows the sprite `zh` or `en` for the current
// language; any other language keeps the sprite shown.
class LocalizationImage : public eng::Component {
 public:
  ENG_COMPONENT(LocalizationImage)
  std::string zh;   // sprite names
  std::string en;
  std::string key;  // the language last applied

  void Start() override;
  void Update() override;
  static void Describe(eng::ClassBuilder<LocalizationImage>& c);

 private:
  void Apply();
  eng::Image* image_ = nullptr;
};

// The language button: switches the language in effect between Chinese and
// English ("zh" becomes "en", anything else "zh") and stores the choice.
class ButtonClick : public eng::Component {
 public:
  ENG_COMPONENT(ButtonClick)
  void onChangeLangClick();
  // The switch itself, shared with the publisher's language button.
  static void ToggleLanguage();
  static void Describe(eng::ClassBuilder<ButtonClick>& c);
};
