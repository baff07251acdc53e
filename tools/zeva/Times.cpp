/*
 * Converts between time text, nanosecond offsets and absolute stamps. Arguments become nanoseconds
 * from the start, differences from the start come back signed, and stamps are split into a
 * calendar date counted from 1601.
 */
#include "Times.h"

#include <cerrno>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Errors.h"

namespace zevatool {

std::uint64_t parseDuration(const std::string& textIn, const std::string& option) {
  std::string t = textIn;
  double scale = 1e9;
  struct Suffix {
    const char* s;
    double scale;
  };
  // "s" stands last because "ms", "us" and "ns" end in it too; tried first, it would leave "1500m"
  // of "1500ms".
  static const Suffix suffixes[] = {{"ms", 1e6}, {"us", 1e3}, {"ns", 1.0}, {"s", 1e9}};
  for (const Suffix& sfx : suffixes) {
    const std::size_t n = std::strlen(sfx.s);
    // A suffix without a number before it is not removed, so "s" alone fails in strtod.
    if (t.size() > n && t.compare(t.size() - n, n, sfx.s) == 0) {
      t.resize(t.size() - n);
      scale = sfx.scale;
      break;
    }
  }
  const auto bad = [&]() -> std::uint64_t {
    usageError(option + ": not a time: \"" + textIn + "\" (use seconds from the start, e.g. 1.5, 1500ms, 250us)");
  };
  // strtod itself would accept leading blanks and a sign, so they are refused beforehand.
  if (t.empty() || t[0] == '-' || t[0] == '+' || std::isspace(static_cast<unsigned char>(t[0]))) return bad();
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(t.c_str(), &end);
  if (errno != 0 || end == t.c_str() || *end != '\0' || !std::isfinite(v) || v < 0) return bad();
  // "250us" gives 250 * 1e3 = 250000. The limit below lies under 2^64 (about 1.845e19), which
  // keeps the conversion to an integer defined.
  const double ns = std::round(v * scale);
  if (ns >= 1.8e19) return bad();
  return static_cast<std::uint64_t>(ns);
}

std::int64_t nanosecondsFrom(std::uint64_t start, std::uint64_t t) {
  // With start 10 and t 7 the unsigned difference wraps to 2^64 - 3, which reads as -3. This holds
  // for distances that fit in an int64.
  return static_cast<std::int64_t>(t - start);  // two's complement difference
}

double secondsFrom(std::uint64_t start, std::uint64_t t) {
  return static_cast<double>(nanosecondsFrom(start, t)) / 1e9;
}

CZEVATimeStamp stampAt(std::uint64_t start, std::uint64_t offsetNs) {
  CZEVATimeStamp ts;
  ts.SetStart(start);
  ts.SetTimeStamp(addClamped(start, offsetNs));
  return ts;
}

std::string calendarText(std::uint64_t t) {
  // Days since 1601-01-01 to a civil date (proleptic Gregorian).
  const std::uint64_t ns = t % 1000000000ULL;
  std::uint64_t secs = t / 1000000000ULL;
  const int sec = static_cast<int>(secs % 60);
  secs /= 60;
  const int min = static_cast<int>(secs % 60);
  secs /= 60;
  const int hour = static_cast<int>(secs % 24);
  // 1601-01-01 is day 584389 after 0000-03-01 in the shifted-era algorithm; use days from
  // 1970 and the usual conversion.
  const long long days = static_cast<long long>(secs / 24) - 134774;  // 1601 -> 1970
  // z counts days from 0000-03-01, so a leap day falls at the end of a year. For t = 0, z is
  // 584694: era 4, doe 306, yoe 0, doy 306, mp 10, which gives day 1 of month 1.
  long long z = days + 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  // Takes out the leap days of the 400-year era before dividing by 365.
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long long y = yoe + era * 400;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  const long long d = doy - (153 * mp + 2) / 5 + 1;
  const long long m = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the year that began the March before, so 1600 becomes 1601 for
  // t = 0.
  if (m <= 2) ++y;
  char buf[128];  // room for any value the compiler cannot bound
  std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lldT%02d:%02d:%02d.%09lluZ", y, m, d, hour, min, sec,
                static_cast<unsigned long long>(ns));
  return buf;
}

}  // namespace zevatool
