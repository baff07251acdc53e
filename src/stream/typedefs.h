// Calendar types of the time base and the library's own split of a tick count into UTC
// calendar fields.
#pragma once

#include <cstdint>

// A count of 100-ns ticks since 1601-01-01 00:00:00 UTC, low half first.
struct _FILETIME {
  std::uint32_t dwLowDateTime;
  std::uint32_t dwHighDateTime;
};

// Calendar fields of a time: year (e.g. 2010), month 1-12, day of week 0 (Sunday) to 6,
// day of month 1-31, hour, minute, second, millisecond 0-999.
struct _SYSTEMTIME {
  std::uint16_t wYear;
  std::uint16_t wMonth;
  std::uint16_t wDayOfWeek;
  std::uint16_t wDay;
  std::uint16_t wHour;
  std::uint16_t wMinute;
  std::uint16_t wSecond;
  std::uint16_t wMilliseconds;
};

// Splits a tick count into UTC calendar fields. Times before 1969-12-31 are taken as
// 1970-01-02 00:00:00. Returns 1 on success, 0 when the UTC breakdown fails (only the
// millisecond field has been written then).
int FileTimeToSystemTime(const _FILETIME* pFileTime, _SYSTEMTIME* pSystemTime);
