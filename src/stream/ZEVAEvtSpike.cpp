#include "stream/ZEVAEvtSpike.h"

#include "detail/Assert.h"
#include "detail/ByteCursor.h"

CZEVAEvtSpike::CZEVAEvtSpike()
    : m_sChannel(0), m_lPreEvent(0), m_sUnitID(0), m_sHWID(-1), m_lCount(0), m_lSamplesOffset(0) {}

CZEVAEvtSpike::CZEVAEvtSpike(const CZEVAEvtSpike& other) : CZEVAEvtSpike() { *this = other; }

CZEVAEvtSpike::~CZEVAEvtSpike() = default;

long CZEVAEvtSpike::GetSize() { return 2 * m_lCount; }

long CZEVAEvtSpike::DecodeAt(long offset) {
  if (!m_pData || offset < 0 || offset >= m_lChunkSize) return 0;
  const long h = StreamHeaderVersion();
  zeva::detail::ByteCursor in(m_pData + offset, m_pData + m_lChunkSize);
  std::uint64_t t = in.u64();
  short channel = in.i16();
  long preEvent = h >= 8 ? static_cast<long>(in.i32()) : static_cast<long>(in.i16());
  short unit = h >= 5 ? in.i16() : 0;
  short hwid = h >= 6 ? in.i16() : -1;
  std::int32_t n = in.i32();
  if (!in.ok() || n < 0 || !in.fits(static_cast<std::uint64_t>(n), 2)) return 0;
  m_TimeStamp.SetTimeStamp(t);
  m_sChannel = channel;
  m_lPreEvent = preEvent;
  m_sUnitID = unit;
  m_sHWID = hwid;
  m_lCount = n;
  m_lSamplesOffset = offset + static_cast<long>(in.offset());
  return static_cast<long>(in.offset()) + 2 * static_cast<long>(n);
}

short CZEVAEvtSpike::GetADData(int i) const {
  if (!m_pData || i < 0 || i >= m_lCount) return 0;
  zeva::detail::ByteCursor in(m_pData + m_lSamplesOffset + 2L * i, m_pData + m_lChunkSize);
  return in.i16();
}

bool CZEVAEvtSpike::GetADDataArray(short* pOut) const {
  ZEVA_ASSERT(pOut != nullptr);
  for (long i = 0; i < m_lCount; ++i) pOut[i] = GetADData(static_cast<int>(i));
  return true;
}

void CZEVAEvtSpike::SetMemberPointers() { DecodeAt(m_lOffset); }

void CZEVAEvtSpike::CalcOffsetNext() {
  long size = DecodeAt(m_lOffset);
  if (size > 0) m_lOffsetNext += size;
}

bool CZEVAEvtSpike::Read() { return ReadFirstRecord(*this); }

bool CZEVAEvtSpike::ReadNext() { return StepToNextRecord(*this, false); }

CZEVAEvtSpike& CZEVAEvtSpike::operator=(const CZEVAEvtSpike& other) {
  if (this == &other) return *this;
  AssignCommon(other);
  m_sChannel = other.m_sChannel;
  m_lPreEvent = other.m_lPreEvent;
  m_sUnitID = other.m_sUnitID;
  m_sHWID = other.m_sHWID;
  m_lCount = m_pData ? other.m_lCount : 0;
  m_lSamplesOffset = other.m_lSamplesOffset;
  return *this;
}
