// Backend file: the only platform source that includes SDL.
#include <SDL.h>

#include <filesystem>
#include <system_error>

#include "engine/core/log.h"
#include "engine/platform/data_dir.h"

namespace eng {

std::string DefaultDataDir() {
#ifdef __EMSCRIPTEN__
  // SDL's answer there is a folder of the in-memory file system, gone at the
  // next visit; the page mounts IndexedDB here instead.
  return kWebDataDir;
#else
  // No organisation folder: the data lives directly in ".../slush/".
  char* p = SDL_GetPrefPath("", "slush");
  if (!p) {
    LOG_ERROR("data dir: no user data directory (" << SDL_GetError()
                                                   << "); keeping preferences in memory");
    return {};
  }
  std::string dir(p);
  SDL_free(p);
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
#endif
}

bool EnsureDirectory(const std::string& dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (!ec && fs::is_directory(dir, ec)) return true;
  if (!ec) ec = std::make_error_code(std::errc::not_a_directory);
  LOG_ERROR("data dir: cannot create directory " << dir << ": " << ec.message());
  return false;
}

}  // namespace eng
