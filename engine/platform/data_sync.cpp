// Writing the data directory through to lasting storage (see data_dir.h).
#include <utility>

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

#include "engine/platform/write_queue.h"

namespace {

// The browser's reason for a failed write, for the error line (UTF-8, ends in NUL).
char g_reason[256];
// A write that gets no answer at all counts as failed after this long: an
// IndexedDB write of the store and a few pictures takes milliseconds.
constexpr int kSyncTimeoutMs = 15000;

}  // namespace

// Starts FS.syncfs(false) over the mount; its end calls slush_data_dir_synced
// exactly once. A build without IDBFS (no -lidbfs.js) or a page that did not
// mount it answers with a failure. IDBFS reports a failed request but not a
// transaction the browser aborts (storage full: Chromium aborts it at commit
// with QuotaExceededError, and syncfs never calls back), so the abort of each
// transaction the write opens is watched too, and a write that gets no answer
// at all fails after kSyncTimeoutMs.
EM_JS(void, slush_js_sync_data_dir, (const char* dir, char* reason, int reasonSize, int timeoutMs), {
  var settled = false;
  var restore = function() {};
  var report = function(error) {
    if (settled) return;
    settled = true;
    restore();
    var text = !error ? "" : error.name ? error.name + (error.message ? ": " + error.message : "") : String(error);
    stringToUTF8(text, reason, reasonSize);
    _slush_data_dir_synced(error ? 0 : 1);
  };
  var later = function(error) { setTimeout(function() { report(error); }, 0); };
  var path = UTF8ToString(dir);
  try {
    var mount = FS.lookupPath(path).node.mount;
    if (typeof IDBFS === "undefined" || !mount || mount.type !== IDBFS || mount.mountpoint !== path) {
      later("no IndexedDB file system mounted at " + path);
      return;
    }
    setTimeout(function() { report("no answer from IndexedDB in " + timeoutMs / 1000 + " s"); }, timeoutMs);
    IDBFS.getDB(path, function(error, db) {
      if (error) {
        report(error);
        return;
      }
      var open = db.transaction;
      db.transaction = function() {
        var t = open.apply(db, arguments);
        t.addEventListener("abort", function() { report(t.error || "the write was aborted"); });
        return t;
      };
      restore = function() { db.transaction = open; };
      FS.syncfs(false, function(error) { report(error); });
    });
  } catch (e) {
    later(e);
  }
});

namespace {
eng::WriteQueue& Queue() {
  static eng::WriteQueue q(
      [] { slush_js_sync_data_dir(eng::kWebDataDir, g_reason, sizeof g_reason, kSyncTimeoutMs); });
  return q;
}
}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void slush_data_dir_synced(int ok) { Queue().Finished(ok != 0, g_reason); }

namespace eng {

void SyncDataDir(std::function<void(bool ok)> done) { Queue().Request(std::move(done)); }
bool DataDirSyncing() { return Queue().Busy(); }

}  // namespace eng

#endif  // __EMSCRIPTEN__
