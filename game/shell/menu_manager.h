#pragma once
// MenuManager: the pop-up manager of a scene.
//
// Opens and closes the scene's windows (Menu), keeps the name of the window
// opened last in activeMenu (taps that place or pick things are ignored while
// it is not empty), plays the pop-up sounds, keeps the back-key stack in step
// with the windows and reports the screen states of the special windows to
// the publisher bridge. It owns the message pop-up at
// "PopUps/PopUpMessage" (found under the manager's object, else from a
// scene root) and, on the first home visit, the home start routine.
//
// Special window names: "PopUpAreYouSure" (the home confirmation; the back
// key then confirms), "PopUpReplay", "PopUpPatterns", "PopUpStickers",
// "PopUpFingerPainting".
//
// Scene file:
//   {"name": "MenuManager", "components": [{"type": "MenuManager",
//       "disabledObjects": ["Canvas/Hint"]}],          // deactivated at start
//    "children": [{"name": "PopUps", "children": [
//       {"name": "PopUpMessage", ... a Menu window ..., "children": [
//         {"name": "AnimationHolder", "children": [{"name": "Body", "children": [
//           {"name": "HeaderHolder", "children": [{"name": "TextHeader", Text}]},
//           {"name": "ContentHolder", "children": [{"name": "TextBG", "children": [
//             {"name": "TextMessage", Text}]}]}]}]}]},
//       {"name": "DailyReward", ...}]}]}                 // home screen only, optional
// The template "PopUpMessage" (assets/templates) is that window, ready to place.
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"

namespace eng {
class CanvasGroup;
}
class Menu;

class MenuManager : public eng::Component {
 public:
  ENG_COMPONENT(MenuManager)

  // The manager woken last that is still alive, or nullptr.
  static MenuManager* Instance();
  // Object name of the window opened last, or empty.
  static std::string activeMenu;
  // True until the first home visit has run its start routine.
  static bool bFirstLoadMainScene;

  eng::Ref<Menu> currentPopUpMenu;
  std::vector<eng::GameObject*> disabledObjects;
  // The home screen's daily-reward pop-up ("PopUps/DailyReward"), if any.
  eng::Ref<eng::GameObject> dailyaReward;
  eng::Ref<eng::CanvasGroup> BlockAll;

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  void ShowPopUpMenu(eng::GameObject* menu);
  void ClosePopUpMenu(eng::GameObject* menu);
  // Closes the active window of that object name, if any.
  void ClosePopUpMenuEsc(std::string menuName);

  // Message pop-up: both texts and open / the title only (not opened) / the
  // message only and open.
  void ShowPopUpMessage(const std::string& title, const std::string& message);
  void ShowPopUpDialog(const std::string& title, const std::string& message);
  void ShowPopUpMessageTitleText(std::string title);
  void ShowPopUpDialogTitleText(std::string title);
  void ShowPopUpMessageCustomMessageText(std::string message);
  void ShowPopUpDialogCustomMessageText(std::string message);
  // Writes the message to the log only.
  void ShowMessage(std::string message);

  void EnableObject(eng::GameObject* obj);
  void DisableObject(eng::GameObject* obj);
  // Direct scene loads; an empty name or a failed load only logs.
  void LoadScene(std::string levelName);
  void LoadSceneAsync(std::string levelName);
  void btnClicked_PlaySound();

  // The home start routine of the first home visit.
  eng::Routine DelayStartMainScene();

  static void Describe(eng::ClassBuilder<MenuManager>& c);

 private:
  eng::GameObject* FindUnderManager(const std::string& path) const;
  eng::GameObject* MessagePopUp() const;
  void SetMessageText(const char* which, const std::string& text);
  // Daily rewards are not built: no reward is ever due.
  bool DailyRewardDue() const { return false; }
  void ShowDailyReward();

  static eng::Ref<MenuManager> instance_;
};
