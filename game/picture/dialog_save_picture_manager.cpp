#include "game/picture/dialog_save_picture_manager.h"

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/platform/data_dir.h"
#include "engine/platform/file_layer.h"
#include "engine/platform/kv_store.h"
#include "engine/render/png.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "game/picture/thumbnail.h"
#include "game/shell/menu_manager.h"
#include "game/shell/publisher/activity.h"
#include "game/state/localization.h"
#include "game/state/store_dir.h"

eng::Ref<DialogSavePictureManager> DialogSavePictureManager::instance_;

// Invariants of a save (each refusal is one error line, then the failure
// pop-up, so a failed save never looks like a success):
// - the picture exists and is at least 1 x 1;
// - directory and picture names are single plain names: not empty, no '/'
//   or '\\', not "." or "..", no NUL;
// - the bytes go to a temporary file beside the target (".<name>.png.tmp"),
//   flushed, then renamed over the target; on any failure the temporary file
//   is removed and the previous picture stays as it was;
// - a write error of any kind (no space, no permission, a directory or file
//   in the way) is reported, never passed as success;
// - the picture's thumbnail (<name>.thumb.png, game/picture/thumbnail.h) is
//   written after it the same way; a thumbnail that cannot be written is one
//   error line and no failure (the gallery makes it from the picture), and a
//   picture replaced loses its old thumbnail first, so none ever shows an
//   older picture;
// - the save counts once lasting storage has it (eng::SyncDataDir: at once on
//   a desktop; a browser answers later, and storage refused or full there
//   fails the save, pop-up included).

namespace {

eng::FileLayer* g_fs = nullptr;

eng::FileLayer& Fs() { return g_fs ? *g_fs : eng::RealFileLayer::Instance(); }

// The pop-up manager on "Canvas" (where the scenes with this dialog keep
// it), else the scene's current one.
MenuManager* CanvasMenuManager() {
  if (eng::Engine::Exists())
    if (eng::GameObject* canvas = eng::Engine::Get().FindByPath("Canvas"))
      if (auto* mm = canvas->GetComponent<MenuManager>()) return mm;
  return MenuManager::Instance();
}

// Returns nullptr for a null image, an image without a parent, or a parent that has no Image, so
// callers test the result.
eng::Image* FrameOf(eng::RawImage* img) {
  eng::Transform* p = img ? img->transform().parent() : nullptr;
  return p ? p->gameObject()->GetComponent<eng::Image>() : nullptr;
}

// Reads and checks a saved picture: the bytes when it can be decoded into a
// texture, false (after at most one error line) otherwise. A missing file is
// not an error.
bool ReadSavedPicture(const std::string& directory, const std::string& imageName, std::string& bytes,
                      std::string& path) {
  if (!DialogSavePictureManager::IsPlainName(directory) || !DialogSavePictureManager::IsPlainName(imageName)) {
    LOG_ERROR("DialogSavePictureManager: refused to load \"" << directory << "\" / \"" << imageName
                                                             << "\": names must be single plain names");
    return false;
  }
  if (DialogSavePictureManager::PersistentDataPath().empty()) return false;
  path = DialogSavePictureManager::PicturePath(directory, imageName);
  return DialogSavePictureManager::ReadPictureFile(path, bytes);
}

// `bytes` to `tmp` beside `path`, flushed, closed, renamed over `path`; on
// any failure `tmp` is removed and `path` is as it was. 0 or the errno, with
// `step` naming what failed.
int WriteReplacing(eng::FileLayer& fs, const std::string& tmp, const std::string& path, std::string_view bytes,
                   const char*& step, const std::function<void()>& beforeRename = {}) {
  int fd = -1;
  step = "open";
  int err = fs.OpenForWrite(tmp, fd);
  if (err) return err;
  step = "write";
  err = fs.Write(fd, bytes);
  if (!err) {
    step = "flush";
    err = fs.Fsync(fd);
  }
  const int closeErr = fs.Close(fd);
  if (!err && closeErr) {
    step = "close";
    err = closeErr;
  }
  if (!err) {
    if (beforeRename) beforeRename();
    step = "rename";
    err = fs.Rename(tmp, path);
  }
  if (err) fs.Remove(tmp);
  return err;
}

// The directory part of a path ("." when it has none).
std::string DirOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// The temporary file a write of `path` goes through: ".<name>.tmp" beside it
// (never a name the gallery lists).
std::string TempBeside(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t name = slash == std::string::npos ? 0 : slash + 1;
  return path.substr(0, name) + "." + path.substr(name) + ".tmp";
}

}  // namespace

// [SECTION] Lifecycle

DialogSavePictureManager* DialogSavePictureManager::Instance() { return instance_.Get(); }

void DialogSavePictureManager::Awake() {
  instance_ = this;
  FindDialogParts();
}

void DialogSavePictureManager::OnDestroy() {
  // A newer manager may have taken the slot since; destroying the older one must not clear it.
  if (instance_.Get() == this) instance_ = nullptr;
}

// Fills in only the parts that are still null, so references given by the scene win over the fixed
// paths. The rename at the end runs in each case, because the permission answer is sent to an
// object of that name.
void DialogSavePictureManager::FindDialogParts() {
  if (eng::Engine::Exists()) {
    eng::Engine& e = eng::Engine::Get();
    if (!savePictureDialog) savePictureDialog = e.FindByPath(kDialogPath);
    if (!dialogTitle)
      if (eng::GameObject* t = e.FindByPath(kTitlePath)) dialogTitle = t->GetComponent<eng::Text>();
  }
  gameObject()->SetName(kObjectName);
}

// [SECTION] Saving

void DialogSavePictureManager::SavePicture(eng::TexturePtr texture, std::string directoryName,
                                           std::string pictureName) {
  // Stored before the activity is called, since SaveImage takes no arguments and reads these
  // members when the answer arrives.
  _Texture = std::move(texture);
  _DirectoryName = std::move(directoryName);
  _PictureName = std::move(pictureName);
  PublisherActivity* activity = PermissionActivity();
  if (!activity) {
    LOG_ERROR(kActivityError);
    return;
  }
  activity->Call("checkPermissionAndRun");
}

void DialogSavePictureManager::SaveImage() {
  lastSavedPath.clear();
  if (_Texture) Preview(_Texture);
  lastResult = Write();
  if (lastResult != SaveResult::Saved) {
    WaitAndShowFailure();
    return;
  }
  // The file is written; a browser keeps it only once its storage took it
  // (later, from the browser's answer; elsewhere at once, inside this call).
  // Storage refused or full is a failed save, with the same pop-up.
  eng::Ref<DialogSavePictureManager> self(this);
  eng::SyncDataDir([self, picture = _Texture](bool stored) {
    DialogSavePictureManager* m = self.Get();
    if (!m) return;
    if (!stored) {
      LOG_ERROR("DialogSavePictureManager: the browser's storage did not take \"" << m->lastSavedPath
                                                                                 << "\"; the picture is not saved");
      m->lastResult = SaveResult::WriteFailed;
      m->lastSavedPath.clear();
      m->WaitAndShowFailure();
      return;
    }
    if (!m->savedTitle.empty() && m->savePictureDialog) {
      const std::string* t = LocalizationManager::GetInstance().GetValue(m->savedTitle);
      m->ShowDialog(t ? *t : m->savedTitle, picture);
    }
  });
}

DialogSavePictureManager::SaveResult DialogSavePictureManager::Write() {
  if (!_Texture || _Texture->Width() < 1 || _Texture->Height() < 1) {
    LOG_ERROR("DialogSavePictureManager: no picture to save");
    return SaveResult::NoPicture;
  }
  if (!IsPlainName(_DirectoryName) || !IsPlainName(_PictureName)) {
    LOG_ERROR("DialogSavePictureManager: refused to save as \"" << _DirectoryName << "\" / \"" << _PictureName
                                                                << "\": names must be single plain names");
    return SaveResult::BadName;
  }
  const std::string root = PersistentDataPath();
  if (root.empty()) {
    LOG_ERROR("DialogSavePictureManager: no persistent data directory; the picture is not saved");
    return SaveResult::NoDataDir;
  }
  const std::string dir = root + "/" + _DirectoryName;
  if (!eng::EnsureDirectory(dir)) return SaveResult::WriteFailed;  // EnsureDirectory wrote the line

  std::vector<uint8_t> png;
  if (!eng::EncodePng(*_Texture, png)) {
    LOG_ERROR("DialogSavePictureManager: the picture could not be encoded");
    return SaveResult::WriteFailed;
  }
  const std::string path = PicturePath(_DirectoryName, _PictureName);
  const std::string tmp = dir + "/." + _PictureName + ".png.tmp";
  eng::FileLayer& fs = Fs();
  // A thumbnail of the picture this save replaces would show the old one:
  // it goes just before the new picture lands (a missing one is made again;
  // one that cannot go is overwritten by the new one below).
  const std::string thumbPath = ThumbnailPathFor(path);
  auto dropOldThumbnail = [&] {
    if (fs.Exists(thumbPath)) fs.Remove(thumbPath);
  };
  const char* step = "open";
  if (int err = WriteReplacing(fs, tmp, path, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()),
                               step, dropOldThumbnail)) {
    LOG_ERROR("DialogSavePictureManager: cannot save \"" << path << "\" (" << step << " failed, errno " << err
                                                         << "); the previous picture is kept");
    return SaveResult::WriteFailed;
  }
  fs.FsyncDir(dir);  // the rename is done; a failed directory sync only risks it on power loss
  lastSavedPath = path;
  // The picture is saved whatever happens to its thumbnail (WriteThumbnail
  // says why it failed; the gallery makes it later from the picture).
  WriteThumbnail(path, ShrinkToThumbnail(_Texture->TopDownBytes(), _Texture->Width(), _Texture->Height(),
                                         _Texture->Width() * 4));
  return SaveResult::Saved;
}

bool DialogSavePictureManager::ReadPictureFile(const std::string& path, std::string& bytes) {
  eng::FileLayer& fs = Fs();
  if (!fs.Exists(path)) return false;
  if (int err = fs.ReadFile(path, bytes)) {
    LOG_ERROR("DialogSavePictureManager: cannot read \"" << path << "\" (errno " << err << ")");
    return false;
  }
  uint32_t w = 0, h = 0;
  if (eng::PngSize(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), w, h) &&
      (w > kMaxLoadSide || h > kMaxLoadSide)) {
    LOG_ERROR("DialogSavePictureManager: \"" << path << "\" is " << w << " x " << h << ", larger than "
                                             << kMaxLoadSide << " x " << kMaxLoadSide << "; not loaded");
    return false;
  }
  return true;
}

bool DialogSavePictureManager::WriteThumbnail(const std::string& picturePath, const ThumbnailPixels& thumb) {
  const std::string path = ThumbnailPathFor(picturePath);
  std::vector<uint8_t> png;
  if (thumb.width < 1 || thumb.height < 1 ||
      !eng::EncodePngRgba(thumb.rgba.data(), thumb.width, thumb.height, thumb.width * 4, png)) {
    LOG_ERROR("DialogSavePictureManager: the thumbnail \"" << path << "\" could not be encoded; not written");
    return false;
  }
  const std::string dir = DirOf(path), tmp = TempBeside(path);
  eng::FileLayer& fs = Fs();
  const char* step = "open";
  if (int err = WriteReplacing(fs, tmp, path, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()),
                               step)) {
    LOG_ERROR("DialogSavePictureManager: cannot write the thumbnail \""
              << path << "\" (" << step << " failed, errno " << err
              << "); the picture is kept, and the gallery makes the thumbnail from it");
    return false;
  }
  fs.FsyncDir(dir);
  return true;
}

// Runs at once, without a wait. The preview that SaveImage put up is hidden first, so it goes away
// even when there is no pop-up manager to show the message.
void DialogSavePictureManager::WaitAndShowFailure() {
  HidePreview();
  MenuManager* mm = CanvasMenuManager();
  if (!mm) {
    LOG_ERROR("DialogSavePictureManager: no pop-up manager for the failure message");
    return;
  }
  mm->ShowPopUpDialogTitleText(kFailureTitle);
  mm->ShowPopUpDialogCustomMessageText(kFailureMessage);
}

// [SECTION] Pop-up and preview

void DialogSavePictureManager::ShowDialog(std::string title, eng::TexturePtr content) {
  // The preview and title are set before the pop-up opens, so it does not appear with old content.
  // A null content leaves the preview as it was.
  Preview(content);
  if (dialogTitle) dialogTitle->SetText(title);
  if (!savePictureDialog) {
    LOG_ERROR("DialogSavePictureManager: no save-picture pop-up at \"" << kDialogPath << "\"");
    return;
  }
  if (MenuManager* mm = CanvasMenuManager()) mm->ShowPopUpMenu(savePictureDialog);
}

// Returns immediately; the preview is hidden one second later by the coroutine, so the picture
// does not vanish at the moment the pop-up starts to close.
void DialogSavePictureManager::ClosePopUpSave() { StartCoroutine(WaitAndHide(), "WaitAndHide"); }

eng::Routine DialogSavePictureManager::WaitAndHide() {
  co_await eng::WaitForSeconds(1.0f);
  HidePreview();
}

void DialogSavePictureManager::ButtonCloseClicked() {
  if (savePictureDialog)
    if (MenuManager* mm = CanvasMenuManager()) mm->ClosePopUpMenu(savePictureDialog);
  ClosePopUpSave();
}

float DialogSavePictureManager::PreviewHeight(float width, int texW, int texH) {
  // Guards the division. Otherwise a 600 wide preview of a 1200 x 1600 picture gets 600 / 1200 x
  // 1600 = 800.
  if (texW <= 0) return 0.0f;
  return width / static_cast<float>(texW) * static_cast<float>(texH);
}

void DialogSavePictureManager::Preview(const eng::TexturePtr& texture) {
  if (!savedImg || !texture) return;
  savedImg->SetEnabled(true);
  savedImg->SetTexture(texture);
  if (eng::Image* frame = FrameOf(savedImg)) frame->SetColor({0, 0, 0, 0});
  if (auto* rt = savedImg->GetComponent<eng::RectTransform>()) {
    // The pop-up may still be closed (not laid out): with equal anchors the
    // size is the size delta itself, which needs no layout.
    const bool fixedW = rt->anchorMin.x == rt->anchorMax.x, fixedH = rt->anchorMin.y == rt->anchorMax.y;
    // With stretched anchors the real size depends on the parent, so layout must run before size()
    // is read below or the width could be stale.
    if (!fixedW || !fixedH) rt->LayoutNow();
    const float height = PreviewHeight(fixedW ? rt->sizeDelta.x : rt->size().x, texture->Width(), texture->Height());
    // The height follows the same split: with equal vertical anchors the size delta is the height,
    // otherwise the setter has to work out the delta that gives it.
    if (fixedH)
      rt->sizeDelta.y = height;
    else
      rt->SetSizeWithCurrentAnchors(1, height);
  }
}

void DialogSavePictureManager::HidePreview() {
  if (!savedImg) return;
  savedImg->SetEnabled(false);
  // No earlier colour is remembered; the frame goes to white, which suits a frame whose normal
  // tint is white.
  if (eng::Image* frame = FrameOf(savedImg)) frame->SetColor(eng::Color::White());
}

// [SECTION] Loading

eng::TexturePtr DialogSavePictureManager::LoadTextureFromFile(const std::string& directory,
                                                              const std::string& imageName, int width,
                                                              int height) {
  // Made before the file is looked at, so each failure path below still returns a texture of the
  // requested size instead of nullptr.
  eng::TexturePtr tex = eng::Texture::Create(width, height, eng::FilterMode::Bilinear);
  std::string bytes, path;
  if (!ReadSavedPicture(directory, imageName, bytes, path)) return tex;
  if (eng::DecodePngInto(*tex, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), path))
    tex->Apply();
  return tex;
}

bool DialogSavePictureManager::LoadTextureFromFile(const std::string& directory, const std::string& imageName,
                                                   eng::Texture& target) {
  std::string bytes, path;
  if (!ReadSavedPicture(directory, imageName, bytes, path)) return false;
  // Apply is reached only after a successful decode, so a refused file triggers no update of the
  // target.
  if (!eng::DecodePngInto(target, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), path))
    return false;
  target.Apply();
  return true;
}

// [SECTION] Names and paths

bool DialogSavePictureManager::IsPlainName(std::string_view name) {
  // Keeps a name from leading out of its directory or into a deeper one. Only the exact names "."
  // and ".." are refused for their dots: "a..b" and ".hidden" pass. NUL is refused because it
  // would cut the path short where it is handed on as a C string.
  if (name.empty() || name == "." || name == "..") return false;
  for (char ch : name)
    if (ch == '/' || ch == '\\' || ch == '\0') return false;
  return true;
}

std::string DialogSavePictureManager::PersistentDataPath() { return StoreDirectory(); }

void DialogSavePictureManager::SetPersistentDataPathForTests(std::string dir) { SetStoreDirectoryForTests(std::move(dir)); }

std::string DialogSavePictureManager::PicturePath(const std::string& directory, const std::string& name) {
  return PersistentDataPath() + "/" + directory + "/" + name + ".png";
}

void DialogSavePictureManager::SetFileLayerForTests(eng::FileLayer* fs) { g_fs = fs; }

// These strings are the keys that scene data uses, such as "savedImg" and "savedTitle", so
// renaming one means changing the scene files with it.
void DialogSavePictureManager::Describe(eng::ClassBuilder<DialogSavePictureManager>& c) {
  c.Field("savePictureDialog", &DialogSavePictureManager::savePictureDialog);
  c.Field("dialogTitle", &DialogSavePictureManager::dialogTitle);
  c.Field("savedImg", &DialogSavePictureManager::savedImg);
  c.Field("_DirectoryName", &DialogSavePictureManager::_DirectoryName);
  c.Field("_PictureName", &DialogSavePictureManager::_PictureName);
  c.Field("savedTitle", &DialogSavePictureManager::savedTitle);
  c.Method("SaveImage", &DialogSavePictureManager::SaveImage);
  c.Method("WaitAndShowFailure", &DialogSavePictureManager::WaitAndShowFailure);
  c.Method("ClosePopUpSave", &DialogSavePictureManager::ClosePopUpSave);
  c.Method("WaitAndHide", &DialogSavePictureManager::WaitAndHide);
  c.Method("FindDialogParts", &DialogSavePictureManager::FindDialogParts);
  c.Method("ButtonCloseClicked", &DialogSavePictureManager::ButtonCloseClicked);
}
