// The cup fill renderer: step geometry, timing, colour blends, the saved
// fill and the full cup.
#include <cmath>

#include "engine/render/png.h"
#include "engine/ui/graphic.h"
#include "game/state/game_data.h"
#include "tests/select_flavor/flavor_fixture.h"

namespace flavortest {
namespace {

const eng::Color kRed(0.9f, 0.1f, 0.1f, 1.0f);
const eng::Color kBlue(0.1f, 0.2f, 0.9f, 1.0f);
const eng::Color kGreen(0.2f, 0.8f, 0.2f, 1.0f);

void ExpectColorNear(eng::Color got, eng::Color want, float tol, const std::string& what) {
  EXPECT_NEAR(got.r, want.r, tol) << what;
  EXPECT_NEAR(got.g, want.g, tol) << what;
  EXPECT_NEAR(got.b, want.b, tol) << what;
  EXPECT_NEAR(got.a, want.a, tol) << what;
}

class FillCupTest : public FlavorTest {
 protected:
  // A bare renderer with the given textures (no row, no image).
  FillCup& Bare(eng::TexturePtr tmpl, eng::TexturePtr mask) {
    Open({});
    eng::GameObject* go = engine_.CreateObject("Renderer");
    FillCup* c = go->AddComponent<FillCup>();
    c->SlushiFillBW = std::move(tmpl);
    c->AddSlushiAlpha = std::move(mask);
    c->FlavorColors = {kRed, kBlue, kGreen};
    c->SetupFill();
    return *c;
  }
  // n steps as the frame loop paints them (without the row).
  static void Paint(FillCup& c, int n) {
    for (int i = 0; i < n; ++i) {
      ++c.fillQuantity;
      c.AddSlushy();
    }
  }
};

TEST_F(FillCupTest, StepSizesFollowTheTextureHeights) {
  struct Case { int ht, h, fillStep, maxFill; };
  const Case cases[] = {
      {512, 64, 2, 224},   // our assets: 32 container levels a cup
      {256, 64, 1, 192},
      {768, 64, 3, 235},   // 64 / 3 = 21 rows of steps
      {1024, 60, 4, 241},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE("HT " + std::to_string(k.ht) + " H " + std::to_string(k.h));
    FillCup& c = Bare(MakeTemplate(64, k.ht), MakeMask(64, k.h));
    EXPECT_EQ(c.fillStep, k.fillStep);
    EXPECT_EQ(c.maxFillQuantity, k.maxFill);
    EXPECT_EQ(c.pixelsAdd.size(), static_cast<size_t>(64 * k.h));
    engine_.Shutdown();
  }
}

TEST_F(FillCupTest, TooShortTemplateIsReportedAndStillSteps) {
  eng::LogCapture log;
  FillCup& c = Bare(MakeTemplate(64, 100), MakeMask(64, 16));
  EXPECT_EQ(c.fillStep, 1);
  EXPECT_EQ(c.maxFillQuantity, 240);
  EXPECT_NE(log.Text().find("SlushiFillBW"), std::string::npos);
  // The top steps would leave the texture: refused, never painted.
  c.fillQuantity = c.maxFillQuantity - 1;
  Paint(c, 1);
  EXPECT_EQ(c.texture->GetPixel(0, 99).a, 0.0f);
}

TEST_F(FillCupTest, StepQPaintsItsBandFromTheTemplatePlusColour) {
  auto tmpl = MakeTemplate(64, 512);
  auto mask = MakeMask(64, 64);
  FillCup& c = Bare(tmpl, mask);
  c.SetColor(0);
  Paint(c, 1);
  // Rows below 2q stay transparent; rows 2q..2q+63 hold template + red x alpha.
  for (int y : {0, 1, 66, 100}) EXPECT_EQ(c.texture->GetPixel(5, y).a, 0.0f) << "row " << y;
  for (int y : {2, 20, 40, 65}) {
    const eng::Color t = tmpl->GetPixel(5, y), m = mask->GetPixel(5, y - 2);
    const eng::Color want(std::min(1.0f, t.r + kRed.r * m.a), std::min(1.0f, t.g + kRed.g * m.a),
                          std::min(1.0f, t.b + kRed.b * m.a), m.a);
    ExpectColorNear(c.texture->GetPixel(5, y), want, 1.0f / 255.0f + 1e-4f, "row " + std::to_string(y));
  }
  // The next step repaints from its own row up, keeping step 1's strip.
  c.SetColor(1);
  Paint(c, 1);
  EXPECT_NEAR(c.texture->GetPixel(5, 2).r, std::min(1.0f, tmpl->GetPixel(5, 2).r + kRed.r), 1.0f / 255.0f);
  EXPECT_NEAR(c.texture->GetPixel(5, 4).b, std::min(1.0f, tmpl->GetPixel(5, 4).b + kBlue.b), 1.0f / 255.0f);
  EXPECT_EQ(c.texture->GetPixel(5, 67).a, mask->GetPixel(5, 63).a);
}

// Colour changes: (step, flavour) pairs applied as the steps are painted;
// then the step colour at the listed steps.
TEST_F(FillCupTest, ColourBlendTable) {
  struct Change { int atStep; int flavour; };
  struct Probe { int step; eng::Color want; };
  const eng::Color half = eng::Color::Lerp(kRed, kBlue, 0.5f);
  struct Case {
    const char* name;
    std::vector<Change> changes;
    std::vector<Probe> probes;
  };
  const Case cases[] = {
      {"first steps pure", {{0, 0}}, {{1, kRed}, {3, kRed}, {50, kRed}}},
      {"chosen below step 4 starts pure", {{0, 0}, {2, 1}}, {{3, kBlue}, {4, kBlue}, {10, kBlue}}},
      {"blend over H steps", {{0, 0}, {100, 1}},
       {{100, kRed}, {116, eng::Color::Lerp(kRed, kBlue, 0.25f)}, {132, half}, {164, kBlue}, {200, kBlue}}},
      {"switching back halfway continues from the halfway colour", {{0, 0}, {100, 1}, {132, 0}},
       {{132, half}, {164, eng::Color::Lerp(half, kRed, 0.5f)}, {196, kRed}}},
      {"restart of the same flavour after a full blend keeps it", {{0, 0}, {100, 1}, {170, 1}},
       {{170, kBlue}, {180, kBlue}}},
      {"restart mid-blend goes on from the colour reached", {{0, 0}, {100, 1}, {132, 1}},
       {{132, half}, {148, eng::Color::Lerp(half, kBlue, 0.25f)}, {196, kBlue}}},
      {"from the initial white at step 4", {{4, 2}}, {{5, eng::Color::Lerp(eng::Color::White(), kGreen, 1 / 64.0f)}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    FillCup& c = Bare(MakeTemplate(8, 512), MakeMask(8, 64));
    int last = 0;
    for (const Probe& p : k.probes) last = std::max(last, p.step);
    size_t next = 0;
    for (int q = 0; q <= last; ++q) {
      if (q > 0) Paint(c, 1);
      for (const Probe& p : k.probes)
        if (p.step == q) {
          ExpectColorNear(c.tmpCol, p.want, 1e-4f, "step " + std::to_string(q));
          // The strip left by the step carries the colour (mask alpha 1 there).
          const eng::Color t = c.SlushiFillBW->GetPixel(3, q * 2);
          const eng::Color px = c.texture->GetPixel(3, q * 2);
          EXPECT_NEAR(px.g, std::min(1.0f, t.g + p.want.g), 1.0f / 255.0f + 1e-4f) << "pixel at step " << q;
        }
      // A change "at step c" is made with c steps painted.
      while (next < k.changes.size() && k.changes[next].atStep == q) c.SetColor(k.changes[next++].flavour);
    }
    engine_.Shutdown();
  }
}

TEST_F(FillCupTest, BadFlavourIndexKeepsTheColour) {
  FillCup& c = Bare(MakeTemplate(8, 512), MakeMask(8, 64));
  c.SetColor(0);
  eng::LogCapture log;
  c.SetColor(7);
  c.SetColor(-1);
  ExpectColorNear(c.addColor, kRed, 0.0f, "addColor");
  EXPECT_NE(log.Text().find("flavour index 7"), std::string::npos);
}

// Pouring with the real scene pieces: 25 steps a second, never two a frame.
TEST_F(FlavorTest, PouringRateAtCommonFrameRates) {
  struct Case { double hz; };
  for (const Case k : {Case{30}, Case{60}, Case{144}, Case{10}}) {
    SCOPED_TRACE(std::to_string(k.hz) + " Hz");
    GameData::FlavorsContainersList.fill(99);
    Open({.withFillCup = true});
    FillCup& c = Cup();
    ASSERT_EQ(c.maxFillQuantity, 224);
    Obj("Main Camera")->SendMessage("StartFillingCup", eng::Value(0));
    const double dt = 1.0 / k.hz;
    int frames = 0, prev = c.fillQuantity, maxPerFrame = 0;
    while (!c.cupFullSent() && frames < 20000) {
      Frames(1, dt);
      ++frames;
      maxPerFrame = std::max(maxPerFrame, c.fillQuantity - prev);
      prev = c.fillQuantity;
      if (frames == static_cast<int>(k.hz * 2)) {
        // After 2 s: 50 steps at 25/s, or one per frame below 25 Hz.
        EXPECT_NEAR(c.fillQuantity, std::min(50.0, k.hz * 2), 1.0);
      }
    }
    EXPECT_EQ(maxPerFrame, 1);
    EXPECT_EQ(c.fillQuantity, 224);
    const double seconds = frames * dt;
    if (k.hz >= 25) {
      EXPECT_NEAR(seconds, 223.0 / 25.0, 1.5 * dt);  // step 224 once 25 t > 223
    } else {
      EXPECT_EQ(frames, 224);  // one step a frame; the fraction runs ahead
      EXPECT_GT(c.fillQuantityTmp, 224.0f);
    }
    // 224 steps at 7 a level: the row's container lost 32 levels.
    EXPECT_EQ(GameData::FlavorsContainersList[1], 99 - 32);
    engine_.Shutdown();
  }
}

TEST_F(FlavorTest, CupFullOnceThenHandedOn) {
  GameData::FlavorsContainersList.fill(99);
  Open({.withFillCup = true});
  Settle();
  FillCup& c = Cup();
  Slider().HandleDown(nullptr);
  ASSERT_TRUE(Slider().bHandleDown);
  Frames(60 * 12);
  EXPECT_EQ(Probe().Count("CupFull"), 1);
  EXPECT_FALSE(c.bAddSlushy);
  EXPECT_EQ(GameData::SlushImage, c.texture);
  EXPECT_EQ(GameData::SlushFillQuantity, 224);
  EXPECT_FALSE(Slider().bEnableMove);
  EXPECT_FALSE(Slider().bHandleDown);
  // A later start (a stray message) paints nothing and sends nothing.
  Obj("Main Camera")->SendMessage("StartFillingCup", eng::Value(0));
  Frames(30);
  EXPECT_EQ(Probe().Count("CupFull"), 1);
  EXPECT_EQ(c.fillQuantity, 224);
  // The last band ends at the template's top row.
  EXPECT_GT(c.texture->GetPixel(40, 448).a, 0.99f);
}

TEST_F(FlavorTest, ContainerRunningDryOnTheLastStepStillCompletes) {
  GameData::FlavorsContainersList.fill(99);
  GameData::FlavorsContainersList[1] = 32;  // 32 levels x 7 = 224 steps exactly
  Open({.withFillCup = true});
  Settle();
  Slider().HandleDown(nullptr);
  Frames(60 * 12);
  EXPECT_EQ(GameData::FlavorsContainersList[1], 0);
  EXPECT_EQ(Probe().Count("CupFull"), 1);
  EXPECT_EQ(Cup().fillQuantity, 224);
  // The now empty container cannot lead to make-ice: the row is disabled.
  Slider().HandleDown(nullptr);
  EXPECT_EQ(Probe().Count("LoadCutFruitScene"), 0);
}

TEST_F(FlavorTest, SavedFillIsRestoredAfterMakingIce) {
  struct Case { int steps; bool blendGoesOn; };
  for (const Case k : {Case{50, true}, Case{3, false}}) {
    SCOPED_TRACE(std::to_string(k.steps) + " steps");
    GameData::FlavorsContainersList.fill(99);
    Open({.withFillCup = true});
    FillCup& c = Cup();
    c.SetColor(0);
    for (int i = 0; i < k.steps; ++i) {
      if (i == k.steps - 8 && k.steps > 8) c.SetColor(1);  // mid-blend when saved
      ++c.fillQuantity;
      c.AddSlushy();
    }
    const eng::Color saved = c.tmpCol;
    const eng::TexturePtr tex = c.texture;
    const std::vector<uint8_t> pixels = tex->GetPixelBytes();
    c.SaveSlushFillData();
    engine_.Shutdown();

    GameData::bFillFlavor = true;
    GameData::selectedFlavor = 3;
    Open({.withFillCup = true});
    FillCup& r = Cup();
    EXPECT_EQ(r.texture, tex);
    EXPECT_EQ(r.texture->GetPixelBytes(), pixels);
    EXPECT_EQ(Obj("Canvas/Cup/Slushy")->GetComponent<eng::RawImage>()->texture(), tex);
    EXPECT_EQ(r.fillQuantity, k.steps);
    EXPECT_FLOAT_EQ(r.fillQuantityTmp, static_cast<float>(k.steps));
    EXPECT_EQ(r.colorChangePlace, 0);
    ExpectColorNear(r.addColor, saved, 0, "addColor");
    ExpectColorNear(r.addColorOld, saved, 0, "addColorOld");
    r.SetColor(2);
    if (k.blendGoesOn) ExpectColorNear(r.addColorOld, saved, 1e-6f, "blend starts at the saved colour");
    else ExpectColorNear(r.addColorOld, r.FlavorColors[2], 0, "below 4 steps the flavour starts pure");
    engine_.Shutdown();
    GameData::ResetAllForTests();
  }
}

TEST(FillTextures, OurAssetsMeetTheContentRules) {
  auto tmpl = eng::LoadPngFile(std::string(SLUSH_SOURCE_DIR) + "/assets/sprites/SlushiFillBW.png");
  auto mask = eng::LoadPngFile(std::string(SLUSH_SOURCE_DIR) + "/assets/sprites/AddSlushiAlpha.png");
  ASSERT_TRUE(tmpl && mask);
  EXPECT_EQ(tmpl->Height(), 512);
  EXPECT_EQ(mask->Height(), 64);
  EXPECT_LE(mask->Width(), tmpl->Width());
  const int fillStep = tmpl->Height() / 256;
  ASSERT_GE(fillStep, 1);
  EXPECT_LE((256 - mask->Height() / fillStep) * fillStep + mask->Height(), tmpl->Height());
  EXPECT_EQ(mask->Height() % fillStep, 0);
  // The strip a step leaves behind is fully covered; the top row is open
  // sky above the surface; the surface is wavy (not one straight row).
  int lowest = 64, highest = 0;
  for (int x = 0; x < mask->Width(); ++x) {
    for (int y = 0; y < fillStep; ++y) EXPECT_EQ(mask->GetPixel(x, y).a, 1.0f);
    EXPECT_EQ(mask->GetPixel(x, mask->Height() - 1).a, 0.0f);
    int top = 0;
    while (top < mask->Height() && mask->GetPixel(x, top).a > 0.5f) ++top;
    lowest = std::min(lowest, top);
    highest = std::max(highest, top);
  }
  EXPECT_GE(highest - lowest, 4);
  // The template is greyscale and dark enough for colours to show.
  double sum = 0;
  for (int y = 0; y < tmpl->Height(); y += 7)
    for (int x = 0; x < tmpl->Width(); x += 3) {
      const eng::Color p = tmpl->GetPixel(x, y);
      ASSERT_EQ(p.r, p.g);
      ASSERT_EQ(p.g, p.b);
      sum += p.r;
    }
  const double mean = sum / ((tmpl->Height() + 6) / 7 * ((tmpl->Width() + 2) / 3));
  EXPECT_GT(mean, 0.15);
  EXPECT_LT(mean, 0.4);
}

}  // namespace
}  // namespace flavortest
