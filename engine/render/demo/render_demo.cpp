/*
 * Two behaviours create a square texture in Awake and hand it to a sprite on their own object,
 * adding a SpriteRenderer when there is none; from then on they change only the texture's
 * contents. One turns elapsed game time into whole painted rows, the other refreshes its picture
 * from a camera on a real-time countdown. The third just rotates its object. Update relies on the
 * texture made in Awake, whose size is not revisited if the fields change later.
 */
#include "engine/render/demo/render_demo.h"

#include <vector>

#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/log.h"

namespace eng {

// [SECTION] RowPainter

void RowPainter::Describe(ClassBuilder<RowPainter>& c) {
  c.Field("pixels", &RowPainter::pixels);
  c.Field("worldSize", &RowPainter::worldSize);
  c.Field("rowsPerSecond", &RowPainter::rowsPerSecond);
  c.Field("from", &RowPainter::from);
  c.Field("to", &RowPainter::to);
}

void RowPainter::Awake() {
  texture_ = Texture::Create(pixels, pixels, FilterMode::Point);
  texture_->Fill({1, 1, 1, 0.35f});
  texture_->Apply();
  SpriteRenderer* sr = GetComponent<SpriteRenderer>();
  if (!sr) sr = gameObject()->AddComponent<SpriteRenderer>();
  // The last argument is texels per world unit: 64 / 1.6 gives 40. A zero or negative worldSize
  // counts as 1, avoiding a division by zero.
  sr->sprite = Sprite::Create(texture_, {}, {0.5f, 0.5f}, pixels / (worldSize > 0 ? worldSize : 1.0f));
}

void RowPainter::Update() {
  // The fraction of a row left over is kept, so speed doesn't depend on frame rate: at 24 rows a
  // second, a 0.1 s frame adds 2.4, painting two rows and carrying 0.4.
  carry_ += Time().deltaTime * rowsPerSecond;
  while (carry_ >= 1.0f) {
    carry_ -= 1.0f;
    PaintRow();
  }
}

void RowPainter::PaintRow() {
  const int w = texture_->Width(), h = texture_->Height();
  // A diagonal gradient whose direction alternates per pass, with stripes,
  // so every new row is visibly different from the one under it.
  std::vector<Color> row(w);
  const bool flip = pass_ % 2 == 1;
  for (int x = 0; x < w; ++x) {
    float t = (static_cast<float>(x) / w + static_cast<float>(row_) / h) * 0.5f;
    Color c = Color::Lerp(flip ? to : from, flip ? from : to, t);
    // Bands are eight texels wide along the diagonal: x + row_ of 0 to 7 is darkened, 8 to 15 is
    // not.
    if (((x + row_) / 8) % 2 == 0) c = c * Color{0.85f, 0.85f, 0.85f, 1};
    row[x] = c;
  }
  texture_->SetPixels(0, row_, w, 1, row);
  texture_->Apply();
  // Wrapping keeps row_ within 0 to h - 1 for the next SetPixels, and the new pass swaps the
  // gradient's ends.
  if (++row_ >= h) {
    row_ = 0;
    ++pass_;
  }
}

// [SECTION] CaptureDisplay

void CaptureDisplay::Describe(ClassBuilder<CaptureDisplay>& c) {
  c.Field("camera", &CaptureDisplay::camera);
  c.Field("pixels", &CaptureDisplay::pixels);
  c.Field("worldSize", &CaptureDisplay::worldSize);
  c.Field("interval", &CaptureDisplay::interval);
}

void CaptureDisplay::Awake() {
  picture_ = Texture::Create(pixels, pixels, FilterMode::Bilinear);
  picture_->Fill({1, 1, 1, 1});
  picture_->Apply();
  SpriteRenderer* sr = GetComponent<SpriteRenderer>();
  if (!sr) sr = gameObject()->AddComponent<SpriteRenderer>();
  sr->sprite = Sprite::Create(picture_, {}, {0.5f, 0.5f}, pixels / (worldSize > 0 ? worldSize : 1.0f));
}

void CaptureDisplay::Update() {
  wait_ -= Time().unscaledDeltaTime;
  if (wait_ > 0.0f) return;
  // Restarting from the full interval drops any overshoot, so a long frame causes one capture, not
  // a burst.
  wait_ = interval;
  Grab();
}

void CaptureDisplay::Grab() {
  Renderer* r = Renderer::Current();
  Camera* cam = camera ? camera->GetComponent<Camera>() : nullptr;
  if (!r) return;  // no output (a test without renderer): nothing to capture
  if (!cam) {
    LOG_ERROR("CaptureDisplay on " << gameObject()->Path() << ": \"camera\" has no Camera");
    interval = 1e9f;  // one line, not one per frame
    return;
  }
  if (r->CaptureInto(cam, *picture_)) ++captures_;
}

// [SECTION] DemoSpin

void DemoSpin::Describe(ClassBuilder<DemoSpin>& c) { c.Field("degreesPerSecond", &DemoSpin::degreesPerSecond); }

void DemoSpin::Update() {
  transform().SetLocalRotation(transform().localRotation() + degreesPerSecond * Time().deltaTime);
}

void RegisterRenderDemoComponents() {
  RegisterComponent<RowPainter>();
  RegisterComponent<CaptureDisplay>();
  RegisterComponent<DemoSpin>();
}

}  // namespace eng
