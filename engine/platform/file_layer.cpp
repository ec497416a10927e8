/*
 * Turns POSIX calls into results: every operation but Exists returns 0 or an errno, saved before
 * any close that could overwrite it. The layer keeps no state, so a descriptor from OpenForWrite
 * belongs to the caller, who passes it to Write and Fsync and must hand it to Close even when a
 * step fails. For a replacement that survives a power cut, FsyncDir has to follow Rename.
 */
#include "engine/platform/file_layer.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace eng {

RealFileLayer& RealFileLayer::Instance() {
  static RealFileLayer layer;
  return layer;
}

int RealFileLayer::ReadFile(const std::string& path, std::string& out, size_t maxBytes) {
  out.clear();
  int fd;
  // O_NONBLOCK: opening a FIFO for reading does not wait for a writer; the
  // flag is dropped again for a regular file (where it means nothing anyway).
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  struct stat st;
  // Asks the open descriptor, not the path, so the file checked is the one read even if the path
  // is renamed meanwhile.
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    ::close(fd);
    return err;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return EINVAL;
  }
  if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
    ::close(fd);
    return EFBIG;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  char buf[16384];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<size_t>(n));
      if (out.size() > maxBytes) {  // grew while being read
        ::close(fd);
        out.clear();
        return EFBIG;
      }
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      int err = errno;
      ::close(fd);
      out.clear();
      return err;
    }
  }
  ::close(fd);
  return 0;
}

int RealFileLayer::OpenForWrite(const std::string& path, int& fd) {
  int r;
  do {
    // O_TRUNC empties an existing file at once, before any new byte is written.
    r = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return errno;
  fd = r;
  return 0;
}

int RealFileLayer::Write(int fd, std::string_view data) {
  const char* p = data.data();
  size_t left = data.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;  // no progress and no error: do not spin
    // After a short write of 4 bytes out of 10, the next call starts at byte 4 with 6 left.
    p += n;
    left -= static_cast<size_t>(n);
  }
  return 0;
}

int RealFileLayer::Fsync(int fd) { return ::fsync(fd) == 0 ? 0 : errno; }

// A failed close is still a closed descriptor on Linux: never retry it.
int RealFileLayer::Close(int fd) { return ::close(fd) == 0 ? 0 : errno; }

int RealFileLayer::Rename(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int RealFileLayer::FsyncDir(const std::string& dir) {
  int fd;
  do {
    fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  int err = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  return err == EINVAL ? 0 : err;
}

int RealFileLayer::Remove(const std::string& path) {
  return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

bool RealFileLayer::Exists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a dangling link counts as existing; any failure, not just
  // ENOENT, gives false.
  return ::lstat(path.c_str(), &st) == 0;
}

int RealFileLayer::ListDir(const std::string& dir, std::vector<std::string>& names) {
  names.clear();
  DIR* d = ::opendir(dir.c_str());
  if (!d) return errno;
  errno = 0;
  while (dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
      names.emplace_back(e->d_name);
    }
    // readdir returns null both at the end and on an error, and emplace_back may disturb errno, so
    // it is cleared before each call. After an error, names keeps the entries read so far.
    errno = 0;
  }
  int err = errno;
  ::closedir(d);
  return err;
}

}  // namespace eng
