// Bad files at Load: never overwritten, moved aside whole, one error line,
// and the game goes on with defaults.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>

#include <cerrno>
#include <ctime>
#include <optional>
#include <regex>

#include "engine/core/log.h"
#include "engine/platform/kv_store.h"
#include "tests/store/store_test_util.h"

namespace {

using eng::KeyValueStore;
using store_test::FaultyFileLayer;
using store_test::Op;
using store_test::TempDir;

// One row of the table that BadFileIsMovedAsideAndStoreStartsEmpty walks: the bytes to place in
// prefs.json, and whether the store gets to see them at all.
struct CorruptCase {
  const char* name;
  std::string bytes;
  bool readFails;      // the file layer reports EIO instead of the bytes
  const char* reason;  // part of the error line
};

std::vector<CorruptCase> CorruptCases() {
  return {
      {"truncated JSON", "{\"n\": 3, \"Data2\": \"1;2;", false, "not valid JSON"},
      {"binary garbage", std::string("\x89PNG\r\n\x1a\n\x00\x00\xff\xfe{", 13), false, "not valid JSON"},
      {"empty file", "", false, "not valid JSON"},
      {"two objects", "{\"a\": 1}{\"b\": 2}", false, "not valid JSON"},
      {"invalid UTF-8 in a text", "{\"a\": \"\xff\xfe\"}", false, "not valid JSON"},
      {"array instead of object", "[1, 2, 3]", false, "array"},
      {"array nested 100000 deep", std::string(100000, '[') + std::string(100000, ']'), false, "array"},
      {"number instead of object", "42", false, "number"},
      {"unreadable", "{\"n\": 5}", true, "cannot be read"},
      // Would take about 80 times its size in memory to parse: not read at all.
      {"2 MB of brackets", std::string(2u << 20, '['), false, "over 1 MB"},
      {"valid but over 1 MB", "{\"n\": \"" + std::string((1u << 20) + 10, 'x') + "\"}", false, "over 1 MB"},
  };
}

// Makes a local-time slip in the stamp visible: this zone is 9 h off UTC.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* tz) {
    // Copied into a string before setenv, which may invalidate the pointer getenv returned.
    if (const char* v = ::getenv("TZ")) old_ = v;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  ~ScopedTimeZone() {
    if (old_) {
      ::setenv("TZ", old_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  // Empty when TZ was not set at all, so the destructor can unset it again rather than leave it
  // set to an empty string.
  std::optional<std::string> old_;
};

// Seconds since the epoch of a "YYYYMMDDTHHMMSSZ" stamp, read as UTC.
std::time_t ParseStamp(const std::string& s) {
  // Fixed offsets: "20260101T000000Z" gives tm_year 126 and tm_mon 0, and the 'T' at index 8 is
  // stepped over. The caller matches the stamp against a digit pattern first, so stoi cannot throw
  // here.
  std::tm tm{};
  tm.tm_year = std::stoi(s.substr(0, 4)) - 1900;
  tm.tm_mon = std::stoi(s.substr(4, 2)) - 1;
  tm.tm_mday = std::stoi(s.substr(6, 2));
  tm.tm_hour = std::stoi(s.substr(9, 2));
  tm.tm_min = std::stoi(s.substr(11, 2));
  tm.tm_sec = std::stoi(s.substr(13, 2));
  // timegm ignores TZ; mktime would apply the zone the test has set and shift the result by 9
  // hours.
  return ::timegm(&tm);
}

TEST(KvStoreCorrupt, BadFileIsMovedAsideAndStoreStartsEmpty) {
  // POSIX counts offsets west of Greenwich, so "JST-9" is UTC+9. A stamp written in local time
  // would read 32400 seconds too late and fail the check against the time after Load.
  ScopedTimeZone tz("JST-9");
  // No counter suffix is allowed: the directory is new, so the plain name is free.
  const std::regex movedName(R"(prefs\.json\.corrupt-(\d{8}T\d{6}Z))");
  for (const CorruptCase& c : CorruptCases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.File("prefs.json");
    store_test::WriteBytes(path, c.bytes);
    FaultyFileLayer fs;
    // Only reads fail; the rename that moves the file aside still works.
    if (c.readFails) fs.fail = {Op::Read};

    // Held in an optional so the store can be destroyed before a second one opens the same
    // directory.
    std::optional<KeyValueStore> s;
    s.emplace(dir.Path(), fs);
    eng::LogCapture log;
    const std::time_t before = std::time(nullptr);
    EXPECT_FALSE(s->Load());
    const std::time_t after = std::time(nullptr);

    // A single name proves both that prefs.json is gone and that nothing else was left beside the
    // moved file.
    std::vector<std::string> names = store_test::ListNames(dir.Path());
    ASSERT_EQ(names.size(), 1u) << ::testing::PrintToString(names);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(names[0], m, movedName)) << names[0];
    const std::time_t stamp = ParseStamp(m[1]);
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);
    EXPECT_EQ(store_test::ReadBytes(dir.File(names[0])), c.bytes);

    EXPECT_EQ(log.Errors(), 1) << log.Text();
    // The trailing space matters: the moved file's name begins with the same path, so without it
    // that name alone would satisfy the check.
    EXPECT_TRUE(log.Contains(path + " ")) << log.Text();
    EXPECT_TRUE(log.Contains(dir.File(names[0]))) << log.Text();
    EXPECT_TRUE(log.Contains(c.reason)) << log.Text();

    // The truncated and unreadable cases both contain "n", so this catches values kept from a file
    // that was rejected.
    EXPECT_FALSE(s->HasKey("n"));
    EXPECT_EQ(s->GetInt("n", -1), -1);
    // A dirty store would save on destruction and write a prefs.json nobody asked for.
    EXPECT_FALSE(s->Dirty());

    // Play goes on and the next save writes a fresh, valid file.
    fs.fail.clear();
    s->SetInt("n", 9);
    EXPECT_TRUE(s->Flush());
    s.reset();
    KeyValueStore back(dir.Path());
    EXPECT_TRUE(back.Load());
    EXPECT_EQ(back.GetInt("n"), 9);
    // Still the one line from the first Load: neither the save nor the reload added another.
    EXPECT_EQ(log.Errors(), 1) << log.Text();
    EXPECT_EQ(store_test::ReadBytes(dir.File(names[0])), c.bytes);
  }
}

std::string StampAt(std::time_t t) {
  std::tm tm{};
  ::gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
  return buf;
}

// Earlier moved-aside files are evidence too: a name already taken gets a
// counter, and nothing that was there is replaced.
// A FIFO in place of the file would hang the start in open() (waiting for
// a writer); it and a directory are moved aside unread, and play goes on.
TEST(KvStoreCorrupt, WhatIsNotARegularFileIsMovedAsideUnread) {
  for (const char* kind : {"fifo", "directory"}) {
    SCOPED_TRACE(kind);
    TempDir dir;
    const std::string path = dir.File("prefs.json");
    if (std::string(kind) == "fifo") {
      ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    } else {
      ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
      store_test::WriteBytes(path + "/inside", "kept");
    }
    KeyValueStore s(dir.Path());
    eng::LogCapture log;
    EXPECT_FALSE(s.Load());
    EXPECT_TRUE(log.Contains("not a regular file")) << log.Text();
    std::vector<std::string> names = store_test::ListNames(dir.Path());
    ASSERT_EQ(names.size(), 1u) << ::testing::PrintToString(names);
    EXPECT_EQ(names[0].rfind("prefs.json.corrupt-", 0), 0u) << names[0];
    if (std::string(kind) == "directory") {
      EXPECT_EQ(store_test::ReadBytes(dir.File(names[0]) + "/inside"), "kept");
    }
    s.SetInt("n", 4);
    EXPECT_TRUE(s.Flush());
    KeyValueStore back(dir.Path());
    EXPECT_TRUE(back.Load());
    EXPECT_EQ(back.GetInt("n"), 4);
  }
}

// Earlier moved-aside files are evidence too: a name already taken gets a
// counter, and nothing that was there is replaced.
TEST(KvStoreCorrupt, MovedAsideNameNeverReplacesAnEarlierOne) {
  TempDir dir;
  const std::time_t now = std::time(nullptr);
  std::vector<std::string> taken;
  // Load stamps the name with its own clock reading, which may fall in the next second, so the
  // names for both seconds are taken.
  for (std::time_t t : {now, now + 1}) {
    const std::string base = "prefs.json.corrupt-" + StampAt(t);
    taken.push_back(base);
    taken.push_back(base + "-1");
  }
  // Each file holds its own name, so a replaced or swapped one shows up in the last check.
  for (const std::string& n : taken) store_test::WriteBytes(dir.File(n), "earlier " + n);
  store_test::WriteBytes(dir.File("prefs.json"), "not json");

  KeyValueStore s(dir.Path());
  eng::LogCapture log;
  EXPECT_FALSE(s.Load());
  EXPECT_EQ(log.Errors(), 1) << log.Text();

  std::vector<std::string> fresh;
  for (const std::string& n : store_test::ListNames(dir.Path())) {
    if (std::find(taken.begin(), taken.end(), n) == taken.end()) fresh.push_back(n);
  }
  ASSERT_EQ(fresh.size(), 1u) << ::testing::PrintToString(fresh);
  // taken holds base, base-1 for each second in turn, so indexes 0 and 2 are the two bare names.
  // With the bare name and "-1" in use, the next free counter is 2.
  EXPECT_TRUE(fresh[0] == taken[0] + "-2" || fresh[0] == taken[2] + "-2") << fresh[0];
  EXPECT_EQ(store_test::ReadBytes(dir.File(fresh[0])), "not json");
  for (const std::string& n : taken) EXPECT_EQ(store_test::ReadBytes(dir.File(n)), "earlier " + n);
}

// When even the move fails, the bad file is the only copy of the player's
// data: the store keeps its hands off it for the whole run.
TEST(KvStoreCorrupt, BadFileThatCannotBeMovedIsNeverWritten) {
  TempDir dir;
  const std::string path = dir.File("prefs.json");
  const std::string bytes = "{\"n\": 5, \"Data2\": \"5;5;";
  store_test::WriteBytes(path, bytes);
  FaultyFileLayer fs;
  fs.fail = {Op::Read, Op::Rename};
  // Declared outside the block so that it also captures what the store logs while being destroyed.
  eng::LogCapture log;
  {
    KeyValueStore s(dir.Path(), fs);
    EXPECT_FALSE(s.Load());
    EXPECT_EQ(log.Errors(), 1) << log.Text();
    EXPECT_TRUE(log.Contains(path)) << log.Text();
    EXPECT_TRUE(log.Contains("left untouched")) << log.Text();
    // With the faults gone, a Flush that still fails can only be the store's own refusal to write.
    fs.fail.clear();
    s.SetInt("n", 1);
    EXPECT_FALSE(s.Flush());
  }  // and not at destruction either
  EXPECT_EQ(store_test::ReadBytes(path), bytes);
  EXPECT_EQ(store_test::ListNames(dir.Path()), std::vector<std::string>{"prefs.json"});
  // The refused Flush and the destructor add no error lines of their own.
  EXPECT_EQ(log.Errors(), 1) << log.Text();
}

// A stray value is one bad key, not a bad file.
TEST(KvStoreCorrupt, ValuesOfOtherKindsAreSkippedOneLineEach) {
  TempDir dir;
  const std::string path = dir.File("prefs.json");
  // "min" and "max" sit exactly on the 32-bit limits and must load; "above int" and "below int"
  // are one past them and must not. 2.0 counts as a float although its value is whole.
  const std::string bytes = R"({
    "int": 1, "text": "x", "min": -2147483648, "max": 2147483647,
    "float": 1.5, "whole float": 2.0, "array": [1], "bool": true, "null": null,
    "object": {"x": 1}, "above int": 2147483648, "below int": -2147483649,
    "huge": 18446744073709551615, "deep": )" +
                            std::string(100000, '[') + std::string(100000, ']') + "}";
  store_test::WriteBytes(path, bytes);
  KeyValueStore s(dir.Path());
  eng::LogCapture log;
  EXPECT_TRUE(s.Load());

  EXPECT_EQ(s.GetInt("int"), 1);
  EXPECT_EQ(s.GetString("text"), "x");
  // Written as a subtraction because 2147483648 does not fit an int, so the negated literal would
  // have a wider type.
  EXPECT_EQ(s.GetInt("min"), -2147483647 - 1);
  EXPECT_EQ(s.GetInt("max"), 2147483647);
  const char* skipped[] = {"float", "whole float", "array", "bool", "null",
                           "object", "above int", "below int", "huge", "deep"};
  EXPECT_EQ(log.Errors(), static_cast<int>(std::size(skipped))) << log.Text();
  for (const char* key : skipped) {
    EXPECT_FALSE(s.HasKey(key)) << key;
    // The quotes keep "float" from being satisfied by the line about "whole float".
    EXPECT_TRUE(log.Contains("\"" + std::string(key) + "\"")) << key << "\n" << log.Text();
  }
  EXPECT_TRUE(log.Contains(path)) << log.Text();
  // Skipping keys must not count as a change, or the next save would drop them from the file.
  EXPECT_FALSE(s.Dirty());
  // Not moved aside, not rewritten.
  EXPECT_EQ(store_test::ListNames(dir.Path()), std::vector<std::string>{"prefs.json"});
  EXPECT_EQ(store_test::ReadBytes(path), bytes);
}

}  // namespace
