#pragma once
// Persistent key-value store: integers and texts by string key, kept in one
// JSON object file `<dataDir>/prefs.json`, e.g. {"Data2": "0;0;0;", "SoundOn": 1}.
//
// Guarantees:
// - Crash-safe writes. Flush writes `prefs.json.tmp-<pid>`, fsyncs it, renames
//   it over `prefs.json` and fsyncs the directory, so a crash or power loss
//   leaves the complete old or the complete new file, never a torn one.
// - A failed flush logs one error line (file, step, errno text), removes its
//   temp file, leaves the old file in place and keeps the values dirty so the
//   next Flush tries again.
// - A corrupt or unreadable file (also one over 1 MB, which is not parsed,
//   and anything not a regular file, which is not even opened for reading)
//   is never overwritten silently: Load moves it
//   aside as `prefs.json.corrupt-YYYYMMDDTHHMMSSZ` (UTC, "-N" appended if
//   taken), logs one line naming both paths, and starts empty.
// - Values set but not flushed are written by the destructor.
// - A successful write asks SyncDataDir (data_dir.h) to carry it to lasting
//   storage; in a browser that finishes after Flush returns.
//
// One thread only (the game loop). Every I/O goes through a FileLayer.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "engine/platform/file_layer.h"

namespace eng {

class KeyValueStore {
 public:
  // `dataDir` empty: an in-memory store that never touches a file and never
  // logs (what Prefs() hands out before the app installs a real one).
  // `fs` must outlive the store.
  explicit KeyValueStore(std::string dataDir, FileLayer& fs = RealFileLayer::Instance());
  // Flushes if dirty.
  ~KeyValueStore();
  KeyValueStore(const KeyValueStore&) = delete;
  KeyValueStore& operator=(const KeyValueStore&) = delete;

  // Replaces the values in memory by the file's (unflushed values are dropped);
  // leaves the store clean. Also removes temp files a crashed write left behind.
  // A missing file is an empty store. A file that cannot be read or is not a
  // JSON object is moved aside (see above) and the store starts empty; a key
  // whose value is neither an int nor a string is skipped with one error line
  // each, the rest kept. Returns false only when the file was bad.
  bool Load();

  bool HasKey(std::string_view key) const;
  // A key holds an int or a text; reading it as the other kind gives `def`.
  int GetInt(std::string_view key, int def = 0) const;
  std::string GetString(std::string_view key, std::string_view def = "") const;
  // Setting a key to the value (and kind) it already holds leaves the store clean.
  void SetInt(std::string_view key, int value);
  // Texts are stored as UTF-8; invalid bytes are written as U+FFFD.
  void SetString(std::string_view key, std::string_view value);
  void DeleteKey(std::string_view key);
  void DeleteAll();

  // Writes the file when dirty (a clean store does no I/O). True when the
  // file now holds the values in memory, or for the in-memory store.
  bool Flush();
  // Values changed since the last successful Load or Flush.
  bool Dirty() const { return dirty_; }
  // `<dataDir>/prefs.json`; empty for the in-memory store.
  const std::string& Path() const { return path_; }

 private:
  using Value = std::variant<int, std::string>;
  void Set(std::string_view key, Value value);
  bool MoveAside(const std::string& reason);
  void RemoveLeftoverTemps();

  FileLayer* fs_;
  std::string dir_;   // data directory, no trailing '/'
  std::string path_;  // dir_ + "/prefs.json"
  std::map<std::string, Value, std::less<>> values_;
  bool dirty_ = false;
  // Set when a bad file could not be moved aside: this run never writes over it.
  bool writesBlocked_ = false;
};

// Now in UTC as "YYYYMMDDTHHMMSSZ": the stamp of files moved aside.
std::string UtcStamp();

// The process-wide store game code reads and writes. Until SetPrefs installs
// one it is an in-memory store that never writes.
KeyValueStore& Prefs();
// Installs `store` (nullptr: back to the in-memory store) and hands back the
// previous one, or nullptr if it was the in-memory store; dropping the returned
// store flushes it.
std::unique_ptr<KeyValueStore> SetPrefs(std::unique_ptr<KeyValueStore> store);

}  // namespace eng
