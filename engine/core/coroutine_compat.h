#pragma once
// The C++20 coroutine library names, on every standard library we build with.
// Include this instead of <coroutine>.
//
// libc++ 13 (emscripten 3.1.6's) ships the coroutine library only as
// <experimental/coroutine>, in std::experimental. Clang 14 accepts that
// namespace as the coroutine machinery's home, so where <coroutine> is
// missing the names are declared into std from there and the code reads the
// same everywhere: std::coroutine_handle, std::suspend_always, ...
// Clang refuses a coroutine_traits of std's own beside the experimental one
// ("mixed use of std and std::experimental"), hence using-declarations, not
// definitions. Clang 14 flags every coroutine on that path as using a
// deprecated namespace; that warning is silenced for the rest of the
// translation unit on this path only.
// Not on every target: symmetric transfer (await_suspend returning a handle)
// needs WebAssembly's tail calls, which emscripten 3.1.6 leaves off; the
// engine's awaiters return void or bool.
#if __has_include(<coroutine>)
#include <coroutine>
#else
#include <experimental/coroutine>
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wdeprecated-experimental-coroutine"
#endif
namespace std {
using std::experimental::coroutine_handle;
using std::experimental::coroutine_traits;
using std::experimental::noop_coroutine;
using std::experimental::noop_coroutine_handle;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace std
#endif
