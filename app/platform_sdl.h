#pragma once
// Window-system events between frames: quit, focus, background, resize, and
// the raw input the UI reads.
namespace eng {
class Engine;
}

struct PlatformEvents {
  bool quit = false;
  bool focusLost = false;  // the app lost focus or goes to the background: flush the store
};

// Drains the SDL event queue; focus changes reach the engine (delivered
// before its next frame).
PlatformEvents PumpPlatformEvents(eng::Engine& engine);

#ifdef __EMSCRIPTEN__
// The page's own events, which SDL does not turn into app events. The page
// calls these exported C functions (see the web build's page):
//   slush_web_back()         the browser's back (history pop): the back key,
//                            as Escape and SDL_SCANCODE_AC_BACK
//   slush_web_page_hidden()  the page went hidden or is being left: what
//                            SDL_APP_WILLENTERBACKGROUND does, then the store
//                            flush and the write to the browser's storage, at
//                            once (a hidden page gets no more frames)
//   slush_web_page_shown()   visible again: SDL_APP_DIDENTERFOREGROUND
// They act only between InstallPageHooks and the end of the run.
void InstallPageHooks();
#endif
