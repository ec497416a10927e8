#pragma once
// Worker threads started through SDL. SDL keeps per-thread state (its error
// text) that it frees only when a thread it started ends; a std::thread that
// calls SDL (SDL_RWFromFile, SDL_GetError, SDL_image) leaks it. Same use as
// std::thread: the function runs at once; Join() waits for it; a joinable
// thread is joined by the destructor.
#include <functional>
#include <memory>

namespace eng {

class WorkerThread {
 public:
  WorkerThread() = default;
  // `name` shows in debuggers (kept by SDL, so a string literal).
  explicit WorkerThread(std::function<void()> fn, const char* name = "slush-worker");
  ~WorkerThread();
  WorkerThread(WorkerThread&& other) noexcept;
  WorkerThread& operator=(WorkerThread&& other) noexcept;
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // False for a default-made or joined thread, and when SDL could not start
  // one (one error line; the function then never runs).
  bool Joinable() const { return handle_ != nullptr; }
  void Join();

 private:
  struct Start;
  void* handle_ = nullptr;  // SDL_Thread*
};

}  // namespace eng
