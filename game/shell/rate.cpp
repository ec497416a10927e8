/*
 * Runs the rating pop-up: a tapped star lights the row, records the rating, opens the store page
 * and closes the window half a second later. Declining records the same flag and closes without
 * opening a page. OnEnable resets the click and closing flags, so one window can be shown
 * repeatedly.
 */
#include "game/shell/rate.h"

#include "engine/anim/animation.h"
#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/platform/kv_store.h"
#include "engine/platform/open_url.h"
#include "engine/ui/graphic.h"
#include "game/shell/menu_manager.h"
#include "game/shell/sound_manager.h"
#include "game/state/keys.h"

int32_t Rate::alreadyRated = 0;
int32_t Rate::appStartedNumber = 0;

namespace {
constexpr const char* kPopUp = "PopUpRate";
constexpr const char* kStarsPath = "AnimationHolder/Body/ContentHolder/StarsHolder/";
}  // namespace

// Sets the in-memory flag and the stored one together so they agree. NoThanks calls it too:
// declining also counts as answered.
void Rate::MarkRated() {
  alreadyRated = 1;
  eng::Prefs().SetInt(keys::kAlreadyRated, 1);
  // At once: a rating the player gave must survive the app being killed
  // while the store page opens.
  eng::Prefs().Flush();
}

// Replaces whatever the scene gave for rateURL.
void Rate::Start() { rateURL = rateUrlAndroid; }

void Rate::OnEnable() {
  rateClicked = false;
  hiding_ = false;
  SetStarsLit(0);
}

// Lights stars 1 to count and turns off the rest: 3 lights Star1 to Star3, 0 clears the row. A
// missing star is logged and the others are still set.
void Rate::SetStarsLit(int count) {
  for (int i = 1; i <= starCount; ++i) {
    const std::string n = std::to_string(i);
    eng::Transform* t = transform().Find(kStarsPath + ("StarBG" + n) + "/Star" + n);
    if (!t) {
      LOG_ERROR("rate pop-up: no star at \"" << gameObject()->name() << "/" << kStarsPath << "StarBG" << n
                                             << "/Star" << n << "\"");
      continue;
    }
    // Only the Image is switched; the star's object stays active.
    if (auto* img = t->gameObject()->GetComponent<eng::Image>()) img->SetEnabled(i <= count);
  }
}

void Rate::RateClicked(int number) {
  // Later taps in the same showing are ignored, or each would open the store page and start
  // another routine.
  if (rateClicked) return;
  if (SoundManager* sm = SoundManager::Instance()) sm->Play_ButtonClick();
  MarkRated();
  rateClicked = true;
  StartCoroutine(StarRoutine(number));
}

eng::Routine Rate::StarRoutine(int number) {
  SetStarsLit(number);
  eng::OpenURL(rateURL);
  // Real time: pop-ups run on the unscaled clock.
  co_await eng::WaitForSecondsRealtime(0.5f);
  // Find may return null if the window has gone by now; HideRateMenu accepts that.
  HideRateMenu(eng::Engine::Get().Find(kPopUp));
  co_await eng::WaitForSecondsRealtime(0.5f);
  co_await eng::NextFrame();
  MarkRated();
}

void Rate::NoThanks() {
  if (SoundManager* sm = SoundManager::Instance()) sm->Play_ButtonClick();
  MarkRated();
  HideRateMenu(eng::Engine::Get().Find(kPopUp));
}

void Rate::HideRateMenu(eng::GameObject* menu) {
  if (!menu || !menu->activeInHierarchy()) return;
  // Once only: the close button and the star routine may both ask, and each
  // close pops a back-key entry.
  if (menu == gameObject()) {
    // The flag guards this window only; another menu passed in is closed whenever it is active.
    // OnEnable clears it for the next showing.
    if (hiding_) return;
    hiding_ = true;
  }
  if (MenuManager* mm = MenuManager::Instance()) mm->ClosePopUpMenu(menu);
  else menu->SetActive(false);
}

void Rate::ShowRateMenu() {
  if (auto* a = GetComponent<eng::Animator>()) a->Play("Open");
}

void Rate::Describe(eng::ClassBuilder<Rate>& c) {
  c.Field("rateUrlAndroid", &Rate::rateUrlAndroid);
  c.Field("rateURL", &Rate::rateURL);
  c.Field("rateClicked", &Rate::rateClicked);
  c.Field("starCount", &Rate::starCount);
  c.Method("RateClicked", &Rate::RateClicked);
  c.Method("NoThanks", &Rate::NoThanks);
  c.Method("HideRateMenu", &Rate::HideRateMenu);
  c.Method("ShowRateMenu", &Rate::ShowRateMenu);
}
