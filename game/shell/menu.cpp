/*
 * Takes one window through opening and closing, with animating_ holding the direction in progress.
 * OpenMenu or CloseMenu sets it, raises the input block, fires a trigger and starts a timer; the
 * animation's end event or that timer, whichever comes first, then completes the step and drops
 * the block. Going inactive midway ends the step as well.
 */
#include "game/shell/menu.h"

#include "engine/anim/animation.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/rect_transform.h"
#include "game/shell/block_clicks.h"
#include "game/shell/menu_manager.h"
#include "game/shell/sound_manager.h"

void Menu::Awake() {
  // The window fills its parent.
  if (auto* rt = GetComponent<eng::RectTransform>()) {
    rt->anchorMin = {0, 0};
    rt->anchorMax = {1, 1};
    rt->anchoredPosition = {0, 0};
    rt->sizeDelta = {0, 0};
  }
  if (!_animtor) _animtor = GetComponent<eng::Animator>();
  // Windows animate in real time: one opened while the game is paused
  // (time scale 0) must still open, and its end event must still come.
  if (_animtor) _animtor->updateMode = eng::AnimatorUpdateMode::Unscaled;
  else LOG_ERROR("Menu \"" << gameObject()->Path() << "\" has no Animator; it opens and closes without animation");
}

void Menu::Start() {
  if (!BlockAll && eng::Engine::Exists())
    if (eng::GameObject* g = eng::Engine::Get().Find("Canvas/BlockAll")) BlockAll = g->GetComponent<eng::CanvasGroup>();
}

// Looks again on each call while BlockAll is empty, so a window opened before its Start has run
// can still block. The result may be null and is passed on to ApplyBlock as it is.
eng::CanvasGroup* Menu::Blocker() {
  if (!BlockAll) BlockAll = BlockClicks::FindBlockAll();
  return BlockAll.Get();
}

void Menu::SetBlock(bool on) { BlockClicks::ApplyBlock(Blocker(), on); }

void Menu::OpenMenu() {
  open_ = true;
  animating_ = Anim::Opening;
  SetBlock(true);
  if (_animtor) {
    _animtor->SetTrigger("tOpen");
    // A tClose still waiting from an earlier close would otherwise shut the window again right
    // after it opens.
    _animtor->ResetTrigger("tClose");
  }
  if (fallback_) StopCoroutine(fallback_);
  if (gameObject()->activeInHierarchy()) fallback_ = StartCoroutine(Fallback(Anim::Opening));
  // With no animator no end event can come, so the step completes within this call; the timer just
  // started later finds Anim::None and does nothing.
  if (!_animtor) MenuOpened();
}

void Menu::CloseMenu() {
  animating_ = Anim::Closing;
  SetBlock(true);
  if (_animtor) {
    _animtor->SetTrigger("tClose");
    _animtor->ResetTrigger("tOpen");
  }
  if (fallback_) StopCoroutine(fallback_);
  if (gameObject()->activeInHierarchy()) fallback_ = StartCoroutine(Fallback(Anim::Closing));
  if (!_animtor) MenuClosed();
}

void Menu::MenuOpened() {
  if (animating_ == Anim::Opening) animating_ = Anim::None;
  SetBlock(false);
}

void Menu::MenuClosed() {
  // Cleared before SetActive(false) below, so OnDisable sees no animation in progress and does not
  // release the block a second time.
  if (animating_ == Anim::Closing) animating_ = Anim::None;
  open_ = false;
  SetBlock(false);
  gameObject()->SetActive(false);
}

// The end event normally arrives well before this; if it does not (a clip
// that lacks it, an animator disabled by content), the window must not keep
// the screen blocked.
eng::Routine Menu::Fallback(Anim which) {
  co_await eng::WaitForSecondsRealtime(kOpenFallbackSeconds);
  // An event at 0.35 s has already set Anim::None, so the timer waking at 1.5 s leaves without a
  // warning.
  if (animating_ != which) co_return;
  LOG_WARNING("Menu \"" << gameObject()->Path() << "\": no "
                        << (which == Anim::Opening ? "MenuOpened" : "MenuClosed") << " event after "
                        << kOpenFallbackSeconds << " s; releasing the input block");
  if (which == Anim::Opening) MenuOpened();
  else MenuClosed();
}

void Menu::OnDisable() {
  // Deactivated while animating: the end event will never come.
  if (animating_ != Anim::None) {
    animating_ = Anim::None;
    SetBlock(false);
  }
  // The window still counts as open if its object is still active in the hierarchy.
  if (!gameObject()->activeInHierarchy()) open_ = false;
}

void Menu::ResetObject() { gameObject()->SetActive(false); }

void Menu::DisableObject(std::string name) {
  if (!eng::Engine::Exists()) return;
  if (eng::GameObject* g = eng::Engine::Get().Find(name)) g->SetActive(false);
}

void Menu::CloseThroughManager() {
  if (SoundManager* s = SoundManager::Instance()) s->Play_ButtonClick();
  // Going through the manager also updates activeMenu and the back-key stack, which CloseMenu
  // alone does not touch.
  if (MenuManager* m = MenuManager::Instance()) m->ClosePopUpMenu(gameObject());
  else CloseMenu();
}

// MenuOpened and MenuClosed must keep these names, as the animation clips raise their events by
// them.
void Menu::Describe(eng::ClassBuilder<Menu>& c) {
  c.Field("_animtor", &Menu::_animtor);
  c.Method("OpenMenu", &Menu::OpenMenu);
  c.Method("CloseMenu", &Menu::CloseMenu);
  c.Method("MenuOpened", &Menu::MenuOpened);
  c.Method("MenuClosed", &Menu::MenuClosed);
  c.Method("ResetObject", &Menu::ResetObject);
  c.Method("DisableObject", &Menu::DisableObject);
  c.Method("CloseThroughManager", &Menu::CloseThroughManager);
}
