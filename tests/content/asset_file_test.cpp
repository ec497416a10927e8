// The asset layer (engine/platform/asset_file.h): missing, empty, unreadable
// and odd files, listings, and the error lines its callers write from them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>

#include "engine/anim/animation.h"
#include "engine/content/resources.h"
#include "engine/content/scene_loader.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/platform/asset_file.h"
#include "engine/platform/thread.h"
#include "engine/render/png.h"
#include "tests/store/store_test_util.h"

namespace {

using eng::AssetRead;
using eng::WorkerThread;
using store_test::TempDir;

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A file its owner may not read; root reads it anyway, so those cases skip.
bool ModesAreEnforced() { return ::geteuid() != 0; }

// Patterned bytes, so a chunk copied to the wrong place shows.
std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
  return s;
}

struct ReadCase {
  const char* name;
  AssetRead result;
  std::string bytes;  // what a whole read gives
  bool exists;
};

class AssetFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.Path().empty());
    Write(dir_.File("empty"), "");
    Write(dir_.File("small"), "{\"a\": 1}\n");
    // Past the layer's 4 KB probe read and not a multiple of it.
    Write(dir_.File("large"), Pattern(3 * 4096 + 17));
    Write(dir_.File("unreadable"), "secret");
    ::chmod(dir_.File("unreadable").c_str(), 0);
    std::filesystem::create_directory(dir_.File("folder"));
  }
  TempDir dir_;
};

TEST_F(AssetFileTest, ReadsAndExistenceAgreeForEveryKindOfFile) {
  const std::vector<ReadCase> cases = {
      {"missing", AssetRead::kCannotOpen, "", false},
      {"empty", AssetRead::kOk, "", true},
      {"small", AssetRead::kOk, "{\"a\": 1}\n", true},
      {"large", AssetRead::kOk, Pattern(3 * 4096 + 17), true},
      {"unreadable", AssetRead::kCannotOpen, "", false},
      {"folder", AssetRead::kReadFailed, "", false},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string(c.name) == "unreadable" && !ModesAreEnforced()) continue;
    const std::string path = dir_.File(c.name);
    std::string text = "stale";
    EXPECT_EQ(eng::ReadAssetFile(path, text), c.result);
    EXPECT_EQ(text, c.bytes);
    std::vector<uint8_t> bytes{1, 2, 3};
    EXPECT_EQ(eng::ReadAssetFile(path, bytes), c.result);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.bytes);
    EXPECT_EQ(eng::AssetFileExists(path), c.exists);
  }
}

TEST_F(AssetFileTest, APrefixReadStopsAtItsLimit) {
  const std::string whole = Pattern(3 * 4096 + 17);
  for (size_t limit : {size_t{0}, size_t{1}, size_t{4096}, size_t{5000}, whole.size(), whole.size() + 1}) {
    SCOPED_TRACE(limit);
    std::string text;
    ASSERT_EQ(eng::ReadAssetFile(dir_.File("large"), text, limit), AssetRead::kOk);
    EXPECT_EQ(text, whole.substr(0, limit));
  }
}

// Worker threads rasterise sprites: each read's end-or-error test must be
// its own, while other threads fail on missing files at the same time.
TEST_F(AssetFileTest, ReadsOnManyThreadsAtOnceEachGetTheirOwnAnswer) {
  const std::string whole = Pattern(3 * 4096 + 17);
  std::atomic<int> wrong{0};
  // (SDL threads, as the workers are: SDL frees its per-thread error state
  // only for threads it started.)
  std::vector<WorkerThread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 1000; ++i) {
        std::string text;
        if ((i + t) % 2) {
          if (eng::ReadAssetFile(dir_.File("large"), text) != AssetRead::kOk || text != whole) ++wrong;
        } else {
          if (eng::ReadAssetFile(dir_.File("folder"), text) != AssetRead::kReadFailed) ++wrong;
        }
      }
    });
  for (auto& th : threads) th.Join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST_F(AssetFileTest, AListingHasTheFilesSortedAndNoFolders) {
  Write(dir_.File("B.json"), "{}");
  Write(dir_.File("a.json"), "{}");
  std::vector<std::string> want = {"B.json", "a.json", "empty", "large", "small", "unreadable"};
  EXPECT_EQ(eng::ListAssetFiles(dir_.Path()), want);
  EXPECT_TRUE(eng::ListAssetFiles(dir_.File("missing")).empty());
  EXPECT_TRUE(eng::ListAssetFiles(dir_.File("small")).empty());
}

// The callers over a scratch assets root: the same missing, empty and
// unreadable files give each caller's own line and fallback.
class AssetCallersTest : public AssetFileTest {
 protected:
  void SetUp() override {
    AssetFileTest::SetUp();
    oldRoot_ = eng::AssetsRoot();
    for (const char* sub : {"scenes", "text", "sprites", "anim"}) std::filesystem::create_directory(dir_.File(sub));
    eng::SetAssetsRoot(dir_.Path());
  }
  void TearDown() override { eng::SetAssetsRoot(oldRoot_); }
  // Writes `name` under the root, empty, or unreadable when `unreadable`.
  void Place(const std::string& relative, bool unreadable) {
    Write(dir_.File(relative), unreadable ? "{}" : "");
    if (unreadable) ::chmod(dir_.File(relative).c_str(), 0);
  }
  std::string oldRoot_;
};

TEST_F(AssetCallersTest, ScenesListedFromTheScenesFolder) {
  Write(dir_.File("scenes/Home.json"), "{}");
  Write(dir_.File("scenes/Alpha.json"), "{}");
  Write(dir_.File("scenes/notes.txt"), "");
  Write(dir_.File("scenes/.json"), "");
  std::filesystem::create_directory(dir_.File("scenes/Folder.json"));
  EXPECT_EQ(eng::ListScenes(), (std::vector<std::string>{"Alpha", "Home"}));
}

TEST_F(AssetCallersTest, MissingEmptyAndUnreadableFilesGiveEachCallersLine) {
  eng::Engine engine;
  Place("scenes/Empty.json", false);
  Place("scenes/Locked.json", true);
  Place("text/empty.txt", false);
  Place("text/locked.txt", true);
  Place("sprites/empty.png", false);
  Place("sprites/locked.png", true);
  Place("anim/asset-test-locked.clip.json", true);
  struct Case {
    const char* name;
    bool unreadable;
    std::function<bool()> load;  // true when it loaded
    const char* line;            // part of the one error line; "" for none
  };
  auto scene = [](const char* name) {
    return [name] {
      std::vector<std::unique_ptr<eng::GameObject>> roots;
      return eng::BuildScene(name, roots);
    };
  };
  const std::vector<Case> cases = {
      {"missing scene", false, scene("Gone"), "scene \"Gone\" does not exist or cannot be read"},
      {"unreadable scene", true, scene("Locked"), "scene \"Locked\" does not exist or cannot be read"},
      {"empty scene", false, scene("Empty"), "Empty.json"},
      {"missing PNG", false, [] { return eng::LoadPngFile(eng::AssetPath("sprites/gone.png")) != nullptr; },
       "gone.png: cannot open file"},
      {"unreadable PNG", true, [] { return eng::LoadPngFile(eng::AssetPath("sprites/locked.png")) != nullptr; },
       "locked.png: cannot open file"},
      {"empty PNG", false, [] { return eng::LoadPngFile(eng::AssetPath("sprites/empty.png")) != nullptr; },
       "empty.png: empty or missing"},
      // Clips are cached by name: these names are this test's own.
      {"missing clip", false, [] { return eng::LoadAnimClip("asset-test-gone") != nullptr; },
       "animation clip \"asset-test-gone\" not found"},
      {"unreadable clip", true, [] { return eng::LoadAnimClip("asset-test-locked") != nullptr; },
       "animation clip \"asset-test-locked\" not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.unreadable && !ModesAreEnforced()) continue;
    eng::LogCapture log;
    EXPECT_FALSE(c.load());
    EXPECT_EQ(log.Errors(), 1) << log.Text();
    EXPECT_TRUE(log.Contains(c.line)) << log.Text();
  }
  // A text resource answers without a line: nothing for a missing or
  // unreadable file, the empty text for an empty one.
  EXPECT_EQ(eng::LoadTextResource("gone"), std::nullopt);
  if (ModesAreEnforced()) {
    EXPECT_EQ(eng::LoadTextResource("locked"), std::nullopt);
  }
  EXPECT_EQ(eng::LoadTextResource("empty"), std::optional<std::string>(""));
}

}  // namespace
