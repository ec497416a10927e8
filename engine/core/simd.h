#pragma once
// Which instruction set the pixel kernels use, chosen once for the whole run.
//
// Every facility with kernels (painting, the sampler and blends, masks, the
// texture block reads and writes, the capture) keeps one table of function
// pointers per instruction set, in files of their own (`*_portable.cpp`,
// `*_x86.cpp`, `*_neon.cpp`), and picks its table from SimdActive(). The
// portable table is compiled on every target; SSE2 and AVX2 on x86 (AVX2
// chosen only where the processor has it, with FMA); NEON on arm64, where
// every core has it.
//
// SLUSH_SIMD, read once at the first call, lowers the choice for a run:
// "portable" (plain C++, what a phone without a fast path would run),
// "sse2", "avx2", "neon". A level this build or processor lacks falls back to
// the best one below it, with one log line; an unknown value logs an error
// and keeps the best. The result never rises above what the processor runs.
#include <type_traits>

namespace eng {

enum class SimdLevel { Portable, Sse2, Avx2, Neon };

// The level every kernel table follows. Stable for the run unless a test
// calls SetSimdLevelForTests.
SimdLevel SimdActive();
// The best level this build and processor run (ignores SLUSH_SIMD).
SimdLevel SimdBest();
// "portable", "sse2", "avx2", "neon".
const char* SimdName(SimdLevel level);
// Whether this build and processor can run `level`.
bool SimdSupported(SimdLevel level);
// Tests compare tables: sets the active level (clamped to a supported one)
// and returns the previous. Kernel tables are looked up at each call through
// SimdActive(), so a change takes effect at once.
SimdLevel SetSimdLevelForTests(SimdLevel level);

// The one rule every facility picks its kernel table by: from its tables
// for `level` (nullptr where a table is not built for this target), AVX2
// falls back to SSE2, and any level the machine does not run, or has no
// table for, to the portable one.
template <class Table>
const Table& PickKernels(SimdLevel level, const Table& portable, const Table* sse2,
                         const std::type_identity_t<Table>* avx2, const std::type_identity_t<Table>* neon) {
  if (level == SimdLevel::Avx2 && (!avx2 || !SimdSupported(SimdLevel::Avx2))) level = SimdLevel::Sse2;
  if (!SimdSupported(level)) return portable;
  const Table* k = level == SimdLevel::Sse2 ? sse2 : level == SimdLevel::Avx2 ? avx2 : level == SimdLevel::Neon ? neon : nullptr;
  return k ? *k : portable;
}

// Scoped form for tests: restores the previous level on exit.
class ScopedSimdLevel {
 public:
  explicit ScopedSimdLevel(SimdLevel level) : previous_(SetSimdLevelForTests(level)) {}
  ~ScopedSimdLevel() { SetSimdLevelForTests(previous_); }
  ScopedSimdLevel(const ScopedSimdLevel&) = delete;
  ScopedSimdLevel& operator=(const ScopedSimdLevel&) = delete;

 private:
  SimdLevel previous_;
};

}  // namespace eng
