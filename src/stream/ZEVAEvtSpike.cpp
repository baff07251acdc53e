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
  const std::size_t fixed = (h >= 8 ? 18 : 16) + (h >= 5 ? 2 : 0) + (h >= 6 ? 2 : 0);
  zeva::detail::ByteCursor in(m_pData + offset, m_pData + m_lChunkSize);
  // One check for the whole fixed part (a record cut inside it decodes to nothing); its
  // fields are then picked from the checked view.
  const unsigned char* r = in.view(fixed);
  if (!r) return 0;
  using Cursor = zeva::detail::ByteCursor;
  const std::uint64_t t = Cursor::load<std::uint64_t>(r);
  const short channel = Cursor::load<std::int16_t>(r + 8);
  std::size_t at = 10;
  long preEvent;
  if (h >= 8) {
    preEvent = Cursor::load<std::int32_t>(r + at);
    at += 4;
  } else {
    preEvent = Cursor::load<std::int16_t>(r + at);
    at += 2;
  }
  short unit = 0, hwid = -1;
  if (h >= 5) {
    unit = Cursor::load<std::int16_t>(r + at);
    at += 2;
  }
  if (h >= 6) {
    hwid = Cursor::load<std::int16_t>(r + at);
    at += 2;
  }
  const std::int32_t n = Cursor::load<std::int32_t>(r + at);
  // The samples must lie within the payload.
  if (n < 0 || static_cast<std::uint64_t>(n) * 2 > in.remaining()) return 0;
  m_TimeStamp.SetTimeStamp(t);
  m_sChannel = channel;
  m_lPreEvent = preEvent;
  m_sUnitID = unit;
  m_sHWID = hwid;
  m_lCount = n;
  m_lSamplesOffset = offset + static_cast<long>(fixed);
  return static_cast<long>(fixed) + 2 * static_cast<long>(n);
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
