#pragma once
// Where the key-value store and saved pictures live.
#include <string>

namespace eng {

// The user's data directory for the game (e.g. ~/.local/share/slush on Linux,
// the app's internal storage on Android), created if missing, without a
// trailing '/'. Empty, with one error line, when the platform has none; a
// KeyValueStore given an empty directory keeps its values in memory.
std::string DefaultDataDir();

// Creates `dir` and its missing parents. True when it is a directory
// afterwards; otherwise one error line naming the path and the reason.
bool EnsureDirectory(const std::string& dir);

}  // namespace eng
