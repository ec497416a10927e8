/*
 * Computes the samples in memory first, then writes header and data in one pass, since every size
 * field follows from the sample count.
 */
#pragma once
// Test helper: writes a short 16-bit mono PCM WAV (a quiet sine).
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace testsupport {

inline void WriteTestWav(const std::string& path, float seconds, uint32_t rate = 22050) {
  const uint32_t n = static_cast<uint32_t>(seconds * static_cast<float>(rate));
  std::vector<int16_t> samples(n);
  for (uint32_t i = 0; i < n; ++i) samples[i] = static_cast<int16_t>(800 * std::sin(i * 0.1));
  auto u32 = [](std::ofstream& f, uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [](std::ofstream& f, uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
  std::ofstream f(path, std::ios::binary);
  f.write("RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes: one second at 22050 gives 36 + 44100 = 44136
  // in a file of 44144 bytes.
  u32(f, 36 + n * 2);
  f.write("WAVEfmt ", 8);
  u32(f, 16);
  u16(f, 1);
  u16(f, 1);
  u32(f, rate);
  u32(f, rate * 2);
  u16(f, 2);
  u16(f, 16);
  f.write("data", 4);
  u32(f, n * 2);
  f.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(n) * 2);
}

}  // namespace testsupport
