/*
 * Checks how the ten container levels travel between the static GameData fields, the preferences
 * store and the file on disk, and what a reset of the play-through clears or keeps. Tests set the
 * static fields, save or reset, then read the result back from memory, from the store or from the
 * JSON file itself. Because both GameData and the store are global, the fixture gives each test a
 * new store in its own temporary directory and resets the fields first. The last test needs none
 * of that and just pins the stored key names.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <utility>
#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/platform/kv_store.h"
#include "engine/render/texture.h"
#include "game/state/game_data.h"
#include "game/state/keys.h"

namespace {

using Levels = std::array<int32_t, GameData::kContainerCount>;

class GameStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/slush-gamedata-XXXXXX";
    dir_ = mkdtemp(tmpl);
    auto store = std::make_unique<eng::KeyValueStore>(dir_);
    store->Load();
    eng::SetPrefs(std::move(store));
    GameData::ResetAllForTests();
  }
  void TearDown() override {
    // Lets go of the store before its directory is deleted.
    eng::SetPrefs(nullptr);
    std::filesystem::remove_all(dir_);
  }
  // Parses the file directly instead of asking the store, so a value that was never flushed cannot
  // pass. A missing or malformed file makes parse throw, which fails the test.
  nlohmann::json FileOnDisk() const {
    std::ifstream in(dir_ + "/prefs.json");
    return nlohmann::json::parse(in);
  }
  std::string dir_;
};

TEST_F(GameStateTest, FirstRunReadsTenEmptyContainers) {
  // Sevens prove that the zeros below come from Init and not from the reset in SetUp.
  GameData::FlavorsContainersList.fill(7);
  GameData::Init();
  EXPECT_EQ(GameData::FlavorsContainersList, Levels{});
  EXPECT_FALSE(eng::Prefs().HasKey(keys::kData2)) << "reading must not create the key";
}

TEST_F(GameStateTest, DecodeTable) {
  struct Case {
    const char* text;
    Levels expected;  // starting from 1..10 in memory
    // Warnings and errors counted together.
    int logLines;
  };
  const Levels start{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  // A bad piece still uses up its position: in "x;5;" the first entry stays 1 and 5 goes to the
  // second. An empty piece does not, so 42 in ";;42;;;" lands in the first. Of the negative
  // values, -1 becomes 0 silently, while -5 becomes 0 with a log line. Surplus entries share one
  // line however many there are.
  const Case cases[] = {
      {"0;0;0;0;0;0;0;0;0;0;", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
      {"99;98;97;96;95;94;93;92;91;90;", {99, 98, 97, 96, 95, 94, 93, 92, 91, 90}, 0},
      {"-1;50;", {0, 50, 3, 4, 5, 6, 7, 8, 9, 10}, 0},             // -1 reads as 0; the rest keep memory
      {";;42;;;", {42, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0},             // empty pieces dropped
      {"", start, 0},                                              // nothing stored: memory kept
      {"x;5;", {1, 5, 3, 4, 5, 6, 7, 8, 9, 10}, 1},                 // not an integer: entry kept
      {"3.5;+4;", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 2},
      {"150;-5;", {99, 0, 3, 4, 5, 6, 7, 8, 9, 10}, 2},             // clamped into 0..99
      {"1;1;1;1;1;1;1;1;1;1;1;1;", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 1},  // the first ten kept
      {"99999999999999999999;", {99, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 1},  // far too large
  };
  for (const Case& c : cases) {
    Levels list = start;
    eng::LogCapture log;
    GameData::DecodeContainers(c.text, list);
    EXPECT_EQ(list, c.expected) << "text \"" << c.text << "\"";
    EXPECT_EQ(log.Count(eng::LogLevel::Warning) + log.Errors(), c.logLines) << "text \"" << c.text << "\"\n"
                                                                         << log.Text();
  }
}

TEST_F(GameStateTest, SaveEncodesAndFlushesAtOnce) {
  GameData::FlavorsContainersList = {99, 0, 5, 12, 0, 0, 0, 0, 1, 98};
  GameData::SetFlavorsContainersList();
  // Every level is followed by a semicolon, the last one included.
  EXPECT_EQ(eng::Prefs().GetString(keys::kData2), "99;0;5;12;0;0;0;0;1;98;");
  // On disk already, without a further flush: a killed app keeps the refill.
  EXPECT_FALSE(eng::Prefs().Dirty());
  EXPECT_EQ(FileOnDisk()["Data2"], "99;0;5;12;0;0;0;0;1;98;");

  // Overwrites memory first, so the levels compared below must have come from the store.
  GameData::FlavorsContainersList.fill(3);
  GameData::GetFlavorsContainersList();
  EXPECT_EQ(GameData::FlavorsContainersList, (Levels{99, 0, 5, 12, 0, 0, 0, 0, 1, 98}));
}

TEST_F(GameStateTest, ResetButtonTakesEffectAtNextLoad) {
  GameData::FlavorsContainersList = {99, 99, 0, 0, 0, 0, 0, 0, 0, 40};
  GameData::SetFlavorsContainersList();
  eng::Prefs().SetString(keys::kData2, GameData::kEmptyContainersText);  // what the home reset writes
  EXPECT_EQ(GameData::FlavorsContainersList[0], 99) << "memory unchanged until the next load";
  GameData::GetFlavorsContainersList();
  EXPECT_EQ(GameData::FlavorsContainersList, Levels{});
}

TEST_F(GameStateTest, ResetSlushImagesEndsPlayThroughButKeepsStrawAndLevels) {
  // The state after a full reset is transparent black; ResetSlushImages sets opaque white instead,
  // as checked below.
  EXPECT_EQ(GameData::SlushLastUsedColor, (eng::Color{0, 0, 0, 0}));
  auto tex = eng::Texture::Create(4, 4);
  // Observes the texture without owning it. The local tex plays the part of a scene that still
  // shows the picture.
  std::weak_ptr<eng::Texture> watch = tex;
  GameData::SlushImage = tex;
  GameData::FinishedSlushSprite = tex;
  GameData::SlushFillQuantity = 120;
  GameData::bFillFlavor = true;
  GameData::selectedFlavor = 4;
  GameData::selectedMold = 2;
  GameData::selectedFlavorColor = {1, 0, 0, 1};
  GameData::strawImgIndex = 3;
  GameData::strawImgPos = {10, 20, 0};
  GameData::strawImgSize = {150, 900};
  GameData::FlavorsContainersList[4] = 77;

  GameData::ResetSlushImages();

  EXPECT_EQ(GameData::SlushFillQuantity, 0);
  EXPECT_EQ(GameData::SlushImage, nullptr);
  EXPECT_EQ(GameData::FinishedSlushSprite, nullptr);
  EXPECT_EQ(GameData::FinishedCupSprite, nullptr);
  EXPECT_FALSE(GameData::bFillFlavor);
  EXPECT_EQ(GameData::selectedFlavor, -1);
  EXPECT_EQ(GameData::selectedMold, 0);
  EXPECT_EQ(GameData::selectedFlavorColor, (eng::Color{0, 0.8f, 0, 1}));
  EXPECT_EQ(GameData::SlushLastUsedColor, (eng::Color{1, 1, 1, 1}));
  EXPECT_EQ(GameData::strawImgIndex, 3);
  EXPECT_EQ(GameData::strawImgPos, (eng::Vec3{10, 20, 0}));
  EXPECT_EQ(GameData::strawImgSize, (eng::Vec2{150, 900}));
  EXPECT_EQ(GameData::FlavorsContainersList[4], 77);
  // A scene still showing the picture keeps it alive.
  EXPECT_FALSE(watch.expired());
  // With the last outside owner gone the texture must be freed, which shows that GameData kept no
  // reference in either field.
  tex.reset();
  EXPECT_TRUE(watch.expired());
}

// Every test reaches the store through keys::; these are the names earlier
// installs have on disk, so a renamed key would lose a player's levels and settings.
TEST(StoreKeys, KeepTheNamesAlreadyOnPlayersDisks) {
  // The stored names are spelled out, not taken from keys::, so changing a constant fails here.
  const std::pair<const char*, const char*> cases[] = {
      {keys::kData2, "Data2"},     {keys::kAppStartedNumber, "appStartedNumber"},
      {keys::kSoundOn, "SoundOn"}, {keys::kMusicOn, "MusicOn"},
      {keys::kLang, "lang"},       {keys::kAlreadyRated, "alreadyRated"},
      {keys::kPlayThrough, "PlayThrough"},
  };
  for (const auto& [key, stored] : cases) EXPECT_STREQ(key, stored);
}

}  // namespace
