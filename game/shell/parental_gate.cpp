#include "game/shell/parental_gate.h"

#include <chrono>
#include <cmath>
#include <random>

#include "engine/content/scene_loader.h"
#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "game/shell/menu_manager.h"
#include "game/shell/sound_manager.h"
#include "game/state/localization.h"

bool ParentalGate::bGateEnabled = true;

namespace {

const char* const kOnesEn[] = {"zero",    "one",     "two",       "three",    "four",     "five",   "six",
                               "seven",   "eight",   "nine",      "ten",      "eleven",   "twelve", "thirteen",
                               "fourteen", "fifteen", "sixteen",  "seventeen", "eighteen", "nineteen"};
const char* const kTensEn[] = {"", "", "twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety"};
const char* const kDigitsZh[] = {"零", "一", "二", "三", "四", "五", "六", "七", "八", "九"};

std::string BelowHundredEn(int n) {
  if (n < 20) return kOnesEn[n];
  std::string s = kTensEn[n / 10];
  if (n % 10) s += std::string("-") + kOnesEn[n % 10];
  return s;
}

eng::Text* DigitText(eng::GameObject* slots, int i) {
  if (!slots) return nullptr;
  eng::Transform* t = slots->transform().Find("Slot" + std::to_string(i + 1) + "/Digit");
  return t ? t->gameObject()->GetComponent<eng::Text>() : nullptr;
}

eng::RectTransform* Rect(eng::GameObject* root, const std::string& path) {
  if (!root) return nullptr;
  eng::Transform* t = root->transform().Find(path);
  return t ? t->gameObject()->GetComponent<eng::RectTransform>() : nullptr;
}

void Click() {
  if (SoundManager* sm = SoundManager::Instance()) sm->Play_ButtonClick();
}

}  // namespace

std::string ParentalGate::NumberInWords(int n, const std::string& language) {
  if (n < 0 || n > 999) return std::to_string(n);
  const int h = n / 100, r = n % 100;
  if (language == LocalizationManager::chinese) {
    std::string s;
    if (h) s = std::string(kDigitsZh[h]) + "百";
    if (r == 0) return h ? s : kDigitsZh[0];
    if (h && r < 10) return s + kDigitsZh[0] + kDigitsZh[r];
    // Inside a larger number the ten keeps its "一" (四百一十五); alone it drops it (十五).
    if (r >= 10) {
      if (r / 10 > 1 || h) s += kDigitsZh[r / 10];
      s += "十";
      if (r % 10) s += kDigitsZh[r % 10];
      return s;
    }
    return kDigitsZh[r];
  }
  if (h == 0) return BelowHundredEn(r);
  std::string s = std::string(kOnesEn[h]) + " hundred";
  if (r) s += " " + BelowHundredEn(r);
  return s;
}

ParentalGate* ParentalGate::Find() {
  if (!eng::Engine::Exists()) return nullptr;
  return eng::Engine::Get().FindObjectOfType<ParentalGate>(true);
}

bool ParentalGate::Ask(std::function<void()> onPassed, std::function<void()> onCancelled) {
  if (!bGateEnabled) {
    if (onPassed) onPassed();
    return true;
  }
  ParentalGate* gate = Find();
  if (!gate) {
    // Scenes need not carry the window: it is placed where pop-ups live.
    eng::Transform* parent = nullptr;
    if (MenuManager* mm = MenuManager::Instance())
      parent = mm->transform().Find("PopUps");
    // Else the scene's own canvas (not a surviving one such as the transition's).
    for (auto& root : eng::Engine::Get().sceneRoots()) {
      if (parent) break;
      if (root->activeInHierarchy() && root->GetComponent<eng::Canvas>()) parent = &root->transform();
    }
    if (!parent) {
      LOG_ERROR("parental gate: no canvas to show it on; the action is refused");
      return false;
    }
    eng::GameObject* obj = eng::InstantiateTemplate(kTemplate, parent);
    gate = obj ? obj->GetComponent<ParentalGate>() : nullptr;
    if (!gate) {
      LOG_ERROR("parental gate: template \"" << kTemplate << "\" has no ParentalGate; the action is refused");
      return false;
    }
    // Under the screen blocker, which must stay the topmost element.
    if (eng::Transform* blocker = parent->Find("BlockAll")) obj->transform().SetSiblingIndex(blocker->GetSiblingIndex());
    obj->SetActive(false);
  }
  gate->Open(std::move(onPassed), std::move(onCancelled));
  return true;
}

void ParentalGate::Awake() {
  if (gameObject()->name() != kWindowName)
    LOG_WARNING("parental gate on \"" << gameObject()->Path() << "\"; the back key looks for \"" << kWindowName
                                      << "\"");
}

void ParentalGate::Open(std::function<void()> onPassed, std::function<void()> onCancelled) {
  open_ = true;
  onPassed_ = std::move(onPassed);
  onCancelled_ = std::move(onCancelled);
  MenuManager* mm = MenuManager::Instance();
  if (mm) {
    mm->ShowPopUpMenu(gameObject());
  } else {
    LOG_ERROR("parental gate: no MenuManager in the scene; shown without its animation");
    gameObject()->SetActive(true);
  }
  NewTask();
}

void ParentalGate::Close() {
  open_ = false;
  if (!gameObject()->activeInHierarchy()) return;
  if (MenuManager* mm = MenuManager::Instance()) mm->ClosePopUpMenu(gameObject());
  else gameObject()->SetActive(false);
}

void ParentalGate::OnDisable() {
  // Closed some other way (the back key): the pending action is dropped.
  auto cancelled = std::move(onCancelled_);
  open_ = false;
  onPassed_ = nullptr;
  onCancelled_ = nullptr;
  shaking_ = false;
  if (cancelled) cancelled();
}

std::mt19937& ParentalGate::Rng() {
  // Not the engine's seeded numbers: those repeat from start to start, and a
  // child who watched a grown-up would learn the first number.
  static std::mt19937 rng(std::random_device{}() ^
                          static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  return rng;
}

void ParentalGate::NewTask() {
  int n = answer_;
  std::uniform_int_distribution<int> dist(100, 999);
  // Never the same number twice in a row, so a retry is a new task.
  while (n == answer_) n = dist(Rng());
  answer_ = n;
  typed_.clear();
  if (textNumber) textNumber->SetText(NumberInWords(answer_, LocalizationManager::GetInstance().language));
  ShowTyped();
  PlaceHints();
}

void ParentalGate::ShowTyped() {
  for (int i = 0; i < kDigits; ++i)
    if (eng::Text* t = DigitText(slots, i)) t->SetText(i < static_cast<int>(typed_.size()) ? typed_.substr(i, 1) : "");
}

void ParentalGate::PlaceHints() {
  const std::string digits = std::to_string(answer_);
  for (int i = 0; i < kDigits; ++i) {
    eng::RectTransform* hint = Rect(keypad, "Hints/Hint" + std::to_string(i + 1));
    eng::RectTransform* key = Rect(keypad, std::string("Key") + digits[static_cast<size_t>(i)]);
    if (!hint || !key) continue;
    hint->anchorMin = key->anchorMin;
    hint->anchorMax = key->anchorMax;
    hint->pivot = key->pivot;
    hint->anchoredPosition = key->anchoredPosition;
    hint->sizeDelta = key->sizeDelta;
    hint->DiscardTransformMoves();
  }
}

void ParentalGate::KeyPressed(int digit) {
  // Keys count only while the window is up: a late key after a close would
  // ask the pop-up manager to close a window that is gone.
  if (!open_) return;
  Click();
  if (shaking_ || digit < 0 || digit > 9 || static_cast<int>(typed_.size()) >= kDigits) return;
  typed_ += static_cast<char>('0' + digit);
  ShowTyped();
  if (gameObject()->activeInHierarchy())
    if (eng::RectTransform* slot = Rect(slots, "Slot" + std::to_string(typed_.size())))
      StartCoroutine(Pop(slot));
  if (static_cast<int>(typed_.size()) < kDigits) return;
  if (typed_ == std::to_string(answer_)) {
    LOG_INFO("parental gate passed");
    auto passed = std::move(onPassed_);
    onPassed_ = nullptr;
    onCancelled_ = nullptr;
    Close();
    if (passed) passed();
  } else if (gameObject()->activeInHierarchy()) {
    StartCoroutine(Shake());
  } else {
    NewTask();
  }
}

void ParentalGate::Erase() {
  if (!open_) return;
  Click();
  if (shaking_ || typed_.empty()) return;
  typed_.pop_back();
  ShowTyped();
}

void ParentalGate::Cancel() {
  if (!open_) return;
  Click();
  Close();  // OnDisable tells onCancelled once the window has gone
}

// A typed digit's slot pops: 1.25x, easing back over 0.18 real seconds
// (pop-ups animate in real time, also at time scale 0).
eng::Routine ParentalGate::Pop(eng::RectTransform* rt) {
  eng::Ref<eng::RectTransform> r(rt);
  const float kSeconds = 0.18f;
  for (float t = 0; t < kSeconds && r; t += eng::Time().unscaledDeltaTime) {
    float k = 1.0f - t / kSeconds;
    float s = 1.0f + 0.25f * k * k;
    r->transform().SetLocalScale({s, s, 1});
    co_await eng::NextFrame();
  }
  if (r) r->transform().SetLocalScale({1, 1, 1});
}

// A wrong number: the slots shake side to side for 0.45 real seconds, then a
// new number comes.
eng::Routine ParentalGate::Shake() {
  shaking_ = true;
  eng::Ref<eng::RectTransform> r(slots ? slots->GetComponent<eng::RectTransform>() : nullptr);
  const eng::Vec2 home = r ? r->anchoredPosition : eng::Vec2{};
  const float kSeconds = 0.45f;
  for (float t = 0; t < kSeconds && r; t += eng::Time().unscaledDeltaTime) {
    float amp = 36.0f * (1.0f - t / kSeconds);
    r->anchoredPosition = {home.x + amp * std::sin(t * 50.0f), home.y};
    r->DiscardTransformMoves();
    co_await eng::NextFrame();
  }
  if (r) {
    r->anchoredPosition = home;
    r->DiscardTransformMoves();
  }
  shaking_ = false;
  NewTask();
}

void ParentalGate::Describe(eng::ClassBuilder<ParentalGate>& c) {
  c.Field("textNumber", &ParentalGate::textNumber);
  c.Field("slots", &ParentalGate::slots);
  c.Field("keypad", &ParentalGate::keypad);
  c.Method("KeyPressed", &ParentalGate::KeyPressed);
  c.Method("Erase", &ParentalGate::Erase);
  c.Method("Cancel", &ParentalGate::Cancel);
}
