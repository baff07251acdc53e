#include "stream/typedefs.h"

#include "detail/Calendar.h"

namespace {
constexpr std::uint64_t kTicks1601To1970 = 116444736000000000ULL;
constexpr std::uint64_t kTicks1970Jan2 = 116445600000000000ULL;
constexpr std::uint64_t kSecondsPerDay = 86400;
}  // namespace

namespace zeva {
namespace detail {

int splitFileTime(std::uint64_t t, _SYSTEMTIME* st) {
  if (!st) return 0;
  // Times before 1969-12-31 00:00:00 (no recording holds them) are taken as 1970-01-02.
  // The last day of 1969 is taken as 1970-01-02 too, so that the difference below never
  // wraps round.
  if (t < kTicks1601To1970) t = kTicks1970Jan2;
  const std::uint64_t u = t - kTicks1601To1970;
  st->wMilliseconds = static_cast<std::uint16_t>((u / 10000) % 1000);
  const std::uint64_t secs = u / 10000000;
  const std::uint64_t days = secs / kSecondsPerDay;
  const std::uint64_t inDay = secs % kSecondsPerDay;
  // Gregorian date of a day count since 1970-01-01, by eras of 400 years (146097 days)
  // counted from 0000-03-01, so that the leap day is the last day of a year.
  const std::uint64_t z = days + 719468;
  const std::uint64_t era = z / 146097;
  const std::uint64_t doe = z - era * 146097;                                       // [0, 146096]
  const std::uint64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;  // [0, 399]
  const std::uint64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);                // [0, 365]
  const std::uint64_t mp = (5 * doy + 2) / 153;                                     // March = 0
  const std::uint64_t day = doy - (153 * mp + 2) / 5 + 1;
  const std::uint64_t month = mp < 10 ? mp + 3 : mp - 9;
  const std::uint64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  // The largest count (2^64 - 1 ticks) lies in the year 60,056: the year fits.
  st->wYear = static_cast<std::uint16_t>(year);
  st->wMonth = static_cast<std::uint16_t>(month);
  st->wDay = static_cast<std::uint16_t>(day);
  st->wDayOfWeek = static_cast<std::uint16_t>((days + 4) % 7);  // 1970-01-01 was a Thursday
  st->wHour = static_cast<std::uint16_t>(inDay / 3600);
  st->wMinute = static_cast<std::uint16_t>(inDay / 60 % 60);
  st->wSecond = static_cast<std::uint16_t>(inDay % 60);
  return 1;
}

}  // namespace detail
}  // namespace zeva

#if !defined(_WIN32)
int FileTimeToSystemTime(const _FILETIME* pFileTime, _SYSTEMTIME* pSystemTime) {
  if (!pFileTime || !pSystemTime) return 0;
  const std::uint64_t t = (static_cast<std::uint64_t>(pFileTime->dwHighDateTime) << 32) | pFileTime->dwLowDateTime;
  return zeva::detail::splitFileTime(t, pSystemTime);
}
#endif
