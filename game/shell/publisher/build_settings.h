#pragma once
// What a build of the game is for, set once for the whole build
// (game/CMakeLists.txt: -DSLUSH_APP_ID=..., -DSLUSH_STORE_BUILD=ON):
// - kAppId: the app's package name (the Android applicationId). The rating
//   opens the store's page for it in Android's standard form,
//   "market://details?id=<kAppId>", which every Android store app answers.
// - kStoreBuild: a build for a store. Only then does the game leave the
//   publisher bridge's test mode by default; desktop, web and test builds
//   stay in it.
#include <string>

#ifndef SLUSH_APP_ID
#define SLUSH_APP_ID "com.slushparty.game"
#endif
#ifndef SLUSH_STORE_BUILD
#define SLUSH_STORE_BUILD 0
#endif

namespace publisher {

inline constexpr const char* kAppId = SLUSH_APP_ID;
inline constexpr bool kStoreBuild = SLUSH_STORE_BUILD != 0;

inline std::string StorePageUrl() { return std::string("market://details?id=") + kAppId; }

}  // namespace publisher
