/*
 * Keeps texts and images in step with the language held by LocalizationManager by polling it every
 * frame. ButtonClick changes that language, and the components notice at their next Update, so
 * nothing has to register for the switch or be told of it.
 */
#include "game/state/localization_components.h"

#include "engine/core/fields.h"
#include "engine/platform/kv_store.h"
#include "engine/ui/graphic.h"
#include "engine/ui/text.h"
#include "game/state/keys.h"
#include "game/state/localization.h"

// ---------------------------------------------------------------------------
// [SECTION] LocalizationText

void LocalizationText::Start() {
  text_ = GetComponent<eng::Text>();
  Apply();
}

void LocalizationText::Update() { Apply(); }

void LocalizationText::Apply() {
  if (!text_) return;
  const std::string* v = LocalizationManager::GetInstance().GetValue(key);
  // The conditional yields a temporary copy in both cases, and the const reference keeps it alive
  // until the method returns.
  const std::string& want = v ? *v : std::string();
  // Comparing with the text itself, not with a remembered language, also restores a text that
  // other code has changed.
  if (text_->text != want) text_->SetText(want);
}

void LocalizationText::Describe(eng::ClassBuilder<LocalizationText>& c) { c.Field("key", &LocalizationText::key); }

// ---------------------------------------------------------------------------
// [SECTION] LocalizationImage

void LocalizationImage::Start() {
  image_ = GetComponent<eng::Image>();
  // Taken before the first Apply, so the first Update does not set the same sprite again.
  key = LocalizationManager::GetInstance().language;
  Apply();
}

void LocalizationImage::Update() {
  const std::string& lang = LocalizationManager::GetInstance().language;
  if (lang != key) {
    // Recorded even when Apply knows no sprite for the language, so an unknown one is tried once
    // and not every frame.
    key = lang;
    Apply();
  }
}

void LocalizationImage::Apply() {
  if (!image_) return;
  if (key == LocalizationManager::chinese) image_->SetSpriteName(zh);
  else if (key == LocalizationManager::english) image_->SetSpriteName(en);
}

void LocalizationImage::Describe(eng::ClassBuilder<LocalizationImage>& c) {
  c.Field("zh", &LocalizationImage::zh);
  c.Field("en", &LocalizationImage::en);
}

// ---------------------------------------------------------------------------
// [SECTION] ButtonClick

void ButtonClick::ToggleLanguage() {
  // The language in effect, not the stored one: they differ when something
  // wrote the store directly, and the press must change what is shown.
  std::string cur = LocalizationManager::GetInstance().language;
  std::string next = cur == LocalizationManager::chinese ? LocalizationManager::english : LocalizationManager::chinese;
  eng::Prefs().SetString(keys::kLang, next);
  LocalizationManager::GetInstance().setLang(next);
}

void ButtonClick::onChangeLangClick() { ToggleLanguage(); }

void ButtonClick::Describe(eng::ClassBuilder<ButtonClick>& c) {
  c.Method("onChangeLangClick", &ButtonClick::onChangeLangClick);
}
