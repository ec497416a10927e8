// PNG encode/decode round trips, decoding into an existing texture, bad
// files, and crash-safe saving.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "engine/core/log.h"
#include "engine/render/png.h"

namespace eng {
namespace {

namespace fs = std::filesystem;

class PngTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "render_png_XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (fs::path(dir_) / name).string(); }
  static void WriteBytes(const std::string& path, const std::vector<uint8_t>& b) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
  }
  static std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  }
  std::string dir_;
};

// Noise with every alpha value, including colour under alpha 0 (straight
// alpha must survive: no premultiplication anywhere on the way).
TexturePtr NoiseTexture(int w, int h, unsigned seed) {
  auto t = Texture::Create(w, h);
  std::mt19937 rng(seed);
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  for (auto& b : px) b = static_cast<uint8_t>(rng());
  px[3] = 0;  // lower-left pixel fully transparent but coloured
  t->SetPixelBytes(px);
  return t;
}

TEST_F(PngTest, RoundTripIsPixelExactForEveryEncoderSetting) {
  using F = PngOptions::Filter;
  struct Case {
    int w, h, level;
    F filter;
  } cases[] = {{1, 1, 1, F::Sub}, {37, 11, 1, F::Sub}, {64, 64, 0, F::None}, {13, 50, 6, F::Paeth},
               {20, 20, 9, F::Adaptive}, {31, 7, 1, F::Up}};
  for (auto c : cases) {
    auto src = NoiseTexture(c.w, c.h, c.w * 131 + c.h);
    std::vector<uint8_t> png;
    ASSERT_TRUE(EncodePng(*src, png, {c.level, c.filter}));
    auto back = DecodePng(png);
    ASSERT_TRUE(back) << c.w << "x" << c.h;
    EXPECT_EQ(back->Width(), c.w);
    EXPECT_EQ(back->Height(), c.h);
    EXPECT_EQ(back->GetPixelBytes(), src->GetPixelBytes()) << c.w << "x" << c.h << " level " << c.level;
  }
}

TEST_F(PngTest, BottomRowOfATextureIsTheLastRowOfTheFile) {
  // PNG stores the top row first; our row 0 is the bottom. A 1x2 texture
  // with a red bottom must decode (through SDL, top-down) with red last.
  auto t = Texture::Create(1, 2);
  t->SetPixel(0, 0, {1, 0, 0, 1});
  t->SetPixel(0, 1, {0, 0, 1, 1});
  const std::string path = Path("orient.png");
  ASSERT_TRUE(SavePng(*t, path));
  auto back = LoadPngFile(path);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->GetPixel(0, 0), Color(1, 0, 0, 1));
  EXPECT_EQ(back->TopDownBytes()[2], 255);  // first row in memory/file: blue
}

TEST_F(PngTest, DecodeIntoAnExistingTextureResizesItAndKeepsTheObject) {
  auto src = NoiseTexture(9, 5, 7);
  const std::string path = Path("into.png");
  ASSERT_TRUE(SavePng(*src, path));
  TexturePtr target = Texture::Create(2, 30);
  Texture* before = target.get();
  TexturePtr holder = target;  // another holder sees the new pixels too
  ASSERT_TRUE(LoadPngFileInto(*target, path));
  EXPECT_EQ(target.get(), before);
  EXPECT_EQ(holder->Width(), 9);
  EXPECT_EQ(holder->Height(), 5);
  EXPECT_EQ(holder->GetPixelBytes(), src->GetPixelBytes());
  EXPECT_EQ(holder->ChangedRows(), (RowRange{0, 5}));  // due for upload once applied
}

TEST_F(PngTest, BadFilesGiveOneErrorLineNamingTheFileAndNoTexture) {
  std::vector<uint8_t> good;
  ASSERT_TRUE(EncodePng(*NoiseTexture(16, 16, 3), good));
  std::vector<uint8_t> truncated(good.begin(), good.begin() + good.size() / 2);
  std::vector<uint8_t> badBody = good;
  for (size_t i = 40; i < badBody.size(); ++i) badBody[i] ^= 0x5a;
  // IHDR's width (bytes 16..19) past the largest side we decode.
  std::vector<uint8_t> huge = good;
  huge[16] = 0; huge[17] = 0; huge[18] = 0x23; huge[19] = 0x29;  // 9001
  // The first chunk after IHDR (at byte 33) claims far more bytes than the
  // file has: SDL_image would hand libpng stale buffers and spin for minutes.
  std::vector<uint8_t> longChunk = good;
  longChunk[33] = 0; longChunk[34] = 0x04; longChunk[35] = 0xd2; longChunk[36] = 0x49;
  struct Case {
    const char* name;
    bool create;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"missing.png", false, {}},
      {"empty.png", true, {}},
      {"text.png", true, {'h', 'e', 'l', 'l', 'o'}},
      {"truncated.png", true, truncated},
      {"scrambled.png", true, badBody},
      {"huge.png", true, huge},
      {"chunk-past-the-end.png", true, longChunk},
  };
  for (auto& c : cases) {
    const std::string path = Path(c.name);
    if (c.create) WriteBytes(path, c.bytes);
    LogCapture log;
    EXPECT_EQ(LoadPngFile(path), nullptr) << c.name;
    EXPECT_EQ(log.Errors(), 1) << c.name << ": " << log.Text();
    EXPECT_TRUE(log.Contains(path)) << log.Text();
    // Decoding into a texture leaves it as it was.
    auto keep = NoiseTexture(3, 4, 1);
    const auto pixels = keep->GetPixelBytes();
    log.Clear();
    EXPECT_FALSE(LoadPngFileInto(*keep, path));
    EXPECT_EQ(log.Errors(), 1) << c.name;
    EXPECT_EQ(keep->Width(), 3);
    EXPECT_EQ(keep->GetPixelBytes(), pixels);
  }
}

TEST_F(PngTest, SaveReplacesTheOldFileAndAFailedSaveKeepsIt) {
  const std::string path = Path("picture.png");
  auto first = NoiseTexture(8, 8, 1), second = NoiseTexture(12, 6, 2);
  ASSERT_TRUE(SavePng(*first, path));
  ASSERT_TRUE(SavePng(*second, path));
  EXPECT_EQ(LoadPngFile(path)->GetPixelBytes(), second->GetPixelBytes());
  const std::vector<uint8_t> saved = ReadBytes(path);

  // Make each step fail in turn and check the old picture is intact and no
  // temporary file is left behind.
  struct Case {
    const char* what;
    std::string target;
    void (*arrange)(const std::string& target);
  } cases[] = {
      // The temporary file cannot be created: a directory holds its name.
      {"temp blocked", path, [](const std::string& p) { fs::create_directory(p + ".tmp" + std::to_string(getpid())); }},
      // The folder does not exist.
      {"no folder", Path("nowhere/picture.png"), [](const std::string&) {}},
      // The rename cannot replace a non-empty directory.
      {"rename refused", Path("adir"), [](const std::string& p) {
         fs::create_directory(p);
         std::ofstream(p + "/x") << "x";
       }},
  };
  for (auto& c : cases) {
    c.arrange(c.target);
    LogCapture log;
    EXPECT_FALSE(SavePng(*first, c.target)) << c.what;
    EXPECT_EQ(log.Errors(), 1) << c.what << ": " << log.Text();
    EXPECT_TRUE(log.Contains(c.target)) << log.Text();
    EXPECT_EQ(ReadBytes(path), saved) << c.what;
  }
  for (auto& e : fs::directory_iterator(dir_)) {
    std::string name = e.path().filename().string();
    if (e.is_regular_file()) {
      EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
    }
  }
}

}  // namespace
}  // namespace eng
