/*
 * Decodes fixed-length burst result records. DecodeAt reads the fields into locals and stores them
 * only once the whole record is known to fit, so a failed step leaves the previous record's values
 * in place; the length it returns is how far the base class's ReadNext advances. ChangeTimestamp
 * edits the payload bytes instead, and the decoded fields keep their old times until the record is
 * decoded again.
 */
#include "stream/ZEVAEvtBurstParameter.h"

#include <limits>

#include "detail/ByteCursor.h"

CZEVAEvtBurstParameter::CZEVAEvtBurstParameter()
    : m_qwBurstTimeStamp(0), m_sChannel(0), m_sHWID(0), m_sUnitId(0), m_qwParam0(0), m_iParam2(0), m_fParam1(0.0f) {}

CZEVAEvtBurstParameter::CZEVAEvtBurstParameter(const CZEVAEvtBurstParameter& other) : CZEVAEvtBurstParameter() {
  *this = other;
}

CZEVAEvtBurstParameter::~CZEVAEvtBurstParameter() = default;

// The 38-byte record less 14 bytes for the time stamp, channel, hardware id and unit id.
long CZEVAEvtBurstParameter::GetSize() { return 24; }

void CZEVAEvtBurstParameter::ChangeTimestamp(unsigned long long qwDelta) {
  CZEVAEvent::ChangeTimestamp(qwDelta);
  // The burst time follows the 8-byte time stamp and three 16-bit fields: 8 + 3 * 2 = 14.
  AddToTimeField(14, qwDelta);
}

long CZEVAEvtBurstParameter::DecodeAt(long offset) {
  if (!m_pData || offset < 0 || offset >= m_lChunkSize) return 0;
  zeva::detail::ByteCursor in(m_pData + offset, m_pData + m_lChunkSize);
  std::uint64_t t = in.u64();
  short channel = in.i16();
  short hwid = in.i16();
  short unit = in.i16();
  std::uint64_t burst = in.u64();
  std::uint64_t p0 = in.u64();
  std::int32_t p2 = in.i32();
  float p1 = in.f32();
  if (!in.ok()) return 0;
  m_TimeStamp.SetTimeStamp(t);
  m_sChannel = channel;
  m_sHWID = hwid;
  m_sUnitId = unit;
  m_qwBurstTimeStamp = burst;
  m_qwParam0 = p0;
  m_iParam2 = p2;
  m_fParam1 = p1;
  return static_cast<long>(in.offset());
}

float CZEVAEvtBurstParameter::Parameter(unsigned long id) {
  switch (id) {
    // A float has 24 significant bits, so larger integers are rounded: 16777217 comes back as
    // 16777216.
    case 0: return static_cast<float>(m_qwParam0);
    case 1: return m_fParam1;
    case 2: return static_cast<float>(m_iParam2);
    default: return std::numeric_limits<float>::quiet_NaN();
  }
}

bool CZEVAEvtBurstParameter::Read() { return ReadFirstRecord(*this); }

bool CZEVAEvtBurstParameter::ReadNext() { return StepToNextRecord(*this, false); }

CZEVAEvtBurstParameter& CZEVAEvtBurstParameter::operator=(const CZEVAEvtBurstParameter& other) {
  if (this == &other) return *this;
  AssignCommon(other);
  m_qwBurstTimeStamp = other.m_qwBurstTimeStamp;
  m_sChannel = other.m_sChannel;
  m_sHWID = other.m_sHWID;
  m_sUnitId = other.m_sUnitId;
  m_qwParam0 = other.m_qwParam0;
  m_iParam2 = other.m_iParam2;
  m_fParam1 = other.m_fParam1;
  return *this;
}
