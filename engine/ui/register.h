#pragma once
// Registers every UI component class with the class registry (scene files
// name them): RectTransform, Canvas, Image, RawImage, Text, Button, Toggle,
// CanvasGroup, RectMask, Mask, EventTrigger, ScrollRect,
// HorizontalLayoutGroup, VerticalLayoutGroup, ContentSizeFitter.
// Safe to call more than once. Then call ui::InstallUi(engine)
// (event_system.h) for the frame hooks.
namespace eng {
void RegisterUiComponents();
}  // namespace eng
