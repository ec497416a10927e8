#include "game/scenes/home/home_scene.h"

#include <cmath>

#include "engine/anim/animation.h"
#include "engine/anim/particles.h"
#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/platform/kv_store.h"
#include "engine/render/sprite.h"
#include "engine/render/svg.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/event_system.h"
#include "game/picture/picture_gallery.h"
#include "game/shell/escape_button_manager.h"
#include "game/shell/level_transition.h"
#include "game/shell/menu_manager.h"
#include "game/shell/parental_gate.h"
#include "game/shell/publisher/constant.h"
#include "game/shell/rate.h"
#include "game/shell/scene_actions.h"
#include "game/shell/sound_manager.h"
#include "game/state/game_data.h"
#include "game/state/keys.h"

eng::Ref<HomeScene> HomeScene::instance_;

HomeScene* HomeScene::Instance() { return instance_.Get(); }

void HomeScene::Awake() {
  eng::ui::Settings().multiTouchEnabled = false;
  instance_ = this;
  LOG_INFO("主界面");
  if (Constant::instance) Constant::instance->changeState(1);
}

void HomeScene::OnDestroy() {
  if (instance_.Get() == this) instance_.Reset();
}

void HomeScene::Start() {
  ShowResumeBubble();
  StartCoroutine(StartRoutine());
  if (PlayHalo) StartCoroutine(HoldHaloRaster());
}

eng::Routine HomeScene::HoldHaloRaster() {
  // After the first frame the canvas has been laid out: the halo's rect on
  // screen, without its own (animated) scale, is its size at rest.
  co_await eng::WaitForEndOfFrame{};
  auto* image = PlayHalo ? PlayHalo->GetComponent<eng::Image>() : nullptr;
  auto* rt = PlayHalo ? PlayHalo->GetComponent<eng::RectTransform>() : nullptr;
  if (!image || !rt || image->spriteName().empty()) {
    LOG_ERROR("home: PlayHalo has no Image with art; it keeps its usual drawing");
    co_return;
  }
  const eng::Vec3 scale = PlayHalo->transform().localScale();
  const eng::Rect onScreen = rt->ScreenRect();
  if (!(scale.x > 0.0f && scale.y > 0.0f && onScreen.width > 0.0f && onScreen.height > 0.0f)) co_return;
  const int w = static_cast<int>(std::lround(onScreen.width / scale.x * kHaloLargestScale));
  const int h = static_cast<int>(std::lround(onScreen.height / scale.y * kHaloLargestScale));
  // Stretched over its rect as the simple image draws it (one error line
  // and the usual drawing when the art cannot be read).
  if (eng::TexturePtr t = eng::LoadSvgTextureStretched(image->spriteName(), w, h))
    image->SetSprite(eng::Sprite::Create(t));
}

eng::Routine HomeScene::StartRoutine() {
  EscapeButtonManager::AddEscapeButonFunction("ExitGame");
  ShowSoundIcon();
  if (LevelTransition* lt = LevelTransition::Instance()) lt->ShowScene();
  co_await eng::WaitForSeconds(1.0f);
}

void HomeScene::ShowResumeBubble() {
  saved_ = PlayThroughSave::Load();
  if (ResumeBubble) ResumeBubble->SetActive(saved_.has_value());
  // The picture the cup scene captured, as the next scenes show it; before
  // it (saved in the cup scene) the bubble keeps its plain cup.
  if (saved_ && saved_->cup && ResumeCup)
    ResumeCup->SetSprite(eng::Sprite::Create(
        saved_->cup, {0, 0, static_cast<float>(saved_->cup->Width()), static_cast<float>(saved_->cup->Height())}));
}

void HomeScene::ShowSoundIcon() {
  const bool on = SoundManager::soundOn == 1;
  if (SoundOff) SoundOff->SetActive(!on);
  if (SoundOn) SoundOn->SetActive(on);
}

void HomeScene::Cheer(const char* trigger) {
  if (mascot) mascot->SetTrigger(trigger);
}

void HomeScene::btnPlayClick() {
  if (psLogo) psLogo->Stop();
  shell::ButtonClick();
  Cheer("tCheer");
  // Input goes off at once (our choice): a pop-up opened during the second
  // before the transition would be torn away under the child's finger.
  shell::BlockAll(true);
  leaving_ = true;
  // A new play-through: the cup in progress is given up.
  PlayThroughSave::Begin(true);
  saved_.reset();
  StartCoroutine(WaitToLoadNext("CupDecoration"));
}

void HomeScene::btnResumeClicked() {
  if (leaving_ || !saved_) return;
  if (psLogo) psLogo->Stop();
  shell::ButtonClick();
  Cheer("tCheer");
  shell::BlockAll(true);
  leaving_ = true;
  PlayThroughSave::Begin(false);
  PlayThroughSave::Apply(*saved_);
  LOG_INFO("home: continuing the cup in progress at " << saved_->scene);
  StartCoroutine(WaitToLoadNext(saved_->scene));
}

eng::Routine HomeScene::WaitToLoadNext(std::string scene) {
  co_await eng::WaitForSeconds(kPlayDelaySeconds);
  StopAllCoroutines();
  // Without the transition the blocked screen would never change: the
  // fallback loads at once.
  shell::LoadSceneLoggingFallback(scene.c_str(), "home");
  shell::BlockAll(true);
}

void HomeScene::btnSoundClicked() {
  SoundManager* sm = SoundManager::Instance();
  if (SoundManager::soundOn == 1) {
    if (SoundOff) SoundOff->SetActive(true);
    if (SoundOn) SoundOn->SetActive(false);
    SoundManager::soundOn = 0;
    if (sm) sm->MuteAllSounds();
  } else {
    if (SoundOff) SoundOff->SetActive(false);
    if (SoundOn) SoundOn->SetActive(true);
    SoundManager::soundOn = 1;
    if (sm) {
      sm->UnmuteAllSounds();
      sm->Play_ButtonClick();
    }
  }
  if (SoundManager::musicOn == 1) {
    if (sm) sm->Stop_Music();  // before clearing musicOn: Stop_Music acts only while it is on
    SoundManager::musicOn = 0;
  } else {
    SoundManager::musicOn = 1;
    if (sm) sm->Play_Music();
  }
  eng::KeyValueStore& prefs = eng::Prefs();
  prefs.SetInt(keys::kSoundOn, SoundManager::soundOn);
  prefs.SetInt(keys::kMusicOn, SoundManager::musicOn);
  prefs.Flush();
  Cheer("tHop");
  shell::BlockBriefly(kSoundButtonBlockSeconds);
}

void HomeScene::ButtonMoreGamesClicked() {
  shell::BlockAll(true);
  if (menuManager && PupUpMoreGames) menuManager->ShowPopUpMenu(PupUpMoreGames);
  else LOG_ERROR("home: the more-games pop-up or the pop-up manager is missing");
  shell::ButtonClick();
}

void HomeScene::ButtonGalleryClicked() {
  if (leaving_) return;
  shell::BlockAll(true);
  PictureGallery* gallery = PopUpGallery ? PopUpGallery->GetComponent<PictureGallery>() : nullptr;
  if (menuManager && PopUpGallery) {
    // Filled before it opens, so it shows what was saved up to now.
    if (gallery) gallery->Refresh();
    menuManager->ShowPopUpMenu(PopUpGallery);
  } else {
    LOG_ERROR("home: the gallery pop-up or the pop-up manager is missing");
    shell::BlockAll(false);
  }
  shell::ButtonClick();
  Cheer("tHop");
}

void HomeScene::ButtonRateUsClicked() {
  if (Rate::alreadyRated != 1) {
    eng::Ref<HomeScene> self(this);
    ParentalGate::Ask([self] {
      HomeScene* h = self.Get();
      if (!h || h->leaving_ || Rate::alreadyRated == 1) return;
      if (h->menuManager && h->PupUpRate) h->menuManager->ShowPopUpMenu(h->PupUpRate);
      else LOG_ERROR("home: the rating pop-up or the pop-up manager is missing");
    });
  }
  shell::ButtonClick();
  Cheer("tHop");
}

void HomeScene::ButtonResetClicked() {
  // Behind the gate: one tap would empty all ten containers a child filled.
  eng::Ref<HomeScene> self(this);
  ParentalGate::Ask([self] {
    if (!self.Get() || self->leaving_) return;
    eng::Prefs().SetString(keys::kData2, GameData::kEmptyContainersText);
    // Flushed at once like every other change of the levels.
    eng::Prefs().Flush();
    LOG_INFO("home: saved container levels reset");
  });
  shell::ButtonClick();
  Cheer("tHop");
}

void HomeScene::ExitGame() { LOG_INFO("退出游戏"); }

void HomeScene::MascotClicked() {
  if (SoundManager* sm = SoundManager::Instance()) sm->StopAndPlay_Sound(sm->ButtonClick2);
  Cheer("tHop");
}

void HomeScene::Describe(eng::ClassBuilder<HomeScene>& c) {
  c.Field("SoundOff", &HomeScene::SoundOff);
  c.Field("SoundOn", &HomeScene::SoundOn);
  c.Field("menuManager", &HomeScene::menuManager);
  c.Field("PupUpMoreGames", &HomeScene::PupUpMoreGames);
  c.Field("PopUpGallery", &HomeScene::PopUpGallery);
  c.Field("PlayHalo", &HomeScene::PlayHalo);
  c.Field("PupUpRate", &HomeScene::PupUpRate);
  c.Field("psLogo", &HomeScene::psLogo);
  c.Field("mascot", &HomeScene::mascot);
  c.Field("ResumeBubble", &HomeScene::ResumeBubble);
  c.Field("ResumeCup", &HomeScene::ResumeCup);
  c.Method("btnPlayClick", &HomeScene::btnPlayClick);
  c.Method("btnResumeClicked", &HomeScene::btnResumeClicked);
  c.Method("btnSoundClicked", &HomeScene::btnSoundClicked);
  c.Method("ButtonMoreGamesClicked", &HomeScene::ButtonMoreGamesClicked);
  c.Method("ButtonGalleryClicked", &HomeScene::ButtonGalleryClicked);
  c.Method("ButtonRateUsClicked", &HomeScene::ButtonRateUsClicked);
  c.Method("ButtonResetClicked", &HomeScene::ButtonResetClicked);
  c.Method("ExitGame", &HomeScene::ExitGame);
  c.Method("MascotClicked", &HomeScene::MascotClicked);
}
