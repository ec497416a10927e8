#pragma once
// What a data directory holds, checked from outside the game: the crash test
// runs it after every kill (`slush --check-data DIR`) and the end-to-end
// tests after every play-through.
//
// Consistent means:
// - prefs.json is absent (nothing saved yet) or a JSON object whose values
//   are integers or texts; no "prefs.json.corrupt-*" lies beside it (that is
//   what a load leaves when it found a broken file);
// - "Data2", when present, is ten entries "N;" with N a whole number 0..99;
//   "appStartedNumber" >= 1; "SoundOn", "MusicOn", "alreadyRated" 0 or 1;
//   "lang" "zh" or "en"; other keys may hold either kind;
// - every PNG file under the directory (saved pictures) is whole: it ends
//   with its IEND chunk and decodes;
// - "PlayThrough" (the cup in progress), when present, is a record naming a
//   scene and pictures that all lie in PlayThrough/; no
//   "PlayThrough.corrupt-*" lies beside it.
// Leftover "prefs.json.tmp-*" files of an interrupted write are allowed: the
// next load removes them.
#include <array>
#include <map>
#include <string>
#include <variant>
#include <vector>

struct DataCheck {
  std::vector<std::string> problems;  // empty: consistent; one line each
  bool hasStore = false;              // prefs.json exists
  std::map<std::string, std::variant<int, std::string>> values;  // the store's keys as read
  bool hasLevels = false;             // "Data2" present and well formed
  std::array<int, 10> levels{};       // its entries (all 0 without it)
  int pictures = 0;                   // whole PNG files found
  std::string playThroughScene;       // where the saved cup in progress continues; "" none
  bool ok() const { return problems.empty(); }
  int Int(const std::string& key, int def = -1) const;
};

DataCheck CheckDataDir(const std::string& dir);
// The report `slush --check-data` prints: one line per problem, then
// "data: ok (...)" or "data: N problems".
std::string DescribeDataCheck(const std::string& dir, const DataCheck& check);
