#pragma once
// Registers the painting facility's components (TouchPaint, and PaintDemo of
// the paint demo scene) with the class registry so scene files can name
// them. Call once at start-up; safe to call again. TouchPaint reads the UI's
// per-frame input, so ui::InstallUi must run for the pointer to paint.
namespace eng {
void RegisterPaintComponents();
}  // namespace eng
