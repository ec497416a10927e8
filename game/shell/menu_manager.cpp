/*
 * Routes pop-ups through ShowPopUpMenu and ClosePopUpMenu, which hand the animation to Menu and
 * update the shared records around it. An open adds one back-key entry and a close takes one off,
 * so the calls have to pair up. The message methods fill in labels found by path and then use the
 * same open call. On the first home visit Start also launches a routine that blocks input, reads
 * the rating counters and decides about the daily reward.
 */
#include "game/shell/menu_manager.h"

#include "engine/content/scene_loader.h"
#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/platform/kv_store.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/text.h"
#include "game/shell/block_clicks.h"
#include "game/shell/escape_button_manager.h"
#include "game/shell/menu.h"
#include "game/shell/publisher/constant.h"
#include "game/shell/rate.h"
#include "game/shell/sound_manager.h"
#include "game/state/keys.h"

std::string MenuManager::activeMenu;
// Static, so it outlives the scene and the start routine is not repeated on later home visits.
// LevelTransition reads it too: while it is true, a freshly loaded home scene is not put under the
// closed cover.
bool MenuManager::bFirstLoadMainScene = true;
eng::Ref<MenuManager> MenuManager::instance_;

namespace {

constexpr const char* kHomeScene = "HomeScene";
constexpr const char* kAreYouSure = "PopUpAreYouSure";
constexpr const char* kMessagePath = "PopUps/PopUpMessage";
constexpr const char* kTitlePath = "AnimationHolder/Body/HeaderHolder/TextHeader";
constexpr const char* kTextPath = "AnimationHolder/Body/ContentHolder/TextBG/TextMessage";

// These windows report a state both when they open (10) and when they close (11).
bool IsDecorationPopUp(const std::string& n) {
  return n == "PopUpPatterns" || n == "PopUpStickers" || n == "PopUpFingerPainting";
}

// Does nothing when there is no Constant instance.
void ChangeState(int num) {
  if (Constant::instance) Constant::instance->changeState(num);
}

}  // namespace

MenuManager* MenuManager::Instance() { return instance_.Get(); }

void MenuManager::Awake() { instance_ = this; }

void MenuManager::OnDestroy() {
  // A newer manager may have taken over in Awake before this one is destroyed; its registration
  // must stay.
  if (instance_.Get() == this) instance_.Reset();
}

void MenuManager::Start() {
  eng::Engine& e = eng::Engine::Get();
  const bool home = e.activeSceneName() == kHomeScene;
  if (home) dailyaReward = FindUnderManager("PopUps/DailyReward");
  // The name is static, so a window that went away with its scene without being closed would leave
  // it set, and taps would stay ignored here.
  activeMenu.clear();
  for (eng::GameObject* g : disabledObjects)
    if (g && g->activeSelf()) g->SetActive(false);
  if (home && bFirstLoadMainScene) StartCoroutine(DelayStartMainScene());
}

// Tries the manager's own children first, then the path from the scene roots; the result can be
// null.
eng::GameObject* MenuManager::FindUnderManager(const std::string& path) const {
  if (eng::Transform* t = transform().Find(path)) return t->gameObject();
  return eng::Engine::Get().FindByPath(path);
}

// [SECTION] Windows

void MenuManager::ShowPopUpMenu(eng::GameObject* menu) {
  if (!menu) {
    LOG_ERROR("ShowPopUpMenu: no window given");
    return;
  }
  // Activation comes before OpenMenu because Menu starts its fallback timer only on an object that
  // is active in the hierarchy.
  menu->SetActive(true);
  Menu* m = menu->GetComponent<Menu>();
  // Becomes null for an object without a Menu. The steps below still run, so such a window is
  // shown, named in activeMenu and given a back-key entry.
  currentPopUpMenu = m;
  if (m) m->OpenMenu();
  else LOG_ERROR("ShowPopUpMenu: \"" << menu->Path() << "\" has no Menu");
  const std::string& name = menu->name();
  activeMenu = name;
  if (SoundManager* s = SoundManager::Instance()) s->Play_Sound(s->PopUpShow);

  // Both branches add exactly one entry, which ClosePopUpMenu removes. Opening "PopUpRate", for
  // example, registers ClosePopUpMenuEsc with the argument "PopUpRate".
  if (name == kAreYouSure) EscapeButtonManager::AddEscapeButonFunction("ButtonHomeYesClicked");
  else EscapeButtonManager::AddEscapeButonFunction("ClosePopUpMenuEsc", name);

  if (name == "PopUpReplay") ChangeState(9);
  else if (IsDecorationPopUp(name)) ChangeState(10);
  else if (name == kAreYouSure) ChangeState(12);
}

void MenuManager::ClosePopUpMenu(eng::GameObject* menu) {
  if (!menu) {
    LOG_ERROR("ClosePopUpMenu: no window given");
    return;
  }
  if (Menu* m = menu->GetComponent<Menu>()) m->CloseMenu();
  else LOG_ERROR("ClosePopUpMenu: \"" << menu->Path() << "\" has no Menu");
  const std::string& name = menu->name();
  // Closing an older window must not wipe the name of a newer one: after opening A and then B,
  // closing A leaves B in activeMenu.
  if (activeMenu == name) activeMenu.clear();
  if (SoundManager* s = SoundManager::Instance()) s->Play_PopUpHide(0.4f);
  // The pop takes no window name, so close stacked windows in reverse order of opening, and each
  // one once; otherwise another window's entry is removed.
  EscapeButtonManager::PopEscapeButonFunction();
  if (IsDecorationPopUp(name)) ChangeState(11);
}

void MenuManager::ClosePopUpMenuEsc(std::string menuName) {
  // When no object is found, activeMenu and the back-key stack stay as they are.
  if (eng::GameObject* g = eng::Engine::Get().Find(menuName)) ClosePopUpMenu(g);
}

// [SECTION] Message pop-up

eng::GameObject* MenuManager::MessagePopUp() const {
  eng::GameObject* g = FindUnderManager(kMessagePath);
  if (!g) LOG_ERROR("MenuManager: no message pop-up at \"" << kMessagePath << "\"");
  return g;
}

// The path in which is relative to the pop-up's root. A missing pop-up or label is logged and the
// text is dropped, but callers carry on.
void MenuManager::SetMessageText(const char* which, const std::string& text) {
  eng::GameObject* popup = MessagePopUp();
  if (!popup) return;
  eng::Transform* t = popup->transform().Find(which);
  eng::Text* label = t ? t->gameObject()->GetComponent<eng::Text>() : nullptr;
  if (!label) {
    LOG_ERROR("MenuManager: no Text at \"" << popup->Path() << "/" << which << "\"");
    return;
  }
  label->SetText(text);
}

void MenuManager::ShowPopUpMessage(const std::string& title, const std::string& message) {
  // Both texts are written before the window opens, so it does not appear with the previous
  // message.
  SetMessageText(kTitlePath, title);
  SetMessageText(kTextPath, message);
  if (eng::GameObject* p = MessagePopUp()) ShowPopUpMenu(p);
}
void MenuManager::ShowPopUpDialog(const std::string& title, const std::string& message) {
  ShowPopUpMessage(title, message);
}
// Sets the title without opening, so call it before the custom message method, which opens the
// window with whatever title is there.
void MenuManager::ShowPopUpMessageTitleText(std::string title) { SetMessageText(kTitlePath, title); }
void MenuManager::ShowPopUpDialogTitleText(std::string title) { ShowPopUpMessageTitleText(std::move(title)); }
void MenuManager::ShowPopUpMessageCustomMessageText(std::string message) {
  SetMessageText(kTextPath, message);
  if (eng::GameObject* p = MessagePopUp()) ShowPopUpMenu(p);
}
void MenuManager::ShowPopUpDialogCustomMessageText(std::string message) {
  ShowPopUpMessageCustomMessageText(std::move(message));
}
void MenuManager::ShowMessage(std::string message) { LOG_INFO(message); }

// [SECTION] Objects, scenes, sound

void MenuManager::EnableObject(eng::GameObject* obj) {
  // Checks the object's own flag, not its parents: an enabled object under an inactive parent
  // stays hidden.
  if (obj && !obj->activeSelf()) obj->SetActive(true);
}
void MenuManager::DisableObject(eng::GameObject* obj) {
  if (obj && obj->activeSelf()) obj->SetActive(false);
}

void MenuManager::LoadScene(std::string levelName) {
  if (levelName.empty()) {
    LOG_ERROR("Can't load scene: Level name to set");
    return;
  }
  // Switches at once, without LevelTransition's cover, input block or wait.
  if (!eng::Engine::Get().LoadScene(levelName))
    LOG_ERROR("Can't load scene: scene \"" << levelName << "\" could not be built");
}

void MenuManager::LoadSceneAsync(std::string levelName) {
  if (levelName.empty()) {
    LOG_ERROR("Can't load scene: Level name to set");
    return;
  }
  auto op = eng::Engine::Get().LoadSceneAsync(levelName);
  // The result is checked once, right after the request; a failure that shows up later is not
  // logged here.
  if (!op || op->failed) LOG_ERROR("Can't load scene: scene \"" << levelName << "\" could not be built");
}

void MenuManager::btnClicked_PlaySound() {
  if (SoundManager* s = SoundManager::Instance()) s->Play_ButtonClick();
}

// [SECTION] Home start routine

void MenuManager::ShowDailyReward() {
  // The reference is filled only in the home scene, so elsewhere this does nothing.
  if (eng::GameObject* g = dailyaReward.Get()) ShowPopUpMenu(g);
}

eng::Routine MenuManager::DelayStartMainScene() {
  if (!BlockAll) BlockAll = BlockClicks::FindBlockAll();
  // Input stays blocked over both waits, 0.5 + 1.1 = 1.6 seconds of game time, unless something
  // else releases it sooner.
  BlockClicks::ApplyBlock(BlockAll.Get(), true);
  co_await eng::WaitForSeconds(0.5f);

  eng::KeyValueStore& prefs = eng::Prefs();
  // Copies the saved values into Rate's statics; a missing key reads as 0, meaning not rated and
  // no starts counted.
  Rate::alreadyRated = prefs.GetInt(keys::kAlreadyRated, 0);
  Rate::appStartedNumber = prefs.GetInt(keys::kAppStartedNumber, 0);
  LOG_INFO("appStartedNumber " << Rate::appStartedNumber);
  // With alreadyRated 0, a count of 5 gives false and 6 gives true. A due rating only holds the
  // daily reward back; this routine does not open the rating window.
  const bool ratingDue = Rate::alreadyRated == 0 && Rate::appStartedNumber > 5;
  if (!ratingDue && dailyaReward && DailyRewardDue()) ShowDailyReward();

  // Cleared only after the first wait, so if the manager goes away within that half second, the
  // next home visit runs the routine again.
  bFirstLoadMainScene = false;
  co_await eng::WaitForSeconds(1.1f);
  // The blocker is fetched anew through the reference, since it may have been destroyed during the
  // waits.
  BlockClicks::ApplyBlock(BlockAll.Get(), false);
}

// ClosePopUpMenuEsc must keep the same spelling here as in the string ShowPopUpMenu gives to
// EscapeButtonManager.
void MenuManager::Describe(eng::ClassBuilder<MenuManager>& c) {
  c.Field("disabledObjects", &MenuManager::disabledObjects);
  c.Method("ShowPopUpMenu", &MenuManager::ShowPopUpMenu);
  c.Method("ClosePopUpMenu", &MenuManager::ClosePopUpMenu);
  c.Method("ClosePopUpMenuEsc", &MenuManager::ClosePopUpMenuEsc);
  c.Method("ShowPopUpMessageTitleText", &MenuManager::ShowPopUpMessageTitleText);
  c.Method("ShowPopUpDialogTitleText", &MenuManager::ShowPopUpDialogTitleText);
  c.Method("ShowPopUpMessageCustomMessageText", &MenuManager::ShowPopUpMessageCustomMessageText);
  c.Method("ShowPopUpDialogCustomMessageText", &MenuManager::ShowPopUpDialogCustomMessageText);
  c.Method("ShowMessage", &MenuManager::ShowMessage);
  c.Method("EnableObject", &MenuManager::EnableObject);
  c.Method("DisableObject", &MenuManager::DisableObject);
  c.Method("LoadScene", &MenuManager::LoadScene);
  c.Method("LoadSceneAsync", &MenuManager::LoadSceneAsync);
  c.Method("btnClicked_PlaySound", &MenuManager::btnClicked_PlaySound);
  c.Method("DelayStartMainScene", &MenuManager::DelayStartMainScene);
}
