// PNG encoding with libpng and crash-safe file writes.
#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstring>

#include "engine/core/log.h"
#include "engine/render/png.h"

namespace eng {

namespace {
// Encodes RGBA pixels to PNG in memory and replaces files on disk in one step. SavePng joins the
// two halves: EncodePng brings a texture to RGBA rows, EncodePngRgba checks the sizes and builds
// row pointers, and EncodeRows drives libpng, whose output and error text both land in one Sink
// owned by the caller. The encode finishes in memory before WriteFileAtomically touches the disk,
// so a failed encode leaves the existing file alone.
struct Sink {
  std::vector<uint8_t>* out;
  char error[200];
};

void WriteToVector(png_structp png, png_bytep data, png_size_t n) {
  auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
  sink->out->insert(sink->out->end(), data, data + n);
}
void NoFlush(png_structp) {}
void OnPngError(png_structp png, png_const_charp msg) {
  auto* sink = static_cast<Sink*>(png_get_error_ptr(png));
  // Copied before the jump, cut to 199 characters plus the terminator, because msg may point into
  // a stack frame that the jump discards.
  std::snprintf(sink->error, sizeof sink->error, "%s", msg);
  // libpng does not allow an error handler to return; this lands at the setjmp in EncodeRows.
  png_longjmp(png, 1);
}
void OnPngWarning(png_structp, png_const_charp) {}

int FilterFlags(PngOptions::Filter f) {
  switch (f) {
    case PngOptions::Filter::None: return PNG_FILTER_NONE;
    case PngOptions::Filter::Sub: return PNG_FILTER_SUB;
    case PngOptions::Filter::Up: return PNG_FILTER_UP;
    case PngOptions::Filter::Paeth: return PNG_FILTER_PAETH;
    case PngOptions::Filter::Adaptive: return PNG_ALL_FILTERS;
  }
  return PNG_FILTER_SUB;
}

// Only trivially destructible locals live in this frame: libpng reports
// errors by longjmp, which must not skip C++ destructors.
bool EncodeRows(png_bytep const* rows, int width, int height, const PngOptions& options, Sink& sink) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, OnPngError, OnPngWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  // setjmp gives 0 on the first pass; a later libpng error comes back here with 1, and both
  // structs are freed. A null info skips setjmp altogether.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  png_set_write_fn(png, &sink, WriteToVector, NoFlush);
  // Clamped to zlib's 0..9: 12 becomes 9, and -1 becomes 0 (stored uncompressed), not zlib's
  // default level.
  png_set_compression_level(png, options.compressionLevel < 0 ? 0 : (options.compressionLevel > 9 ? 9 : options.compressionLevel));
  png_set_filter(png, PNG_FILTER_TYPE_BASE, FilterFlags(options.filter));
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  // Writes the header chunks, so the settings above must already be in place.
  png_write_info(png, info);
  png_write_image(png, const_cast<png_bytepp>(rows));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}
}  // namespace

bool EncodePngRgba(const uint8_t* topDownRgba, int width, int height, int pitch, std::vector<uint8_t>& out,
                   const PngOptions& options) {
  out.clear();
  // A pitch above width * 4 is fine: rows are found by pitch, and libpng reads just width * 4
  // bytes of each.
  if (!topDownRgba || width <= 0 || height <= 0 || pitch < width * 4) {
    LOG_ERROR("PNG encode: bad picture " << width << "x" << height << " pitch " << pitch);
    return false;
  }
  std::vector<png_bytep> rows(height);
  for (int r = 0; r < height; ++r) rows[r] = const_cast<png_bytep>(topDownRgba + static_cast<size_t>(r) * pitch);
  // Flat art with level 1 compresses to well under a byte a pixel; reserving
  // that up front saves most regrowth copies.
  out.reserve(static_cast<size_t>(width) * height / 2 + 1024);
  // The error text starts empty, which is how the log line below tells a libpng message from a
  // failure that left none.
  Sink sink{&out, {0}};
  if (!EncodeRows(rows.data(), width, height, options, sink)) {
    LOG_ERROR("PNG encode " << width << "x" << height << " failed: " << (sink.error[0] ? sink.error : "out of memory"));
    // Rows encoded before the error are already in out; the caller must not see a partial PNG.
    out.clear();
    return false;
  }
  return true;
}

bool EncodePng(const Texture& texture, std::vector<uint8_t>& out, const PngOptions& options) {
  if (texture.Format() == TextureFormat::Alpha8) {
    // Saved as the white RGBA it reads as, rows top first.
    const int w = texture.Width(), h = texture.Height();
    // Filling with 255 makes the colour white, so the loop sets just each fourth byte: with w =
    // 10, row 2, x = 3 that is (20 + 3) * 4 + 3 = 95.
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4, 255);
    for (int r = 0; r < h; ++r) {
      const uint8_t* alpha = texture.TopDownBytes() + static_cast<size_t>(r) * w;
      for (int x = 0; x < w; ++x) rgba[(static_cast<size_t>(r) * w + x) * 4 + 3] = alpha[x];
    }
    return EncodePngRgba(rgba.data(), w, h, w * 4, out, options);
  }
  return EncodePngRgba(texture.TopDownBytes(), texture.Width(), texture.Height(), texture.Width() * 4, out, options);
}

bool WriteFileAtomically(const std::string& path, std::span<const uint8_t> bytes) {
  std::string dir = ".";
  // "out/a.png" gives "out", "/a.png" gives "/", and a bare "a.png" keeps ".".
  if (size_t slash = path.rfind('/'); slash != std::string::npos) dir = slash == 0 ? "/" : path.substr(0, slash);
  const std::string tmp = path + ".tmp" + std::to_string(::getpid());
  // The error code comes in by value because close and unlink may change errno; fd is -1 when
  // nothing is left to close.
  auto fail = [&](const char* step, int err, int fd) {
    LOG_ERROR("Saving " << path << ": " << step << " failed (" << std::strerror(err) << "); old file kept");
    if (fd >= 0) ::close(fd);
    ::unlink(tmp.c_str());
    return false;
  };
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail("create", errno, -1);
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("write", errno, fd);
    }
    // write may accept fewer bytes than asked, so the loop goes on from done.
    done += static_cast<size_t>(n);
  }
  // The data must be on disk before the rename, or a crash could leave the new name on incomplete
  // contents.
  if (::fsync(fd) != 0) return fail("fsync", errno, fd);
  if (::close(fd) != 0) return fail("close", errno, -1);
  if (::rename(tmp.c_str(), path.c_str()) != 0) return fail("rename", errno, -1);
  // The rename is durable only once the directory entry is on disk; a file
  // system that cannot sync directories (EINVAL) has nothing more to do.
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    // Just a warning: the rename has already put the new file in place.
    if (::fsync(dfd) != 0 && errno != EINVAL) LOG_WARNING("Saving " << path << ": directory fsync failed (" << std::strerror(errno) << ")");
    ::close(dfd);
  }
  return true;
}

bool SavePng(const Texture& texture, const std::string& path, const PngOptions& options) {
  std::vector<uint8_t> bytes;
  if (!EncodePng(texture, bytes, options)) return false;
  return WriteFileAtomically(path, bytes);
}

}  // namespace eng
