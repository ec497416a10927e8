#pragma once
// Drawing the UI through the renderer: a draw source that turns the UI's
// draw list (draw_list.h) into the renderer's quads on the "UI" sorting
// layer, canvas after canvas in draw order.
//
// Clipping: RectMask (and the bounds of a sprite Mask) clip axis-aligned
// quads exactly on the CPU; rotated quads are kept whole when they touch the
// clip rect. Sprite-shaped mask alpha is not drawn by the renderer yet
// (children show inside the mask's bounds); hit tests honour the alpha.
namespace eng {
class Renderer;
namespace ui {
// Adds the UI to the renderer's draws (InstallUi does it when a renderer
// already exists). Detaches itself when the renderer goes.
void AttachToRenderer(Renderer& renderer);
void DetachFromRenderer();
}  // namespace ui
}  // namespace eng
