// CZEVAEvtTrigger: the records of a "trigger" stream, one per trigger.
//
// Record: 8-byte time stamp, signed 16-bit A/D value; from stream header version 5 on an
// unsigned 32-bit manual trigger count; from version 6 on the trial and stimulus numbers
// (unsigned 32-bit each). Records are 10, 14 or 22 bytes long.
#pragma once

#include "ZEVAApi.h"

#include "stream/ZEVAEvent.h"

class ZEVA_API CZEVAEvtTrigger : public CZEVAEvent {
 public:
  CZEVAEvtTrigger();
  CZEVAEvtTrigger(const CZEVAEvtTrigger& other);
  ~CZEVAEvtTrigger() override;

  bool Read() override;
  bool ReadNext() override;
  long GetSize() override;

  // The A/D value that fired the trigger.
  short GetADData() const { return m_sADData; }
  // Counters of the current trigger; 0 where the stream header version does not store them.
  unsigned int GetManualTriggerCount() const { return m_dwManualTriggerCount; }
  unsigned int GetTrialNumber() const { return m_dwTrialNumber; }
  unsigned int GetStimulusNumber() const { return m_dwStimulusNumber; }

  // Decodes the record at m_lOffset into the event's values (when it fits the payload).
  void ReadMem();

  CZEVAEvtTrigger& operator=(const CZEVAEvtTrigger& other);

 private:
  friend class CZEVAEvent;
  long DecodeAt(long offset);

  short m_sADData;
  unsigned int m_dwManualTriggerCount;
  unsigned int m_dwTrialNumber;
  unsigned int m_dwStimulusNumber;
};
