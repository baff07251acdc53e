// Time stamps: calendar split of unsigned nanosecond counts, offsets from the start value,
// the cache and copying.
#include <gtest/gtest.h>

#include <cstdint>

#include "stream/ZEVATimeStamp.h"
#include "stream/typedefs.h"

namespace {

// 2010-03-15 12:34:56.789123456 UTC in nanoseconds since 1601-01-01.
constexpr unsigned long long kMarch2010 = 12913130096789123456ULL;
constexpr unsigned long long kSecond = 1000000000ULL;

TEST(TimeStamp, SplitsAbsoluteTimesAboveTwoToThe63) {
  ASSERT_GT(kMarch2010, 1ULL << 63);
  CZEVATimeStamp t;
  t.SetTimeStamp(kMarch2010);
  EXPECT_EQ(t.GetYear(), 2010);
  EXPECT_EQ(t.GetMonth(), 3);
  EXPECT_EQ(t.GetDay(), 15);
  EXPECT_EQ(t.GetHour(), 12);
  EXPECT_EQ(t.GetMinute(), 34);
  EXPECT_EQ(t.GetSecond(), 56);
  EXPECT_EQ(t.GetMillisecond(), 789);
  EXPECT_EQ(t.GetMicrosecond(), 123);
  EXPECT_EQ(t.GetNanosecond(), 456);
}

TEST(TimeStamp, TimesBefore1969SplitAsSecondOfJanuary1970) {
  CZEVATimeStamp zero;
  EXPECT_EQ(zero.GetYear(), 1970);
  EXPECT_EQ(zero.GetMonth(), 1);
  EXPECT_EQ(zero.GetDay(), 2);
  EXPECT_EQ(zero.GetHour(), 0);
  EXPECT_EQ(zero.GetMinute(), 0);
  EXPECT_EQ(zero.GetSecond(), 0);
  EXPECT_EQ(zero.GetMillisecond(), 0);

  // The last day of 1969 must not wrap round to a huge second count either.
  CZEVATimeStamp lastDay;
  lastDay.SetTimeStamp((116444736000000000ULL - 1000) * 100);
  EXPECT_EQ(lastDay.GetYear(), 1970);
}

// Dates where a calendar computation goes wrong first: the epoch, a leap day at the end of a
// day, a century that is no leap year, the last day of a leap year, the last representable
// millisecond of year 9999.
TEST(TimeStamp, CalendarSplitAtLeapDaysAndCenturies) {
  struct Case {
    unsigned long long ticks;
    unsigned short year, month, day, weekday, hour, minute, second, ms;
  };
  const Case cases[] = {
      {116444736000000000ULL, 1970, 1, 1, 4, 0, 0, 0, 0},
      {125963423999990000ULL, 2000, 2, 29, 2, 23, 59, 59, 999},
      {157520160000000000ULL, 2100, 3, 1, 1, 0, 0, 0, 0},
      {133801200005000000ULL, 2024, 12, 31, 2, 12, 0, 0, 500},
      {2650467743999990000ULL, 9999, 12, 31, 5, 23, 59, 59, 999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ticks);
    _FILETIME ft;
    ft.dwLowDateTime = static_cast<unsigned int>(c.ticks);
    ft.dwHighDateTime = static_cast<unsigned int>(c.ticks >> 32);
    _SYSTEMTIME st{};
    ASSERT_EQ(FileTimeToSystemTime(&ft, &st), 1);
    EXPECT_EQ(st.wYear, c.year);
    EXPECT_EQ(st.wMonth, c.month);
    EXPECT_EQ(st.wDay, c.day);
    EXPECT_EQ(st.wDayOfWeek, c.weekday);
    EXPECT_EQ(st.wHour, c.hour);
    EXPECT_EQ(st.wMinute, c.minute);
    EXPECT_EQ(st.wSecond, c.second);
    EXPECT_EQ(st.wMilliseconds, c.ms);

    // The time stamp's own split gives the same fields (on Windows the function above is the
    // system's, the time stamp's is the library's). Nanosecond stamps end in 2185.
    if (c.ticks > UINT64_MAX / 100) continue;
    CZEVATimeStamp t;
    t.SetTimeStamp(c.ticks * 100);
    EXPECT_EQ(t.GetYear(), static_cast<short>(c.year));
    EXPECT_EQ(t.GetMonth(), static_cast<short>(c.month));
    EXPECT_EQ(t.GetDay(), static_cast<short>(c.day));
    EXPECT_EQ(t.GetHour(), static_cast<short>(c.hour));
    EXPECT_EQ(t.GetMinute(), static_cast<short>(c.minute));
    EXPECT_EQ(t.GetSecond(), static_cast<short>(c.second));
    EXPECT_EQ(t.GetMillisecond(), static_cast<short>(c.ms));
  }
}

TEST(TimeStamp, FileTimeToSystemTimeGivesWeekdayAndMilliseconds) {
  _FILETIME ft;
  unsigned long long ticks = kMarch2010 / 100;
  ft.dwLowDateTime = static_cast<unsigned int>(ticks);
  ft.dwHighDateTime = static_cast<unsigned int>(ticks >> 32);
  _SYSTEMTIME st{};
  ASSERT_EQ(FileTimeToSystemTime(&ft, &st), 1);
  EXPECT_EQ(st.wDayOfWeek, 1);  // a Monday
  EXPECT_EQ(st.wMilliseconds, 789);
}

TEST(TimeStamp, OffsetsFromStart) {
  const unsigned long long s = kMarch2010;
  CZEVATimeStamp t;
  t.SetStart(s);
  t.SetTimeStamp(s + 5 * kSecond + 123456789ULL);
  EXPECT_EQ(t.GetSecondFromStart(), 5);
  EXPECT_EQ(t.GetMillisecondFromStart(), 123);
  EXPECT_EQ(t.GetMicrosecondFromStart(), 456);
  EXPECT_EQ(t.GetNanosecondFromStart(), 789);

  t.SetMillisecondFromStart(200);
  EXPECT_EQ(t.GetTimeStamp(), s + 5 * kSecond + 200456789ULL);
  t.SetSecondFromStart(-2);
  EXPECT_EQ(t.GetTimeStamp(), s - 2 * kSecond + 200456789ULL);
  EXPECT_EQ(t.GetSecondFromStart(), -1);
  t.SetTimeStamp(s + 7 * kSecond);
  t.SetMicrosecondFromStart(-5);
  EXPECT_EQ(t.GetTimeStamp(), s + 7 * kSecond - 5000);
  t.SetTimeStamp(s + 7 * kSecond);
  t.SetSecondFromStart(-9000000000L);
  EXPECT_EQ(t.GetTimeStamp(), s - 9000000000ULL * kSecond);
  // The most negative second count overflows no signed arithmetic (the sum wraps unsigned).
  t.SetTimeStamp(s + 7 * kSecond);
  t.SetSecondFromStart(INT64_MIN);
  EXPECT_EQ(t.GetTimeStamp(), s + 7 * kSecond + (static_cast<unsigned long long>(INT64_MIN) - 7) * kSecond);
  t.SetTimeStamp(s + 7 * kSecond);
  t.SetNanosecondFromStart(999);
  EXPECT_EQ(t.GetTimeStamp(), s + 7 * kSecond + 999);
}

TEST(TimeStamp, NegativeOffsetsTruncateTowardZero) {
  CZEVATimeStamp t;
  t.SetStart(kMarch2010);
  t.SetTimeStamp(kMarch2010 - 1500000000ULL);
  EXPECT_EQ(t.GetSecondFromStart(), -1);
  EXPECT_EQ(t.GetMillisecondFromStart(), -500);
  EXPECT_EQ(t.GetMicrosecondFromStart(), 0);
  EXPECT_EQ(t.GetNanosecondFromStart(), 0);
}

TEST(TimeStamp, CacheFollowsTheTimeStampButNotTheStart) {
  CZEVATimeStamp t;
  t.SetTimeStamp(kMarch2010);
  EXPECT_EQ(t.GetYear(), 2010);  // fills the cache
  t.SetStart(0);
  EXPECT_EQ(t.m_bTimeCached, 1);
  EXPECT_EQ(t.GetSecond(), 56);
  t.SetTimeStamp(kMarch2010 + 3 * kSecond);
  EXPECT_EQ(t.m_SysTime.wSecond, 59);  // refreshed at once
  t.SetSecondFromStart(t.GetSecondFromStart() + 2);
  EXPECT_EQ(t.m_SysTime.wMinute, 35);
  EXPECT_EQ(t.m_SysTime.wSecond, 1);

  CZEVATimeStamp untouched;
  untouched.SetTimeStamp(kMarch2010);
  EXPECT_EQ(untouched.m_bTimeCached, 0);  // never split until asked
}

TEST(TimeStamp, AssignmentAndCloneCopyValuesNotCacheState) {
  CZEVATimeStamp a;
  a.SetTimeStamp(kMarch2010);
  a.SetStart(kMarch2010 - kSecond);
  a.GetYear();

  CZEVATimeStamp b;
  b = a;
  EXPECT_EQ(b.GetTimeStamp(), kMarch2010);
  EXPECT_EQ(b.GetStart(), kMarch2010 - kSecond);
  EXPECT_EQ(b.m_bTimeCached, 0);

  // A valid cache is recomputed for the assigned value.
  CZEVATimeStamp c;
  c.GetYear();
  c = a;
  EXPECT_EQ(c.m_bTimeCached, 1);
  EXPECT_EQ(c.m_SysTime.wYear, 2010);

  a = a;
  EXPECT_EQ(a.GetTimeStamp(), kMarch2010);
  EXPECT_EQ(a.m_bTimeCached, 1);

  CZEVATimeStamp* d = a.Clone();
  EXPECT_EQ(d->GetTimeStamp(), kMarch2010);
  EXPECT_EQ(d->GetStart(), kMarch2010 - kSecond);
  EXPECT_EQ(d->m_bTimeCached, 0);
  delete d;
}

}  // namespace
