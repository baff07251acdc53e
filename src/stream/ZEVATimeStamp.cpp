/*
 * Holds a time as an unsigned nanosecond count plus a start value, and derives calendar fields and
 * signed offsets from the two. The calendar split is made on first demand and kept; from then on,
 * assignment and the from-start setters recompute it after they change the count. The from-start
 * setters read the current component through the matching getter and shift the count by the
 * difference, leaving the start value alone.
 */
#include "stream/ZEVATimeStamp.h"

#include <cstdint>
#include <cstring>

#include "detail/Calendar.h"

CZEVATimeStamp::CZEVATimeStamp() : m_qwTimeStamp(0), m_qwStart(0), m_bTimeCached(0) {
  std::memset(&m_SysTime, 0, sizeof m_SysTime);
}

// Delegating to the default constructor leaves the cache flag 0, so the copy splits its time only
// when asked.
CZEVATimeStamp::CZEVATimeStamp(const CZEVATimeStamp& other) : CZEVATimeStamp() {
  m_qwTimeStamp = other.m_qwTimeStamp;
  m_qwStart = other.m_qwStart;
}

CZEVATimeStamp::~CZEVATimeStamp() = default;

CZEVATimeStamp& CZEVATimeStamp::operator=(const CZEVATimeStamp& other) {
  if (this == &other) return *this;
  m_qwTimeStamp = other.m_qwTimeStamp;
  m_qwStart = other.m_qwStart;
  // Must follow the assignment of the count, because the split is computed from it.
  RefreshCache();
  return *this;
}

CZEVATimeStamp* CZEVATimeStamp::Clone() {
  CZEVATimeStamp* p = new CZEVATimeStamp();
  *p = *this;
  return p;
}

void CZEVATimeStamp::RefreshCache() {
  if (m_bTimeCached) CacheTime();
}

// No refresh is needed: the calendar split depends on the count alone.
void CZEVATimeStamp::SetStart(unsigned long long qwStart) { m_qwStart = qwStart; }

void CZEVATimeStamp::CacheTime() {
  zeva::detail::splitNanoseconds(m_qwTimeStamp, &m_SysTime);
  m_bTimeCached = 1;
}

short CZEVATimeStamp::GetYear() {
  if (!m_bTimeCached) CacheTime();
  return static_cast<short>(m_SysTime.wYear);
}
short CZEVATimeStamp::GetMonth() {
  if (!m_bTimeCached) CacheTime();
  return static_cast<short>(m_SysTime.wMonth);
}
short CZEVATimeStamp::GetDay() {
  if (!m_bTimeCached) CacheTime();
  return static_cast<short>(m_SysTime.wDay);
}
short CZEVATimeStamp::GetHour() {
  if (!m_bTimeCached) CacheTime();
  return static_cast<short>(m_SysTime.wHour);
}
short CZEVATimeStamp::GetMinute() {
  if (!m_bTimeCached) CacheTime();
  return static_cast<short>(m_SysTime.wMinute);
}
short CZEVATimeStamp::GetSecond() {
  if (!m_bTimeCached) CacheTime();
  return static_cast<short>(m_SysTime.wSecond);
}
short CZEVATimeStamp::GetMillisecond() {
  if (!m_bTimeCached) CacheTime();
  return static_cast<short>(m_SysTime.wMilliseconds);
}
// Taken from the count because the split ends at milliseconds: a count ending in 1,234,567 gives
// 234 here and 567 in GetNanosecond.
short CZEVATimeStamp::GetMicrosecond() { return static_cast<short>((m_qwTimeStamp % 1000000ULL) / 1000ULL); }
short CZEVATimeStamp::GetNanosecond() { return static_cast<short>(m_qwTimeStamp % 1000ULL); }

namespace {
// Offset from the start as a signed value (two's complement of the unsigned difference).
inline std::int64_t offsetOf(unsigned long long ts, unsigned long long start) {
  // A stamp of 5 with a start of 8 gives -3, not a huge unsigned number.
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(ts) - static_cast<std::uint64_t>(start));
}
}  // namespace

long long CZEVATimeStamp::GetSecondFromStart() const { return offsetOf(m_qwTimeStamp, m_qwStart) / 1000000000LL; }
short CZEVATimeStamp::GetMillisecondFromStart() const {
  // The remainder keeps the sign of the offset: -1,500,000,000 ns reads as -1 s and -500 ms.
  return static_cast<short>((offsetOf(m_qwTimeStamp, m_qwStart) % 1000000000LL) / 1000000LL);
}
short CZEVATimeStamp::GetMicrosecondFromStart() const {
  return static_cast<short>((offsetOf(m_qwTimeStamp, m_qwStart) % 1000000LL) / 1000LL);
}
short CZEVATimeStamp::GetNanosecondFromStart() const {
  return static_cast<short>(offsetOf(m_qwTimeStamp, m_qwStart) % 1000LL);
}

// The setters add the scaled difference of the components in unsigned arithmetic, so that
// negative differences wrap like the signed sum would.
void CZEVATimeStamp::SetSecondFromStart(ZEVALong64 lSecond) {
  std::uint64_t diff =
      static_cast<std::uint64_t>(static_cast<std::int64_t>(lSecond)) - static_cast<std::uint64_t>(GetSecondFromStart());
  m_qwTimeStamp += diff * 1000000000ULL;
  RefreshCache();
}
void CZEVATimeStamp::SetMillisecondFromStart(short sMillisecond) {
  // The value is not limited to 999; a larger one carries. At an offset of 2.250 s, setting 1500
  // gives a difference of 1250 and an offset of 3.500 s.
  std::int32_t diff = static_cast<std::int32_t>(sMillisecond) - GetMillisecondFromStart();
  m_qwTimeStamp += static_cast<std::uint64_t>(static_cast<std::int64_t>(diff)) * 1000000ULL;
  RefreshCache();
}
void CZEVATimeStamp::SetMicrosecondFromStart(short sMicrosecond) {
  std::int32_t diff = static_cast<std::int32_t>(sMicrosecond) - GetMicrosecondFromStart();
  m_qwTimeStamp += static_cast<std::uint64_t>(static_cast<std::int64_t>(diff)) * 1000ULL;
  RefreshCache();
}
void CZEVATimeStamp::SetNanosecondFromStart(short sNanosecond) {
  std::int32_t diff = static_cast<std::int32_t>(sNanosecond) - GetNanosecondFromStart();
  // Widening to 64 bits while still signed extends the sign, so adding a difference of -3 lowers
  // the count by 3.
  m_qwTimeStamp += static_cast<std::uint64_t>(static_cast<std::int64_t>(diff));
  RefreshCache();
}
