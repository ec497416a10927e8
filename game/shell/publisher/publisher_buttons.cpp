/*
 * Shows or hides the publisher's buttons, the pause dialog and the delayed close button, and
 * carries their taps on. A button asks the live Constant for its channel once, at start, so
 * Constant must be awake by then. Taps that leave the app or play a video pass the parental gate
 * before they reach Constant. When focus returns, PauseOnResume activates the dialog, which stops
 * game time and pushes a back-key entry that leads back to closing it.
 */
#include "game/shell/publisher/publisher_buttons.h"

#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/render/svg.h"
#include "engine/ui/graphic.h"
#include "game/shell/escape_button_manager.h"
#include "game/shell/parental_gate.h"
#include "game/shell/publisher/constant.h"
#include "game/state/localization_components.h"

namespace {
// The sprite for an age, or "" when there is no such art.
std::string AgeSprite(int age) {
  // Age 8 gives "My/Textrues/8". The size is thrown away: asking for it only tests that the art
  // exists.
  std::string name = std::string(ButtonMgr::kAgeSpriteFolder) + std::to_string(age);
  eng::Vec2 size;
  return eng::SvgNaturalSize(name, size) ? name : std::string();
}

void SetImageSprite(eng::GameObject* g, const std::string& sprite) {
  if (!g) return;
  if (auto* img = g->GetComponent<eng::Image>()) img->SetSpriteName(sprite);
}

// Runs what a button does, behind the parental gate when it leaves the app.
void Guarded(std::function<void()> action) {
  if (!ParentalGate::Ask(action)) LOG_WARNING("parental gate unavailable; the button does nothing");
}
}  // namespace

// ---------------------------------------------------------------------------
// [SECTION] ButtonMgr

bool ButtonMgr::ShownFor(BTN kind, const std::string& ch, int age, bool reward) {
  // On "oppo" MOREGAME, YINSI, KEFU and AGE show; on "hw" with age 8 LANG and AgeBt show too, but
  // at age 18 AgeBt does not. Only AgeBt reads the age.
  switch (kind) {
    case BTN::REWARD: return reward;
    case BTN::MOREGAME: return ch == "oppo";
    case BTN::YINSI: return ch != "none" && ch != "overseas";
    case BTN::KEFU: return ch == "oppo" || ch == "vivo" || ch == "hwedu";
    case BTN::EXIT: return true;
    case BTN::AGE: return ch != "overseas";
    case BTN::LANG: return ch == "hw";
    case BTN::AgeBt: return (ch == "hwiaa" || ch == "hw") && age != 18;
  }
  return false;
}

void ButtonMgr::Start() {
  // Hidden first, so each early return below leaves the button hidden.
  gameObject()->SetActive(false);
  Constant* c = Constant::instance;
  if (!c) {
    LOG_ERROR("publisher button \"" << gameObject()->Path() << "\" found no publisher bridge; it stays hidden");
    return;
  }
  std::string channel = c->getChannel();
  // Each question to Constant writes a log line, so age and reward are asked for only by the kinds
  // that use them.
  int age = (name == BTN::AGE || name == BTN::AgeBt) ? c->getAge() : 0;
  bool reward = name == BTN::REWARD && c->getReward();
  if (!ShownFor(name, channel, age, reward)) return;
  gameObject()->SetActive(true);
  if (name == BTN::AGE) {
    eng::Transform* img = transform().Find("img");
    eng::Transform* text = transform().Find("Text");
    // From 18 up the "Text" child stays; up to 17 it gives way to the sprite for that age.
    if (age > 17) {
      if (img) img->gameObject()->SetActive(false);
    } else {
      if (text) text->gameObject()->SetActive(false);
      if (img) SetImageSprite(img->gameObject(), AgeSprite(age));
    }
  } else if (name == BTN::AgeBt) {
    SetImageSprite(gameObject(), AgeSprite(age));
  }
}

void ButtonMgr::exit() {
  // The instance is looked up when the action runs, so a Constant destroyed since the tap is
  // skipped.
  Guarded([] {
    if (Constant::instance) Constant::instance->exit();
  });
}
void ButtonMgr::more() {
  Guarded([] {
    if (Constant::instance) Constant::instance->moreGame();
  });
}
void ButtonMgr::clickYS() {
  Guarded([] {
    if (Constant::instance) Constant::instance->clickYS();
  });
}
void ButtonMgr::ClickAge() {
  Guarded([] {
    if (Constant::instance) Constant::instance->clickAge();
  });
}
void ButtonMgr::changeLang() { ButtonClick::ToggleLanguage(); }

void ButtonMgr::clickReward() {
  // A video is an advert: a grown-up decides.
  Guarded([] {
    if (Constant::instance) Constant::instance->openVideo([] { LOG_INFO("激励回调成功"); });
  });
}

void ButtonMgr::Describe(eng::ClassBuilder<ButtonMgr>& c) {
  c.Field("name", &ButtonMgr::name);
  c.Method("exit", &ButtonMgr::exit);
  c.Method("more", &ButtonMgr::more);
  c.Method("clickYS", &ButtonMgr::clickYS);
  c.Method("ClickAge", &ButtonMgr::ClickAge);
  c.Method("changeLang", &ButtonMgr::changeLang);
  c.Method("clickReward", &ButtonMgr::clickReward);
}

// ---------------------------------------------------------------------------
// [SECTION] DialogMgr

void DialogMgr::OnEnable() {
  // Closing gives back the scale found here: under an open home question in
  // make-ice or fruit cutting that is 0, and must stay 0.
  foundTimeScale_ = eng::Engine::Get().time().timeScale;
  eng::Engine::Get().SetTimeScale(0.0f);
  if (Constant::instance) Constant::instance->changeState(0);
  EscapeButtonManager::AddEscapeButonFunction(PauseOnResume::kBackEntry);
}

void DialogMgr::OnDisable() {
  // Pops only its own entry: a handler pushed on top since then keeps its place.
  if (EscapeButtonManager::PeekEscapeButonFunction() == PauseOnResume::kBackEntry)
    EscapeButtonManager::PopEscapeButonFunction();
}

void DialogMgr::close() {
  // Time comes back here and not in OnDisable, so the dialog must be closed through this method; a
  // bare SetActive(false) would leave the scale at 0.
  eng::Engine::Get().SetTimeScale(foundTimeScale_);
  gameObject()->SetActive(false);
}

void DialogMgr::restart() {
  eng::Engine& e = eng::Engine::Get();
  // Set to 1 rather than foundTimeScale_, which can be 0 and would hand a stopped clock to the
  // reload.
  e.SetTimeScale(1.0f);
  e.LoadScene(e.activeSceneName());
}

void DialogMgr::menu() { restart(); }

void DialogMgr::Describe(eng::ClassBuilder<DialogMgr>& c) {
  c.Method("close", &DialogMgr::close);
  c.Method("restart", &DialogMgr::restart);
  c.Method("menu", &DialogMgr::menu);
}

// ---------------------------------------------------------------------------
// [SECTION] PauseOnResume

void PauseOnResume::OnApplicationFocus(bool focus) {
  if (!focus) {
    lostFocus_ = true;
    return;
  }
  // A focus gain with no loss before it opens nothing.
  if (!lostFocus_) return;
  lostFocus_ = false;
  if (dialog && !dialog->gameObject()->activeSelf()) dialog->gameObject()->SetActive(true);
}

void PauseOnResume::ClosePauseDialog() {
  // close() on a hidden dialog would set the time scale to a value found at an earlier opening.
  if (dialog && dialog->gameObject()->activeSelf()) dialog->close();
}

void PauseOnResume::Describe(eng::ClassBuilder<PauseOnResume>& c) {
  c.Field("dialog", &PauseOnResume::dialog);
  // Must match kBackEntry, the name DialogMgr pushes for the back key.
  c.Method("ClosePauseDialog", &PauseOnResume::ClosePauseDialog);
}

// ---------------------------------------------------------------------------
// [SECTION] CloseBtnMgr

void CloseBtnMgr::Start() {
  gameObject()->SetActive(false);
  // Real seconds: the dialog it closes stops game time.
  InvokeRealtime("show", kDelay);
}

void CloseBtnMgr::show() { gameObject()->SetActive(true); }

void CloseBtnMgr::Describe(eng::ClassBuilder<CloseBtnMgr>& c) { c.Method("show", &CloseBtnMgr::show); }
