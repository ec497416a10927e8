#pragma once
// The SDL input backend of the UI: the app passes every SDL event here.
//
// Mouse buttons and fingers become one primary pointer (SDL's mouse events
// synthesised from touches are ignored, so a touch counts once); fingers
// after the first are further pointers when multi-touch is on and ignored
// when it is off. Escape and SDL_SCANCODE_AC_BACK are the back key. Losing
// focus or going to the background cancels the pointers that are down. Window
// size changes update ui::SetScreenSize. Positions are flipped to the UI's
// lower-left origin.
union SDL_Event;
struct SDL_Window;

namespace eng::ui {
// Returns true when the event was input the UI took.
bool HandleSdlEvent(const SDL_Event& e);
// Reads the window's size and the display's DPI (SDL_GetDisplayDPI,
// kFallbackDpi when SDL cannot tell). nullptr: the first display's DPI only
// (the renderer owns the window and reports its size itself).
void SyncScreenWithWindow(SDL_Window* window);
}  // namespace eng::ui
