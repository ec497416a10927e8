/*
 * Requests arriving during a write gather in next_, which becomes current_ when Finished starts
 * the one write that serves them all.
 */
#include "engine/platform/write_queue.h"

#include <utility>

#include "engine/core/log.h"
#include "engine/platform/data_dir.h"

namespace eng {

void WriteQueue::Request(std::function<void(bool ok)> done) {
  if (running_) {
    nextWanted_ = true;
    if (done) next_.push_back(std::move(done));
    return;
  }
  running_ = true;
  if (done) current_.push_back(std::move(done));
  start_();
}

void WriteQueue::Finished(bool ok, const std::string& reason) {
  if (!running_) return;  // a stray answer (a write that already timed out)
  std::vector<std::function<void(bool)>> answered = std::move(current_);
  current_.clear();
  if (!ok && !failing_) {
    LOG_ERROR("data dir: cannot write " << kWebDataDir << " through to the browser's storage (" << reason
                                        << "); what was saved lasts only until the page closes");
  }
  failing_ = !ok;
  // With another write due, running_ stays true, so a callback's request joins next_ instead of
  // starting a second write.
  bool again = nextWanted_;
  if (again) {
    nextWanted_ = false;
    current_ = std::move(next_);
    next_.clear();
  } else {
    running_ = false;
  }
  for (auto& done : answered)
    if (done) done(ok);
  // Comes last, since start_ may call Finished inside itself and answer later requests before
  // these.
  if (again) start_();
}

}  // namespace eng
