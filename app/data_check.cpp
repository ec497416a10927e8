/*
 * Examines a saved-data folder and gathers what is wrong into one DataCheck, carrying on after
 * most findings so that a single run reports as much as it can. CheckDataDir runs the passes in a
 * fixed order: CheckStore fills the values from prefs.json, CheckReadBack compares them with what
 * the store's own loader sees, CheckPlayThrough takes its record from the same values, and
 * CheckPictures walks the folder for PNG files. CheckStore must come first because the two passes
 * after it rely on what it found. DescribeDataCheck then turns the result into lines of text.
 */
#include "app/data_check.h"

#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <span>

#include <nlohmann/json.hpp>

#include "engine/platform/file_layer.h"
#include "engine/platform/kv_store.h"
#include "engine/render/png.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

bool ReadBytes(const fs::path& p, std::string& out) {
  return eng::RealFileLayer::Instance().ReadFile(p.string(), out) == 0;
}

// Ten entries "N;" with N a whole number 0..99, nothing else.
bool ParseLevels(const std::string& s, std::array<int, 10>& out) {
  size_t at = 0;
  for (int i = 0; i < 10; ++i) {
    size_t semi = s.find(';', at);
    // An empty entry (semi == at) and one longer than two characters both fail, so "7;" and "42;"
    // pass while ";" and "100;" do not.
    if (semi == std::string::npos || semi == at || semi - at > 2) return false;
    int v = 0;
    for (size_t k = at; k < semi; ++k) {
      if (s[k] < '0' || s[k] > '9') return false;
      v = v * 10 + (s[k] - '0');
    }
    // Entries are stored as they are read: a text that fails at its fourth entry has already
    // changed the first three, so out counts only when the result is true.
    out[i] = v;  // two digits at most: 0..99
    at = semi + 1;
  }
  // After the tenth entry, at is one past its semicolon. Ten times "0;" ends with at == 20 ==
  // size; an eleventh entry or trailing text fails here.
  return at == s.size();
}

void CheckStore(const fs::path& dir, DataCheck& c) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    std::string name = e.path().filename().string();
    if (name.rfind("prefs.json.corrupt-", 0) == 0)
      c.problems.push_back(name + ": a load found a broken store and moved it aside");
  }
  fs::path file = dir / "prefs.json";
  // A missing store is no problem, just a folder without one. hasStore is set before reading, so a
  // store that exists but cannot be read still counts as present.
  if (!fs::exists(file, ec)) return;
  c.hasStore = true;
  std::string text;
  if (!ReadBytes(file, text)) {
    c.problems.push_back("prefs.json: cannot be read");
    return;
  }
  json doc;
  try {
    doc = json::parse(text);
  } catch (const json::exception& e) {
    c.problems.push_back(std::string("prefs.json: not valid JSON (") + e.what() + "), " +
                         std::to_string(text.size()) + " bytes");
    return;
  }
  if (!doc.is_object()) {
    c.problems.push_back("prefs.json: not a JSON object");
    return;
  }
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    const std::string& k = it.key();
    // JSON true and 1.0 are not integers to this test, so they end up in the last branch as
    // problems.
    if (it->is_number_integer()) {
      int64_t v = it->get<int64_t>();
      // An out-of-range number is reported but not stored, so the checks further down treat its
      // key as absent.
      if (v < INT32_MIN || v > INT32_MAX) c.problems.push_back("prefs.json: \"" + k + "\" is out of int range");
      else c.values[k] = static_cast<int>(v);
    } else if (it->is_string()) {
      c.values[k] = it->get<std::string>();
    } else {
      c.problems.push_back("prefs.json: \"" + k + "\" is neither an integer nor a text");
    }
  }
  // A missing key passes, since no setting has to be there. A key holding text gives a null v and
  // fails like a number outside the range.
  auto intIn = [&](const char* key, int lo, int hi) {
    auto it = c.values.find(key);
    if (it == c.values.end()) return;
    const int* v = std::get_if<int>(&it->second);
    if (!v || *v < lo || *v > hi)
      c.problems.push_back(std::string("prefs.json: \"") + key + "\" must be an integer " + std::to_string(lo) +
                           ".." + std::to_string(hi));
  };
  intIn("appStartedNumber", 1, INT32_MAX);
  intIn("SoundOn", 0, 1);
  intIn("MusicOn", 0, 1);
  intIn("alreadyRated", 0, 1);
  if (auto it = c.values.find("lang"); it != c.values.end()) {
    const std::string* v = std::get_if<std::string>(&it->second);
    if (!v || (*v != "zh" && *v != "en")) c.problems.push_back("prefs.json: \"lang\" must be \"zh\" or \"en\"");
  }
  if (auto it = c.values.find("Data2"); it != c.values.end()) {
    const std::string* v = std::get_if<std::string>(&it->second);
    if (v && ParseLevels(*v, c.levels)) c.hasLevels = true;
    else c.problems.push_back("prefs.json: \"Data2\" must be ten entries \"N;\" with N in 0..99, not " +
                              (v ? "\"" + *v + "\"" : std::string("an integer")));
  }
}

// The store's own loader reads a copy of the file back (a copy, because a
// load moves a bad file aside) and must see every value the text holds.
void CheckReadBack(const fs::path& dir, DataCheck& c) {
  std::error_code ec;
  // mkdtemp writes the folder's real name over the X characters, so this must be a writable array
  // and not a pointer to a literal.
  char tmpl[] = "/tmp/slush-check-XXXXXX";
  if (!mkdtemp(tmpl)) return;
  fs::path tmp = tmpl;
  if (fs::copy_file(dir / "prefs.json", tmp / "prefs.json", ec)) {
    eng::KeyValueStore store(tmp.string());
    if (!store.Load()) {
      c.problems.push_back("prefs.json: the store's loader refuses it");
    } else {
      for (const auto& [k, v] : c.values) {
        // The defaults make a missing key show up as a difference: ~v never equals v (for 0 it is
        // -1), and a missing text comes back as "\x01", unlike any other stored text.
        bool same = std::holds_alternative<int>(v) ? store.GetInt(k, ~std::get<int>(v)) == std::get<int>(v)
                                                   : store.GetString(k, "\x01") == std::get<std::string>(v);
        if (!same) c.problems.push_back("prefs.json: the store's loader reads \"" + k + "\" differently");
      }
    }
  }
  // The store's scope has closed by now, so it is destroyed before its folder goes.
  fs::remove_all(tmp, ec);
}

void CheckPictures(const fs::path& dir, DataCheck& c) {
  static const unsigned char kIend[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
  std::error_code ec;
  // increment(ec) reports a failing step through ec, which ends the walk, where ++ would throw.
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file(ec) || it->path().extension() != ".png") continue;
    std::string rel = fs::relative(it->path(), dir, ec).string();
    std::string bytes;
    if (!ReadBytes(it->path(), bytes)) {
      c.problems.push_back(rel + ": cannot be read");
      continue;
    }
    // The size test comes first because the subtraction would wrap around for a file under 12
    // bytes. The tail test tells a file cut short from one that is complete but does not decode.
    if (bytes.size() < 12 || std::memcmp(bytes.data() + bytes.size() - 12, kIend, 12) != 0) {
      c.problems.push_back(rel + ": torn picture (no IEND chunk at its end, " + std::to_string(bytes.size()) +
                           " bytes)");
      continue;
    }
    auto span = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    if (!eng::DecodePng(span, rel)) {
      c.problems.push_back(rel + ": does not decode");
      continue;
    }
    ++c.pictures;
  }
}

// The cup in progress: the record names a gameplay scene and pictures that
// are all there (CheckPictures reads them whole); no record moved aside.
void CheckPlayThrough(const fs::path& dir, DataCheck& c) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    std::string name = e.path().filename().string();
    if (name.rfind("PlayThrough.corrupt-", 0) == 0)
      c.problems.push_back(name + ": a load found a broken cup in progress and moved it aside");
  }
  auto it = c.values.find("PlayThrough");
  if (it == c.values.end()) return;
  const std::string* text = std::get_if<std::string>(&it->second);
  // With exceptions off, bad JSON gives a discarded value, and a number in place of text gives
  // null. Neither is an object, so the next test catches both.
  json r = text ? json::parse(*text, nullptr, false) : json();
  // Each contains must precede its [] access, which on a non-const object would insert a missing
  // key as null.
  if (!r.is_object() || !r.contains("scene") || !r["scene"].is_string() || !r.contains("pictures") ||
      !r["pictures"].is_object()) {
    c.problems.push_back("prefs.json: \"PlayThrough\" is not a record with a scene and its pictures");
    return;
  }
  c.playThroughScene = r["scene"].get<std::string>();
  for (auto p = r["pictures"].begin(); p != r["pictures"].end(); ++p) {
    if (!p->is_string() || !fs::is_regular_file(dir / "PlayThrough" / p->get<std::string>(), ec))
      c.problems.push_back("prefs.json: \"PlayThrough\" names the " + p.key() + " picture " +
                           (p->is_string() ? "PlayThrough/" + p->get<std::string>() : std::string("?")) +
                           ", which is not there");
  }
}

}  // namespace

// A key holding text gives def just as a missing one does, so callers cannot tell the two apart.
int DataCheck::Int(const std::string& key, int def) const {
  auto it = values.find(key);
  if (it == values.end()) return def;
  const int* v = std::get_if<int>(&it->second);
  return v ? *v : def;
}

DataCheck CheckDataDir(const std::string& dir) {
  DataCheck c;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return c;  // nothing saved yet
  CheckStore(dir, c);
  // Runs only with a store and no problem so far: values that were rejected above are not in
  // c.values, so the comparison would be incomplete.
  if (c.hasStore && c.ok()) CheckReadBack(dir, c);
  CheckPlayThrough(dir, c);
  CheckPictures(dir, c);
  return c;
}

std::string DescribeDataCheck(const std::string& dir, const DataCheck& c) {
  std::string out;
  for (const std::string& p : c.problems) out += "data: " + dir + ": " + p + "\n";
  if (c.ok()) {
    out += "data: ok (" + std::string(c.hasStore ? "store" : "no store yet") + ", Data2 ";
    if (c.hasLevels) {
      // Printed in the stored "N;" form, so the line can be compared directly with Data2.
      for (int v : c.levels) out += std::to_string(v) + ";";
    } else {
      out += "absent";
    }
    out += ", " + std::to_string(c.pictures) + " pictures";
    if (!c.playThroughScene.empty()) out += ", cup in progress at " + c.playThroughScene;
    out += ")\n";
  } else {
    out += "data: " + std::to_string(c.problems.size()) + " problems\n";
  }
  return out;
}
