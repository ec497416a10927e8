/*
 * Fills a cup by painting one band of slush at a time into a texture while a pour is on. SetupFill
 * chooses the cup's starting picture, a stored one or a blank one, and prepares the mask bytes and
 * step counts that painting relies on. StartFillingCup and StopFillingCup switch the pour. While
 * it is on, Update turns elapsed time into steps, AddSlushy paints each one, and the slider then
 * lowers its container. The last step ends the pour, reports the full cup and leaves the result in
 * GameData, which also carries a half-filled cup between visits.
 */
#include "game/scenes/select_flavor/fill_cup.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/anim/particles.h"
#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/render/png.h"
#include "engine/render/sprite.h"
#include "engine/ui/graphic.h"
#include "game/scenes/select_flavor/slushy_flavors_slider.h"
#include "game/shell/animation_events.h"
#include "game/shell/play_through_keeper.h"
#include "game/shell/sound_manager.h"
#include "game/state/game_data.h"
#include "game/state/play_through_save.h"

namespace {

// Items count from 1 with two digits, so flavour 3 is "Item03"; FlavorColors is indexed from 0.
constexpr const char* kItemPathFormat = "FlavorsHolder/AnimationHolder/ScrollRect/Content/Item%02d/SlushyMask/Slushy";

// Stand-ins when a fill texture is missing: a plain template at our asset
// size and a fully covering band, so pouring still works and the cup fills.
constexpr int kFallbackWidth = 256, kFallbackHeight = 512, kFallbackBand = 64;

// Falls back to the caller's own object, so SendMessage has a target even without a main camera.
eng::GameObject* MainCamera(eng::GameObject* self) {
  eng::GameObject* cam = AnimationEvents::MainCameraObject();
  return cam ? cam : self;
}

}  // namespace

// [SECTION] Setup

void FillCup::SetSlushiFillBWName(const std::string& name) { SlushiFillBW = eng::LoadPngTexture(name); }
void FillCup::SetAddSlushiAlphaName(const std::string& name) { AddSlushiAlpha = eng::LoadPngTexture(name); }

void FillCup::Awake() {
  // Taken to the background mid-pour, the cup and the lowered levels go to
  // GameData as before the ice detour, so the save brings both back alike.
  PlayThroughKeeper::SetBackgroundHandOver(this, [this] {
    // Before SetupFill there is no texture to hand over, and once the cup is full CompleteCupFull
    // has already stored it.
    if (texture && !cupFullSent()) {
      SaveSlushFillData();
      GameData::SetFlavorsContainersList();
    }
  });
}

void FillCup::Start() { SetupFill(); }

void FillCup::SetupFill() {
  // AddSlushy can get here before Start does. A second run would reduce maxFillQuantity again,
  // from 224 to 192 with our assets.
  if (setupDone_) return;
  setupDone_ = true;
  if (!SlushiFillBW) {
    LOG_ERROR("FillCup on \"" << gameObject()->Path() << "\": no SlushiFillBW texture; pouring a plain template");
    SlushiFillBW = eng::Texture::Create(kFallbackWidth, kFallbackHeight);
    SlushiFillBW->Fill(eng::Color(0.55f, 0.55f, 0.55f, 1.0f));
  }
  if (!AddSlushiAlpha) {
    LOG_ERROR("FillCup on \"" << gameObject()->Path() << "\": no AddSlushiAlpha texture; pouring a flat band");
    // No wider than the template, because a wider band would be refused at every step.
    AddSlushiAlpha = eng::Texture::Create(std::min(kFallbackWidth, SlushiFillBW->Width()), kFallbackBand);
    AddSlushiAlpha->Fill(eng::Color(1.0f, 1.0f, 1.0f, 1.0f));
  }

  bool restored = false;
  const int n = GameData::selectedFlavor;
  if (n >= 1 && GameData::bFillFlavor) {
    char path[128];
    std::snprintf(path, sizeof path, kItemPathFormat, n);
    eng::GameObject* item = eng::Engine::Get().FindByPath(path);
    if (eng::Image* tint = item ? item->GetComponent<eng::Image>() : nullptr) {
      if (BlenderFill) BlenderFill->color = tint->color;
      if (BlenderSplash) BlenderSplash->color = tint->color;
    } else {
      LOG_ERROR("FillCup: no slush image at \"" << path << "\" to tint the blender with");
    }
    if (GameData::SlushImage) {
      texture = GameData::SlushImage;
      fillQuantity = GameData::SlushFillQuantity;
      // Progress must restart level with the count. From 0, a cup restored at step 100 would take
      // 4 s of pouring before its next step.
      fillQuantityTmp = static_cast<float>(fillQuantity);
      // With both blend ends equal, the next SetColor gets this colour whatever the blend factor,
      // so colorChangePlace needs no restoring.
      addColor = addColorOld = tmpCol = GameData::SlushLastUsedColor;
      restored = true;
    }
  }
  // A play-through continued after the app was killed while pouring: the
  // cup as far as it was poured (saved when the app went to the background).
  if (PlayThroughSave::TakeResume("SelectFlavor") && !restored && GameData::SlushImage) {
    texture = GameData::SlushImage;
    fillQuantity = GameData::SlushFillQuantity;
    fillQuantityTmp = static_cast<float>(fillQuantity);
    addColor = addColorOld = tmpCol = GameData::SlushLastUsedColor;
    restored = true;
  }
  if (!restored) {
    // Same size as the template, so one row number addresses both. Alpha 0 keeps unpainted rows
    // invisible.
    texture = eng::Texture::Create(SlushiFillBW->Width(), SlushiFillBW->Height());
    texture->Fill(eng::Color(1.0f, 1.0f, 1.0f, 0.0f));
  }
  texture->Apply();
  if (SlushyImage) SlushyImage->SetTexture(texture);

  maskW_ = AddSlushiAlpha->Width();
  maskH_ = AddSlushiAlpha->Height();
  const std::vector<uint8_t> maskBytes = AddSlushiAlpha->GetPixelBytes();
  const size_t count = static_cast<size_t>(maskW_) * static_cast<size_t>(maskH_);
  pixelsAdd.resize(count);
  alphaBytes_.resize(count);
  for (size_t i = 0; i < count; ++i) {
    // Four bytes per pixel, alpha last. AddSlushy works from these bytes, not from the floats.
    alphaBytes_[i] = maskBytes[i * 4 + 3];
    pixelsAdd[i] = eng::ByteToColorChannel(alphaBytes_[i]);
  }
  block_.resize(count * 4);

  // Uses the step count before its reduction below, so the order of the two matters.
  fillStep = SlushiFillBW->Height() / maxFillQuantity;
  if (fillStep < 1) {
    // A template lower than the step count would make every step paint the
    // same rows (and the reduction below divide by zero).
    LOG_ERROR("FillCup: SlushiFillBW is " << SlushiFillBW->Height() << " rows high, needs at least "
                                          << maxFillQuantity << "; one row per step");
    fillStep = 1;
  }
  // Takes off the steps the mask's own height covers, so that the last band ends at the top row:
  // 224 * 2 + 64 = 512.
  maxFillQuantity -= maskH_ / fillStep;
  if (maxFillQuantity < 1) maxFillQuantity = 1;
  // A restored level from other textures can lie past the end; the cup is full.
  fillQuantity = std::clamp(fillQuantity, 0, maxFillQuantity);
  CheckContentRules();

  if (GameData::FinishedCupSprite && CupFront) CupFront->SetSprite(GameData::FinishedCupSprite);
}

// Only logs; the pour still runs with the steps that fit.
void FillCup::CheckContentRules() const {
  const int ht = SlushiFillBW->Height();
  if (maskW_ > SlushiFillBW->Width())
    LOG_ERROR("FillCup: AddSlushiAlpha is " << maskW_ << " pixels wide, wider than SlushiFillBW ("
                                            << SlushiFillBW->Width() << "); its bands are refused");
  // The division in SetupFill drops remainders, so a mask of 65 rows still takes off 32 steps and
  // ends at 224 * 2 + 65 = 513, one row too high for 512.
  const int lastTop = maxFillQuantity * fillStep + maskH_;
  if (lastTop > ht)
    LOG_ERROR("FillCup: the last fill step's band ends at row " << lastTop << ", above SlushiFillBW's " << ht
                                                                << " rows; the top steps are refused");
}

// [SECTION] Pouring

void FillCup::StartFillingCup(int colorIndex) {
  if (SoundManager* s = SoundManager::Instance()) s->Play_Sound(s->FillCup);
  // Must come before SetStream, which takes the stream's colours from addColor.
  SetColor(colorIndex);
  bAddSlushy = true;
  SetStream(!cupFullSent_);
}

void FillCup::SetStream(bool on) {
  if (!psPourStream) return;
  if (on) {
    eng::Color c = addColor;
    c.a = 1.0f;
    // Particles range from the pour colour to 35% of the way to white: a channel of 0.2 goes up to
    // 0.48.
    psPourStream->startColors = {c, eng::Color::Lerp(c, eng::Color::White(), 0.35f)};
    psPourStream->Play();
  } else {
    psPourStream->Stop();
  }
}

void FillCup::StopFillingCup() {
  if (SoundManager* s = SoundManager::Instance()) s->Stop_Sound(s->FillCup);
  // The level and its fractional progress are kept, so the next pour carries on from here.
  bAddSlushy = false;
  SetStream(false);
}

void FillCup::SetColor(int _color) {
  if (_color < 0 || _color >= static_cast<int>(FlavorColors.size())) {
    LOG_ERROR("FillCup: no colour for flavour index " << _color << " (" << FlavorColors.size()
                                                      << " colours); the pour colour stays");
    return;
  }
  const int32_t q = fillQuantity;
  // maskH_ is 0 until SetupFill has run; the floor keeps the divisor above zero.
  const float h = static_cast<float>(std::max(1, maskH_));
  if (q < kPureStartSteps)
    addColorOld = FlavorColors[_color];
  else
    addColorOld = eng::Color::Lerp(addColorOld, addColor, static_cast<float>(q - colorChangePlace) / h);
  // Replaced only after addColorOld has been worked out from the previous target. If that was
  // chosen at step 50 and this one at step 66, with a 64-row mask, the new blend starts (66 - 50)
  // / 64 = 0.25 of the way along the old one.
  addColor = FlavorColors[_color];
  colorChangePlace = q;
}

void FillCup::Update() {
  if (!bAddSlushy) return;
  // A 0.2 s frame adds 5 steps of progress but paints one; the following frames catch up.
  fillQuantityTmp += kStepsPerSecond * eng::Engine::Get().time().deltaTime;
  if (fillQuantityTmp > static_cast<float>(fillQuantity) && fillQuantity < maxFillQuantity) {
    // Raised first, because AddSlushy paints the band of the current fillQuantity.
    ++fillQuantity;
    AddSlushy();
    // May stop the pour (the container ran dry); the full cup is checked
    // regardless, so a last step that also empties the container completes.
    if (slushyFlavorSlider) slushyFlavorSlider->DecreaseSlushyInContainer();
  }
  // A cup restored at its full level also completes here, on the first frame of pouring.
  if (fillQuantity >= maxFillQuantity && !cupFullSent_) CompleteCupFull();
}

void FillCup::CompleteCupFull() {
  // Set before the message goes out; from here on the background hand-over leaves GameData alone.
  cupFullSent_ = true;
  bAddSlushy = false;
  SetStream(false);
  MainCamera(gameObject())->SendMessage("CupFull");
  GameData::SlushImage = SlushyImage && SlushyImage->texture() ? SlushyImage->texture() : texture;
  GameData::SlushFillQuantity = maxFillQuantity;
  if (slushyFlavorSlider) {
    // The cup filled up without a pointer event, so the release is called by hand with null.
    slushyFlavorSlider->HandleUp(nullptr);
    slushyFlavorSlider->EnableMove(false);
  }
  if (SoundManager* s = SoundManager::Instance()) s->Stop_Sound(s->FillCup);
}

void FillCup::AddSlushy() {
  if (!setupDone_) SetupFill();
  const int32_t q = fillQuantity;
  // Bands overlap and each one replaces what lay there. With fillStep 2, row 101 is last painted
  // by step 50 (y0 = 100) from mask row 1, so below the surface band the settled slush comes from
  // the mask's first two rows.
  const int y0 = q * fillStep;
  tmpCol = addColor;
  // Early steps use the pure colour. Later, a flavour chosen at step 50 is half blended at step
  // 82: (82 - 50) / 64 = 0.5.
  if (q >= kPureStartSteps)
    tmpCol = eng::Color::Lerp(addColorOld, addColor,
                              static_cast<float>(q - colorChangePlace) / static_cast<float>(maskH_));
  if (!SlushiFillBW->GetPixelBytes(0, y0, maskW_, maskH_, block_)) return;  // outside: refused, logged

  // channel = template + colour x alpha, in bytes t + round(c * a): the
  // template byte is whole, so the rounding only concerns the added part,
  // one table entry per alpha byte and channel; a step is lookups and adds.
  uint16_t add[3][256];
  const float c[3] = {tmpCol.r, tmpCol.g, tmpCol.b};
  for (int ch = 0; ch < 3; ++ch) {
    // Clamping keeps each table entry within 0 to 255.
    const float cc = std::clamp(c[ch], 0.0f, 1.0f);
    for (int a = 0; a < 256; ++a) add[ch][a] = static_cast<uint16_t>(std::lrintf(cc * static_cast<float>(a)));
  }
  const size_t count = alphaBytes_.size();
  uint8_t* px = block_.data();
  const uint8_t* alpha = alphaBytes_.data();
  for (size_t i = 0; i < count; ++i, px += 4) {
    const uint8_t a = alpha[i];
    // Summed in a wider type so the cap below can work: colour 0.5 at alpha 200 adds 100, so a
    // template byte of 140 gives 240, while 180 gives 280 and is capped at 255.
    const unsigned r = px[0] + add[0][a], g = px[1] + add[1][a], b = px[2] + add[2][a];
    px[0] = static_cast<uint8_t>(r < 255u ? r : 255u);
    px[1] = static_cast<uint8_t>(g < 255u ? g : 255u);
    px[2] = static_cast<uint8_t>(b < 255u ? b : 255u);
    // The mask's alpha replaces the template's, which gives the surface its shape.
    px[3] = a;
  }
  // A refused write leaves the shown picture as it was.
  if (!texture->SetPixelBytes(0, y0, maskW_, maskH_, block_)) return;
  texture->Apply();
  if (SlushyImage) SlushyImage->SetTexture(texture);
}

void FillCup::SaveSlushFillData() {
  GameData::SlushImage = SlushyImage && SlushyImage->texture() ? SlushyImage->texture() : texture;
  GameData::SlushFillQuantity = fillQuantity;
  // The colour last painted rather than the target, so a cup left in mid-blend resumes from the
  // shade it had reached.
  GameData::SlushLastUsedColor = tmpCol;
}

void FillCup::Describe(eng::ClassBuilder<FillCup>& c) {
  c.Field("FlavorColors", &FillCup::FlavorColors);
  // The scene gives the count before SetupFill reduces it.
  c.Field("maxFillQuantity", &FillCup::maxFillQuantity);
  c.Field("SlushyImage", &FillCup::SlushyImage);
  // A property rather than a field, because the scene holds a file name that the setter turns into
  // a texture.
  c.Property("SlushiFillBW", &FillCup::SetSlushiFillBWName);
  c.Property("AddSlushiAlpha", &FillCup::SetAddSlushiAlphaName);
  c.Field("BlenderFill", &FillCup::BlenderFill);
  c.Field("BlenderSplash", &FillCup::BlenderSplash);
  c.Field("CupFront", &FillCup::CupFront);
  c.Field("slushyFlavorSlider", &FillCup::slushyFlavorSlider);
  c.Field("psPourStream", &FillCup::psPourStream);
  c.Method("StartFillingCup", &FillCup::StartFillingCup);
  c.Method("StopFillingCup", &FillCup::StopFillingCup);
  c.Method("SetColor", &FillCup::SetColor);
  c.Method("AddSlushy", &FillCup::AddSlushy);
  c.Method("SaveSlushFillData", &FillCup::SaveSlushFillData);
}
