/*
 * Plays effects and music from sources held in named fields, subject to two switches, soundOn and
 * musicOn, which Start reads from the preferences. Effects are silenced in two ways: soundOn keeps
 * new ones from starting, and the mute flag on the child sources quiets those already playing.
 * Delayed plays, fades and volume changes run as coroutines that hold a Ref to their source,
 * because it may be gone after a wait. Sources put on the exit list are stopped when a scene
 * unloads.
 */
#include "game/shell/sound_manager.h"

#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/platform/kv_store.h"
#include "game/state/keys.h"

int SoundManager::musicOn = 1;
int SoundManager::soundOn = 1;
eng::Ref<SoundManager> SoundManager::instance;

SoundManager* SoundManager::Instance() {
  // The result is cached; while none is known, each call searches again. The Exists check keeps a
  // call made without an engine from reaching for it.
  if (!instance && eng::Engine::Exists()) instance = eng::Engine::Get().FindObjectOfType<SoundManager>();
  return instance.Get();
}

void SoundManager::Start() {
  // Taken before any fade can lower the volume: this is the level Play_Music and FadeOut go back
  // to.
  OriginalMusicVolume = gameplayMusic ? gameplayMusic->volume() : 1.0f;
  eng::Engine& e = eng::Engine::Get();
  e.DontDestroyOnLoad(gameObject());
  // The first manager to get here, or one Instance() has already found, stays the shared one.
  if (!instance) instance = this;
  // Every change of scene stops the exit list, direct loads included.
  eng::Ref<SoundManager> self(this);
  // The listener holds a Ref instead of a bare pointer, so a call after this manager is destroyed
  // does nothing.
  unloadListener_ = e.AddSceneUnloadingListener([self](const std::string&) {
    if (SoundManager* m = self.Get()) m->StopActiveSoundsOnExitAndClearList();
  });

  eng::KeyValueStore& prefs = eng::Prefs();
  if (prefs.HasKey(keys::kSoundOn)) {
    soundOn = prefs.GetInt(keys::kSoundOn, 1);
    if (soundOn != 0) UnmuteAllSounds();
    else MuteAllSounds();
  } else {
    // With no stored choice, effects are switched on and that choice is stored, so the next start
    // takes the branch above.
    SetSound(true);
  }
  musicOn = prefs.GetInt(keys::kMusicOn, 1);
  if (musicOn == 1) Play_Music();
  else Stop_Music();
}

void SoundManager::OnDestroy() {
  if (unloadListener_ && eng::Engine::Exists()) eng::Engine::Get().RemoveSceneLoadedListener(unloadListener_);
  // Only the shared manager clears the reference; destroying another one leaves it in place.
  if (instance.Get() == this) instance.Reset();
}

bool SoundManager::IsMusic(const Source* sound) const {
  // Goes by object name, not by pointer, so an effect's object must not share the name of the
  // music's object.
  return sound && gameplayMusic && sound->gameObject()->name() == gameplayMusic->gameObject()->name();
}

void SoundManager::Play_Sound(Source* sound) {
  if (sound && !sound->isPlaying() && soundOn == 1) sound->Play();
}

void SoundManager::StopAndPlay_Sound(Source* sound) {
  if (!sound) return;
  // The stop happens even with effects off; only the new start depends on soundOn.
  if (sound->isPlaying()) sound->Stop();
  if (soundOn == 1) sound->Play();
}

void SoundManager::Stop_Sound(Source* sound) {
  if (sound && sound->isPlaying()) sound->Stop();
}

void SoundManager::Play_Sound(Source* sound, float time) {
  // soundOn is tested here and again by Play_Sound after the wait, so switching effects off in
  // between cancels the play.
  if (soundOn == 1) StartCoroutine(Play_SoundDly(sound, time));
}

void SoundManager::StopAndPlay_Sound(Source* sound, float time) {
  if (soundOn == 1) StartCoroutine(StopAndPlay_SoundDly(sound, time));
}

eng::Routine SoundManager::Play_SoundDly(Source* sound, float time) {
  eng::Ref<Source> s(sound);
  co_await eng::WaitForSeconds(time);
  if (s) Play_Sound(s.Get());
}

eng::Routine SoundManager::StopAndPlay_SoundDly(Source* sound, float time) {
  eng::Ref<Source> s(sound);
  co_await eng::WaitForSeconds(time);
  if (s) StopAndPlay_Sound(s.Get());
}

void SoundManager::Play_ButtonClick() {
  // Unlike Play_Sound this does not check isPlaying, so quick taps each trigger the click.
  if (ButtonClick && !ButtonClick->clip().empty() && soundOn == 1) ButtonClick->Play();
}

eng::Routine SoundManager::PlayClip(Source* sound, float time) {
  eng::Ref<Source> s(sound);
  co_await eng::WaitForSeconds(time);
  if (s) s->Play();
}

void SoundManager::Play_PopUpShow(float time) {
  if (PopUpShow && !PopUpShow->clip().empty() && soundOn == 1) StartCoroutine(PlayClip(PopUpShow, time));
}

void SoundManager::Play_PopUpHide(float time) {
  if (PopUpHide && !PopUpHide->clip().empty() && soundOn == 1) StartCoroutine(PlayClip(PopUpHide, time));
}

void SoundManager::Play_Music() {
  if (!gameplayMusic || gameplayMusic->clip().empty() || musicOn != 1) return;
  // Music switched back on while it fades out: the fade would stop it and
  // leave it silent while "on", so it ends here and the music carries on.
  if (fade_.IsRunning()) {
    StopCoroutine(fade_);
    fade_ = {};
    gameplayMusic->SetVolume(OriginalMusicVolume);
  }
  // After a cancelled fade the source is normally still playing; its volume is already restored,
  // so it must not be started again.
  if (gameplayMusic->isPlaying()) return;
  gameplayMusic->SetVolume(OriginalMusicVolume);
  gameplayMusic->Play();
}

void SoundManager::Stop_Music() {
  // Works only while musicOn is still 1, so code that switches music off has to call this before
  // it clears the flag.
  if (!gameplayMusic || gameplayMusic->clip().empty() || musicOn != 1) return;
  // A second fade on the same source would lower the volume twice per frame.
  if (fade_.IsRunning()) return;
  fade_ = StartCoroutine(FadeOut(gameplayMusic, 0.1f));
}

// Here `time` is the amount taken off the volume per frame, not a duration. With 0.1 and a volume
// of 1.0 the loop takes ten frames: 0.9, 0.8, down to about 0, which is below the 0.05 limit.
eng::Routine SoundManager::FadeOut(Source* sound, float time) {
  eng::Ref<Source> s(sound);
  const float restore = IsMusic(sound) ? OriginalMusicVolume : sound->volume();
  while (s && s->volume() > 0.05f) {
    s->SetVolume(std::max(0.0f, s->volume() - time));
    co_await eng::NextFrame();
  }
  if (s) {
    s->Stop();
    // Restored only after the stop, so the old level is not heard but the next play starts with
    // it.
    s->SetVolume(restore);
  }
}

void SoundManager::MuteAllSounds() {
  // Looks at direct children only, one source per child; sources placed deeper keep their mute
  // state.
  for (auto& ch : gameObject()->children())
    if (auto* src = ch->GetComponent<Source>()) src->SetMute(true);
}

void SoundManager::UnmuteAllSounds() {
  for (auto& ch : gameObject()->children())
    if (auto* src = ch->GetComponent<Source>()) src->SetMute(false);
}

void SoundManager::SetSound(bool bEnabled) {
  eng::Prefs().SetInt(keys::kSoundOn, bEnabled ? 1 : 0);
  if (bEnabled) UnmuteAllSounds();
  else MuteAllSounds();
  soundOn = eng::Prefs().GetInt(keys::kSoundOn, 0);
}

void SoundManager::ChangeSoundVolume(Source* sound, float time, float value) {
  if (!sound) return;
  value = eng::Clamp01(value);
  // Music answers to musicOn and everything else to soundOn; a change for a switched-off group is
  // dropped, not postponed.
  if ((musicOn == 1 && IsMusic(sound)) || (soundOn == 1 && !IsMusic(sound)))
    StartCoroutine(_ChangeVolume(sound, time, value));
}

eng::Routine SoundManager::_ChangeVolume(Source* sound, float time, float value) {
  eng::Ref<Source> s(sound);
  float t = 0.0f;
  co_await eng::WaitForFixedUpdate();
  while (t < 1.0f && s) {
    // The lower bound on time avoids a division by zero; a time of 0 then reaches the target in a
    // single step.
    t += eng::Time().fixedDeltaTime / std::max(time, 1e-6f);
    // Each step covers the fraction t of the gap still left, so the change is not linear. Going
    // from 0 to 1 in four steps, t is 0.25, 0.5, 0.75, 1 and the volume 0.25, 0.625, 0.906, 1. The
    // cap on t prevents overshooting.
    s->SetVolume(s->volume() + (value - s->volume()) * std::min(t, 1.0f));
    co_await eng::WaitForFixedUpdate();
  }
}

void SoundManager::StopActiveSoundsOnExitAndClearList() {
  for (auto& r : listStopSoundOnExit)
    if (Source* s = r.Get()) s->Stop();
  // Emptied so that a source from this scene is not stopped again on later scene changes.
  listStopSoundOnExit.clear();
}

void SoundManager::AddToStopOnExit(Source* sound) {
  if (sound) listStopSoundOnExit.emplace_back(sound);
}

// The strings are the names content uses for these members, so renaming one here means changing
// the scene files too.
void SoundManager::Describe(eng::ClassBuilder<SoundManager>& c) {
  c.Field("gameplayMusic", &SoundManager::gameplayMusic);
  c.Field("ButtonClick", &SoundManager::ButtonClick);
  c.Field("ButtonClick2", &SoundManager::ButtonClick2);
  c.Field("PopUpShow", &SoundManager::PopUpShow);
  c.Field("PopUpHide", &SoundManager::PopUpHide);
  c.Field("ShowCup", &SoundManager::ShowCup);
  c.Field("FillCup", &SoundManager::FillCup);
  c.Field("EmptyFlavor", &SoundManager::EmptyFlavor);
  c.Field("ActionCompleted", &SoundManager::ActionCompleted);
  c.Field("Decoration", &SoundManager::Decoration);
  c.Field("Straw", &SoundManager::Straw);
  c.Field("DrinkSlush", &SoundManager::DrinkSlush);
  c.Field("CameraSound", &SoundManager::CameraSound);
  c.Field("MoldSelected", &SoundManager::MoldSelected);
  c.Field("WaterSound", &SoundManager::WaterSound);
  c.Field("ShowFreezer", &SoundManager::ShowFreezer);
  c.Field("FreezerDoorOpen", &SoundManager::FreezerDoorOpen);
  c.Field("FreezerDoorClose", &SoundManager::FreezerDoorClose);
  c.Field("FreezerOnSound", &SoundManager::FreezerOnSound);
  c.Field("KnifeCutSound", &SoundManager::KnifeCutSound);
  c.Field("InsertIce", &SoundManager::InsertIce);
  c.Field("InsertFruit", &SoundManager::InsertFruit);
  c.Field("Blender", &SoundManager::Blender);
  c.Field("FillFlavor", &SoundManager::FillFlavor);
  c.Method("Play_ButtonClick", &SoundManager::Play_ButtonClick);
  c.Method("Play_Music", &SoundManager::Play_Music);
  c.Method("Stop_Music", &SoundManager::Stop_Music);
  c.Method("MuteAllSounds", &SoundManager::MuteAllSounds);
  c.Method("UnmuteAllSounds", &SoundManager::UnmuteAllSounds);
  c.Method("StopActiveSoundsOnExitAndClearList", &SoundManager::StopActiveSoundsOnExitAndClearList);
}
