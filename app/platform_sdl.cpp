/*
 * Empties the SDL event queue between frames, handing each event to the UI input before acting on
 * quit and focus changes itself. The engine is told of focus directly, while quit and focusLost go
 * back to the caller, which ends its loop or flushes the store.
 */
#include "app/platform_sdl.h"

#include <SDL.h>

#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/ui/input_sdl.h"

PlatformEvents PumpPlatformEvents(eng::Engine& engine) {
  PlatformEvents out;
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return out;
  SDL_Event ev;
  while (SDL_PollEvent(&ev)) {
    eng::ui::HandleSdlEvent(ev);
    switch (ev.type) {
      case SDL_QUIT:
      case SDL_APP_TERMINATING: out.quit = true; break;
      case SDL_APP_WILLENTERBACKGROUND:
        // Stays true even if focus returns later in the same drain, so the caller still flushes.
        out.focusLost = true;
        engine.SetFocus(false);
        eng::PauseAllAudio(true);
        break;
      case SDL_APP_DIDENTERFOREGROUND:
        engine.SetFocus(true);
        eng::PauseAllAudio(false);
        break;
      case SDL_WINDOWEVENT:
        // Losing window focus leaves the audio playing; only going to the background pauses it.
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
  return out;
}
