// Backend file: SDL_image set-up shared by the PNG and SVG loaders.
#include "engine/render/sdl_util.h"

#include <SDL_image.h>

namespace eng {
void EnsureSdlImage() {
  static const bool done = [] {
    IMG_Init(IMG_INIT_PNG);  // SVG needs no init; PNG works without it too, this only preloads
    return true;
  }();
  (void)done;
}
}  // namespace eng
