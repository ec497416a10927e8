/*
 * Runs a std::function on an SDL thread by passing it through SDL's void pointer as a heap object
 * the thread deletes.
 */
#include <SDL.h>

#include <utility>

#include "engine/core/log.h"
#include "engine/platform/thread.h"

namespace eng {

struct WorkerThread::Start {
  std::function<void()> fn;
  static int Run(void* p) {
    std::unique_ptr<Start> s(static_cast<Start*>(p));
    s->fn();
    return 0;
  }
};

WorkerThread::WorkerThread(std::function<void()> fn, const char* name) {
  auto start = std::make_unique<Start>(Start{std::move(fn)});
  SDL_Thread* t = SDL_CreateThread(&Start::Run, name, start.get());
  if (!t) {
    LOG_ERROR("cannot start thread " << name << " (" << SDL_GetError() << ")");
    return;
  }
  // release() only forgets the pointer, so it does not matter if the thread has already deleted
  // the object.
  start.release();  // the thread owns it now
  handle_ = t;
}

WorkerThread::~WorkerThread() { Join(); }

WorkerThread::WorkerThread(WorkerThread&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

WorkerThread& WorkerThread::operator=(WorkerThread&& other) noexcept {
  if (this != &other) {
    // Overwriting a live handle would lose the only way to wait for its thread.
    Join();
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

void WorkerThread::Join() {
  if (!handle_) return;
  SDL_WaitThread(static_cast<SDL_Thread*>(handle_), nullptr);
  handle_ = nullptr;
}

}  // namespace eng
