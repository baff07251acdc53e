#include "stream/typedefs.h"

#include <ctime>

namespace {
constexpr std::uint64_t kTicksPerDay = 864000000000ULL;
constexpr std::uint64_t kTicks1601To1970 = 116444736000000000ULL;
constexpr std::uint64_t kTicks1970Jan2 = 116445600000000000ULL;
}  // namespace

int FileTimeToSystemTime(const _FILETIME* pFileTime, _SYSTEMTIME* pSystemTime) {
  if (!pFileTime || !pSystemTime) return 0;
  std::uint64_t t = (static_cast<std::uint64_t>(pFileTime->dwHighDateTime) << 32) | pFileTime->dwLowDateTime;
  // Times before 1969-12-31 00:00:00 (no recording holds them) are taken as 1970-01-02.
  // The last day of 1969 is taken as 1970-01-02 too, so that the difference below never
  // wraps round.
  if (t < kTicks1601To1970) t = kTicks1970Jan2;
  std::uint64_t u = t - kTicks1601To1970;
  pSystemTime->wMilliseconds = static_cast<std::uint16_t>((u / 10000) % 1000);
  std::uint64_t secs = u / 10000000;
  std::time_t s = static_cast<std::time_t>(secs);
  std::tm parts;
  if (static_cast<std::uint64_t>(s) != secs || !gmtime_r(&s, &parts)) return 0;
  pSystemTime->wYear = static_cast<std::uint16_t>(parts.tm_year + 1900);
  pSystemTime->wMonth = static_cast<std::uint16_t>(parts.tm_mon + 1);
  pSystemTime->wDayOfWeek = static_cast<std::uint16_t>(parts.tm_wday);
  pSystemTime->wDay = static_cast<std::uint16_t>(parts.tm_mday);
  pSystemTime->wHour = static_cast<std::uint16_t>(parts.tm_hour);
  pSystemTime->wMinute = static_cast<std::uint16_t>(parts.tm_min);
  pSystemTime->wSecond = static_cast<std::uint16_t>(parts.tm_sec);
  return 1;
}
