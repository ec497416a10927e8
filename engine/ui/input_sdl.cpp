// [SECTION] SDL input backend: mouse, fingers and keys into the UI's queue.
#include "engine/ui/input_sdl.h"

#include <SDL.h>

#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"

namespace eng::ui {

namespace {
// SDL reports finger positions normalized 0..1 from the top-left.
Vec2 FingerToScreen(float nx, float ny) {
  Vec2 s = ScreenSize();
  return {nx * s.x, (1.0f - ny) * s.y};
}
Vec2 MouseToScreen(int x, int y) {
  Vec2 s = ScreenSize();
  return {static_cast<float>(x) + 0.5f, s.y - static_cast<float>(y) - 0.5f};
}
// Finger ids are 64-bit; the queue takes small stable ints.
int FingerSlot(SDL_FingerID id) { return static_cast<int>(static_cast<uint64_t>(id) & 0x3FFFFFFF); }
PointerButton ButtonOf(uint8_t b) {
  return b == SDL_BUTTON_RIGHT ? PointerButton::Right : b == SDL_BUTTON_MIDDLE ? PointerButton::Middle : PointerButton::Left;
}
}  // namespace

bool HandleSdlEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (e.button.which == SDL_TOUCH_MOUSEID) return false;  // a touch, reported again as a finger
      PointerButton b = ButtonOf(e.button.button);
      if (b == PointerButton::Middle) return false;
      QueuePointerEvent({e.type == SDL_MOUSEBUTTONDOWN ? RawPointerKind::Down : RawPointerKind::Up, -1, b,
                         MouseToScreen(e.button.x, e.button.y)});
      return true;
    }
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID) return false;
      QueuePointerEvent({RawPointerKind::Move, -1, PointerButton::Left, MouseToScreen(e.motion.x, e.motion.y)});
      return true;
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION: {
      RawPointerKind k = e.type == SDL_FINGERDOWN ? RawPointerKind::Down
                         : e.type == SDL_FINGERUP ? RawPointerKind::Up
                                                  : RawPointerKind::Move;
      QueuePointerEvent({k, FingerSlot(e.tfinger.fingerId), PointerButton::Left,
                         FingerToScreen(e.tfinger.x, e.tfinger.y)});
      return true;
    }
    case SDL_KEYDOWN:
      if (e.key.repeat == 0 &&
          (e.key.keysym.scancode == SDL_SCANCODE_ESCAPE || e.key.keysym.scancode == SDL_SCANCODE_AC_BACK)) {
        QueueBackKey();
        return true;
      }
      return false;
    case SDL_APP_WILLENTERBACKGROUND:
      CancelPointers();
      return false;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) CancelPointers();
      if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        if (SDL_Window* w = SDL_GetWindowFromID(e.window.windowID)) SyncScreenWithWindow(w);
        else SetScreenSize(e.window.data1, e.window.data2);
      }
      return false;
    default:
      return false;
  }
}

void SyncScreenWithWindow(SDL_Window* window) {
  int display = 0;
  if (window) {
    int w = 0, h = 0;
    // Mouse coordinates are in window units; with a high-DPI drawable they
    // differ from pixels, and the UI works in the units the events use.
    SDL_GetWindowSize(window, &w, &h);
    SetScreenSize(w, h);
    display = SDL_GetWindowDisplayIndex(window);
  }
  float ddpi = 0.0f;
  if (display < 0 || SDL_GetDisplayDPI(display, &ddpi, nullptr, nullptr) != 0 || ddpi <= 0.0f) ddpi = kFallbackDpi;
  SetScreenDpi(ddpi);
}

}  // namespace eng::ui
