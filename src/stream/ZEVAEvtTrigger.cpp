/*
 * Decodes trigger records whose length grows with the stream header version, keeping the values in
 * members for the getters. Read and ReadNext use the shared record helpers, while ReadMem decodes
 * again at the current offset without moving.
 */
#include "stream/ZEVAEvtTrigger.h"

#include "detail/ByteCursor.h"

CZEVAEvtTrigger::CZEVAEvtTrigger()
    : m_sADData(0), m_dwManualTriggerCount(0), m_dwTrialNumber(0), m_dwStimulusNumber(0) {}

CZEVAEvtTrigger::CZEVAEvtTrigger(const CZEVAEvtTrigger& other) : CZEVAEvtTrigger() { *this = other; }

CZEVAEvtTrigger::~CZEVAEvtTrigger() = default;

// Size without the leading 8-byte time stamp: version 5 gives 2 + 4 = 6 here, whereas DecodeAt
// returns 14 for the same record.
long CZEVAEvtTrigger::GetSize() {
  long h = StreamHeaderVersion();
  if (h >= 6) return 14;
  if (h == 5) return 6;
  return 2;
}

long CZEVAEvtTrigger::DecodeAt(long offset) {
  if (!m_pData || offset < 0 || offset >= m_lChunkSize) return 0;
  long h = StreamHeaderVersion();
  zeva::detail::ByteCursor in(m_pData + offset, m_pData + m_lChunkSize);
  std::uint64_t t = in.u64();
  short ad = in.i16();
  // A counter the version lacks becomes 0 and consumes no bytes, which keeps the cursor aligned
  // with the record.
  unsigned int manual = h >= 5 ? in.u32() : 0;
  unsigned int trial = h >= 6 ? in.u32() : 0;
  unsigned int stimulus = h >= 6 ? in.u32() : 0;
  if (!in.ok()) return 0;
  m_TimeStamp.SetTimeStamp(t);
  m_sADData = ad;
  m_dwManualTriggerCount = manual;
  m_dwTrialNumber = trial;
  m_dwStimulusNumber = stimulus;
  return static_cast<long>(in.offset());
}

// The result is dropped: when the record does not fit, the earlier values stay.
void CZEVAEvtTrigger::ReadMem() { DecodeAt(m_lOffset); }

bool CZEVAEvtTrigger::Read() { return ReadFirstRecord(*this); }

bool CZEVAEvtTrigger::ReadNext() { return StepToNextRecord(*this, false); }

CZEVAEvtTrigger& CZEVAEvtTrigger::operator=(const CZEVAEvtTrigger& other) {
  if (this == &other) return *this;
  AssignCommon(other);
  m_sADData = other.m_sADData;
  m_dwManualTriggerCount = other.m_dwManualTriggerCount;
  m_dwTrialNumber = other.m_dwTrialNumber;
  m_dwStimulusNumber = other.m_dwStimulusNumber;
  return *this;
}
