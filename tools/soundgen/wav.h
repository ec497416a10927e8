#pragma once
// 16-bit PCM WAV output.
#include <string>
#include <vector>

#include "tools/soundgen/dsp.h"

namespace soundgen {

// Converts to 16-bit (rounded, no dither, so output is bit-exact between
// runs) and writes a canonical 44-byte-header RIFF/WAVE file. The file is
// written next to its final name and renamed over it, so a game or test
// reading the folder while another build regenerates it never sees half a
// file. Returns an error message, or an empty string on success.
std::string WriteWav(const std::string& path, const Buffer& mono);

// Writes bytes next to path and renames them over it (see WriteWav).
std::string WriteFileAtomically(const std::string& path, const std::vector<unsigned char>& bytes);

}  // namespace soundgen
