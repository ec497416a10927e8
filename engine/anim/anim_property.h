#pragma once
// The properties animation clips can write: one table of named setters.
//
// A clip curve names a property ("position", "SpriteRenderer.color") and
// optionally one channel of it ("position.y", "Image.color.a"). Each table
// entry says what kind of value it takes, how to find its target on an
// object (the object itself or one of its components) and how to read and
// write it. Adding an animatable property is one AddAnimProperty call.
//
// Core entries (engine/anim/anim_property.cpp):
//   position   Vec3  local position          ([x, y] or [x, y, z] keys)
//   scale      Vec3  local scale
//   rotation   float local rotation, degrees
//   active     bool  the object's active flag
//   T.enabled  bool  enabled flag of the first component of registered type T
// Render and UI entries sit next to their bindings (properties of
// SpriteRenderer, RectTransform, Image, CanvasGroup) and are listed in
// engine/anim/README.md. Aliases let a clip say "color", "sprite", "alpha",
// "anchoredPosition" or "size" and bind to the first component that has it.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/game_object.h"

namespace eng {

enum class AnimValueKind { Float, Vec2, Vec3, Color, Bool, Text };

// Number of float channels of a kind (Bool and Text keep one slot).
int AnimChannelCount(AnimValueKind kind);

// One animated value: up to four floats (x, y, z / r, g, b, a; a bool is
// v[0] != 0) or, for Text properties (sprites by name), a string.
struct AnimValue {
  float v[4] = {0, 0, 0, 0};
  const std::string* text = nullptr;
};

struct AnimProperty {
  std::string name;
  AnimValueKind kind = AnimValueKind::Float;
  // The object the accessors work on, found on a bound object; nullptr when
  // the object has nothing this property can write.
  std::function<Object*(GameObject&)> find;
  std::function<void(Object&, AnimValue&)> get;
  std::function<void(Object&, const AnimValue&)> set;
};

// Adds (or replaces) a table entry.
void AddAnimProperty(AnimProperty p);
// Makes `alias` bind to the first of `targets` that the object has.
void AddAnimPropertyAlias(std::string alias, std::vector<std::string> targets);

// Result of looking a curve's property name up in the table.
struct AnimPropertyRef {
  std::vector<const AnimProperty*> candidates;  // tried in order on the object
  AnimValueKind kind = AnimValueKind::Float;    // of the curve (one channel: Float)
  int channel = -1;                             // -1: the whole value
};
// Resolves "name" or "name.channel" (x/y/z, r/g/b/a). False with a reason.
bool FindAnimProperty(std::string_view fullName, AnimPropertyRef& out, std::string& err);

// Finds a component by registered class name on obj (nullptr if none).
Component* FindComponentByClassName(GameObject& obj, std::string_view className);

}  // namespace eng
