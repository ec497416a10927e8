#pragma once
// Uniform draws over the fixed 64-bit Mersenne Twister, with our own
// arithmetic: std::uniform_*_distribution is free to differ between standard
// libraries (libstdc++, libc++ and emscripten's give other values for one
// seed), while std::mt19937_64's output is fixed by the standard. So one
// --seed plays the same on every target.
#include <cstdint>
#include <random>

namespace eng {

// Uniform float in [min, max], both ends reachable (24 random bits).
inline float RandomFloat(std::mt19937_64& rng, float min, float max) {
  const double u = static_cast<double>(rng() >> 40) / static_cast<double>((1u << 24) - 1);
  return static_cast<float>(min + (max - min) * u);
}

// Uniform int in [min, maxExclusive); min when the range is empty. The
// modulo's bias is below 2^-32 for the spans a game draws.
inline int RandomInt(std::mt19937_64& rng, int min, int maxExclusive) {
  if (maxExclusive <= min) return min;
  const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(maxExclusive) - min);
  return static_cast<int>(min + static_cast<int64_t>(rng() % span));
}

}  // namespace eng
