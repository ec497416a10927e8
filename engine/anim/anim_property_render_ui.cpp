// Animatable properties of the renderer's and the UI's components. Each
// entry names "Class.property"; aliases let clips say "color", "alpha",
// "sprite", "anchoredPosition" or "size" for the first one an object has.
#include "engine/anim/anim_property.h"
#include "engine/anim/anim_property_internal.h"
#include "engine/render/renderer.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"

namespace eng {

namespace {

// The accessors static_cast the found object to T without a check, so className must name T or a
// class derived from it. The name is captured by value because the finder lives on in the table.
template <class T>
std::function<Object*(GameObject&)> Finder(std::string className) {
  return [className](GameObject& g) -> Object* { return FindComponentByClassName(g, className); };
}

// Alpha goes in slot 3, the index that the "a" channel suffix resolves to.
void ColorGet(const Color& c, AnimValue& v) {
  v.v[0] = c.r; v.v[1] = c.g; v.v[2] = c.b; v.v[3] = c.a;
}
Color ColorOf(const AnimValue& v) { return {v.v[0], v.v[1], v.v[2], v.v[3]}; }

// Builds a Vec2 entry from a pointer to member. The setter assigns the field directly and replaces
// both components, so a one-channel write needs the other slot filled beforehand.
template <class T>
void AddVec2(AnimPropertyTable& add, const char* cls, const char* name, Vec2 T::*member) {
  add({std::string(cls) + "." + name, AnimValueKind::Vec2, Finder<T>(cls),
       [member](Object& o, AnimValue& v) {
         Vec2 p = static_cast<T&>(o).*member;
         v.v[0] = p.x; v.v[1] = p.y;
       },
       [member](Object& o, const AnimValue& v) { static_cast<T&>(o).*member = {v.v[0], v.v[1]}; }});
}

// Colour and alpha of a Graphic subclass (Image, RawImage, Text).
void AddGraphic(AnimPropertyTable& add, const char* cls) {
  // The lookup uses the concrete class name while the accessors work through the Graphic base, so
  // one pair of lambdas serves each subclass.
  add({std::string(cls) + ".color", AnimValueKind::Color, Finder<Graphic>(cls),
       [](Object& o, AnimValue& v) { ColorGet(static_cast<Graphic&>(o).color, v); },
       [](Object& o, const AnimValue& v) { static_cast<Graphic&>(o).color = ColorOf(v); }});
  // Writes only the alpha and leaves red, green and blue alone, whereas the colour entry
  // overwrites all four.
  add({std::string(cls) + ".alpha", AnimValueKind::Float, Finder<Graphic>(cls),
       [](Object& o, AnimValue& v) { v.v[0] = static_cast<Graphic&>(o).color.a; },
       [](Object& o, const AnimValue& v) { static_cast<Graphic&>(o).color.a = v.v[0]; }});
}

}  // namespace

// Runs while the table is still being initialized, so entries must go through add and alias;
// AddAnimProperty would re-enter that initialization. An entry added later under the same name
// replaces the earlier one.
void AddRenderAndUiAnimProperties(AnimPropertyTable add, AnimAliasTable alias) {
  // SpriteRenderer
  add({"SpriteRenderer.color", AnimValueKind::Color, Finder<SpriteRenderer>("SpriteRenderer"),
       [](Object& o, AnimValue& v) { ColorGet(static_cast<SpriteRenderer&>(o).color, v); },
       [](Object& o, const AnimValue& v) { static_cast<SpriteRenderer&>(o).color = ColorOf(v); }});
  add({"SpriteRenderer.alpha", AnimValueKind::Float, Finder<SpriteRenderer>("SpriteRenderer"),
       [](Object& o, AnimValue& v) { v.v[0] = static_cast<SpriteRenderer&>(o).color.a; },
       [](Object& o, const AnimValue& v) { static_cast<SpriteRenderer&>(o).color.a = v.v[0]; }});
  // Reading gives a null text, so the current sprite name is not reported, and the setter ignores
  // a null text. Comparing names first avoids setting the same sprite again on repeated writes.
  add({"SpriteRenderer.sprite", AnimValueKind::Text, Finder<SpriteRenderer>("SpriteRenderer"),
       [](Object&, AnimValue& v) { v.text = nullptr; },
       [](Object& o, const AnimValue& v) {
         auto& sr = static_cast<SpriteRenderer&>(o);
         if (v.text && sr.spriteName != *v.text) sr.SetSpriteName(*v.text);
       }});

  // UI
  AddVec2<RectTransform>(add, "RectTransform", "anchoredPosition", &RectTransform::anchoredPosition);
  AddVec2<RectTransform>(add, "RectTransform", "sizeDelta", &RectTransform::sizeDelta);
  AddGraphic(add, "Image");
  AddGraphic(add, "RawImage");
  AddGraphic(add, "Text");
  // Follows the same null and unchanged-name rules as the SpriteRenderer entry, but reads the name
  // through an accessor.
  add({"Image.sprite", AnimValueKind::Text, Finder<Image>("Image"),
       [](Object&, AnimValue& v) { v.text = nullptr; },
       [](Object& o, const AnimValue& v) {
         auto& img = static_cast<Image&>(o);
         if (v.text && img.spriteName() != *v.text) img.SetSpriteName(*v.text);
       }});
  add({"CanvasGroup.alpha", AnimValueKind::Float, Finder<CanvasGroup>("CanvasGroup"),
       [](Object& o, AnimValue& v) { v.v[0] = static_cast<CanvasGroup&>(o).alpha; },
       [](Object& o, const AnimValue& v) { static_cast<CanvasGroup&>(o).alpha = v.v[0]; }});

  // Targets must match the entry names above exactly, since the lookup drops unknown ones
  // silently. All four are Color, so the kind taken from the first holds for whichever one binds.
  alias("color", {"SpriteRenderer.color", "Image.color", "Text.color", "RawImage.color"});
  // The group comes first: on an object with both a CanvasGroup and an Image, "alpha" fades the
  // group rather than the image's own colour.
  alias("alpha", {"CanvasGroup.alpha", "SpriteRenderer.alpha", "Image.alpha", "Text.alpha", "RawImage.alpha"});
  alias("sprite", {"SpriteRenderer.sprite", "Image.sprite"});
  alias("anchoredPosition", {"RectTransform.anchoredPosition"});
  // Channel suffixes work through aliases too: "size.y" resolves to channel 1 of
  // RectTransform.sizeDelta.
  alias("size", {"RectTransform.sizeDelta"});
}

}  // namespace eng
