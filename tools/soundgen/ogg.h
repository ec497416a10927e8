#pragma once
// Ogg Vorbis output (Debian's libvorbis), the clips' shipped form.
#include <string>

#include "tools/soundgen/dsp.h"

namespace soundgen {

// Variable bit rate quality (libvorbis's -0.1..1 scale). At 0.4 a mono clip
// at 44.1 kHz takes about 60-80 kbit/s, a ninth of its 16-bit PCM, and the
// clips' soft tones and noises keep no audible artefacts.
constexpr float kVorbisQuality = 0.4f;

// Encodes the clip as mono Ogg Vorbis at kRate. The samples are first
// rounded to 16 bits exactly as the WAV writer does, the stream serial is
// fixed and libvorbis has no random state, so the same clip gives the same
// bytes on every run (of the same libvorbis build: its encoder computes in
// floats, so another processor's build may choose other bits; the build
// runs the host's generator only, see CMakeLists.txt). The decoded length
// equals the clip's length to the sample: the last page's granule position
// trims the final block. Written atomically like the WAVs. Returns an error
// message, or an empty string on success.
std::string WriteOggVorbis(const std::string& path, const Buffer& mono, float quality = kVorbisQuality);

}  // namespace soundgen
