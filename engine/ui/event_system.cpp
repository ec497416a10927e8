// [SECTION] Input sampling, hit testing and pointer-event dispatch.
#include "engine/ui/event_system.h"

#include <algorithm>
#include <deque>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/render/renderer.h"
#include "engine/ui/ui_render.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/ui_internal.h"

namespace eng {

Vec2 PointerEventData::worldPosition() const { return ui::ScreenToWorld(position); }

namespace ui {
namespace detail {
const std::vector<ScrollRect*>& Scrolls();
}

namespace {

// A pointer slot: the mouse's left button, its right button, or a finger.
struct Slot {
  std::unique_ptr<PointerEventData> data;
  bool down = false;
  bool inUse = false;       // a finger slot bound to a live touch
  int rawId = 0;            // the raw finger id bound to this slot
  Ref<GameObject> lastPress;
};

struct InputSystem {
  std::vector<RawPointerEvent> pending;  // queued since the last Input phase
  std::vector<RawPointerEvent> frame;    // this frame's, dispatched at PointerEvents
  bool backPending = false;
  InputState state;
  EventSystemSettings settings;
  Slot mouse, mouseRight;
  // A deque: a new finger never moves the slots `primary` may point at.
  std::deque<Slot> fingers;
  Slot* primary = nullptr;               // the slot that is (or was last) the primary pointer
  int flagPrimaryId = -999;             // raw id of the primary pointer for the flags
};
InputSystem& In() {
  static InputSystem s;
  return s;
}

// The raw id of a Cancel that reaches every pointer (queued before the
// presses it cancels may have been dispatched).
constexpr int kAllPointers = -1000;

PointerEventData& DataOf(Slot& s, int id) {
  if (!s.data) s.data = std::make_unique<PointerEventData>();
  s.data->pointerId = id;
  return *s.data;
}

// ---------------------------------------------------------------------------
// Handler search and execution.

template <class I>
bool HasHandler(GameObject* g) {
  if (!g || !g->activeInHierarchy()) return false;
  for (auto& c : g->components())
    if (c->enabled() && dynamic_cast<I*>(c.get())) return true;
  return false;
}

template <class I>
GameObject* GetEventHandler(GameObject* g) {
  for (; g; g = g->parent())
    if (HasHandler<I>(g)) return g;
  return nullptr;
}

// Calls fn on every enabled handler of the object, in component order. The
// list is taken first so handlers may add or remove components.
template <class I, class F>
bool Execute(GameObject* g, F&& fn) {
  if (!g || !g->activeInHierarchy()) return false;
  std::vector<Ref<Component>> targets;
  for (auto& c : g->components())
    if (c->enabled() && dynamic_cast<I*>(c.get())) targets.emplace_back(c.get());
  for (auto& r : targets) {
    Component* c = r.Get();
    if (!c || !c->isActiveAndEnabled()) continue;
    fn(*dynamic_cast<I*>(c));
  }
  return !targets.empty();
}

template <class I, class F>
GameObject* ExecuteHierarchy(GameObject* g, F&& fn) {
  GameObject* h = GetEventHandler<I>(g);
  if (h) Execute<I>(h, fn);
  return h;
}

bool IsAncestorOrSelf(const GameObject* a, const GameObject* g) {
  for (; g; g = g->parent())
    if (g == a) return true;
  return false;
}

// Exit for the old object's chain and enter for the new one's, below their
// common ancestor.
void UpdateEnter(PointerEventData& e, GameObject* now) {
  GameObject* old = e.enter.Get();
  if (old == now) return;
  GameObject* common = nullptr;
  for (GameObject* a = old; a && !common; a = a->parent())
    if (IsAncestorOrSelf(a, now)) common = a;
  e.enter = now;
  for (GameObject* a = old; a && a != common; a = a->parent())
    Execute<IPointerExitHandler>(a, [&](IPointerExitHandler& h) { h.OnPointerExit(e); });
  for (GameObject* a = now; a && a != common; a = a->parent())
    Execute<IPointerEnterHandler>(a, [&](IPointerEnterHandler& h) { h.OnPointerEnter(e); });
}

GameObject* Hit(Vec2 p) {
  detail::Rebuild();
  return detail::RaycastCurrent(p);
}

void ProcessPress(Slot& s, PointerEventData& e, Vec2 pos) {
  e.position = pos;
  e.pressPosition = pos;
  e.delta = {};
  e.used = false;
  e.dragging = false;
  e.eligibleForClick = true;
  e.useDragThreshold = true;
  GameObject* hit = Hit(pos);
  e.rawCurrent = hit;
  e.rawPress = hit;
  UpdateEnter(e, hit);

  GameObject* pressed = ExecuteHierarchy<IPointerDownHandler>(hit, [&](IPointerDownHandler& h) { h.OnPointerDown(e); });
  if (!pressed) pressed = GetEventHandler<IPointerClickHandler>(hit);
  double now = Engine::Exists() ? Time().unscaledTime : 0.0;
  if (pressed && pressed == s.lastPress.Get() && now - e.clickTime < In().settings.doubleClickSeconds)
    ++e.clickCount;
  else
    e.clickCount = 1;
  e.clickTime = now;
  e.press = pressed;
  s.lastPress = pressed;
  GameObject* drag = GetEventHandler<IDragHandler>(hit);
  e.drag = drag;
  if (drag)
    Execute<IInitializePotentialDragHandler>(drag, [&](IInitializePotentialDragHandler& h) {
      h.OnInitializePotentialDrag(e);
    });
}

void ProcessMove(PointerEventData& e, Vec2 pos, bool down) {
  e.delta = pos - e.position;
  e.position = pos;
  GameObject* hit = Hit(pos);
  e.rawCurrent = hit;
  UpdateEnter(e, hit);
  if (!down) return;
  GameObject* drag = e.drag.Get();
  if (!drag) return;
  if (!e.dragging) {
    float moved = Vec2::Distance(e.pressPosition, e.position);
    if (e.useDragThreshold && moved < In().settings.dragThreshold) return;
    Execute<IBeginDragHandler>(drag, [&](IBeginDragHandler& h) { h.OnBeginDrag(e); });
    e.dragging = true;
  }
  // The drag steals the press: the press target lets go and loses its click.
  if (GameObject* press = e.press.Get(); press != drag) {
    if (press) Execute<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(e); });
    e.eligibleForClick = false;
    e.press = nullptr;
    e.rawPress = nullptr;
  }
  if (GameObject* d = e.drag.Get()) Execute<IDragHandler>(d, [&](IDragHandler& h) { h.OnDrag(e); });
}

// What a release and a cancel share: a running drag ends, and the pointer
// holds nothing any more.
void EndPress(Slot& s, PointerEventData& e, bool isTouch) {
  if (GameObject* d = e.drag.Get(); d && e.dragging)
    Execute<IEndDragHandler>(d, [&](IEndDragHandler& h) { h.OnEndDrag(e); });
  e.eligibleForClick = false;
  e.press = nullptr;
  e.rawPress = nullptr;
  e.dragging = false;
  e.drag = nullptr;
  s.down = false;
  if (isTouch) UpdateEnter(e, nullptr);
}

void ProcessRelease(Slot& s, PointerEventData& e, Vec2 pos, bool isTouch) {
  if (!(pos == e.position)) ProcessMove(e, pos, true);
  GameObject* current = Hit(pos);
  e.rawCurrent = current;
  if (GameObject* press = e.press.Get())
    Execute<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(e); });
  GameObject* clickHandler = GetEventHandler<IPointerClickHandler>(current);
  GameObject* press = e.press.Get();
  if (press && press == clickHandler && e.eligibleForClick) {
    Execute<IPointerClickHandler>(press, [&](IPointerClickHandler& h) { h.OnPointerClick(e); });
  } else if (e.drag.Get() && e.dragging) {
    ExecuteHierarchy<IDropHandler>(current, [&](IDropHandler& h) { h.OnDrop(e); });
  }
  EndPress(s, e, isTouch);
}

// The pointer went away: its press target lets go, a drag ends where it is,
// nothing is clicked or dropped.
void ProcessCancel(Slot& s, PointerEventData& e, bool isTouch) {
  if (GameObject* press = e.press.Get())
    Execute<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(e); });
  EndPress(s, e, isTouch);
}

// Which slot a raw event belongs to; nullptr when it is to be ignored.
Slot* SlotFor(const RawPointerEvent& r, bool& isTouch) {
  InputSystem& in = In();
  isTouch = r.pointerId >= 0;
  if (!isTouch) {
    Slot& s = r.button == PointerButton::Left ? in.mouse : in.mouseRight;
    DataOf(s, r.button == PointerButton::Left ? -1 : -2).button = r.button;
    return &s;
  }
  for (auto& f : in.fingers)
    if (f.inUse && f.rawId == r.pointerId) return &f;
  if (r.kind != RawPointerKind::Down) return nullptr;
  bool anyDown = in.mouse.down;
  for (auto& f : in.fingers) anyDown = anyDown || f.down;
  if (anyDown && !in.settings.multiTouchEnabled) return nullptr;
  Slot* free = nullptr;
  int index = 0;
  for (size_t i = 0; i < in.fingers.size(); ++i)
    if (!in.fingers[i].inUse) { free = &in.fingers[i]; index = static_cast<int>(i); break; }
  if (!free) {
    in.fingers.emplace_back();
    free = &in.fingers.back();
    index = static_cast<int>(in.fingers.size()) - 1;
  }
  free->inUse = true;
  free->rawId = r.pointerId;
  DataOf(*free, index);
  return free;
}

bool AnyPrimaryDown() {
  InputSystem& in = In();
  if (in.mouse.down) return true;
  for (auto& f : in.fingers)
    if (f.down) return true;
  return false;
}

void Dispatch(const RawPointerEvent& r) {
  InputSystem& in = In();
  if (r.kind == RawPointerKind::Cancel && r.pointerId == kAllPointers) {
    for (Slot* s : {&in.mouse, &in.mouseRight})
      if (s->down && s->data) ProcessCancel(*s, *s->data, false);
    for (Slot& f : in.fingers)
      if (f.inUse && f.down && f.data) {
        ProcessCancel(f, *f.data, true);
        f.inUse = false;
      }
    return;
  }
  bool isTouch = false;
  Slot* s = SlotFor(r, isTouch);
  if (!s) return;
  PointerEventData& e = *s->data;
  switch (r.kind) {
    case RawPointerKind::Down:
      if (s->down) return;
      e.isPrimary = (r.button == PointerButton::Left) && !AnyPrimaryDown();
      if (e.isPrimary) in.primary = s;
      s->down = true;
      ProcessPress(*s, e, r.position);
      break;
    case RawPointerKind::Move:
      ProcessMove(e, r.position, s->down);
      break;
    case RawPointerKind::Up:
    case RawPointerKind::Cancel:
      if (!s->down) return;
      if (r.kind == RawPointerKind::Cancel) {
        e.eligibleForClick = false;
        ProcessCancel(*s, e, isTouch);
      } else {
        ProcessRelease(*s, e, r.position, isTouch);
      }
      if (isTouch) s->inUse = false;
      break;
  }
}

// Input phase: this frame's flags from the queued transitions, with
// consecutive moves of one pointer merged.
void SampleInput() {
  InputSystem& in = In();
  in.frame.clear();
  for (const RawPointerEvent& r : in.pending) {
    if (r.kind == RawPointerKind::Move && !in.frame.empty() && in.frame.back().kind == RawPointerKind::Move &&
        in.frame.back().pointerId == r.pointerId) {
      in.frame.back().position = r.position;
      continue;
    }
    in.frame.push_back(r);
  }
  in.pending.clear();
  InputState& st = in.state;
  st.wentDown = st.wentUp = st.secondaryWentDown = st.secondaryWentUp = false;
  st.backKeyDown = in.backPending;
  in.backPending = false;
  // Flags follow the raw transitions the way dispatch takes them: the
  // primary pointer is the first one down; with multi-touch off further
  // fingers do not count.
  for (const RawPointerEvent& r : in.frame) {
    if (r.button == PointerButton::Right) {
      if (r.kind == RawPointerKind::Down) { st.secondaryWentDown = true; st.secondaryDown = true; }
      if (r.kind == RawPointerKind::Up && st.secondaryDown) { st.secondaryWentUp = true; st.secondaryDown = false; }
      continue;
    }
    if (r.kind == RawPointerKind::Cancel && r.pointerId == kAllPointers) {
      if (st.pointerDown) st.wentUp = true;
      st.pointerDown = false;
      st.touchCount = 0;
      in.flagPrimaryId = -999;
      if (st.secondaryDown) st.secondaryWentUp = true;
      st.secondaryDown = false;
      continue;
    }
    bool counted = r.pointerId >= 0 && (r.pointerId == in.flagPrimaryId || in.settings.multiTouchEnabled);
    if (r.kind == RawPointerKind::Down) {
      if (!st.pointerDown) {
        st.pointerDown = true;
        st.wentDown = true;
        in.flagPrimaryId = r.pointerId;
        st.pointerPosition = r.position;
        counted = r.pointerId >= 0;
      }
      if (counted) ++st.touchCount;
    } else if (r.kind == RawPointerKind::Up || r.kind == RawPointerKind::Cancel) {
      if (counted && st.touchCount > 0) --st.touchCount;
      if (st.pointerDown && r.pointerId == in.flagPrimaryId) {
        st.pointerDown = false;
        st.wentUp = true;
        st.pointerPosition = r.position;
        in.flagPrimaryId = -999;
      }
    } else if (r.pointerId == in.flagPrimaryId || (!st.pointerDown && r.pointerId < 0)) {
      st.pointerPosition = r.position;
    }
  }
}

void DispatchFrame() {
  InputSystem& in = In();
  // The layout pass runs every frame here, so Update sees laid-out rects.
  if (in.frame.empty()) detail::Rebuild();
  auto events = std::move(in.frame);
  in.frame.clear();
  for (const RawPointerEvent& r : events) Dispatch(r);
}

}  // namespace

void QueuePointerEvent(const RawPointerEvent& e) { In().pending.push_back(e); }
void QueueBackKey() { In().backPending = true; }

void CancelPointers() { QueuePointerEvent({RawPointerKind::Cancel, kAllPointers, PointerButton::Left, {}}); }

void ResetInput() {
  InputSystem& in = In();
  in.pending.clear();
  in.frame.clear();
  in.backPending = false;
  in.state = {};
  for (Slot* s : {&in.mouse, &in.mouseRight}) {
    s->down = false;
    if (s->data) *s->data = PointerEventData{};
    s->lastPress = nullptr;
  }
  for (auto& f : in.fingers) {
    f.down = false;
    f.inUse = false;
    if (f.data) *f.data = PointerEventData{};
    f.lastPress = nullptr;
  }
  in.primary = nullptr;
  in.flagPrimaryId = -999;
}

const InputState& Input() { return In().state; }
EventSystemSettings& Settings() { return In().settings; }

PointerEventData* PrimaryPointer() {
  InputSystem& in = In();
  return in.primary ? in.primary->data.get() : (in.mouse.data ? in.mouse.data.get() : nullptr);
}

namespace {
// Whether the element takes a touch at p: its rect, its own test, every
// enclosing mask, and every raycast filter on it and its parents.
bool Accepts(const detail::Frame& f, const detail::Element& el, Vec2 p) {
  const detail::Node& n = f.nodes[el.node];
  if (!el.graphic->raycastTarget || !n.blocksRaycasts) return false;
  Vec2 local = n.fromScreen.Apply(Vec3(p)).xy();
  if (!n.rect.Contains(local) || !el.graphic->IsRaycastLocationValid(local)) return false;
  for (int c = n.clipParent; c >= 0; c = f.nodes[c].clipParent) {
    const detail::Node& cn = f.nodes[c];
    Vec2 cl = cn.fromScreen.Apply(Vec3(p)).xy();
    if (!cn.rect.Contains(cl)) return false;
    float a = 1.0f;
    if (cn.spriteMask && cn.spriteMask->SampleAlpha(cl, a) && a <= 0.0f) return false;
  }
  for (int k = el.node; k >= 0; k = f.nodes[k].parent)
    for (int fi = f.nodes[k].filterBegin; fi < f.nodes[k].filterEnd; ++fi)
      if (!f.filters[fi]->IsRaycastLocationValid(p)) return false;
  return true;
}
}  // namespace

GameObject* detail::RaycastCurrent(Vec2 p) {
  const Frame& f = Current();
  for (size_t c = f.canvases.size(); c-- > 0;) {
    const CanvasRange& r = f.canvases[c];
    if (!r.onScreen) continue;
    for (int i = r.elementEnd; i-- > r.elementBegin;)
      if (Accepts(f, f.elements[i], p)) return f.nodes[f.elements[i].node].object;
  }
  return nullptr;
}

std::vector<GameObject*> RaycastAll(Vec2 p) {
  const detail::Frame& f = detail::Rebuild();
  std::vector<GameObject*> out;
  for (size_t c = f.canvases.size(); c-- > 0;) {
    const detail::CanvasRange& r = f.canvases[c];
    if (!r.onScreen) continue;
    for (int i = r.elementEnd; i-- > r.elementBegin;) {
      if (!Accepts(f, f.elements[i], p)) continue;
      GameObject* g = f.nodes[f.elements[i].node].object;
      if (out.empty() || out.back() != g) out.push_back(g);
    }
  }
  return out;
}

GameObject* RaycastTop(Vec2 p) {
  detail::Rebuild();
  return detail::RaycastCurrent(p);
}

bool IsPointerOverUi() {
  const InputState& st = Input();
  return st.pointerDown && RaycastTop(st.pointerPosition) != nullptr;
}

void RefreshUi() { detail::Rebuild(); }

void InstallUi(Engine& engine) {
  ResetInput();
  if (Renderer* r = Renderer::Current()) AttachToRenderer(*r);
  engine.AddPhaseHook(Phase::Input, [] { SampleInput(); });
  engine.AddPhaseHook(Phase::PointerEvents, [] { DispatchFrame(); });
  engine.AddPhaseHook(Phase::LateUpdate, [] {
    float dt = Time().unscaledDeltaTime;
    // Copy: a value-changed binding may disable a scroll view.
    std::vector<Ref<Component>> list;
    for (ScrollRect* s : detail::Scrolls()) list.emplace_back(s);
    for (auto& r : list)
      if (auto* s = static_cast<ScrollRect*>(r.Get()); s && s->isActiveAndEnabled()) s->Step(dt);
  });
}

}  // namespace ui
}  // namespace eng
