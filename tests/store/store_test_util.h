#pragma once
// Shared helpers of the key-value store tests: a fresh temp directory per
// test, raw file access that bypasses the store, and a file layer that records
// every call and fails the ones a test names.
#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "engine/platform/file_layer.h"

namespace store_test {

// mkdtemp under /tmp; removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/store-test-XXXXXX";
    if (::mkdtemp(tmpl)) path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline bool FileExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Sorted entry names of a directory.
inline std::vector<std::string> ListNames(const std::string& dir) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    names.insert(e.path().filename().string());
  }
  return {names.begin(), names.end()};
}

inline std::vector<std::string> TempFiles(const std::string& dir) {
  std::vector<std::string> out;
  for (const std::string& n : ListNames(dir)) {
    if (n.starts_with("prefs.json.tmp")) out.push_back(n);
  }
  return out;
}

enum class Op { Read, Open, Write, Fsync, Close, Rename, FsyncDir, Remove, Exists, ListDir };

inline const char* OpName(Op op) {
  switch (op) {
    case Op::Read: return "read";
    case Op::Open: return "open";
    case Op::Write: return "write";
    case Op::Fsync: return "fsync";
    case Op::Close: return "close";
    case Op::Rename: return "rename";
    case Op::FsyncDir: return "fsyncdir";
    case Op::Remove: return "remove";
    case Op::Exists: return "exists";
    case Op::ListDir: return "listdir";
  }
  return "?";
}

// Real POSIX calls, except that every op in `fail` returns `failErrno`
// instead. A failing write first writes half the data (a disk filling up
// mid-file); a failing close still closes (as Linux does).
class FaultyFileLayer : public eng::RealFileLayer {
 public:
  std::set<Op> fail;
  int failErrno = EIO;
  // One entry per call: "open <path>", "write", "rename <from> <to>", ...
  std::vector<std::string> calls;

  int ReadFile(const std::string& path, std::string& out, size_t maxBytes = kNoLimit) override {
    calls.push_back("read " + path);
    if (fail.count(Op::Read)) return failErrno;
    return RealFileLayer::ReadFile(path, out, maxBytes);
  }
  int OpenForWrite(const std::string& path, int& fd) override {
    calls.push_back("open " + path);
    if (fail.count(Op::Open)) return failErrno;
    return RealFileLayer::OpenForWrite(path, fd);
  }
  int Write(int fd, std::string_view data) override {
    calls.push_back("write");
    if (fail.count(Op::Write)) {
      RealFileLayer::Write(fd, data.substr(0, data.size() / 2));
      return failErrno;
    }
    return RealFileLayer::Write(fd, data);
  }
  int Fsync(int fd) override {
    calls.push_back("fsync");
    if (fail.count(Op::Fsync)) return failErrno;
    return RealFileLayer::Fsync(fd);
  }
  int Close(int fd) override {
    calls.push_back("close");
    int err = RealFileLayer::Close(fd);
    return fail.count(Op::Close) ? failErrno : err;
  }
  int Rename(const std::string& from, const std::string& to) override {
    calls.push_back("rename " + from + " " + to);
    if (fail.count(Op::Rename)) return failErrno;
    return RealFileLayer::Rename(from, to);
  }
  int FsyncDir(const std::string& dir) override {
    calls.push_back("fsyncdir " + dir);
    if (fail.count(Op::FsyncDir)) return failErrno;
    return RealFileLayer::FsyncDir(dir);
  }
  int Remove(const std::string& path) override {
    calls.push_back("remove " + path);
    if (fail.count(Op::Remove)) return failErrno;
    return RealFileLayer::Remove(path);
  }
  bool Exists(const std::string& path) override {
    calls.push_back("exists " + path);
    return RealFileLayer::Exists(path);
  }
  int ListDir(const std::string& dir, std::vector<std::string>& names) override {
    calls.push_back("listdir " + dir);
    if (fail.count(Op::ListDir)) return failErrno;
    return RealFileLayer::ListDir(dir, names);
  }
};

}  // namespace store_test
