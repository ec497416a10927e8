// Every sticker template as the sticker menu places it: it builds, carries
// the parts the drag and the selection rely on, and its picture loads.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/content/scene_loader.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "engine/physics/register.h"
#include "engine/render/renderer.h"
#include "engine/render/svg.h"
#include "engine/render/texture.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/register.h"
#include "game/register.h"
#include "game/scenes/cup_decoration/decoration.h"

namespace {

// Keeps the file stem, which is the name BuildTemplate takes: "StickerStar.json" gives
// "StickerStar". Directory order is unspecified, so callers must not rely on the order of the
// names.
std::vector<std::string> StickerTemplateNames() {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(eng::AssetPath("templates"))) {
    const std::string stem = e.path().stem().string();
    // rfind with position 0 can only match at the very start, which makes this a prefix test:
    // "BigSticker" is rejected.
    if (e.path().extension() == ".json" && stem.rfind("Sticker", 0) == 0) names.push_back(stem);
  }
  return names;
}

// An ASSERT leaves the whole test, so a template lacking a required part ends the loop, while a
// failed EXPECT still lets the later templates run.
TEST(StickerContent, EveryTemplateIsADraggableSelectableStickerWithItsPicture) {
  eng::RegisterRenderComponents();
  eng::RegisterUiComponents();
  eng::RegisterPhysicsComponents();
  RegisterGameComponents();
  const std::vector<std::string> names = StickerTemplateNames();
  // Without a lower bound, an empty list would skip the loop and pass with nothing checked.
  EXPECT_GE(names.size(), 12u);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // Created anew for each template and before the build, so the error count at the end covers
    // this template's build and picture load only.
    eng::LogCapture log;
    std::unique_ptr<eng::GameObject> root = eng::BuildTemplate(name);
    ASSERT_NE(root, nullptr);
    EXPECT_NE(root->GetComponent<Decoration>(), nullptr);
    auto* body = root->GetComponent<eng::Rigidbody2D>();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->gravityScale(), 0.0f);
    EXPECT_TRUE(body->freezeRotation()) << "a wall must not spin a dragged sticker";
    auto* box = root->GetComponent<eng::BoxCollider2D>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->layer, "Decoration");
    auto* rt = root->GetComponent<eng::RectTransform>();
    ASSERT_NE(rt, nullptr);
    // Compared exactly, so a template must give both sizes as the same number.
    EXPECT_EQ(box->size.x, rt->sizeDelta.x) << "the collider covers the picture";
    EXPECT_EQ(box->size.y, rt->sizeDelta.y);
    eng::Transform* picture = root->transform().Find("Picture");
    ASSERT_NE(picture, nullptr) << "the pop-in bounce animates the child, not the sticker";
    auto* image = picture->gameObject()->GetComponent<eng::Image>();
    ASSERT_NE(image, nullptr);
    eng::TexturePtr tex = eng::LoadSvgTexture(image->spriteName(), 64, 64);
    ASSERT_NE(tex, nullptr) << image->spriteName();
    // Opaque art in the middle, transparent corners (a shaped sticker, not a tile).
    const std::vector<eng::Color> px = tex->GetPixels();
    EXPECT_EQ(px[0].a, 0.0f);
    int opaque = 0;
    for (const eng::Color& c : px) opaque += c.a > 0.5f;
    // More than 1024 of the 4096 pixels must be over half opaque.
    EXPECT_GT(opaque, 64 * 64 / 4);
    EXPECT_EQ(log.Errors(), 0);
  }
}

}  // namespace
