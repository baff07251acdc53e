/*
 * Decodes averaged-response records straight from a chunk payload. Read and ReadNext run the base
 * class's stepping templates, which call back into DecodeAt; it stores the header fields and the
 * place where the samples begin, while the samples stay in the payload until GetADData picks them
 * out. The getters therefore describe a record only after a successful Read.
 */
#include "stream/ZEVAEvtAverage.h"

#include "detail/Assert.h"
#include "detail/ByteCursor.h"

CZEVAEvtAverage::CZEVAEvtAverage()
    : m_sChannel(0), m_sHWID(-1), m_wTimeWindowCount(0), m_dwCount(0), m_lSamplesOffset(0) {}

// Delegating to the default constructor leaves m_bDeepCopy at 1, so the copy gets its own payload
// even when the source borrows a caller's buffer.
CZEVAEvtAverage::CZEVAEvtAverage(const CZEVAEvtAverage& other) : CZEVAEvtAverage() { *this = other; }

CZEVAEvtAverage::~CZEVAEvtAverage() = default;

long CZEVAEvtAverage::GetSize() { return 2 * static_cast<long>(m_dwCount); }

long CZEVAEvtAverage::DecodeAt(long offset) {
  if (!m_pData || offset < 0 || offset >= m_lChunkSize) return 0;
  const long h = StreamHeaderVersion();
  zeva::detail::ByteCursor in(m_pData + offset, m_pData + m_lChunkSize);
  std::uint64_t t = in.u64();
  short channel = in.i16();
  short hwid = h >= 5 ? in.i16() : -1;
  unsigned short windows = in.u16();
  std::uint32_t n = in.u32();
  if (!in.ok() || !in.fits(n, 2)) return 0;
  m_TimeStamp.SetTimeStamp(t);
  m_sChannel = channel;
  m_sHWID = hwid;
  m_wTimeWindowCount = windows;
  m_dwCount = n;
  m_lSamplesOffset = offset + static_cast<long>(in.offset());
  // With header version 5 and 100 samples this is 18 + 200 = 218, so the next record starts at
  // offset + 218.
  return static_cast<long>(in.offset()) + 2 * static_cast<long>(n);
}

short CZEVAEvtAverage::GetADData(int i) const {
  if (!m_pData || i < 0 || static_cast<unsigned int>(i) >= m_dwCount) return 0;
  zeva::detail::ByteCursor in(m_pData + m_lSamplesOffset + 2L * i, m_pData + m_lChunkSize);
  return in.i16();
}

bool CZEVAEvtAverage::GetADDataArray(short* pOut) const {
  ZEVA_ASSERT(pOut != nullptr);
  for (unsigned int i = 0; i < m_dwCount; ++i) pOut[i] = GetADData(static_cast<int>(i));
  return true;
}

void CZEVAEvtAverage::SetMemberPointers() { DecodeAt(m_lOffset); }

bool CZEVAEvtAverage::Read() { return ReadFirstRecord(*this); }

bool CZEVAEvtAverage::ReadNext() { return StepToNextRecord(*this, false); }

CZEVAEvtAverage& CZEVAEvtAverage::operator=(const CZEVAEvtAverage& other) {
  if (this == &other) return *this;
  AssignCommon(other);
  m_sChannel = other.m_sChannel;
  m_sHWID = other.m_sHWID;
  m_wTimeWindowCount = other.m_wTimeWindowCount;
  // Without a payload GetADData has nothing to read, so the count must be 0 too.
  m_dwCount = m_pData ? other.m_dwCount : 0;
  m_lSamplesOffset = other.m_lSamplesOffset;
  return *this;
}
