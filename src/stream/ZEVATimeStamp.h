// A time position of a recording: unsigned nanoseconds since 1601-01-01 00:00:00 UTC,
// with a start value for from-start offsets and a cached calendar split.
#pragma once

#include "ZEVAApi.h"

#include "stream/typedefs.h"

// A value: copy it freely; it owns nothing.
class ZEVA_API CZEVATimeStamp {
 public:
  CZEVATimeStamp();
  CZEVATimeStamp(const CZEVATimeStamp& other);
  virtual ~CZEVATimeStamp();

  // Copies the time stamp and the start value, not the cache; a valid cache of this
  // object is recomputed for the new value.
  CZEVATimeStamp& operator=(const CZEVATimeStamp& other);
  // A new object (owned by the caller) with the same values and no valid cache.
  CZEVATimeStamp* Clone();

  // Nanoseconds since 1601-01-01 00:00:00 UTC, unsigned.
  unsigned long long GetTimeStamp() const { return m_qwTimeStamp; }
  void SetTimeStamp(unsigned long long qwTimeStamp) {
    m_qwTimeStamp = qwTimeStamp;
    if (m_bTimeCached) CacheTime();
  }
  // The reference of the ...FromStart getters; the recording start for every stamp the
  // library hands out.
  unsigned long long GetStart() const { return m_qwStart; }
  void SetStart(unsigned long long qwStart);
  // Computes the calendar split now (the calendar getters do it when needed).
  void CacheTime();

  // UTC calendar fields of the time stamp.
  short GetYear();
  short GetMonth();
  short GetDay();
  short GetHour();
  short GetMinute();
  short GetSecond();
  short GetMillisecond();
  short GetMicrosecond();
  short GetNanosecond();

  // Offset from the start value (signed; division truncates toward zero).
  long long GetSecondFromStart() const;
  short GetMillisecondFromStart() const;
  short GetMicrosecondFromStart() const;
  short GetNanosecondFromStart() const;

  // Set one component of the offset from the start, keeping the others.
  void SetSecondFromStart(ZEVALong64 lSecond);
  void SetMillisecondFromStart(short sMillisecond);
  void SetMicrosecondFromStart(short sMicrosecond);
  void SetNanosecondFromStart(short sNanosecond);

  unsigned long long m_qwTimeStamp;
  unsigned long long m_qwStart;
  int m_bTimeCached;
  _SYSTEMTIME m_SysTime;

 private:
  void RefreshCache();
};
