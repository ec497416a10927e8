// Asset reads over SDL_RWops; the listing over std::filesystem (desktop and
// web only: see asset_file.h for Android).
#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "engine/platform/asset_file.h"

namespace eng {

namespace {

// The size SDL reports is only a hint: it is -1 where unknown, and a
// directory on ext4 answers with the largest offset there is. The buffer is
// made the hint's size up to this much; past it, it grows as bytes come.
constexpr size_t kMaxFirstBuffer = size_t{64} << 20;

// SDL_RWread answers 0 both at the end of the file and on an error; SDL's
// error text (kept per thread) tells the two apart, so it is cleared first.
template <class Bytes>
AssetRead ReadInto(const std::string& path, Bytes& out, size_t maxBytes) {
  out.clear();
  SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
  if (!rw) return AssetRead::kCannotOpen;
  const Sint64 hint = SDL_RWsize(rw);
  const size_t first = hint > 0 ? static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(hint), kMaxFirstBuffer)) : 0;
  SDL_ClearError();
  size_t have = 0;
  while (have < maxBytes) {
    if (have < out.size()) {
      const size_t n = SDL_RWread(rw, out.data() + have, 1, out.size() - have);
      if (n == 0) break;
      have += n;
      continue;
    }
    // The buffer is full (or not made yet): the file may end here or go on,
    // and may not read at all (a directory); a small read finds out before
    // the buffer is made or grows.
    char more[4096];
    const size_t n = SDL_RWread(rw, more, 1, std::min(sizeof more, maxBytes - have));
    if (n == 0) break;
    out.resize(std::min(maxBytes, std::max({have + n, out.size() * 2, first})));
    std::memcpy(out.data() + have, more, n);
    have += n;
  }
  const bool failed = SDL_GetError()[0] != '\0';
  SDL_RWclose(rw);
  if (failed) {
    out.clear();
    return AssetRead::kReadFailed;
  }
  out.resize(have);
  return AssetRead::kOk;
}

}  // namespace

AssetRead ReadAssetFile(const std::string& path, std::string& out, size_t maxBytes) {
  return ReadInto(path, out, maxBytes);
}

AssetRead ReadAssetFile(const std::string& path, std::vector<uint8_t>& out, size_t maxBytes) {
  return ReadInto(path, out, maxBytes);
}

bool AssetFileExists(const std::string& path) {
  // Opening is the one test that works on packaged assets too; one byte's
  // read sets a directory (which opens on Linux) apart from a file.
  std::string probe;
  return ReadAssetFile(path, probe, 1) == AssetRead::kOk;
}

std::vector<std::string> ListAssetFiles(const std::string& dir) {
  namespace fs = std::filesystem;
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    if (it->is_regular_file(typeError)) names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace eng
