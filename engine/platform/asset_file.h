#pragma once
// The game's packaged files (scenes, templates, clips, sprites, sounds,
// fonts, texts): every read, existence test and listing of them goes through
// here, so a build whose assets sit inside its package (Android's APK) needs
// changes in this folder only. Files in the data directory (saves, prefs,
// pictures) are not assets: they go through file_layer.h.
//
// Paths are as AssetPath() builds them. Reads use SDL_RWops (SDL_RWFromFile,
// which on Android opens a relative path from the package's assets). Every
// call is safe on any thread: no shared state, one SDL_RWops per call, and
// nothing is logged (the log is not thread-safe): callers write their own
// error lines from the answer.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace eng {

enum class AssetRead {
  kOk,          // read; an empty file is kOk with no bytes
  kCannotOpen,  // missing, or its mode refuses reading
  kReadFailed,  // opened, but a read failed (a directory, an I/O error)
};

constexpr size_t kWholeAsset = std::numeric_limits<size_t>::max();

// The file's first `maxBytes` bytes (by default all of it) into `out`,
// which is left empty unless the answer is kOk.
AssetRead ReadAssetFile(const std::string& path, std::string& out, size_t maxBytes = kWholeAsset);
AssetRead ReadAssetFile(const std::string& path, std::vector<uint8_t>& out, size_t maxBytes = kWholeAsset);

// True when `path` is a file ReadAssetFile can read (an empty one too);
// false for a missing or unreadable file and for a directory.
bool AssetFileExists(const std::string& path);

// Names (not paths) of the files directly in `dir`, sorted bytewise; none
// when `dir` is missing. SDL has no call that lists a folder: desktop and web
// builds ask the file system; an Android build would list its packaged
// folders from an index written into the package when it is built (or
// AAssetManager_openDir through JNI), here and nowhere else.
std::vector<std::string> ListAssetFiles(const std::string& dir);

}  // namespace eng
