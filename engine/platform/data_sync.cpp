// Writing the data directory through to lasting storage (see data_dir.h).
#include <utility>
#include <vector>

#include "engine/core/log.h"
#include "engine/platform/data_dir.h"

#ifndef __EMSCRIPTEN__

namespace eng {

// A written file is already lasting storage.
void SyncDataDir(std::function<void(bool ok)> done) {
  if (done) done(true);
}
bool DataDirSyncing() { return false; }

}  // namespace eng

#else  // __EMSCRIPTEN__

#include <emscripten.h>

namespace {

// One IDBFS write at a time: FS.syncfs compares the whole mount with the
// database, so a write that starts after a request carries everything written
// before it; requests made while one runs wait for one more write after it.
// (Overlapping syncfs calls would only repeat work, and FS logs a warning
// line for each.)
struct SyncQueue {
  bool running = false;
  std::vector<std::function<void(bool)>> current;  // answered when the running write ends
  std::vector<std::function<void(bool)>> next;     // answered by the write after it
  bool nextWanted = false;
  bool failureReported = false;  // one error line per run of failures
};
SyncQueue& Queue() {
  static SyncQueue q;
  return q;
}

// The browser's reason for a failed write, for the error line (UTF-8, ends in NUL).
char g_reason[256];

}  // namespace

// Starts FS.syncfs(false) over the mount; its end calls slush_data_dir_synced.
// A build without IDBFS (no -lidbfs.js) or a page that did not mount it
// answers at once with a failure.
EM_JS(void, slush_js_sync_data_dir, (const char* dir, char* reason, int reasonSize), {
  var report = function(error) {
    var text = !error ? "" : error.name ? error.name + (error.message ? ": " + error.message : "") : String(error);
    stringToUTF8(text, reason, reasonSize);
    _slush_data_dir_synced(error ? 0 : 1);
  };
  var path = UTF8ToString(dir);
  try {
    var mounted = FS.lookupPath(path).node.mount;
    if (typeof IDBFS === "undefined" || !mounted || mounted.type !== IDBFS) {
      setTimeout(function() { report("no IndexedDB file system mounted at " + path); }, 0);
      return;
    }
    FS.syncfs(false, function(error) { report(error); });
  } catch (e) {
    setTimeout(function() { report(e); }, 0);
  }
});

extern "C" EMSCRIPTEN_KEEPALIVE void slush_data_dir_synced(int ok) {
  SyncQueue& q = Queue();
  std::vector<std::function<void(bool)>> answered = std::move(q.current);
  q.current.clear();
  if (!ok && !q.failureReported) {
    LOG_ERROR("data dir: cannot write " << eng::kWebDataDir << " through to the browser's storage (" << g_reason
                                        << "); what was saved lasts only until the page closes");
  }
  q.failureReported = !ok;
  if (q.nextWanted) {
    q.nextWanted = false;
    q.current = std::move(q.next);
    q.next.clear();
    slush_js_sync_data_dir(eng::kWebDataDir, g_reason, sizeof g_reason);
  } else {
    q.running = false;
  }
  for (auto& done : answered)
    if (done) done(ok != 0);
}

namespace eng {

void SyncDataDir(std::function<void(bool ok)> done) {
  SyncQueue& q = Queue();
  if (q.running) {
    q.nextWanted = true;
    if (done) q.next.push_back(std::move(done));
    return;
  }
  q.running = true;
  if (done) q.current.push_back(std::move(done));
  slush_js_sync_data_dir(kWebDataDir, g_reason, sizeof g_reason);
}

bool DataDirSyncing() { return Queue().running; }

}  // namespace eng

#endif  // __EMSCRIPTEN__
