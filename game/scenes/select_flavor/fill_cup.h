#pragma once
// FillCup: paints the slush into the cup while the player pours.
//
// The cup's contents are one texture (`texture`, the size of the greyscale
// template `SlushiFillBW`), shown by the raw image `SlushyImage`. Each fill
// step q paints the band of rows q * fillStep .. q * fillStep + H - 1 (H =
// height of the layer mask `AddSlushiAlpha`) afresh from the template plus
// the step colour weighted by the mask's alpha; the mask's upper rows shape
// the surface. Steps run at 25 per second of game time and at most one per
// frame. A flavour change blends linearly from the colour reached to the new
// colour over the next H steps.
//
// Sizes (our assets): template 256 x 512, mask 256 x 64, so fillStep = 2,
// maxFillQuantity = 256 - 32 = 224 steps (about 9 s), 32 container levels.
//
// Content rules (checked at setup, one error line each, never fatal):
//   template height >= 256, mask width <= template width, and the band of the
//   last step ends at or below the top row. A band that would leave the
//   texture is refused by the texture's block write, never painted.
//
// Messages (on the main camera's object): "StartFillingCup" (int, flavour
// number - 1), "StopFillingCup". Sends "CupFull" to the main camera once, when
// the last step is painted, even if the container ran dry on that same step.
//
// Scene file:
//   {"type": "FillCup", "FlavorColors": ["#RRGGBBAA", ...ten],
//    "SlushyImage": "Canvas/Cup/Slushy", "SlushiFillBW": "SlushiFillBW",
//    "AddSlushiAlpha": "AddSlushiAlpha", "BlenderFill": "...",
//    "BlenderSplash": "...", "CupFront": "...", "slushyFlavorSlider": "...",
//    "psPourStream": "Canvas/PourStream"}
//   (the two textures name PNG files under assets/sprites/)
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/render/texture.h"

namespace eng {
class Image;
class ParticleSystem;
class RawImage;
}  // namespace eng
class SlushyFlavorsSlider;

class FillCup : public eng::Component {
 public:
  ENG_COMPONENT(FillCup)
  static constexpr float kStepsPerSecond = 25.0f;
  // Fill steps the full-cup count is worked out from (before the reduction).
  static constexpr int32_t kBaseFillQuantity = 256;
  // Steps below which a newly chosen flavour starts pure (no blend).
  static constexpr int32_t kPureStartSteps = 4;

  // Pour colour of each flavour, indexed by flavour number - 1.
  std::vector<eng::Color> FlavorColors;
  eng::Color addColor = eng::Color::White();
  eng::Color addColorOld = eng::Color::White();
  eng::Color tmpCol{0.0f, 0.0f, 0.0f, 0.0f};
  int32_t fillQuantity = 0;
  int32_t maxFillQuantity = kBaseFillQuantity;
  int32_t fillStep = 0;  // texture rows between two consecutive steps
  int32_t colorChangePlace = 0;
  float fillQuantityTmp = 0.0f;  // fractional progress, runs ahead of fillQuantity
  eng::RawImage* SlushyImage = nullptr;
  eng::TexturePtr SlushiFillBW;
  eng::TexturePtr texture;
  eng::TexturePtr AddSlushiAlpha;
  bool bAddSlushy = false;
  std::vector<float> pixelsAdd;  // mask alpha, W x H in block order
  eng::Image* BlenderFill = nullptr;
  eng::Image* BlenderSplash = nullptr;
  eng::Image* CupFront = nullptr;
  SlushyFlavorsSlider* slushyFlavorSlider = nullptr;
  // The stream from the spout into the cup, in the pour colour while pouring.
  eng::ParticleSystem* psPourStream = nullptr;

  void Awake() override;
  void Start() override;
  void Update() override;

  void StartFillingCup(int colorIndex);
  void StopFillingCup();
  void SetColor(int _color);
  void AddSlushy();
  void SaveSlushFillData();

  // The scene-start setup (Start runs it; tests may set the textures first).
  void SetupFill();
  // PNG textures by name under assets/sprites/ (scene file fields).
  void SetSlushiFillBWName(const std::string& name);
  void SetAddSlushiAlphaName(const std::string& name);
  // True once "CupFull" was sent.
  bool cupFullSent() const { return cupFullSent_; }
  int maskWidth() const { return maskW_; }
  int maskHeight() const { return maskH_; }

  static void Describe(eng::ClassBuilder<FillCup>& c);

 private:
  void CheckContentRules() const;
  void CompleteCupFull();
  void SetStream(bool on);

  bool setupDone_ = false;
  bool cupFullSent_ = false;
  int maskW_ = 0, maskH_ = 0;
  std::vector<uint8_t> alphaBytes_;  // pixelsAdd as bytes (the stored alpha)
  std::vector<uint8_t> block_;       // one band, reused by every step
};
