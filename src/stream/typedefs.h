// Calendar types of the time base and the split of a tick count into UTC calendar fields.
//
// On Windows these are the system's own records and function (the same layout), so that this
// header and <windows.h> can be included together in either order. The system's
// FileTimeToSystemTime then serves callers that call it; the library itself splits with its
// own rule on every system, so that calendar fields are the same everywhere.
#pragma once

#include <cstdint>

#include "ZEVAApi.h"

#if defined(_WIN32)

// Only the three headers that hold the records and the function, not all of <windows.h>
// (whose macros, such as TextOut or GetObject, would rename names in the including program).
// Without <windows.h> first, the SDK's headers want the target architecture named.
#if defined(_MSC_VER) && !defined(_X86_) && !defined(_AMD64_) && !defined(_ARM_) && !defined(_ARM64_)
#if defined(_M_X64)
#define _AMD64_
#elif defined(_M_IX86)
#define _X86_
#elif defined(_M_ARM64)
#define _ARM64_
#elif defined(_M_ARM)
#define _ARM_
#endif
#endif
#include <minwindef.h>
#include <minwinbase.h>
#include <timezoneapi.h>

#else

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
ZEVA_API int FileTimeToSystemTime(const _FILETIME* pFileTime, _SYSTEMTIME* pSystemTime);

#endif
