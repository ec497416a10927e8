#pragma once
// Private to engine/render: the seam between the renderer and its backend.
// Device coordinates are output pixels with (0, 0) at the top-left, as SDL
// has them; the renderer converts from its bottom-left screen space.
#include <cstdint>
#include <memory>

#include "engine/core/math.h"
#include "engine/render/texture.h"

namespace eng {

// Matches SDL_Vertex's layout; the SDL backend asserts it.
struct DeviceVertex {
  float x, y;
  uint8_t r, g, b, a;
  float u, v;  // v = 0 at the texture's top row
};

struct DeviceRect {
  int x = 0, y = 0, w = 0, h = 0;  // top-left origin
};

class RenderDevice {
 public:
  virtual ~RenderDevice() = default;
  // Size of the current target (the output, or a pushed render target).
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual int OutputWidth() const = 0;
  virtual int OutputHeight() const = 0;
  virtual void Resize(int w, int h) = 0;
  // Fills the rectangle (nullptr: everything) of the current target.
  virtual void Fill(Color c, const DeviceRect* rect) = 0;
  // Restricts drawing to the rectangle (nullptr: no restriction).
  virtual void SetClip(const DeviceRect* rect) = 0;
  // Quads sharing `texture` (nullptr: vertex colours only), four vertices
  // each (bottom-left, bottom-right, top-right, top-left of the picture, one
  // colour per quad), straight alpha blending. Uploads the texture's pending
  // rows first.
  virtual void DrawQuads(Texture* texture, const DeviceVertex* v, int quadCount) = 0;
  virtual void Present() = 0;
  // Makes the texture's device copy now (what DrawQuads would do first).
  virtual void Prepare(Texture& /*texture*/) {}
  // True when every texel of the texture's device copy has alpha 255 (known
  // once it has been uploaded; Prepare uploads it). False when unknown.
  virtual bool IsOpaque(Texture& /*texture*/) { return false; }
  // Reads the whole current target into `into` (resized to fit), top row
  // of the target at the texture's top.
  virtual bool ReadPixels(Texture& into) = 0;
  // Reads the block (x, y) .. (x + into's size) of the current target,
  // top-left origin, into `into`.
  virtual bool ReadPixels(int x, int y, Texture& into) = 0;
  // Makes a w x h render target current; PopTarget returns to the output.
  // Without `keep` PopTarget releases it; with `keep` it stays for the next
  // kept push of the same size (any other push releases it first), so at
  // most one target lives between captures. Its pixels are stale then:
  // whoever pushes it fills it.
  virtual bool PushTarget(int w, int h, bool keep = false) = 0;
  virtual void PopTarget() = 0;
  // Capture support. Draws one untinted quad into a kept target as
  // DrawQuads would, from a raster of the picture already scaled or rotated
  // to the quad's pixels, made by the second capture in a row that draws
  // the quad unchanged and kept while the picture, its part, size, angle and
  // flip stay the same (a raster the last capture did not draw is released
  // at its PopTarget). False when there is no raster (yet): the caller draws
  // the quad with DrawQuads.
  virtual bool DrawCachedCopy(Texture& /*texture*/, const DeviceVertex* /*quad*/) { return false; }
  // Releases the kept target and every cached raster.
  virtual void ReleaseCaptureCaches() {}
  // The size of the target kept between captures; false when none is.
  virtual bool KeptTarget(int& /*w*/, int& /*h*/) const { return false; }
  // Upload counters since the last call.
  virtual void TakeUploadStats(int& uploads, int& rows) = 0;
  // Bytes of the device's own copies of textures (and its targets), for
  // --stats; 0 when the device does not know.
  virtual int64_t TextureBytes() const { return 0; }
};

// The SDL backend (renderer_sdl.cpp). nullptr after one error line.
std::unique_ptr<RenderDevice> CreateSdlWindowDevice(int w, int h, const char* title, bool vsync, bool software);
std::unique_ptr<RenderDevice> CreateSdlOffscreenDevice(int w, int h);

}  // namespace eng
