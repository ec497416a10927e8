// I/O faults during a save. A kill test cannot see a missing fsync (the page
// cache survives SIGKILL), so the write protocol itself is pinned here, and
// every step of it is made to fail in turn.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "engine/core/log.h"
#include "engine/platform/kv_store.h"
#include "tests/store/store_test_util.h"

namespace {

using eng::KeyValueStore;
using store_test::FaultyFileLayer;
using store_test::Op;
using store_test::TempDir;

TEST(KvStoreFaults, SaveWritesTempSyncsRenamesThenSyncsDirectory) {
  TempDir dir;
  FaultyFileLayer fs;
  KeyValueStore s(dir.Path(), fs);
  ASSERT_TRUE(s.Load());
  s.SetInt("a", 1);
  fs.calls.clear();
  ASSERT_TRUE(s.Flush());

  ASSERT_EQ(fs.calls.size(), 6u) << ::testing::PrintToString(fs.calls);
  // The temp file sits beside the real one: rename is atomic only within one
  // file system.
  const std::string openPrefix = "open " + dir.File("prefs.json.tmp");
  ASSERT_TRUE(fs.calls[0].starts_with(openPrefix)) << fs.calls[0];
  const std::string tmp = fs.calls[0].substr(5);
  EXPECT_EQ(fs.calls[1], "write");
  EXPECT_EQ(fs.calls[2], "fsync");
  EXPECT_EQ(fs.calls[3], "close");
  EXPECT_EQ(fs.calls[4], "rename " + tmp + " " + dir.File("prefs.json"));
  EXPECT_EQ(fs.calls[5], "fsyncdir " + dir.Path());
}

enum class After { OldFile, NewFile };

struct FaultCase {
  const char* name;
  Op op;
  int err;
  const char* step;  // how the error line names the failing step
  After after;       // what prefs.json holds after the failed save
};

// The directory fsync comes after the rename: by then the new file is in
// place (whole), it is just not yet known to survive a power cut.
const FaultCase kFaults[] = {
    {"open", Op::Open, EACCES, "creating", After::OldFile},
    {"write (disk full half way)", Op::Write, ENOSPC, "writing", After::OldFile},
    {"fsync", Op::Fsync, EIO, "fsync of", After::OldFile},
    {"close", Op::Close, EIO, "closing", After::OldFile},
    {"rename", Op::Rename, EACCES, "renaming", After::OldFile},
    {"directory fsync", Op::FsyncDir, EIO, "fsync of directory", After::NewFile},
};

TEST(KvStoreFaults, FailedSaveKeepsOldFileReportsAndRetries) {
  for (const FaultCase& c : kFaults) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    FaultyFileLayer fs;
    KeyValueStore s(dir.Path(), fs);
    ASSERT_TRUE(s.Load());
    s.SetInt("n", 1);
    s.SetString("Data2", "1;1;1;");
    ASSERT_TRUE(s.Flush());
    const std::string oldBytes = store_test::ReadBytes(s.Path());

    s.SetInt("n", 2);
    s.SetString("Data2", "2;2;2;");
    fs.fail = {c.op};
    fs.failErrno = c.err;
    {
      eng::LogCapture log;
      EXPECT_FALSE(s.Flush());
      EXPECT_EQ(log.Errors(), 1) << log.Text();
      EXPECT_EQ(log.Count(eng::LogLevel::Warning) + log.Count(eng::LogLevel::Info), 0) << log.Text();
      EXPECT_TRUE(log.Contains(s.Path())) << log.Text();
      EXPECT_TRUE(log.Contains(c.step)) << log.Text();
      EXPECT_TRUE(log.Contains(std::strerror(c.err))) << log.Text();
    }
    EXPECT_TRUE(s.Dirty());
    EXPECT_TRUE(store_test::TempFiles(dir.Path()).empty())
        << ::testing::PrintToString(store_test::ListNames(dir.Path()));
    if (c.after == After::OldFile) {
      EXPECT_EQ(store_test::ReadBytes(s.Path()), oldBytes);
    } else {
      KeyValueStore peek(dir.Path());
      ASSERT_TRUE(peek.Load());
      EXPECT_EQ(peek.GetInt("n"), 2);
      EXPECT_EQ(peek.GetString("Data2"), "2;2;2;");
    }

    // The same failure again is reported again, not swallowed.
    {
      eng::LogCapture log;
      EXPECT_FALSE(s.Flush());
      EXPECT_EQ(log.Errors(), 1) << log.Text();
    }

    // Fault gone: the next save goes through.
    fs.fail.clear();
    {
      eng::LogCapture log;
      EXPECT_TRUE(s.Flush());
      EXPECT_EQ(log.Text(), "");
    }
    EXPECT_FALSE(s.Dirty());
    EXPECT_EQ(store_test::ListNames(dir.Path()), std::vector<std::string>{"prefs.json"});
    KeyValueStore back(dir.Path());
    ASSERT_TRUE(back.Load());
    EXPECT_EQ(back.GetInt("n"), 2);
    EXPECT_EQ(back.GetString("Data2"), "2;2;2;");
  }
}

TEST(KvStoreFaults, FirstSaveFailingLeavesNoFile) {
  for (const FaultCase& c : kFaults) {
    if (c.after == After::NewFile) continue;
    SCOPED_TRACE(c.name);
    TempDir dir;
    FaultyFileLayer fs;
    eng::LogCapture log;  // outlives the store: its destructor retries and fails too
    KeyValueStore s(dir.Path(), fs);
    ASSERT_TRUE(s.Load());
    s.SetInt("n", 1);
    fs.fail = {c.op};
    EXPECT_FALSE(s.Flush());
    EXPECT_EQ(log.Errors(), 1) << log.Text();
    EXPECT_TRUE(store_test::ListNames(dir.Path()).empty())
        << ::testing::PrintToString(store_test::ListNames(dir.Path()));
  }
}

// The destructor's save is the last chance on quit: when it fails it must
// still say so, and must not leave a temp file or spoil the old file.
TEST(KvStoreFaults, DestructorSaveFailureIsReported) {
  TempDir dir;
  FaultyFileLayer fs;
  std::optional<KeyValueStore> s;
  s.emplace(dir.Path(), fs);
  ASSERT_TRUE(s->Load());
  s->SetInt("n", 1);
  ASSERT_TRUE(s->Flush());
  const std::string oldBytes = store_test::ReadBytes(s->Path());
  s->SetInt("n", 2);
  fs.fail = {Op::Write};
  fs.failErrno = ENOSPC;
  {
    eng::LogCapture log;
    s.reset();
    EXPECT_EQ(log.Errors(), 1) << log.Text();
    EXPECT_TRUE(log.Contains(std::strerror(ENOSPC))) << log.Text();
  }
  EXPECT_EQ(store_test::ReadBytes(dir.File("prefs.json")), oldBytes);
  EXPECT_TRUE(store_test::TempFiles(dir.Path()).empty());
}

}  // namespace
