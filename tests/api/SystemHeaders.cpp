// On Windows the calendar records are the system's: zeva.h and <windows.h> go together in
// one program, and the system's FileTimeToSystemTime agrees with the time stamps' own split.
#include <gtest/gtest.h>

#include <type_traits>

#include "zeva.h"
#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

TEST(SystemHeaders, CalendarRecordsAreTheSystemsWhereItHasThem) {
#if defined(_WIN32)
  static_assert(std::is_same<_FILETIME, FILETIME>::value, "the system's record");
  static_assert(std::is_same<_SYSTEMTIME, SYSTEMTIME>::value, "the system's record");
  EXPECT_NE(GetCurrentProcessId(), 0u);  // the rest of <windows.h> is there as well
#endif
  static_assert(sizeof(_FILETIME) == 8 && sizeof(_SYSTEMTIME) == 16, "the records' layout");
  // 2010-03-15 12:34:56.789 UTC.
  const unsigned long long ticks = 129131300967891234ULL;
  _FILETIME ft;
  ft.dwLowDateTime = static_cast<unsigned int>(ticks);
  ft.dwHighDateTime = static_cast<unsigned int>(ticks >> 32);
  _SYSTEMTIME st{};
  ASSERT_EQ(FileTimeToSystemTime(&ft, &st), 1);
  CZEVATimeStamp t;
  t.SetTimeStamp(ticks * 100);
  EXPECT_EQ(st.wYear, t.GetYear());
  EXPECT_EQ(st.wMonth, t.GetMonth());
  EXPECT_EQ(st.wDay, t.GetDay());
  EXPECT_EQ(st.wHour, t.GetHour());
  EXPECT_EQ(st.wMinute, t.GetMinute());
  EXPECT_EQ(st.wSecond, t.GetSecond());
  EXPECT_EQ(st.wMilliseconds, t.GetMillisecond());
  EXPECT_EQ(t.GetYear(), 2010);
  EXPECT_EQ(t.GetMillisecond(), 789);
}

}  // namespace
