#pragma once
// SelectDecorationMenu: the scrollable row of topping buttons of the slush
// decoration scene. One row of buttons shows the pictures of one category at
// a time: fruits (0) or candies (1). A tapped button hands its picture to the
// scene (ToppingSink on the main camera's object); two arrows scroll the row
// while held and let it glide on when released.
//
// Motion, in normalized horizontal position x of `scrollRect` (0 left end,
// 1 right end) per second:
//   speed   = content width x 0.35 / (content width - view width + 1), widths
//             in canvas units: a held arrow moves the row by about 35 % of the
//             content's width per second, whatever its length.
//   glide   = x += dt x inertia, then inertia is damped by kDampingPerFrame
//             for every 1/60 s of frame time (exactly 0.95 per frame at
//             60 Hz), so a glide covers the same distance at any frame rate.
//   dead zone: |inertia| <= 0.05 no longer acts and keeps its value.
//   x stays in 0..1; a glide that reaches an end is spent (inertia 0).
// `inertia` starts at 1: the row glides right by itself when the scene opens.
//
// The chosen topping's button shows `tileSelected` as its tile (the button
// image's parent's picture), every other button `tile`; a category shown
// without the chosen topping highlights none.
//
// Choosing is ignored while a pop-up is open (MenuManager::activeMenu not
// empty). A button number outside the button list, or a category list
// shorter than the button list, writes one error line and hands nothing.
//
// Scene file:
//   {"type": "SelectDecorationMenu", "scrollRect": "Menu/Scroll",
//    "content": "Menu/Scroll/Content", "animMenu": "Menu",
//    "fruits": ["topping_strawberry", ...], "candies": ["topping_lollipop", ...],
//    "btnImage": ["Menu/Scroll/Content/Item1/Img", ...]}
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"

namespace eng {
class Animator;
class Image;
class RectTransform;
class ScrollRect;
}  // namespace eng
class ToppingSink;

class SelectDecorationMenu : public eng::Component {
 public:
  ENG_COMPONENT(SelectDecorationMenu)

  static constexpr float kSpeedShare = 0.35f;       // of the content width per second
  static constexpr float kDampingPerFrame = 0.95f;  // per 1/60 s of frame time
  static constexpr float kDampingFrameRate = 60.0f;
  static constexpr float kDeadZone = 0.05f;         // |inertia| at or below this does not act
  static constexpr float kChangeMenuDelay = 1.0f;   // seconds of hidden row on a category change

  eng::ScrollRect* scrollRect = nullptr;
  eng::RectTransform* content = nullptr;
  std::vector<std::string> fruits;   // sprite names, in button order
  std::vector<std::string> candies;  // sprite names, in button order
  std::vector<eng::Image*> btnImage;  // button n (1-based) shows item n - 1
  eng::Animator* animMenu = nullptr;  // states "ShowMenu", "HideMenu"
  std::string tile = "ui_tile";                   // a button's tile
  std::string tileSelected = "ui_tile_selected";  // the chosen topping's tile

  float speed = 1.0f;     // normalized position per second (computed at start)
  bool bNext = false;
  bool bPrev = false;
  float inertia = 1.0f;   // normalized position per second; negative glides left
  bool bTutorialOver = false;

  void Start() override;
  void Update() override;

  // The scene controller found on the main camera's object at start (or
  // null: then every category reads as fruits and choices go nowhere).
  ToppingSink* slushDecorationScene() const;

  void ShowMenu(int menuNo);
  void HideMenu();
  eng::Routine ChangeMenu(int menuNo);
  void MenuButtonClick(int btnNo);
  void ButtonPrevDown();
  void ButtonPrevUp();
  void ButtonNextDown();
  void ButtonNextUp();
  void MenuChanged();
  void ChangeState_7();

  // One frame of the row's motion over dt seconds (Update calls it with the
  // frame time); public so the motion can be checked apart from a scroll view.
  static float Step(float x, float dt, float speed, bool bPrev, bool bNext, float& inertia);

  static void Describe(eng::ClassBuilder<SelectDecorationMenu>& c);

 private:
  const std::vector<std::string>& Category(int menuNo) const { return menuNo == 1 ? candies : fruits; }
  static void PlayClick();
  // Gives each button its tile: `tileSelected` for the chosen topping.
  void ShowChosen();

  eng::Ref<eng::Component> scene_;  // the component implementing ToppingSink
  int shownCategory_ = 0;
  int chosenCategory_ = -1;  // category and 1-based button of the chosen topping; -1: none
  int chosenButton_ = -1;
};
