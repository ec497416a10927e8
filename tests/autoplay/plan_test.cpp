// Plan files: every action parses to what the bot runs, includes splice in,
// and every kind of mistake is refused up front with one line naming the
// file and the step.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/autoplay_plan.h"
#include "engine/content/scene_loader.h"

namespace {

using autoplay::Step;
namespace fs = std::filesystem;

// The folder has one fixed name and is not emptied, so the tests sharing it each write a file name
// of their own and overwrite what an earlier run left.
fs::path TempDir() {
  fs::path d = fs::temp_directory_path() / "slush-autoplay-plan-test";
  fs::create_directories(d);
  return d;
}

// One plan text covers the different step forms, and the parsed steps are then checked by index:
// fields given in the text, defaults filled in by the parser, and the place each step reports for
// error messages.
TEST(PlanFormat, ParsesEveryActionAndSplicesIncludes) {
  fs::path inner = TempDir() / "inner.json";
  // The unnamed stream closes at the end of this statement, so the included file is complete on
  // disk before ParsePlan reads it.
  std::ofstream(inner) << R"({"timeout": 3, "steps": [{"do": "tap", "target": "Canvas/B"}, {"do": "back"}]})";
  // The raw string is closed and reopened around inner's path, because the include has to name the
  // file just written.
  std::string text = R"({"description": "all of it", "timeout": 5, "steps": [
      {"do": "waitScene", "scene": "HomeScene", "timeout": 30},
      {"do": "waitVisible", "target": "HomeScene/Canvas/Play"},
      {"do": "waitHidden", "target": "Canvas/Popup", "optional": true},
      {"do": "tap", "point": [0.25, 0.75]},
      {"do": "hold", "targets": ["Canvas/A", "Canvas/B"], "seconds": 2},
      {"do": "drag", "from": "Canvas/A", "toPoint": [1, 0]},
      {"do": "wait", "seconds": 1.5},
      {"do": "repeat", "times": 2, "steps": [{"do": "plan", "name": ")" + inner.string() + R"("}]},
      {"do": "repeat", "untilScene": "CupDecoration", "steps": [{"do": "log", "text": "hi"}]}]})";
  std::string err;
  auto plan = autoplay::ParsePlan("all.json", text, err);
  ASSERT_TRUE(plan) << err;
  // The plan's name is the file name given to ParsePlan without its extension.
  EXPECT_EQ(plan->name, "all");
  EXPECT_EQ(plan->description, "all of it");
  ASSERT_EQ(plan->steps.size(), 9u);
  const auto& s = plan->steps;
  EXPECT_EQ(s[0].kind, Step::Kind::WaitScene);
  // A step's own timeout of 30 wins over the plan's 5.
  EXPECT_EQ(s[0].timeout, 30);
  EXPECT_EQ(s[1].timeout, 5) << "the plan's timeout is the default";
  EXPECT_EQ(s[1].Describe(), "wait for HomeScene/Canvas/Play to show");
  EXPECT_TRUE(s[2].optional);
  EXPECT_TRUE(s[3].spots[0].hasPoint);
  EXPECT_FLOAT_EQ(s[3].spots[0].point.y, 0.75f);
  EXPECT_EQ(s[4].spots.size(), 2u);
  EXPECT_EQ(s[4].Describe(), "hold Canvas/A and Canvas/B for 2 s");
  EXPECT_EQ(s[5].seconds, 0.6) << "a drag's default duration";
  // Steps are counted from 1 in messages, so index 5 reports step 6.
  EXPECT_EQ(s[5].where, "all.json step 6");
  ASSERT_EQ(s[7].kind, Step::Kind::Repeat);
  EXPECT_EQ(s[7].times, 2);
  // The repeat holds a single "plan" entry in the text, yet its body has the two steps of
  // inner.json and no step for the include itself.
  ASSERT_EQ(s[7].body.size(), 2u) << "the included plan's steps stand in for the include";
  EXPECT_EQ(s[7].body[0].Describe(), "tap Canvas/B");
  EXPECT_EQ(s[7].body[0].timeout, 3) << "an included plan keeps its own default";
  // A spliced step reports its own file and its number there, so a failure points to the included
  // plan and not to all.json.
  EXPECT_EQ(s[7].body[1].where, "inner.json step 2");
  EXPECT_EQ(s[8].scene, "CupDecoration");
  EXPECT_EQ(s[8].timeout, 0) << "a loop until a scene is bounded by its steps unless it names a timeout";
}

// Each case pairs a plan text with a part of the message it must give. The shared loop adds the
// rules that hold for every refusal: no plan returned, one line of text and the same prefix. A
// plan that includes itself is tried separately at the end, since it needs a real file.
TEST(PlanFormat, RefusesBadPlansWithOneLine) {
  fs::path self = TempDir() / "self.json";
  // The file names its own path as an include, which would never finish expanding if the loader
  // did not notice the cycle.
  std::ofstream(self) << R"({"steps": [{"do": "plan", "name": ")" + self.string() + R"("}]})";
  struct Case { const char* text; const char* fragment; };
  // Only a fragment is compared, so wording around it may change freely. Nested steps chain their
  // numbers: the bad step inside a repeat reads "step 1 step 1", outer step first. The 1e999 case
  // is valid JSON grammar but too large for a double, and it is expected to fail as invalid JSON,
  // not as a bad "seconds".
  const Case cases[] = {
      {R"({"steps": [ {"do": "tap", "target": "A"} )", "not valid JSON"},
      {R"([1, 2])", "a plan is an object"},
      {R"({"steps": [{"do": "wait", "seconds": 1e999}]})", "not valid JSON"},
      {R"({"stepz": []})", "no key \"stepz\""},
      {R"({"steps": []})", "no steps"},
      {R"({"steps": [{"do": "jump"}]})", "step 1: unknown action \"jump\""},
      {R"({"steps": [{"target": "A"}]})", "step 1: a step is an object with \"do\""},
      {R"({"steps": [{"do": "back"}, {"do": "tap", "traget": "A"}]})", "step 2: \"tap\" has no key \"traget\""},
      {R"({"steps": [{"do": "tap"}]})", "needs exactly one of \"target\" and \"point\""},
      {R"({"steps": [{"do": "tap", "target": "A", "point": [0, 0]}]})", "needs exactly one of"},
      {R"({"steps": [{"do": "tap", "target": ""}]})", "non-empty object path"},
      {R"({"steps": [{"do": "tap", "point": [1.5, 0]}]})", "within [0, 1]"},
      {R"({"steps": [{"do": "hold", "target": "A"}]})", "needs \"seconds\""},
      {R"({"steps": [{"do": "hold", "targets": ["A"], "seconds": 1}]})", "two object paths"},
      {R"({"steps": [{"do": "drag", "from": "A", "to": "B", "seconds": 0.01}]})", "at least 0.1 seconds"},
      {R"({"steps": [{"do": "drag", "from": "A"}]})", "needs exactly one of \"to\" and \"toPoint\""},
      {R"({"steps": [{"do": "wait", "seconds": -1}]})", "number >= 0"},
      {R"({"steps": [{"do": "waitScene"}]})", "needs \"scene\""},
      {R"({"steps": [{"do": "back", "timeout": 0}]})", "\"timeout\" must be"},
      {R"({"steps": [{"do": "back", "optional": "yes"}]})", "\"optional\" must be"},
      {R"({"steps": [{"do": "repeat", "steps": [{"do": "back"}]}]})", "needs \"times\" or \"untilScene\""},
      {R"({"steps": [{"do": "repeat", "times": 2, "steps": []}]})", "at least one step"},
      {R"({"steps": [{"do": "repeat", "times": 2, "steps": [{"do": "nope"}]}]})", "step 1 step 1: unknown action"},
      {R"({"steps": [{"do": "plan", "name": "/no/such/plan.json"}]})", "cannot read the included plan"},
      {R"({"steps": [{"do": "tap", "target": "Canvas/${who}"}]})", "\"${who}\" is used before a \"choose\""},
      {R"({"steps": [{"do": "repeat", "untilScene": "${s}", "steps": [{"do": "back"}]}]})", "\"${s}\" is used before"},
      {R"({"steps": [{"do": "tap", "target": "Canvas/${who"}]})", "has a broken ${name}"},
      {R"({"steps": [{"do": "log", "text": "${}"}]})", "has a broken ${name}"},
      {R"({"steps": [{"do": "choose", "name": "a b", "from": ["x"]}]})", "\"choose\" needs \"name\""},
      {R"({"steps": [{"do": "choose", "name": "a", "from": []}]})", "\"choose\" needs \"from\""},
      {R"({"steps": [{"do": "choose", "name": "a", "from": ["x", 3]}]})", "\"from\" must hold non-empty texts"},
      {R"({"steps": [{"do": "scrollTo", "target": "A"}]})", "needs \"view\""},
      {R"({"steps": [{"do": "waitVisible", "target": "A", "reachable": 1}]})", "\"reachable\" must be true or false"},
      {R"({"steps": [{"do": "scrollTo", "target": "A", "view": "B", "seconds": 0}]})", "at least 0.1 seconds"},
  };
  for (const Case& c : cases) {
    std::string err;
    EXPECT_FALSE(autoplay::ParsePlan("bad.json", c.text, err)) << c.text;
    EXPECT_NE(err.find(c.fragment), std::string::npos) << c.text << "\n  gave: " << err;
    EXPECT_EQ(err.find('\n'), std::string::npos) << "one line: " << err;
    // rfind with position 0 can match only at the start, so this checks a prefix and not just that
    // the text occurs.
    EXPECT_EQ(err.rfind("autoplay: bad plan: ", 0), 0u) << err;
  }
  // LoadPlan reads the file itself, so the cycle starts from the same path that the include names.
  std::string err;
  EXPECT_FALSE(autoplay::LoadPlan(self.string(), err));
  EXPECT_NE(err.find("includes itself"), std::string::npos) << err;
}

// Covers choices in three stages: parsing accepts a name once a "choose" came before it,
// Substitute fills names in from the picks, and ChoiceIndex turns a seed into an entry.
TEST(PlanFormat, ChoicesFollowTheSeedAndFillLaterSteps) {
  fs::path inner = TempDir() / "picks.json";
  // The "choose" sits in the included file and its name is used only in the outer plan, so this
  // passes only if known names carry over from an include to the steps after it.
  std::ofstream(inner) << R"({"steps": [{"do": "choose", "name": "c", "from": ["Item01", "Item02", "Item03"]}]})";
  std::string err;
  auto plan = autoplay::ParsePlan("uses.json", R"({"steps": [{"do": "plan", "name": ")" + inner.string() + R"("},
      {"do": "scrollTo", "target": "Row/Content/${c}", "view": "Row"},
      {"do": "waitScene", "scene": "Scene${c}"}]})", err);
  ASSERT_TRUE(plan) << "a choice made in an included plan counts after it: " << err;
  // One spliced "choose" plus the two outer steps.
  ASSERT_EQ(plan->steps.size(), 3u);
  EXPECT_EQ(plan->steps[0].choices.size(), 3u);
  EXPECT_EQ(plan->steps[1].seconds, 1.0) << "a swipe's default duration";
  // Parsing leaves ${c} as written.
  EXPECT_EQ(plan->steps[1].Describe(), "scroll Row to Row/Content/${c}");

  const autoplay::Choices picks = {{"c", "Item02"}, {"d", "x"}};
  // Pairs of input and expected text. Two names side by side are both filled in, while an unknown
  // name or an unclosed ${ passes through unchanged: Substitute reports no error, and it is
  // ParsePlan that refuses such texts.
  const std::pair<const char*, const char*> subs[] = {
      {"Row/${c}/HandleBG", "Row/Item02/HandleBG"}, {"${c}${d}", "Item02x"}, {"${zz} stays", "${zz} stays"},
      {"no names", "no names"}, {"${c", "${c"}};
  for (auto [in, out] : subs) EXPECT_EQ(autoplay::Substitute(in, picks), out) << in;
  // Seeds 0..n-1 reach every entry; the same seed always picks the same.
  for (uint64_t seed : {0u, 1u, 9u, 10u, 23u}) EXPECT_EQ(autoplay::ChoiceIndex(seed, 10), seed % 10);
}

TEST(PlanFormat, PlansLiveInToolsAutoplayNextToTheAssets) {
  // Paths compare by their text and not by the file they reach, so the assets path is made
  // absolute and its "." and ".." parts are folded before the expected path is built from it.
  fs::path assets = fs::absolute(eng::AssetsRoot()).lexically_normal();
  EXPECT_EQ(fs::path(autoplay::PlanPath("home")), assets.parent_path() / "tools" / "autoplay" / "home.json");
  EXPECT_EQ(autoplay::PlanPath("/tmp/x.json"), "/tmp/x.json") << "a .json name is a file path";
  std::string err;
  // A missing plan must name both what was asked for and where it was looked for, so the two
  // checks below cover the plan name and the path.
  EXPECT_FALSE(autoplay::LoadPlan("no-such-plan", err));
  EXPECT_NE(err.find("no plan \"no-such-plan\""), std::string::npos) << err;
  EXPECT_NE(err.find("tools/autoplay/no-such-plan.json"), std::string::npos) << err;
}

// Every plan shipped in tools/autoplay/ loads.
TEST(PlanFormat, ShippedPlansLoad) {
  // Counts the plans found, because a folder without plans would run no check in the loop and pass
  // unnoticed.
  int seen = 0;
  for (const auto& e : fs::directory_iterator(autoplay::PlanFolder())) {
    // Files of other types may lie beside the plans and are passed over.
    if (e.path().extension() != ".json") continue;
    ++seen;
    std::string err;
    // The stem drops the extension, so home.json is loaded as "home" and goes through the same
    // lookup as a plan given by its short name.
    EXPECT_TRUE(autoplay::LoadPlan(e.path().stem().string(), err)) << err;
  }
  EXPECT_GE(seen, 1);
  // The plans the end-to-end tests play besides them.
  for (const auto& e : fs::directory_iterator(fs::path(SLUSH_SOURCE_DIR) / "tests" / "autoplay" / "plans")) {
    std::string err;
    // These plans lie outside the plan folder, so they are loaded by full path, where the .json
    // ending marks the name as a file path.
    EXPECT_TRUE(autoplay::LoadPlan(e.path().string(), err)) << err;
  }
}

}  // namespace
