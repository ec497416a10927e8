// The data-directory check the crash test runs after every kill: each kind of
// damage a kill or a bug could leave is named, and what a whole run leaves
// passes (with the levels read out).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/data_check.h"
#include "engine/render/png.h"

namespace {

namespace fs = std::filesystem;

// Empties the tag's directory before use, so files left by an earlier run cannot add problems or
// pictures to the count.
fs::path Fresh(const std::string& tag) {
  fs::path d = fs::temp_directory_path() / ("slush-data-check-" + tag);
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

// Creates the parent folders too, since cases name files such as "Quelmora/Slush1.png".
void Write(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

std::string SmallPng() {
  auto t = eng::Texture::Create(8, 6);
  std::vector<uint8_t> px(8 * 6 * 4, 200);
  t->SetPixelBytes(px);
  std::vector<uint8_t> out;
  EXPECT_TRUE(eng::EncodePng(*t, out));
  return std::string(out.begin(), out.end());
}

// Ten levels, with 67 at index 1 and the highest accepted value, 99, at index 9; the end of the
// test reads both back.
const char* kGood =
    R"({"Data2": "0;67;0;0;0;0;0;0;0;99;", "appStartedNumber": 2, "SoundOn": 1, "MusicOn": 0,
        "lang": "en", "alreadyRated": 1, "tutorialSeen": 3})";

// Each case fills its own directory, runs the check on it and compares the outcome; the tag names
// both the directory and the failure message.
TEST(DataCheck, NamesEachKindOfDamageAndPassesWholeData) {
  const std::string png = SmallPng();
  std::string garbled = png;
  // Keeps the first 40 and last 20 bytes, so the signature, the header chunk (33 bytes together)
  // and the 12-byte end chunk survive. The file looks whole and fails only on decoding, unlike the
  // torn picture, which lacks its end.
  for (size_t i = 40; i < garbled.size() - 20; ++i) garbled[i] = static_cast<char>(i * 7);
  struct Case {
    const char* tag;
    const char* prefs;  // nullptr: no prefs.json
    std::vector<std::pair<std::string, std::string>> files;
    const char* problem;  // nullptr: consistent
  };
  // Bad values sit just outside the limits: nine and eleven entries around ten, levels -1 and 100
  // around 0..99. Leftover temporary files, such as prefs.json.tmp-123 or fill-3.png.tmp77, count
  // as consistent, because an interrupted write leaves the real file alone; files moved aside as
  // corrupt are problems.
  const Case cases[] = {
      {"empty", nullptr, {}, nullptr},
      {"good", kGood, {{"prefs.json.tmp-123", "{\"Data2\": \"1;"}, {"Quelmora/Slush1.png", png}}, nullptr},
      {"torn-json", R"({"Data2": "0;0;0;0;0;0;0;)", {}, "not valid JSON"},
      {"not-object", R"([1, 2])", {}, "not a JSON object"},
      {"nine-levels", R"({"Data2": "0;0;0;0;0;0;0;0;0;"})", {}, "\"Data2\" must be ten entries"},
      {"eleven-levels", R"({"Data2": "0;0;0;0;0;0;0;0;0;0;0;"})", {}, "\"Data2\" must be ten entries"},
      {"level-100", R"({"Data2": "0;100;0;0;0;0;0;0;0;0;"})", {}, "\"Data2\" must be ten entries"},
      {"level-negative", R"({"Data2": "0;-1;0;0;0;0;0;0;0;0;"})", {}, "\"Data2\" must be ten entries"},
      {"level-int", R"({"Data2": 5})", {}, "not an integer"},
      {"sound-2", R"({"SoundOn": 2})", {}, "\"SoundOn\" must be an integer 0..1"},
      {"started-0", R"({"appStartedNumber": 0})", {}, "\"appStartedNumber\""},
      {"lang", R"({"lang": "fr"})", {}, "\"lang\" must be"},
      {"array-value", R"({"x": [1]})", {}, "neither an integer nor a text"},
      {"moved-aside", kGood, {{"prefs.json.corrupt-20260101T000000Z", "{"}}, "moved it aside"},
      {"torn-png", kGood, {{"Quelmora/Slush1.png", png.substr(0, png.size() / 2)}}, "torn picture"},
      {"garbled-png", kGood, {{"Slush2.png", garbled}}, "does not decode"},
      {"cup-in-progress", R"({"PlayThrough": "{\"scene\":\"MakeIce\",\"pictures\":{\"cup\":\"cup-2.png\"}}"})",
       {{"PlayThrough/cup-2.png", png}, {"PlayThrough/fill-3.png.tmp77", "half"}}, nullptr},
      {"cup-in-progress-picture-missing",
       R"({"PlayThrough": "{\"scene\":\"MakeIce\",\"pictures\":{\"cup\":\"cup-2.png\"}}"})", {},
       "names the cup picture PlayThrough/cup-2.png, which is not there"},
      {"cup-in-progress-not-a-record", R"({"PlayThrough": "{\"scene\":"})", {}, "\"PlayThrough\" is not a record"},
      {"cup-in-progress-moved-aside", kGood, {{"PlayThrough.corrupt-20260101T000000Z/record.json", "{"}},
       "broken cup in progress"},
  };
  for (const Case& c : cases) {
    fs::path d = Fresh(c.tag);
    if (c.prefs) Write(d / "prefs.json", c.prefs);
    for (const auto& [name, bytes] : c.files) Write(d / name, bytes);
    DataCheck r = CheckDataDir(d.string());
    std::string report = DescribeDataCheck(d.string(), r);
    if (!c.problem) {
      EXPECT_TRUE(r.ok()) << c.tag << "\n" << report;
    } else {
      // Exactly one problem: a single fault must not be reported twice or set off other
      // complaints. The assertion also guards the problems[0] access below.
      ASSERT_EQ(r.problems.size(), 1u) << c.tag << "\n" << report;
      EXPECT_NE(r.problems[0].find(c.problem), std::string::npos) << c.tag << "\n" << report;
      EXPECT_NE(report.find("data: 1 problems"), std::string::npos) << report;
    }
  }
  // A directory without prefs.json passes the check, so hasStore is what tells "nothing saved yet"
  // from a good store.
  DataCheck good = CheckDataDir(Fresh("good-again").string());
  EXPECT_FALSE(good.hasStore);
  fs::path d = Fresh("levels");
  Write(d / "prefs.json", kGood);
  // A folder name of no special meaning, to show that pictures are counted wherever they lie below
  // the data directory.
  Write(d / "pics" / "a.png", png);
  good = CheckDataDir(d.string());
  ASSERT_TRUE(good.ok()) << DescribeDataCheck(d.string(), good);
  EXPECT_TRUE(good.hasLevels);
  EXPECT_EQ(good.levels[1], 67);
  EXPECT_EQ(good.levels[9], 99);
  EXPECT_EQ(good.Int("appStartedNumber"), 2);
  EXPECT_EQ(good.pictures, 1);
  EXPECT_TRUE(fs::exists(d / "prefs.json")) << "the check never moves the file it reads";
}

}  // namespace
