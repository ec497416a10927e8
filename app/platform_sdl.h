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
