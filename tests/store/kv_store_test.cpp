// Values in, file out, values back: round trips, kinds, Dirty, the destructor
// flush, the process-wide store and the data directory helpers.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <climits>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <variant>

#include "engine/core/log.h"
#include "engine/platform/data_dir.h"
#include "engine/platform/kv_store.h"
#include "tests/store/store_test_util.h"

namespace {

using eng::KeyValueStore;
using store_test::FaultyFileLayer;
using store_test::TempDir;

using Value = std::variant<int, std::string>;

// The alternative held in value, not the look of the text, decides which setter and getter the two
// helpers below use.
struct Entry {
  std::string key;
  Value value;
};

// Keys and values that break naive JSON writers: escapes, NUL, control
// bytes, non-ASCII text, the int extremes, the empty key and text.
const std::vector<Entry>& RoundTripEntries() {
  // Built once, so the writing and the reading loop walk the same list. Keys have to stay
  // distinct, because the test compares the number of entries with the size of the JSON object.
  // Text with a NUL inside needs the explicit length, as a plain literal would stop at the NUL.
  static const std::vector<Entry> entries = {
      {"SoundOn", 1},
      {"Data2", std::string("0;3;0;0;12;0;0;0;0;99;")},
      {"min", INT_MIN},
      {"max", INT_MAX},
      {"zero", 0},
      {"minus one", -1},
      {"empty", std::string()},
      {"", 7},
      {"escapes", std::string("a\"b\\c\nd\te/f")},
      {"nul", std::string("a\0b", 3)},
      {"control", std::string("\x01\x1f\x7f")},
      {"\xe8\x8d\x89\xe8\x8e\x93", std::string("\xe5\x91\xb3 \xf0\x9f\x8d\x93")},
      {"long", std::string(100000, 'x')},
  };
  return entries;
}

// get_if yields null when the entry holds text, so std::get in the other branch cannot throw while
// Value has just these two alternatives.
void Put(KeyValueStore& s, const Entry& e) {
  if (const int* i = std::get_if<int>(&e.value)) {
    s.SetInt(e.key, *i);
  } else {
    s.SetString(e.key, std::get<std::string>(e.value));
  }
}

void ExpectHolds(const KeyValueStore& s, const Entry& e) {
  SCOPED_TRACE("key \"" + e.key + "\"");
  // A failed ASSERT leaves only this helper; the caller's loop still goes on to the next entry.
  ASSERT_TRUE(s.HasKey(e.key));
  if (const int* i = std::get_if<int>(&e.value)) {
    // The default is picked to differ from the expected value (6 when 5 is expected, otherwise 5),
    // so a getter that falls back to its default cannot pass.
    EXPECT_EQ(s.GetInt(e.key, *i == 5 ? 6 : 5), *i);
  } else {
    EXPECT_EQ(s.GetString(e.key, "<default>"), std::get<std::string>(e.value));
  }
}

TEST(KvStore, RoundTripThroughTheFile) {
  TempDir dir;
  // Declared ahead of both stores, so the error count checked below spans the writing and the
  // reading.
  eng::LogCapture log;
  {
    KeyValueStore s(dir.Path());
    ASSERT_TRUE(s.Load());
    for (const Entry& e : RoundTripEntries()) Put(s, e);
    ASSERT_TRUE(s.Flush());
    EXPECT_FALSE(s.Dirty());
  }
  KeyValueStore back(dir.Path());
  ASSERT_TRUE(back.Load());
  for (const Entry& e : RoundTripEntries()) ExpectHolds(back, e);
  EXPECT_FALSE(back.Dirty());
  EXPECT_EQ(log.Errors(), 0) << log.Text();

  // The file is a plain JSON object of ints and strings, readable by any tool.
  EXPECT_EQ(back.Path(), dir.File("prefs.json"));
  // parse throws on malformed text, which gtest reports as a failure of this test.
  auto j = nlohmann::json::parse(store_test::ReadBytes(back.Path()));
  ASSERT_TRUE(j.is_object());
  EXPECT_EQ(j.size(), RoundTripEntries().size());
  EXPECT_TRUE(j["SoundOn"].is_number_integer());
  EXPECT_EQ(j["SoundOn"].get<int>(), 1);
  EXPECT_EQ(j["Data2"].get<std::string>(), "0;3;0;0;12;0;0;0;0;99;");
  // The exact listing also proves that the flush left no temporary file beside the saved one.
  EXPECT_EQ(store_test::ListNames(dir.Path()), std::vector<std::string>{"prefs.json"});
}

TEST(KvStore, DataDirWithTrailingSlashNamesTheSameFile) {
  TempDir dir;
  // Strings are compared, not files: the system would open "dir//prefs.json" just as well, but
  // Path has to come out with a single slash.
  EXPECT_EQ(KeyValueStore(dir.Path() + "/").Path(), dir.File("prefs.json"));
  EXPECT_EQ(KeyValueStore(dir.Path() + "//").Path(), dir.File("prefs.json"));
}

TEST(KvStore, KindsAndDefaults) {
  // An empty directory keeps the store in memory. The braces matter: with parentheses around
  // std::string() this line would declare a function.
  KeyValueStore s{std::string()};
  s.SetInt("count", 5);
  s.SetString("name", "12");
  s.SetInt("changes", 3);
  s.SetString("changes", "now text");

  struct Case {
    const char* what;
    std::function<bool()> check;
  };
  const Case cases[] = {
      {"int read as int", [&] { return s.GetInt("count", -1) == 5; }},
      {"text read as text", [&] { return s.GetString("name", "d") == "12"; }},
      {"int read as text gives default", [&] { return s.GetString("count", "d") == "d"; }},
      {"text of digits read as int gives default", [&] { return s.GetInt("name", -1) == -1; }},
      {"missing int gives default", [&] { return s.GetInt("missing", 42) == 42; }},
      {"missing int default is 0", [&] { return s.GetInt("missing") == 0; }},
      {"missing text gives default", [&] { return s.GetString("missing", "q") == "q"; }},
      {"missing text default is empty", [&] { return s.GetString("missing").empty(); }},
      {"missing key is not there", [&] { return !s.HasKey("missing"); }},
      {"set text over int changes kind", [&] {
         return s.GetString("changes") == "now text" && s.GetInt("changes", -7) == -7;
       }},
      {"keys are case sensitive", [&] { return !s.HasKey("Count"); }},
  };
  for (const Case& c : cases) EXPECT_TRUE(c.check()) << c.what;
}

// One store walked through a sequence of operations; Dirty after each.
TEST(KvStore, DirtyTracksUnsavedChanges) {
  TempDir dir;
  KeyValueStore s(dir.Path());
  ASSERT_TRUE(s.Load());
  // The steps share one store, so their order is part of the test: each expected flag depends on
  // what the earlier steps set and saved. An ASSERT inside a lambda ends that step only.
  struct Step {
    const char* what;
    std::function<void()> run;
    bool dirty;
  };
  const Step steps[] = {
      {"fresh store", [] {}, false},
      {"set a new int", [&] { s.SetInt("a", 1); }, true},
      {"flush", [&] { ASSERT_TRUE(s.Flush()); }, false},
      {"set the same int again", [&] { s.SetInt("a", 1); }, false},
      {"set another int", [&] { s.SetInt("a", 2); }, true},
      {"flush", [&] { ASSERT_TRUE(s.Flush()); }, false},
      {"set its digits as text (kind changes)", [&] { s.SetString("a", "2"); }, true},
      {"flush", [&] { ASSERT_TRUE(s.Flush()); }, false},
      {"set the same text again", [&] { s.SetString("a", "2"); }, false},
      {"delete a missing key", [&] { s.DeleteKey("zz"); }, false},
      {"delete a present key", [&] { s.DeleteKey("a"); }, true},
      {"flush", [&] { ASSERT_TRUE(s.Flush()); }, false},
      {"delete all of nothing", [&] { s.DeleteAll(); }, false},
      {"set a new text", [&] { s.SetString("b", "x"); }, true},
      {"flush", [&] { ASSERT_TRUE(s.Flush()); }, false},
      {"delete all", [&] { s.DeleteAll(); }, true},
      {"load drops the unsaved delete", [&] { ASSERT_TRUE(s.Load()); }, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.run();
    EXPECT_EQ(s.Dirty(), step.dirty);
  }
  // The last flush saved b = "x" after a had been deleted, so the final Load brings b back in
  // spite of DeleteAll, and a stays gone.
  EXPECT_EQ(s.GetString("b"), "x");
  EXPECT_FALSE(s.HasKey("a"));
}

TEST(KvStore, DestructorSavesUnflushedValues) {
  TempDir dir;
  {
    KeyValueStore s(dir.Path());
    ASSERT_TRUE(s.Load());
    s.SetInt("Level", 4);
    s.SetString("Data2", "1;1;");
  }  // no Flush: a normal quit
  KeyValueStore back(dir.Path());
  ASSERT_TRUE(back.Load());
  // The getters' own defaults, 0 and empty text, differ from the saved values, so a lost save
  // shows here.
  EXPECT_EQ(back.GetInt("Level"), 4);
  EXPECT_EQ(back.GetString("Data2"), "1;1;");
}

TEST(KvStore, CleanStoreDoesNoWrites) {
  TempDir dir;
  store_test::WriteBytes(dir.File("prefs.json"), "{\"a\": 1}");
  // Outlives the store in the block below, whose destructor may still use it, and keeps the record
  // for the check afterwards. With no op named in fail it only records and forwards.
  FaultyFileLayer fs;
  {
    KeyValueStore s(dir.Path(), fs);
    ASSERT_TRUE(s.Load());
    s.SetInt("a", 1);  // same value: nothing to save
    // Forgets the calls Load made, so that what remains comes from Flush and the destructor.
    fs.calls.clear();
    EXPECT_TRUE(s.Flush());
  }
  // The message is evaluated only when the check fails, and then calls has a front element.
  EXPECT_TRUE(fs.calls.empty()) << fs.calls.front();
}

TEST(KvStore, InMemoryStoreTouchesNoFileAndLogsNothing) {
  FaultyFileLayer fs;
  eng::LogCapture log;
  {
    KeyValueStore s(std::string(), fs);
    EXPECT_TRUE(s.Path().empty());
    EXPECT_TRUE(s.Load());
    s.SetInt("a", 1);
    s.SetString("b", "x");
    EXPECT_TRUE(s.Dirty());
    EXPECT_TRUE(s.Flush());
    EXPECT_FALSE(s.Dirty());
    EXPECT_EQ(s.GetInt("a"), 1);
    // Leaves the store dirty again, so its destructor also has to stay off the file layer with a
    // change pending.
    s.SetInt("a", 2);
  }
  EXPECT_TRUE(fs.calls.empty()) << fs.calls.front();
  EXPECT_EQ(log.Text(), "");
}

TEST(KvStore, ProcessWideStore) {
  TempDir dir;
  eng::LogCapture log;
  ASSERT_EQ(eng::SetPrefs(nullptr), nullptr) << "another test left a store installed";

  // Before the app installs one: memory only.
  eng::Prefs().SetInt("early", 1);
  EXPECT_TRUE(eng::Prefs().Path().empty());
  EXPECT_TRUE(eng::Prefs().Flush());

  auto store = std::make_unique<KeyValueStore>(dir.Path());
  ASSERT_TRUE(store->Load());
  // The move below empties store, so the address is kept for the identity checks. It must not be
  // dereferenced after old.reset().
  KeyValueStore* raw = store.get();
  EXPECT_EQ(eng::SetPrefs(std::move(store)), nullptr);
  EXPECT_EQ(&eng::Prefs(), raw);
  eng::Prefs().SetInt("SoundOn", 0);

  // Uninstalling hands the store back; dropping it saves it.
  std::unique_ptr<KeyValueStore> old = eng::SetPrefs(nullptr);
  EXPECT_EQ(old.get(), raw);
  EXPECT_NE(&eng::Prefs(), raw);
  EXPECT_TRUE(eng::Prefs().Path().empty());
  old.reset();

  KeyValueStore back(dir.Path());
  ASSERT_TRUE(back.Load());
  // The default of -1 tells a saved 0 from a missing key.
  EXPECT_EQ(back.GetInt("SoundOn", -1), 0);
  // A value set in the memory-only store is not carried over into the one installed later.
  EXPECT_FALSE(back.HasKey("early"));
  EXPECT_EQ(log.Errors(), 0) << log.Text();
}

// Restores an environment variable at the end of a test.
class ScopedEnv {
 public:
  // The old value is copied before setenv, which may invalidate the pointer getenv returned. The
  // name is kept as a bare pointer, so it has to outlive this object; a string literal does.
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* v = ::getenv(name)) old_ = v;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  // Empty when the variable was not set at all, which the destructor restores with unsetenv; a
  // variable set to empty text is put back as such.
  std::optional<std::string> old_;
};

TEST(DataDir, DefaultIsTheUsersDataDirectory) {
  // Declared before xdg, so the variable is restored before the directory it points to is removed.
  TempDir home;
  ScopedEnv xdg("XDG_DATA_HOME", home.Path());
  std::string dir = eng::DefaultDataDir();
  EXPECT_EQ(dir, home.File("slush"));
  // The parent is a fresh directory, so the call itself must have created this one.
  EXPECT_TRUE(std::filesystem::is_directory(dir));
}

TEST(DataDir, EnsureDirectory) {
  TempDir root;
  store_test::WriteBytes(root.File("plain"), "x");
  struct Case {
    std::string path;
    bool ok;
  };
  // Run in order on one root: the second case relies on the directories the first one made.
  const Case cases[] = {
      {root.File("a/b/c"), true},       // parents made too
      {root.File("a/b/c"), true},       // already there
      {root.File("a/b/c/"), true},      // trailing slash
      {root.File("plain"), false},      // a file is in the way
      {root.File("plain/sub"), false},  // a file where a parent should be
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // A new capture for each case keeps the count separate: a failure has to log exactly one
    // error, a success none.
    eng::LogCapture log;
    EXPECT_EQ(eng::EnsureDirectory(c.path), c.ok);
    EXPECT_EQ(std::filesystem::is_directory(c.path), c.ok);
    EXPECT_EQ(log.Errors(), c.ok ? 0 : 1) << log.Text();
    if (!c.ok) {
      EXPECT_TRUE(log.Contains(c.path)) << log.Text();
    }
  }
}

}  // namespace
