// [SECTION] What each UI class offers to scene files and to calls by name.
#include "engine/core/component.h"
#include "engine/render/renderer.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/enum_field.h"
#include "engine/ui/event_trigger.h"
#include "engine/ui/graphic.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/register.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/text.h"

namespace eng {

// The UiEnumNames tables pair the words of scene files with enumerators, so changing a word breaks
// the files that use it. They stand above the Describe functions because a specialisation must be
// declared before the first use that would instantiate it.
template <>
struct UiEnumNames<Canvas::RenderMode> {
  static constexpr std::pair<const char*, Canvas::RenderMode> items[] = {
      {"screen", Canvas::RenderMode::ScreenSpace},
      {"camera", Canvas::RenderMode::CameraSpace},
      {"world", Canvas::RenderMode::WorldSpace}};
};
template <>
struct UiEnumNames<Image::Type> {
  static constexpr std::pair<const char*, Image::Type> items[] = {
      {"simple", Image::Type::Simple}, {"sliced", Image::Type::Sliced}, {"filled", Image::Type::Filled}};
};
template <>
struct UiEnumNames<Image::FillMethod> {
  static constexpr std::pair<const char*, Image::FillMethod> items[] = {
      {"horizontal", Image::FillMethod::Horizontal},
      {"vertical", Image::FillMethod::Vertical},
      {"radial360", Image::FillMethod::Radial360}};
};
// A file that leaves transition out keeps the member's default, ColorTint. With "none" or
// "spriteSwap", CurrentTint returns white, so the graphic's own colour shows unchanged.
template <>
struct UiEnumNames<Selectable::Transition> {
  static constexpr std::pair<const char*, Selectable::Transition> items[] = {
      {"none", Selectable::Transition::None},
      {"colorTint", Selectable::Transition::ColorTint},
      {"spriteSwap", Selectable::Transition::SpriteSwap}};
};
template <>
struct UiEnumNames<ScrollRect::MovementType> {
  static constexpr std::pair<const char*, ScrollRect::MovementType> items[] = {
      {"unrestricted", ScrollRect::MovementType::Unrestricted},
      {"elastic", ScrollRect::MovementType::Elastic},
      {"clamped", ScrollRect::MovementType::Clamped}};
};
// Three rows by three columns, nine words in all, with the row first: "middleLeft", not
// "leftMiddle".
template <>
struct UiEnumNames<TextAnchor> {
  static constexpr std::pair<const char*, TextAnchor> items[] = {
      {"upperLeft", TextAnchor::UpperLeft},     {"upperCenter", TextAnchor::UpperCenter},
      {"upperRight", TextAnchor::UpperRight},   {"middleLeft", TextAnchor::MiddleLeft},
      {"middleCenter", TextAnchor::MiddleCenter}, {"middleRight", TextAnchor::MiddleRight},
      {"lowerLeft", TextAnchor::LowerLeft},     {"lowerCenter", TextAnchor::LowerCenter},
      {"lowerRight", TextAnchor::LowerRight}};
};

// Field takes a pointer to a data member, so a value from a file is stored without any setter
// running. Where a setter has to run, the functions below use Property instead, and Method offers
// a function to calls by name.
void RectTransform::Describe(ClassBuilder<RectTransform>& c) {
  c.Field("anchorMin", &RectTransform::anchorMin);
  c.Field("anchorMax", &RectTransform::anchorMax);
  c.Field("pivot", &RectTransform::pivot);
  c.Field("anchoredPosition", &RectTransform::anchoredPosition);
  c.Field("sizeDelta", &RectTransform::sizeDelta);
}

// Only inputs are offered. The scale factor and canvas size are worked out from them by
// scaleFactor() and size(), so they have no key.
void Canvas::Describe(ClassBuilder<Canvas>& c) {
  c.Field("renderMode", &Canvas::renderMode);
  c.Field("referenceResolution", &Canvas::referenceResolution);
  c.Field("matchWidthOrHeight", &Canvas::matchWidthOrHeight);
  c.Field("sortingOrder", &Canvas::sortingOrder);
  // Left out of the file, this stays null, which stands for the main camera.
  c.Field("camera", &Canvas::camera);
}

// Image, RawImage and Text take these entries over through Base<Graphic>, so a change here reaches
// all three. stateTint is not offered, because Selectable::RefreshState overwrites it on its
// target at each refresh.
void Graphic::Describe(ClassBuilder<Graphic>& c) {
  c.Field("color", &Graphic::color);
  c.Field("raycastTarget", &Graphic::raycastTarget);
  c.Method("SetAlpha", &Graphic::SetAlpha);
  c.Method("SetRaycastTarget", &Graphic::SetRaycastTarget);
}

void Image::Describe(ClassBuilder<Image>& c) {
  c.Base<Graphic>();
  // Goes through the same setter that Selectable uses for sprite swaps. It is listed again as a
  // Method below, so an event can change the picture too.
  c.Property("sprite", &Image::SetSpriteName);
  // The key "type" already holds the class name in a scene entry, so the kind of image needs a
  // different key.
  c.Field("imageType", &Image::imageType);
  c.Field("border", &Image::border);
  c.Field("fillMethod", &Image::fillMethod);
  c.Field("fillAmount", &Image::fillAmount);
  c.Field("fillOrigin", &Image::fillOrigin);
  c.Field("preserveAspect", &Image::preserveAspect);
  c.Field("alphaHitTestMinimumThreshold", &Image::alphaHitTestMinimumThreshold);
  c.Method("SetSpriteName", &Image::SetSpriteName);
  c.Method("SetFillAmount", &Image::SetFillAmount);
}

void RawImage::Describe(ClassBuilder<RawImage>& c) {
  c.Base<Graphic>();
  c.Property("texture", &RawImage::SetTexturePath);
  c.Field("uvRect", &RawImage::uvRect);
}

// A file writes the text member directly, while a call by name goes through SetText; work added to
// SetText would not run for text that comes from a file.
void Text::Describe(ClassBuilder<Text>& c) {
  c.Base<Graphic>();
  c.Field("text", &Text::text);
  c.Field("font", &Text::font);
  c.Field("fontSize", &Text::fontSize);
  c.Field("alignment", &Text::alignment);
  c.Field("wrap", &Text::wrap);
  c.Field("lineSpacing", &Text::lineSpacing);
  c.Method("SetText", &Text::SetText);
}

// The three setters only assign their fields, so a file value and a call by name have the same
// effect. Selectables below are not told of a change: they see it when IsInteractable next walks
// up the parents.
void CanvasGroup::Describe(ClassBuilder<CanvasGroup>& c) {
  c.Field("alpha", &CanvasGroup::alpha);
  c.Field("interactable", &CanvasGroup::interactable);
  c.Field("blocksRaycasts", &CanvasGroup::blocksRaycasts);
  c.Field("ignoreParentGroups", &CanvasGroup::ignoreParentGroups);
  c.Method("SetAlpha", &CanvasGroup::SetAlpha);
  c.Method("SetInteractable", &CanvasGroup::SetInteractable);
  c.Method("SetBlocksRaycasts", &CanvasGroup::SetBlocksRaycasts);
}

// Empty because the class has no settings; having the component on the object is the whole effect.
void RectMask::Describe(ClassBuilder<RectMask>&) {}

void Mask::Describe(ClassBuilder<Mask>& c) { c.Field("showMaskGraphic", &Mask::showMaskGraphic); }

// The interactable field is stored without a refresh, and Awake and OnEnable then show it.
// SetInteractable refreshes at once, which suits calls made while the scene runs. The pressed and
// hovered flags are live state and have no key.
void Selectable::Describe(ClassBuilder<Selectable>& c) {
  c.Field("interactable", &Selectable::interactable);
  c.Field("transition", &Selectable::transition);
  c.Field("targetGraphic", &Selectable::targetGraphic);
  c.Field("normalColor", &Selectable::normalColor);
  c.Field("highlightedColor", &Selectable::highlightedColor);
  c.Field("pressedColor", &Selectable::pressedColor);
  c.Field("disabledColor", &Selectable::disabledColor);
  c.Field("pressedSprite", &Selectable::pressedSprite);
  c.Field("disabledSprite", &Selectable::disabledSprite);
  c.Method("SetInteractable", &Selectable::SetInteractable);
}

void Button::Describe(ClassBuilder<Button>& c) {
  c.Base<Selectable>();
  c.Field("onClick", &Button::onClick);
  // Press makes the same active and interactable checks as a click, so a binding cannot fire a
  // disabled button.
  c.Method("Press", &Button::Press);
}

void Toggle::Describe(ClassBuilder<Toggle>& c) {
  c.Base<Selectable>();
  // Loading a value must not fire onValueChanged, hence the setter without notification. With
  // "isOn": false, isOn_ turns false and ShowGraphic hides the graphic; if graphic is still null
  // at that point nothing is hidden, and Start calls ShowGraphic again.
  c.Property("isOn", &Toggle::SetIsOnWithoutNotify);
  c.Field("graphic", &Toggle::graphic);
  c.Field("onValueChanged", &Toggle::onValueChanged);
  // Calls by name do notify, but only on a change: SetIsOn(true) on a toggle that is already on
  // invokes nothing.
  c.Method("SetIsOn", &Toggle::SetIsOn);
}

// One key for each pointer event, and no methods, so nothing here can be called by name.
void EventTrigger::Describe(ClassBuilder<EventTrigger>& c) {
  c.Field("pointerDown", &EventTrigger::pointerDown);
  c.Field("pointerUp", &EventTrigger::pointerUp);
  c.Field("pointerClick", &EventTrigger::pointerClick);
  c.Field("beginDrag", &EventTrigger::beginDrag);
  c.Field("drag", &EventTrigger::drag);
  c.Field("endDrag", &EventTrigger::endDrag);
  c.Field("pointerEnter", &EventTrigger::pointerEnter);
  c.Field("pointerExit", &EventTrigger::pointerExit);
  c.Field("drop", &EventTrigger::drop);
}

void ScrollRect::Describe(ClassBuilder<ScrollRect>& c) {
  c.Field("content", &ScrollRect::content);
  c.Field("viewport", &ScrollRect::viewport);
  c.Field("horizontal", &ScrollRect::horizontal);
  c.Field("vertical", &ScrollRect::vertical);
  c.Field("movementType", &ScrollRect::movementType);
  c.Field("elasticity", &ScrollRect::elasticity);
  c.Field("inertia", &ScrollRect::inertia);
  c.Field("decelerationRate", &ScrollRect::decelerationRate);
  c.Field("onValueChanged", &ScrollRect::onValueChanged);
  // The scroll position has no key of its own; by name it is reached through these two setters,
  // one for each axis.
  c.Method("SetHorizontalNormalizedPosition", &ScrollRect::SetHorizontalNormalizedPosition);
  c.Method("SetVerticalNormalizedPosition", &ScrollRect::SetVerticalNormalizedPosition);
  c.Method("StopMovement", &ScrollRect::StopMovement);
}

void LayoutGroup::Describe(ClassBuilder<LayoutGroup>& c) {
  c.Field("spacing", &LayoutGroup::spacing);
  c.Field("padding", &LayoutGroup::padding);
  c.Field("childAlignment", &LayoutGroup::childAlignment);
}
// Adds no keys to those of LayoutGroup, and neither does the vertical class below, so a new shared
// setting belongs in LayoutGroup::Describe.
void HorizontalLayoutGroup::Describe(ClassBuilder<HorizontalLayoutGroup>& c) { c.Base<LayoutGroup>(); }
void VerticalLayoutGroup::Describe(ClassBuilder<VerticalLayoutGroup>& c) { c.Base<LayoutGroup>(); }

void ContentSizeFitter::Describe(ClassBuilder<ContentSizeFitter>& c) {
  c.Field("horizontalFit", &ContentSizeFitter::horizontalFit);
  c.Field("verticalFit", &ContentSizeFitter::verticalFit);
}

// A new UI class needs a line here as well as its Describe. Bases are listed before the classes
// built on them: Graphic before Image, Selectable before Button, LayoutGroup before its two
// directions.
void RegisterUiComponents() {
  RegisterComponent<RectTransform>();
  RegisterComponent<Canvas>();
  RegisterComponent<Graphic>();
  RegisterComponent<Image>();
  RegisterComponent<RawImage>();
  RegisterComponent<Text>();
  RegisterComponent<CanvasGroup>();
  RegisterComponent<RectMask>();
  RegisterComponent<Mask>();
  RegisterComponent<Selectable>();
  RegisterComponent<Button>();
  RegisterComponent<Toggle>();
  RegisterComponent<EventTrigger>();
  RegisterComponent<ScrollRect>();
  RegisterComponent<LayoutGroup>();
  RegisterComponent<HorizontalLayoutGroup>();
  RegisterComponent<VerticalLayoutGroup>();
  RegisterComponent<ContentSizeFitter>();
}

}  // namespace eng
