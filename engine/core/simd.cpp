/*
 * Finds the best instruction set the build and processor run, then settles the active level on
 * first use and keeps it in an atomic. SimdActive is the entry: its first call goes through
 * FromEnvironment, which takes SimdBest or a level named in SLUSH_SIMD, lowered by Clamp until
 * ProcessorRuns accepts it. Later calls only load the stored value, which SetSimdLevelForTests can
 * replace.
 */
#include "engine/core/simd.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "engine/core/log.h"

namespace eng {

namespace {

bool ProcessorRuns(SimdLevel level) {
  switch (level) {
    case SimdLevel::Portable:
      return true;
    case SimdLevel::Sse2:
#if defined(__SSE2__)
      return true;
#else
      return false;
#endif
    case SimdLevel::Avx2:
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
      // AVX2 is tested at run time, unlike the other levels, which the build's target settles; FMA
      // must be present as well.
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
      return false;
#endif
    case SimdLevel::Neon:
#if defined(__aarch64__) && defined(__ARM_NEON)
      return true;
#else
      return false;
#endif
  }
  return false;
}

// The levels in the order "below" means: NEON is the only one on arm64, so
// lowering from it goes to portable; on x86 avx2 > sse2 > portable.
SimdLevel Below(SimdLevel level) {
  switch (level) {
    case SimdLevel::Avx2:
      return SimdLevel::Sse2;
    default:
      return SimdLevel::Portable;
  }
}

// Ends at Portable at the latest, since that level runs everywhere: Neon on an x86 machine drops
// straight to it.
SimdLevel Clamp(SimdLevel level) {
  while (level != SimdLevel::Portable && !ProcessorRuns(level)) level = Below(level);
  return level;
}

SimdLevel FromEnvironment() {
  const SimdLevel best = SimdBest();
  const char* v = std::getenv("SLUSH_SIMD");
  if (!v || !*v) return best;
  static constexpr SimdLevel kAll[] = {SimdLevel::Portable, SimdLevel::Sse2, SimdLevel::Avx2, SimdLevel::Neon};
  for (SimdLevel l : kAll) {
    if (std::strcmp(v, SimdName(l)) != 0) continue;
    const SimdLevel got = Clamp(l);
    if (got != l) LOG_INFO("simd: " << v << " is not available here; using " << SimdName(got));
    // Never above the best: "avx2" on an SSE2-only machine gives sse2.
    return got;
  }
  LOG_ERROR("simd: unknown SLUSH_SIMD value \"" << v << "\" (portable, sse2, avx2, neon); using "
                                                 << SimdName(best));
  return best;
}

// -1 means no level is chosen yet; real levels are 0 to 3.
std::atomic<int> g_level{-1};

}  // namespace

SimdLevel SimdBest() {
  static const SimdLevel best = [] {
    if (ProcessorRuns(SimdLevel::Neon)) return SimdLevel::Neon;
    if (ProcessorRuns(SimdLevel::Avx2)) return SimdLevel::Avx2;
    if (ProcessorRuns(SimdLevel::Sse2)) return SimdLevel::Sse2;
    return SimdLevel::Portable;
  }();
  return best;
}

bool SimdSupported(SimdLevel level) { return ProcessorRuns(level); }

SimdLevel SimdActive() {
  int v = g_level.load(std::memory_order_acquire);
  if (v < 0) {
    int expected = -1;
    const int chosen = static_cast<int>(FromEnvironment());
    if (g_level.compare_exchange_strong(expected, chosen, std::memory_order_acq_rel)) return SimdLevel(chosen);
    // Another thread stored its choice first: the failed exchange put that value in expected, so
    // both threads use one level.
    v = expected;
  }
  return SimdLevel(v);
}

const char* SimdName(SimdLevel level) {
  switch (level) {
    case SimdLevel::Portable:
      return "portable";
    case SimdLevel::Sse2:
      return "sse2";
    case SimdLevel::Avx2:
      return "avx2";
    case SimdLevel::Neon:
      return "neon";
  }
  return "portable";
}

SimdLevel SetSimdLevelForTests(SimdLevel level) {
  // Resolving the level first makes the returned value a real level to restore, not the -1 marker.
  const SimdLevel previous = SimdActive();
  g_level.store(static_cast<int>(Clamp(level)), std::memory_order_release);
  return previous;
}

}  // namespace eng
