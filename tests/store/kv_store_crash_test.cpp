// Kill a writer at random moments, over and over, and check that what is on
// disk is always one whole state the writer saved (or the one it was saving).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <thread>

#include "engine/core/log.h"
#include "engine/platform/kv_store.h"
#include "tests/store/store_test_util.h"

namespace {

using eng::KeyValueStore;
using store_test::TempDir;

constexpr int kIntKeys = 40;

std::string IntKey(int i) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "v%02d", i);
  return buf;
}

// "k;k;...;" ten times, the shape of the game's level list.
std::string Data2For(int k) {
  std::string s;
  for (int i = 0; i < 10; ++i) s += std::to_string(k) + ";";
  return s;
}

// Size changes with k, so a file cut at the old length shows.
std::string PadFor(int k) { return std::string(static_cast<size_t>(k % 7) * 700, 'a' + k % 26); }

void WriteState(KeyValueStore& s, int k) {
  s.SetInt("n", k);
  for (int i = 0; i < kIntKeys; ++i) s.SetInt(IntKey(i), k * 100 + i);
  s.SetString("Data2", Data2For(k));
  s.SetString("pad", PadFor(k));
}

// Empty when the store holds state k exactly; otherwise what is off.
std::string StateError(const KeyValueStore& s, int k) {
  for (int i = 0; i < kIntKeys; ++i) {
    if (s.GetInt(IntKey(i), -1) != k * 100 + i) return IntKey(i) + " does not match n";
  }
  if (s.GetString("Data2") != Data2For(k)) return "Data2 does not match n";
  if (s.GetString("pad") != PadFor(k)) return "pad does not match n";
  return {};
}

constexpr int kReady = -1;

// The child: continue from what is on disk, save state after state, and tell
// the parent when it starts saving and each k whose Flush has returned.
[[noreturn]] void RunWriter(const std::string& dir, int ackFd) {
  ::alarm(10);  // never outlive a parent that failed to kill us
  KeyValueStore s(dir);
  s.Load();
  int k = s.GetInt("n", 0);
  if (::write(ackFd, &kReady, sizeof kReady) != sizeof kReady) ::_exit(4);
  for (;;) {
    ++k;
    WriteState(s, k);
    if (!s.Flush()) ::_exit(3);
    if (::write(ackFd, &k, sizeof k) != sizeof k) ::_exit(4);
  }
}

TEST(KvStoreCrash, SigkillMidSaveLeavesAWholeOldOrNewState) {
  TempDir dir;
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  // Log-uniform from 1 us to 10 ms: kills land before the first save, inside
  // write, fsync and rename, and between saves.
  std::uniform_real_distribution<double> logDelay(0.0, std::log(10000.0));

  constexpr int kRounds = 200;
  int lastN = 0;          // n found after the previous kill
  int killedMidSave = 0;  // rounds that left a temp file behind
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    int ack[2];
    ASSERT_EQ(::pipe(ack), 0);
    std::fflush(nullptr);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(ack[0]);
      RunWriter(dir.Path(), ack[1]);
    }
    ::close(ack[1]);
    // The delay counts from the first save, not from fork: process start-up
    // time varies (sanitizers, loaded machines) and would eat the window.
    int k = 0;
    ASSERT_EQ(::read(ack[0], &k, sizeof k), static_cast<ssize_t>(sizeof k));
    ASSERT_EQ(k, kReady);
    std::this_thread::sleep_for(std::chrono::microseconds(static_cast<int>(std::exp(logDelay(rng)))));
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "writer ended by itself, status " << status;

    int acked = lastN;  // highest k whose Flush returned true
    while (::read(ack[0], &k, sizeof k) == sizeof k) acked = std::max(acked, k);
    ::close(ack[0]);

    if (!store_test::TempFiles(dir.Path()).empty()) ++killedMidSave;

    eng::LogCapture log;
    KeyValueStore s(dir.Path());
    ASSERT_TRUE(s.Load());
    ASSERT_EQ(log.Errors(), 0) << log.Text();
    ASSERT_TRUE(store_test::TempFiles(dir.Path()).empty()) << "Load leaves crashed writes' temp files";
    ASSERT_EQ(store_test::ListNames(dir.Path()).size(), s.HasKey("n") ? 1u : 0u);

    if (!s.HasKey("n")) {
      ASSERT_EQ(lastN, 0) << "state vanished after it was saved";
      ASSERT_EQ(acked, 0) << "a save returned but nothing is on disk";
      continue;
    }
    const int n = s.GetInt("n");
    ASSERT_EQ(StateError(s, n), "") << "torn state at n=" << n;
    // Every save that returned is on disk; at most one more was under way.
    ASSERT_GE(n, acked);
    ASSERT_LE(n, acked + 1);
    ASSERT_GE(n, lastN);
    lastN = n;
  }
  std::printf("crash test: %d rounds, %d states saved, %d kills mid-save\n", kRounds, lastN,
              killedMidSave);
  ::testing::Test::RecordProperty("states_saved", lastN);
  ::testing::Test::RecordProperty("kills_mid_save", killedMidSave);
  // Without these the test proves little: the writer must have saved often
  // and some kills must have hit a save under way.
  EXPECT_GT(lastN, kRounds / 10);
  EXPECT_GT(killedMidSave, 0);
}

// What a crashed save leaves (temp files of this or another process) goes at
// Load; everything else in the directory stays.
TEST(KvStoreCrash, LoadRemovesOnlyLeftoverTempFiles) {
  TempDir dir;
  store_test::WriteBytes(dir.File("prefs.json"), "{\"n\": 3}");
  store_test::WriteBytes(dir.File("prefs.json.tmp-12345"), "{\"n\": 4, \"Dat");
  store_test::WriteBytes(dir.File("prefs.json.tmp"), "");
  store_test::WriteBytes(dir.File("prefs.json.corrupt-20260101T000000Z"), "junk");
  store_test::WriteBytes(dir.File("picture.png"), "png");
  KeyValueStore s(dir.Path());
  eng::LogCapture log;
  ASSERT_TRUE(s.Load());
  EXPECT_EQ(log.Errors(), 0) << log.Text();
  EXPECT_EQ(s.GetInt("n"), 3);
  EXPECT_EQ(store_test::ListNames(dir.Path()),
            (std::vector<std::string>{"picture.png", "prefs.json", "prefs.json.corrupt-20260101T000000Z"}));
}

}  // namespace
