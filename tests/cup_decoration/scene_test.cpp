// The real "CupDecoration" scene: its pop-ups, the painting's accept,
// cancel and reset on both cups, paint held inside the cup's mask, the
// painting set-up that must never leave drawing on without its pop-up, and
// the cup picture that Next hands on to "SelectFlavor".
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "engine/render/png.h"
#include "engine/render/sprite.h"
#include "engine/render/svg.h"
#include "game/scenes/cup_decoration/decoration.h"
#include "game/scenes/select_flavor/fill_cup.h"
#include "game/scenes/cup_decoration/stickers.h"
#include "tests/cup_decoration/scene_fixture.h"

namespace cupscene {
namespace {

using eng::Color;

// Share of opaque pixels of `t` that are strongly coloured (pattern inks
// and paint; the bare cup is white glass and a grey-blue outline).
double SaturatedShare(const eng::Texture& t) {
  int opaque = 0, vivid = 0;
  for (int y = 0; y < t.Height(); ++y)
    for (int x = 0; x < t.Width(); ++x) {
      const Color c = t.GetPixel(x, y);
      if (c.a < 0.5f) continue;
      ++opaque;
      const float hi = std::max({c.r, c.g, c.b}), lo = std::min({c.r, c.g, c.b});
      if (hi > 0.3f && (hi - lo) / hi > 0.55f) ++vivid;
    }
  return opaque ? static_cast<double>(vivid) / opaque : 0.0;
}
// Opaque pixels close to `want`.
int Near(const eng::Texture& t, Color want) {
  int n = 0;
  for (int y = 0; y < t.Height(); ++y)
    for (int x = 0; x < t.Width(); ++x) {
      const Color c = t.GetPixel(x, y);
      if (c.a > 0.8f && std::fabs(c.r - want.r) < 0.12f && std::fabs(c.g - want.g) < 0.12f &&
          std::fabs(c.b - want.b) < 0.12f)
        ++n;
    }
  return n;
}

TEST_F(CupSceneTest, EachToolOpensItsPopUpAndItsChoiceClosesIt) {
  UntilInteractive();
  struct Case {
    const char* button;    // on the tool bar
    const char* popUp;
    const char* choice;    // a button inside the pop-up ("" : its close button)
    std::function<void()> check;
  };
  const Case cases[] = {
      {"ButtonPatterns", "PopUpPatterns", "AnimationHolder/Body/ContentHolder/ButtonPattern4",
       [&] {
         for (const char* p : {"Canvas/Cup/CupPattern", "CaptureCanvas/SC_Cup/SC_CupPattern"}) {
           eng::Image* i = Get<eng::Image>(p);
           EXPECT_EQ(i->spriteName(), "pattern_stars") << p;
           EXPECT_FLOAT_EQ(i->color.a, 1.0f) << p;
         }
       }},
      {"ButtonPatterns", "PopUpPatterns", "AnimationHolder/Body/ButtonClose", {}},
      {"ButtonStickers", "PopUpStickers", "AnimationHolder/Body/ContentHolder/ButtonSticker3",
       [&] {
         eng::Transform& holder = Obj(kHolder)->transform();
         ASSERT_EQ(holder.childCount(), 1);
         EXPECT_EQ(holder.GetChild(0)->gameObject()->name(), "StickerCat");
         auto* tool = Get<DecorationTransform>("Canvas/DecorationTransform");
         EXPECT_EQ(tool->ActiveDecoration.Get(), holder.GetChild(0)->gameObject());
       }},
      {"ButtonStickers", "PopUpStickers", "AnimationHolder/Body/ButtonClose", {}},
      {"ButtonPaint", "PopUpFingerPainting", "AnimationHolder/Body/ContentHolder/ButtonAccept", {}},
      {"ButtonPaint", "PopUpFingerPainting", "AnimationHolder/Body/ContentHolder/ButtonCancel", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.button) + " -> " + c.choice);
    const std::string popUp = std::string(kPopUps) + c.popUp;
    Tap(std::string("Canvas/ToolBar/") + c.button);
    EXPECT_EQ(MenuManager::activeMenu, c.popUp);
    ASSERT_TRUE(Obj(popUp)->activeInHierarchy());
    ASSERT_TRUE(RunUntil([&] { return !Blocking(); }, 2.0)) << "the pop-up never finished opening";
    RunFor(0.3);
    Tap(popUp + "/" + c.choice);
    EXPECT_EQ(MenuManager::activeMenu, "");
    ASSERT_TRUE(RunUntil([&] { return !Obj(popUp) || !Obj(popUp)->activeInHierarchy(); }, 2.0)) << "still open";
    if (c.check) c.check();
    RunFor(0.6);
  }
}

TEST_F(CupSceneTest, ColourButtonsMoveTheHighlightToTheirButton) {
  UntilInteractive();
  OpenPaint();
  auto* frame = Get<eng::RectTransform>(std::string(kPaintContent) + "ColorButtonBG");
  const eng::Vec2 start = frame->ScreenRect().center();
  EXPECT_LT((start - Get<eng::RectTransform>(std::string(kPaintContent) + "ButtonColor1")->ScreenRect().center()).Length(), 1.0f)
      << "the first colour is marked when the pop-up first opens";
  for (int i : {3, 0, 9, 5}) {
    SCOPED_TRACE(i);
    Tap(std::string(kPaintContent) + "ButtonColor" + std::to_string(i + 1));
    eng::ui::RefreshUi();
    const eng::Vec2 want =
        Get<eng::RectTransform>(std::string(kPaintContent) + "ButtonColor" + std::to_string(i + 1))->ScreenRect().center();
    EXPECT_LT((frame->ScreenRect().center() - want).Length(), 1.0f);
    EXPECT_EQ(scene_->colorIndex(), i);
    EXPECT_EQ(Paint().brushColor, scene_->paintingColors[static_cast<size_t>(i)]);
    EXPECT_FALSE(Paint().additive) << "colours replace";
  }
  eng::LogCapture log;
  scene_->ButtonChangeColorClicked(10);
  EXPECT_EQ(log.Errors(), 1);
  EXPECT_EQ(scene_->colorIndex(), 5) << "an unknown colour keeps the brush";
}

// Accept, cancel and reset, in the order a child may press them, with the
// textures and mask sprites both cups must show afterwards.
TEST_F(CupSceneTest, AcceptCancelAndResetLeaveTheRightPictureOnBothCups) {
  UntilInteractive();
  auto* raw = Get<eng::RawImage>("Canvas/Cup/paintedTex");
  auto* scRaw = Get<eng::RawImage>("CaptureCanvas/SC_Cup/SC_paintedTex");
  auto masks = [&] {
    std::vector<std::string> m;
    for (const char* p : {"Canvas/Cup/CupMask", "Canvas/Cup/CupMask2", "CaptureCanvas/SC_Cup/SC_CupMask",
                          "CaptureCanvas/SC_Cup/SC_CupMask2"})
      m.push_back(Get<eng::Image>(p)->spriteName());
    return m;
  };
  const std::vector<std::string> mask0(4, "cupdeco_mask"), mask1(4, "cupdeco_mask_painted");
  ASSERT_EQ(masks(), mask0);
  EXPECT_EQ(scRaw->texture(), scene_->paintSurface) << "the copy shows the starting surface";
  const eng::Rect r = CupScreenRect();
  const eng::Vec2 a{r.x + r.width * 0.3f, r.y + r.height * 0.5f}, b{r.x + r.width * 0.7f, r.y + r.height * 0.45f};

  // Accept a stroke.
  OpenPaint();
  Stroke({a, b});
  const int painted = PaintedPixels();
  EXPECT_GT(painted, 1000);
  scene_->ButtonAcceptFingerPaintingClicked();
  EXPECT_FALSE(Paint().drawEnabled);
  EXPECT_EQ(raw->texture(), Paint().texture());
  EXPECT_EQ(scRaw->texture(), Paint().texture());
  EXPECT_EQ(masks(), mask1);
  RunFor(0.6);
  EXPECT_EQ(PaintedPixels(), painted) << "accepting keeps the painting";

  // Opening again starts on an empty surface; cancelling leaves no painting.
  OpenPaint();
  EXPECT_EQ(PaintedPixels(), 0);
  Stroke({a, b});
  EXPECT_GT(PaintedPixels(), 1000);
  scene_->ButtonClosePopUpFingerPaintingClicked();
  EXPECT_FALSE(Paint().drawEnabled);
  EXPECT_EQ(PaintedPixels(), 0);
  EXPECT_EQ(raw->texture(), Paint().texture());
  EXPECT_EQ(scRaw->texture(), Paint().texture());
  EXPECT_EQ(masks(), mask0);
  RunFor(0.6);

  // Reset clears an accepted painting, the pattern and the stickers.
  scene_->ButtonSelectPatternClicked(0);
  scene_->ButtonSelectStickerClicked(2);
  scene_->ButtonSelectStickerClicked(5);
  RunFor(0.6);
  OpenPaint();
  Stroke({a, b});
  scene_->ButtonAcceptFingerPaintingClicked();
  RunFor(0.6);
  ASSERT_EQ(masks(), mask1);
  scene_->ButtonReplayClicked();
  Frame();
  EXPECT_EQ(PaintedPixels(), 0);
  EXPECT_EQ(raw->texture(), Paint().texture());
  EXPECT_EQ(scRaw->texture(), Paint().texture());
  EXPECT_EQ(masks(), mask0);
  EXPECT_FLOAT_EQ(Get<eng::Image>("Canvas/Cup/CupPattern")->color.a, 0.0f);
  EXPECT_FLOAT_EQ(Get<eng::Image>("CaptureCanvas/SC_Cup/SC_CupPattern")->color.a, 0.0f);
  EXPECT_EQ(Obj(kHolder)->transform().childCount(), 0);
  // A pattern chosen after the reset shows again.
  scene_->ButtonSelectPatternClicked(6);
  EXPECT_FLOAT_EQ(Get<eng::Image>("Canvas/Cup/CupPattern")->color.a, 1.0f);
  EXPECT_FLOAT_EQ(Get<eng::Image>("CaptureCanvas/SC_Cup/SC_CupPattern")->color.a, 1.0f);
}

TEST_F(CupSceneTest, PaintNeverLandsOutsideTheCupMask) {
  UntilInteractive();
  ASSERT_TRUE(scene_->maskTexture);
  OpenPaint();
  for (int color : {0, 5, 9}) {
    scene_->ButtonChangeColorClicked(color);
    ScribbleOverCup();
  }
  const eng::Texture& mask = *scene_->maskTexture;
  ASSERT_EQ(mask.Width(), Paint().surfaceWidth());
  ASSERT_EQ(mask.Height(), Paint().surfaceHeight());
  const std::vector<uint8_t>& px = Paint().pixels();
  int inside = 0, outside = 0;
  for (int y = 0; y < mask.Height(); ++y)
    for (int x = 0; x < mask.Width(); ++x) {
      if (px[(static_cast<size_t>(y) * mask.Width() + x) * 4 + 3] == 0) continue;
      (mask.GetPixel(x, y).a > 0.0f ? inside : outside)++;
    }
  EXPECT_GT(inside, 20000) << "the scribble painted the cup";
  EXPECT_EQ(outside, 0) << "pixels painted where the mask is clear";
}

// The 512 x 512 painting is stretched over the taller cup; the round brush
// still paints round: a stroke is as thick on screen across as down and
// aslant (within a pixel), measured as painted screen area over the
// stroke's length in a window around its middle.
TEST_F(CupSceneTest, StrokesAreAsThickOnScreenInEveryDirection) {
  UntilInteractive();
  OpenPaint();
  scene_->ButtonChangeColorClicked(9);  // near-black on the pale glass
  const eng::Rect r = CupScreenRect();
  const eng::Vec2 c = r.center();
  struct Case {
    const char* what;
    eng::Vec2 dir;  // unit, screen pixels
  } cases[] = {{"across", {1, 0}}, {"down", {0, 1}}, {"aslant", {0.70710678f, 0.70710678f}},
               {"the other slant", {0.70710678f, -0.70710678f}}};
  constexpr float kHalfLength = 90.0f, kWindow = 50.0f;  // pixels
  std::vector<float> thickness;
  for (const Case& k : cases) {
    Paint().Clear();
    Stroke({{c.x - k.dir.x * kHalfLength, c.y - k.dir.y * kHalfLength},
            {c.x + k.dir.x * kHalfLength, c.y + k.dir.y * kHalfLength}}, 12);
    RunFor(0.1);
    eng::ui::RefreshUi();
    const eng::TexturePtr shot = renderer_->Screenshot();
    ASSERT_TRUE(shot);
    int painted = 0;
    for (int y = static_cast<int>(c.y - kWindow); y < static_cast<int>(c.y + kWindow); ++y)
      for (int x = static_cast<int>(c.x - kWindow); x < static_cast<int>(c.x + kWindow); ++x) {
        const Color p = shot->GetPixel(x, y);
        painted += 0.299f * p.r + 0.587f * p.g + 0.114f * p.b < 0.5f;
      }
    // The stroke's length inside the window (a square of side 2 * kWindow).
    const float inside = 2.0f * kWindow / std::max(std::fabs(k.dir.x), std::fabs(k.dir.y));
    thickness.push_back(painted / inside);
    EXPECT_GT(thickness.back(), 8.0f) << k.what;
  }
  const auto [lo, hi] = std::minmax_element(thickness.begin(), thickness.end());
  // Counted in whole pixels: a straight stroke covers whole rows or columns,
  // a slanted one does not, and the blend's rounding differs a little by
  // processor (SDL's x86 and NEON blitters); 1.5 px still catches the ovals
  // (22 across against 14 down before the stamp kept its aspect).
  EXPECT_LE(*hi - *lo, 1.5f) << "thickness across " << thickness[0] << ", down " << thickness[1] << ", aslant "
                             << thickness[2] << " and " << thickness[3] << " px";
}

// Pointer samples come once a frame; a release and the next press (a quick
// tap on a colour button, or the next stroke) can fall into one frame. A
// stroke ends where its pointer went up and never reaches to the next press:
// nothing is painted between the end of one stroke and the start of the next.
TEST_F(CupSceneTest, ANewStrokeNeverJoinsThePreviousOne) {
  UntilInteractive();
  OpenPaint();
  const eng::Rect r = CupScreenRect();
  auto at = [&](float fx, float fy) { return eng::Vec2{r.x + r.width * fx, r.y + r.height * fy}; };
  const eng::Vec2 swatch =
      Get<eng::RectTransform>(std::string(kPaintContent) + "ButtonColor3")->ScreenRect().center();
  // Painted pixels of the surface on the segment a..b (screen points), away
  // from its ends by `margin` of its length.
  auto paintedBetween = [&](eng::Vec2 a, eng::Vec2 b, float margin) {
    const std::vector<uint8_t>& px = Paint().pixels();
    const int w = Paint().surfaceWidth(), h = Paint().surfaceHeight();
    int n = 0;
    for (int i = 0; i <= 100; ++i) {
      const float t = margin + (1.0f - 2.0f * margin) * i / 100.0f;
      const eng::Vec2 p = eng::Vec2::Lerp(a, b, t);
      const int x = static_cast<int>((p.x - r.x) / r.width * w), y = static_cast<int>((p.y - r.y) / r.height * h);
      if (x < 0 || y < 0 || x >= w || y >= h) continue;
      n += px[(static_cast<size_t>(y) * w + x) * 4 + 3] > 0;
    }
    return n;
  };
  using K = eng::ui::RawPointerKind;
  struct Case {
    const char* what;
    std::vector<std::pair<K, eng::Vec2>> sameFrame;  // the release and what follows, in one frame
  };
  const eng::Vec2 a0 = at(0.25f, 0.3f), a1 = at(0.45f, 0.3f), b0 = at(0.75f, 0.7f), b1 = at(0.55f, 0.75f);
  const Case cases[] = {
      {"release, then a tap on a swatch", {{K::Up, a1}, {K::Move, swatch}, {K::Down, swatch}, {K::Up, swatch}}},
      {"release, then a press on a swatch", {{K::Up, a1}, {K::Move, swatch}, {K::Down, swatch}}},
      {"release, then the next stroke's press", {{K::Up, a1}, {K::Move, b0}, {K::Down, b0}}},
  };
  for (const Case& c : cases) {
    Paint().Clear();
    Raw(K::Down, a0);
    Frame();
    for (int s = 1; s <= 6; ++s) {
      Raw(K::Move, eng::Vec2::Lerp(a0, a1, s / 6.0f));
      Frame();
    }
    for (const auto& [k, p] : c.sameFrame) Raw(k, p);
    Frame();
    if (c.sameFrame.back().first == K::Down && c.sameFrame.back().second == b0) {
      for (int s = 1; s <= 6; ++s) {
        Raw(K::Move, eng::Vec2::Lerp(b0, b1, s / 6.0f));
        Frame();
      }
    } else {
      if (c.sameFrame.back().first == K::Down) {
        Raw(K::Up, swatch);
        Frame();
      }
      Stroke({b0, b1});
    }
    Frames(2);
    Raw(K::Up, b1);
    Frame();
    EXPECT_GT(paintedBetween(a0, a1, 0.1f), 70) << c.what << ": the first stroke";
    EXPECT_GT(paintedBetween(b0, b1, 0.1f), 70) << c.what << ": the second stroke";
    EXPECT_EQ(paintedBetween(a1, b0, 0.15f), 0) << c.what << ": paint between the strokes";
    EXPECT_EQ(paintedBetween(a1, swatch, 0.15f), 0) << c.what << ": paint towards the swatch";
  }
}

// The fault: every opening of the paint pop-up started another set-up run
// and none was stopped, and a run enabled drawing whether or not the pop-up
// was still open. Each row opens and closes the pop-up in its own way, then
// a stroke over the cup must leave the painting untouched.
TEST_F(CupSceneTest, DrawingIsOnOnlyWhileThePaintPopUpIsOpen) {
  UntilInteractive();
  struct Case {
    const char* what;
    std::function<void()> act;
  };
  const Case cases[] = {
      {"cancel at once", [&] { scene_->ButtonShowPopUpFingerPaintingClicked(); scene_->ButtonClosePopUpFingerPaintingClicked(); }},
      {"cancel after one step", [&] {
         scene_->ButtonShowPopUpFingerPaintingClicked();
         RunFor(0.1);
         scene_->ButtonClosePopUpFingerPaintingClicked();
       }},
      {"accept at once", [&] { scene_->ButtonShowPopUpFingerPaintingClicked(); scene_->ButtonAcceptFingerPaintingClicked(); }},
      {"open, cancel, open, cancel", [&] {
         for (int k = 0; k < 2; ++k) {
           scene_->ButtonShowPopUpFingerPaintingClicked();
           Frames(3);
           scene_->ButtonClosePopUpFingerPaintingClicked();
           Frames(2);
         }
       }},
      {"back key closes it: as cancel", [&] {
         scene_->ButtonShowPopUpFingerPaintingClicked();
         RunFor(0.5);
         ASSERT_TRUE(Paint().drawEnabled);
         ScribbleOverCup();
         ASSERT_GT(PaintedPixels(), 1000);
         Obj("Canvas/MenuManager")->GetComponent<MenuManager>()->ClosePopUpMenuEsc("PopUpFingerPainting");
         Frame();
         EXPECT_EQ(PaintedPixels(), 0) << "what was painted goes, as on cancel";
         EXPECT_EQ(Get<eng::RawImage>("CaptureCanvas/SC_Cup/SC_paintedTex")->texture(), Paint().texture());
         EXPECT_EQ(Get<eng::Image>("CaptureCanvas/SC_Cup/SC_CupMask")->spriteName(), "cupdeco_mask");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.act();
    RunFor(0.8);  // every set-up run has ended
    EXPECT_FALSE(scene_->settingUpPaint());
    EXPECT_FALSE(Paint().drawEnabled);
    const int before = PaintedPixels();
    ScribbleOverCup();
    EXPECT_EQ(PaintedPixels(), before) << "paint landed with no pop-up open";
  }
  // And the pop-up still paints when it stays open.
  OpenPaint();
  ScribbleOverCup();
  EXPECT_GT(PaintedPixels(), 1000);
}

// Opened while the set-up from scene creation is still running: that run
// is replaced, and the one left ends with drawing on and the first colour.
TEST_F(CupSceneTest, OpeningDuringTheFirstSetUpReplacesIt) {
  EXPECT_TRUE(scene_->settingUpPaint()) << "the set-up starts with the scene";
  RunFor(0.15);
  ASSERT_FALSE(scene_->bAMPInitialised);
  scene_->ButtonShowPopUpFingerPaintingClicked();
  ASSERT_TRUE(RunUntil([&] { return !scene_->settingUpPaint(); }, 1.0));
  EXPECT_TRUE(scene_->bAMPInitialised);
  EXPECT_TRUE(Paint().drawEnabled);
  EXPECT_EQ(Paint().brushColor, scene_->paintingColors[0]);
  EXPECT_EQ(Paint().maskMode, eng::PaintMaskMode::MaskTexture);
}

TEST_F(CupSceneTest, MissingPatternArtShowsThePlaceholderAfterOneLine) {
  UntilInteractive();
  struct Case {
    const char* what;
    int pattern;
  };
  scene_->PatternSprites[2] = "pattern_that_is_not_there";
  for (const Case& c : {Case{"no such pattern number", 42}, Case{"the file is missing", 2}}) {
    SCOPED_TRACE(c.what);
    eng::LogCapture log;
    scene_->ButtonSelectPatternClicked(c.pattern);
    Frames(2);  // drawn once
    EXPECT_EQ(log.Errors(), 1) << log.Text();
    for (const char* p : {"Canvas/Cup/CupPattern", "CaptureCanvas/SC_Cup/SC_CupPattern"}) {
      eng::Image* i = Get<eng::Image>(p);
      ASSERT_TRUE(i->sprite()) << p;
      const Color c0 = i->sprite()->GetTexture()->GetPixel(0, 0);
      const Color magenta = eng::MakePlaceholderTexture(1, 1)->GetPixel(0, 0);
      EXPECT_NEAR(c0.r, magenta.r, 0.01f);
      EXPECT_NEAR(c0.g, magenta.g, 0.01f);
      EXPECT_NEAR(c0.b, magenta.b, 0.01f);
      EXPECT_FLOAT_EQ(i->color.a, 1.0f);
    }
  }
  // A good pattern afterwards replaces the placeholder.
  scene_->ButtonSelectPatternClicked(1);
  EXPECT_FALSE(Get<eng::Image>("Canvas/Cup/CupPattern")->sprite());
  EXPECT_EQ(Get<eng::Image>("Canvas/Cup/CupPattern")->spriteName(), "pattern_dots");
}

// A sticker whose picture file is gone: the placeholder where it sits, on
// the screen and in the cup picture, after one line however often it is drawn.
TEST_F(CupSceneTest, AStickerWithMissingArtShowsThePlaceholderAfterOneLine) {
  UntilInteractive();
  scene_->ButtonSelectStickerClicked(4);
  eng::Transform* sticker = Obj(kHolder)->transform().GetChild(0);
  ASSERT_NE(sticker, nullptr);
  eng::LogCapture log;
  sticker->Find("Picture")->gameObject()->GetComponent<eng::Image>()->SetSpriteName("sticker_that_is_not_there");
  RunFor(0.6);
  eng::ui::RefreshUi();
  const eng::TexturePtr a = renderer_->Screenshot();
  const eng::TexturePtr b = renderer_->Screenshot();
  const eng::Vec2 at = sticker->gameObject()->GetComponent<eng::RectTransform>()->ScreenRect().center();
  const Color seen = a->GetPixel(static_cast<int>(at.x), static_cast<int>(at.y));
  const Color magenta = eng::MakePlaceholderTexture(1, 1)->GetPixel(0, 0);
  EXPECT_NEAR(seen.r, magenta.r, 0.05f);
  EXPECT_NEAR(seen.g, magenta.g, 0.05f);
  EXPECT_NEAR(seen.b, magenta.b, 0.05f);
  scene_->ButtonNextClicked();
  ASSERT_TRUE(GameData::FinishedCupSprite);
  EXPECT_GT(Near(*GameData::FinishedCupSprite->GetTexture(), magenta), 100) << "the cup picture shows it too";
  EXPECT_EQ(log.Errors(), 1) << log.Text();
}

TEST_F(CupSceneTest, APlacedStickerPopsInWithASound) {
  UntilInteractive();
  auto* stickers = Get<Stickers>("Main Camera");
  ASSERT_NE(stickers->placeSound, nullptr);
  stickers->placeSound->SetLoop(true);  // isPlaying holds whether or not the clip is synthesised
  scene_->ButtonSelectStickerClicked(0);
  Frame();
  EXPECT_TRUE(stickers->placeSound->isPlaying());
  eng::Transform* sticker = Obj(kHolder)->transform().GetChild(0);
  ASSERT_NE(sticker, nullptr);
  eng::Transform* picture = sticker->Find("Picture");
  ASSERT_NE(picture, nullptr);
  float smallest = 1.0f, largest = 0.0f;
  for (int i = 0; i < 30; ++i) {
    smallest = std::min(smallest, picture->localScale().x);
    largest = std::max(largest, picture->localScale().x);
    EXPECT_FLOAT_EQ(sticker->localScale().x, 1.0f) << "the bounce is the picture's, not the sticker's";
    Frame();
  }
  EXPECT_LT(smallest, 0.9f);
  EXPECT_GT(largest, 1.02f) << "it overshoots";
  EXPECT_FLOAT_EQ(picture->localScale().x, 1.0f);
}

// The sticker tool's handles are finger-sized on a 540 x 960 phone screen:
// at least 60 px, with colliders that cover what the child sees.
TEST_F(CupSceneTest, TheStickerToolsHandlesAreFingerSized) {
  UntilInteractive();
  scene_->ButtonSelectStickerClicked(0);
  for (int i = 0; i < 40; ++i) Frame();
  for (const char* h : {"ButtonScale", "ButtonDelete", "ButtonCheck"}) {
    SCOPED_TRACE(h);
    const std::string path = std::string("Canvas/DecorationTransform/Box/") + h;
    const eng::Rect r = Get<eng::RectTransform>(path)->ScreenRect();
    EXPECT_GE(r.width, 60.0f);
    EXPECT_GE(r.height, 60.0f);
    const auto* box = Get<eng::BoxCollider2D>(path);
    EXPECT_GE(box->size.x, Get<eng::RectTransform>(path)->sizeDelta.x) << "the collider covers the picture";
  }
}

// Next at the first moment the scene takes touches: the cup picture exists,
// has the capture copy's cup size, and is the bare cup.
TEST_F(CupSceneTest, NextRightAwayGivesAnUndecoratedCupPicture) {
  UntilInteractive();
  Tap("Canvas/ButtonNext");
  ASSERT_TRUE(GameData::FinishedCupSprite);
  const eng::TexturePtr& pic = GameData::FinishedCupSprite->GetTexture();
  // k = 960 / 1400 pixels per unit: the 576 x 840 cup is ceil(394.97) x 576.
  EXPECT_EQ(pic->Width(), 395);
  EXPECT_EQ(pic->Height(), 576);
  EXPECT_EQ(GameData::FinishedCupSprite->Pivot(), (eng::Vec2{0, 0}));
  int drawn = 0;
  for (int y = 0; y < pic->Height(); ++y)
    for (int x = 0; x < pic->Width(); ++x) drawn += pic->GetPixel(x, y).a > 0.1f;
  EXPECT_GT(drawn, pic->Width() * pic->Height() / 2) << "the glass and its outline";
  EXPECT_LT(SaturatedShare(*pic), 0.01) << "no pattern, paint or sticker";
  EXPECT_TRUE(Blocking());
  EXPECT_FALSE(Get<DecorationTransform>("Canvas/DecorationTransform")->bMoveDecoratins);
  ASSERT_TRUE(RunUntil([&] { return engine_->activeSceneName() == "SelectFlavor"; }, 6.0));
}

// A decorated cup (pattern, sticker, paint) reaches GameData and is the cup
// the flavour scene shows.
TEST_F(CupSceneTest, TheDecoratedCupReachesTheFlavourScene) {
  UntilInteractive();
  scene_->ButtonSelectPatternClicked(0);  // stripes
  scene_->ButtonSelectStickerClicked(0);  // star
  RunFor(0.6);
  OpenPaint();
  scene_->ButtonChangeColorClicked(9);  // near-black: in no pattern
  const eng::Rect r = CupScreenRect();
  Stroke({{r.x + r.width * 0.3f, r.y + r.height * 0.25f}, {r.x + r.width * 0.7f, r.y + r.height * 0.25f}});
  scene_->ButtonAcceptFingerPaintingClicked();
  RunFor(0.6);
  eng::GameObject* holder = Obj(kHolder);
  eng::Transform* parentBefore = holder->transform().parent();
  scene_->ButtonNextClicked();
  ASSERT_TRUE(GameData::FinishedCupSprite);
  EXPECT_EQ(holder->transform().parent(), parentBefore) << "the stickers are back on the visible cup";
  const eng::Texture& pic = *GameData::FinishedCupSprite->GetTexture();
  EXPECT_GT(SaturatedShare(pic), 0.2) << "the stripes are on the picture";
  EXPECT_GT(Near(pic, scene_->paintingColors[9]), 300) << "the paint stroke is on the picture";
  EXPECT_GT(Near(pic, {1.0f, 0.82f, 0.25f, 1}), 200) << "the yellow star sticker is on the picture";
  const eng::SpritePtr made = GameData::FinishedCupSprite;
  ASSERT_TRUE(RunUntil([&] { return engine_->activeSceneName() == "SelectFlavor"; }, 6.0));
  RunFor(3.0);
  EXPECT_EQ(GameData::FinishedCupSprite, made);
  EXPECT_EQ(Get<eng::Image>("Canvas/Cup/CupFront")->sprite(), made) << "the flavour scene shows the decorated cup";
}

// Paint sits on the glass where it was painted and nowhere else: the same
// blueberry pour, once into a plain cup and once into a cup with a painted
// stroke near its rim, shows the slush as strongly (chroma, max - min of the
// channels) through both, away from the stroke.
TEST_F(CupSceneTest, APaintedCupShowsTheSlushAsStronglyAsAPlainOne) {
  auto pour = [&](bool paint) -> eng::TexturePtr {
    UntilInteractive();
    if (paint) {
      OpenPaint();
      scene_->ButtonChangeColorClicked(0);
      const eng::Rect r = CupScreenRect();
      Stroke({{r.x + r.width * 0.35f, r.y + r.height * 0.8f}, {r.x + r.width * 0.6f, r.y + r.height * 0.8f}});
      scene_->ButtonAcceptFingerPaintingClicked();
      RunFor(0.6);
    }
    GameData::FlavorsContainersList.fill(99);  // every container full
    GameData::SetFlavorsContainersList();
    scene_->ButtonNextClicked();
    EXPECT_TRUE(RunUntil([&] { return engine_->activeSceneName() == "SelectFlavor"; }, 6.0));
    RunFor(3.5);  // the cup comes in
    auto* fill = Get<FillCup>("Main Camera");
    if (!fill) return nullptr;
    fill->StartFillingCup(1);  // blueberry
    RunFor(4.0);
    fill->StopFillingCup();
    RunFor(0.2);
    eng::ui::RefreshUi();
    return renderer_->Screenshot();
  };
  const eng::TexturePtr plain = pour(false);
  ASSERT_TRUE(plain);
  // The same scene again, from the start, for the painted cup.
  GameData::ResetSlushImages();
  GameData::FinishedCupSprite = nullptr;
  ASSERT_TRUE(engine_->LoadScene("CupDecoration"));
  ASSERT_TRUE(RunUntil([&] { return engine_->activeSceneName() == "CupDecoration"; }, 6.0));
  Frame();
  scene_ = Obj("Main Camera")->GetComponent<CupDecorationScene>();
  ASSERT_NE(scene_, nullptr);
  const eng::TexturePtr painted = pour(true);
  ASSERT_TRUE(painted);
  auto chroma = [](Color c) { return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}); };
  // The slush: the pixels of the plain pour's cup that are strongly coloured.
  const eng::Rect cup = Get<eng::RectTransform>("Canvas/Cup")->ScreenRect();
  double sumPlain = 0, sumPainted = 0;
  int n = 0;
  for (int y = static_cast<int>(cup.y); y < static_cast<int>(cup.y + cup.height * 0.6f); ++y)
    for (int x = static_cast<int>(cup.x); x < static_cast<int>(cup.xMax()); ++x) {
      const Color p = plain->GetPixel(x, y);
      if (chroma(p) < 0.3f || p.b < p.r) continue;  // not the blue slush
      sumPlain += chroma(p);
      sumPainted += chroma(painted->GetPixel(x, y));
      ++n;
    }
  ASSERT_GT(n, 10000) << "slush pixels in the plain cup";
  EXPECT_GE(sumPainted / sumPlain, 0.95) << "chroma through the painted cup over the plain one's, mean "
                                         << sumPainted / n << " vs " << sumPlain / n;
}

// The capture copy mirrors the visible cup layer by layer: where the cup
// picture is opaque (outline, pattern, paint, sticker) it has the colours
// the screen shows there, after resampling both to one grid.
TEST_F(CupSceneTest, TheCupPictureLooksLikeTheVisibleCup) {
  UntilInteractive();
  scene_->ButtonSelectPatternClicked(5);  // checks
  scene_->ButtonSelectStickerClicked(3);  // bear
  RunFor(0.6);
  OpenPaint();
  scene_->ButtonChangeColorClicked(6);
  const eng::Rect r = CupScreenRect();
  Stroke({{r.x + r.width * 0.25f, r.y + r.height * 0.7f}, {r.x + r.width * 0.75f, r.y + r.height * 0.2f}});
  scene_->ButtonAcceptFingerPaintingClicked();
  Get<DecorationTransform>("Canvas/DecorationTransform")->HideDecorationTransformTool();
  RunFor(1.0);
  eng::ui::RefreshUi();
  const eng::TexturePtr screen = renderer_->Screenshot();
  scene_->ButtonNextClicked();
  ASSERT_TRUE(GameData::FinishedCupSprite);
  const eng::Texture& pic = *GameData::FinishedCupSprite->GetTexture();
  constexpr int gw = 24, gh = 35;
  int compared = 0;
  double sum = 0;
  for (int gy = 0; gy < gh; ++gy)
    for (int gx = 0; gx < gw; ++gx) {
      // Cell averages; a cell counts where the picture is opaque all over.
      Color p{0, 0, 0, 0}, q{0, 0, 0, 0};
      float minA = 1.0f;
      const int px0 = gx * pic.Width() / gw, px1 = (gx + 1) * pic.Width() / gw;
      const int py0 = gy * pic.Height() / gh, py1 = (gy + 1) * pic.Height() / gh;
      for (int y = py0; y < py1; ++y)
        for (int x = px0; x < px1; ++x) {
          const Color c = pic.GetPixel(x, y);
          minA = std::min(minA, c.a);
          p = {p.r + c.r, p.g + c.g, p.b + c.b, 0};
        }
      if (minA < 0.98f) continue;
      const float n = static_cast<float>((px1 - px0) * (py1 - py0));
      const int sx0 = static_cast<int>(r.x + gx * r.width / gw), sx1 = static_cast<int>(r.x + (gx + 1) * r.width / gw);
      const int sy0 = static_cast<int>(r.y + gy * r.height / gh), sy1 = static_cast<int>(r.y + (gy + 1) * r.height / gh);
      for (int y = sy0; y < sy1; ++y)
        for (int x = sx0; x < sx1; ++x) {
          const Color c = screen->GetPixel(x, y);
          q = {q.r + c.r, q.g + c.g, q.b + c.b, 0};
        }
      const float m = static_cast<float>((sx1 - sx0) * (sy1 - sy0));
      sum += std::max({std::fabs(p.r / n - q.r / m), std::fabs(p.g / n - q.g / m), std::fabs(p.b / n - q.b / m)});
      ++compared;
    }
  EXPECT_GT(compared, 80) << "opaque cells: outline, checks, paint, sticker";
  EXPECT_LT(sum / std::max(compared, 1), 0.04) << "mean colour difference over " << compared << " cells";
}

// The screen is opaque, so are the screenshots the game writes: over the
// translucent glass, its mask layers, a pattern, paint, a sticker and the
// paint pop-up's dimmer no pixel of the picture (or of its PNG) has alpha
// below 255.
TEST_F(CupSceneTest, ScreenshotsAreOpaqueOverTheTranslucentLayers) {
  UntilInteractive();
  scene_->ButtonSelectPatternClicked(2);
  scene_->ButtonSelectStickerClicked(1);
  RunFor(0.6);
  OpenPaint();
  const eng::Rect r = CupScreenRect();
  Stroke({{r.x + r.width * 0.3f, r.y + r.height * 0.4f}, {r.x + r.width * 0.7f, r.y + r.height * 0.6f}});
  RunFor(0.2);
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("slush_opaque_" + std::to_string(::getpid()) + ".png")).string();
  ASSERT_TRUE(renderer_->SaveScreenshot(path));
  const eng::TexturePtr saved = eng::LoadPngFile(path);
  std::filesystem::remove(path);
  for (const eng::TexturePtr& t : {renderer_->Screenshot(), saved}) {
    ASSERT_TRUE(t);
    const std::vector<uint8_t> px = t->GetPixelBytes();
    int below = 0, lowest = 255;
    for (size_t i = 3; i < px.size(); i += 4) {
      below += px[i] != 255;
      lowest = std::min<int>(lowest, px[i]);
    }
    EXPECT_EQ(below, 0) << "pixels with alpha below 255; the lowest is " << lowest;
  }
}

// A sticker made as large as it goes and dragged against the right wall
// hangs past the glass; the cup shows it exactly as its picture does (which
// later scenes show): no sticker on screen outside the cup's outline, and
// where the screen shows it, the picture shows it in the same colours.
TEST_F(CupSceneTest, AStickerAtTheCupsEdgeLooksTheSameOnTheCupAndInThePicture) {
  UntilInteractive();
  auto* tool = Get<DecorationTransform>("Canvas/DecorationTransform");
  tool->HideDecorationTransformTool();
  RunFor(0.6);
  eng::ui::RefreshUi();
  const eng::TexturePtr bare = renderer_->Screenshot();
  Obj("Canvas/Cup")->SetActive(false);
  const eng::TexturePtr behind = renderer_->Screenshot();  // what the cup is drawn over
  Obj("Canvas/Cup")->SetActive(true);
  scene_->ButtonSelectStickerClicked(12);  // the orange: round and vivid
  RunFor(0.6);
  ASSERT_EQ(Obj(kHolder)->transform().childCount(), 1);
  eng::GameObject* sticker = Obj(kHolder)->transform().GetChild(0)->gameObject();
  auto* srt = sticker->GetComponent<eng::RectTransform>();
  srt->sizeDelta = {280, 280};  // what the scale handle allows at most
  eng::ui::RefreshUi();
  const eng::Vec2 from = srt->ScreenRect().center();
  Raw(eng::ui::RawPointerKind::Down, from);
  Frame();
  for (int i = 1; i <= 40; ++i) {
    Raw(eng::ui::RawPointerKind::Move, {from.x + 6.0f * i, from.y + 1.0f * i});
    Frame();
  }
  RunFor(1.0);
  Raw(eng::ui::RawPointerKind::Up, {from.x + 240.0f, from.y + 40.0f});
  Frame();
  tool->HideDecorationTransformTool();
  RunFor(0.6);
  eng::ui::RefreshUi();
  const eng::Rect r = CupScreenRect();
  ASSERT_GT(srt->ScreenRect().xMax(), r.xMax() + 10.0f) << "the sticker reaches past the cup's rect";
  const eng::TexturePtr seen = renderer_->Screenshot();
  scene_->ButtonNextClicked();
  ASSERT_TRUE(GameData::FinishedCupSprite);
  const eng::Texture& pic = *GameData::FinishedCupSprite->GetTexture();
  // 6-pixel cells over the cup's rect and 60 pixels around it; a cell
  // shows the sticker where the screen differs from the bare cup there, and
  // there the picture laid over what the cup is drawn over must look as the
  // screen does.
  constexpr int kCell = 6, kMargin = 60;
  int stickerCells = 0, differing = 0;
  for (int cy = static_cast<int>(r.y) - kMargin; cy + kCell <= static_cast<int>(r.yMax()) + kMargin; cy += kCell)
    for (int cx = static_cast<int>(r.x) - kMargin; cx + kCell <= static_cast<int>(r.xMax()) + kMargin; cx += kCell) {
      Color a{0, 0, 0, 0}, b{0, 0, 0, 0}, p{0, 0, 0, 0};
      for (int y = cy; y < cy + kCell; ++y)
        for (int x = cx; x < cx + kCell; ++x) {
          const Color ca = bare->GetPixel(x, y), cb = seen->GetPixel(x, y), bg = behind->GetPixel(x, y);
          a = {a.r + ca.r, a.g + ca.g, a.b + ca.b, 0};
          b = {b.r + cb.r, b.g + cb.g, b.b + cb.b, 0};
          const int px = static_cast<int>((x + 0.5f - r.x) / r.width * pic.Width());
          const int py = static_cast<int>((y + 0.5f - r.y) / r.height * pic.Height());
          const Color cp = px >= 0 && py >= 0 && px < pic.Width() && py < pic.Height() ? pic.GetPixel(px, py)
                                                                                       : Color{0, 0, 0, 0};
          p = {p.r + cp.r * cp.a + bg.r * (1 - cp.a), p.g + cp.g * cp.a + bg.g * (1 - cp.a),
               p.b + cp.b * cp.a + bg.b * (1 - cp.a), 0};
        }
      constexpr float n = kCell * kCell;
      const float shown = std::max({std::fabs(a.r - b.r), std::fabs(a.g - b.g), std::fabs(a.b - b.b)}) / n;
      if (shown < 0.15f) continue;  // the bare cup there
      ++stickerCells;
      differing += std::max({std::fabs(p.r - b.r), std::fabs(p.g - b.g), std::fabs(p.b - b.b)}) / n > 0.08f;
    }
  EXPECT_GT(stickerCells, 60) << "cells showing the sticker";
  // At most 1 in 15: the blend's rounding differs a little by processor
  // (SDL's x86 and NEON blitters); a sticker cut off straight differed in
  // more than half of them.
  EXPECT_LE(differing, stickerCells / 15) << "of " << stickerCells
                                          << " cells showing the sticker, those the picture shows otherwise";
}

TEST_F(CupSceneTest, HomeAsksAndNoPutsTheBackEntryBackOnlyWhenMissing) {
  UntilInteractive();
  ASSERT_EQ(EscapeButtonManager::EscapeButonFunctionStack, std::vector<std::string>{"ButtonHomeClicked"});
  scene_->ButtonHomeClicked();
  EXPECT_EQ(MenuManager::activeMenu, "PopUpAreYouSure");
  EXPECT_TRUE(Obj(std::string(kPopUps) + "PopUpAreYouSure")->activeInHierarchy());
  RunFor(1.0);
  // The manager pushed the confirm entry over ours: "no" pops it and leaves ours.
  scene_->ButtonHomeNoClicked();
  EXPECT_EQ(EscapeButtonManager::EscapeButonFunctionStack, std::vector<std::string>{"ButtonHomeClicked"});
  EscapeButtonManager::EscapeButonFunctionStack.clear();
  RunFor(1.0);
  scene_->ButtonHomeClicked();
  RunFor(1.0);
  EscapeButtonManager::EscapeButonFunctionStack.clear();
  scene_->ButtonHomeNoClicked();
  EXPECT_EQ(EscapeButtonManager::EscapeButonFunctionStack, std::vector<std::string>{"ButtonHomeClicked"});
  RunFor(1.0);
  scene_->ButtonHomeClicked();
  RunFor(1.0);
  scene_->ButtonHomeYesClicked();
  EXPECT_TRUE(Blocking());
  ASSERT_TRUE(RunUntil([&] { return engine_->activeSceneName() == "HomeScene"; }, 6.0));
}

}  // namespace
}  // namespace cupscene
