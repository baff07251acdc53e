#include "stream/ZEVAEvtSpike.h"

#include "detail/Assert.h"
#include "detail/ByteCursor.h"

CZEVAEvtSpike::CZEVAEvtSpike()
    : m_sChannel(0), m_lPreEvent(0), m_sUnitID(0), m_sHWID(-1), m_lCount(0), m_lSamplesOffset(0) {}

CZEVAEvtSpike::CZEVAEvtSpike(const CZEVAEvtSpike& other) : CZEVAEvtSpike() { *this = other; }

CZEVAEvtSpike::~CZEVAEvtSpike() = default;

long CZEVAEvtSpike::GetSize() { return 2 * m_lCount; }

void CZEVAEvtSpike::SetLayout() {
  const long h = StreamHeaderVersion();
  unsigned char at = 10;
  m_bPreEvent32 = h >= 8;
  at += m_bPreEvent32 ? 4 : 2;
  m_nUnitAt = h >= 5 ? at : 0;
  at += h >= 5 ? 2 : 0;
  m_nHWIDAt = h >= 6 ? at : 0;
  at += h >= 6 ? 2 : 0;
  m_nCountAt = at;
  m_nFixed = static_cast<unsigned char>(at + 4);
  m_pLayoutStream = m_pStreamImp;
}

long CZEVAEvtSpike::DecodeAt(long offset) {
  if (!m_pData || offset < 0 || offset >= m_lChunkSize) return 0;
  if (m_pLayoutStream != m_pStreamImp || !m_pStreamImp) SetLayout();
  return DecodeFields(offset);
}

inline long CZEVAEvtSpike::DecodeFields(long offset) {
  zeva::detail::ByteCursor in(m_pData + offset, m_pData + m_lChunkSize);
  // One check for the whole fixed part (a record cut inside it decodes to nothing); its
  // fields are then picked from the checked view.
  const std::size_t fixed = m_nFixed;
  const unsigned char* r = in.view(fixed);
  if (!r) return 0;
  using Cursor = zeva::detail::ByteCursor;
  const std::int32_t n = Cursor::load<std::int32_t>(r + m_nCountAt);
  // The samples must lie within the payload.
  if (n < 0 || static_cast<std::uint64_t>(n) * 2 > in.remaining()) return 0;
  m_TimeStamp.SetTimeStamp(Cursor::load<std::uint64_t>(r));
  m_sChannel = Cursor::load<std::int16_t>(r + 8);
  if (fixed == 22) {
    // The layout of every current file, with fields at fixed places.
    m_lPreEvent = Cursor::load<std::int32_t>(r + 10);
    m_sUnitID = Cursor::load<std::int16_t>(r + 14);
    m_sHWID = Cursor::load<std::int16_t>(r + 16);
  } else {
    m_lPreEvent = m_bPreEvent32 ? Cursor::load<std::int32_t>(r + 10) : Cursor::load<std::int16_t>(r + 10);
    m_sUnitID = m_nUnitAt ? Cursor::load<std::int16_t>(r + m_nUnitAt) : 0;
    m_sHWID = m_nHWIDAt ? Cursor::load<std::int16_t>(r + m_nHWIDAt) : -1;
  }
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

void CZEVAEvtSpike::SetMemberPointers() {
  BeginPayload();
  DecodeAt(m_lOffset);
}

void CZEVAEvtSpike::CalcOffsetNext() {
  BeginPayload();
  long size = DecodeAt(m_lOffset);
  if (size > 0) m_lOffsetNext += size;
}

bool CZEVAEvtSpike::Read() { return ReadFirstRecord(*this); }

bool CZEVAEvtSpike::ReadNext() {
  // The step within the payload once its layout is known, the walk's usual case, without
  // calls; everything else (the first record of a layout, a time stamp whose calendar split
  // is kept up to date, the end of the payload, the crossing into the next chunk) takes the
  // general step.
  const long at = m_lOffsetNext;
  if (m_pChunk && m_pData && m_pStreamImp && m_pLayoutStream == m_pStreamImp && !m_TimeStamp.m_bTimeCached && at >= 0 &&
      at < m_lChunkSize) {
    const long size = DecodeFields(at);
    if (size > 0) {
      m_lOffset = at;
      m_lOffsetNext = at + size;
      return true;
    }
  }
  return StepGeneral();
}

bool CZEVAEvtSpike::StepGeneral() { return StepToNextRecord(*this, false); }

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
