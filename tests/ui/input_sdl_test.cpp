// The SDL input backend: y flipped to the lower-left origin, touches counted
// once (SDL's synthesised mouse events ignored), fingers in normalized
// coordinates, and both back keys.
#include <SDL.h>

#include "engine/ui/input_sdl.h"
#include "tests/ui/ui_fixture.h"

namespace eng::uitest {
namespace {

// Feeds hand-built SDL events to the input backend and checks the pointer state one frame later.
// Each builder zeroes an event and fills in just the fields its kind needs. The cases run in order
// against one shared input state, so an event that is ignored, or a key, must leave the position
// set by an earlier case; reordering them changes the expected values.
SDL_Event Mouse(Uint32 type, int x, int y, Uint32 which = 0) {
  SDL_Event e{};
  e.type = type;
  e.button.which = which;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.x = x;
  e.button.y = y;
  return e;
}
// Press and release share the default id, so the release belongs to the finger that went down.
SDL_Event Finger(Uint32 type, float x, float y, SDL_FingerID id = 3) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.fingerId = id;
  e.tfinger.x = x;
  e.tfinger.y = y;
  return e;
}
SDL_Event Key(SDL_Scancode sc, int repeat = 0) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.scancode = sc;
  e.key.repeat = static_cast<Uint8>(repeat);
  return e;
}

SDL_Event Background() {
  SDL_Event e{};
  e.type = SDL_APP_WILLENTERBACKGROUND;
  return e;
}

TEST_F(UiTest, SdlEventsBecomePointerInput) {
  ui::SetScreenSize(540, 960);
  struct Case {
    const char* what;
    std::vector<SDL_Event> events;
    bool taken, wentDown, back;
    Vec2 position;
  };
  // The screen is 540 x 960. A mouse at (10, 20) gives 10.5 and 960 - 20.5 = 939.5, the middle of
  // the pixel; a finger at (0.5, 0.25) gives 540 * 0.5 = 270 and 960 * 0.75 = 720.
  const Case cases[] = {
      {"mouse press, y flipped", {Mouse(SDL_MOUSEBUTTONDOWN, 10, 20)}, true, true, false, {10.5f, 939.5f}},
      {"mouse release", {Mouse(SDL_MOUSEBUTTONUP, 10, 20)}, true, false, false, {10.5f, 939.5f}},
      {"a touch's synthesised mouse press is ignored", {Mouse(SDL_MOUSEBUTTONDOWN, 300, 300, SDL_TOUCH_MOUSEID)}, false, false, false, {10.5f, 939.5f}},
      {"finger press in normalized coordinates", {Finger(SDL_FINGERDOWN, 0.5f, 0.25f)}, true, true, false, {270, 720}},
      {"finger release", {Finger(SDL_FINGERUP, 0.5f, 0.25f)}, true, false, false, {270, 720}},
      {"Escape is the back key", {Key(SDL_SCANCODE_ESCAPE)}, true, false, true, {270, 720}},
      {"so is Android's back key", {Key(SDL_SCANCODE_AC_BACK)}, true, false, true, {270, 720}},
      {"a key repeat is not a new press", {Key(SDL_SCANCODE_ESCAPE, 1)}, false, false, false, {270, 720}},
      {"other keys are not taken", {Key(SDL_SCANCODE_A)}, false, false, false, {270, 720}},
      {"press, then the app goes to the background: the press is cancelled",
       {Finger(SDL_FINGERDOWN, 0.25f, 0.5f), Background()}, true, true, false, {135, 480}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool taken = false;
    // The call stands left of the || so that it runs for each event; on the right, a taken press
    // would keep the background event from being sent.
    for (const SDL_Event& e : c.events) taken = ui::HandleSdlEvent(e) || taken;
    Frame();
    EXPECT_EQ(taken, c.taken);
    EXPECT_EQ(ui::Input().wentDown, c.wentDown);
    EXPECT_EQ(ui::Input().backKeyDown, c.back);
    EXPECT_EQ(ui::Input().pointerPosition, c.position);
  }
  // The last case sends no finger-up, so the background event has to end the press.
  EXPECT_FALSE(ui::Input().pointerDown) << "the cancelled finger is up";
  EXPECT_EQ(ui::Input().touchCount, 0);
}

}  // namespace
}  // namespace eng::uitest
