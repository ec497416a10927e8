/*
 * Passes SDL events to the UI input and translates the quit, focus and background ones into engine
 * calls and flags for the caller. PumpPlatformEvents does this for the whole queue; in a browser
 * the exported page functions send made-up app events through the same handler at once, so both
 * routes behave alike.
 */
#include "app/platform_sdl.h"

#include <SDL.h>

#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/ui/input_sdl.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include "engine/platform/data_dir.h"
#include "engine/platform/kv_store.h"
#include "engine/ui/event_system.h"
#endif

namespace {

void HandlePlatformEvent(eng::Engine& engine, const SDL_Event& ev, PlatformEvents& out) {
  eng::ui::HandleSdlEvent(ev);
  switch (ev.type) {
    case SDL_QUIT:
    case SDL_APP_TERMINATING: out.quit = true; break;
    // Going to the background also pauses the audio; losing window focus, below, only tells the
    // engine.
    case SDL_APP_WILLENTERBACKGROUND:
      out.focusLost = true;
      engine.SetFocus(false);
      eng::PauseAllAudio(true);
      break;
    case SDL_APP_DIDENTERFOREGROUND:
      engine.SetFocus(true);
      eng::PauseAllAudio(false);
      break;
    case SDL_WINDOWEVENT:
      if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        out.focusLost = true;
        engine.SetFocus(false);
      } else if (ev.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
        engine.SetFocus(true);
      }
      break;
    default: break;
  }
}

}  // namespace

PlatformEvents PumpPlatformEvents(eng::Engine& engine) {
  PlatformEvents out;
  // Without SDL video there are no window events to read, and the result stays all false.
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return out;
  SDL_Event ev;
  while (SDL_PollEvent(&ev)) HandlePlatformEvent(engine, ev, out);
  return out;
}

#ifdef __EMSCRIPTEN__

namespace {
bool g_pageHooks = false;

// An app event of SDL's, handled now rather than queued: the page may get
// no frame before it is frozen or closed.
void AppEventNow(SDL_EventType type) {
  // The page can call at any time, so the engine's existence is tested before Get.
  if (!g_pageHooks || !eng::Engine::Exists()) return;
  SDL_Event ev{};
  ev.type = type;
  ev.common.timestamp = SDL_GetTicks();
  PlatformEvents out;
  HandlePlatformEvent(eng::Engine::Get(), ev, out);
  if (out.focusLost) {
    // Flush comes first so that the sync includes what it writes. Only the hidden event sets
    // focusLost, so showing the page skips both.
    eng::Prefs().Flush();
    eng::SyncDataDir();  // also what an earlier flush or picture save left unwritten
  }
}
}  // namespace

void InstallPageHooks() { g_pageHooks = true; }

extern "C" {
EMSCRIPTEN_KEEPALIVE void slush_web_back() {
  if (g_pageHooks && eng::Engine::Exists()) eng::ui::QueueBackKey();
}
EMSCRIPTEN_KEEPALIVE void slush_web_page_hidden() { AppEventNow(SDL_APP_WILLENTERBACKGROUND); }
EMSCRIPTEN_KEEPALIVE void slush_web_page_shown() { AppEventNow(SDL_APP_DIDENTERFOREGROUND); }
}

#endif  // __EMSCRIPTEN__
