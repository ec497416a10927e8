#pragma once
// The event system: pointer input, hit testing, and the press / click / drag
// dispatch to components that implement the handler interfaces below.
//
// Frame slots (engine.h): raw input queued since the last frame is sampled in
// Phase::Input ("went down/up this frame" flags, positions); pointer events
// are dispatched in Phase::PointerEvents, transition by transition in the
// order they arrived (a tap that went down and up within one frame still
// presses and clicks); scroll views move in Phase::LateUpdate.
//
// Positions are screen pixels, origin lower-left, y up.
//
// Dispatch rules:
// - Hit test: the topmost drawn element that takes touches (raycastTarget,
//   no canvas group above with blocksRaycasts off) whose rect contains the
//   point, inside every enclosing RectMask / Mask, accepted by every raycast
//   filter on it and its parents. A hit element without handlers still stops
//   the touch.
// - A handler is a component implementing the interface that is enabled on an
//   active object; "the first handler up" is the nearest object, from the hit
//   object towards the root, that has one. Every handler on that object gets
//   the event, in component order.
// - Press: pointer-down goes to the first down-handler up; the press target is
//   that object, or else the first click-handler up. The drag target is the
//   first drag-handler up; it gets initialize-potential-drag at once.
// - Moving at least dragThreshold pixels from the press point begins the drag:
//   begin-drag, `dragging` becomes true, then (if the drag target is not the
//   press target) the press target gets pointer-up and loses its click, then
//   drag; every later move sends drag.
// - Release: pointer-up to the press target, then click (when the press
//   target is still the click-handler above what is under the pointer and it
//   is still eligible) or else drop (on the first drop-handler up from what is
//   under the pointer, while dragging), then end-drag.
// - Enter/exit follow the object under the pointer (a touch exits on release).
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace eng {

class Engine;

enum class PointerButton { Left = 0, Right = 1, Middle = 2 };

// One pointer's state. The event system owns it; it stays the same object
// (and stays current) while its pointer is down, so a behaviour may keep the
// pointer and read it in later frames.
struct PointerEventData {
  int pointerId = 0;          // -1 mouse, 0.. touches in the order they went down
  bool isPrimary = true;      // the first pointer down (mouse or first finger)
  PointerButton button = PointerButton::Left;
  Vec2 position;              // now
  Vec2 pressPosition;         // where it went down
  Vec2 delta;                 // movement since the last frame's dispatch
  bool dragging = false;      // set as the drag begins
  bool eligibleForClick = false;
  bool useDragThreshold = true;  // a potential-drag handler may clear it
  int clickCount = 0;         // 1 on a single press, 2 on a double press...
  double clickTime = 0.0;     // unscaled time of the last press
  // Objects (weak: read nullptr once destroyed).
  Ref<GameObject> rawPress;   // hit at press, before any handler search
  Ref<GameObject> rawCurrent; // hit now
  Ref<GameObject> press;      // the press target
  Ref<GameObject> drag;       // the drag target
  Ref<GameObject> enter;      // the object the pointer is over (for enter/exit)
  bool used = false;          // handlers may mark the event used

  GameObject* pointerPress() const { return press.Get(); }
  GameObject* pointerDrag() const { return drag.Get(); }
  GameObject* pointerCurrent() const { return rawCurrent.Get(); }
  GameObject* pointerPressRaw() const { return rawPress.Get(); }
  GameObject* pointerEnter() const { return enter.Get(); }
  // The main camera's world position of `position`.
  Vec2 worldPosition() const;
};

// [SECTION] Handler interfaces. A component implements the ones it needs.
struct IPointerEnterHandler { virtual void OnPointerEnter(PointerEventData& e) = 0; virtual ~IPointerEnterHandler() = default; };
struct IPointerExitHandler { virtual void OnPointerExit(PointerEventData& e) = 0; virtual ~IPointerExitHandler() = default; };
struct IPointerDownHandler { virtual void OnPointerDown(PointerEventData& e) = 0; virtual ~IPointerDownHandler() = default; };
struct IPointerUpHandler { virtual void OnPointerUp(PointerEventData& e) = 0; virtual ~IPointerUpHandler() = default; };
struct IPointerClickHandler { virtual void OnPointerClick(PointerEventData& e) = 0; virtual ~IPointerClickHandler() = default; };
struct IInitializePotentialDragHandler {
  virtual void OnInitializePotentialDrag(PointerEventData& e) = 0;
  virtual ~IInitializePotentialDragHandler() = default;
};
struct IBeginDragHandler { virtual void OnBeginDrag(PointerEventData& e) = 0; virtual ~IBeginDragHandler() = default; };
struct IDragHandler { virtual void OnDrag(PointerEventData& e) = 0; virtual ~IDragHandler() = default; };
struct IEndDragHandler { virtual void OnEndDrag(PointerEventData& e) = 0; virtual ~IEndDragHandler() = default; };
struct IDropHandler { virtual void OnDrop(PointerEventData& e) = 0; virtual ~IDropHandler() = default; };
// A component on an element or any parent may refuse a touch at a point.
struct IRaycastFilter {
  virtual bool IsRaycastLocationValid(Vec2 screenPx) const = 0;
  virtual ~IRaycastFilter() = default;
};

// [SECTION] Raw input. The SDL backend (input_sdl.h), tests and the autoplay
// bot feed the same queue.
namespace ui {

// Cancel: the pointer went away without a release (focus lost, the app went
// to the background): pointer-up and end-drag are sent, no click or drop.
enum class RawPointerKind { Down, Move, Up, Cancel };
struct RawPointerEvent {
  RawPointerKind kind = RawPointerKind::Move;
  int pointerId = -1;  // -1 the mouse; >= 0 a finger (any stable id per touch)
  PointerButton button = PointerButton::Left;
  Vec2 position;       // screen pixels, origin lower-left
};
void QueuePointerEvent(const RawPointerEvent& e);
// Convenience for tests and the bot (the mouse's left button).
inline void PointerDown(Vec2 p, PointerButton b = PointerButton::Left) { QueuePointerEvent({RawPointerKind::Down, -1, b, p}); }
inline void PointerMove(Vec2 p) { QueuePointerEvent({RawPointerKind::Move, -1, PointerButton::Left, p}); }
inline void PointerUp(Vec2 p, PointerButton b = PointerButton::Left) { QueuePointerEvent({RawPointerKind::Up, -1, b, p}); }
// The back key (Escape, or Android's back key) went down.
void QueueBackKey();
// Queues a Cancel for every pointer that is down (the SDL backend does it on
// focus loss and when the app goes to the background).
void CancelPointers();
// Forgets queued input and pointer state (tests; focus loss).
void ResetInput();

// Per-frame input, as sampled at Phase::Input.
struct InputState {
  bool pointerDown = false;        // the primary pointer is down now
  bool wentDown = false;           // ... went down this frame
  bool wentUp = false;             // ... went up this frame
  bool secondaryDown = false;      // the secondary (right) mouse button is down
  bool secondaryWentDown = false;
  bool secondaryWentUp = false;
  bool backKeyDown = false;        // the back key went down this frame
  Vec2 pointerPosition;            // the primary pointer (last known)
  int touchCount = 0;              // fingers down (only the primary one with multi-touch off)
};
const InputState& Input();

// [SECTION] Settings and queries.
struct EventSystemSettings {
  float dragThreshold = 10.0f;      // pixels
  bool multiTouchEnabled = true;    // off: fingers after the first are ignored
  double doubleClickSeconds = 0.3;  // press within this of the last one counts up clickCount
};
EventSystemSettings& Settings();

// The topmost element that takes touches at the point, or nullptr.
GameObject* RaycastTop(Vec2 screenPx);
// Every element that takes touches at the point, topmost first.
std::vector<GameObject*> RaycastAll(Vec2 screenPx);
// The event data of the primary pointer (or nullptr before any input).
PointerEventData* PrimaryPointer();
// True while the primary pointer is down over a UI element that takes touches.
bool IsPointerOverUi();

// Installs the UI's frame hooks (input sampling, pointer events, scroll
// views, layout) into the engine and resets the UI's input state. Call once
// per Engine, after RegisterUiComponents().
void InstallUi(Engine& engine);

// Runs the layout and hit-test structures for the current scene now (the
// hooks do it every frame; tests call it after building a scene).
void RefreshUi();

}  // namespace ui
}  // namespace eng
