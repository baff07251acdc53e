// Always-on checks of caller preconditions (an index past a table, a null buffer).
// Never used for data read from a file: damaged input takes the failure result instead.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace zeva {
namespace detail {
[[noreturn]] inline void assertFailed(const char* cond, const char* file, int line) {
  std::fprintf(stderr, "zeva: assertion failed: %s (%s:%d)\n", cond, file, line);
  std::fflush(stderr);
  std::abort();
}
}  // namespace detail
}  // namespace zeva

#define ZEVA_ASSERT(cond) ((cond) ? static_cast<void>(0) : ::zeva::detail::assertFailed(#cond, __FILE__, __LINE__))
