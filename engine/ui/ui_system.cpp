// [SECTION] Screen, canvases, the layout pass, and the per-frame element list
// shared by hit testing and drawing.
#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/render/renderer.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_internal.h"

namespace eng {
namespace ui {
namespace {
struct ScreenState {
  Vec2 size{1080.0f, 1920.0f};
  float dpi = kFallbackDpi;
};
ScreenState& Scr() {
  static ScreenState s;
  return s;
}
}  // namespace

void SetScreenSize(int widthPx, int heightPx) {
  // Clamping to one pixel keeps zero or negative sizes away from the divisions and logarithms that
  // use the view size.
  Scr().size = {static_cast<float>(std::max(1, widthPx)), static_cast<float>(std::max(1, heightPx))};
}
Vec2 ScreenSize() {
  if (Renderer* r = Renderer::Current()) return {static_cast<float>(r->Width()), static_cast<float>(r->Height())};
  return Scr().size;
}
Rect ViewRect() {
  if (Renderer* r = Renderer::Current()) return r->ViewRect();
  return {0, 0, Scr().size.x, Scr().size.y};
}
// Zero or a negative value goes back to kFallbackDpi instead of being stored.
void SetScreenDpi(float dpi) { Scr().dpi = dpi > 0.0f ? dpi : kFallbackDpi; }
float ScreenDpi() { return Scr().dpi; }

namespace {
// The main camera: its centre and half height (5 world units without one).
void MainCamera(Vec2& center, float& halfHeight) {
  center = {};
  halfHeight = 5.0f;
  if (const Camera* c = Camera::Main()) {
    center = c->transform().position().xy();
    // A size of zero or less falls back to 5, because WorldToScreenMatrix divides by this half
    // height.
    halfHeight = c->orthographicSize > 0.0f ? c->orthographicSize : 5.0f;
  }
}
}  // namespace

// World -> screen pixels for the main camera as the output shows it.
static Affine2 WorldToScreenMatrix() {
  Rect vp = ViewRect();
  Vec2 cam;
  float half;
  MainCamera(cam, half);
  // Pixels per world unit come from the height alone. A 1080x1920 view at the origin with half
  // height 5 gives 192; with the camera at (0, 0), world (1, 0) lands on pixel (540 + 192, 960) =
  // (732, 960).
  float ppu = vp.height / (2.0f * half);
  Affine2 m;
  m.a = m.d = ppu;
  m.tx = vp.x + vp.width * 0.5f - cam.x * ppu;
  m.ty = vp.y + vp.height * 0.5f - cam.y * ppu;
  return m;
}
Vec2 WorldToScreen(Vec2 w) { return WorldToScreenMatrix().Apply(Vec3(w)).xy(); }
Vec2 ScreenToWorld(Vec2 p) { return WorldToScreenMatrix().Inverse().Apply(Vec3(p)).xy(); }

namespace detail {
namespace {
// The lists hold plain pointers and own nothing, so whoever registers must unregister before it is
// destroyed. The frame is refilled in place by detail::Rebuild.
struct UiState {
  std::vector<Canvas*> canvases;
  std::vector<Component*> selectables;
  std::vector<ScrollRect*> scrolls;
  Frame frame;
};
UiState& St() {
  static UiState s;
  return s;
}

// Sibling-index path from the root, for ordering canvases by scene order.
std::vector<int> ScenePathKey(const GameObject* g) {
  // Collected from the object upwards, then reversed, so comparing two keys compares the roots
  // first. A parent's key {0} sorts before its child's {0, 2}, which sorts before the next root's
  // {1}.
  std::vector<int> key;
  for (; g; g = g->parent()) key.push_back(g->transform().GetSiblingIndex());
  std::reverse(key.begin(), key.end());
  return key;
}

// What a component class is to the UI, found once per class (the layout and
// hit-test passes walk every component of every UI object each frame, and
// dynamic_cast across shared libraries compares type names).
enum Role : uint8_t {
  // kRoleKnown marks a class as already examined, so a class with no other role still has a
  // nonzero entry and is not cast again.
  kRoleKnown = 1, kRoleGraphic = 2, kRoleFilter = 4, kRoleLayoutGroup = 8, kRoleRect = 16, kRoleFitter = 32
};
uint8_t RoleOf(Component* c) {
  static std::vector<uint8_t> roles;
  NameId id = c->classInfo().nameId;
  if (id >= roles.size()) roles.resize(id + 1, 0);
  // The reference points into the vector, so it must be taken after the resize above, which may
  // move the entries.
  uint8_t& r = roles[id];
  if (!r) {
    r = kRoleKnown;
    if (dynamic_cast<Graphic*>(c)) r |= kRoleGraphic;
    if (dynamic_cast<IRaycastFilter*>(c)) r |= kRoleFilter;
    if (dynamic_cast<LayoutGroup*>(c)) r |= kRoleLayoutGroup;
    if (dynamic_cast<RectTransform*>(c)) r |= kRoleRect;
    if (dynamic_cast<ContentSizeFitter*>(c)) r |= kRoleFitter;
  }
  return r;
}
template <class T>
T* FindWithRole(const GameObject* g, uint8_t role) {
  // Takes the first match whether or not it is enabled; callers that care test enabled()
  // themselves. The role must be the one that stands for T, since the static_cast checks nothing.
  for (auto& c : g->components())
    if (RoleOf(c.get()) & role) return static_cast<T*>(c.get());
  return nullptr;
}

void LayoutTree(GameObject* obj, const Rect& parentRect);

void LayoutChildren(GameObject* obj, const Rect& myRect) {
  // The group runs before the children are laid out, so what it changes in them takes effect in
  // this same pass.
  if (auto* lg = FindWithRole<LayoutGroup>(obj, kRoleLayoutGroup); lg && lg->enabled()) lg->Arrange(myRect);
  for (auto& ch : obj->children())
    if (ch->activeSelf()) LayoutTree(ch.get(), myRect);
}

void LayoutTree(GameObject* obj, const Rect& parentRect) {
  // An object without a RectTransform hands its children an empty rect, so their anchors all fall
  // on its origin.
  Rect myRect{};
  if (auto* rt = FindWithRole<RectTransform>(obj, kRoleRect)) {
    if (auto* fit = FindWithRole<ContentSizeFitter>(obj, kRoleFitter); fit && fit->enabled()) {
      // The fitter works on full sizes but sizeDelta is relative to the anchor span. With a parent
      // 400 wide and anchors 0.25 to 0.75 the span is 200; a fitted width of 300 is stored as
      // sizeDelta 100, and ApplyLayout adds the span back to get 300.
      Vec2 span{(rt->anchorMax.x - rt->anchorMin.x) * parentRect.width,
                (rt->anchorMax.y - rt->anchorMin.y) * parentRect.height};
      Vec2 size = fit->FittedSize(span + rt->sizeDelta);
      rt->sizeDelta = size - span;
    }
    rt->ApplyLayout(parentRect);
    myRect = rt->rect();
  }
  LayoutChildren(obj, myRect);
}

void LayoutCanvas(Canvas* c) {
  GameObject* g = c->gameObject();
  auto* rt = g->GetComponent<RectTransform>();
  if (c->renderMode == Canvas::RenderMode::WorldSpace) {
    if (rt) {
      // A world-space canvas has no rect to anchor to, so with the empty parent its size is
      // exactly its sizeDelta.
      rt->ApplyLayout(Rect{});
      LayoutChildren(g, rt->rect());
    } else {
      LayoutChildren(g, Rect{});
    }
    return;
  }
  Vec2 size = c->size();
  Rect r{-size.x * 0.5f, -size.y * 0.5f, size.x, size.y};
  Vec2 cam;
  float half;
  MainCamera(cam, half);
  // A canvas of a secondary camera is centred on and scaled to that camera instead of the main
  // one.
  if (c->renderMode == Canvas::RenderMode::CameraSpace && c->camera && !c->camera->isMain) {
    cam = c->camera->transform().position().xy();
    half = c->camera->orthographicSize > 0.0f ? c->camera->orthographicSize : 5.0f;
  }
  if (rt) {
    // The rect is written directly, centred on the pivot, instead of through ApplyLayout; the
    // Transform is placed below from the camera.
    rt->anchorMin = rt->anchorMax = rt->pivot = {0.5f, 0.5f};
    rt->anchoredPosition = {};
    rt->sizeDelta = size;
    rt->rect_ = r;
  }
  // One canvas unit is (camera height) / canvasHeight world units; the
  // canvas sits on the camera's centre.
  float k = 2.0f * half / size.y;
  // Each value is compared before it is set, so a canvas that is already in place is not written
  // to every frame. The z position is kept.
  Transform& t = g->transform();
  Vec3 want{cam.x, cam.y, t.localPosition().z};
  if (!(t.localPosition() == want)) t.SetLocalPosition(want);
  if (!(t.localScale() == Vec3{k, k, 1.0f})) t.SetLocalScale({k, k, 1.0f});
  if (t.localRotation() != 0.0f) t.SetLocalRotation(0.0f);
  LayoutChildren(g, r);
}

std::vector<Canvas*> SortedRootCanvases() {
  // Path keys are built once per canvas here rather than in each comparison. Nested canvases are
  // left out because Visit reaches them through their root.
  std::vector<std::pair<std::vector<int>, Canvas*>> list;
  for (Canvas* c : St().canvases)
    if (c->isActiveAndEnabled() && c->isRootCanvas()) list.push_back({ScenePathKey(c->gameObject()), c});
  std::stable_sort(list.begin(), list.end(), [](auto& a, auto& b) {
    if (a.second->sortingOrder != b.second->sortingOrder) return a.second->sortingOrder < b.second->sortingOrder;
    // Survivors draw above the scene (they are usually overlays).
    bool sa = a.second->gameObject()->IsSurvivor(), sb = b.second->gameObject()->IsSurvivor();
    if (sa != sb) return sb;
    return a.first < b.first;
  });
  std::vector<Canvas*> out;
  for (auto& [k, c] : list) out.push_back(c);
  return out;
}

// Visit compares these by address, which is cheaper than a cast but matches the exact class only.
const ClassInfo* CanvasGroupClass() { static const ClassInfo* c = &ClassOf<CanvasGroup>(); return c; }
const ClassInfo* RectMaskClass() { static const ClassInfo* c = &ClassOf<RectMask>(); return c; }
const ClassInfo* MaskClass() { static const ClassInfo* c = &ClassOf<Mask>(); return c; }
const ClassInfo* RectTransformClass() { static const ClassInfo* c = &ClassOf<RectTransform>(); return c; }

// Passed by value down the tree, so a group affects its own object and descendants but not its
// siblings.
struct GroupState {
  float alpha = 1.0f;
  bool blocks = true;
};

void Visit(Frame& f, GameObject* obj, int parent, const Affine2& parentToScreen, GroupState gs, int clipParent) {
  if (!obj->activeInHierarchy()) return;
  // Kept as an index because the vector may move its nodes as it grows. A node is added before its
  // children, so a parent's index is lower than theirs.
  int idx = static_cast<int>(f.nodes.size());
  f.nodes.emplace_back();
  {
    Node& n = f.nodes.back();
    n.object = obj;
    n.parent = parent;
    n.clipParent = clipParent;
    n.toScreen = parentToScreen * obj->transform().LocalMatrix();
    n.fromScreen = n.toScreen.Inverse();
    // This object's filters are pushed before any child is visited, so they form one contiguous
    // range from filterBegin up to, but not including, filterEnd.
    n.filterBegin = n.filterEnd = static_cast<int>(f.filters.size());
  }
  Graphic* graphics[4];
  int graphicCount = 0;
  Mask* mask = nullptr;
  bool rectMask = false;
  for (auto& cp : obj->components()) {
    Component* c = cp.get();
    const ClassInfo* cls = &c->classInfo();
    if (cls == RectTransformClass()) {
      // Read before the enabled test below, so the node gets its rect even from a disabled
      // RectTransform.
      f.nodes[idx].rect = static_cast<RectTransform*>(c)->rect();
      continue;
    }
    if (!c->enabled()) continue;
    if (cls == CanvasGroupClass()) {
      auto* cg = static_cast<CanvasGroup*>(c);
      // The reset comes before this group's own values are applied. With 0.5 inherited and an own
      // alpha of 0.8 the result is 0.4, or 0.8 when parent groups are ignored.
      if (cg->ignoreParentGroups) gs = GroupState{};
      gs.alpha *= cg->alpha;
      gs.blocks = gs.blocks && cg->blocksRaycasts;
    } else if (cls == RectMaskClass()) {
      rectMask = true;
    } else if (cls == MaskClass()) {
      mask = static_cast<Mask*>(c);
    } else if (RoleOf(c) & kRoleGraphic) {
      // The array holds four graphics per object; further ones are passed over and get no element.
      if (graphicCount < 4) graphics[graphicCount++] = static_cast<Graphic*>(c);
    }
    // Tested outside the chain above because a graphic or mask may be a filter too. IRaycastFilter
    // is reached by dynamic_cast, as it is a separate interface from Component.
    if (RoleOf(c) & kRoleFilter) f.filters.push_back(dynamic_cast<const IRaycastFilter*>(c));
  }
  // This reference holds only until the recursion below adds nodes; everything the children need
  // is copied out of it first.
  Node& n = f.nodes[idx];
  n.filterEnd = static_cast<int>(f.filters.size());
  n.alpha = gs.alpha;
  n.blocksRaycasts = gs.blocks;
  n.rectMask = rectMask;
  // The mask shape is the object's first Image; without one, spriteMask is not set here and the
  // Mask does not clip the children.
  if (mask)
    for (int i = 0; i < graphicCount; ++i)
      if (auto* im = dynamic_cast<Image*>(graphics[i])) { n.spriteMask = im; break; }
  for (int i = 0; i < graphicCount; ++i) f.elements.push_back({graphics[i], idx});
  // Only the children are clipped by this object; its own graphics keep clipParent. Following
  // clipParent from node to node gives all the enclosing clips.
  int childClip = (n.rectMask || n.spriteMask) ? idx : clipParent;
  Affine2 toScreen = n.toScreen;
  for (auto& ch : obj->children()) Visit(f, ch.get(), idx, toScreen, gs, childClip);
}

}  // namespace

// Registering twice has no effect, so a canvas cannot be drawn twice in a frame.
void RegisterCanvas(Canvas* c) {
  auto& v = St().canvases;
  if (std::find(v.begin(), v.end(), c) == v.end()) v.push_back(c);
}
void UnregisterCanvas(Canvas* c) {
  auto& v = St().canvases;
  v.erase(std::remove(v.begin(), v.end(), c), v.end());
}
void RegisterSelectable(Component* c) {
  auto& v = St().selectables;
  if (std::find(v.begin(), v.end(), c) == v.end()) v.push_back(c);
}
void UnregisterSelectable(Component* c) {
  auto& v = St().selectables;
  v.erase(std::remove(v.begin(), v.end(), c), v.end());
}
void RegisterScroll(ScrollRect* s) {
  auto& v = St().scrolls;
  if (std::find(v.begin(), v.end(), s) == v.end()) v.push_back(s);
}
void UnregisterScroll(ScrollRect* s) {
  auto& v = St().scrolls;
  v.erase(std::remove(v.begin(), v.end(), s), v.end());
}
const std::vector<ScrollRect*>& Scrolls() { return St().scrolls; }

Canvas* CanvasOf(const GameObject* obj) {
  Canvas* found = nullptr;
  for (const GameObject* g = obj; g; g = g->parent())
    if (auto* c = g->GetComponent<Canvas>()) found = c;  // the root-most canvas owns the layout
  return found;
}

Affine2 MainWorldToScreen() { return WorldToScreenMatrix(); }

// Uses the current world matrix and runs no layout, so the result reflects the last layout pass.
Affine2 ObjectToScreen(const GameObject* obj) {
  Affine2 m = obj->transform().WorldMatrix();
  return WorldToScreenMatrix() * m;
}

// Lays out the whole root canvas, not just this object's branch; an object outside a canvas is
// left alone.
void LayoutCanvasOf(GameObject* obj) {
  if (Canvas* c = CanvasOf(obj)) LayoutCanvas(c);
}

Frame& Current() { return St().frame; }

// Refills the one shared frame, so node indices and references taken from Current() earlier no
// longer hold. Selectables refresh first, then each canvas is laid out before Visit, which copies
// the rects and matrices the layout has just written.
Frame& Rebuild() {
  Frame& f = St().frame;
  f.nodes.clear();
  f.elements.clear();
  f.filters.clear();
  f.canvases.clear();
  // Selectables show their state (a canvas group may have changed it).
  for (Component* c : St().selectables) static_cast<Selectable*>(c)->RefreshState();
  Affine2 w2s = WorldToScreenMatrix();
  for (Canvas* c : SortedRootCanvases()) {
    LayoutCanvas(c);
    GameObject* g = c->gameObject();
    Affine2 parentToScreen = w2s;
    if (GameObject* p = g->parent()) parentToScreen = w2s * p->transform().WorldMatrix();
    // elementEnd is filled in after the visit. An off-screen canvas is still laid out and listed,
    // with its flag false.
    CanvasRange range{c, static_cast<int>(f.elements.size()), 0, c->isOnScreen()};
    Visit(f, g, -1, parentToScreen, GroupState{}, -1);
    range.elementEnd = static_cast<int>(f.elements.size());
    f.canvases.push_back(range);
  }
  return f;
}

}  // namespace detail
}  // namespace ui

// ---------------------------------------------------------------------------
// [SECTION] Canvas

bool Canvas::isOnScreen() const {
  if (renderMode == RenderMode::CameraSpace && camera && !camera->isMain) return false;
  return true;
}

float Canvas::scaleFactor() const {
  if (renderMode == RenderMode::WorldSpace) return 1.0f;
  // A capture camera's canvas is laid out at its reference resolution.
  if (!isOnScreen()) return 1.0f;
  Rect vr = ui::ViewRect();
  Vec2 s{vr.width, vr.height};
  // Blending logarithms gives a geometric mean of the two ratios. For reference 1080x1920 and a
  // 2160x1920 view, lw is 1 and lh is 0; a match of 0.5 gives 2^0.5, about 1.41, where a plain
  // average would give 1.5.
  float lw = std::log2(s.x / std::max(1.0f, referenceResolution.x));
  float lh = std::log2(s.y / std::max(1.0f, referenceResolution.y));
  return std::exp2(LerpUnclamped(lw, lh, Clamp01(matchWidthOrHeight)));
}

Vec2 Canvas::size() const {
  if (renderMode == RenderMode::WorldSpace) {
    if (auto* rt = GetComponent<RectTransform>()) return rt->size();
    return {};
  }
  if (!isOnScreen()) return referenceResolution;
  Rect vr = ui::ViewRect();
  return Vec2{vr.width, vr.height} / scaleFactor();
}

bool Canvas::isRootCanvas() const {
  for (GameObject* g = gameObject()->parent(); g; g = g->parent())
    if (g->GetComponent<Canvas>()) return false;
  return true;
}

// Registration follows the enabled state, so Rebuild and the sorting see only canvases that have
// been enabled and not disabled since.
void Canvas::OnEnable() { ui::detail::RegisterCanvas(this); }
void Canvas::OnDisable() { ui::detail::UnregisterCanvas(this); }

// ---------------------------------------------------------------------------
// [SECTION] RectTransform

void RectTransform::ApplyLayout(const Rect& pr) {
  // Anchors are fractions of the parent rect. With a parent from x -540 and 1080 wide, anchors 0
  // to 1, sizeDelta -40 and pivot 0.5, the span is 1080, the width 1040, the reference point 0 and
  // rect_.x -520.
  Vec2 pmin{pr.x + anchorMin.x * pr.width, pr.y + anchorMin.y * pr.height};
  Vec2 pmax{pr.x + anchorMax.x * pr.width, pr.y + anchorMax.y * pr.height};
  Vec2 span = pmax - pmin;
  Vec2 size = span + sizeDelta;
  Vec2 ref{pmin.x + span.x * pivot.x, pmin.y + span.y * pivot.y};
  Transform& t = transform();
  Vec3 lp = t.localPosition();
  // Someone moved the Transform since the last pass: keep that move.
  if (written_ && (lp.x != writtenPosition_.x || lp.y != writtenPosition_.y))
    anchoredPosition += Vec2{lp.x, lp.y} - writtenPosition_;
  Vec2 pos = ref + anchoredPosition;
  // The rect is in local space with the pivot at the origin; where the pivot sits in the parent is
  // the Transform's position.
  rect_ = {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
  if (lp.x != pos.x || lp.y != pos.y) t.SetLocalPosition({pos.x, pos.y, lp.z});
  // Remembered so the next pass can tell an outside move from its own write. The exact float
  // comparison works because this same value was stored.
  writtenPosition_ = pos;
  written_ = true;
}

// With a laid-out width of 300 and sizeDelta 100 the span is 200, so asking for 250 sets sizeDelta
// to 50. rect_ must come from a layout done with the current sizeDelta, and it changes only at the
// next layout.
void RectTransform::SetSizeWithCurrentAnchors(int axis, float size) {
  // Needs the parent's size: the span of the anchors is size - sizeDelta.
  float span = (axis == 0 ? rect_.width - sizeDelta.x : rect_.height - sizeDelta.y);
  if (axis == 0) sizeDelta.x = size - span;
  else sizeDelta.y = size - span;
}

void RectTransform::GetWorldCorners(Vec3 out[4]) const {
  Affine2 m = transform().WorldMatrix();
  Rect r = rect_;
  // The corners run around the rect from its minimum corner, going along x first.
  out[0] = m.Apply({r.x, r.y, 0});
  out[1] = m.Apply({r.xMax(), r.y, 0});
  out[2] = m.Apply({r.xMax(), r.yMax(), 0});
  out[3] = m.Apply({r.x, r.yMax(), 0});
}

bool RectTransform::ScreenPointToLocal(Vec2 screen, Vec2& local) const {
  // Outside a canvas this fails and leaves local untouched.
  if (!ui::detail::CanvasOf(gameObject())) return false;
  local = ui::detail::ObjectToScreen(gameObject()).Inverse().Apply(Vec3(screen)).xy();
  return true;
}

Rect RectTransform::ScreenRect() const {
  Affine2 m = ui::detail::ObjectToScreen(gameObject());
  Rect r = rect_;
  // All four corners are mapped because under rotation any of them can be the extreme one; the
  // result is the axis-aligned box around them.
  Vec2 c[4] = {m.Apply({r.x, r.y, 0}).xy(), m.Apply({r.xMax(), r.y, 0}).xy(),
               m.Apply({r.xMax(), r.yMax(), 0}).xy(), m.Apply({r.x, r.yMax(), 0}).xy()};
  float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
  for (auto& p : c) {
    x0 = std::min(x0, p.x); x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y); y1 = std::max(y1, p.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

bool RectTransform::ContainsScreenPoint(Vec2 screen) const {
  Vec2 local;
  // Tested in local space, so a rotated rect is matched exactly rather than by its larger
  // ScreenRect box.
  return ScreenPointToLocal(screen, local) && rect_.Contains(local);
}

void RectTransform::ApplyLayoutInParent() {
  // Without a parent RectTransform the rect stays empty and the size is just sizeDelta. Children
  // are not laid out again.
  Rect pr{};
  if (GameObject* p = gameObject()->parent())
    if (auto* prt = p->GetComponent<RectTransform>()) pr = prt->rect();
  ApplyLayout(pr);
}

// Call this before reading rect() when fields have changed since the last frame's layout, as
// CaptureImage::RenderCrop does.
void RectTransform::LayoutNow() { ui::detail::LayoutCanvasOf(gameObject()); }

}  // namespace eng
