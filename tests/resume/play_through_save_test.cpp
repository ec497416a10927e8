// The cup in progress on disk: what a save writes and a load gives back,
// the order that keeps it whole when the process dies between two writes,
// and what a bad record does (one error line, moved aside, nothing else
// lost).
#include "game/state/play_through_save.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/platform/kv_store.h"
#include "engine/render/png.h"
#include "engine/render/sprite.h"
#include "game/picture/dialog_save_picture_manager.h"
#include "game/state/game_data.h"
#include "game/state/keys.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// A picture whose every pixel differs from its neighbours, so a row or
// channel out of place shows.
eng::TexturePtr Picture(int w, int h, int seed) {
  eng::TexturePtr t = eng::Texture::Create(w, h);
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>((i * 7 + seed * 31 + i / 5) & 0xFF);
  t->SetPixelBytes(px);
  t->Apply();
  return t;
}

class PlayThroughSaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/play-through-test-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    StartApp();
  }
  void TearDown() override {
    eng::SetPrefs(nullptr);
    GameData::ResetAllForTests();
    PlayThroughSave::ResetForTests();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // A new start of the app on the same data directory: the store read from
  // disk, nothing remembered in memory.
  void StartApp() {
    eng::SetPrefs(nullptr);
    auto store = std::make_unique<eng::KeyValueStore>(dir_.string());
    store->Load();
    eng::SetPrefs(std::move(store));
    GameData::ResetAllForTests();
    PlayThroughSave::ResetForTests();
  }
  // A play-through in the slush decoration scene: all three pictures.
  void FillGameData() {
    GameData::FinishedCupSprite = eng::Sprite::Create(Picture(48, 70, 1), {0, 0, 48, 70}, {0, 0});
    GameData::FinishedSlushSprite = Picture(40, 52, 2);
    GameData::SlushImage = Picture(32, 64, 3);
    GameData::bFillFlavor = true;
    GameData::selectedFlavor = 7;
    GameData::selectedMold = 4;
    GameData::selectedFlavorColor = {0.25f, 0.5f, 0.75f, 1.0f};
    GameData::SlushFillQuantity = 23;
    GameData::SlushLastUsedColor = {0.1f, 0.2f, 0.3f, 0.4f};
    GameData::strawImgSize = {180.0f, 900.0f};
    GameData::strawImgPos = {12.5f, -40.0f, 0.0f};
    GameData::strawImgIndex = 3;
  }
  std::set<std::string> Files(const fs::path& d) const {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(d, ec)) names.insert(e.path().filename().string());
    return names;
  }
  fs::path PictureDir() const { return dir_ / "PlayThrough"; }  // where earlier runs left them
  Json Record() const { return Json::parse(eng::Prefs().GetString(keys::kPlayThrough, "null")); }
  std::vector<fs::path> Aside() const {
    std::vector<fs::path> v;
    for (const auto& e : fs::directory_iterator(dir_))
      if (e.path().filename().string().starts_with("PlayThrough.corrupt-")) v.push_back(e.path());
    return v;
  }
  static void ExpectSamePixels(const eng::TexturePtr& a, const eng::TexturePtr& b, const char* what) {
    ASSERT_TRUE(a && b) << what;
    EXPECT_EQ(a->Width(), b->Width()) << what;
    EXPECT_EQ(a->Height(), b->Height()) << what;
    EXPECT_TRUE(a->GetPixelBytes() == b->GetPixelBytes()) << what << ": every pixel comes back";
  }

  fs::path dir_;
};

TEST_F(PlayThroughSaveTest, EveryFieldAndPictureComesBackInTheNextStart) {
  FillGameData();
  GameData::FinishedToppingsSprite = Picture(24, 40, 5);  // the toppings laid over the drink
  const eng::TexturePtr cup = GameData::FinishedCupSprite->GetTexture(), slush = GameData::FinishedSlushSprite,
                        fill = GameData::SlushImage, toppings = GameData::FinishedToppingsSprite;
  ASSERT_TRUE(PlayThroughSave::Save("SlushDecoration"));

  StartApp();
  std::optional<PlayThroughSave::Saved> s = PlayThroughSave::Load();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->scene, "SlushDecoration");
  ExpectSamePixels(s->cup, cup, "cup");
  ExpectSamePixels(s->slush, slush, "slush");
  ExpectSamePixels(s->fill, fill, "fill");
  ExpectSamePixels(s->toppings, toppings, "toppings");
  EXPECT_EQ(GameData::selectedFlavor, -1) << "loading alone changes nothing";

  PlayThroughSave::Apply(*s);
  EXPECT_TRUE(GameData::bFillFlavor);
  EXPECT_EQ(GameData::selectedFlavor, 7);
  EXPECT_EQ(GameData::selectedMold, 4);
  EXPECT_EQ(GameData::selectedFlavorColor, eng::Color(0.25f, 0.5f, 0.75f, 1.0f));
  EXPECT_EQ(GameData::SlushFillQuantity, 23);
  EXPECT_EQ(GameData::SlushLastUsedColor, eng::Color(0.1f, 0.2f, 0.3f, 0.4f));
  EXPECT_EQ(GameData::strawImgSize, eng::Vec2(180.0f, 900.0f));
  EXPECT_EQ(GameData::strawImgPos, eng::Vec3(12.5f, -40.0f, 0.0f));
  EXPECT_EQ(GameData::strawImgIndex, 3);
  ASSERT_TRUE(GameData::FinishedCupSprite);
  EXPECT_EQ(GameData::FinishedCupSprite->Pivot(), eng::Vec2(0, 0)) << "as the capture makes it";
  EXPECT_EQ(GameData::FinishedCupSprite->GetRect().width, 48.0f);
  ExpectSamePixels(GameData::FinishedCupSprite->GetTexture(), cup, "cup sprite");
  ExpectSamePixels(GameData::SlushImage, fill, "SlushImage");
}

TEST_F(PlayThroughSaveTest, OnlyChangedPicturesAreWrittenAndNoNamedFileIsEverWrittenOver) {
  FillGameData();
  ASSERT_TRUE(PlayThroughSave::Save("SelectFlavor"));
  const Json first = Record();
  const std::string cupFile = first["pictures"]["cup"], fillFile = first["pictures"]["fill"];
  const auto cupTime = fs::last_write_time(PictureDir() / cupFile);

  // The pour goes on in the same texture: the fill gets a new file, the
  // unchanged cup keeps its own.
  std::vector<uint8_t> row(GameData::SlushImage->Width() * 4, 200);
  GameData::SlushImage->SetPixelBytes(0, 5, GameData::SlushImage->Width(), 1, row);
  GameData::SlushImage->Apply();
  ASSERT_TRUE(PlayThroughSave::Save("MakeIce"));
  const Json second = Record();
  EXPECT_EQ(second["pictures"]["cup"], cupFile);
  EXPECT_EQ(fs::last_write_time(PictureDir() / cupFile), cupTime) << "not written again";
  EXPECT_NE(second["pictures"]["fill"], fillFile) << "a changed picture gets a new name";
  EXPECT_EQ(Files(PictureDir()), (std::set<std::string>{cupFile, second["pictures"]["fill"], second["pictures"]["slush"]}))
      << "the old fill goes once the new record is in";

  // After a restart the files read back count as written: a save of the
  // same pictures writes none of them.
  StartApp();
  auto s = PlayThroughSave::Load();
  ASSERT_TRUE(s);
  PlayThroughSave::Apply(*s);
  const auto before = fs::last_write_time(PictureDir() / std::string(second["pictures"]["fill"]));
  ASSERT_TRUE(PlayThroughSave::Save("MakeIce"));
  EXPECT_EQ(Record()["pictures"], second["pictures"]);
  EXPECT_EQ(fs::last_write_time(PictureDir() / std::string(second["pictures"]["fill"])), before);
  EXPECT_GT(Record()["generation"].get<int>(), second["generation"].get<int>()) << "generations go on across starts";
}

// A process killed after it wrote a new picture but before the store
// flushed the record that names it: the next start finds the old record
// whole, with its own pictures, and tidies the orphan away.
TEST_F(PlayThroughSaveTest, AKillBetweenThePicturesAndTheRecordLeavesTheOldOneWhole) {
  FillGameData();
  ASSERT_TRUE(PlayThroughSave::Save("SelectFlavor"));
  const Json committed = Record();
  const eng::TexturePtr oldFill = GameData::SlushImage;
  // What the cut-short save left: a new fill picture and a temp file of one
  // being written, but prefs.json still holds the old record.
  ASSERT_TRUE(eng::SavePng(*Picture(32, 64, 9), (PictureDir() / "fill-99.png").string()));
  std::ofstream(PictureDir() / "fill-100.png.tmp4242") << "half";

  StartApp();
  eng::LogCapture log;
  auto s = PlayThroughSave::Load();
  ASSERT_TRUE(s);
  EXPECT_EQ(log.Errors(), 0) << log.Text();
  EXPECT_EQ(s->scene, "SelectFlavor");
  ExpectSamePixels(s->fill, oldFill, "the committed fill, not the orphan");
  EXPECT_EQ(Files(PictureDir()), (std::set<std::string>{committed["pictures"]["cup"], committed["pictures"]["slush"],
                                                         committed["pictures"]["fill"]}));
}

TEST_F(PlayThroughSaveTest, TheCupSceneNamesNoPicturesAndOtherScenesAreRefused) {
  FillGameData();  // left over from an earlier play-through
  ASSERT_TRUE(PlayThroughSave::Save("CupDecoration"));
  EXPECT_TRUE(Record()["pictures"].empty());
  for (const char* scene : {"HomeScene", "TransitionScene", "health", "Splash", ""}) {
    SCOPED_TRACE(scene);
    EXPECT_FALSE(PlayThroughSave::Save(scene));
    EXPECT_EQ(Record()["scene"], "CupDecoration");
  }
  StartApp();
  auto s = PlayThroughSave::Load();
  ASSERT_TRUE(s);
  EXPECT_FALSE(s->cup);
  PlayThroughSave::Apply(*s);
  EXPECT_FALSE(GameData::FinishedCupSprite);
}

// Going home through the pop-up leaves the pictures in GameData for the next
// play-through to overwrite; until it does, they are not saved as its own.
TEST_F(PlayThroughSaveTest, PicturesOfAPlayThroughGivenUpOnTheWayAreNotSavedAsTheNewOnes) {
  FillGameData();
  PlayThroughSave::Begin(true);  // Play
  GameData::FinishedCupSprite = eng::Sprite::Create(Picture(48, 70, 8), {0, 0, 48, 70}, {0, 0});  // the new cup
  ASSERT_TRUE(PlayThroughSave::Save("SelectFlavor"));
  EXPECT_EQ(Record()["pictures"].size(), 1u) << Record().dump();
  EXPECT_TRUE(Record()["pictures"].contains("cup"));
  GameData::SlushImage = Picture(32, 64, 8);  // poured in this play-through
  ASSERT_TRUE(PlayThroughSave::Save("SlushDecoration"));
  EXPECT_TRUE(Record()["pictures"].contains("fill"));
  EXPECT_FALSE(Record()["pictures"].contains("slush")) << "the old drink's picture is not this one's";
  // Continued from the bubble, what was put back is this play-through's.
  StartApp();
  auto s = PlayThroughSave::Load();
  ASSERT_TRUE(s);
  PlayThroughSave::Begin(false);
  PlayThroughSave::Apply(*s);
  EXPECT_TRUE(PlayThroughSave::TakeResume("SlushDecoration"));
  EXPECT_FALSE(PlayThroughSave::TakeResume("SlushDecoration")) << "once";
  ASSERT_TRUE(PlayThroughSave::Save("SlushDecoration"));
  EXPECT_TRUE(Record()["pictures"].contains("cup"));
  EXPECT_TRUE(Record()["pictures"].contains("fill"));
}

TEST_F(PlayThroughSaveTest, FinishDropsItAndStopsSavingUntilANewPlayThroughBegins) {
  eng::Prefs().SetString(keys::kData2, "99;50;0;12;99;99;99;99;99;1;");
  FillGameData();
  ASSERT_TRUE(PlayThroughSave::Save("DrinkSlush"));
  PlayThroughSave::Finish();
  EXPECT_FALSE(eng::Prefs().HasKey(keys::kPlayThrough));
  EXPECT_FALSE(fs::exists(PictureDir()));
  EXPECT_FALSE(PlayThroughSave::Save("DrinkSlush")) << "the app going to the background after the drink";
  EXPECT_FALSE(eng::Prefs().HasKey(keys::kPlayThrough));
  PlayThroughSave::Begin(true);
  EXPECT_TRUE(PlayThroughSave::Save("CupDecoration"));
  StartApp();
  EXPECT_EQ(eng::Prefs().GetString(keys::kData2), "99;50;0;12;99;99;99;99;99;1;") << "the levels are not touched";
  EXPECT_TRUE(PlayThroughSave::Load());
}

// Every way a record can be spoilt: one error line naming why, the record
// and its pictures moved aside together, the key gone, nothing to resume,
// and the rest of the store and the gallery's pictures as they were.
TEST_F(PlayThroughSaveTest, ABadRecordIsMovedAsideWithOneErrorLineAndNothingElseIsLost) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& pictures, Json& record)> spoil;
    const char* says;
  };
  auto cutOff = [](const fs::path& p) {
    std::string bytes;
    {
      std::ifstream in(p, std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() / 2);
  };
  const std::vector<Case> cases = {
      {"not JSON", [](const fs::path&, Json& r) { r = "{\"scene\": \"SelectFl"; }, "not a JSON object"},
      {"a field missing", [](const fs::path&, Json& r) { r.erase("selectedFlavor"); }, "\"selectedFlavor\" is missing"},
      {"an unknown scene", [](const fs::path&, Json& r) { r["scene"] = "Kitchen"; }, "not a gameplay scene"},
      {"a flavour out of range", [](const fs::path&, Json& r) { r["selectedFlavor"] = 11; }, "\"selectedFlavor\""},
      {"a colour not four numbers", [](const fs::path&, Json& r) { r["selectedFlavorColor"] = {1, 0}; },
       "\"selectedFlavorColor\""},
      {"a newer version", [](const fs::path&, Json& r) { r["version"] = 2; }, "version 2"},
      {"a picture name leaving the folder", [](const fs::path&, Json& r) { r["pictures"]["cup"] = "../prefs.json"; },
       "bad name"},
      {"a picture missing", [](const fs::path& d, Json& r) { fs::remove(d / std::string(r["pictures"]["fill"])); },
       "is missing"},
      {"a picture cut off", [&](const fs::path& d, Json& r) { cutOff(d / std::string(r["pictures"]["slush"])); },
       "cut off"},
      {"a picture that is no PNG",
       [](const fs::path& d, Json& r) { std::ofstream(d / std::string(r["pictures"]["cup"])) << "hello"; },
       "not a PNG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const fs::path& p : Aside()) fs::remove_all(p);
    fs::create_directories(dir_ / "Quelmora");
    ASSERT_TRUE(eng::SavePng(*Picture(8, 8, 5), (dir_ / "Quelmora" / "Slush001.png").string()));
    eng::Prefs().SetString(keys::kData2, "99;50;0;12;99;99;99;99;99;1;");
    PlayThroughSave::ResetForTests();
    FillGameData();
    ASSERT_TRUE(PlayThroughSave::Save("SlushDecoration"));
    Json r = Record();
    c.spoil(PictureDir(), r);
    const std::string text = r.is_string() ? r.get<std::string>() : r.dump();
    eng::Prefs().SetString(keys::kPlayThrough, text);
    eng::Prefs().Flush();

    StartApp();
    eng::LogCapture log;
    EXPECT_FALSE(PlayThroughSave::Load());
    EXPECT_EQ(log.Errors(), 1) << log.Text();
    EXPECT_TRUE(log.Contains(c.says)) << log.Text();
    EXPECT_TRUE(log.Contains("moved aside")) << log.Text();
    EXPECT_FALSE(eng::Prefs().HasKey(keys::kPlayThrough));
    const std::vector<fs::path> aside = Aside();
    ASSERT_EQ(aside.size(), 1u);
    std::ifstream kept(aside[0] / "record.json");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), text) << "the record text is kept as it was";
    EXPECT_GE(Files(aside[0]).size(), 2u) << "its pictures went with it";
    EXPECT_FALSE(fs::exists(PictureDir()));
    EXPECT_TRUE(fs::exists(dir_ / "Quelmora" / "Slush001.png")) << "the gallery is not touched";
    StartApp();
    EXPECT_EQ(eng::Prefs().GetString(keys::kData2), "99;50;0;12;99;99;99;99;99;1;") << "on disk, after the move";
    log.Clear();
    EXPECT_FALSE(PlayThroughSave::Load()) << "and the next start finds nothing, silently";
    EXPECT_EQ(log.Errors(), 0) << log.Text();
  }
}

TEST_F(PlayThroughSaveTest, WithoutADataDirectoryNothingIsWrittenOrFound) {
  eng::SetPrefs(nullptr);  // the in-memory store
  FillGameData();
  eng::LogCapture log;
  EXPECT_FALSE(PlayThroughSave::Save("SelectFlavor"));
  EXPECT_FALSE(PlayThroughSave::Load());
  EXPECT_EQ(log.Errors(), 0);
  EXPECT_TRUE(Files(dir_).empty());
}

}  // namespace
