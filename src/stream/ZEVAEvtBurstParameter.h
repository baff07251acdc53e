// CZEVAEvtBurstParameter: the records of a "bstparam" stream, the burst analyzer's result
// for one channel and one unit.
//
// Record, 38 bytes: 8-byte time stamp, signed 16-bit channel, hardware id and unit id,
// the burst's time stamp (unsigned 64-bit), parameter 0 (marker, unsigned 64-bit),
// parameter 2 (spike number, signed 32-bit) and parameter 1 (spike frequency, float).
#pragma once

#include "ZEVAApi.h"

#include "stream/ZEVAEvent.h"

class ZEVA_API CZEVAEvtBurstParameter : public CZEVAEvent {
 public:
  CZEVAEvtBurstParameter();
  CZEVAEvtBurstParameter(const CZEVAEvtBurstParameter& other);
  ~CZEVAEvtBurstParameter() override;

  bool Read() override;
  bool ReadNext() override;
  long GetSize() override;
  // Moves the record's time stamp and the time stamp of its burst together.
  void ChangeTimestamp(unsigned long long qwDelta) override;

  short GetChannel() const { return m_sChannel; }
  short GetHWID() const { return m_sHWID; }
  short GetUnitId() const { return m_sUnitId; }
  unsigned long long GetTimestampOfBurst() const { return m_qwBurstTimeStamp; }
  // Parameter 0 (marker), 1 (spike frequency) or 2 (spike number); NaN for any other id.
  float Parameter(unsigned long id);

  CZEVAEvtBurstParameter& operator=(const CZEVAEvtBurstParameter& other);

 private:
  friend class CZEVAEvent;
  long DecodeAt(long offset);

  unsigned long long m_qwBurstTimeStamp;
  short m_sChannel;
  short m_sHWID;
  short m_sUnitId;
  unsigned long long m_qwParam0;
  int m_iParam2;
  float m_fParam1;
};
