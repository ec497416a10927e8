#pragma once
// Private to the render backend files: one-time SDL_image set-up.
namespace eng {
// Initialises SDL_image's PNG and SVG loaders once per process.
void EnsureSdlImage();
}  // namespace eng
