#pragma once
// The capture tests' world: an engine with the render and UI components and
// CaptureImage registered, a headless 540 x 960 renderer the UI draws
// through, and GameData reset before and after (the capture writes
// GameData::FinishedCupSprite).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/content/scene_loader.h"
#include "engine/core/engine.h"
#include "engine/render/renderer.h"
#include "engine/ui/register.h"
#include "engine/ui/ui_render.h"
#include "game/picture/capture_image.h"
#include "game/state/game_data.h"

class CaptureFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    eng::RegisterRenderComponents();
    eng::RegisterUiComponents();
    eng::RegisterComponent<CaptureImage>();
    engine_ = std::make_unique<eng::Engine>();
    renderer_ = eng::Renderer::Create({.headless = true, .width = 540, .height = 960});
    ASSERT_TRUE(renderer_);
    eng::ui::InstallUi(*engine_);
    eng::ui::AttachToRenderer(*renderer_);
    GameData::ResetAllForTests();
  }
  void TearDown() override {
    engine_->Shutdown();
    eng::ui::DetachFromRenderer();
    renderer_.reset();
    engine_.reset();
    eng::ui::ResetInput();
    GameData::ResetAllForTests();
  }
  // Builds the scene `name` from JSON text and makes it the active scene.
  bool LoadText(const std::string& name, const std::string& json) {
    std::vector<std::unique_ptr<eng::GameObject>> roots;
    if (!eng::BuildSceneFromText(name + ".json", json, roots)) return false;
    engine_->SetSceneNow(name, std::move(roots));
    return true;
  }

  std::unique_ptr<eng::Engine> engine_;
  std::unique_ptr<eng::Renderer> renderer_;
};
