#pragma once
// The file operations the key-value store is built from, behind one seam so
// tests can make any single step fail (a full disk during write, an fsync that
// reports EIO, a rename refused) and check that nothing stored is lost.
//
// Every call returns 0 on success or the errno value of the failure; none
// throws. Paths are plain byte strings as the OS takes them.
#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

class FileLayer {
 public:
  virtual ~FileLayer() = default;

  static constexpr size_t kNoLimit = std::numeric_limits<size_t>::max();
  // Whole file into `out`. ENOENT means the file does not exist. Only a
  // regular file is read: anything else (a FIFO, whose open would wait for
  // a writer for good; a device; a directory) gives EINVAL, and a file over
  // `maxBytes` gives EFBIG, both without reading a byte.
  virtual int ReadFile(const std::string& path, std::string& out, size_t maxBytes = kNoLimit) = 0;
  // Creates or truncates `path` for writing (mode 0644); `fd` is set on success.
  virtual int OpenForWrite(const std::string& path, int& fd) = 0;
  // Writes all of `data`, resuming after short writes and EINTR.
  virtual int Write(int fd, std::string_view data) = 0;
  // Forces the file's data and size to stable storage.
  virtual int Fsync(int fd) = 0;
  virtual int Close(int fd) = 0;
  // Atomic replace of `to` by `from` (both in one directory).
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  // Forces the directory's entries (a rename's effect) to stable storage.
  virtual int FsyncDir(const std::string& dir) = 0;
  virtual int Remove(const std::string& path) = 0;
  // True when something (file, directory, link) exists at `path`.
  virtual bool Exists(const std::string& path) = 0;
  // Names of the entries of `dir`, without "." and "..".
  virtual int ListDir(const std::string& dir, std::vector<std::string>& names) = 0;
};

// POSIX calls, nothing more. Public so a test layer can derive from it and
// fail only the step it wants.
class RealFileLayer : public FileLayer {
 public:
  // The one shared instance; it has no state.
  static RealFileLayer& Instance();

  int ReadFile(const std::string& path, std::string& out, size_t maxBytes = kNoLimit) override;
  int OpenForWrite(const std::string& path, int& fd) override;
  int Write(int fd, std::string_view data) override;
  int Fsync(int fd) override;
  int Close(int fd) override;
  int Rename(const std::string& from, const std::string& to) override;
  // EINVAL (a file system that cannot sync directories) counts as success.
  int FsyncDir(const std::string& dir) override;
  int Remove(const std::string& path) override;
  bool Exists(const std::string& path) override;
  int ListDir(const std::string& dir, std::vector<std::string>& names) override;
};

}  // namespace eng
