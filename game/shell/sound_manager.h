#pragma once
// SoundManager: every sound effect and the music, on one object that
// survives scene loads. Each effect is an AudioSource on a direct child of
// the manager's object, held in a named field; callers pass the field to
// Play_Sound. Callers reach it through Instance() and skip their sound when
// it yields none.
#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/component.h"
#include "engine/core/object.h"

class SoundManager : public eng::Component {
 public:
  ENG_COMPONENT(SoundManager)
  using Source = eng::AudioSource;

  static int musicOn;  // 1 = music enabled
  static int soundOn;  // 1 = effects enabled
  // The manager, searched for in the loaded scenes when unknown; may be none.
  static SoundManager* Instance();

  // Sources, in declaration order (set in the scene file).
  Source* gameplayMusic = nullptr;
  Source* ButtonClick = nullptr;
  Source* ButtonClick2 = nullptr;
  Source* PopUpShow = nullptr;
  Source* PopUpHide = nullptr;
  Source* ShowCup = nullptr;
  Source* FillCup = nullptr;
  Source* EmptyFlavor = nullptr;
  Source* ActionCompleted = nullptr;
  Source* Decoration = nullptr;
  Source* Straw = nullptr;
  Source* DrinkSlush = nullptr;
  Source* CameraSound = nullptr;
  Source* MoldSelected = nullptr;
  Source* WaterSound = nullptr;
  Source* ShowFreezer = nullptr;
  Source* FreezerDoorOpen = nullptr;
  Source* FreezerDoorClose = nullptr;
  Source* FreezerOnSound = nullptr;
  Source* KnifeCutSound = nullptr;
  Source* InsertIce = nullptr;
  Source* InsertFruit = nullptr;
  Source* Blender = nullptr;
  Source* FillFlavor = nullptr;

  float OriginalMusicVolume = 1.0f;
  std::vector<eng::Ref<Source>> listStopSoundOnExit;

  void Start() override;
  void OnDestroy() override;

  void Play_Sound(Source* sound);
  void StopAndPlay_Sound(Source* sound);
  void Stop_Sound(Source* sound);
  void Play_Sound(Source* sound, float time);
  void StopAndPlay_Sound(Source* sound, float time);
  void Play_ButtonClick();
  void Play_PopUpShow(float time);
  void Play_PopUpHide(float time);
  void Play_Music();
  void Stop_Music();
  void MuteAllSounds();
  void UnmuteAllSounds();
  void SetSound(bool bEnabled);
  void ChangeSoundVolume(Source* sound, float time, float value);
  void StopActiveSoundsOnExitAndClearList();
  // Marks a long-running source to be stopped when the scene is left.
  void AddToStopOnExit(Source* sound);

  static void Describe(eng::ClassBuilder<SoundManager>& c);

 private:
  eng::Routine FadeOut(Source* sound, float time);
  eng::Routine _ChangeVolume(Source* sound, float time, float value);
  eng::Routine PlayClip(Source* sound, float time);
  eng::Routine Play_SoundDly(Source* sound, float time);
  eng::Routine StopAndPlay_SoundDly(Source* sound, float time);
  bool IsMusic(const Source* sound) const;

  static eng::Ref<SoundManager> instance;
  eng::RoutineHandle fade_;
  int unloadListener_ = 0;
};
