#pragma once
// HomeScene: the home screen's controller (on the main camera's object of
// "HomeScene"). Play starts a play-through (the cup decoration), one button
// switches sound effects and music, others open the more-games and the
// rating pop-ups (the rating one behind the parental gate) and empty the
// saved container levels. ExitGame is the home screen's back-key action.
//
// Scene file:
//   {"type": "HomeScene", "SoundOff": "Canvas/Buttons/ButtonSound/SoundOff",
//    "SoundOn": "Canvas/Buttons/ButtonSound/SoundOn", "menuManager": "MenuManager",
//    "PupUpMoreGames": "MenuManager/PopUps/PopUpMoreGames",
//    "PupUpRate": "MenuManager/PopUps/PopUpRate", "psLogo": "Canvas/Logo/Sparkles",
//    "mascot": "Canvas/Mascot",
//    "PopUpGallery": "MenuManager/PopUps/PopUpGallery",   // ours, optional
//    "PlayHalo": "Canvas/Buttons/PlayHalo",                // ours, optional
//    "ResumeBubble": "Canvas/ResumeBubble",                // ours, optional
//    "ResumeCup": "Canvas/ResumeBubble/Cup"}               // ours, optional
// The gallery button opens PopUpGallery after refreshing its PictureGallery
// (the saved drinks, newest first). PlayHalo's art pulses in size; after
// the first frame it is drawn from one raster made at its largest size
// (kHaloLargestScale), scaled down by the renderer, instead of being
// rasterised again at every new size of the pulse.
//
// The cup in progress (ours): when a play-through was saved and not finished
// (PlayThroughSave), ResumeBubble shows, with the saved cup's picture on
// ResumeCup (its own art, a plain cup, when the cup was not decorated yet);
// a tap (btnResumeClicked) puts the saved state back into GameData and goes
// to the scene it was saved in. Play starts a new play-through and drops the
// saved one. Without a saved play-through the bubble is hidden.
//
// The reset of the saved levels and the publisher's video button (ButtonMgr)
// wait for the parental gate, as rating does.
#include <optional>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "game/state/play_through_save.h"

namespace eng {
class ParticleSystem;
class Animator;
class Image;
}  // namespace eng
class MenuManager;

class HomeScene : public eng::Component {
 public:
  ENG_COMPONENT(HomeScene)

  // Seconds of game time between the play button and the transition request.
  static constexpr float kPlayDelaySeconds = 1.0f;
  // Real seconds input stays blocked after the sound button.
  static constexpr float kSoundButtonBlockSeconds = 0.3f;

  // The home screen controller of the current home scene, or nullptr.
  static HomeScene* Instance();

  eng::GameObject* SoundOff = nullptr;
  eng::GameObject* SoundOn = nullptr;
  MenuManager* menuManager = nullptr;
  eng::GameObject* PupUpMoreGames = nullptr;
  eng::GameObject* PupUpRate = nullptr;
  eng::ParticleSystem* psLogo = nullptr;
  // Optional: the mascot's animator; taps on the screen's buttons make it hop.
  eng::Animator* mascot = nullptr;
  // Optional: the gallery of saved drinks (a window with a PictureGallery).
  eng::GameObject* PopUpGallery = nullptr;
  // Optional: the play button's pulsing halo (an Image).
  eng::GameObject* PlayHalo = nullptr;
  // Optional: the bubble offering the cup in progress, and its picture.
  eng::GameObject* ResumeBubble = nullptr;
  eng::Image* ResumeCup = nullptr;
  // The largest scale the halo's clip (home_play_halo) gives it.
  static constexpr float kHaloLargestScale = 1.3f;

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  void btnPlayClick();
  // The bubble: continue the saved play-through.
  void btnResumeClicked();
  void btnSoundClicked();
  void ButtonMoreGamesClicked();
  void ButtonRateUsClicked();
  void ButtonResetClicked();
  void ButtonGalleryClicked();
  void ExitGame();
  // The mascot itself was tapped: it giggles and hops.
  void MascotClicked();

  // True from the play button until the scene changes.
  bool isLeaving() const { return leaving_; }

  static void Describe(eng::ClassBuilder<HomeScene>& c);

 private:
  eng::Routine StartRoutine();
  eng::Routine WaitToLoadNext(std::string scene);
  void ShowResumeBubble();
  eng::Routine HoldHaloRaster();
  void ShowSoundIcon();
  void Cheer(const char* trigger);

  static eng::Ref<HomeScene> instance_;
  bool leaving_ = false;
  // The play-through the bubble offers, read when the screen starts.
  std::optional<PlayThroughSave::Saved> saved_;
};
