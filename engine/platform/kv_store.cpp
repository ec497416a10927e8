#include "engine/platform/kv_store.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <new>
#include <nlohmann/json.hpp>
#include <utility>

#include "engine/core/log.h"
#include "engine/platform/data_dir.h"

namespace eng {
namespace {

using Json = nlohmann::json;

constexpr std::string_view kFileName = "prefs.json";
// The store holds a few short keys (well under 1 KB); a file past this is
// not ours to parse.
constexpr size_t kMaxFileBytes = 1u << 20;
// Every temp name starts with this; Load removes whatever a crash left.
constexpr std::string_view kTempPrefix = "prefs.json.tmp";

std::string ErrnoText(int err) { return std::strerror(err); }


// A value as the error line shows it, cut short so one line stays one line.
// Containers are named, not dumped: the serializer recurses, and a hostile
// file nested 100k deep would overflow the stack.
std::string Preview(const Json& v) {
  if (v.is_structured()) return std::string("an ") + v.type_name();
  std::string s = v.dump(-1, ' ', false, Json::error_handler_t::replace);
  if (s.size() > 40) s = s.substr(0, 37) + "...";
  return s;
}

// nlohmann's what() starts with "[json.exception.parse_error.101] " and may
// quote the raw bytes it stopped at; keep the log line printable ASCII.
std::string ParseErrorText(const Json::exception& e) {
  std::string s = e.what();
  size_t p = s.find("] ");
  if (p != std::string::npos) s.erase(0, p + 2);
  for (char& c : s) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e) c = '?';
  }
  return s;
}

// The CRC of POSIX cksum (what `cksum < prefs.json` prints first), so a
// script can match a file to the save that wrote it.
uint32_t PosixCksum(std::string_view bytes) {
  uint32_t crc = 0;
  auto step = [&crc](uint8_t b) {
    crc ^= static_cast<uint32_t>(b) << 24;
    for (int k = 0; k < 8; ++k) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  };
  for (char c : bytes) step(static_cast<uint8_t>(c));
  for (size_t n = bytes.size(); n; n >>= 8) step(static_cast<uint8_t>(n & 0xFF));
  return ~crc;
}

}  // namespace

// "20261223T152449Z": sorts by time, no characters file systems dislike.
std::string UtcStamp() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
  return buf;
}

KeyValueStore::KeyValueStore(std::string dataDir, FileLayer& fs)
    : fs_(&fs), dir_(std::move(dataDir)) {
  while (dir_.size() > 1 && dir_.back() == '/') dir_.pop_back();
  if (!dir_.empty()) {
    path_ = dir_ == "/" ? "/" : dir_ + "/";
    path_ += kFileName;
  }
}

KeyValueStore::~KeyValueStore() {
  if (dirty_) Flush();
}

// [SECTION] Reading the file

bool KeyValueStore::Load() {
  values_.clear();
  dirty_ = false;
  writesBlocked_ = false;
  if (path_.empty()) return true;

  RemoveLeftoverTemps();

  std::string text;
  int err = fs_->ReadFile(path_, text, kMaxFileBytes);
  if (err == ENOENT) return true;
  if (err == EFBIG) {
    // Parsing takes many times a file's size in memory: a huge one would end
    // the process before it could be moved aside, at every start.
    MoveAside("is over " + std::to_string(kMaxFileBytes >> 20) + " MB, far more than any store this game writes; not read");
    return false;
  }
  if (err == EINVAL) {
    MoveAside("is not a regular file");
    return false;
  }
  if (err != 0) {
    MoveAside("cannot be read (" + ErrnoText(err) + ")");
    return false;
  }

  Json root;
  try {
    root = Json::parse(text);
  } catch (const Json::exception& e) {
    MoveAside("is not valid JSON (" + ParseErrorText(e) + ")");
    return false;
  } catch (const std::bad_alloc&) {
    text.clear();
    text.shrink_to_fit();
    MoveAside("is too large to parse (out of memory)");
    return false;
  }
  if (!root.is_object()) {
    MoveAside(std::string("holds a JSON ") + root.type_name() + ", not an object");
    return false;
  }

  // A stray value is one bad key, not a bad file: skip it and keep the rest.
  for (const auto& [key, v] : root.items()) {
    if (v.is_string()) {
      values_.emplace(key, v.get<std::string>());
    } else if (v.is_number_unsigned() && v.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT_MAX)) {
      values_.emplace(key, static_cast<int>(v.get<std::uint64_t>()));
    } else if (v.is_number_integer() && !v.is_number_unsigned() && v.get<std::int64_t>() >= INT_MIN &&
               v.get<std::int64_t>() <= INT_MAX) {
      values_.emplace(key, static_cast<int>(v.get<std::int64_t>()));
    } else {
      LOG_ERROR("prefs: " << path_ << ": key \"" << key << "\" holds " << Preview(v)
                          << ", which is neither an int nor a text; key skipped");
    }
  }
  return true;
}

bool KeyValueStore::MoveAside(const std::string& reason) {
  const std::string base = path_ + ".corrupt-" + UtcStamp();
  std::string target = base;
  for (int i = 1; fs_->Exists(target) && i < 10000; ++i) target = base + "-" + std::to_string(i);

  int err = fs_->Exists(target) ? EEXIST : fs_->Rename(path_, target);
  if (err != 0) {
    // Writing now would destroy the only copy of whatever the file holds.
    writesBlocked_ = true;
    LOG_ERROR("prefs: " << path_ << " " << reason << "; moving it aside to " << target
                        << " failed (" << ErrnoText(err)
                        << "), so it is left untouched: starting with defaults and saving nothing this run");
    return false;
  }
  // Best effort: if the move is lost to a power cut, the next Load finds the
  // bad file again and moves it again.
  fs_->FsyncDir(dir_);
  LOG_ERROR("prefs: " << path_ << " " << reason << "; moved it aside to " << target
                      << " and starting with defaults");
  return true;
}

void KeyValueStore::RemoveLeftoverTemps() {
  std::vector<std::string> names;
  if (fs_->ListDir(dir_, names) != 0) return;  // no directory yet: nothing left over
  for (const std::string& name : names) {
    if (name.starts_with(kTempPrefix)) fs_->Remove(dir_ + "/" + name);
  }
}

// [SECTION] Values

bool KeyValueStore::HasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

int KeyValueStore::GetInt(std::string_view key, int def) const {
  auto it = values_.find(key);
  if (it == values_.end()) return def;
  const int* v = std::get_if<int>(&it->second);
  return v ? *v : def;
}

std::string KeyValueStore::GetString(std::string_view key, std::string_view def) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::string(def);
  const std::string* v = std::get_if<std::string>(&it->second);
  return v ? *v : std::string(def);
}

void KeyValueStore::Set(std::string_view key, Value value) {
  auto it = values_.find(key);
  if (it == values_.end()) {
    values_.emplace(std::string(key), std::move(value));
    dirty_ = true;
  } else if (it->second != value) {
    it->second = std::move(value);
    dirty_ = true;
  }
}

void KeyValueStore::SetInt(std::string_view key, int value) { Set(key, Value(value)); }

void KeyValueStore::SetString(std::string_view key, std::string_view value) {
  Set(key, Value(std::string(value)));
}

void KeyValueStore::DeleteKey(std::string_view key) {
  auto it = values_.find(key);
  if (it == values_.end()) return;
  values_.erase(it);
  dirty_ = true;
}

void KeyValueStore::DeleteAll() {
  if (values_.empty()) return;
  values_.clear();
  dirty_ = true;
}

// [SECTION] Writing the file

bool KeyValueStore::Flush() {
  if (!dirty_) return true;
  if (path_.empty()) {
    dirty_ = false;
    return true;
  }
  if (writesBlocked_) return false;  // Load already said why, once

  Json root = Json::object();
  for (const auto& entry : values_) {
    std::visit([&](const auto& x) { root[entry.first] = x; }, entry.second);
  }
  const std::string text = root.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
  // Debug lines (--verbose) let a crash test tell which saves completed: the
  // file found after a kill must be the last completed one or a later one.
  const uint32_t sum = PosixCksum(text);
  LOG_DEBUG("prefs: saving " << path_ << " cksum=" << sum);

  // The pid keeps two processes on one data directory from writing into the
  // same temp file; either rename still replaces the file whole.
  const std::string tmp = path_ + ".tmp-" + std::to_string(::getpid());

  std::string failedStep;
  int err = 0;
  int fd = -1;
  if ((err = fs_->OpenForWrite(tmp, fd)) != 0) {
    failedStep = "creating " + tmp;
  } else {
    if ((err = fs_->Write(fd, text)) != 0) {
      failedStep = "writing " + tmp;
    } else if ((err = fs_->Fsync(fd)) != 0) {
      failedStep = "fsync of " + tmp;
    }
    // Close even after a failure; a close error alone also fails the save
    // (on some file systems it is where a deferred write error shows up).
    int closeErr = fs_->Close(fd);
    if (failedStep.empty() && closeErr != 0) {
      err = closeErr;
      failedStep = "closing " + tmp;
    }
    if (failedStep.empty() && (err = fs_->Rename(tmp, path_)) != 0) {
      failedStep = "renaming " + tmp + " over it";
    }
    if (!failedStep.empty()) {
      int rmErr = fs_->Remove(tmp);
      if (rmErr != 0 && rmErr != ENOENT) {
        failedStep += " (and removing the temp file: " + ErrnoText(rmErr) + ")";
      }
    }
  }
  if (!failedStep.empty()) {
    LOG_ERROR("prefs: cannot save " << path_ << ": " << failedStep << " failed: " << ErrnoText(err)
                                    << "; the old file is kept and the save will be retried");
    return false;
  }

  // The rename is done; only the directory entry may still be in the cache.
  if ((err = fs_->FsyncDir(dir_)) != 0) {
    LOG_ERROR("prefs: cannot save " << path_ << ": fsync of directory " << dir_ << " failed: "
                                    << ErrnoText(err)
                                    << "; the new file is in place but may not survive a power loss,"
                                       " the save will be retried");
    return false;
  }
  LOG_DEBUG("prefs: saved " << path_ << " cksum=" << sum);
  dirty_ = false;
  SyncDataDir();  // a browser keeps the file only once it is copied out (data_dir.h)
  return true;
}

// [SECTION] The process-wide store

namespace {
// Function-local statics: built on first use (after the log's globals), so
// the installed store is destroyed, and flushed, before the log goes away.
std::unique_ptr<KeyValueStore>& CurrentPrefs() {
  static std::unique_ptr<KeyValueStore> current;
  return current;
}
KeyValueStore& MemoryPrefs() {
  static KeyValueStore memory{std::string()};
  return memory;
}
}  // namespace

KeyValueStore& Prefs() {
  auto& current = CurrentPrefs();
  return current ? *current : MemoryPrefs();
}

std::unique_ptr<KeyValueStore> SetPrefs(std::unique_ptr<KeyValueStore> store) {
  std::swap(CurrentPrefs(), store);
  return store;
}

}  // namespace eng
