/*
 * Fills one row of topping buttons with the pictures of a category, scrolls that row by arrows and
 * glide, and passes a tapped button's picture to the scene controller. Start finds the controller
 * on the main camera's object and derives the scroll speed from the laid-out widths. The arrow
 * handlers only set flags and inertia; Update turns them into movement through Step. The shown
 * category and the chosen button are stored separately, so the highlight comes back when the row
 * returns to the chosen topping's category.
 */
#include "game/scenes/slush/select_decoration_menu.h"

#include <algorithm>
#include <cmath>

#include "engine/anim/animation.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_rect.h"
#include "game/scenes/slush/topping_sink.h"
#include "game/shell/animation_events.h"
#include "game/shell/menu_manager.h"
#include "game/shell/publisher/constant.h"
#include "game/shell/sound_manager.h"
#include "game/shell/tutorial.h"

// The scene file sets fields by these strings, so a renamed member must keep its string. Speed and
// inertia are not registered: they start from their defaults, and MenuChanged computes the speed.
void SelectDecorationMenu::Describe(eng::ClassBuilder<SelectDecorationMenu>& c) {
  c.Field("scrollRect", &SelectDecorationMenu::scrollRect);
  c.Field("content", &SelectDecorationMenu::content);
  c.Field("fruits", &SelectDecorationMenu::fruits);
  c.Field("candies", &SelectDecorationMenu::candies);
  c.Field("btnImage", &SelectDecorationMenu::btnImage);
  c.Field("animMenu", &SelectDecorationMenu::animMenu);
  c.Method("ShowMenu", &SelectDecorationMenu::ShowMenu);
  c.Method("HideMenu", &SelectDecorationMenu::HideMenu);
  c.Method("ChangeMenu", &SelectDecorationMenu::ChangeMenu);
  c.Field("tile", &SelectDecorationMenu::tile);
  c.Field("tileSelected", &SelectDecorationMenu::tileSelected);
  c.Method("MenuButtonClick", &SelectDecorationMenu::MenuButtonClick);
  c.Method("ButtonPrevDown", &SelectDecorationMenu::ButtonPrevDown);
  c.Method("ButtonPrevUp", &SelectDecorationMenu::ButtonPrevUp);
  c.Method("ButtonNextDown", &SelectDecorationMenu::ButtonNextDown);
  c.Method("ButtonNextUp", &SelectDecorationMenu::ButtonNextUp);
  c.Method("MenuChanged", &SelectDecorationMenu::MenuChanged);
  c.Method("ChangeState_7", &SelectDecorationMenu::ChangeState_7);
}

// [SECTION] Start and motion

void SelectDecorationMenu::Start() {
  if (eng::GameObject* cam = AnimationEvents::MainCameraObject()) {
    for (const auto& comp : cam->components()) {
      if (dynamic_cast<ToppingSink*>(comp.get())) {
        scene_ = eng::Ref<eng::Component>(comp.get());
        break;
      }
    }
  }
  if (!scene_.Get())
    LOG_ERROR("SelectDecorationMenu on \"" << gameObject()->Path()
                                           << "\": no slush decoration scene on the main camera; choices go nowhere");
  MenuChanged();
}

ToppingSink* SelectDecorationMenu::slushDecorationScene() const {
  return dynamic_cast<ToppingSink*>(scene_.Get());
}

void SelectDecorationMenu::MenuChanged() {
  if (!content || !scrollRect) {
    LOG_ERROR("SelectDecorationMenu on \"" << gameObject()->Path() << "\": no scroll view or content; speed stays "
                                           << speed);
    return;
  }
  // Laid out first, because the width read next must include the row's current buttons.
  content->LayoutNow();
  const float contentWidth = content->size().x;
  eng::RectTransform* view =
      scrollRect->viewport ? scrollRect->viewport : scrollRect->GetComponent<eng::RectTransform>();
  const float viewWidth = view ? view->size().x : 0.0f;
  // The +1 keeps the divisor positive when the content just fits the view.
  const float span = contentWidth - viewWidth + 1.0f;
  // Content 2000 wide in a view of 1000 gives 2000 x 0.35 / 1001, about 0.7 per second. Position
  // 0..1 spans the 1000 hidden units, so that is about 700 units, 35 % of the content. Content
  // narrower than the view by a unit or more gives 0, and the arrows do nothing.
  speed = span > 0.0f ? contentWidth * kSpeedShare / span : 0.0f;
}

// Returns the new position and updates inertia in place. A held arrow moves at constant speed and
// takes precedence over inertia. Released at 0.7 and 60 Hz, the row glides for about 52 frames and
// covers about 0.22 before the dead zone ends it, unless it meets an end first.
float SelectDecorationMenu::Step(float x, float dt, float speed, bool bPrev, bool bNext, float& inertia) {
  // The exponent counts 1/60 s steps: a frame of 1/30 s damps by 0.95 squared, 0.9025.
  const float damping = std::pow(kDampingPerFrame, dt * kDampingFrameRate);
  if ((bPrev || inertia < -kDeadZone) && x > 0.0f) {
    if (bPrev) {
      x -= dt * speed;
    } else {
      x += dt * inertia;
      inertia *= damping;
    }
    if (x <= 0.0f) {
      x = 0.0f;
      if (!bPrev) inertia = 0.0f;
    }
  } else if ((bNext || inertia > kDeadZone) && x < 1.0f) {
    if (bNext) {
      x += dt * speed;
    } else {
      x += dt * inertia;
      inertia *= damping;
    }
    if (x >= 1.0f) {
      x = 1.0f;
      if (!bNext) inertia = 0.0f;
    }
  }
  return x;
}

void SelectDecorationMenu::Update() {
  if (!scrollRect) return;
  const float x = scrollRect->horizontalNormalizedPosition();
  const float moved = Step(x, eng::Time().deltaTime, speed, bPrev, bNext, inertia);
  // Setting the position also stops the scroll view's own drag inertia, so
  // only a frame that moves the row writes it.
  if (moved != x) scrollRect->SetHorizontalNormalizedPosition(moved);
}

// [SECTION] Arrows

void SelectDecorationMenu::PlayClick() {
  if (SoundManager* sm = SoundManager::Instance()) sm->Play_Sound(sm->ButtonClick2);
}

void SelectDecorationMenu::ButtonPrevDown() {
  PlayClick();
  bNext = false;
  bPrev = true;
  // Drops any glide still running, so the release alone decides the next one.
  inertia = 0.0f;
}

void SelectDecorationMenu::ButtonPrevUp() {
  bNext = false;
  bPrev = false;
  // The glide starts at the held arrow's speed, so the row slows down without a jump.
  inertia = -speed;
}

void SelectDecorationMenu::ButtonNextDown() {
  PlayClick();
  bNext = true;
  bPrev = false;
  inertia = 0.0f;
}

void SelectDecorationMenu::ButtonNextUp() {
  bNext = false;
  bPrev = false;
  inertia = speed;
}

// [SECTION] Categories and choosing

void SelectDecorationMenu::ShowMenu(int menuNo) {
  const std::vector<std::string>& items = Category(menuNo);
  if (items.size() < btnImage.size())
    LOG_ERROR("SelectDecorationMenu on \"" << gameObject()->Path() << "\": category " << (menuNo == 1 ? 1 : 0)
                                           << " has " << items.size() << " pictures for " << btnImage.size()
                                           << " buttons; the rest stay empty");
  for (size_t i = 0; i < btnImage.size(); ++i) {
    if (!btnImage[i]) continue;
    // Buttons beyond the list are written too, or they would keep the previous category's picture.
    btnImage[i]->SetSpriteName(i < items.size() ? items[i] : std::string());
  }
  // Set before ShowChosen, which compares it with the chosen category.
  shownCategory_ = menuNo == 1 ? 1 : 0;
  ShowChosen();
  if (animMenu) animMenu->Play("ShowMenu");
}

void SelectDecorationMenu::ShowChosen() {
  for (size_t i = 0; i < btnImage.size(); ++i) {
    if (!btnImage[i] || !btnImage[i]->gameObject()->transform().parent()) continue;
    auto* tileImg = btnImage[i]->gameObject()->transform().parent()->gameObject()->GetComponent<eng::Image>();
    if (!tileImg) continue;
    // With the third candy chosen, only i = 2 matches, and only while candies are shown.
    const bool chosen = chosenCategory_ == shownCategory_ && chosenButton_ == static_cast<int>(i) + 1;
    const std::string& want = chosen ? tileSelected : tile;
    if (tileImg->spriteName() != want) tileImg->SetSpriteName(want);
  }
}

void SelectDecorationMenu::HideMenu() {
  if (animMenu) animMenu->Play("HideMenu");
}

// Pictures are swapped after the delay, once the row has been told to hide. The decoration scene
// stops a pending run by its coroutine name before starting another, so an earlier choice cannot
// appear late.
eng::Routine SelectDecorationMenu::ChangeMenu(int menuNo) {
  HideMenu();
  co_await eng::WaitForSeconds(kChangeMenuDelay);
  ShowMenu(menuNo);
}

void SelectDecorationMenu::MenuButtonClick(int btnNo) {
  if (!MenuManager::activeMenu.empty()) return;  // a pop-up is open
  ToppingSink* scene = slushDecorationScene();
  const int category = scene && scene->ActiveToppingCategory() == 1 ? 1 : 0;
  const std::vector<std::string>& items = Category(category);
  // Both lists limit the range: 6 pictures on 8 buttons accept 1 to 6, and button 7 is logged and
  // ignored.
  const int count = static_cast<int>(std::min(items.size(), btnImage.size()));
  if (btnNo < 1 || btnNo > count) {
    LOG_ERROR("SelectDecorationMenu on \"" << gameObject()->Path() << "\": no topping button " << btnNo
                                           << " in category " << category << " (" << count << " buttons)");
    return;
  }
  if (scene) scene->SetCreateDecoration(items[static_cast<size_t>(btnNo - 1)]);
  chosenCategory_ = category;
  chosenButton_ = btnNo;
  shownCategory_ = category;
  ShowChosen();
  PlayClick();
  if (Tutorial::Instance) {
    Tutorial::Instance->StopTutorial();
    // Only the first accepted choice leads on to tutorial step 1; later ones just stop what is
    // showing.
    if (!bTutorialOver) {
      Tutorial::Instance->ShowTutorial(1);
      bTutorialOver = true;
    }
  }
}

void SelectDecorationMenu::ChangeState_7() {
  if (Constant::instance) Constant::instance->changeState(7);
}
