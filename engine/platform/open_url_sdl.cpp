/*
 * Hands addresses to SDL behind a process-wide switch; until SetOpenUrlEnabled(true) runs, OpenURL
 * returns true without reaching SDL.
 */
#include "engine/platform/open_url.h"

#include <SDL.h>

#include "engine/core/log.h"

namespace eng {
namespace {
bool g_enabled = false;
std::string g_last;
}  // namespace

void SetOpenUrlEnabled(bool enabled) { g_enabled = enabled; }
bool OpenUrlEnabled() { return g_enabled; }
const std::string& LastOpenedUrl() { return g_last; }

bool OpenURL(const std::string& url) {
  // Stored before the switch is tested, so LastOpenedUrl also reports addresses that were only
  // logged or that SDL refused.
  g_last = url;
  if (!g_enabled) {
    LOG_INFO("open url (not opened in this run): " << url);
    return true;
  }
  LOG_INFO("open url: " << url);
  if (SDL_OpenURL(url.c_str()) != 0) {
    LOG_ERROR("could not open \"" << url << "\": " << SDL_GetError());
    return false;
  }
  return true;
}

}  // namespace eng
