// Time arguments and times in output: offsets from the recording start, calendar text.
#pragma once

#include <cstdint>
#include <string>

#include "stream/ZEVATimeStamp.h"

namespace zevatool {

// Time arguments: seconds from the recording start, "1.5", "1.5s", "1500ms", "250us", "40ns".
// Returns nanoseconds; usage error for anything else (negative values included).
std::uint64_t parseDuration(const std::string& text, const std::string& option);

// Seconds from the recording start of an absolute time stamp (negative before the start).
double secondsFrom(std::uint64_t start, std::uint64_t t);
std::int64_t nanosecondsFrom(std::uint64_t start, std::uint64_t t);

// start + offset, held at the largest time stamp instead of wrapping around.
inline std::uint64_t addClamped(std::uint64_t start, std::uint64_t offset) {
  return offset > UINT64_MAX - start ? UINT64_MAX : start + offset;
}

// A time stamp at an offset from the recording start.
CZEVATimeStamp stampAt(std::uint64_t start, std::uint64_t offsetNs);

// "2010-06-15T12:00:00.000000000Z" for an absolute time stamp.
std::string calendarText(std::uint64_t t);

}  // namespace zevatool
