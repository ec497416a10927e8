#pragma once
// WriteQueue: the order of a browser's write-through (SyncDataDir in
// data_dir.h), apart from the browser so that tests drive it.
//
// One write at a time. A write copies the whole data directory as it is when
// the write starts, so a request made while none runs starts one, and
// requests made while one runs are all served by a single write after it
// (FS.syncfs overlapping itself would only repeat work, and logs a warning).
// Every request is answered exactly once, with the result of a write that
// started after it. A failed write logs one error line; the
// next ones stay quiet until a write succeeds again.
//
// Answers run after the queue has moved on, so an answer may request again.
#include <functional>
#include <string>
#include <vector>

namespace eng {

class WriteQueue {
 public:
  // `start` begins one write; its end must call Finished, later or inside.
  explicit WriteQueue(std::function<void()> start) : start_(std::move(start)) {}
  // Asks for a write; done (may be empty) gets its result.
  void Request(std::function<void(bool ok)> done);
  // The running write ended; `reason` says why it failed.
  void Finished(bool ok, const std::string& reason);
  // A write runs or is waiting to.
  bool Busy() const { return running_; }

 private:
  std::function<void()> start_;
  bool running_ = false;
  bool nextWanted_ = false;
  bool failing_ = false;
  std::vector<std::function<void(bool)>> current_;  // answered when the running write ends
  std::vector<std::function<void(bool)>> next_;     // answered by the write after it
};

}  // namespace eng
