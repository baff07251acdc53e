// CZEVAEvtAverage: the records of an "average" stream, one averaged response per record.
//
// Record, by stream header version H: 8-byte time stamp, signed 16-bit channel, signed
// 16-bit hardware id (H >= 5; -1 when absent), unsigned 16-bit time window count, unsigned
// 32-bit sample count N and N signed 16-bit samples. The fixed part is 16 bytes (H <= 4)
// or 18 bytes.
#pragma once

#include "ZEVAApi.h"

#include "stream/ZEVAEvent.h"

class ZEVA_API CZEVAEvtAverage : public CZEVAEvent {
 public:
  CZEVAEvtAverage();
  CZEVAEvtAverage(const CZEVAEvtAverage& other);
  ~CZEVAEvtAverage() override;

  bool Read() override;
  bool ReadNext() override;
  long GetSize() override;

  unsigned int GetCount() const { return m_dwCount; }
  unsigned short GetTimeWindowCount() const { return m_wTimeWindowCount; }
  short GetChannel() const { return m_sChannel; }
  short GetHWID() const { return m_sHWID; }
  // Sample i of the current average; 0 outside 0 ... GetCount() - 1.
  short GetADData(int i) const;
  // Copies the GetCount() samples into pOut.
  bool GetADDataArray(short* pOut) const;

  // Decodes the fields of the record at m_lOffset (when it fits the payload).
  void SetMemberPointers();

  CZEVAEvtAverage& operator=(const CZEVAEvtAverage& other);

 private:
  friend class CZEVAEvent;
  long DecodeAt(long offset);

  short m_sChannel;
  short m_sHWID;
  unsigned short m_wTimeWindowCount;
  unsigned int m_dwCount;
  long m_lSamplesOffset;  // offset of the first sample in m_pData
};
