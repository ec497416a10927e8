/*
 * Finds the data folder by cutting "/prefs.json" off the key-value store's path, unless a test has
 * set one.
 */
#include "game/state/store_dir.h"

#include <string_view>
#include <utility>

#include "engine/platform/kv_store.h"

namespace {
std::string g_override;
bool g_overridden = false;
constexpr std::string_view kPrefsFile = "/prefs.json";
}  // namespace

std::string StoreDirectory() {
  if (g_overridden) return g_override;
  const std::string& prefs = eng::Prefs().Path();
  // "/data/prefs.json" gives "/data"; a path with no folder before the file name gives "".
  if (prefs.size() <= kPrefsFile.size() || !prefs.ends_with(kPrefsFile)) return {};
  return prefs.substr(0, prefs.size() - kPrefsFile.size());
}

void SetStoreDirectoryForTests(std::string dir) {
  g_override = std::move(dir);
  g_overridden = true;
}
