/*
 * Keeps the answer in one plain, unsynchronised flag, so setter and readers belong on one thread.
 */
#include "engine/platform/app_close.h"

namespace eng {
namespace {
#ifdef __EMSCRIPTEN__
bool g_canClose = false;
#else
bool g_canClose = true;
#endif
}  // namespace

bool AppCanClose() { return g_canClose; }
void SetAppCanClose(bool canClose) { g_canClose = canClose; }

}  // namespace eng
