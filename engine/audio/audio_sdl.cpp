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
  Mix_Chunk* chunk = nullptr;   // decoded whole (short clips)
  Mix_Music* music = nullptr;   // streamed from the file (long clips)
  bool stream = false;          // length >= kStreamSeconds
  bool missing = false;
  std::string path;
};

// Clips this long or longer are streamed through SDL_mixer's one music
// stream (decoded a block at a time as they play) rather than decoded whole:
// the 32 s music would take 5.6 MB as 44.1 kHz stereo 16-bit samples. Every
// effect and ambience loop is a few seconds.
constexpr float kStreamSeconds = 8.0f;

// What one mixer channel was last given to; the index in AudioState::channels is the channel
// number. The source is held by id, so one that has been destroyed resolves to null instead of
// dangling.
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
  ObjectId musicSource;  // who plays through the music stream, if anyone
  uint64_t sequence = 0;
};

AudioState& A() {
  static AudioState s;
  return s;
}

// Assembled byte by byte, so the host's byte order does not matter: 44 AC 00 00 gives 0xAC44 =
// 44100. The top byte is widened before the shift because 24 places could overflow an int.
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

uint64_t Le64(const unsigned char* p) { return Le32(p) | (uint64_t(Le32(p + 4)) << 32); }

// Length of an Ogg Vorbis file from its pages, without decoding: the sample
// rate from the first packet (the identification header) over the last
// page's granule position (the number of samples of the whole stream).
bool OggVorbisLength(const std::string& path, float& seconds, std::string& err) {
  // The whole file (the shipped clips are a few hundred KB at most): the
  // asset layer reads whole files or their first bytes, not their tails.
  std::vector<uint8_t> bytes;
  if (ReadAssetFile(path, bytes) != AssetRead::kOk) { err = "cannot be read"; return false; }
  const size_t size = bytes.size();
  // First page: 27-byte header, the segment table, then the 30-byte header
  // packet "\x01vorbis", version, channels, rate.
  const unsigned char* first = bytes.data();
  if (size < 58 || std::memcmp(first, "OggS", 4)) {
    err = "is not an Ogg file";
    return false;
  }
  const size_t segments = first[26];
  if (size < 27 + segments + 30 || std::memcmp(first + 27 + segments, "\x01vorbis", 7)) {
    err = "is not an Ogg Vorbis file";
    return false;
  }
  const uint32_t rate = Le32(first + 27 + segments + 12);
  // The last page starts at the last "OggS" within the file's tail (a page
  // is at most 65307 bytes).
  const size_t tailSize = std::min<size_t>(size, 65307 + 27);
  const unsigned char* tail = bytes.data() + (size - tailSize);
  // It must be whole, end the file and carry the end-of-stream flag: a file
  // cut short ends inside a page, or on one without the flag.
  for (size_t at = tailSize - 27 + 1; at-- > 0;) {
    if (std::memcmp(&tail[at], "OggS", 4)) continue;
    const size_t lacing = at + 27, nseg = tail[at + 26];
    // (Audio bytes can spell "OggS" too: a match that is no such page is passed over.)
    if (lacing + nseg > tailSize) continue;
    size_t body = 0;
    for (size_t i = 0; i < nseg; ++i) body += tail[lacing + i];
    if (lacing + nseg + body != tailSize) continue;
    const uint64_t granule = Le64(&tail[at + 6]);
    if (!(tail[at + 5] & 4) || rate == 0 || granule == ~uint64_t{0}) break;
    seconds = static_cast<float>(static_cast<double>(granule) / rate);
    return true;
  }
  err = "has no complete last Ogg page (cut short?)";
  return false;
}

bool FileExists(const std::string& p) { return AssetFileExists(p); }

// Decodes (or, for a long clip, opens the stream of) a clip whose file was
// found; false, with one error line, when SDL_mixer cannot.
bool LoadClip(Clip& c) {
  if (c.stream) c.music = Mix_LoadMUS(c.path.c_str());
  else c.chunk = Mix_LoadWAV(c.path.c_str());
  if (c.chunk || c.music) return true;
  LOG_ERROR("sound clip " << c.path << " cannot be decoded (" << Mix_GetError() << "); it plays as silence");
  c.missing = true;
  c.length = 0;
  return false;
}

Clip& GetClip(const std::string& name) {
  AudioState& s = A();
  if (auto it = s.clips.find(name); it != s.clips.end()) {
    Clip& c = *it->second;
    if (s.open && !c.chunk && !c.music && !c.missing) LoadClip(c);
    return c;
  }
  auto c = std::make_unique<Clip>();
  const std::string base = SoundDirectory() + "/" + name;
  std::string err;
  // The shipped clips are Ogg Vorbis; WAV files are taken too.
  if (FileExists(base + ".ogg")) {
    c->path = base + ".ogg";
    if (!OggVorbisLength(c->path, c->length, err)) {
      LOG_ERROR("sound clip " << c->path << " " << err << "; it plays as silence");
      c->missing = true;
    }
  } else if (FileExists(base + ".wav")) {
    c->path = base + ".wav";
    if (!WavLength(c->path, c->length, err)) {
      LOG_ERROR("sound clip " << c->path << " " << err << "; it plays as silence");
      c->missing = true;
    }
  } else {
    LOG_ERROR("sound clip \"" << name << "\" not found in " << SoundDirectory() << "; it plays as silence");
    c->missing = true;
  }
  c->stream = c->length >= kStreamSeconds;
  if (!c->missing && s.open) LoadClip(*c);
  Clip& ref = *c;
  s.clips[name] = std::move(c);
  return ref;
}

// ---------------------------------------------------------------------------
// [SECTION] Channels

AudioSource* SourceOf(const ChannelUse& u) { return static_cast<AudioSource*>(ResolveObject(u.source)); }

// A channel is free when it has no source, its source is gone or no longer claims it, or its sound
// has run out.
bool ChannelFree(int ch) {
  const ChannelUse& u = A().channels[ch];
  if (!u.source) return true;
  AudioSource* src = SourceOf(u);
  return !src || src->channel() != ch || !Mix_Playing(ch);
}

// Picks the channel for a new sound and detaches the source that held it. Needs an open device;
// Play fills in the ChannelUse entry once the sound has started.
int TakeChannel(bool loop) {
  AudioState& s = A();
  for (int ch = 0; ch < static_cast<int>(s.channels.size()); ++ch)
    if (ChannelFree(ch)) {
      // The sound has ended but its source may still hold this number. Without the release, its
      // later volume changes would act on the new sound.
      if (AudioSource* old = SourceOf(s.channels[ch]); old && old->channel() == ch) old->LostChannel();
      return ch;
    }
  // The oldest one-off sound gives way; looping sounds (music) never do.
  int oldest = -1;
  // With sequences 7, 3 (a loop) and 5, the channel with 5 is chosen.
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
  // The mixer and the table grow together so that indices keep matching: 32 channels become 40 and
  // the caller gets channel 32, the first new one.
  Mix_AllocateChannels(n + 8);
  s.channels.resize(n + 8);
  return n;
}

}  // namespace

// ---------------------------------------------------------------------------
// [SECTION] Set-up

bool InitAudio(const AudioOptions& options) {
  AudioState& s = A();
  // A second call keeps the open device and ignores its options.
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
  Mix_HaltMusic();
  if (AudioSource* src = static_cast<AudioSource*>(ResolveObject(s.musicSource))) src->LostChannel();
  s.musicSource = {};
  for (auto& [name, c] : s.clips) {
    if (c->chunk) Mix_FreeChunk(c->chunk);
    if (c->music) Mix_FreeMusic(c->music);
    c->chunk = nullptr;
    c->music = nullptr;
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
  if (paused) {
    Mix_Pause(-1);
    Mix_PauseMusic();
  } else {
    Mix_Resume(-1);
    Mix_ResumeMusic();
  }
}

// Clips already cached under a name keep their old file until ClearSoundCache.
void SetSoundDirectory(std::string dir) {
  A().dir = std::move(dir);
  A().dirSet = true;
}

const std::string& SoundDirectory() {
  AudioState& s = A();
  if (!s.dirSet) {
    // Resolved at the first request, so an assets root set before then is honoured and one set
    // later is not.
    s.dir = AssetPath("sounds");
    s.dirSet = true;
  }
  return s.dir;
}

// Fills the cache as well, and with an open device decodes the clip, so calling it early spares
// the first Play that work.
float SoundClipLength(const std::string& name) { return GetClip(name).length; }

void ClearSoundCache() {
  AudioState& s = A();
  if (s.open) {
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    for (auto& u : s.channels)
      if (AudioSource* src = SourceOf(u)) src->LostChannel();
    if (AudioSource* src = static_cast<AudioSource*>(ResolveObject(s.musicSource))) src->LostChannel();
  }
  s.musicSource = {};
  for (auto& [name, c] : s.clips) {
    if (c->chunk) Mix_FreeChunk(c->chunk);
    if (c->music) Mix_FreeMusic(c->music);
  }
  s.clips.clear();
}

// ---------------------------------------------------------------------------
// [SECTION] AudioSource

void AudioSource::Describe(ClassBuilder<AudioSource>& c) {
  // These four go through their setters, so a value written by name is clamped or applied just as
  // one set from code.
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
  // Setting the same name again leaves a playing sound alone.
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
  if (channel_ < 0 || !A().open) return;
  const int v = mute_ ? 0 : static_cast<int>(std::lround(volume_ * MIX_MAX_VOLUME));
  if (channel_ == kMusicChannel) Mix_VolumeMusic(v);
  else Mix_Volume(channel_, v);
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
  if (!s.open || (!c.chunk && !c.music)) return;  // silent: the clock alone says what plays
  if (c.music) {
    // One music stream: a second long clip takes it over.
    if (auto* old = static_cast<AudioSource*>(ResolveObject(s.musicSource)); old && old != this) old->LostChannel();
    s.musicSource = {};
    if (Mix_PlayMusic(c.music, loop_ ? -1 : 1) < 0) {
      LOG_WARNING("sound \"" << clip_ << "\" not played: " << Mix_GetError());
      return;
    }
    s.musicSource = Id();
    channel_ = kMusicChannel;
    ApplyVolume();
    return;
  }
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
  if (channel_ == kMusicChannel && A().open) {
    if (A().musicSource == Id()) {
      Mix_HaltMusic();
      A().musicSource = {};
    }
  } else if (channel_ >= 0 && A().open) {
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
  // Without an engine the clock stands still at startTime_, so a clip with a length reads as
  // playing until Stop.
  const double now = Engine::Exists() ? Time().unscaledTime : startTime_;
  return now - startTime_ < length_;
}

float AudioSource::time() const {
  if (!isPlaying()) return 0.0f;
  const double t = (Engine::Exists() ? Time().unscaledTime : startTime_) - startTime_;
  // 2.5 s into a looping 1 s clip reads 0.5. The length check keeps fmod from dividing by zero,
  // which would give NaN.
  return playingLoop_ && length_ > 0 ? static_cast<float>(std::fmod(t, static_cast<double>(length_)))
                                     : static_cast<float>(t);
}

void AudioSource::OnEnable() {
  // Runs at each enabling, so a source that is switched off and on starts again from the
  // beginning.
  if (playOnAwake) Play();
}

void AudioSource::OnDisable() { Stop(); }
void AudioSource::OnDestroy() { Stop(); }

}  // namespace eng
