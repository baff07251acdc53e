// File access with 64-bit positions: exact reads and writes through stdio, positioned reads
// through the descriptor, positions and sizes. Besides these, the chunk walker reads windows
// of chunk headers itself (detail/ChunkWalker.cpp, pread or fread), and the layout definition
// files are text read line by line (layout/LayoutFiles.cpp). A read that fails for a reason
// other than the end of the file notes the errno against the FILE (detail/IOError.h); an
// interrupted read is retried.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <cerrno>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include "detail/Endian.h"
#include "detail/IOError.h"

namespace zeva {
namespace detail {

// Reads exactly n bytes; false on a short read.
inline bool readExact(FILE* f, void* out, std::size_t n) {
  if (n == 0) return true;
  if (!f || !out) return false;
  char* p = static_cast<char*>(out);
  for (;;) {
    const std::size_t r = std::fread(p, 1, n, f);
    if (r == n) return true;
    p += r;
    n -= r;
    if (!std::ferror(f)) return false;  // the end of the file
    const int err = errno;
    std::clearerr(f);
    if (err != EINTR) {
      noteIOError(f, err);
      return false;
    }
  }
}

// Writes exactly n bytes; false on a short write.
inline bool writeExact(FILE* f, const void* data, std::size_t n) {
  if (n == 0) return true;
  if (!f || !data) return false;
  return std::fwrite(data, 1, n, f) == n;
}

inline bool seekTo(FILE* f, std::uint64_t pos) {
  if (!f || pos > static_cast<std::uint64_t>(INT64_MAX)) return false;
  if (fseeko(f, static_cast<off_t>(pos), SEEK_SET) == 0) return true;
  noteIOError(f, errno);
  return false;
}

inline bool seekBy(FILE* f, std::int64_t delta) {
  if (!f) return false;
  if (fseeko(f, static_cast<off_t>(delta), SEEK_CUR) == 0) return true;
  noteIOError(f, errno);
  return false;
}

// Current position, or UINT64_MAX when it cannot be told.
inline std::uint64_t tellPos(FILE* f) {
  if (!f) return UINT64_MAX;
  off_t p = ftello(f);
  if (p < 0) noteIOError(f, errno);
  return p < 0 ? UINT64_MAX : static_cast<std::uint64_t>(p);
}

// Size of the file in bytes, keeping the current position; UINT64_MAX when unknown.
inline std::uint64_t fileSize(FILE* f) {
  if (!f) return UINT64_MAX;
  // With nothing waiting to be written, the descriptor tells the size without a seek (a seek
  // back would drop and refill the stdio buffer).
  const int fd = fileno(f);
  struct stat st;
  if (fd >= 0 && __fpending(f) == 0) {
    if (fstat(fd, &st) != 0) {
      noteIOError(f, errno);
      return UINT64_MAX;
    }
    if (S_ISREG(st.st_mode)) return static_cast<std::uint64_t>(st.st_size);
  }
  off_t here = ftello(f);
  if (here < 0 || fseeko(f, 0, SEEK_END) != 0) {
    noteIOError(f, errno);
    return UINT64_MAX;
  }
  off_t size = ftello(f);
  if (size < 0) noteIOError(f, errno);
  if (fseeko(f, here, SEEK_SET) != 0) noteIOError(f, errno);
  return size < 0 ? UINT64_MAX : static_cast<std::uint64_t>(size);
}

// Bytes between the current position and the end of the file (0 when unknown).
inline std::uint64_t bytesLeft(FILE* f) {
  std::uint64_t size = fileSize(f), here = tellPos(f);
  if (size == UINT64_MAX || here == UINT64_MAX || here > size) return 0;
  return size - here;
}

// Reads n bytes into a vector, checking first that the file holds them, so that a size
// read from the file never sizes an allocation larger than the file.
inline bool readBlock(FILE* f, std::uint64_t n, std::vector<unsigned char>& out) {
  out.clear();
  if (n > bytesLeft(f)) return false;
  out.resize(static_cast<std::size_t>(n));
  return readExact(f, out.data(), out.size());
}

// Reads exactly n bytes at file position pos of descriptor fd into out; false on a short read,
// with errno 0 when the file ended and the reason when the read failed.
inline bool readAtFd(int fd, std::uint64_t pos, void* out, std::size_t n) {
  if (n == 0) return true;
  if (fd < 0 || !out || pos > static_cast<std::uint64_t>(INT64_MAX)) {
    errno = 0;
    return false;
  }
  char* p = static_cast<char*>(out);
  while (n > 0) {
    const ssize_t r = pread(fd, p, n, static_cast<off_t>(pos));
    if (r < 0 && errno == EINTR) continue;
    if (r == 0) errno = 0;
    if (r <= 0) return false;
    p += r;
    pos += static_cast<std::uint64_t>(r);
    n -= static_cast<std::size_t>(r);
  }
  return true;
}

// Reads exactly n bytes at file position pos straight into out, past the stdio buffer:
// payloads go from the page cache into the destination in one copy, with one system call and
// no seek. What a writable stream still holds is written out first; a FILE without a
// descriptor is read through stdio. The stdio position is left alone (every reader seeks or
// reads at a position of its own). False on a short read.
inline bool readAt(FILE* f, std::uint64_t pos, void* out, std::size_t n) {
  if (n == 0) return true;
  if (!f || !out || pos > static_cast<std::uint64_t>(INT64_MAX)) return false;
  const int fd = fileno(f);
  if (fd < 0 || (__fpending(f) != 0 && std::fflush(f) != 0)) return seekTo(f, pos) && readExact(f, out, n);
  if (readAtFd(fd, pos, out, n)) return true;
  noteIOError(f, errno);
  return false;
}

// Little-endian scalar reads straight from the file.
template <typename T>
inline bool readLE(FILE* f, T& v) {
  unsigned char b[sizeof(T)];
  if (!readExact(f, b, sizeof b)) return false;
  v = loadLE<T>(b);
  return true;
}

template <typename T>
inline bool writeLE(FILE* f, T v) {
  unsigned char b[sizeof(T)];
  storeLE(b, v);
  return writeExact(f, b, sizeof b);
}

}  // namespace detail
}  // namespace zeva
