#include "game/state/play_through_save.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <span>
#include <vector>

#include "engine/core/log.h"
#include "engine/platform/data_dir.h"
#include "engine/platform/kv_store.h"
#include "engine/render/png.h"
#include "engine/render/sprite.h"
#include "game/state/game_data.h"
#include "game/state/keys.h"
#include "game/state/store_dir.h"

// What is kept: the play-through fields of GameData (not the container
// levels, which "Data2" keeps) and its three pictures, with the name of the
// gameplay scene to continue in.
//
// On disk, under the data directory:
//   PlayThrough/cup-N.png     GameData::FinishedCupSprite (its whole texture)
//   PlayThrough/slush-N.png   GameData::FinishedSlushSprite
//   PlayThrough/fill-N.png    GameData::SlushImage
// and the record, a JSON text in the key-value store under "PlayThrough":
//   {"version": 1, "scene": "SelectFlavor", "generation": 4,
//    "bFillFlavor": false, "selectedFlavor": 3, "selectedMold": 0,
//    "selectedFlavorColor": [r, g, b, a], "SlushFillQuantity": 0,
//    "SlushLastUsedColor": [r, g, b, a], "strawImgSize": [w, h],
//    "strawImgPos": [x, y, z], "strawImgIndex": 0,
//    "pictures": {"cup": "cup-4.png", "slush": "slush-2.png", "fill": "fill-4.png"}}
//
// Invariants:
// - Crash safety. Each picture is written whole (temp file, fsync, rename);
//   a picture that changed gets a new generation's name, so no picture the
//   current record names is ever written over. The record is committed by
//   one store flush (temp file, fsync, rename) after its pictures are on
//   disk. Files the committed record does not name (left by a save that was
//   cut short) are removed after the commit and by the next Load.
// - A picture unchanged since the last save (the same texture at the same
//   Version(), nothing pending) keeps its file and is not written again.
// - The cup scene starts the cup afresh: its record names no pictures (what
//   GameData holds then belongs to an earlier play-through). Likewise a
//   picture GameData still held when Play started a new play-through (one
//   left to be overwritten by a play-through given up on the way) is never
//   saved as this one's.
// - A record that cannot be resumed (not JSON, a field missing or out of
//   range, an unknown scene, a picture missing, cut off or not a PNG): one
//   error line naming why, the record text and its pictures are moved aside
//   to PlayThrough.corrupt-YYYYMMDDTHHMMSSZ/ (record.json inside), the key
//   goes, and Load reports nothing to resume. Nothing else in the store or
//   the data directory is touched.
// - Without a data directory (the in-memory store) nothing is written and
//   nothing is found, silently.
//
// Main thread only.

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// The picture slots of a record, in the order they are written.
enum Slot { kCup, kSlush, kFill, kToppings, kSlotCount };
constexpr const char* kSlotNames[kSlotCount] = {"cup", "slush", "fill", "toppings"};

// What the last save (or load) of this process left on disk for a slot: a
// file holding exactly this texture at this version.
struct Written {
  std::weak_ptr<eng::Texture> texture;
  uint64_t version = 0;
  std::string file;
};
Written g_written[kSlotCount];
int64_t g_generation = -1;  // -1: not read from the record yet
bool g_finished = false;
// Pictures of a play-through given up on the way, still in GameData when
// Play began this one; never saved as this one's.
std::weak_ptr<eng::Texture> g_stale[kSlotCount];
std::string g_resumedScene;  // until TakeResume

eng::TexturePtr SlotTexture(Slot s) {
  switch (s) {
    case kCup: return GameData::FinishedCupSprite ? GameData::FinishedCupSprite->GetTexture() : nullptr;
    case kSlush: return GameData::FinishedSlushSprite;
    case kFill: return GameData::SlushImage;
    case kToppings: return GameData::FinishedToppingsSprite;
    default: return nullptr;
  }
}


Json ColorJson(const eng::Color& c) { return Json::array({c.r, c.g, c.b, c.a}); }

// A record's field, checked; `why` says what was wrong with the first bad one.
struct Reader {
  const Json& root;
  std::string why;

  const Json* Field(const char* key) {
    if (!why.empty()) return nullptr;
    auto it = root.find(key);
    if (it == root.end()) {
      why = std::string("\"") + key + "\" is missing";
      return nullptr;
    }
    return &*it;
  }
  void Bad(const char* key, const std::string& what) {
    if (why.empty()) why = std::string("\"") + key + "\" " + what;
  }
  int32_t Int(const char* key, int64_t lo, int64_t hi) {
    const Json* v = Field(key);
    if (!v) return 0;
    if (!v->is_number_integer() || v->get<int64_t>() < lo || v->get<int64_t>() > hi) {
      Bad(key, "is not a whole number in " + std::to_string(lo) + ".." + std::to_string(hi));
      return 0;
    }
    return static_cast<int32_t>(v->get<int64_t>());
  }
  bool Bool(const char* key) {
    const Json* v = Field(key);
    if (!v) return false;
    if (!v->is_boolean()) Bad(key, "is not true or false");
    return v->is_boolean() && v->get<bool>();
  }
  // n finite numbers, each within lo..hi.
  std::array<float, 4> Floats(const char* key, size_t n, float lo, float hi) {
    std::array<float, 4> out{};
    const Json* v = Field(key);
    if (!v) return out;
    if (!v->is_array() || v->size() != n) {
      Bad(key, "is not a list of " + std::to_string(n) + " numbers");
      return out;
    }
    for (size_t i = 0; i < n; ++i) {
      const Json& e = (*v)[i];
      const double d = e.is_number() ? e.get<double>() : NAN;
      if (!std::isfinite(d) || d < lo || d > hi) {
        Bad(key, "holds a value that is not a number in range");
        return out;
      }
      out[i] = static_cast<float>(d);
    }
    return out;
  }
  eng::Color Colour(const char* key) {
    auto f = Floats(key, 4, 0.0f, 1.0f);
    return {f[0], f[1], f[2], f[3]};
  }
};

// "cup-12.png" for slot cup: the only names a record may give a picture.
bool IsPictureName(const std::string& name, Slot s) {
  const std::string prefix = std::string(kSlotNames[s]) + "-";
  if (!name.starts_with(prefix) || !name.ends_with(".png")) return false;
  const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - 4);
  if (digits.empty() || digits.size() > 18) return false;
  for (char c : digits)
    if (c < '0' || c > '9') return false;
  return true;
}

// The picture at `path`, whole, or nullptr and why not (nothing logged).
eng::TexturePtr ReadPicture(const std::string& path, std::string& why) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    why = "is missing";
    return nullptr;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  uint32_t w = 0, h = 0;
  if (!eng::PngSize(bytes, w, h)) {
    why = "is not a PNG";
    return nullptr;
  }
  // A whole PNG ends with its IEND chunk: length 0, "IEND", CRC.
  if (bytes.size() < 12 || std::memcmp(bytes.data() + bytes.size() - 8, "IEND", 4) != 0) {
    why = "is cut off";
    return nullptr;
  }
  if (w > PlayThroughSave::kMaxPictureSide || h > PlayThroughSave::kMaxPictureSide) {
    why = "is " + std::to_string(w) + " x " + std::to_string(h) + ", too large";
    return nullptr;
  }
  eng::TexturePtr t = eng::DecodePng(bytes, path);
  if (!t) {
    why = "does not decode";
    return nullptr;
  }
  // Handed to the renderer now, so its Version() is the one a later save
  // compares against.
  t->Apply();
  return t;
}

// Removes what lies in `dir` besides the files in `keep`.
void RemoveOthers(const std::string& dir, const std::set<std::string>& keep) {
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (keep.count(name)) continue;
    std::error_code rm;
    fs::remove_all(it->path(), rm);
  }
}

void ForgetWritten() {
  for (Written& w : g_written) w = {};
}

// The record could not be resumed: its text and its directory go aside,
// the key goes, one line says why and where.
void MoveAside(const std::string& text, const std::string& why) {
  const std::string dir = PlayThroughSave::Directory();
  const std::string base = dir + ".corrupt-" + eng::UtcStamp();
  std::string target = base;
  std::error_code ec;
  for (int i = 1; fs::exists(target, ec) && i < 10000; ++i) target = base + "-" + std::to_string(i);
  bool moved = false;
  if (fs::exists(dir, ec)) {
    fs::rename(dir, target, ec);
    moved = !ec;
  }
  if (!moved) moved = eng::EnsureDirectory(target);
  if (moved) {
    moved = eng::WriteFileAtomically(target + "/record.json",
                                     std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  }
  eng::Prefs().DeleteKey(keys::kPlayThrough);
  eng::Prefs().Flush();
  ForgetWritten();
  if (moved) {
    LOG_ERROR("play-through: the saved cup in progress cannot be continued: " << why << "; moved aside to " << target
                                                                             << " and starting without it");
  } else {
    LOG_ERROR("play-through: the saved cup in progress cannot be continued: "
              << why << "; moving it aside to " << target << " failed, so it is dropped; starting without it");
  }
}

}  // namespace

bool PlayThroughSave::IsGameplayScene(std::string_view scene) {
  for (const char* s : kScenes)
    if (scene == s) return true;
  return false;
}

std::string PlayThroughSave::Directory() {
  const std::string root = StoreDirectory();
  return root.empty() ? std::string() : root + "/" + kDirName;
}

bool PlayThroughSave::Save(const std::string& scene) {
  if (g_finished || !IsGameplayScene(scene)) return false;
  const std::string dir = Directory();
  if (dir.empty()) return false;
  if (g_generation < 0) {
    // Carry on from the record's generation, so this run's names never
    // reuse one the record on disk gives.
    g_generation = 0;
    Json old = Json::parse(eng::Prefs().GetString(keys::kPlayThrough, "{}"), nullptr, false);
    if (old.is_object() && old.contains("generation") && old["generation"].is_number_integer())
      g_generation = std::max<int64_t>(0, old["generation"].get<int64_t>());
  }
  const int64_t generation = ++g_generation;

  Json pictures = Json::object();
  std::set<std::string> keep;
  // The cup scene makes a new cup; whatever GameData still holds is older.
  if (scene != kScenes[0]) {
    bool dirReady = false;
    for (int s = 0; s < kSlotCount; ++s) {
      eng::TexturePtr t = SlotTexture(static_cast<Slot>(s));
      if (!t || g_stale[s].lock() == t) continue;
      Written& w = g_written[s];
      const bool unchanged = w.texture.lock() == t && w.version == t->Version() && t->ChangedRows().Empty() &&
                             !w.file.empty() && fs::exists(dir + "/" + w.file);
      if (!unchanged) {
        if (!dirReady && !(dirReady = eng::EnsureDirectory(dir))) return false;  // it wrote the line
        const std::string file = std::string(kSlotNames[s]) + "-" + std::to_string(generation) + ".png";
        if (!eng::SavePng(*t, dir + "/" + file)) {
          // SavePng said why in its own error line.
          LOG_WARNING("play-through: the " << kSlotNames[s] << " picture was not written; the cup in progress"
                                                                " saved before is kept");
          return false;
        }
        w = {t, t->Version(), file};
      }
      pictures[kSlotNames[s]] = w.file;
      keep.insert(w.file);
    }
  }

  Json r = {{"version", kVersion},
            {"scene", scene},
            {"generation", generation},
            {"bFillFlavor", GameData::bFillFlavor},
            {"selectedFlavor", GameData::selectedFlavor},
            {"selectedMold", GameData::selectedMold},
            {"selectedFlavorColor", ColorJson(GameData::selectedFlavorColor)},
            {"SlushFillQuantity", GameData::SlushFillQuantity},
            {"SlushLastUsedColor", ColorJson(GameData::SlushLastUsedColor)},
            {"strawImgSize", Json::array({GameData::strawImgSize.x, GameData::strawImgSize.y})},
            {"strawImgPos", Json::array({GameData::strawImgPos.x, GameData::strawImgPos.y, GameData::strawImgPos.z})},
            {"strawImgIndex", GameData::strawImgIndex},
            {"pictures", pictures}};
  eng::Prefs().SetString(keys::kPlayThrough, r.dump());
  if (!eng::Prefs().Flush()) return false;  // the store wrote the line; its old file holds the old record
  // Committed: what the record does not name is a leftover.
  std::error_code ec;
  if (fs::exists(dir, ec)) RemoveOthers(dir, keep);
  return true;
}

std::optional<PlayThroughSave::Saved> PlayThroughSave::Load() {
  const std::string dir = Directory();
  if (dir.empty()) return std::nullopt;
  std::error_code ec;
  if (!eng::Prefs().HasKey(keys::kPlayThrough)) {
    // A drop cut short between the key and the pictures.
    if (fs::exists(dir, ec)) fs::remove_all(dir, ec);
    ForgetWritten();
    return std::nullopt;
  }
  const std::string text = eng::Prefs().GetString(keys::kPlayThrough);
  Json root = Json::parse(text, nullptr, false);
  if (root.is_discarded() || !root.is_object()) {
    MoveAside(text, "its record is not a JSON object");
    return std::nullopt;
  }
  Reader rd{root, {}};
  Saved s;
  const int32_t version = rd.Int("version", 0, INT32_MAX);
  if (rd.why.empty() && version != kVersion)
    rd.why = "its record has version " + std::to_string(version) + ", this game reads " + std::to_string(kVersion);
  if (const Json* v = rd.Field("scene")) {
    if (v->is_string() && IsGameplayScene(v->get<std::string>())) s.scene = v->get<std::string>();
    else rd.Bad("scene", "is not a gameplay scene");
  }
  const int64_t generation = rd.Int("generation", 0, INT32_MAX);
  s.bFillFlavor = rd.Bool("bFillFlavor");
  s.selectedFlavor = rd.Int("selectedFlavor", -1, GameData::kContainerCount);
  if (rd.why.empty() && s.selectedFlavor == 0) rd.Bad("selectedFlavor", "is 0 (flavours are 1..10, -1 none)");
  s.selectedMold = rd.Int("selectedMold", 0, 63);
  s.selectedFlavorColor = rd.Colour("selectedFlavorColor");
  s.SlushFillQuantity = rd.Int("SlushFillQuantity", 0, 1 << 20);
  s.SlushLastUsedColor = rd.Colour("SlushLastUsedColor");
  auto size = rd.Floats("strawImgSize", 2, -1e6f, 1e6f);
  s.strawImgSize = {size[0], size[1]};
  auto pos = rd.Floats("strawImgPos", 3, -1e6f, 1e6f);
  s.strawImgPos = {pos[0], pos[1], pos[2]};
  s.strawImgIndex = rd.Int("strawImgIndex", 0, 63);

  std::set<std::string> keep;
  std::string files[kSlotCount];
  if (const Json* p = rd.Field("pictures")) {
    if (!p->is_object()) rd.Bad("pictures", "is not an object");
    for (int i = 0; rd.why.empty() && i < kSlotCount; ++i) {
      auto it = p->find(kSlotNames[i]);
      if (it == p->end()) continue;
      if (!it->is_string() || !IsPictureName(it->get<std::string>(), static_cast<Slot>(i))) {
        rd.why = std::string("its ") + kSlotNames[i] + " picture has a bad name";
        break;
      }
      files[i] = it->get<std::string>();
      std::string why;
      eng::TexturePtr t = ReadPicture(dir + "/" + files[i], why);
      if (!t) {
        rd.why = "its picture " + dir + "/" + files[i] + " " + why;
        break;
      }
      (i == kCup ? s.cup : i == kSlush ? s.slush : i == kFill ? s.fill : s.toppings) = t;
      keep.insert(files[i]);
    }
  }
  if (!rd.why.empty()) {
    if (rd.why.front() == '"') rd.why = "its record's " + rd.why;
    MoveAside(text, rd.why);
    return std::nullopt;
  }
  // What a save cut short left beside the record's own files.
  if (fs::exists(dir, ec)) RemoveOthers(dir, keep);
  g_generation = std::max(g_generation, generation);
  // The files hold these textures as decoded: a save that finds them
  // unchanged keeps the files.
  const eng::TexturePtr* loaded[kSlotCount] = {&s.cup, &s.slush, &s.fill, &s.toppings};
  for (int i = 0; i < kSlotCount; ++i) {
    g_written[i] = {};
    if (*loaded[i]) g_written[i] = {*loaded[i], (*loaded[i])->Version(), files[i]};
  }
  return s;
}

void PlayThroughSave::Apply(const Saved& s) {
  g_resumedScene = s.scene;
  GameData::bFillFlavor = s.bFillFlavor;
  GameData::selectedFlavor = s.selectedFlavor;
  GameData::selectedMold = s.selectedMold;
  GameData::selectedFlavorColor = s.selectedFlavorColor;
  GameData::SlushFillQuantity = s.SlushFillQuantity;
  GameData::SlushLastUsedColor = s.SlushLastUsedColor;
  GameData::strawImgSize = s.strawImgSize;
  GameData::strawImgPos = s.strawImgPos;
  GameData::strawImgIndex = s.strawImgIndex;
  GameData::FinishedCupSprite =
      s.cup ? eng::Sprite::Create(s.cup, {0, 0, static_cast<float>(s.cup->Width()), static_cast<float>(s.cup->Height())},
                                  {0, 0})
            : nullptr;
  GameData::FinishedSlushSprite = s.slush;
  GameData::SlushImage = s.fill;
  GameData::FinishedToppingsSprite = s.toppings;
}

void PlayThroughSave::Begin(bool newPlayThrough) {
  g_finished = false;
  g_resumedScene.clear();
  for (int s = 0; s < kSlotCount; ++s) g_stale[s] = newPlayThrough ? SlotTexture(static_cast<Slot>(s)) : nullptr;
  if (newPlayThrough) Drop();
}

bool PlayThroughSave::TakeResume(std::string_view scene) {
  if (g_resumedScene.empty() || g_resumedScene != scene) return false;
  g_resumedScene.clear();
  return true;
}

void PlayThroughSave::Finish() {
  Drop();
  g_finished = true;
}

void PlayThroughSave::Drop() {
  ForgetWritten();
  eng::Prefs().DeleteKey(keys::kPlayThrough);
  eng::Prefs().Flush();
  const std::string dir = Directory();
  std::error_code ec;
  // After the key: a drop cut short leaves pictures without a record, which
  // the next Load removes, never a record without its pictures.
  if (!dir.empty() && fs::exists(dir, ec)) fs::remove_all(dir, ec);
}

void PlayThroughSave::ResetForTests() {
  ForgetWritten();
  for (auto& w : g_stale) w.reset();
  g_resumedScene.clear();
  g_generation = -1;
  g_finished = false;
}
