#pragma once
// Drawing the UI through the renderer: a draw source that turns the UI's
// draw list (draw_list.h) into the renderer's quads on the "UI" sorting
// layer, canvas after canvas in draw order.
//
// Clipping: RectMask clips axis-aligned quads exactly on the CPU; rotated
// quads are kept whole when they touch the clip rect. The renderer has no
// masks, so an element under a sprite-shaped Mask is rasterised on the CPU
// with the mask's alpha into a texture of its screen bounds (kept between
// frames) and drawn as one quad.
namespace eng {
class Renderer;
namespace ui {
// Adds the UI to the renderer's draws (InstallUi does it when a renderer
// already exists). Detaches itself when the renderer goes.
void AttachToRenderer(Renderer& renderer);
void DetachFromRenderer();
}  // namespace ui
}  // namespace eng
