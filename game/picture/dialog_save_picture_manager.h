#pragma once
// DialogSavePictureManager: saves a picture (a texture, e.g. a capture) as a
// PNG file under the app's persistent data directory, previews it, shows the
// save-picture pop-up and the fixed failure message, and reads saved
// pictures back.
//
// Saved file: <data dir>/<_DirectoryName>/<_PictureName>.png. A later save
// with the same names replaces the file.
//
// Flow: SavePicture(texture, dir, name) remembers the three values and asks
// the activity to check the permission ("checkPermissionAndRun", see
// game/shell/publisher/activity.h); the activity answers by sending
// "SaveImage" to the object named "DialogSavePictureManager". SaveImage
// previews the picture and writes the file.
//
// Every refusal or write failure is one error line and the failure pop-up,
// never a success; the write is atomic (temporary file, flush, rename) and
// keeps the previous picture on failure. The save's invariants in full are
// listed in the .cpp.
//
// Loaders take the same plain names, refuse a corrupt file or one larger
// than kMaxLoadSide on either side (one error line), and then leave the
// target as it was (the sized loader returns its blank texture).
//
// Preview (ShowDialog, SaveImage), only when `savedImg` is set: the preview
// keeps its width and takes height = width / texture width x texture height;
// its parent's frame image goes fully transparent while it shows.
//
// Scene file (the pop-up parts are found by FindDialogParts when not given):
//   {"name": "DialogSavePictureManager", "components": [
//     {"type": "DialogSavePictureManager",
//      "savedImg": "Canvas/PopUps/PopUpDialogSavePicture/AnimationHolder/Body/Frame/SavedImg",
//      "savedTitle": "save_picture_saved"}]}         // localization key, optional
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/render/texture.h"

struct ThumbnailPixels;

namespace eng {
class FileLayer;
class RawImage;
class Text;
}  // namespace eng

class DialogSavePictureManager : public eng::Component {
 public:
  ENG_COMPONENT(DialogSavePictureManager)

  static constexpr const char* kObjectName = "DialogSavePictureManager";
  static constexpr const char* kDialogPath = "Canvas/PopUps/PopUpDialogSavePicture";
  static constexpr const char* kTitlePath =
      "Canvas/PopUps/PopUpDialogSavePicture/AnimationHolder/Body/HeaderHolder/TextHeader";
  static constexpr const char* kFailureTitle = "PICTURE NOT SAVED";
  static constexpr const char* kFailureMessage = "Galery folder could not be found.";
  static constexpr const char* kActivityError = "Error Contacting Android save image!";
  static constexpr int kMaxLoadSide = 4096;  // pixels

  // The manager woken last that is still alive, or nullptr.
  static DialogSavePictureManager* Instance();

  eng::GameObject* savePictureDialog = nullptr;
  eng::Text* dialogTitle = nullptr;
  eng::RawImage* savedImg = nullptr;
  eng::TexturePtr _Texture;
  std::string _DirectoryName;
  std::string _PictureName;
  // Ours: after a successful save the pop-up opens with this title (a
  // localization key; empty: no pop-up, as a bare save does).
  std::string savedTitle;

  enum class SaveResult { None, Saved, NoPicture, BadName, NoDataDir, WriteFailed };
  // What the last SaveImage did, and the file it wrote (empty unless Saved).
  SaveResult lastResult = SaveResult::None;
  std::string lastSavedPath;

  void Awake() override;
  void OnDestroy() override;

  void SavePicture(eng::TexturePtr texture, std::string directoryName, std::string pictureName);
  void SaveImage();
  void WaitAndShowFailure();
  void ShowDialog(std::string title, eng::TexturePtr content);
  void ClosePopUpSave();
  eng::Routine WaitAndHide();
  void FindDialogParts();
  // The pop-up's close button: closes the pop-up, then ClosePopUpSave.
  void ButtonCloseClicked();

  // A new w x h texture (bilinear) holding the saved picture at its own
  // size, or blank at w x h when there is none or it is refused.
  static eng::TexturePtr LoadTextureFromFile(const std::string& directory, const std::string& imageName, int width,
                                             int height);
  // Decodes the saved picture into target; false (target unchanged) when
  // there is none or it is refused.
  static bool LoadTextureFromFile(const std::string& directory, const std::string& imageName, eng::Texture& target);

  // [SECTION] Helpers (public for the gallery and tests).
  // A single plain file or directory name (see the invariants above).
  static bool IsPlainName(std::string_view name);
  // The persistent data directory (no trailing '/'), or "" when there is
  // none: the key-value store's directory unless a test set one.
  static std::string PersistentDataPath();
  static void SetPersistentDataPathForTests(std::string dir);
  // <data dir>/<directory>/<name>.png (no checks).
  static std::string PicturePath(const std::string& directory, const std::string& name);
  // The bytes of the picture file at `path` when it may be decoded: false
  // quietly when there is none, after one error line when it cannot be read
  // or is larger than kMaxLoadSide. Safe on a worker thread.
  static bool ReadPictureFile(const std::string& path, std::string& bytes);
  // Writes `thumb` as the thumbnail of the picture at `picturePath` as the
  // picture itself is written (temporary file, flush, rename); false after one
  // error line, with no temporary file left. The picture is never touched.
  // Safe on a worker thread (the gallery makes missing ones there).
  static bool WriteThumbnail(const std::string& picturePath, const ThumbnailPixels& thumb);
  // The file operations used for writing and reading (tests inject
  // failures); nullptr restores the real one.
  static void SetFileLayerForTests(eng::FileLayer* fs);
  // Preview height for a preview `width` wide showing a texW x texH picture.
  static float PreviewHeight(float width, int texW, int texH);

  static void Describe(eng::ClassBuilder<DialogSavePictureManager>& c);

 private:
  void Preview(const eng::TexturePtr& texture);
  void HidePreview();
  SaveResult Write();

  static eng::Ref<DialogSavePictureManager> instance_;
};
