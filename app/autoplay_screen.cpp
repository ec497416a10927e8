#include "app/autoplay_screen.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/render/renderer.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"

namespace autoplay {
namespace {

using eng::GameObject;
using eng::Rect;
using eng::Vec2;

Rect Intersect(const Rect& a, const Rect& b) {
  float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  float x1 = std::min(a.xMax(), b.xMax()), y1 = std::min(a.yMax(), b.yMax());
  if (x1 < x0 || y1 < y0) return Rect(x0, y0, 0, 0);
  return Rect(x0, y0, x1 - x0, y1 - y0);
}

// The alpha the canvas groups above (and on) the object multiply into it.
float GroupAlpha(const GameObject* g) {
  float a = 1.0f;
  for (; g; g = g->parent()) {
    auto* cg = g->GetComponent<eng::CanvasGroup>();
    if (cg && cg->enabled()) {
      a *= cg->alpha;
      if (cg->ignoreParentGroups) break;
    }
  }
  return a;
}

// The strongest alpha of an enabled Graphic in the active subtree; -1 when
// the subtree draws no UI graphic at all (a container).
float SubtreeGraphicAlpha(const GameObject* g) {
  float best = -1.0f;
  for (eng::Graphic* gr : g->GetComponentsInChildren<eng::Graphic>(false)) {
    if (!gr->enabled()) continue;
    best = std::max(best, gr->color.a * GroupAlpha(gr->gameObject()));
  }
  return best;
}

bool SubtreeTakesTouches(const GameObject* g) {
  for (eng::Graphic* gr : g->GetComponentsInChildren<eng::Graphic>(false))
    if (gr->enabled() && gr->raycastTarget) return true;
  return false;
}

bool HandlesPointer(const GameObject* g) {
  for (const auto& c : g->components()) {
    if (!c->enabled()) continue;
    eng::Component* p = c.get();
    if (dynamic_cast<eng::IPointerDownHandler*>(p) || dynamic_cast<eng::IPointerClickHandler*>(p) ||
        dynamic_cast<eng::IBeginDragHandler*>(p) || dynamic_cast<eng::IDragHandler*>(p) ||
        dynamic_cast<eng::IPointerUpHandler*>(p))
      return true;
  }
  return false;
}

void CollectInteractive(GameObject* g, const std::vector<std::string>& avoid, std::vector<GameObject*>& out) {
  if (!g->activeInHierarchy()) return;
  bool avoided = false;
  for (const std::string& a : avoid)
    if (!a.empty() && g->name().find(a) != std::string::npos) avoided = true;
  if (avoided) return;  // nor anything inside it
  if (HandlesPointer(g) && LookAt(g).shown) out.push_back(g);
  for (const auto& c : g->children()) CollectInteractive(c.get(), avoid, out);
}

// The sprite's quad on screen, through the main camera. False before the
// sprite has art (a name not yet resolved) or without a camera.
bool SpriteRect(eng::SpriteRenderer* sr, Rect& out) {
  Vec2 wc[4];
  eng::Camera* cam = eng::Camera::Main();
  if (!cam || !sr->WorldCorners(wc)) return false;
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
  for (Vec2 c : wc) {
    eng::Vec3 p = cam->WorldToScreenPoint({c.x, c.y, 0.0f});
    x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
  }
  out = Rect(x0, y0, x1 - x0, y1 - y0);
  return true;
}

}  // namespace

GameObject* FindTarget(const eng::Engine& engine, std::string_view path) {
  if (GameObject* g = engine.FindByPath(path)) return g;
  const std::string& scene = engine.activeSceneName();
  if (!scene.empty() && path.size() > scene.size() + 1 && path.substr(0, scene.size()) == scene &&
      path[scene.size()] == '/')
    return engine.FindByPath(path.substr(scene.size() + 1));
  return nullptr;
}

Rect ViewRect() { return eng::ui::ViewRect(); }

Vec2 ViewPoint(Vec2 f) {
  Rect v = ViewRect();
  return {v.x + f.x * v.width, v.y + f.y * v.height};
}

Sighting LookAt(GameObject* g) {
  Sighting s;
  s.object = g;
  if (!g) {
    s.why = "not found";
    return s;
  }
  if (!g->activeInHierarchy()) {
    s.why = "inactive";
    return s;
  }
  Rect r;
  bool placed = false;
  if (auto* rt = g->GetComponent<eng::RectTransform>()) {
    s.ui = true;
    auto* canvas = g->GetComponentInParent<eng::Canvas>();
    r = rt->ScreenRect();
    Vec2 local;
    placed = canvas && canvas->enabled() && rt->ScreenPointToLocal(r.center(), local);
    float graphic = SubtreeGraphicAlpha(g);
    s.alpha = graphic < 0 ? GroupAlpha(g) : graphic;
  } else if (auto* sr = g->GetComponent<eng::SpriteRenderer>(); sr && sr->enabled() && SpriteRect(sr, r)) {
    placed = true;
    s.alpha = sr->color.a;
  } else {
    // Neither a UI rect nor a sprite with art: the object's position, as a point.
    eng::Vec3 w = g->transform().position();
    Vec2 p = eng::ui::WorldToScreen({w.x, w.y});
    r = Rect(p.x, p.y, 0, 0);
    placed = true;
    s.alpha = sr && !sr->enabled() ? 0.0f : 1.0f;  // a switched-off sprite is not drawn
  }
  if (!placed) {
    s.why = "not on a canvas shown on screen";
    return s;
  }
  s.placed = true;
  s.whole = r;
  if (s.alpha <= kShownAlpha) {
    s.why = "transparent";
    return s;
  }
  Rect view = ViewRect();
  Rect clipped = Intersect(r, view);
  bool pointLike = r.width <= 0 && r.height <= 0;
  if (pointLike ? !view.Contains(r.center()) : (clipped.width < 1.0f || clipped.height < 1.0f)) {
    s.why = "off screen";
    s.rect = r;
    return s;
  }
  s.rect = pointLike ? r : clipped;
  s.shown = true;
  return s;
}

Sighting Look(const eng::Engine& engine, std::string_view path) { return LookAt(FindTarget(engine, path)); }

bool Reaches(GameObject* target, Vec2 p, std::string* coveredBy) {
  if (coveredBy) coveredBy->clear();
  if (!target) return false;
  if (!target->GetComponent<eng::RectTransform>()) return true;  // world objects read the pointer themselves
  GameObject* hit = eng::ui::RaycastTop(p);
  if (hit && hit->transform().IsChildOf(&target->transform())) return true;
  // A target that takes no touches itself (a label, a bare marker placed over
  // a key): the touch goes to whatever lies under it, which counts when that
  // is nothing, one of its parents (the label's button) or something inside
  // the panel it sits on: its nearest parent that draws (the key under the
  // marker, both on the keypad's panel). Anything else, such as a full-screen
  // blocker or a transition cover, is in the way.
  if (!SubtreeTakesTouches(target)) {
    if (!hit || target->transform().IsChildOf(&hit->transform())) return true;
    GameObject* panel = target->parent();
    for (GameObject* g = panel; g; g = g->parent())
      if (g->GetComponent<eng::Graphic>()) {
        panel = g;
        break;
      }
    if (panel && hit->transform().IsChildOf(&panel->transform())) return true;
  }
  if (coveredBy) *coveredBy = hit ? hit->Path() : "";
  return false;
}

bool TouchFindsHandler(Vec2 p) {
  GameObject* hit = eng::ui::RaycastTop(p);
  if (!hit) return true;
  for (GameObject* g = hit; g; g = g->parent())
    if (HandlesPointer(g)) return true;
  return false;
}

std::vector<GameObject*> InteractiveObjects(const eng::Engine& engine, const std::vector<std::string>& avoid) {
  std::vector<GameObject*> out;
  for (auto* list : {&engine.sceneRoots(), &engine.survivorRoots()})
    for (const auto& r : *list) CollectInteractive(r.get(), avoid, out);
  return out;
}

}  // namespace autoplay
