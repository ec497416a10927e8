// The SDL2_mixer backend: the one file that includes SDL_mixer.
#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/content/scene_loader.h"
#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/platform/asset_file.h"

namespace eng {

namespace {

// ---------------------------------------------------------------------------
// [SECTION] Clips

struct Clip {
  float length = 0.0f;  // seconds; 0 for a missing clip
  Mix_Chunk* chunk = nullptr;
  bool missing = false;
  std::string path;
};

struct ChannelUse {
  ObjectId source;
  uint64_t sequence = 0;  // start order; the oldest one-off is taken first
  bool loop = false;
};

struct AudioState {
  bool open = false;
  bool sdlAudioInited = false;
  std::string dir;
  bool dirSet = false;
  std::map<std::string, std::unique_ptr<Clip>, std::less<>> clips;
  std::vector<ChannelUse> channels;
  uint64_t sequence = 0;
};

AudioState& A() {
  static AudioState s;
  return s;
}

uint32_t Le32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t Le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Length of a RIFF/WAVE file from its header: data bytes / bytes per second.
// The chunks before "data" are read, not the samples: the first 64 KB, and
// the whole file only when its chunks run past them.
bool WavLength(const std::string& path, float& seconds, std::string& err) {
  constexpr size_t kHead = 64 * 1024;
  std::vector<uint8_t> bytes;
  for (size_t want = kHead;; want = kWholeAsset) {
    if (ReadAssetFile(path, bytes, want) != AssetRead::kOk) { err = "cannot be read"; return false; }
    const bool whole = bytes.size() < want;
    size_t at = 0;
    auto read = [&](size_t n) -> const unsigned char* {
      if (at > bytes.size() || bytes.size() - at < n) return nullptr;
      at += n;
      return bytes.data() + at - n;
    };
    const unsigned char* hdr = read(12);
    if (!hdr || std::memcmp(hdr, "RIFF", 4) || std::memcmp(hdr + 8, "WAVE", 4)) {
      err = "is not a WAV file";
      return false;
    }
    uint32_t byteRate = 0;
    bool ranOut = false;
    for (int guard = 0; guard < 64; ++guard) {
      const unsigned char* ch = read(8);
      if (!ch) { ranOut = true; break; }
      uint32_t size = Le32(ch + 4);
      if (!std::memcmp(ch, "fmt ", 4)) {
        const unsigned char* fmt = size < 16 ? nullptr : read(16);
        if (!fmt) { ranOut = size >= 16; break; }
        byteRate = Le32(fmt + 8);
        if (Le16(fmt + 2) == 0 || byteRate == 0) break;
        at += size - 16 + (size & 1);
      } else if (!std::memcmp(ch, "data", 4)) {
        if (!byteRate) break;
        seconds = static_cast<float>(size) / static_cast<float>(byteRate);
        return true;
      } else {
        at += size + (size & 1);
      }
    }
    if (!ranOut || whole) break;
  }
  err = "has a broken WAV header";
  return false;
}

bool FileExists(const std::string& p) { return AssetFileExists(p); }

Clip& GetClip(const std::string& name) {
  AudioState& s = A();
  if (auto it = s.clips.find(name); it != s.clips.end()) {
    Clip& c = *it->second;
    if (s.open && !c.chunk && !c.missing) c.chunk = Mix_LoadWAV(c.path.c_str());
    return c;
  }
  auto c = std::make_unique<Clip>();
  const std::string base = SoundDirectory() + "/" + name;
  std::string err;
  if (FileExists(base + ".wav")) {
    c->path = base + ".wav";
    if (!WavLength(c->path, c->length, err)) {
      LOG_ERROR("sound clip " << c->path << " " << err << "; it plays as silence");
      c->missing = true;
    }
  } else if (FileExists(base + ".ogg")) {
    c->path = base + ".ogg";
  } else {
    LOG_ERROR("sound clip \"" << name << "\" not found in " << SoundDirectory() << "; it plays as silence");
    c->missing = true;
  }
  if (!c->missing && s.open) {
    c->chunk = Mix_LoadWAV(c->path.c_str());
    if (!c->chunk) {
      LOG_ERROR("sound clip " << c->path << " cannot be decoded (" << Mix_GetError() << "); it plays as silence");
      c->missing = true;
      c->length = 0;
    } else if (c->length <= 0) {
      int freq = 0, chans = 0;
      Uint16 fmt = 0;
      Mix_QuerySpec(&freq, &fmt, &chans);
      const int bytes = SDL_AUDIO_BITSIZE(fmt) / 8;
      if (freq > 0 && chans > 0 && bytes > 0)
        c->length = static_cast<float>(c->chunk->alen) / static_cast<float>(freq * chans * bytes);
    }
  }
  Clip& ref = *c;
  s.clips[name] = std::move(c);
  return ref;
}

// ---------------------------------------------------------------------------
// [SECTION] Channels

AudioSource* SourceOf(const ChannelUse& u) { return static_cast<AudioSource*>(ResolveObject(u.source)); }

bool ChannelFree(int ch) {
  const ChannelUse& u = A().channels[ch];
  if (!u.source) return true;
  AudioSource* src = SourceOf(u);
  return !src || src->channel() != ch || !Mix_Playing(ch);
}

int TakeChannel(bool loop) {
  AudioState& s = A();
  for (int ch = 0; ch < static_cast<int>(s.channels.size()); ++ch)
    if (ChannelFree(ch)) {
      if (AudioSource* old = SourceOf(s.channels[ch]); old && old->channel() == ch) old->LostChannel();
      return ch;
    }
  // The oldest one-off sound gives way; looping sounds (music) never do.
  int oldest = -1;
  for (int ch = 0; ch < static_cast<int>(s.channels.size()); ++ch)
    if (!s.channels[ch].loop && (oldest < 0 || s.channels[ch].sequence < s.channels[oldest].sequence)) oldest = ch;
  if (oldest >= 0 && !loop) {
    Mix_HaltChannel(oldest);
    if (AudioSource* old = SourceOf(s.channels[oldest])) old->LostChannel();
    return oldest;
  }
  // Only loops left, or a loop asking: more channels (cheap) rather than a
  // silenced tap.
  const int n = static_cast<int>(s.channels.size());
  Mix_AllocateChannels(n + 8);
  s.channels.resize(n + 8);
  return n;
}

}  // namespace

// ---------------------------------------------------------------------------
// [SECTION] Set-up

bool InitAudio(const AudioOptions& options) {
  AudioState& s = A();
  if (s.open) return true;
  if (options.silent) {
    LOG_INFO("audio: silent (no device asked for)");
    return false;
  }
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    LOG_INFO("audio: no audio device (" << SDL_GetError() << "); sounds are silent");
    return false;
  }
  s.sdlAudioInited = true;
  Mix_Init(MIX_INIT_OGG);
  if (Mix_OpenAudio(options.frequency, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    LOG_INFO("audio: the device did not open (" << Mix_GetError() << "); sounds are silent");
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    s.sdlAudioInited = false;
    return false;
  }
  s.open = true;
  const int n = std::max(1, options.channels);
  Mix_AllocateChannels(n);
  s.channels.assign(n, {});
  return true;
}

void ShutdownAudio() {
  AudioState& s = A();
  if (!s.open) return;
  Mix_HaltChannel(-1);
  for (auto& u : s.channels)
    if (AudioSource* src = SourceOf(u)) src->LostChannel();
  for (auto& [name, c] : s.clips)
    if (c->chunk) {
      Mix_FreeChunk(c->chunk);
      c->chunk = nullptr;
    }
  s.channels.clear();
  Mix_CloseAudio();
  Mix_Quit();
  if (s.sdlAudioInited) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  s.sdlAudioInited = false;
  s.open = false;
}

bool AudioDeviceOpen() { return A().open; }
int AudioChannelCount() { return static_cast<int>(A().channels.size()); }

void PauseAllAudio(bool paused) {
  if (!A().open) return;
  if (paused) Mix_Pause(-1);
  else Mix_Resume(-1);
}

void SetSoundDirectory(std::string dir) {
  A().dir = std::move(dir);
  A().dirSet = true;
}

const std::string& SoundDirectory() {
  AudioState& s = A();
  if (!s.dirSet) {
    s.dir = AssetPath("sounds");
    s.dirSet = true;
  }
  return s.dir;
}

float SoundClipLength(const std::string& name) { return GetClip(name).length; }

void ClearSoundCache() {
  AudioState& s = A();
  if (s.open) {
    Mix_HaltChannel(-1);
    for (auto& u : s.channels)
      if (AudioSource* src = SourceOf(u)) src->LostChannel();
  }
  for (auto& [name, c] : s.clips)
    if (c->chunk) Mix_FreeChunk(c->chunk);
  s.clips.clear();
}

// ---------------------------------------------------------------------------
// [SECTION] AudioSource

void AudioSource::Describe(ClassBuilder<AudioSource>& c) {
  c.Property("clip", &AudioSource::SetClip);
  c.Property("volume", &AudioSource::SetVolume);
  c.Property("mute", &AudioSource::SetMute);
  c.Property("loop", &AudioSource::SetLoop);
  c.Field("playOnAwake", &AudioSource::playOnAwake);
  c.Method("Play", &AudioSource::Play);
  // The same under a name no other component uses, for animation events on
  // objects that also carry particles or an animator.
  c.Method("PlaySound", &AudioSource::Play);
  c.Method("Stop", &AudioSource::Stop);
}

void AudioSource::SetClip(std::string name) {
  if (name == clip_) return;
  Stop();
  clip_ = std::move(name);
}

void AudioSource::SetVolume(float v) {
  volume_ = Clamp01(v);
  ApplyVolume();
}

void AudioSource::SetMute(bool m) {
  mute_ = m;
  ApplyVolume();
}

void AudioSource::SetLoop(bool l) { loop_ = l; }

void AudioSource::ApplyVolume() {
  if (channel_ >= 0 && A().open)
    Mix_Volume(channel_, mute_ ? 0 : static_cast<int>(std::lround(volume_ * MIX_MAX_VOLUME)));
}

void AudioSource::Play() {
  Stop();
  if (clip_.empty()) return;
  Clip& c = GetClip(clip_);
  playing_ = true;
  playingLoop_ = loop_;
  length_ = c.length;
  startTime_ = Engine::Exists() ? Time().unscaledTime : 0.0;
  AudioState& s = A();
  if (!s.open || !c.chunk) return;  // silent: the clock alone says what plays
  const int ch = TakeChannel(loop_);
  if (Mix_PlayChannel(ch, c.chunk, loop_ ? -1 : 0) < 0) {
    LOG_WARNING("sound \"" << clip_ << "\" not played: " << Mix_GetError());
    return;
  }
  s.channels[ch] = {Id(), ++s.sequence, loop_};
  channel_ = ch;
  ApplyVolume();
}

void AudioSource::Stop() {
  if (channel_ >= 0 && A().open) {
    ChannelUse& u = A().channels[channel_];
    if (u.source == Id()) {
      Mix_HaltChannel(channel_);
      u = {};
    }
  }
  channel_ = -1;
  playing_ = false;
}

bool AudioSource::isPlaying() const {
  if (!playing_) return false;
  if (playingLoop_) return true;
  const double now = Engine::Exists() ? Time().unscaledTime : startTime_;
  return now - startTime_ < length_;
}

float AudioSource::time() const {
  if (!isPlaying()) return 0.0f;
  const double t = (Engine::Exists() ? Time().unscaledTime : startTime_) - startTime_;
  return playingLoop_ && length_ > 0 ? static_cast<float>(std::fmod(t, static_cast<double>(length_)))
                                     : static_cast<float>(t);
}

void AudioSource::OnEnable() {
  if (playOnAwake) Play();
}

void AudioSource::OnDisable() { Stop(); }
void AudioSource::OnDestroy() { Stop(); }

}  // namespace eng
