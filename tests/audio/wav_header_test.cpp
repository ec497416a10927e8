// A WAV clip's length comes from its header's chunks, read through the asset
// layer: chunks in any order before "data", odd sizes padded, a chunk larger
// than the first read, and broken headers with their one line.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "tests/store/store_test_util.h"

namespace eng {
namespace {

std::string Le32(uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
std::string Le16(uint16_t v) { return {char(v), char(v >> 8)}; }

// 16-bit mono PCM at 22050 Hz: 44100 bytes a second.
std::string Fmt() { return "fmt " + Le32(16) + Le16(1) + Le16(1) + Le32(22050) + Le32(44100) + Le16(2) + Le16(16); }
std::string Chunk(const std::string& id, size_t size) {
  return id + Le32(static_cast<uint32_t>(size)) + std::string(size + (size & 1), '\x11');
}
std::string Wav(const std::string& chunks) { return "RIFF" + Le32(static_cast<uint32_t>(4 + chunks.size())) + "WAVE" + chunks; }

struct WavCase {
  const char* name;
  std::string bytes;
  float length;       // seconds; 0 for a broken file
  const char* error;  // part of the one error line, or nullptr
};

TEST(WavHeader, LengthFromTheChunksOrOneLine) {
  const std::vector<WavCase> cases = {
      {"plain", Wav(Fmt() + Chunk("data", 4410)), 0.1f, nullptr},
      {"list_first", Wav(Chunk("LIST", 26) + Fmt() + Chunk("data", 8820)), 0.2f, nullptr},
      {"odd_chunk_padded", Wav(Chunk("junk", 3) + Fmt() + Chunk("data", 4410)), 0.1f, nullptr},
      // Past the first 64 KB read: the header is read on from the whole file.
      {"big_chunk_first", Wav(Chunk("LIST", 70000) + Fmt() + Chunk("data", 44100)), 1.0f, nullptr},
      {"data_before_fmt", Wav(Chunk("data", 4410) + Fmt()), 0.0f, "has a broken WAV header"},
      {"no_data", Wav(Fmt()), 0.0f, "has a broken WAV header"},
      {"short_fmt", Wav("fmt " + Le32(8) + std::string(8, '\0') + Chunk("data", 4410)), 0.0f,
       "has a broken WAV header"},
      {"empty", "", 0.0f, "is not a WAV file"},
      {"not_riff", "OggS" + std::string(40, '\0'), 0.0f, "is not a WAV file"},
  };
  store_test::TempDir dir;
  for (const WavCase& c : cases) std::ofstream(dir.File(std::string(c.name) + ".wav"), std::ios::binary) << c.bytes;
  SetSoundDirectory(dir.Path());
  ClearSoundCache();
  for (const WavCase& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    EXPECT_NEAR(SoundClipLength(c.name), c.length, 1e-6);
    if (c.error) {
      EXPECT_EQ(log.Errors(), 1) << log.Text();
      EXPECT_TRUE(log.Contains(std::string(c.name) + ".wav " + c.error)) << log.Text();
    } else {
      EXPECT_EQ(log.Errors(), 0) << log.Text();
    }
  }
  ClearSoundCache();
}

}  // namespace
}  // namespace eng
