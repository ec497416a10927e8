#pragma once
// A headless renderer with an engine and a main camera, for render tests.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "engine/render/renderer.h"
#include "engine/render/sprite.h"

namespace eng::testing {

// A solid w x h pixel sprite; the pivot is where its object's position sits.
inline SpritePtr SolidSprite(Color c, int w, int h, Vec2 pivot = {0.5f, 0.5f}, float ppu = 100.0f) {
  auto t = Texture::Create(w, h, FilterMode::Point);
  t->Fill(c);
  t->Apply();
  return Sprite::Create(t, {}, pivot, ppu);
}

class RenderFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterRenderComponents();
    engine_ = std::make_unique<Engine>();
    renderer_ = Renderer::Create({.headless = true, .width = 540, .height = 960});
    ASSERT_TRUE(renderer_);
    GameObject* cam = engine_->CreateObject("Main Camera");
    cam->transform().SetLocalPosition({0, 0, -10});
    camera_ = cam->AddComponent<Camera>();
    camera_->backgroundColor = {0, 0, 0, 1};
  }
  void TearDown() override {
    engine_->Shutdown();
    renderer_.reset();
    engine_.reset();
  }

  SpriteRenderer* AddSprite(const std::string& name, SpritePtr sprite, Vec3 pos, Transform* parent = nullptr) {
    GameObject* g = engine_->CreateObject(name, parent);
    g->transform().SetLocalPosition(pos);
    auto* sr = g->AddComponent<SpriteRenderer>();
    sr->sprite = std::move(sprite);
    return sr;
  }

  // The screenshot's pixel under a world point.
  static Color At(const Texture& shot, const Camera& cam, Vec2 world) {
    Vec3 s = cam.WorldToScreenPoint({world.x, world.y, 0});
    return shot.GetPixel(static_cast<int>(s.x), static_cast<int>(s.y));
  }

  std::unique_ptr<Engine> engine_;
  std::unique_ptr<Renderer> renderer_;
  Camera* camera_ = nullptr;
};

inline bool Near(Color a, Color b, float tol = 0.02f) {
  return std::fabs(a.r - b.r) <= tol && std::fabs(a.g - b.g) <= tol && std::fabs(a.b - b.b) <= tol &&
         std::fabs(a.a - b.a) <= tol;
}

}  // namespace eng::testing
