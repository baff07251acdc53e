// CZEVAEvtSpikeParameter: the records of a "spkparam" stream, the spike analyzer's result
// for one channel and one unit.
//
// Record: 8-byte time stamp, signed 16-bit channel, hardware id and unit id, then
// parameter 0 (ISI, unsigned 64-bit), parameter 1 (rate, float) and, from stream header
// version 2 on, parameter 2 (a time stamp, unsigned 64-bit). 26 or 34 bytes.
#pragma once

#include "ZEVAApi.h"

#include "stream/ZEVAEvent.h"

class ZEVA_API CZEVAEvtSpikeParameter : public CZEVAEvent {
 public:
  CZEVAEvtSpikeParameter();
  CZEVAEvtSpikeParameter(const CZEVAEvtSpikeParameter& other);
  ~CZEVAEvtSpikeParameter() override;

  bool Read() override;
  bool ReadNext() override;
  long GetSize() override;
  // Moves the record's time stamp and, where the record stores it, its parameter-2 time
  // stamp, so that both stay on the same time base when a merge shifts a file.
  void ChangeTimestamp(unsigned long long qwDelta) override;

  short GetChannel() const { return m_sChannel; }
  short GetHWID() const { return m_sHWID; }
  short GetUnitId() const { return m_sUnitId; }
  // Parameter 0 (ISI), 1 (rate) or 2 (time stamp, from the recording start). NaN for any
  // other id and for parameter 2 of records that do not store it.
  float Parameter(unsigned long id);

  CZEVAEvtSpikeParameter& operator=(const CZEVAEvtSpikeParameter& other);

 private:
  friend class CZEVAEvent;
  long DecodeAt(long offset);

  short m_sChannel;
  short m_sHWID;
  short m_sUnitId;
  unsigned long long m_qwParam0;
  float m_fParam1;
  bool m_bHasParam2;
  unsigned long long m_qwParam2;
};
