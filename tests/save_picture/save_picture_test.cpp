// DialogSavePictureManager: the file it writes and where, the preview rule,
// and every way a save can fail (each refused with one error line and the
// fixed failure pop-up, the previous picture left as it was); the two
// loaders; the numbered pictures the gallery lists.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/register.h"
#include "engine/content/scene_loader.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/platform/file_layer.h"
#include "engine/render/png.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/register.h"
#include "engine/ui/text.h"
#include "game/picture/dialog_save_picture_manager.h"
#include "game/picture/picture_gallery.h"
#include "game/picture/thumbnail.h"
#include "game/register.h"
#include "game/shell/menu_manager.h"
#include "game/shell/publisher/activity.h"
#include "tests/support/emulator.h"

namespace fs = std::filesystem;

namespace {

// Scene path of the pop-up that reports a failed save; FailureShown appends the paths of its two
// text fields to it.
constexpr const char* kMessage = "Canvas/PopUps/PopUpMessage";

// A cut-down menu scene: the failure pop-up from its template, the preview pop-up built by hand
// and inactive at the start, and the component under test on an object called Saver. SavedImg is
// 400 wide and 500 high, and the preview test takes its numbers from that width. Nothing here
// fills the manager's savedImg field, so tests that want a preview set it themselves.
const char* kScene = R"({"objects": [
  {"name": "Main Camera", "position": [0, 0, -10], "components": [{"type": "Camera"}]},
  {"name": "Canvas", "components": [{"type": "RectTransform"}, {"type": "Canvas"}, {"type": "MenuManager"}],
   "children": [
    {"name": "PopUps", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}],
     "children": [
      {"template": "PopUpMessage"},
      {"name": "PopUpDialogSavePicture", "active": false,
       "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
                      {"type": "Image", "color": "#00000080"}, {"type": "CanvasGroup"},
                      {"type": "Animator", "controller": "popup", "updateMode": "unscaled"}, {"type": "Menu"}],
       "children": [{"name": "AnimationHolder", "components": [{"type": "RectTransform", "sizeDelta": [800, 1000]}],
         "children": [{"name": "Body", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}],
           "children": [
             {"name": "HeaderHolder", "components": [{"type": "RectTransform", "sizeDelta": [600, 120]}],
              "children": [{"name": "TextHeader", "components": [{"type": "RectTransform"}, {"type": "Text", "text": ""}]}]},
             {"name": "Frame", "components": [{"type": "RectTransform", "sizeDelta": [500, 600]}, {"type": "Image"}],
              "children": [{"name": "SavedImg", "components": [{"type": "RectTransform", "sizeDelta": [400, 500]}, {"type": "RawImage"}]}]}
           ]}]}]}]}]},
  {"name": "Saver", "components": [{"type": "DialogSavePictureManager"}]}
]})";

// Paints every pixel the same colour, so reading any one pixel back from disk tells which picture
// was written.
eng::TexturePtr Picture(int w, int h, eng::Color c) {
  auto t = eng::Texture::Create(w, h);
  t->Fill(c);
  t->Apply();
  return t;
}

// Fails one step of the file layer with an errno, or stops the process
// there (a crash between the write and the rename).
class FailingFs : public eng::RealFileLayer {
 public:
  // The steps one save goes through in the file layer; None lets every call reach the real layer.
  enum class Step { None, Open, Write, Fsync, Close, Rename, CrashBeforeRename };
  Step step = Step::None;
  // Returned as the call's result when the chosen step is hit; the layer's calls give 0 for
  // success and an errno value otherwise.
  int err = EIO;
  // On the chosen step nothing is opened and fd is left unset, as when the system itself refuses
  // the file.
  int OpenForWrite(const std::string& p, int& fd) override {
    return step == Step::Open ? err : RealFileLayer::OpenForWrite(p, fd);
  }
  // The failing write puts no bytes in the file, so the temporary file stays empty;
  // ThumbnailFailingFs covers the half-written one.
  int Write(int fd, std::string_view d) override { return step == Step::Write ? err : RealFileLayer::Write(fd, d); }
  int Fsync(int fd) override { return step == Step::Fsync ? err : RealFileLayer::Fsync(fd); }
  // Closes for real before reporting the error, otherwise every simulated close failure would leak
  // a descriptor in the test process.
  int Close(int fd) override {
    int r = RealFileLayer::Close(fd);
    return step == Step::Close ? err : r;
  }
  int Rename(const std::string& a, const std::string& b) override {
    // _exit runs no destructors and no exit handlers, so no cleanup code can tidy up first, just
    // as in a real crash. The death test looks for the code 7.
    if (step == Step::CrashBeforeRename) _exit(7);
    return step == Step::Rename ? err : RealFileLayer::Rename(a, b);
  }
};

// Gives each test its own data directory and a running engine with the scene above, and undoes the
// global settings afterwards. The data path, file layer, permission activity and active menu are
// shared by the whole process, so whatever a test changes there has to be reset in SetUp or
// TearDown.
class SavePictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The counter separates tests within one process and the process id separates test programs
    // running at the same time.
    static int counter = 0;
    dir_ = fs::temp_directory_path() / ("slush-save-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // Process ids get reused, so a directory from an earlier run that never reached TearDown may
    // still lie here.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    DialogSavePictureManager::SetPersistentDataPathForTests(dir_.string());
    // The scene text names its components by type string, so the types have to be registered
    // before BuildSceneFromText runs.
    RegisterAllComponents();
    // A static that outlives the engine: a menu left open by the previous test would otherwise
    // look like a pop-up of this one.
    MenuManager::activeMenu.clear();
    eng::InstallSceneLoader(engine_);
    eng::ui::InstallUi(engine_);
    eng::ui::SetScreenSize(540, 960);
    std::vector<std::unique_ptr<eng::GameObject>> roots;
    ASSERT_TRUE(eng::BuildSceneFromText("save_test.json", kScene, roots));
    engine_.SetSceneNow("save_test", std::move(roots));
    engine_.Frame(1.0 / 60.0);
    eng::ui::RefreshUi();
    // The scene calls this object Saver; the lookup by class name works because the component has
    // renamed its object by now.
    dlg_ = engine_.FindByPath("DialogSavePictureManager")->GetComponent<DialogSavePictureManager>();
    ASSERT_NE(dlg_, nullptr) << "FindDialogParts names its object";
  }
  void TearDown() override {
    // The failing layers are locals of the test bodies and are already destroyed here, so the
    // manager's pointer to them must go before anything else runs.
    DialogSavePictureManager::SetFileLayerForTests(nullptr);
    SetPermissionActivityForTests(nullptr, false);
    engine_.Shutdown();
    MenuManager::activeMenu.clear();
    std::error_code ec;
    // The read-only case can end with a directory that remove_all could not empty, so the owner's
    // rights are added back first. The error code is ignored because many tests never create this
    // directory.
    fs::permissions(dir_ / "Quelmora", fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);
  }
  // Steps of a sixtieth of a second, so Frames(60) is one second of game time.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine_.Frame(1.0 / 60.0);
  }
  std::string TextAt(const std::string& path) {
    return engine_.FindByPath(path)->GetComponent<eng::Text>()->text;
  }
  // True only when the message pop-up is the active menu and both texts match letter for letter; a
  // pop-up with other wording does not count.
  bool FailureShown() {
    return MenuManager::activeMenu == "PopUpMessage" &&
           TextAt(std::string(kMessage) + "/AnimationHolder/Body/HeaderHolder/TextHeader") == "PICTURE NOT SAVED" &&
           TextAt(std::string(kMessage) + "/AnimationHolder/Body/ContentHolder/TextBG/TextMessage") ==
               "Galery folder could not be found.";
  }
  // Takes the picture name without its extension, as SavePicture does.
  fs::path File(const std::string& d, const std::string& n) { return dir_ / d / (n + ".png"); }
  // The colour of the picture on disk (its first pixel), or transparent.
  eng::Color OnDisk(const fs::path& p) {
    // A missing or undecodable file gives a transparent colour, which equals neither kRed nor
    // kBlue, so a comparison with either also proves that the file exists and decodes.
    eng::TexturePtr t = eng::LoadPngFile(p.string());
    return t ? t->GetPixel(0, 0) : eng::Color{0, 0, 0, 0};
  }
  // Lists the temporary files still in d. With the error code passed in, a directory that does not
  // exist gives an empty list instead of an exception.
  std::vector<std::string> Leftovers(const fs::path& d) {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(d, ec))
      if (e.path().extension() == ".tmp") out.push_back(e.path().filename().string());
    return out;
  }

  fs::path dir_;
  eng::Engine engine_;
  // Owned by the engine's scene, so it is valid only until Shutdown in TearDown.
  DialogSavePictureManager* dlg_ = nullptr;
};

// Channels of exactly 0 or 1 survive the trip through 8-bit PNG unchanged, which lets the tests
// compare colours with plain equality.
const eng::Color kRed{1, 0, 0, 1}, kBlue{0, 0, 1, 1};

TEST_F(SavePictureTest, SavePictureAsksThePermissionAndTheStandInSavesAtTheFixedPath) {
  // The save has finished when the call returns: the result, the path and the file are checked
  // without running a frame.
  dlg_->SavePicture(Picture(30, 20, kRed), "Quelmora", "Slush");
  EXPECT_EQ(dlg_->lastResult, DialogSavePictureManager::SaveResult::Saved);
  EXPECT_EQ(dlg_->lastSavedPath, (dir_ / "Quelmora" / "Slush.png").string());
  ASSERT_TRUE(fs::exists(File("Quelmora", "Slush")));
  EXPECT_EQ(OnDisk(File("Quelmora", "Slush")), kRed);
  EXPECT_TRUE(MenuManager::activeMenu.empty()) << "no failure";

  // Same names again: the second picture and its thumbnail, nothing else
  // left beside them.
  dlg_->SavePicture(Picture(30, 20, kBlue), "Quelmora", "Slush");
  EXPECT_EQ(OnDisk(File("Quelmora", "Slush")), kBlue);
  EXPECT_EQ(OnDisk(dir_ / "Quelmora" / "Slush.thumb.png"), kBlue);
  // Counts every entry whatever its name, so the two allowed are the picture and its thumbnail.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "Quelmora"), fs::directory_iterator{}), 2);
}

// [SECTION] Thumbnails

TEST_F(SavePictureTest, ASavedPictureGetsItsThumbnailBesideIt) {
  struct Case {
    int w, h;
    // The longer side becomes 404 and the other follows, rounded: 900 x 600 gives 600 * 404 / 900
    // = 269.3, so 269. For 4000 x 3 the height would be 0.3 and is held at 1, since a texture
    // needs at least one row.
    int thumbW, thumbH;  // fits 404 x 404, aspect kept, never enlarged
  } const cases[] = {{900, 600, 404, 269}, {600, 1000, 242, 404}, {404, 404, 404, 404}, {100, 50, 100, 50},
                     {4000, 3, 404, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    // A fresh capture for each case, so the error count below belongs to this save alone.
    eng::LogCapture log;
    // Every case saves under the same name, so one picture is left at the end and the list check
    // after the loop can expect exactly one entry.
    dlg_->SavePicture(Picture(c.w, c.h, kRed), "Quelmora", "Slush001");
    ASSERT_EQ(dlg_->lastResult, DialogSavePictureManager::SaveResult::Saved);
    eng::TexturePtr thumb = eng::LoadPngFile((dir_ / "Quelmora" / "Slush001.thumb.png").string());
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->Width(), c.thumbW);
    EXPECT_EQ(thumb->Height(), c.thumbH);
    EXPECT_EQ(thumb->GetPixel(thumb->Width() / 2, thumb->Height() / 2), kRed);
    EXPECT_EQ(log.Errors(), 0) << log.Text();
  }
  EXPECT_TRUE(Leftovers(dir_ / "Quelmora").empty());
  EXPECT_EQ(ListSavedPictures("Quelmora", "Slush"), std::vector<std::string>{"Slush001"}) << "a thumbnail is no drink";
  // Slush001 is the highest number on disk; the thumbnail beside it neither counts as a picture
  // nor moves the numbering on.
  EXPECT_EQ(NextPictureName("Quelmora", "Slush"), "Slush002");
}

TEST_F(SavePictureTest, ShrinkingAveragesByCoverageSoEdgesDoNotDarken) {
  // 2 x 2 blocks into one pixel: a red pixel beside three transparent black
  // ones is red at a quarter of the cover, not a dark red.
  const uint8_t px[] = {255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // Arguments are the pixels, width 2, height 2, 8 bytes per row and a longest side of 1. Alpha is
  // 255 / 4 = 63.75, rounded to 64. Red is weighted by alpha, so the transparent pixels add
  // nothing and it stays 255; a plain average would give 64.
  ThumbnailPixels t = ShrinkToThumbnail(px, 2, 2, 8, 1);
  ASSERT_EQ(t.width, 1);
  ASSERT_EQ(t.height, 1);
  EXPECT_EQ((std::vector<uint8_t>(t.rgba.begin(), t.rgba.end())), (std::vector<uint8_t>{255, 0, 0, 64}));
  // Rows `pitch` apart: the padding past each row is never read into a pixel.
  const uint8_t padded[] = {10, 20, 30, 255, 9, 9, 9, 9, 50, 60, 70, 255, 9, 9, 9, 9};
  // One pixel wide with 4 bytes of padding per row. The two real pixels average to (10 + 50) / 2 =
  // 30, 40 and 50; any of the 9s read as colour would pull these down. The width would halve too,
  // but is held at 1.
  t = ShrinkToThumbnail(padded, 1, 2, 8, 1);
  ASSERT_EQ(t.width, 1);
  EXPECT_EQ((std::vector<uint8_t>(t.rgba.begin(), t.rgba.end())), (std::vector<uint8_t>{30, 40, 50, 255}));
}

// Fails one step, but only of the thumbnail's temporary file.
class ThumbnailFailingFs : public eng::RealFileLayer {
 public:
  // Shares the enum with FailingFs, but only Open, Write, Fsync and Rename have an effect here;
  // the other steps behave like None.
  FailingFs::Step step = FailingFs::Step::None;
  int err = EIO;
  // Searches anywhere in the path rather than at its end, because the temporary name carries a
  // further extension after .png.
  static bool IsThumb(const std::string& p) { return p.find(".thumb.png") != std::string::npos; }
  int OpenForWrite(const std::string& p, int& fd) override {
    if (IsThumb(p) && step == FailingFs::Step::Open) return err;
    const int r = RealFileLayer::OpenForWrite(p, fd);
    // Write and Fsync receive only a descriptor, so the thumbnail's is remembered here. Opening
    // any other file resets it to -1; without that, a picture given the same descriptor number
    // later would be taken for the thumbnail.
    thumbFd_ = !r && IsThumb(p) ? fd : -1;
    return r;
  }
  int Write(int fd, std::string_view d) override {
    if (fd == thumbFd_ && step == FailingFs::Step::Write) {
      // Real bytes reach the disk before the error, so the test can see whether the partial file
      // is cleaned up.
      RealFileLayer::Write(fd, d.substr(0, d.size() / 2));  // half a file, then the disk is full
      return err;
    }
    return RealFileLayer::Write(fd, d);
  }
  int Fsync(int fd) override { return fd == thumbFd_ && step == FailingFs::Step::Fsync ? err : RealFileLayer::Fsync(fd); }
  int Rename(const std::string& a, const std::string& b) override {
    // Judged by the destination name, so the picture's own rename always goes through to the real
    // layer.
    return IsThumb(b) && step == FailingFs::Step::Rename ? err : RealFileLayer::Rename(a, b);
  }

 private:
  // -1 is never a valid descriptor, so nothing matches until a thumbnail has been opened.
  int thumbFd_ = -1;
};

TEST_F(SavePictureTest, AThumbnailThatCannotBeWrittenLeavesNoHalfFileAndThePictureSaved) {
  using Step = FailingFs::Step;
  struct Case {
    const char* what;
    Step step;
    int err;
  } const cases[] = {{"no permission", Step::Open, EACCES},
                     {"no space half way", Step::Write, ENOSPC},
                     {"flush fails", Step::Fsync, EIO},
                     {"rename refused", Step::Rename, EXDEV}};
  ThumbnailFailingFs failing;
  DialogSavePictureManager::SetFileLayerForTests(&failing);
  const fs::path thumb = dir_ / "Quelmora" / "Slush.thumb.png";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts with a good save that puts a red thumbnail in place. The case before has
    // just lost its thumbnail, and without a new one the check that it is gone would prove
    // nothing.
    failing.step = Step::None;
    dlg_->SavePicture(Picture(8, 8, kRed), "Quelmora", "Slush");
    ASSERT_EQ(OnDisk(thumb), kRed);
    failing.step = c.step;
    failing.err = c.err;
    // Cleared so that the check at the end of the case sees only a pop-up raised by the second
    // save.
    MenuManager::activeMenu.clear();
    eng::LogCapture log;
    // The same name again: the red thumbnail would now show the wrong picture.
    dlg_->SavePicture(Picture(8, 8, kBlue), "Quelmora", "Slush");
    EXPECT_EQ(dlg_->lastResult, DialogSavePictureManager::SaveResult::Saved) << "the picture is what counts";
    EXPECT_EQ(OnDisk(File("Quelmora", "Slush")), kBlue);
    EXPECT_EQ(log.Errors(), 1) << log.Text();
    EXPECT_TRUE(log.Contains("thumbnail")) << log.Text();
    EXPECT_FALSE(fs::exists(thumb)) << "no thumbnail of the older picture, no half one";
    EXPECT_TRUE(Leftovers(dir_ / "Quelmora").empty());
    EXPECT_TRUE(MenuManager::activeMenu.empty()) << "no failure pop-up";
  }
}

TEST_F(SavePictureTest, NoActivityIsOneLogLineAndNothingElse) {
  SetPermissionActivityForTests(nullptr, true);
  eng::LogCapture log;
  dlg_->SavePicture(Picture(4, 4, kRed), "Quelmora", "Slush");
  EXPECT_EQ(log.Errors(), 1);
  EXPECT_TRUE(log.Contains("Error Contacting Android save image!"));
  // The save stops before the directory is created, and unlike a failed write it raises no pop-up.
  EXPECT_FALSE(fs::exists(dir_ / "Quelmora"));
  EXPECT_TRUE(MenuManager::activeMenu.empty());
}

TEST_F(SavePictureTest, PreviewKeepsItsWidthAndThePicturesAspect) {
  auto* img = engine_.FindByPath("Canvas/PopUps/PopUpDialogSavePicture/AnimationHolder/Body/Frame/SavedImg")
                  ->GetComponent<eng::RawImage>();
  // Set by hand, because the scene leaves the preview image unassigned.
  dlg_->savedImg = img;
  auto* frame = engine_.FindByPath("Canvas/PopUps/PopUpDialogSavePicture/AnimationHolder/Body/Frame")
                    ->GetComponent<eng::Image>();
  auto wide = Picture(800, 200, kRed);
  dlg_->ShowDialog("Saved", wide);
  auto* rt = img->GetComponent<eng::RectTransform>();
  // Lays the image out at once so its new size can be read without running a frame.
  rt->LayoutNow();
  EXPECT_FLOAT_EQ(rt->size().x, 400.0f);
  EXPECT_FLOAT_EQ(rt->size().y, 100.0f) << "400 x 200 / 800";
  // Compares pointers: the preview shows the very texture it was given, not a copy.
  EXPECT_EQ(img->texture(), wide);
  EXPECT_TRUE(img->enabled());
  EXPECT_EQ(frame->color.a, 0.0f) << "the frame goes transparent under the preview";
  EXPECT_EQ(TextAt("Canvas/PopUps/PopUpDialogSavePicture/AnimationHolder/Body/HeaderHolder/TextHeader"), "Saved");
  EXPECT_EQ(MenuManager::activeMenu, "PopUpDialogSavePicture");

  dlg_->ClosePopUpSave();
  // Half a second after closing the preview is still there; the 40 frames that follow bring the
  // total to 70, about 1.17 seconds, past the one-second delay.
  Frames(30);
  EXPECT_TRUE(img->enabled()) << "hidden only after a second";
  Frames(40);
  EXPECT_FALSE(img->enabled());
  EXPECT_EQ(frame->color, eng::Color::White());

  // The height is the preview width times h / w, with no upper limit: 400 * 800 / 200 = 1600. A
  // picture of width 0 gives 0 instead of a division by zero.
  struct Case { float width; int w, h; float height; };
  for (const Case& c : {Case{400, 800, 200, 100}, Case{400, 200, 800, 1600}, Case{300, 300, 300, 300}, Case{400, 0, 10, 0}})
    EXPECT_FLOAT_EQ(DialogSavePictureManager::PreviewHeight(c.width, c.w, c.h), c.height);
}

TEST_F(SavePictureTest, WithoutAPreviewTheFileIsStillWritten) {
  ASSERT_EQ(dlg_->savedImg, nullptr);
  // Uses a directory name no other test has, which shows that the directory is created on demand.
  dlg_->SavePicture(Picture(8, 8, kRed), "Pics", "One");
  EXPECT_EQ(OnDisk(File("Pics", "One")), kRed);
}

// Names must be single plain names; anything else writes nothing anywhere.
TEST_F(SavePictureTest, RefusedNamesAndMissingPicturesShowTheFailure) {
  struct Case {
    const char* what;
    eng::TexturePtr picture;
    // Held as std::string so that a name can contain a NUL; the case below gives the length 9
    // explicitly, since a plain C string would end after "Quel".
    std::string dir, name;
    DialogSavePictureManager::SaveResult result;
  };
  using R = DialogSavePictureManager::SaveResult;
  const auto pic = Picture(4, 4, kRed);
  const Case cases[] = {
      {"no picture", nullptr, "Quelmora", "Slush", R::NoPicture},
      {"empty directory", pic, "", "Slush", R::BadName},
      {"empty name", pic, "Quelmora", "", R::BadName},
      {"dot dot directory", pic, "..", "Slush", R::BadName},
      {"dot directory", pic, ".", "Slush", R::BadName},
      {"dot dot name", pic, "Quelmora", "..", R::BadName},
      {"nested directory", pic, "a/b", "Slush", R::BadName},
      {"climbing name", pic, "Quelmora", "../../escape", R::BadName},
      {"absolute name", pic, "Quelmora", "/tmp/escape", R::BadName},
      {"backslash", pic, "Quelmora", "a\\b", R::BadName},
      {"NUL inside", pic, std::string("Quel\0mora", 9), "Slush", R::BadName},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MenuManager::activeMenu.clear();
    eng::LogCapture log;
    dlg_->SavePicture(c.picture, c.dir, c.name);
    EXPECT_EQ(dlg_->lastResult, c.result);
    EXPECT_EQ(log.Errors(), 1) << log.Text();
    EXPECT_TRUE(FailureShown());
    // Stricter than looking for the picture: the target directory must not have been created
    // either, so names are checked before the disk is touched.
    EXPECT_TRUE(fs::is_empty(dir_)) << "nothing written";
    // Closes the pop-up and lets a second pass, so the next case starts without it and has to
    // raise its own.
    if (auto* mm = MenuManager::Instance()) mm->ClosePopUpMenuEsc("PopUpMessage");
    Frames(60);
  }
  EXPECT_FALSE(fs::exists(dir_.parent_path() / "escape"));
}

// Every write failure: the failure pop-up, the old picture intact, no
// temporary file left behind.
TEST_F(SavePictureTest, WriteFailuresShowTheFailureAndKeepTheOldPicture) {
  using Step = FailingFs::Step;
  struct Case {
    const char* what;
    // Runs between the good save and the failing one to change the disk itself; it is empty for
    // cases where the file layer produces the error.
    std::function<void()> arrange;
    Step step;
    int err;
    // Set when the failure depends on permission bits, which do not stop root.
    bool needsNonRoot;
  };
  // The first five cases fail inside the file layer, the last two through the real file system.
  // Read and search rights without write still let the old picture be read, but no temporary file
  // can be created next to it.
  const Case cases[] = {
      {"no space while writing", {}, Step::Write, ENOSPC, false},
      {"no permission to create the file", {}, Step::Open, EACCES, false},
      {"flush fails", {}, Step::Fsync, EIO, false},
      {"close reports a lost write", {}, Step::Close, EIO, false},
      {"rename refused", {}, Step::Rename, EXDEV, false},
      {"a directory where the picture goes",
       [&] {
         fs::remove(File("Quelmora", "Slush"));
         // A regular file cannot be renamed over a directory, so the save gets as far as its last
         // step and fails there.
         fs::create_directories(File("Quelmora", "Slush"));
       },
       Step::None, 0, false},
      {"read-only directory",
       [&] { fs::permissions(dir_ / "Quelmora", fs::perms::owner_read | fs::perms::owner_exec); }, Step::None, 0,
       true},
  };
  FailingFs failing;
  DialogSavePictureManager::SetFileLayerForTests(&failing);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsNonRoot && ::geteuid() == 0) continue;  // root writes anywhere
    failing.step = Step::None;
    std::error_code ec;
    // The case before may have left the directory read-only, or a directory in the picture's
    // place. Rights come back first, then everything is removed, so each case starts from one good
    // red picture.
    fs::permissions(dir_ / "Quelmora", fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_ / "Quelmora");
    dlg_->SavePicture(Picture(6, 6, kRed), "Quelmora", "Slush");
    ASSERT_EQ(OnDisk(File("Quelmora", "Slush")), kRed);
    // An empty std::function throws when called, hence the test.
    if (c.arrange) c.arrange();
    failing.step = c.step;
    failing.err = c.err;
    MenuManager::activeMenu.clear();
    eng::LogCapture log;
    dlg_->SavePicture(Picture(6, 6, kBlue), "Quelmora", "Slush");
    EXPECT_EQ(dlg_->lastResult, DialogSavePictureManager::SaveResult::WriteFailed);
    EXPECT_EQ(log.Errors(), 1) << log.Text();
    EXPECT_TRUE(FailureShown());
    // In the case that puts a directory in the picture's place the old picture is already gone, so
    // there is nothing to compare.
    if (fs::is_regular_file(File("Quelmora", "Slush"))) {
      EXPECT_EQ(OnDisk(File("Quelmora", "Slush")), kRed);
    }
    EXPECT_TRUE(Leftovers(dir_ / "Quelmora").empty());
    if (auto* mm = MenuManager::Instance()) mm->ClosePopUpMenuEsc("PopUpMessage");
    Frames(60);
  }
}

TEST_F(SavePictureTest, AFileWhereTheDirectoryGoesShowsTheFailure) {
  { std::ofstream(dir_ / "Quelmora") << "not a directory"; }
  eng::LogCapture log;
  dlg_->SavePicture(Picture(6, 6, kRed), "Quelmora", "Slush");
  EXPECT_EQ(dlg_->lastResult, DialogSavePictureManager::SaveResult::WriteFailed);
  EXPECT_EQ(log.Errors(), 1) << log.Text();
  EXPECT_TRUE(FailureShown());
  // The file in the way must survive; the save may not delete it to make room for its directory.
  EXPECT_TRUE(fs::is_regular_file(dir_ / "Quelmora"));
}

TEST_F(SavePictureTest, ACrashBetweenWriteAndRenameLeavesTheOldPicture) {
  dlg_->SavePicture(Picture(6, 6, kRed), "Quelmora", "Slush");
  ASSERT_EQ(OnDisk(File("Quelmora", "Slush")), kRed);
  // The threadsafe style starts the test program again for the child, which
  // cannot be done under an emulator (the kernel cannot exec the foreign
  // binary); there the child is forked from this process as it stands.
  GTEST_FLAG_SET(death_test_style, testsupport::EmulatorArgv().empty() ? "threadsafe" : "fast");
  // The child leaves with 7 from inside Rename. Reaching the _exit(0) after the save would mean
  // that no rename was attempted, and the test would fail on the exit code. The crashing layer is
  // set only in the child, so this process keeps the real one.
  EXPECT_EXIT(
      {
        FailingFs crash;
        crash.step = FailingFs::Step::CrashBeforeRename;
        DialogSavePictureManager::SetFileLayerForTests(&crash);
        dlg_->SavePicture(Picture(6, 6, kBlue), "Quelmora", "Slush");
        _exit(0);
      },
      ::testing::ExitedWithCode(7), "");
  EXPECT_EQ(OnDisk(File("Quelmora", "Slush")), kRed) << "the old picture, whole";
}

// [SECTION] Loaders

TEST_F(SavePictureTest, LoadersReadSavedPicturesAndRefuseBadOnesLeavingTheTarget) {
  dlg_->SavePicture(Picture(30, 20, kBlue), "Quelmora", "Good");
  fs::create_directories(dir_ / "Quelmora");
  { std::ofstream(dir_ / "Quelmora" / "Corrupt.png", std::ios::binary) << "\x89PNG\r\n\x1a\n garbage"; }
  {
    // A real PNG one pixel wider than allowed.
    std::vector<uint8_t> png;
    // Properly encoded, so the loader can refuse it only for its size and not as damaged data.
    ASSERT_TRUE(eng::EncodePng(*Picture(DialogSavePictureManager::kMaxLoadSide + 1, 1, kRed), png));
    std::ofstream(dir_ / "Quelmora" / "Huge.png", std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                                           static_cast<std::streamsize>(png.size()));
  }
  struct Case {
    const char* dir;
    const char* name;
    bool loads;
    // Errors expected from one loader call. A missing file is an ordinary answer and logs nothing;
    // a damaged or oversized file and a refused name log one line each.
    int errors;
  };
  const Case cases[] = {
      {"Quelmora", "Good", true, 0},   {"Quelmora", "Missing", false, 0}, {"Quelmora", "Corrupt", false, 1},
      {"Quelmora", "Huge", false, 1},  {"..", "Good", false, 1},         {"Quelmora", "../Quelmora/Good", false, 1},
      {"", "Good", false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.dir) + "/" + c.name);
    eng::LogCapture log;
    // 3 x 5 differs from the saved 30 x 20 and from the 7 x 9 asked for below, so the size alone
    // tells whether the target was touched.
    auto target = Picture(3, 5, kRed);
    EXPECT_EQ(DialogSavePictureManager::LoadTextureFromFile(c.dir, c.name, *target), c.loads);
    // The second loader has no success flag: it returns a texture in every case, blank when
    // nothing could be loaded.
    auto made = DialogSavePictureManager::LoadTextureFromFile(c.dir, c.name, 7, 9);
    // Twice the count, because both loaders ran on the same name.
    EXPECT_EQ(log.Errors(), 2 * c.errors) << log.Text();
    if (c.loads) {
      EXPECT_EQ(target->Width(), 30);
      EXPECT_EQ(target->Height(), 20);
      // Pixel (5, 5) lies outside the original 3 x 5 target, so this also shows that the pixels
      // were replaced at the new size.
      EXPECT_EQ(target->GetPixel(5, 5), kBlue);
      EXPECT_EQ(made->Width(), 30);
      EXPECT_EQ(made->GetPixel(5, 5), kBlue);
    } else {
      EXPECT_EQ(target->Width(), 3) << "left as it was";
      EXPECT_EQ(target->Height(), 5);
      EXPECT_EQ(target->GetPixel(1, 1), kRed);
      EXPECT_EQ(made->Width(), 7) << "blank at the asked size";
      EXPECT_EQ(made->Height(), 9);
      EXPECT_EQ(made->GetPixel(1, 1), (eng::Color{0, 0, 0, 0}));
      EXPECT_EQ(made->Filter(), eng::FilterMode::Bilinear);
    }
  }
}

// [SECTION] Numbered pictures

TEST_F(SavePictureTest, SavedDrinksAreListedNewestFirstAndNumberedOnFromTheHighest) {
  EXPECT_TRUE(ListSavedPictures("Quelmora", "Slush").empty()) << "no directory yet";
  // Numbering starts at 1 and is padded to three digits.
  EXPECT_EQ(NextPictureName("Quelmora", "Slush"), "Slush001");
  fs::create_directories(dir_ / "Quelmora");
  // Only the prefix, digits and .png together make a numbered picture. Left out are a temporary
  // file, another prefix, letters, no number at all, another extension and a minus sign. Had the
  // temporary 1001 counted, the next name would be Slush1002.
  for (const char* f : {"Slush001.png", "Slush010.png", "Slush002.png", "Slush1000.png", ".Slush1001.png.tmp",
                        "Other003.png", "Slushabc.png", "Slush.png", "Slush004.jpg", "Slush-5.png"})
    std::ofstream(dir_ / "Quelmora" / f) << "x";
  EXPECT_EQ(ListSavedPictures("Quelmora", "Slush"),
            (std::vector<std::string>{"Slush1000", "Slush010", "Slush002", "Slush001"}));
  EXPECT_EQ(NextPictureName("Quelmora", "Slush"), "Slush1001");
  EXPECT_TRUE(ListSavedPictures("..", "Slush").empty());
}

// Numbers past nine digits (or past any integer type) still count: a new
// drink never overwrites one, and every saved drink is listed.
TEST_F(SavePictureTest, LongPictureNumbersAreListedAndNeverOverwritten) {
  fs::create_directories(dir_ / "Quelmora");
  struct Case {
    std::vector<const char*> files;
    const char* next;
    std::vector<std::string> listed;
  };
  // The third case has 23 nines, and adding one carries through all of them to a 1 with 23 zeros,
  // more than any built-in integer holds. In the last case the leading zeros do not count: the
  // long name is only 9, so 10 is the highest and the next is 11, padded to 011.
  const Case cases[] = {
      {{"Slush999999999.png"}, "Slush1000000000", {"Slush999999999"}},
      {{"Slush999999999.png", "Slush1000000000.png"}, "Slush1000000001", {"Slush1000000000", "Slush999999999"}},
      {{"Slush99999999999999999999999.png", "Slush5.png"},
       "Slush100000000000000000000000",
       {"Slush99999999999999999999999", "Slush5"}},
      {{"Slush0000000000000000000009.png", "Slush10.png"}, "Slush011", {"Slush10", "Slush0000000000000000000009"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.next);
    fs::remove_all(dir_ / "Quelmora");
    fs::create_directories(dir_ / "Quelmora");
    for (const char* f : c.files) std::ofstream(dir_ / "Quelmora" / f) << "x";
    EXPECT_EQ(ListSavedPictures("Quelmora", "Slush"), c.listed);
    const std::string next = NextPictureName("Quelmora", "Slush");
    EXPECT_EQ(next, c.next);
    // The point of the numbering: the proposed name must be free on disk.
    EXPECT_FALSE(fs::exists(dir_ / "Quelmora" / (next + ".png")));
  }
  EXPECT_EQ(PictureNumber("Slush1000000000", "Slush"), 1000000000LL);
  // PictureNumber gives up with -1 here, yet the same name is listed and counted above, so the
  // list and the next name cannot rest on this value alone.
  EXPECT_EQ(PictureNumber("Slush99999999999999999999999", "Slush"), -1) << "past a long long";
}

TEST_F(SavePictureTest, TrimKeepsTheDrinkAndAMargin) {
  auto view = eng::Texture::Create(100, 80);
  // The red square covers x 20 to 39 and y 30 to 49, so it is 20 x 20. With a margin of 5 on each
  // side the result is 30 x 30 and the red starts at (5, 5).
  for (int y = 30; y < 50; ++y)
    for (int x = 20; x < 40; ++x) view->SetPixel(x, y, kRed);
  auto trimmed = TrimToContent(view, 5);
  EXPECT_EQ(trimmed->Width(), 30);
  EXPECT_EQ(trimmed->Height(), 30);
  EXPECT_EQ(trimmed->GetPixel(5, 5), kRed);
  EXPECT_EQ(trimmed->GetPixel(0, 0).a, 0.0f);
  auto empty = eng::Texture::Create(10, 10);
  // With nothing visible to trim to, the same texture comes back rather than one of size zero.
  EXPECT_EQ(TrimToContent(empty, 5), empty);
}

}  // namespace
