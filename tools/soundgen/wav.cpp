/*
 * Builds a complete WAV image in memory, then puts it on disk in one step. WriteWav appends header
 * and samples through the little-endian helpers and passes the bytes to WriteFileAtomically, which
 * the Ogg writer shares. The target path changes only through the final rename.
 */
#include "tools/soundgen/wav.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include <unistd.h>

namespace soundgen {

namespace {

// Low byte first, whatever the host's byte order: 0x1234 becomes 34 12.
void Put16(std::vector<unsigned char>& out, uint32_t v) {
  out.push_back(static_cast<unsigned char>(v & 0xff));
  out.push_back(static_cast<unsigned char>((v >> 8) & 0xff));
}

void Put32(std::vector<unsigned char>& out, uint32_t v) {
  Put16(out, v & 0xffff);
  Put16(out, v >> 16);
}

void PutTag(std::vector<unsigned char>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

}  // namespace

std::string WriteWav(const std::string& path, const Buffer& mono) {
  const uint32_t channels = 1, bits = 16, rate = kRate;
  const uint32_t dataBytes = static_cast<uint32_t>(mono.size()) * channels * bits / 8;
  std::vector<unsigned char> out;
  out.reserve(44 + dataBytes);
  PutTag(out, "RIFF");
  // The RIFF size leaves out its own tag and this field: 44 - 8 = 36.
  Put32(out, 36 + dataBytes);
  PutTag(out, "WAVE");
  PutTag(out, "fmt ");
  Put32(out, 16);
  Put16(out, 1);  // PCM
  Put16(out, channels);
  Put32(out, rate);
  Put32(out, rate * channels * bits / 8);
  Put16(out, channels * bits / 8);
  Put16(out, bits);
  PutTag(out, "data");
  Put32(out, dataBytes);
  for (float s : mono) {
    // Clamping first keeps the int16_t cast in range; full scale maps to +-32767, so -32768 never
    // occurs.
    long v = std::lround(std::clamp(static_cast<double>(s), -1.0, 1.0) * 32767.0);
    Put16(out, static_cast<uint32_t>(static_cast<uint16_t>(static_cast<int16_t>(v))));
  }

  return WriteFileAtomically(path, out);
}

std::string WriteFileAtomically(const std::string& path, const std::vector<unsigned char>& out) {
  // Unique per process: several build folders may regenerate the same files.
  const std::string tmp = path + ".tmp" + std::to_string(::getpid());
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    if (!f) return "cannot open " + tmp + " for writing";
    f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    // Flushing here brings buffered write errors to the check below; the destructor would swallow
    // them.
    f.flush();
    if (!f) return "cannot write " + tmp;
  }
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  if (ec) {
    std::filesystem::remove(tmp, ec);
    return "cannot rename " + tmp + " to " + path;
  }
  return {};
}

}  // namespace soundgen
