#pragma once
// Where the key-value store and saved pictures live, and how what is written
// there reaches lasting storage.
//
// On a desktop or a phone a written file is lasting storage. In a browser the
// data directory is an in-memory file system over IndexedDB (emscripten's
// IDBFS, mounted at kWebDataDir and loaded by the page before main runs): a
// write lands in memory and lasts only once SyncDataDir has copied it out.
#include <functional>
#include <string>

namespace eng {

// The user's data directory for the game (e.g. ~/.local/share/slush on Linux,
// the app's internal storage on Android), created if missing, without a
// trailing '/'. Empty, with one error line, when the platform has none; a
// KeyValueStore given an empty directory keeps its values in memory.
std::string DefaultDataDir();

// Creates `dir` and its missing parents. True when it is a directory
// afterwards; otherwise one error line naming the path and the reason.
bool EnsureDirectory(const std::string& dir);

// The browser's data directory (the IDBFS mount point).
inline constexpr const char* kWebDataDir = "/data";

// Writes what changed in the data directory through to lasting storage and
// then calls done(ok) (may be empty). Desktop: nothing to do, done(true) at
// once, inside the call. Browser: IDBFS to IndexedDB, done after the browser
// answered, from a later event; ok false when storage is refused or full
// (one error line for a run of failed writes). Requests made while a write
// runs share one more write after it (write_queue.h).
void SyncDataDir(std::function<void(bool ok)> done = {});
// True while a write of SyncDataDir runs or is queued (never on desktop).
bool DataDirSyncing();

}  // namespace eng
