#pragma once
// Whether the app may close itself. A desktop window or a phone's activity
// can; a browser page cannot (a script may not close the tab the user
// opened), so there the game's EXIT goes back to its home screen instead.
namespace eng {

// True on desktop builds, false in the web build, until SetAppCanClose.
bool AppCanClose();
// Tests (and a host that knows better) choose either behaviour.
void SetAppCanClose(bool canClose);

}  // namespace eng
