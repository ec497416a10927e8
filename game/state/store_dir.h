#pragma once
// The directory of the game's stored data: the key-value store's folder
// (where prefs.json lies), which also holds the saved pictures and the
// pictures of the cup in progress.
#include <string>

// No trailing '/'; "" when the store has no file (it keeps its values in
// memory), unless a test set a directory.
std::string StoreDirectory();
void SetStoreDirectoryForTests(std::string dir);
