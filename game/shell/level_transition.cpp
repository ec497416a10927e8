#include "game/shell/level_transition.h"

#include <algorithm>
#include <cmath>

#include "engine/anim/animation.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/render/svg.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "game/shell/block_clicks.h"
#include "game/shell/menu_manager.h"
#include "game/shell/sound_manager.h"

std::string LevelTransition::nextLevelName;
eng::Ref<LevelTransition> LevelTransition::instance_;
bool LevelTransition::targetPending_ = false;

LevelTransition* LevelTransition::Instance() { return instance_.Get(); }

bool LevelTransition::IsLoading() {
  LevelTransition* t = instance_.Get();
  return targetPending_ || (t && t->bLoadScene);
}

bool LevelTransition::IsBusy() {
  if (IsLoading()) return true;
  LevelTransition* t = instance_.Get();
  eng::GameObject* cover = t ? t->Cover() : nullptr;
  return cover && cover->activeSelf();
}

eng::GameObject* LevelTransition::Cover() const {
  if (eng::Animator* a = anim.Get()) return a->gameObject();
  eng::Transform* t = transform().Find(kCoverName);
  return t ? t->gameObject() : nullptr;
}

// Loads the target; an unknown or broken one would leave the screen covered
// for good, so the home screen is loaded instead.
void LevelTransition::LoadTarget(const std::string& name) {
  eng::Engine& e = eng::Engine::Get();
  targetPending_ = true;
  if (e.LoadScene(name)) return;
  LOG_ERROR("LevelTransition: cannot load scene \"" << name << "\"; going to \"" << kFallbackScene << "\"");
  if (name != kFallbackScene && e.LoadScene(kFallbackScene)) return;
  // Nothing to go to: stay here and uncover what there is.
  targetPending_ = false;
  if (LevelTransition* t = Instance()) t->ShowScene();
}

void LevelTransition::Awake() {
  eng::Engine& e = eng::Engine::Get();
  if (!nextLevelName.empty() && e.activeSceneName() == kTransitionScene) {
    forwarding_ = true;
    LoadTarget(nextLevelName);
    return;
  }
  if (instance_ && instance_.Get() != this) {
    forwarding_ = true;  // inert until its object goes
    e.Destroy(gameObject());
    return;
  }
  instance_ = this;
  if (!anim)
    if (eng::Transform* t = transform().Find(kCoverName)) anim = t->gameObject()->GetComponent<eng::Animator>();
}

void LevelTransition::Start() {
  if (forwarding_) return;
  eng::Engine& e = eng::Engine::Get();
  if (gameObject()->parent()) LOG_ERROR("LevelTransition on \"" << gameObject()->Path() << "\" is not a root object; it cannot survive scene loads");
  else e.DontDestroyOnLoad(gameObject());
  eng::GameObject* cover = nullptr;
  if (eng::Transform* t = transform().Find(kCoverName)) cover = t->gameObject();
  if (!cover) cover = e.Find(kCoverName);
  if (!cover) {
    LOG_ERROR("LevelTransition: no cover \"" << kCoverName << "\"");
    return;
  }
  anim = cover->GetComponent<eng::Animator>();
  cover->SetActive(false);
  PrefetchCoverArt();
}

// The cover fills the screen; the first time it closes its picture is asked
// for at the canvas's pixel size (33 ms at 1080x1920, 55 ms at 1440x2560 on
// the main thread). Asked for ahead in every scene the cover may close over,
// so it is made on the workers before it is needed; once drawn, the cover's
// image holds it.
void LevelTransition::PrefetchCoverArt() {
  eng::GameObject* cover = Cover();
  auto* canvas = GetComponent<eng::Canvas>();
  if (!cover || !canvas) return;
  auto* image = cover->GetComponent<eng::Image>();
  auto* rt = cover->GetComponent<eng::RectTransform>();
  if (!image || !rt || image->spriteName().empty()) return;
  rt->LayoutNow();
  const float k = canvas->scaleFactor();
  const eng::Rect r = rt->rect();
  auto px = [](float v) { return std::max(1, static_cast<int>(std::lround(v))); };
  eng::PrefetchSvg(image->spriteName(), px(r.width * k), px(r.height * k));
}

void LevelTransition::OnEnable() {
  if (forwarding_ || listener_) return;
  eng::Ref<LevelTransition> self(this);
  listener_ = eng::Engine::Get().AddSceneLoadedListener([self](const std::string& name) {
    if (LevelTransition* t = self.Get()) t->SceneLoaded(name);
  });
}

void LevelTransition::OnDisable() {
  if (listener_ && eng::Engine::Exists()) eng::Engine::Get().RemoveSceneLoadedListener(listener_);
  listener_ = 0;
}

void LevelTransition::OnDestroy() {
  if (instance_.Get() == this) {
    instance_.Reset();
    targetPending_ = false;
  }
}

// The cover to drive when it is up: our own. A scene's copy of the
// transition brings a cover of the same name that goes with its scene, so a
// search by name is only the last resort of an instance without a cover.
eng::GameObject* LevelTransition::ActiveCover() const {
  if (eng::Transform* own = transform().Find(kCoverName))
    return own->gameObject()->activeInHierarchy() ? own->gameObject() : nullptr;
  return eng::Engine::Get().Find(kCoverName);
}

void LevelTransition::SceneLoaded(const std::string& sceneName) {
  PrefetchCoverArt();
  if (sceneName != kTransitionScene) targetPending_ = false;
  eng::GameObject* cover = ActiveCover();
  if (!cover) return;
  anim = cover->GetComponent<eng::Animator>();
  eng::Animator* a = anim.Get();
  if (!a) return;
  if (sceneName == "HomeScene" && MenuManager::bFirstLoadMainScene) return;
  a->SetBool("bClose", true);
  a->Play("DefaultClosed");
}

void LevelTransition::BlockAllInput() {
  if (BlockClicks* b = BlockClicks::Instance()) {
    // An earlier delayed release must not reopen input under the cover.
    b->CancelBlockAllDelay();
    b->SetBlockAll(true);
  }
}

void LevelTransition::HideSceneAndLoadNext(std::string levelName) {
  if (bLoadScene) return;
  bLoadScene = true;
  nextLevelName = levelName;
  StopAllCoroutines();
  // The wait below is game time: a scene that paused the game must not hold
  // the change back for good.
  eng::Engine::Get().SetTimeScale(1.0f);
  BlockAllInput();
  if (eng::GameObject* cover = Cover()) cover->SetActive(true);
  // The 1.2 s the cover takes to close are the target's to rasterise in:
  // the art it drew on its last visit is made on worker threads meanwhile.
  eng::PrefetchSvgForScene(levelName);
  StartCoroutine(LoadRoutine());
  if (eng::Animator* a = anim.Get()) a->SetBool("bClose", true);
}

eng::Routine LevelTransition::LoadRoutine() {
  if (SoundManager* s = SoundManager::Instance()) s->StopActiveSoundsOnExitAndClearList();
  co_await eng::WaitForSeconds(kHideSeconds);
  bLoadScene = false;
  targetPending_ = true;
  if (!eng::Engine::Get().LoadScene(kTransitionScene)) {
    LOG_ERROR("LevelTransition: no \"" << kTransitionScene << "\"; loading \"" << nextLevelName << "\" directly");
    LoadTarget(nextLevelName);
  }
}

void LevelTransition::ShowScene() {
  if (!anim)
    if (eng::GameObject* cover = ActiveCover()) anim = cover->GetComponent<eng::Animator>();
  if (eng::Animator* a = anim.Get()) a->SetBool("bClose", false);
}

void LevelTransition::HideAndShowSceneWithoutLoading() {
  StopAllCoroutines();
  // Its 2 s wait is game time too: at time scale 0 the cover would stay up.
  eng::Engine::Get().SetTimeScale(1.0f);
  BlockAllInput();
  if (eng::GameObject* cover = Cover()) cover->SetActive(true);
  if (eng::Animator* a = anim.Get()) a->SetBool("bClose", true);
  StartCoroutine(ShowAgainRoutine());
}

eng::Routine LevelTransition::ShowAgainRoutine() {
  co_await eng::WaitForSeconds(kShowAgainSeconds);
  if (eng::Animator* a = anim.Get()) a->SetBool("bClose", false);
  if (BlockClicks* b = BlockClicks::Instance()) {
    b->SetBlockAll(true);
    b->SetBlockAllDelay(1.0f, false);
  }
}

void LevelTransition::AnimEventHideSceneAnimStarted() {}

void LevelTransition::AnimEventShowSceneAnimFinished() {
  if (eng::GameObject* cover = Cover()) cover->SetActive(false);
}

void LevelTransition::Describe(eng::ClassBuilder<LevelTransition>& c) {
  c.Method("HideSceneAndLoadNext", &LevelTransition::HideSceneAndLoadNext);
  c.Method("ShowScene", &LevelTransition::ShowScene);
  c.Method("HideAndShowSceneWithoutLoading", &LevelTransition::HideAndShowSceneWithoutLoading);
  c.Method("AnimEventHideSceneAnimStarted", &LevelTransition::AnimEventHideSceneAnimStarted);
  c.Method("AnimEventShowSceneAnimFinished", &LevelTransition::AnimEventShowSceneAnimFinished);
}
