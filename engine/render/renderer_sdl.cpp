// Backend file: the SDL_Renderer device (window or offscreen software surface).
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "engine/core/log.h"
#include "engine/render/affine_blit.h"
#include "engine/render/render_device.h"

namespace eng {

static_assert(sizeof(DeviceVertex) == sizeof(SDL_Vertex));
static_assert(offsetof(DeviceVertex, r) == offsetof(SDL_Vertex, color));
static_assert(offsetof(DeviceVertex, u) == offsetof(SDL_Vertex, tex_coord));

namespace {

class SdlDevice;

// A texture's SDL copy. It belongs to one SDL_Renderer; when the device goes
// first it destroys the SDL texture and detaches, so the Texture never holds
// a dangling SDL pointer.
class SdlGpuTexture final : public GpuTexture {
 public:
  SdlGpuTexture(SdlDevice* device, SDL_Texture* tex, int w, int h) : device(device), tex(tex), w(w), h(h) {}
  ~SdlGpuTexture() override;
  const uint8_t* Pixels() const override { return device ? pixels : nullptr; }
  bool ReadBack(uint8_t* out) override;
  SdlDevice* device;
  SDL_Texture* tex;
  int w, h;
  // The software renderer's texture surface, RGBA top row first with pitch
  // w * 4: the one copy of a released picture's pixels (and the RGBA form of
  // an alpha-only one). nullptr on other renderers.
  const uint8_t* pixels = nullptr;
  FilterMode filter = FilterMode::Bilinear;
  // Every texel uploaded so far has alpha 255. Such a copy drawn untinted
  // needs no blending: the result is the same, and SDL's plain copy is faster.
  bool opaque = false;
  SDL_BlendMode blend = SDL_BLENDMODE_BLEND;  // the mode last set on tex
  uint64_t version = 0;                       // bumped by every upload
  // The picture with a colour and alpha modulation baked in (software device
  // only): SDL's software copy with a modulation takes a generic per-texel
  // path several times slower than its plain alpha blend. Valid while
  // tintedVersion == version and tintedMod is the modulation asked for.
  SDL_Texture* tinted = nullptr;
  uint64_t tintedVersion = 0;
  uint32_t tintedMod = 0;
};

// True when all alpha bytes of `rows` RGBA rows of `w` texels are 255.
bool RowsOpaque(const uint8_t* bytes, int w, int rows) {
  const size_t n = static_cast<size_t>(w) * rows;
  uint8_t all = 255;
  for (size_t i = 0; i < n; ++i) all &= bytes[4 * i + 3];
  return all == 255;
}

class SdlDevice final : public RenderDevice {
 public:
  SdlDevice(SDL_Window* window, SDL_Renderer* renderer, SDL_Surface* surface)
      : window_(window), renderer_(renderer), surface_(surface) {
    SDL_RendererInfo info;
    software_ = SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
  }
  ~SdlDevice() override {
    DropAllTextures();
    if (target_) SDL_DestroyTexture(target_);
    SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
    if (window_) SDL_DestroyWindow(window_);
  }

  int Width() const override { return target_ ? targetW_ : OutputWidth(); }
  int Height() const override { return target_ ? targetH_ : OutputHeight(); }
  int OutputWidth() const override {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    return w;
  }
  int OutputHeight() const override {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    return h;
  }

  void Resize(int w, int h) override {
    if (w < 1 || h < 1) {
      LOG_ERROR("Renderer: size " << w << "x" << h << " refused");
      return;
    }
    if (window_) {
      SDL_SetWindowSize(window_, w, h);
      return;
    }
    // Offscreen: a new surface needs a new software renderer, and every SDL
    // texture belonged to the old one.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_Renderer* r = s ? SDL_CreateSoftwareRenderer(s) : nullptr;
    if (!r) {
      LOG_ERROR("Renderer: cannot resize the offscreen surface to " << w << "x" << h << ": " << SDL_GetError());
      if (s) SDL_FreeSurface(s);
      return;
    }
    DropAllTextures();
    if (target_) SDL_DestroyTexture(target_);
    target_ = nullptr;
    SDL_DestroyRenderer(renderer_);
    SDL_FreeSurface(surface_);
    surface_ = s;
    renderer_ = r;
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  }

  void Fill(Color c, const DeviceRect* rect) override {
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, ColorChannelToByte(c.r), ColorChannelToByte(c.g), ColorChannelToByte(c.b),
                           ColorChannelToByte(c.a));
    if (rect) {
      SDL_Rect r{rect->x, rect->y, rect->w, rect->h};
      SDL_RenderFillRect(renderer_, &r);
    } else {
      SDL_RenderClear(renderer_);
    }
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  }

  void SetClip(const DeviceRect* rect) override {
    if (rect) {
      SDL_Rect r{rect->x, rect->y, rect->w, rect->h};
      SDL_RenderSetClipRect(renderer_, &r);
    } else {
      SDL_RenderSetClipRect(renderer_, nullptr);
    }
  }

  void DrawQuads(Texture* texture, const DeviceVertex* v, int quadCount) override {
    SDL_Texture* tex = texture ? Upload(*texture) : nullptr;
    if (texture && !tex) return;
    if (software_ && tex) {
      // SDL's software triangle filler maps texture coordinates 0..1 onto
      // texels 0..w-1, which shifts and drops a texel column; its copy path
      // is exact. Rectangular quads (any rotation, flips) go that way.
      for (int q = 0; q < quadCount; ++q)
        if (!CopyQuad(*texture, tex, v + 4 * q)) {
          SetBlend(*texture, SDL_BLENDMODE_BLEND);
          Geometry(tex, v + 4 * q, 1);
        }
      return;
    }
    if (software_ && !texture) {
      FillQuads(v, quadCount);
      return;
    }
    if (texture) SetBlend(*texture, SDL_BLENDMODE_BLEND);
    Geometry(tex, v, quadCount);
  }

  void Prepare(Texture& texture) override { Upload(texture); }

  bool IsOpaque(Texture& texture) override {
    auto* g = static_cast<SdlGpuTexture*>(texture.Gpu());
    return g && g->device == this && g->tex && g->opaque && texture.PendingUploadRows().Empty();
  }

  void Present() override {
    if (window_) SDL_RenderPresent(renderer_);
    else SDL_RenderFlush(renderer_);  // offscreen: the surface holds the frame now
  }

  bool ReadPixels(Texture& into) override {
    const int w = Width(), h = Height();
    if (into.Width() != w || into.Height() != h) into.Resize(w, h);
    // Straight into the texture's rows: both are top row first, RGBA bytes.
    if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, into.MutableTopDownBytes(), w * 4) != 0) {
      LOG_ERROR("Renderer: reading back " << w << "x" << h << " pixels failed: " << SDL_GetError());
      return false;
    }
    into.Apply();
    return true;
  }

  bool ReadPixels(int x, int y, Texture& into) override {
    SDL_Rect r{x, y, into.Width(), into.Height()};
    if (SDL_RenderReadPixels(renderer_, &r, SDL_PIXELFORMAT_RGBA32, into.MutableTopDownBytes(), r.w * 4) != 0) {
      LOG_ERROR("Renderer: reading back " << r.w << "x" << r.h << " pixels failed: " << SDL_GetError());
      return false;
    }
    into.Apply();
    return true;
  }

  bool PushTarget(int w, int h, bool keep) override {
    if (target_) {
      LOG_ERROR("Renderer: a render target is already in use; nested captures are refused");
      return false;
    }
    // A kept target of another size (or a push that does not keep) goes now:
    // at most one big target lives between captures.
    if (kept_ && (!keep || keptW_ != w || keptH_ != h)) ReleaseKeptTarget();
    if (kept_) {
      target_ = kept_;
      kept_ = nullptr;
    } else {
      target_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET, w, h);
    }
    if (!target_ || SDL_SetRenderTarget(renderer_, target_) != 0) {
      LOG_ERROR("Renderer: cannot make a " << w << "x" << h << " render target: " << SDL_GetError());
      if (target_) SDL_DestroyTexture(target_);
      target_ = nullptr;
      return false;
    }
    targetW_ = w;
    targetH_ = h;
    keepTarget_ = keep;
    if (keep) ++captureSerial_;
    return true;
  }

  void PopTarget() override {
    if (!target_) return;
    SDL_SetRenderTarget(renderer_, nullptr);
    if (keepTarget_) {
      // Its pixels are stale from here on: every capture fills it first.
      kept_ = target_;
      keptW_ = targetW_;
      keptH_ = targetH_;
      TrimCachedCopies();
    } else {
      SDL_DestroyTexture(target_);  // released at once: screenshots are rare, targets are big
    }
    target_ = nullptr;
  }

  bool KeptTarget(int& w, int& h) const override {
    if (!kept_) return false;
    w = keptW_;
    h = keptH_;
    return true;
  }

  void ReleaseCaptureCaches() override {
    ReleaseKeptTarget();
    for (CachedCopy& c : cachedCopies_)
      if (c.raster) SDL_DestroyTexture(c.raster);
    cachedCopies_.clear();
  }

  bool DrawCachedCopy(Texture& t, const DeviceVertex* v) override {
    // Only into a kept (capture) target: the rasters live from one capture
    // to the next.
    if (!software_ || !target_ || !keepTarget_) return false;
    if (v[0].r != 255 || v[0].g != 255 || v[0].b != 255 || v[0].a != 255) return false;
    SDL_Texture* tex = Upload(t);
    if (!tex) return false;
    auto* g = static_cast<SdlGpuTexture*>(t.Gpu());
    CopyGeometry c;
    if (!CopyGeometryOf(t, v, c)) return false;
    // SDL's software copy truncates the destination to whole pixels.
    const int dx = static_cast<int>(c.dst.x), dy = static_cast<int>(c.dst.y);
    const int dw = static_cast<int>(c.dst.w), dh = static_cast<int>(c.dst.h);
    if (dw <= 0 || dh <= 0) return false;
    if (c.straight) {
      // A 1:1 copy is already as cheap as it gets.
      if (dw == c.src.w && dh == c.src.h) return false;
      // A scaled copy cut by the clip or the target's edge samples the
      // picture from a clipped source rectangle: only whole ones are kept.
      SDL_Rect clip{0, 0, targetW_, targetH_};
      if (SDL_RenderIsClipEnabled(renderer_)) SDL_RenderGetClipRect(renderer_, &clip);
      if (dx < clip.x || dy < clip.y || dx + dw > clip.x + clip.w || dy + dh > clip.y + clip.h) return false;
    } else if (g->opaque) {
      // SDL rotates an opaque picture without blending (its mask path);
      // the cached raster would be blended. Left to DrawQuads.
      return false;
    }
    CachedCopy* hit = nullptr;
    for (CachedCopy& e : cachedCopies_)
      if (e.gpu == g && e.version == g->version && e.straight == c.straight && SDL_RectEquals(&e.src, &c.src) &&
          e.w == c.dst.w && e.h == c.dst.h && e.degrees == c.degrees && e.flip == c.flip) {
        hit = &e;
        break;
      }
    // A copy is baked the second capture in a row that draws it unchanged:
    // baking costs a little more than drawing, and a picture that has just
    // changed (new paint, a sticker being placed) is often captured once.
    if (!hit) {
      CachedCopy e;
      e.gpu = g;
      e.version = g->version;
      e.straight = c.straight;
      e.src = c.src;
      e.w = c.dst.w;
      e.h = c.dst.h;
      e.degrees = c.degrees;
      e.flip = c.flip;
      e.lastUse = captureSerial_;
      cachedCopies_.push_back(e);
      return false;
    }
    if (!hit->raster) {
      const bool seenBefore = hit->lastUse < captureSerial_;
      hit->lastUse = captureSerial_;
      if (!seenBefore || !BakeCopy(tex, t.Width(), t.Height(), c, *hit)) return false;
      if (c.straight && !g->opaque) CropToPicture(t, c, *hit);
    }
    hit->lastUse = captureSerial_;
    if (hit->cropW <= 0 || hit->cropH <= 0) return true;  // every texel transparent: blending changes nothing
    // The raster holds exactly what SDL would have blended in (outside the
    // rotated picture: zero alpha, which leaves the target as it is), drawn
    // with the blend mode the copy would have had.
    SDL_SetTextureBlendMode(hit->raster, c.straight && g->opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    const SDL_Rect from{hit->cropX, hit->cropY, hit->cropW, hit->cropH};
    const SDL_Rect at{dx - hit->ox + hit->cropX, dy - hit->oy + hit->cropY, hit->cropW, hit->cropH};
    SDL_RenderCopy(renderer_, hit->raster, &from, &at);
    return true;
  }

  int64_t TextureBytes() const override {
    int64_t n = 0;
    for (const SdlGpuTexture* g : live_) n += int64_t{g->w} * g->h * 4 * ((g->tex ? 1 : 0) + (g->tinted ? 1 : 0));
    for (const CachedCopy& c : cachedCopies_)
      if (c.raster) n += int64_t{c.rasterW} * c.rasterH * 4;
    n += int64_t{keptW_} * keptH_ * 4 + int64_t{scratchW_} * scratchH_ * 4;
    if (target_) n += int64_t{targetW_} * targetH_ * 4;
    return n;
  }

  // The copy's pixels read back through a render target (a renderer whose
  // textures are not in CPU memory), every texel copied 1:1 unblended.
  bool ReadBack(SdlGpuTexture& g, uint8_t* out) {
    if (g.pixels) {
      std::memcpy(out, g.pixels, static_cast<size_t>(g.w) * g.h * 4);
      return true;
    }
    if (!g.tex || !SDL_RenderTargetSupported(renderer_)) return false;
    SDL_Texture* rt = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET, g.w, g.h);
    if (!rt) return false;
    SDL_Rect clip{};
    const bool clipped = SDL_RenderIsClipEnabled(renderer_);
    if (clipped) SDL_RenderGetClipRect(renderer_, &clip);
    bool ok = SDL_SetRenderTarget(renderer_, rt) == 0;
    if (ok) {
      Uint8 r = 255, gg = 255, b = 255, a = 255;
      SDL_GetTextureColorMod(g.tex, &r, &gg, &b);
      SDL_GetTextureAlphaMod(g.tex, &a);
      SDL_SetTextureColorMod(g.tex, 255, 255, 255);
      SDL_SetTextureAlphaMod(g.tex, 255);
      SDL_SetTextureBlendMode(g.tex, SDL_BLENDMODE_NONE);
      ok = SDL_RenderCopy(renderer_, g.tex, nullptr, nullptr) == 0 &&
           SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, out, g.w * 4) == 0;
      SDL_SetTextureColorMod(g.tex, r, gg, b);
      SDL_SetTextureAlphaMod(g.tex, a);
      SDL_SetTextureBlendMode(g.tex, g.blend);
    }
    SDL_SetRenderTarget(renderer_, target_);
    if (clipped) SDL_RenderSetClipRect(renderer_, &clip);
    SDL_DestroyTexture(rt);
    return ok;
  }

  void TakeUploadStats(int& uploads, int& rows) override {
    uploads = uploads_;
    rows = uploadedRows_;
    uploads_ = uploadedRows_ = 0;
  }

  void Forget(SdlGpuTexture* g) {
    live_.erase(g);
    DropCachedCopiesOf(g);
  }

 private:
  // Whole-picture copies at least this large go through a baked tinted copy;
  // smaller ones (and atlas cells) are cheaper modulated by SDL directly.
  static constexpr int kMinTintedTexels = 64 * 64;

  // [SECTION] Capture support: kept target, cached scaled and rotated copies
  //
  // SDL's software renderer scales a picture into a fresh surface on every
  // scaled copy, and rotates it into another on every rotated one. A capture
  // draws the same few pictures each time, so the scaled or rotated raster
  // is made once, by SDL itself (the same call, without blending, into a
  // cleared target), and blended 1:1 afterwards: the same pixels for a
  // fraction of the work. A raster is kept while its picture (texture and
  // upload version), source part, destination size, angle and flip stay the
  // same, and dropped after a capture that did not draw it.

  // What CopyQuad sends SDL for a quad (the same arithmetic; the capture
  // tests compare a cached capture with an uncached one pixel for pixel).
  struct CopyGeometry {
    SDL_Rect src{};
    SDL_FRect dst{};
    double degrees = 0;
    SDL_RendererFlip flip = SDL_FLIP_NONE;
    bool straight = true;
  };
  static bool CopyGeometryOf(const Texture& t, const DeviceVertex* v, CopyGeometry& c) {
    const float ax = v[1].x - v[0].x, ay = v[1].y - v[0].y;
    const float bx = v[3].x - v[0].x, by = v[3].y - v[0].y;
    auto snap = [](float x) {
      const float r = std::round(x);
      return std::fabs(x - r) < 1e-2f ? r : x;
    };
    const float w = snap(std::sqrt(ax * ax + ay * ay)), h = snap(std::sqrt(bx * bx + by * by));
    if (w < 1e-4f || h < 1e-4f) return false;
    if (std::fabs(ax * bx + ay * by) > 1e-3f * w * h) return false;
    if (std::fabs(v[0].x + ax + bx - v[2].x) > 0.05f || std::fabs(v[0].y + ay + by - v[2].y) > 0.05f) return false;
    const float du = v[1].u - v[0].u, dv = v[0].v - v[3].v;
    const float exX = du >= 0 ? ax : -ax, exY = du >= 0 ? ay : -ay;
    const float eyX = dv >= 0 ? bx : -bx, eyY = dv >= 0 ? by : -by;
    const double angle = std::atan2(exY, exX);
    const float upX = static_cast<float>(std::sin(angle)), upY = static_cast<float>(-std::cos(angle));
    c.flip = eyX * upX + eyY * upY < 0 ? SDL_FLIP_VERTICAL : SDL_FLIP_NONE;
    const float u0 = std::min(v[0].u, v[1].u), u1 = std::max(v[0].u, v[1].u);
    const float t0 = std::min(v[0].v, v[3].v), t1 = std::max(v[0].v, v[3].v);
    c.src = {static_cast<int>(std::lround(u0 * t.Width())), static_cast<int>(std::lround(t0 * t.Height())), 0, 0};
    c.src.w = static_cast<int>(std::lround(u1 * t.Width())) - c.src.x;
    c.src.h = static_cast<int>(std::lround(t1 * t.Height())) - c.src.y;
    if (c.src.w <= 0 || c.src.h <= 0) return false;
    const float cx = (v[0].x + v[2].x) * 0.5f, cy = (v[0].y + v[2].y) * 0.5f;
    c.dst = {snap(cx - w * 0.5f), snap(cy - h * 0.5f), w, h};
    c.degrees = angle * (180.0 / 3.14159265358979323846);
    c.straight = c.flip == SDL_FLIP_NONE && std::fabs(c.degrees) < 1e-3;
    return true;
  }

  struct CachedCopy {
    const SdlGpuTexture* gpu = nullptr;
    uint64_t version = 0;
    bool straight = true;
    SDL_Rect src{};
    float w = 0, h = 0;  // destination size as the copy has it
    double degrees = 0;
    SDL_RendererFlip flip = SDL_FLIP_NONE;
    SDL_Texture* raster = nullptr;  // nullptr: seen once, not baked yet
    int rasterW = 0, rasterH = 0;
    int ox = 0, oy = 0;  // where the copy's whole-pixel origin sits in the raster
    // The part of the raster drawn: all of it, or (a blended scaled copy)
    // the bounds of the texels with alpha above 0 plus the filter's reach;
    // outside them every raster pixel has alpha 0, which blending ignores.
    int cropX = 0, cropY = 0, cropW = 0, cropH = 0;
    uint64_t lastUse = 0;
  };

  // Renders the copy with SDL's own call, unblended and unmodulated, into a
  // cleared raster big enough for its rotated bounds; the current target
  // and its clip come back afterwards.
  bool BakeCopy(SDL_Texture* tex, int srcW, int srcH, const CopyGeometry& c, CachedCopy& out) {
    const int dw = static_cast<int>(c.dst.w), dh = static_cast<int>(c.dst.h);
    int rw = dw, rh = dh, ox = 0, oy = 0;
    if (!c.straight) {
      // Rotated bounds plus a margin for SDL's rounding of the rotated size.
      const double a = c.degrees * (3.14159265358979323846 / 180.0);
      const double ca = std::fabs(std::cos(a)), sa = std::fabs(std::sin(a));
      const int bw = static_cast<int>(std::ceil(dw * ca + dh * sa)), bh = static_cast<int>(std::ceil(dw * sa + dh * ca));
      constexpr int kMargin = 4;
      rw = std::max(bw, dw) + 2 * kMargin;
      rh = std::max(bh, dh) + 2 * kMargin;
      ox = (rw - dw) / 2;
      oy = (rh - dh) / 2;
    }
    // The raster has the format of the surface SDL would blend, so that
    // blending it later runs the very blitter SDL's copy uses (their
    // roundings differ): a scaled copy blends a stretch in the picture's
    // format; a rotated one rotates the picture itself when it is drawn whole
    // at its own size, else a stretch SDL makes in ARGB8888.
    const bool wholeAtOwnSize = c.src.x == 0 && c.src.y == 0 && c.src.w == srcW && c.src.h == srcH && dw == srcW && dh == srcH;
    const Uint32 format = c.straight || wholeAtOwnSize ? SDL_PIXELFORMAT_RGBA32 : SDL_PIXELFORMAT_ARGB8888;
    SDL_Texture* raster = SDL_CreateTexture(renderer_, format, SDL_TEXTUREACCESS_TARGET, rw, rh);
    if (!raster) return false;
    SDL_Rect clip{};
    const bool clipped = SDL_RenderIsClipEnabled(renderer_);
    if (clipped) SDL_RenderGetClipRect(renderer_, &clip);
    bool ok = SDL_SetRenderTarget(renderer_, raster) == 0;
    if (ok) {
      SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
      SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
      SDL_RenderClear(renderer_);
      SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
      Uint8 r = 255, g = 255, b = 255, a = 255;
      SDL_BlendMode mode = SDL_BLENDMODE_BLEND;
      SDL_GetTextureColorMod(tex, &r, &g, &b);
      SDL_GetTextureAlphaMod(tex, &a);
      SDL_GetTextureBlendMode(tex, &mode);
      SDL_SetTextureColorMod(tex, 255, 255, 255);
      SDL_SetTextureAlphaMod(tex, 255);
      SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_NONE);
      // Whole-pixel origin (ox, oy): SDL truncates it as it truncates the
      // real one, and the rotation centre depends only on the size.
      const SDL_FRect dst{static_cast<float>(ox), static_cast<float>(oy), c.dst.w, c.dst.h};
      if (c.straight)
        ok = SDL_RenderCopyF(renderer_, tex, &c.src, &dst) == 0;
      else
        ok = SDL_RenderCopyExF(renderer_, tex, &c.src, &dst, c.degrees, nullptr, c.flip) == 0;
      SDL_RenderFlush(renderer_);
      SDL_SetTextureColorMod(tex, r, g, b);
      SDL_SetTextureAlphaMod(tex, a);
      SDL_SetTextureBlendMode(tex, mode);
    }
    SDL_SetRenderTarget(renderer_, target_);
    if (clipped) SDL_RenderSetClipRect(renderer_, &clip);
    if (!ok) {
      SDL_DestroyTexture(raster);
      return false;
    }
    out.raster = raster;
    out.rasterW = rw;
    out.rasterH = rh;
    out.cropX = out.cropY = 0;
    out.cropW = rw;
    out.cropH = rh;
    out.ox = ox;
    out.oy = oy;
    return true;
  }

  // Narrows a scaled raster to where its picture is not transparent (a
  // child's painting is mostly empty): the texels of `c.src` with alpha
  // above 0, mapped to raster pixels and widened by the bilinear filter's
  // reach (a texel and a bit, plus two pixels). Blending the rest would
  // change nothing.
  void CropToPicture(const Texture& t, const CopyGeometry& c, CachedCopy& e) {
    // A part reaching past the picture (texture coordinates beyond 0..1) is
    // cut by SDL; it keeps the whole raster.
    if (c.src.x < 0 || c.src.y < 0 || c.src.x + c.src.w > t.Width() || c.src.y + c.src.h > t.Height()) return;
    int x0 = c.src.w, y0 = c.src.h, x1 = -1, y1 = -1;
    const uint8_t* bytes = RgbaBytes(t);
    for (int y = 0; y < c.src.h; ++y) {
      const uint8_t* row = bytes + (static_cast<size_t>(c.src.y + y) * t.Width() + c.src.x) * 4;
      int first = -1, last = -1;
      for (int x = 0; x < c.src.w; ++x)
        if (row[4 * x + 3]) {
          if (first < 0) first = x;
          last = x;
        }
      if (first < 0) continue;
      y0 = std::min(y0, y);
      y1 = y;
      x0 = std::min(x0, first);
      x1 = std::max(x1, last);
    }
    if (x1 < 0) {
      e.cropW = e.cropH = 0;
      return;
    }
    const double sx = static_cast<double>(e.rasterW) / c.src.w, sy = static_cast<double>(e.rasterH) / c.src.h;
    const int mx = static_cast<int>(std::ceil(sx)) + 2, my = static_cast<int>(std::ceil(sy)) + 2;
    const int rx0 = std::max(0, static_cast<int>(std::floor(x0 * sx)) - mx);
    const int ry0 = std::max(0, static_cast<int>(std::floor(y0 * sy)) - my);
    const int rx1 = std::min(e.rasterW, static_cast<int>(std::ceil((x1 + 1) * sx)) + mx);
    const int ry1 = std::min(e.rasterH, static_cast<int>(std::ceil((y1 + 1) * sy)) + my);
    e.cropX = rx0;
    e.cropY = ry0;
    e.cropW = rx1 - rx0;
    e.cropH = ry1 - ry0;
  }

  // Rasters the capture that just ended did not draw go.
  void TrimCachedCopies() {
    std::erase_if(cachedCopies_, [this](const CachedCopy& c) {
      if (c.lastUse == captureSerial_) return false;
      if (c.raster) SDL_DestroyTexture(c.raster);
      return true;
    });
  }
  void DropCachedCopiesOf(const SdlGpuTexture* g) {
    std::erase_if(cachedCopies_, [g](const CachedCopy& c) {
      if (c.gpu != g) return false;
      if (c.raster) SDL_DestroyTexture(c.raster);
      return true;
    });
  }
  void ReleaseKeptTarget() {
    if (kept_) SDL_DestroyTexture(kept_);
    kept_ = nullptr;
    keptW_ = keptH_ = 0;
  }

  // The baked copy of uploaded `t` with the modulation applied the way SDL's
  // software blitter applies it (channel * mod / 255, truncated), drawn with
  // a plain alpha blend; nullptr when SDL cannot make it.
  SDL_Texture* Tinted(const Texture& t, uint8_t mr, uint8_t mg, uint8_t mb, uint8_t ma) {
    auto* g = static_cast<SdlGpuTexture*>(t.Gpu());
    const uint32_t mod = uint32_t{mr} << 24 | uint32_t{mg} << 16 | uint32_t{mb} << 8 | ma;
    if (g->tinted && g->tintedVersion == g->version && g->tintedMod == mod) return g->tinted;
    if (!g->tinted) {
      g->tinted = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, g->w, g->h);
      if (!g->tinted) return nullptr;
      SDL_SetTextureBlendMode(g->tinted, SDL_BLENDMODE_BLEND);
    }
    SDL_SetTextureScaleMode(g->tinted, g->filter == FilterMode::Point ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    // Written in place (a locked streaming texture): no scratch the size
    // of the picture stays behind.
    void* locked = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(g->tinted, nullptr, &locked, &pitch) != 0) return nullptr;
    const uint8_t* in = RgbaBytes(t);
    const unsigned m[4] = {mr, mg, mb, ma};
    const size_t rowBytes = static_cast<size_t>(g->w) * 4;
    for (int y = 0; y < g->h; ++y) {
      const uint8_t* src = in + y * rowBytes;
      uint8_t* out = static_cast<uint8_t*>(locked) + static_cast<size_t>(y) * pitch;
      for (size_t i = 0; i < rowBytes; i += 4)
        for (int c = 0; c < 4; ++c) out[i + c] = static_cast<uint8_t>(src[i + c] * m[c] / 255u);
    }
    SDL_UnlockTexture(g->tinted);
    g->tintedVersion = g->version;
    g->tintedMod = mod;
    return g->tinted;
  }

  // `t` has been uploaded to this device.
  static void SetBlend(const Texture& t, SDL_BlendMode mode) {
    auto* g = static_cast<SdlGpuTexture*>(t.Gpu());
    if (g->blend == mode) return;
    SDL_SetTextureBlendMode(g->tex, mode);
    g->blend = mode;
  }

  // Flat-coloured quads on the software device: an upright rectangle on
  // whole pixels is a blended rect fill (SDL's triangle filler walks a
  // full-screen dimming layer several times slower), ours on the offscreen
  // output; the rest, in runs that keep their order, go to Geometry.
  void FillQuads(const DeviceVertex* v, int quadCount) {
    int run = 0;  // quads before q not drawn yet
    for (int q = 0; q < quadCount; ++q) {
      SDL_Rect r;
      if (!WholePixelRect(v + 4 * q, r)) {
        ++run;
        continue;
      }
      if (run) Geometry(nullptr, v + 4 * (q - run), run);
      run = 0;
      const DeviceVertex& c = v[4 * q];
      if (DirectOutput()) {
        // SDL's blended fill of this pixel format converts every pixel
        // through its generic path (~10 ns a pixel); ours blends four at once.
        SDL_Rect clip{0, 0, surface_->w, surface_->h}, cut;
        if (SDL_RenderIsClipEnabled(renderer_)) {
          SDL_Rect set;
          SDL_RenderGetClipRect(renderer_, &set);
          if (!SDL_IntersectRect(&clip, &set, &clip)) continue;
        }
        if (!SDL_IntersectRect(&r, &clip, &cut)) continue;
        SDL_RenderFlush(renderer_);
        const uint8_t rgba[4] = {c.r, c.g, c.b, c.a};
        BlendFill(static_cast<uint8_t*>(surface_->pixels) + static_cast<size_t>(cut.y) * surface_->pitch +
                      static_cast<size_t>(cut.x) * 4,
                  surface_->pitch, cut.w, cut.h, rgba);
        continue;
      }
      SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
      SDL_RenderFillRect(renderer_, &r);
    }
    if (run) Geometry(nullptr, v + 4 * (quadCount - run), run);
  }

  // Drawing goes to our own offscreen surface, RGBA bytes we may write
  // directly (after flushing what SDL has queued).
  bool DirectOutput() const {
    return !target_ && surface_ && surface_->format->format == SDL_PIXELFORMAT_RGBA32 && !SDL_MUSTLOCK(surface_);
  }

  // True when the quad is an upright rectangle with every corner on a whole
  // pixel (within float round-off) and one colour: `r` is its pixels.
  static bool WholePixelRect(const DeviceVertex* v, SDL_Rect& r) {
    float x0 = v[0].x, x1 = v[0].x, y0 = v[0].y, y1 = v[0].y;
    for (int k = 1; k < 4; ++k) {
      x0 = std::min(x0, v[k].x);
      x1 = std::max(x1, v[k].x);
      y0 = std::min(y0, v[k].y);
      y1 = std::max(y1, v[k].y);
    }
    auto whole = [](float f) { return std::fabs(f - std::round(f)) < 1e-3f; };
    auto near = [](float a, float b) { return std::fabs(a - b) < 1e-3f; };
    for (int k = 0; k < 4; ++k) {
      if (!whole(v[k].x) || !whole(v[k].y)) return false;
      if (!(near(v[k].x, x0) || near(v[k].x, x1)) || !(near(v[k].y, y0) || near(v[k].y, y1))) return false;
      if (v[k].r != v[0].r || v[k].g != v[0].g || v[k].b != v[0].b || v[k].a != v[0].a) return false;
    }
    // Corners on the rectangle's sides only make a rectangle when they are
    // its four corners: two share each x and each y, diagonally opposite.
    if (!near(v[0].x, v[3].x) && !near(v[0].y, v[3].y)) return false;
    if (!near(v[2].x, v[1].x) && !near(v[2].y, v[1].y)) return false;
    if (near(v[0].x, v[2].x) || near(v[0].y, v[2].y)) return false;
    if (near(v[1].x, v[3].x) || near(v[1].y, v[3].y)) return false;  // a triangle sent as a quad
    r = {static_cast<int>(std::round(x0)), static_cast<int>(std::round(y0)), static_cast<int>(std::round(x1 - x0)),
         static_cast<int>(std::round(y1 - y0))};
    return r.w > 0 && r.h > 0;
  }

  // One geometry call for all quads: the batching SDL offers.
  void Geometry(SDL_Texture* tex, const DeviceVertex* v, int quadCount) {
    indices_.clear();
    for (int q = 0; q < quadCount; ++q)
      for (int k : {0, 1, 2, 0, 2, 3}) indices_.push_back(4 * q + k);
    SDL_RenderGeometry(renderer_, tex, reinterpret_cast<const SDL_Vertex*>(v), 4 * quadCount, indices_.data(),
                       static_cast<int>(indices_.size()));
  }

  // Draws a rectangular quad as a rotated, flipped copy. False for a skewed
  // quad (a non-uniform parent scale under a rotation), left to Geometry.
  bool CopyQuad(const Texture& t, SDL_Texture* tex, const DeviceVertex* v) {
    const float ax = v[1].x - v[0].x, ay = v[1].y - v[0].y;  // along the picture's u
    const float bx = v[3].x - v[0].x, by = v[3].y - v[0].y;  // along the picture's v
    // Sizes a hair off a whole pixel come from float round-off; SDL's software
    // copy truncates them and takes its slow scaling path for 63.9999 px.
    auto snap = [](float v) {
      const float r = std::round(v);
      return std::fabs(v - r) < 1e-2f ? r : v;
    };
    const float w = snap(std::sqrt(ax * ax + ay * ay)), h = snap(std::sqrt(bx * bx + by * by));
    if (w < 1e-4f || h < 1e-4f) return true;  // nothing to draw
    // A rectangle: perpendicular sides and the fourth corner where they meet
    // (a triangle sent as a quad with v3 == v2 is not one).
    if (std::fabs(ax * bx + ay * by) > 1e-3f * w * h) return false;
    if (std::fabs(v[0].x + ax + bx - v[2].x) > 0.05f || std::fabs(v[0].y + ay + by - v[2].y) > 0.05f) return false;
    const float du = v[1].u - v[0].u, dv = v[0].v - v[3].v;  // dv > 0: picture up is v[3]
    // Picture x axis: where u grows; picture up: where v (bottom-up) grows.
    const float exX = du >= 0 ? ax : -ax, exY = du >= 0 ? ay : -ay;
    const float eyX = dv >= 0 ? bx : -bx, eyY = dv >= 0 ? by : -by;
    const double angle = std::atan2(exY, exX);
    // SDL's unflipped "up" after rotating clockwise by angle, in y-down pixels.
    const float upX = static_cast<float>(std::sin(angle)), upY = static_cast<float>(-std::cos(angle));
    const SDL_RendererFlip flip = eyX * upX + eyY * upY < 0 ? SDL_FLIP_VERTICAL : SDL_FLIP_NONE;
    const float u0 = std::min(v[0].u, v[1].u), u1 = std::max(v[0].u, v[1].u);
    const float t0 = std::min(v[0].v, v[3].v), t1 = std::max(v[0].v, v[3].v);  // SDL v: top-down
    SDL_Rect src{static_cast<int>(std::lround(u0 * t.Width())), static_cast<int>(std::lround(t0 * t.Height())), 0, 0};
    src.w = static_cast<int>(std::lround(u1 * t.Width())) - src.x;
    src.h = static_cast<int>(std::lround(t1 * t.Height())) - src.y;
    if (src.w <= 0 || src.h <= 0) return true;
    const float cx = (v[0].x + v[2].x) * 0.5f, cy = (v[0].y + v[2].y) * 0.5f;
    SDL_FRect dst{snap(cx - w * 0.5f), snap(cy - h * 0.5f), w, h};
    const double degrees = angle * (180.0 / 3.14159265358979323846);
    // The plain copy skips the software renderer's rotation surface.
    const bool straight = flip == SDL_FLIP_NONE && std::fabs(degrees) < 1e-3;
    // SDL's software renderer rotates through a temporary surface on every
    // call and scales a blended copy through its generic per-texel blitter:
    // both go through our own sampler instead, on the output (captures into
    // a render target are rare and keep SDL's pixels). Point-filtered
    // scaling is SDL's quick nearest-texel stretch and stays, and so do
    // quarter turns and flips, which SDL moves texels for without sampling.
    // SDL truncates the size; a block that fits the truncated rect is
    // copied 1:1.
    const bool scaled = static_cast<int>(w) != src.w || static_cast<int>(h) != src.h;
    const double quarters = degrees / 90.0;
    const bool quarterTurn = std::fabs(quarters - std::round(quarters)) < 1e-6;
    const bool ours = (!straight && !quarterTurn) || (straight && scaled && t.Filter() == FilterMode::Bilinear);
    if (software_ && !target_ && ours && AffineCopyQuad(t, v, src, dst, degrees, flip)) return true;
    const uint8_t mr = v[0].r, mg = v[0].g, mb = v[0].b, ma = v[0].a;
    const bool modulated = mr != 255 || mg != 255 || mb != 255 || ma != 255;
    // A 1:1 copy on the output: SDL blends this pixel format through its
    // generic per-pixel path (a faded full-screen picture ~4 ms); ours blends
    // four pixels at a time. An opaque unmodulated one is copied row by row:
    // SDL's block copy writes around the cache (non-temporal stores), so
    // everything drawn over a full-screen background read it back from
    // memory.
    if (software_ && !target_ && straight && !scaled &&
        BlendCopyQuad(t, src, dst, v, !modulated && static_cast<const SdlGpuTexture*>(t.Gpu())->opaque))
      return true;
    if (software_ && modulated && src.x == 0 && src.y == 0 && src.w == t.Width() && src.h == t.Height() &&
        t.Width() * t.Height() >= kMinTintedTexels) {
      if (SDL_Texture* baked = Tinted(t, mr, mg, mb, ma)) {
        if (straight)
          SDL_RenderCopyF(renderer_, baked, &src, &dst);
        else
          SDL_RenderCopyExF(renderer_, baked, &src, &dst, degrees, nullptr, flip);
        return true;
      }
    }
    SDL_SetTextureColorMod(tex, mr, mg, mb);
    SDL_SetTextureAlphaMod(tex, ma);
    const bool plain = static_cast<const SdlGpuTexture*>(t.Gpu())->opaque && v[0].a == 255 && v[0].r == 255 &&
                       v[0].g == 255 && v[0].b == 255;
    SetBlend(t, plain ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    if (straight)
      SDL_RenderCopyF(renderer_, tex, &src, &dst);
    else
      SDL_RenderCopyExF(renderer_, tex, &src, &dst, degrees, nullptr, flip);
    return true;
  }

  // Blends block `src` of `t` 1:1 where SDL's copy would put it (the
  // destination's corner truncated to whole pixels), under the quad's
  // modulation, onto the offscreen output. False when the output is not our
  // own RGBA surface.
  bool BlendCopyQuad(const Texture& t, const SDL_Rect& src, const SDL_FRect& dst, const DeviceVertex* v,
                     bool opaqueCopy) {
    if (!DirectOutput()) return false;
    int x0 = static_cast<int>(dst.x), y0 = static_cast<int>(dst.y);
    int x1 = x0 + src.w, y1 = y0 + src.h;
    int cx0 = 0, cy0 = 0, cx1 = Width(), cy1 = Height();
    if (SDL_RenderIsClipEnabled(renderer_)) {
      SDL_Rect r;
      SDL_RenderGetClipRect(renderer_, &r);
      cx0 = std::max(cx0, r.x);
      cy0 = std::max(cy0, r.y);
      cx1 = std::min(cx1, r.x + r.w);
      cy1 = std::min(cy1, r.y + r.h);
    }
    const int sx = src.x + std::max(0, cx0 - x0), sy = src.y + std::max(0, cy0 - y0);
    x0 = std::max(x0, cx0);
    y0 = std::max(y0, cy0);
    x1 = std::min(x1, cx1);
    y1 = std::min(y1, cy1);
    if (x0 >= x1 || y0 >= y1) return true;
    SDL_RenderFlush(renderer_);  // what SDL queued before lands first
    const PixelBlock block{RgbaBytes(t), t.Width(), t.Height(), t.Width() * 4};
    const uint8_t mod[4] = {v[0].r, v[0].g, v[0].b, v[0].a};
    auto* px = static_cast<uint8_t*>(surface_->pixels) + static_cast<size_t>(y0) * surface_->pitch +
               static_cast<size_t>(x0) * 4;
    if (opaqueCopy) {
      for (int row = 0; row < y1 - y0; ++row)
        std::memcpy(px + static_cast<size_t>(row) * surface_->pitch,
                    block.bytes + static_cast<size_t>(sy + row) * block.stride + static_cast<size_t>(sx) * 4,
                    static_cast<size_t>(x1 - x0) * 4);
      return true;
    }
    BlendCopy(block, sx, sy, x1 - x0, y1 - y0, mod, px, surface_->pitch);
    return true;
  }

  // Draws block `src` of `t` where SDL's software copy would put it (the
  // destination truncated to whole pixels, turned clockwise by `degrees`
  // about its centre, mirrored top to bottom by `flip`) through
  // RasterizeAffine: blended straight onto the offscreen output, or sampled
  // into a scratch texture and blended 1:1, the way SDL blends an unscaled
  // copy. Placing it
  // as SDL does keeps a picture from jumping by a pixel when it starts or
  // stops turning. False when the scratch texture cannot be had (SDL's own
  // path draws it then).
  bool AffineCopyQuad(const Texture& t, const DeviceVertex* v, const SDL_Rect& src, const SDL_FRect& dst,
                      double degrees, SDL_RendererFlip flip) {
    // SDL truncates the rect, and turns it about the whole pixel at half its
    // float size (truncated) from its corner.
    const int ix = static_cast<int>(dst.x), iy = static_cast<int>(dst.y);
    const int iw = static_cast<int>(dst.w), ih = static_cast<int>(dst.h);
    if (iw <= 0 || ih <= 0) return true;
    const double rad = degrees * (3.14159265358979323846 / 180.0), cs = std::cos(rad), sn = std::sin(rad);
    const double cx = ix + iw * 0.5, cy = iy + ih * 0.5;
    const double kx = static_cast<double>(iw) / src.w;
    const double ky = (flip == SDL_FLIP_VERTICAL ? -1.0 : 1.0) * ih / src.h;
    // The block's top-left texel corner before turning: the rect's top-left,
    // or its bottom-left when mirrored.
    const double lx = ix - cx, ly = (flip == SDL_FLIP_VERTICAL ? iy + ih : iy) - cy;
    // A part reaching past the picture (texture coordinates beyond 0..1):
    // SDL cuts it to the picture.
    if (src.x < 0 || src.y < 0 || src.x + src.w > t.Width() || src.y + src.h > t.Height()) return false;
    AffineCopy c;
    c.srcX = src.x;
    c.srcY = src.y;
    c.srcW = src.w;
    c.srcH = src.h;
    c.axisXx = static_cast<float>(cs * kx);
    c.axisXy = static_cast<float>(sn * kx);
    c.axisYx = static_cast<float>(-sn * ky);
    c.axisYy = static_cast<float>(cs * ky);
    c.originX = static_cast<float>(cx + cs * lx - sn * ly);
    c.originY = static_cast<float>(cy + sn * lx + cs * ly);
    c.mod[0] = v[0].r;
    c.mod[1] = v[0].g;
    c.mod[2] = v[0].b;
    c.mod[3] = v[0].a;
    c.bilinear = t.Filter() == FilterMode::Bilinear;
    c.clampEdges = degrees == 0.0 && flip == SDL_FLIP_NONE;  // upright: SDL's stretch clamps its edges
    BlitRect clip{0, 0, Width(), Height()};
    if (SDL_RenderIsClipEnabled(renderer_)) {
      SDL_Rect r;
      SDL_RenderGetClipRect(renderer_, &r);
      const int x0 = std::max(clip.x, r.x), y0 = std::max(clip.y, r.y);
      const int x1 = std::min(clip.x + clip.w, r.x + r.w), y1 = std::min(clip.y + clip.h, r.y + r.h);
      clip = {x0, y0, x1 - x0, y1 - y0};
    }
    const BlitRect area = AffineBounds(c, clip);
    if (area.Empty()) return true;
    const PixelBlock block{RgbaBytes(t), t.Width(), t.Height(), t.Width() * 4};
    if (DirectOutput()) {
      // The offscreen output is our own surface: blend straight onto it once
      // SDL has drawn what it queued before.
      SDL_RenderFlush(renderer_);
      auto* px = static_cast<uint8_t*>(surface_->pixels) + static_cast<size_t>(area.y) * surface_->pitch +
                 static_cast<size_t>(area.x) * 4;
      RasterizeAffine(block, c, area, px, surface_->pitch, /*over=*/true);
      return true;
    }
    if (!scratch_ || scratchW_ < area.w || scratchH_ < area.h) {
      const int w = std::max(area.w, scratchW_), h = std::max(area.h, scratchH_);
      SDL_Texture* s = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, w, h);
      if (!s) return false;
      if (scratch_) SDL_DestroyTexture(scratch_);
      scratch_ = s;
      scratchW_ = w;
      scratchH_ = h;
      SDL_SetTextureBlendMode(scratch_, SDL_BLENDMODE_BLEND);
    }
    SDL_Rect layer{0, 0, area.w, area.h};
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(scratch_, &layer, &pixels, &pitch) != 0) return false;
    RasterizeAffine(block, c, area, static_cast<uint8_t*>(pixels), pitch);
    SDL_UnlockTexture(scratch_);
    const SDL_Rect to{area.x, area.y, area.w, area.h};
    SDL_RenderCopy(renderer_, scratch_, &layer, &to);
    return true;
  }

  // The pixels of uploaded `t` as RGBA rows, top row first, pitch
  // Width() * 4: the software texture surface (the same bytes as the CPU
  // copy, and the only ones once that is released), else the CPU copy.
  static const uint8_t* RgbaBytes(const Texture& t) {
    auto* g = static_cast<const SdlGpuTexture*>(t.Gpu());
    return g && g->pixels ? g->pixels : t.TopDownBytes();
  }

  // Sends rows [top, top + rows) (counted from the top) of `t` to `tex`;
  // an alpha-only texture goes as white RGBA with its alpha. Returns the
  // RGBA bytes sent, for the opacity scan.
  const uint8_t* UpdateRows(SDL_Texture* tex, const Texture& t, int top, int rows) {
    const SDL_Rect r{0, top, t.Width(), rows};
    const size_t rowPixels = static_cast<size_t>(t.Width());
    const uint8_t* src = t.TopDownBytes() + static_cast<size_t>(top) * rowPixels * t.BytesPerPixel();
    if (t.Format() == TextureFormat::Alpha8) {
      expand_.resize(rowPixels * rows * 4);
      for (size_t i = 0; i < rowPixels * rows; ++i) {
        expand_[4 * i] = expand_[4 * i + 1] = expand_[4 * i + 2] = 255;
        expand_[4 * i + 3] = src[i];
      }
      src = expand_.data();
    }
    SDL_UpdateTexture(tex, &r, src, t.Width() * 4);
    return src;
  }
  // The alpha-only scratch of a whole page goes after its first upload;
  // the glyph rows added later are small.
  void TrimExpand() {
    if (expand_.capacity() > (size_t{256} << 10)) std::vector<uint8_t>().swap(expand_);
  }

  // Makes or refreshes the SDL copy; only rows handed over by Apply() since
  // the last upload are sent. A releasable picture gives up its CPU copy
  // once all of it is here and can be had back (see Texture).
  SDL_Texture* Upload(Texture& t) {
    auto* g = static_cast<SdlGpuTexture*>(t.Gpu());
    if (!g || g->device != this || g->w != t.Width() || g->h != t.Height() || !g->tex) {
      // A picture nobody writes is a static texture off the software
      // renderer: SDL's GL renderers keep a CPU buffer for every streaming
      // one. The software renderer's streaming texture is its surface alone,
      // and locking it gives that surface's pixels.
      const int access = !software_ && t.Releasable() ? SDL_TEXTUREACCESS_STATIC : SDL_TEXTUREACCESS_STREAMING;
      SDL_Texture* tex = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, access, t.Width(), t.Height());
      if (!tex) {
        LOG_ERROR("Renderer: cannot make a " << t.Width() << "x" << t.Height() << " texture: " << SDL_GetError());
        return nullptr;
      }
      SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
      auto fresh = std::make_unique<SdlGpuTexture>(this, tex, t.Width(), t.Height());
      fresh->filter = t.Filter();
      SDL_SetTextureScaleMode(tex, t.Filter() == FilterMode::Point ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
      g = fresh.get();
      live_.insert(g);
      t.SetGpu(std::move(fresh));  // brings a copy released to another device back first
      if (software_) {
        void* px = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(tex, nullptr, &px, &pitch) == 0) {
          if (pitch == t.Width() * 4) g->pixels = static_cast<const uint8_t*>(px);
          SDL_UnlockTexture(tex);
        }
      }
      const uint8_t* sent = UpdateRows(tex, t, 0, t.Height());
      g->opaque = RowsOpaque(sent, t.Width(), t.Height());
      TrimExpand();
      ++g->version;
      t.TakePendingUpload();
      ++uploads_;
      uploadedRows_ += t.Height();
      MaybeRelease(t, *g);
      return tex;
    }
    if (g->filter != t.Filter()) {
      g->filter = t.Filter();
      SDL_SetTextureScaleMode(g->tex, t.Filter() == FilterMode::Point ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    }
    RowRange rows = t.TakePendingUpload();
    if (!rows.Empty()) {
      // Rows are counted from the bottom; SDL's from the top.
      const int top = t.Height() - rows.end;
      const uint8_t* sent = UpdateRows(g->tex, t, top, rows.end - rows.begin);
      // A partial update can only lose opacity here; regaining it would need
      // the whole picture scanned, and staying "not opaque" is always safe.
      if (g->opaque) g->opaque = RowsOpaque(sent, t.Width(), rows.end - rows.begin);
      TrimExpand();
      ++g->version;
      ++uploads_;
      uploadedRows_ += rows.end - rows.begin;
      MaybeRelease(t, *g);
    }
    return g->tex;
  }

  void MaybeRelease(Texture& t, const SdlGpuTexture& g) {
    if (!t.Releasable() || t.Format() != TextureFormat::Rgba8) return;
    if (g.pixels || SDL_RenderTargetSupported(renderer_)) t.ReleaseCpuCopy();
  }

  void DropAllTextures() {
    ReleaseCaptureCaches();
    if (scratch_) SDL_DestroyTexture(scratch_);
    scratch_ = nullptr;
    scratchW_ = scratchH_ = 0;
    // A released picture's pixels come back to its CPU copy before the
    // only other copy goes (one at a time: the memory in use stays flat).
    for (SdlGpuTexture* g : live_) {
      if (g->owner) g->owner->RestoreCpuCopy();
      g->pixels = nullptr;
      if (g->tex) SDL_DestroyTexture(g->tex);
      if (g->tinted) SDL_DestroyTexture(g->tinted);
      g->tex = g->tinted = nullptr;
      g->device = nullptr;
    }
    live_.clear();
  }

  SDL_Window* window_;
  SDL_Renderer* renderer_;
  SDL_Surface* surface_;
  SDL_Texture* target_ = nullptr;
  int targetW_ = 0, targetH_ = 0;
  bool keepTarget_ = false;          // the current target stays after PopTarget
  SDL_Texture* kept_ = nullptr;      // the last kept target, between captures
  int keptW_ = 0, keptH_ = 0;
  uint64_t captureSerial_ = 0;       // bumped by every push of a kept target
  std::vector<CachedCopy> cachedCopies_;
  std::unordered_set<SdlGpuTexture*> live_;
  std::vector<int> indices_;
  std::vector<uint8_t> expand_;     // scratch for UpdateRows: alpha-only rows as RGBA
  SDL_Texture* scratch_ = nullptr;  // AffineCopyQuad's layer, grown to the largest asked
  int scratchW_ = 0, scratchH_ = 0;
  bool software_ = false;
  int uploads_ = 0, uploadedRows_ = 0;
};

bool SdlGpuTexture::ReadBack(uint8_t* out) { return device && device->ReadBack(*this, out); }

SdlGpuTexture::~SdlGpuTexture() {
  if (device) {
    device->Forget(this);
    if (tex) SDL_DestroyTexture(tex);
    if (tinted) SDL_DestroyTexture(tinted);
  }
}

}  // namespace

std::unique_ptr<RenderDevice> CreateSdlWindowDevice(int w, int h, const char* title, bool vsync, bool software) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    LOG_ERROR("Renderer: cannot start SDL video: " << SDL_GetError());
    return nullptr;
  }
  SDL_Window* win = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                     SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!win) {
    LOG_ERROR("Renderer: cannot open a " << w << "x" << h << " window: " << SDL_GetError());
    return nullptr;
  }
  Uint32 flags = (software ? SDL_RENDERER_SOFTWARE : SDL_RENDERER_ACCELERATED) | SDL_RENDERER_TARGETTEXTURE;
  if (vsync) flags |= SDL_RENDERER_PRESENTVSYNC;
  SDL_Renderer* r = SDL_CreateRenderer(win, -1, flags);
  if (!r && !software) r = SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE);  // no GPU: still a picture
  if (!r) {
    LOG_ERROR("Renderer: cannot create an SDL renderer: " << SDL_GetError());
    SDL_DestroyWindow(win);
    return nullptr;
  }
  SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
  return std::make_unique<SdlDevice>(win, r, nullptr);
}

std::unique_ptr<RenderDevice> CreateSdlOffscreenDevice(int w, int h) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  SDL_Renderer* r = s ? SDL_CreateSoftwareRenderer(s) : nullptr;
  if (!r) {
    LOG_ERROR("Renderer: cannot create a " << w << "x" << h << " offscreen surface: " << SDL_GetError());
    if (s) SDL_FreeSurface(s);
    return nullptr;
  }
  SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
  return std::make_unique<SdlDevice>(nullptr, r, s);
}

}  // namespace eng
