// The library's reads and writes of open files, over the platform functions
// (detail/Platform.h, which hold every system call): a read that fails for a reason other
// than the end of the file notes the errno against the FILE (detail/IOError.h); positioned
// reads and interrupted reads are retried there. Blocks and little-endian scalars on top.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "detail/Endian.h"
#include "detail/IOError.h"
#include "detail/Platform.h"

namespace zeva {
namespace detail {

// Notes a platform call's error against f; the result passes through.
template <typename T>
inline T noted(FILE* f, int err, T result) {
  if (err != 0) noteIOError(f, err);
  return result;
}

// Reads exactly n bytes at the stdio position; false on a short read.
inline bool readExact(FILE* f, void* out, std::size_t n) {
  int err = 0;
  return noted(f, err, platform::readExact(f, out, n, &err));
}

// Writes exactly n bytes; false on a short write.
inline bool writeExact(FILE* f, const void* data, std::size_t n) { return platform::writeExact(f, data, n); }

inline bool seekTo(FILE* f, std::uint64_t pos) {
  int err = 0;
  const bool ok = platform::seekTo(f, pos, &err);
  return noted(f, err == EINVAL ? 0 : err, ok);  // a position past 2^63 is no I/O error
}

inline bool seekBy(FILE* f, std::int64_t delta) {
  int err = 0;
  return noted(f, err, platform::seekBy(f, delta, &err));
}

// Current position, or UINT64_MAX when it cannot be told.
inline std::uint64_t tellPos(FILE* f) {
  int err = 0;
  return noted(f, err, platform::tellPos(f, &err));
}

// Size of the file in bytes, keeping the current position; UINT64_MAX when unknown.
inline std::uint64_t fileSize(FILE* f) {
  int err = 0;
  return noted(f, err, platform::fileSize(f, &err));
}

// Reads exactly n bytes at file position pos straight into out, past the stdio buffer where
// the system allows it; the stdio position is left alone (every reader seeks or reads at a
// position of its own). False on a short read.
inline bool readAt(FILE* f, std::uint64_t pos, void* out, std::size_t n) {
  int err = 0;
  return noted(f, err, platform::readAt(f, pos, out, n, &err));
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
