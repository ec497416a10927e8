#pragma once
// What the bot sees: objects by path, where they are on screen, whether they
// are drawn, and whether a touch at a point would reach them. Read-only: the
// bot looks at the scene the way a child looks at the screen and never calls
// into the game.
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"

namespace eng {
class Engine;
class GameObject;
}  // namespace eng

namespace autoplay {

// The object at a path from a scene root, inactive ones included. A path may
// start with the active scene's name ("HomeScene/Canvas/Play"); a path that
// names another scene first finds nothing.
eng::GameObject* FindTarget(const eng::Engine& engine, std::string_view path);

// What one look at an object finds.
struct Sighting {
  eng::GameObject* object = nullptr;
  eng::Rect rect;           // on screen, pixels, origin lower-left (clipped to the view)
  eng::Rect whole;          // the same unclipped, also while off screen (valid when placed)
  bool placed = false;      // has a place on screen at all (a rect on a shown canvas, a sprite, a position)
  float alpha = 0.0f;       // the strongest drawn alpha in the object's subtree, canvas groups applied
  bool ui = false;          // a RectTransform on a canvas (else a world object)
  bool shown = false;       // active, drawn (alpha > kShownAlpha) and at least partly on screen
  std::string why;          // when not shown: "not found", "inactive", "transparent", "off screen"
};
constexpr float kShownAlpha = 0.05f;

Sighting Look(const eng::Engine& engine, std::string_view path);
Sighting LookAt(eng::GameObject* object);

// The view the main camera shows, in screen pixels.
eng::Rect ViewRect();
// A fraction of the view ([0,0] lower-left, [1,1] upper-right) in pixels.
eng::Vec2 ViewPoint(eng::Vec2 fraction);

// Whether a touch at p reaches the object: the topmost UI element there is
// the object or inside it (or, for an object that takes no touches itself,
// such as a label or a bare marker, a parent or something on the panel it
// sits on: its nearest parent that draws). World objects (no RectTransform) are always reached: their
// behaviours read the pointer themselves. On false, coveredBy names what is
// in the way ("" when nothing takes touches there).
bool Reaches(eng::GameObject* target, eng::Vec2 p, std::string* coveredBy = nullptr);

// Whether a press at p would find something to take it: no UI element is
// there (the touch reaches the world, whose behaviours read the pointer), or
// the topmost element or one of its parents has an enabled pointer handler.
// False for a bare image such as a full-screen input blocker.
bool TouchFindsHandler(eng::Vec2 p);

// Objects a finger could usefully touch now: active, shown, with an enabled
// component that handles pointer presses, clicks or drags. Objects whose name
// contains one of `avoid` are left out.
std::vector<eng::GameObject*> InteractiveObjects(const eng::Engine& engine, const std::vector<std::string>& avoid);

}  // namespace autoplay
