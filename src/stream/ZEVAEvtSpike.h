// CZEVAEvtSpike: the records of a "spikes" stream, one per detected spike.
//
// Record, by stream header version H: 8-byte time stamp, signed 16-bit channel, pre-event
// value (signed 16-bit for H <= 7, signed 32-bit from H 8 on), signed 16-bit unit id
// (H >= 5), signed 16-bit hardware id (H >= 6), signed 32-bit sample count N and N signed
// 16-bit samples. The fixed part is 16, 18, 20 or 22 bytes. Records that lack the unit id
// report 0, records that lack the hardware id report -1.
#pragma once

#include "ZEVAApi.h"

#include "stream/ZEVAEvent.h"

class ZEVA_API CZEVAEvtSpike : public CZEVAEvent {
 public:
  CZEVAEvtSpike();
  CZEVAEvtSpike(const CZEVAEvtSpike& other);
  ~CZEVAEvtSpike() override;

  bool Read() override;
  bool ReadNext() override;
  long GetSize() override;

  long GetCount() const { return m_lCount; }
  short GetChannel() const { return m_sChannel; }
  long GetPreEvent() const { return m_lPreEvent; }
  short GetUnitID() const { return m_sUnitID; }
  short GetHWID() const { return m_sHWID; }
  // Sample i of the current spike; 0 outside 0 ... GetCount() - 1.
  short GetADData(int i) const;
  // Copies the GetCount() samples into pOut.
  bool GetADDataArray(short* pOut) const;

  // Decodes the fields of the record at m_lOffset (when it fits the payload).
  void SetMemberPointers();
  // SetMemberPointers(), then moves m_lOffsetNext on by the size of that record.
  void CalcOffsetNext();

  CZEVAEvtSpike& operator=(const CZEVAEvtSpike& other);

 private:
  friend class CZEVAEvent;
  long DecodeAt(long offset);
  // DecodeAt for offsets within the payload once the layout is taken.
  long DecodeFields(long offset);
  // ReadNext's general step, out of line so that the usual step needs no stack frame.
  __attribute__((noinline)) bool StepGeneral();
  // The record layout follows the stream's header version, asked once per payload.
  void BeginPayload() { m_pLayoutStream = nullptr; }
  // Takes the layout from the stream's header version.
  void SetLayout();

  short m_sChannel;
  long m_lPreEvent;
  short m_sUnitID;
  short m_sHWID;
  long m_lCount;
  long m_lSamplesOffset;  // offset of the first sample in m_pData
  // Record layout of the stream m_pLayoutStream (null: take it again): size of the fixed
  // part, whether the pre-event value has 32 bits, and the offsets of the unit id, the
  // hardware id (0: the record has none) and the sample count.
  CZEVAStream* m_pLayoutStream = nullptr;
  unsigned char m_nFixed = 16;
  bool m_bPreEvent32 = false;
  unsigned char m_nUnitAt = 0;
  unsigned char m_nHWIDAt = 0;
  unsigned char m_nCountAt = 12;
};
