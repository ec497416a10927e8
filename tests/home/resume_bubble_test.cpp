// The cup in progress on the home screen: the bubble shows when a
// play-through was saved and not finished, with the saved cup; a tap goes on
// in the scene it was saved in with GameData as it was; Play starts afresh
// and drops it; a spoilt record shows no bubble.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/log.h"
#include "engine/platform/kv_store.h"
#include "engine/render/sprite.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "game/scenes/select_flavor/fill_cup.h"
#include "game/scenes/select_flavor/slushy_flavors_slider.h"
#include "game/scenes/home/home_scene.h"
#include "game/shell/level_transition.h"
#include "game/state/game_data.h"
#include "game/state/keys.h"
#include "game/state/play_through_save.h"
#include "tests/home/home_fixture.h"

namespace hometest {
namespace {

const std::string kBubble = "Canvas/ResumeBubble";

eng::TexturePtr Picture(int w, int h, int seed) {
  eng::TexturePtr t = eng::Texture::Create(w, h);
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>((i * 13 + seed * 29 + i / 7) & 0xFF);
  t->SetPixelBytes(px);
  t->Apply();
  return t;
}

class ResumeBubbleTest : public HomeTest {
 protected:
  // A run of the app that got as far as `scene` with a decorated cup and a
  // half-poured slush, then was killed (nothing else of it is on disk).
  void SaveAPlayThroughAt(const std::string& scene) {
    Start("", "HomeScene", false);
    cup_ = Picture(96, 140, 1);
    fill_ = Picture(64, 128, 2);
    GameData::FinishedCupSprite = eng::Sprite::Create(cup_, {0, 0, 96, 140}, {0, 0});
    GameData::SlushImage = fill_;
    GameData::SlushFillQuantity = 17;
    GameData::selectedFlavor = 4;
    GameData::selectedFlavorColor = {0.9f, 0.3f, 0.2f, 1.0f};
    ASSERT_TRUE(PlayThroughSave::Save(scene));
    engine_.reset();  // no quit: the store holds what the save flushed
    GameData::ResetAllForTests();
  }
  bool SameTexture(const eng::TexturePtr& a, const eng::TexturePtr& b) {
    return a && b && a->Width() == b->Width() && a->GetPixelBytes() == b->GetPixelBytes();
  }
  // Canvas units per screen pixel (the canvas matches a 1080 x 1920 layout).
  eng::Vec2 SizeInCanvasUnits(const std::string& path) {
    eng::ui::RefreshUi();
    eng::Rect r = Obj(path)->GetComponent<eng::RectTransform>()->ScreenRect();
    const float k = 1920.0f / 960.0f;
    return {r.width * k, r.height * k};
  }

  eng::TexturePtr cup_, fill_;
};

TEST_F(ResumeBubbleTest, NoBubbleWithoutASavedPlayThrough) {
  ReachHome();
  ASSERT_NE(Obj(kBubble), nullptr);
  EXPECT_FALSE(Active(kBubble));
}

TEST_F(ResumeBubbleTest, TheBubbleShowsTheSavedCupAndATapGoesOnWhereItWasSaved) {
  for (const char* scene : {"SelectFlavor", "SlushDecoration"}) {
    SCOPED_TRACE(scene);
    SaveAPlayThroughAt(scene);
    ReachHome();
    ASSERT_TRUE(Active(kBubble));
    const eng::Vec2 size = SizeInCanvasUnits(kBubble);
    EXPECT_GE(size.x, 120.0f);
    EXPECT_GE(size.y, 120.0f);
    auto* cupImage = Obj(kBubble + "/Cup")->GetComponent<eng::Image>();
    ASSERT_TRUE(cupImage && cupImage->sprite());
    EXPECT_TRUE(SameTexture(cupImage->sprite()->GetTexture(), cup_)) << "the child's own cup";

    const size_t before = loaded_.size();
    Tap(kBubble);
    ASSERT_TRUE(RunUntil([&] { return engine_->activeSceneName() == scene; }, 4.0));
    std::vector<std::string> seq(loaded_.begin() + static_cast<long>(before), loaded_.end());
    EXPECT_EQ(seq, (std::vector<std::string>{"TransitionScene", scene}));
    ASSERT_TRUE(GameData::FinishedCupSprite);
    EXPECT_TRUE(SameTexture(GameData::FinishedCupSprite->GetTexture(), cup_));
    EXPECT_TRUE(SameTexture(GameData::SlushImage, fill_));
    EXPECT_EQ(GameData::SlushFillQuantity, 17);
    EXPECT_EQ(GameData::selectedFlavor, 4);
    EXPECT_EQ(GameData::selectedFlavorColor, eng::Color(0.9f, 0.3f, 0.2f, 1.0f));
    // The scene shows the restored cup.
    RunFor(0.5);
    bool shown = false;
    for (eng::Image* img : engine_->FindObjectsOfType<eng::Image>())
      shown = shown || (img->sprite() && img->sprite()->GetTexture() == GameData::FinishedCupSprite->GetTexture());
    EXPECT_TRUE(shown) << "an image of " << scene << " draws the saved cup";
    EXPECT_TRUE(DiskHas(keys::kPlayThrough)) << "still kept, now as saved again on arrival";
    Quit();
  }
}

TEST_F(ResumeBubbleTest, SavedInTheCupSceneTheBubbleShowsAPlainCup) {
  SaveAPlayThroughAt("CupDecoration");
  ReachHome();
  ASSERT_TRUE(Active(kBubble));
  auto* cupImage = Obj(kBubble + "/Cup")->GetComponent<eng::Image>();
  EXPECT_EQ(cupImage->spriteName(), "cupdeco_cup_front");
  Tap(kBubble);
  ASSERT_TRUE(RunUntil([&] { return engine_->activeSceneName() == "CupDecoration"; }, 4.0));
  EXPECT_FALSE(GameData::FinishedCupSprite) << "the cup scene makes a new one";
}

TEST_F(ResumeBubbleTest, PlayStartsANewPlayThroughAndDropsTheSavedOne) {
  SaveAPlayThroughAt("SlushDecoration");
  ReachHome();
  ASSERT_TRUE(Active(kBubble));
  Tap("Canvas/Buttons/ButtonPlay");
  EXPECT_FALSE(DiskHas(keys::kPlayThrough)) << "dropped at the tap";
  EXPECT_FALSE(std::filesystem::exists(dir_ / "PlayThrough")) << "with its pictures";
  ASSERT_TRUE(RunUntil([&] { return engine_->activeSceneName() == "CupDecoration"; }, 4.0));
  // The new one is saved as it starts: in the cup scene, with no pictures.
  ASSERT_TRUE(DiskHas(keys::kPlayThrough));
  EXPECT_NE(DiskString(keys::kPlayThrough).find("\"scene\":\"CupDecoration\""), std::string::npos);
  EXPECT_NE(DiskString(keys::kPlayThrough).find("\"pictures\":{}"), std::string::npos);
}

TEST_F(ResumeBubbleTest, ASpoiltRecordShowsNoBubbleAndKeepsTheLevels) {
  SaveAPlayThroughAt("SelectFlavor");
  {
    eng::KeyValueStore store(dir_.string());
    store.Load();
    store.SetString(keys::kData2, "99;50;0;12;99;99;99;99;99;1;");
    std::string text = store.GetString(keys::kPlayThrough);
    store.SetString(keys::kPlayThrough, text.substr(0, text.size() / 2));  // a record cut in half
    store.Flush();
  }
  eng::LogCapture log;
  ReachHome();
  EXPECT_FALSE(Active(kBubble));
  EXPECT_EQ(log.Errors(), 1) << log.Text();
  EXPECT_TRUE(log.Contains("moved aside")) << log.Text();
  EXPECT_EQ(DiskString(keys::kData2), "99;50;0;12;99;99;99;99;99;1;");
  EXPECT_FALSE(DiskHas(keys::kPlayThrough));
}

// A phone may kill the app once it is in the background: losing focus saves
// what GameData holds then, in the scene shown; on the home screen it keeps
// the record of the last gameplay scene.
TEST_F(ResumeBubbleTest, GoingToTheBackgroundSavesTheSceneShown) {
  Start("", "MakeIce", false);
  RunFor(0.5);
  ASSERT_NE(DiskString(keys::kPlayThrough).find("\"scene\":\"MakeIce\""), std::string::npos) << "saved on arrival";
  GameData::selectedMold = 5;  // the child picked a mould
  engine_->SetFocus(false);
  Frames(2);
  EXPECT_NE(DiskString(keys::kPlayThrough).find("\"selectedMold\":5"), std::string::npos) << DiskString(keys::kPlayThrough);
  engine_->SetFocus(true);
  Frames(2);

  SaveAPlayThroughAt("SlushDecoration");
  ReachHome();
  const std::string before = DiskString(keys::kPlayThrough);
  engine_->SetFocus(false);
  Frames(2);
  EXPECT_EQ(DiskString(keys::kPlayThrough), before) << "the home screen saves nothing";
}

// Killed while pouring: the background save took the cup as far as it was
// poured and the levels it lowered; the bubble brings that cup back.
TEST_F(ResumeBubbleTest, ACupKilledWhilePouringComesBackAsFarAsItWasPoured) {
  Start("", "HomeScene", false);
  eng::Prefs().SetString(keys::kData2, "0;0;99;0;0;0;0;0;0;0;");
  eng::Prefs().Flush();
  ASSERT_TRUE(engine_->LoadScene("SelectFlavor"));
  RunFor(4.0);  // the row comes in
  auto* fill = engine_->FindObjectOfType<FillCup>();
  auto* slider = engine_->FindObjectOfType<SlushyFlavorsSlider>();
  ASSERT_TRUE(fill && slider);
  slider->selectedFlavor = GameData::selectedFlavor = 3;
  fill->StartFillingCup(2);
  RunFor(2.0);
  fill->StopFillingCup();
  const int poured = fill->fillQuantity;
  ASSERT_GT(poured, 20);
  const std::vector<uint8_t> cupNow = fill->texture->GetPixelBytes();
  const int levelNow = GameData::FlavorsContainersList[2];
  ASSERT_LT(levelNow, 99);
  engine_->SetFocus(false);
  Frames(2);
  engine_.reset();  // killed in the background
  GameData::ResetAllForTests();

  ReachHome();
  EXPECT_EQ(DiskString(keys::kData2), "0;0;" + std::to_string(levelNow) + ";0;0;0;0;0;0;0;")
      << "the levels match the cup";
  ASSERT_TRUE(Active(kBubble));
  Tap(kBubble);
  ASSERT_TRUE(RunUntil([&] { return engine_->activeSceneName() == "SelectFlavor"; }, 4.0));
  Frames(2);
  fill = engine_->FindObjectOfType<FillCup>();
  ASSERT_TRUE(fill && fill->texture);
  EXPECT_EQ(fill->fillQuantity, poured);
  EXPECT_TRUE(fill->texture->GetPixelBytes() == cupNow) << "the poured slush, pixel for pixel";
}

}  // namespace
}  // namespace hometest
