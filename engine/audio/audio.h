#pragma once
// Sound: AudioSource components over SDL2_mixer (kept behind this header:
// only engine/audio/audio_sdl.cpp includes SDL_mixer).
//
// [SECTION] Set-up (the app calls these)
//   InitAudio()      after SDL_Init, before the first scene: opens the audio
//                    device. Without a device (headless, CI, or
//                    AudioOptions::silent) everything works silently.
//   ShutdownAudio()  before SDL_Quit: stops every sound, frees the clips.
// Sources used before InitAudio (or after ShutdownAudio) are silent too.
//
// [SECTION] Clips
// A clip is named: assets/sounds/NAME.ogg (Ogg Vorbis, what the build ships)
// or NAME.wav. The length comes from the file's headers (the Ogg stream's
// last granule position, the WAV data size), so a silent run knows it
// without decoding. Clips of 8 s or more (the music) are streamed from the
// file through SDL_mixer's one music stream, the others decoded whole once.
// A missing or corrupt clip writes one error line (once per name) and plays
// as silence of length 0: isPlaying() is false at once unless it loops.
//
// [SECTION] Playing
// isPlaying() follows the clip's length on the unscaled clock (sounds are
// not slowed by the time scale): true from Play() until length seconds of
// unscaled time have passed, or until Stop(); always true for a looping
// source while it plays. Music is simply a looping source; a streamed clip
// plays on kMusicChannel, and a second one playing takes the stream over
// (the first source then reads not playing).
// Channels: 32 to start. A sound that finds none free takes the channel of
// the oldest one-off sound (whose source then reads not playing); looping
// sounds are never taken: when only they are left, more channels are made.
// So no tap's sound is dropped. Disabling a source or deactivating its
// object stops its sound.
//
// Methods callable by name: Play, Stop, and PlaySound (= Play, for animation
// events: "Play" would also reach a ParticleSystem on the same object).
//
// Scene file:
//   {"type": "AudioSource", "clip": "pop", "volume": 1, "mute": false,
//    "loop": false, "playOnAwake": false}
#include <string>

#include "engine/core/component.h"

namespace eng {

// channel() of a source playing a streamed clip (not a mixer channel).
constexpr int kMusicChannel = 1 << 16;

struct AudioOptions {
  bool silent = false;   // never open a device
  int channels = 32;
  int frequency = 44100;
};

// True when a device was opened; false (one info line) means silent.
bool InitAudio(const AudioOptions& options = {});
void ShutdownAudio();
bool AudioDeviceOpen();
int AudioChannelCount();  // mixer channels in use (0 without a device)
// Pauses or resumes every sound (the app going to the background).
void PauseAllAudio(bool paused);

// Folder clips are read from, default AssetPath("sounds").
void SetSoundDirectory(std::string dir);
const std::string& SoundDirectory();
// Length of a clip in seconds (0 when missing; the miss is logged once).
float SoundClipLength(const std::string& name);
// Drops cached clips (tests; after ShutdownAudio).
void ClearSoundCache();

class AudioSource : public Component {
 public:
  ENG_COMPONENT(AudioSource)
  static void Describe(ClassBuilder<AudioSource>& c);

  const std::string& clip() const { return clip_; }
  void SetClip(std::string name);  // stops what plays
  float volume() const { return volume_; }
  void SetVolume(float v);         // 0..1, applies at once
  bool mute() const { return mute_; }
  void SetMute(bool m);            // keeps playing, silently
  bool loop() const { return loop_; }
  void SetLoop(bool l);            // from the next Play
  bool playOnAwake = false;

  // Starts the clip from its beginning (restarting it if it plays).
  void Play();
  void Stop();
  bool isPlaying() const;
  // Seconds since Play (wrapping for a looping clip), 0 when stopped.
  float time() const;
  // The mixer channel the sound uses, kMusicChannel for the music stream,
  // -1 for none (silent or stopped).
  int channel() const { return channel_; }

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

  // Backend use.
  void LostChannel() { channel_ = -1; playing_ = false; }

 private:
  void ApplyVolume();
  std::string clip_;
  float volume_ = 1.0f;
  bool mute_ = false;
  bool loop_ = false;
  bool playing_ = false;
  bool playingLoop_ = false;
  double startTime_ = 0.0;  // unscaled seconds
  float length_ = 0.0f;
  int channel_ = -1;
};

}  // namespace eng
