// The library's own calendar split, the same on every system (on Windows the public name
// FileTimeToSystemTime is the system's function, which treats times before 1970 differently).
#pragma once

#include <cstdint>

#include "stream/typedefs.h"

namespace zeva {
namespace detail {

// Splits a count of 100-ns ticks since 1601-01-01 00:00:00 UTC into UTC calendar fields.
// Times before 1969-12-31 are taken as 1970-01-02 00:00:00. Returns 1 (every 64-bit count
// has a calendar date).
int splitFileTime(std::uint64_t ticks, _SYSTEMTIME* out);

// The same for a nanosecond count (one calendar tick is 100 ns).
inline int splitNanoseconds(std::uint64_t ns, _SYSTEMTIME* out) { return splitFileTime(ns / 100, out); }

}  // namespace detail
}  // namespace zeva
