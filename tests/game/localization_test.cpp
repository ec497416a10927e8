/*
 * Checks the language tables at three levels: the parser on literal text, the manager against the
 * preferences store, and a built scene whose texts and image are read back. The manager is a
 * singleton that outlives a test, so the fixture resets it before and after and gives each test
 * its own store. Tests arrange the store or the channel before the first GetInstance after a
 * reset, since that is where the starting language is settled. The scene tests switch the language
 * and then run a frame before they read what is shown.
 */
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/platform/kv_store.h"
#include "game/register.h"
#include "game/shell/publisher/constant.h"
#include "game/state/keys.h"
#include "game/state/localization.h"

namespace {

TEST(LanguageTable, ParseRules) {
  struct Case {
    const char* text;
    std::vector<std::pair<std::string, std::string>> entries;
    // Warnings expected, not entries lost: a line without '=', an empty key and a repeated key
    // each cost one, blank lines none.
    int logLines;
  };
  const Case cases[] = {
      {"a=1\nb=2\n", {{"a", "1"}, {"b", "2"}}, 0},
      {"a=1\r\nb=2\r\n", {{"a", "1"}, {"b", "2"}}, 0},           // CR before LF dropped
      {"a=one=two=three\n", {{"a", "one"}}, 0},                   // text between first and second '='
      {"\n\n  \na=1\n\r\n", {{"a", "1"}}, 0},                     // blank lines skipped silently
      {"no equals here\na=1\n", {{"a", "1"}}, 1},
      {"=orphan\na=1\n", {{"a", "1"}}, 1},                        // empty key
      {"a=first\na=second\n", {{"a", "first"}}, 1},               // first entry kept
      {"k=\n", {{"k", ""}}, 0},                                   // an empty text is a text
      {"欢迎=你好\n", {{"欢迎", "你好"}}, 0},
      {"last=no newline", {{"last", "no newline"}}, 0},
  };
  for (const Case& c : cases) {
    eng::LogCapture log;
    LocalizationManager::Table t;
    LocalizationManager::ParseTable(c.text, "test", t);
    // The size check catches entries that should not be there; the loop below catches missing or
    // wrong ones.
    EXPECT_EQ(t.size(), c.entries.size()) << c.text;
    for (auto& [k, v] : c.entries) {
      // Must come before t[k], which would insert an empty text for a missing key: the "k=" case
      // would then pass with nothing parsed.
      ASSERT_TRUE(t.count(k)) << c.text << " key " << k;
      EXPECT_EQ(t[k], v) << c.text;
    }
    EXPECT_EQ(log.Count(eng::LogLevel::Warning), c.logLines) << c.text << "\n" << log.Text();
  }
}

class LocalizationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterGameComponents();
    // Done before the store is put in place, so a language left in the manager by an earlier test
    // cannot reach this one.
    LocalizationManager::ResetForTests();
    eng::SetPrefs(std::make_unique<eng::KeyValueStore>(""));
  }
  void TearDown() override {
    LocalizationManager::ResetForTests();
    Constant::SetDesktopChannel("");
    eng::SetPrefs(nullptr);
  }
  eng::Engine engine_;
};

TEST_F(LocalizationTest, FirstRunLanguageFollowsTheChannel) {
  struct Case {
    const char* channel;  // "" = test mode
    const char* lang;
  };
  for (Case c : {Case{"", "zh"}, Case{"overseas", "en"}, Case{"xiaomi", "zh"}, Case{"hwedu", "zh"}}) {
    // Each pass has to look like a first launch. Without both resets the "zh" stored by the first
    // case would still win in the "overseas" case, which expects "en".
    LocalizationManager::ResetForTests();
    eng::Prefs().DeleteAll();
    Constant::SetDesktopChannel(c.channel);
    auto* go = engine_.CreateObject("Constant");
    // Added before the manager is fetched, so that the channel can be asked when the first
    // language is chosen.
    go->AddComponent<Constant>();
    auto& lm = LocalizationManager::GetInstance();
    EXPECT_EQ(lm.language, c.lang) << c.channel;
    EXPECT_EQ(eng::Prefs().GetString(keys::kLang), c.lang) << "stored at once";
    engine_.Destroy(go);
    // Destruction is carried out by a frame. Were the old Constant still alive, the one made in
    // the next pass would not become the instance.
    engine_.Frame(0.016);
  }
}

TEST_F(LocalizationTest, StoredLanguageWinsAndSelectsTheTable) {
  eng::Prefs().SetString(keys::kLang, "en");
  auto& lm = LocalizationManager::GetInstance();
  ASSERT_NE(lm.GetValue("play"), nullptr);
  EXPECT_EQ(*lm.GetValue("play"), "Play");
  // The value is looked up again after each switch; a pointer from before the switch is not relied
  // on.
  lm.setLang("zh");
  EXPECT_EQ(*lm.GetValue("play"), "开始");
  lm.setLang("fr");  // anything but "zh" reads English
  EXPECT_EQ(*lm.GetValue("play"), "Play");
  EXPECT_EQ(lm.GetValue("no_such_key"), nullptr);
  // The code is stored as given, even though the texts shown for it are the English ones.
  EXPECT_EQ(eng::Prefs().GetString(keys::kLang), "fr");
}

}  // namespace

#include "engine/content/scene_loader.h"
#include "engine/ui/graphic.h"
#include "engine/ui/register.h"
#include "engine/ui/text.h"
#include "game/state/localization_components.h"

namespace {

// Adds a scene with one case of each kind: a text with a known key, a text whose key is in no
// table, an image with a sprite per language, and the language button.
class LocalizedSceneTest : public LocalizationTest {
 protected:
  void SetUp() override {
    LocalizationTest::SetUp();
    // The UI types must be known before the scene text is built, because the loader finds
    // components by their type names; the base SetUp has registered the game's own.
    eng::RegisterUiComponents();
    std::vector<std::unique_ptr<eng::GameObject>> roots;
    ASSERT_TRUE(eng::BuildSceneFromText("loc.json", R"({"objects": [
      {"name": "Canvas", "components": [{"type": "RectTransform"}, {"type": "Canvas"}], "children": [
        {"name": "Title", "components": [{"type": "RectTransform"}, {"type": "Text"},
                                          {"type": "LocalizationText", "key": "play"}]},
        {"name": "Missing", "components": [{"type": "RectTransform"}, {"type": "Text", "text": "old"},
                                            {"type": "LocalizationText", "key": "no_such_key"}]},
        {"name": "Logo", "components": [{"type": "RectTransform"}, {"type": "Image", "sprite": "start"},
                                         {"type": "LocalizationImage", "zh": "logo_zh", "en": "logo_en"}]},
        {"name": "Lang", "components": [{"type": "RectTransform"}, {"type": "ButtonClick"}]}
      ]}]})",
                                         roots));
    engine_.SetSceneNow("Loc", std::move(roots));
  }
  // The path must exist and carry a Text, as neither lookup is checked for null.
  std::string TextOf(const char* path) {
    return engine_.FindByPath(path)->GetComponent<eng::Text>()->text;
  }
  std::string SpriteOf(const char* path) {
    return engine_.FindByPath(path)->GetComponent<eng::Image>()->spriteName();
  }
};

TEST_F(LocalizedSceneTest, TextsAndImagesFollowALanguageSwitchOnTheNextFrame) {
  // A frame of zero length lets the components start without moving game time.
  engine_.Frame(0.0);
  EXPECT_EQ(TextOf("Canvas/Title"), "开始") << "test mode starts in Chinese";
  EXPECT_EQ(TextOf("Canvas/Missing"), "") << "a missing key shows an empty text";
  EXPECT_EQ(SpriteOf("Canvas/Logo"), "logo_zh");

  engine_.FindByPath("Canvas/Lang")->SendMessage("onChangeLangClick");
  EXPECT_EQ(eng::Prefs().GetString(keys::kLang), "en");
  engine_.Frame(1.0 / 60);
  EXPECT_EQ(TextOf("Canvas/Title"), "Play");
  EXPECT_EQ(SpriteOf("Canvas/Logo"), "logo_en");

  LocalizationManager::GetInstance().setLang("fr");  // neither: the image keeps its sprite
  engine_.Frame(1.0 / 60);
  EXPECT_EQ(SpriteOf("Canvas/Logo"), "logo_en");
  EXPECT_EQ(TextOf("Canvas/Title"), "Play") << "other codes read English";
}

// The toggle goes by the manager's language, not the stored one. Here "zh" is in effect and "en"
// is stored: flipping the stored value would give "zh" and the press would change nothing on
// screen.
TEST_F(LocalizedSceneTest, LanguageButtonFlipsTheLanguageInEffect) {
  engine_.Frame(0.0);
  ASSERT_EQ(LocalizationManager::GetInstance().language, "zh");
  // The store says something else (written directly, as a launch screen
  // might): the first press must still change what is shown.
  eng::Prefs().SetString(keys::kLang, "en");
  ButtonClick::ToggleLanguage();
  EXPECT_EQ(LocalizationManager::GetInstance().language, "en");
  EXPECT_EQ(eng::Prefs().GetString(keys::kLang), "en");
  engine_.Frame(1.0 / 60);
  EXPECT_EQ(TextOf("Canvas/Title"), "Play");
  LocalizationManager::GetInstance().setLang("fr");
  ButtonClick::ToggleLanguage();
  EXPECT_EQ(LocalizationManager::GetInstance().language, "zh") << "anything but zh becomes zh";
}

}  // namespace
