/*
 * Gives tests a readable stream over bytes in memory and the allocator's real block size, each in
 * a Windows or a POSIX form chosen at compile time.
 */
#include "Portable.h"

#include <malloc.h>

#include <cstdlib>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace zevatest {

#if defined(_WIN32)

FILE* memoryStream(void* data, std::size_t n) {
  wchar_t dir[MAX_PATH + 1], name[MAX_PATH + 1];
  if (GetTempPathW(MAX_PATH, dir) == 0 || GetTempFileNameW(dir, L"zms", 0, name) == 0) return nullptr;
  // "D": the file is removed when the stream is closed.
  FILE* f = _wfopen(name, L"w+bD");
  if (!f) return nullptr;
  // The rewind lets the first read start at byte 0; with n of 0 the write is skipped and the
  // stream is empty.
  if ((n > 0 && std::fwrite(data, 1, n, f) != n) || std::fflush(f) != 0 || std::fseek(f, 0, SEEK_SET) != 0) {
    std::fclose(f);
    return nullptr;
  }
  return f;
}

// _msize does not accept null, while malloc_usable_size returns 0 for it; the test makes both
// forms agree.
std::size_t usableSize(void* p) { return p ? _msize(p) : 0; }

#else

FILE* memoryStream(void* data, std::size_t n) { return fmemopen(data, n, "rb"); }

std::size_t usableSize(void* p) { return malloc_usable_size(p); }

#endif

}  // namespace zevatest
