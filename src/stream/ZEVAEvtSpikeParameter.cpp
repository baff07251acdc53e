/*
 * Decodes spike analyzer records into members, which the getters and Parameter then serve without
 * touching the payload again. Read and ReadNext leave the positioning to the shared record
 * helpers, and DecodeAt turns the bytes at an offset into values. The stream header version
 * decides whether parameter 2 exists, and decoding, size and time shifting all test it the same
 * way.
 */
#include "stream/ZEVAEvtSpikeParameter.h"

#include <limits>

#include "detail/ByteCursor.h"

CZEVAEvtSpikeParameter::CZEVAEvtSpikeParameter()
    : m_sChannel(0), m_sHWID(0), m_sUnitId(0), m_qwParam0(0), m_fParam1(0.0f), m_bHasParam2(false), m_qwParam2(0) {}

CZEVAEvtSpikeParameter::CZEVAEvtSpikeParameter(const CZEVAEvtSpikeParameter& other) : CZEVAEvtSpikeParameter() {
  *this = other;
}

CZEVAEvtSpikeParameter::~CZEVAEvtSpikeParameter() = default;

void CZEVAEvtSpikeParameter::ChangeTimestamp(unsigned long long qwDelta) {
  CZEVAEvent::ChangeTimestamp(qwDelta);
  // Parameter 2 starts at byte 26 of the record: 8 for the time stamp, 6 for three ids, 8 for
  // parameter 0 and 4 for parameter 1.
  if (StreamHeaderVersion() >= 2) AddToTimeField(26, qwDelta);
}

// Counts the parameters only: 8 + 4 = 12, or 20 with parameter 2. The 14 bytes of time stamp and
// ids before them make up the full 26 or 34.
long CZEVAEvtSpikeParameter::GetSize() { return StreamHeaderVersion() >= 2 ? 20 : 12; }

long CZEVAEvtSpikeParameter::DecodeAt(long offset) {
  if (!m_pData || offset < 0 || offset >= m_lChunkSize) return 0;
  const bool hasParam2 = StreamHeaderVersion() >= 2;
  zeva::detail::ByteCursor in(m_pData + offset, m_pData + m_lChunkSize);
  std::uint64_t t = in.u64();
  short channel = in.i16();
  short hwid = in.i16();
  short unit = in.i16();
  std::uint64_t p0 = in.u64();
  float p1 = in.f32();
  std::uint64_t p2 = hasParam2 ? in.u64() : 0;
  // All reads go to locals and are checked once here, so a record cut short leaves the previous
  // values in place.
  if (!in.ok()) return 0;
  m_TimeStamp.SetTimeStamp(t);
  m_sChannel = channel;
  m_sHWID = hwid;
  m_sUnitId = unit;
  m_qwParam0 = p0;
  m_fParam1 = p1;
  m_bHasParam2 = hasParam2;
  m_qwParam2 = p2;
  return static_cast<long>(in.offset());
}

float CZEVAEvtSpikeParameter::Parameter(unsigned long id) {
  switch (id) {
    case 0: return static_cast<float>(m_qwParam0);
    case 1: return m_fParam1;
    case 2:
      if (m_bHasParam2) {
        // Both converted to single precision before the difference is taken.
        float stamp = static_cast<float>(m_qwParam2);
        float start = static_cast<float>(m_TimeStamp.GetStart());
        return stamp - start;
      }
      break;
    default: break;
  }
  return std::numeric_limits<float>::quiet_NaN();
}

bool CZEVAEvtSpikeParameter::Read() { return ReadFirstRecord(*this); }

bool CZEVAEvtSpikeParameter::ReadNext() { return StepToNextRecord(*this, false); }

CZEVAEvtSpikeParameter& CZEVAEvtSpikeParameter::operator=(const CZEVAEvtSpikeParameter& other) {
  if (this == &other) return *this;
  AssignCommon(other);
  m_sChannel = other.m_sChannel;
  m_sHWID = other.m_sHWID;
  m_sUnitId = other.m_sUnitId;
  m_qwParam0 = other.m_qwParam0;
  m_fParam1 = other.m_fParam1;
  m_bHasParam2 = other.m_bHasParam2;
  m_qwParam2 = other.m_qwParam2;
  return *this;
}
