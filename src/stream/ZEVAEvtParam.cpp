/*
 * Steps through records of analyzer parameters and turns one channel's block into real-world
 * values on request. The record layout comes from the stream's settings, so Read fetches those
 * before the first decode, and they travel with the event when it crosses into another chunk.
 * DecodeAt only checks the size and notes where the blocks start; the value getters go through
 * GetCArray, which converts the channel anew on each call.
 */
#include "stream/ZEVAEvtParam.h"

#include <limits>

#include "detail/Assert.h"
#include "detail/ByteCursor.h"
#include "settings/MGenericParameterEventDataIterator.h"
#include "stream/ZEVAInfoParam.h"
#include "stream/ZEVAStream.h"

CZEVAEvtParam::CZEVAEvtParam() : m_pInfo(nullptr), m_lParamOffset(0), m_bOwnsInfo(false) {}

CZEVAEvtParam::CZEVAEvtParam(const CZEVAEvtParam& other) : CZEVAEvtParam() { *this = other; }

CZEVAEvtParam::~CZEVAEvtParam() { ReleaseInfo(); }

void CZEVAEvtParam::ReleaseInfo() {
  if (m_bOwnsInfo) delete m_pInfo;
  m_pInfo = nullptr;
  m_bOwnsInfo = false;
}

// The caller takes ownership of the result. The cast is unchecked, so the stream's info object
// must really be a CZEVAInfoParam.
CZEVAInfoParam* CZEVAEvtParam::FetchInfo() const {
  if (!m_pStreamImp) return nullptr;
  return static_cast<CZEVAInfoParam*>(m_pStreamImp->GetInfo());
}

long CZEVAEvtParam::GetSize() {
  if (!m_pInfo) return 0;
  return static_cast<long>(m_pInfo->m_wChannelSize) * StreamChannelCount();
}

long CZEVAEvtParam::DecodeAt(long offset) {
  if (!m_pData || !m_pInfo || offset < 0 || offset >= m_lChunkSize) return 0;
  zeva::detail::ByteCursor in(m_pData + offset, m_pData + m_lChunkSize);
  std::uint64_t t = in.u64();
  const long blocks = GetSize();
  // For 60 channels of 12 bytes, blocks is 720 and the record 728 bytes. A 1456-byte payload then
  // holds two records, and the step after the second goes to the next chunk.
  if (!in.ok() || !in.has(static_cast<std::size_t>(blocks))) return 0;
  m_TimeStamp.SetTimeStamp(t);
  m_lParamOffset = offset + 8;
  return 8 + blocks;
}

bool CZEVAEvtParam::Read() {
  if (!m_pData || m_lChunkSize <= 0) return false;
  // The settings describe every record of the stream; an event keeps the ones it fetched.
  if (!m_pInfo || !m_bOwnsInfo) {
    CZEVAInfoParam* info = FetchInfo();
    if (!info) return false;
    // Released only after the fetch succeeded, so a failed Read leaves the earlier settings
    // usable. Borrowed settings are merely forgotten here, not deleted.
    ReleaseInfo();
    m_pInfo = info;
    m_bOwnsInfo = true;
  }
  return ReadFirstRecord(*this);
}

// Runs on crossing, before the new record is decoded, because DecodeAt returns 0 without settings.
// Clearing found's pointer and flag keeps its destructor from deleting what this event now uses.
void CZEVAEvtParam::AdoptTypeState(CZEVAEvtParam& found) {
  ReleaseInfo();
  m_pInfo = found.m_pInfo;
  m_bOwnsInfo = found.m_bOwnsInfo;
  found.m_pInfo = nullptr;
  found.m_bOwnsInfo = false;
}

bool CZEVAEvtParam::ReadNext() { return StepToNextRecord(*this, false); }

bool CZEVAEvtParam::GetCArray(int iChannel, std::vector<float>* pValues) {
  ZEVA_ASSERT(pValues != nullptr);
  if (!m_pInfo || !m_pData || !m_pStreamImp || !m_pStreamImp->Get_pStrmFmt()) return false;
  // The current record holds C channel blocks of B bytes after its time stamp (checked when
  // the record was decoded); the iterator reads only inside them.
  CMGenericParameterEventDataIterator it(static_cast<unsigned short>(StreamChannelCount()),
                                         static_cast<int>(m_pInfo->m_wChannelSize), m_pData + m_lParamOffset,
                                         &m_pInfo->m_AnalyzerProperty, m_pInfo->m_arrParams,
                                         m_pStreamImp->Get_pStrmFmt(), static_cast<int>(StreamHeaderVersion()));
  // Nothing delivered (no parameter chosen, or no such channel) is reported as such.
  return it.GetRealWorldData(iChannel, *pValues) != 0;
}

// pOut needs room for every value GetCArray delivers for the channel; the number written is not
// returned.
bool CZEVAEvtParam::GetDataArray(short iChannel, float* pOut) {
  ZEVA_ASSERT(pOut != nullptr);
  std::vector<float> values;
  if (!GetCArray(iChannel, &values)) return false;
  for (std::size_t i = 0; i < values.size(); ++i) pOut[i] = values[i];
  return true;
}

float CZEVAEvtParam::ValueAt(short iChannel, int pos) {
  std::vector<float> values;
  // A negative pos ends the test before any conversion. With three values delivered, pos 2 is the
  // last valid one and pos 3 gives NaN.
  if (pos < 0 || !GetCArray(iChannel, &values) || static_cast<std::size_t>(pos) >= values.size())
    return std::numeric_limits<float>::quiet_NaN();
  return values[static_cast<std::size_t>(pos)];
}

// These getters differ only in the position they ask the settings for; without settings, -1 makes
// ValueAt return NaN.
float CZEVAEvtParam::GetMin(short c) { return ValueAt(c, m_pInfo ? m_pInfo->MinPos() : -1); }
float CZEVAEvtParam::GetMax(short c) { return ValueAt(c, m_pInfo ? m_pInfo->MaxPos() : -1); }
float CZEVAEvtParam::GetTmin(short c) { return ValueAt(c, m_pInfo ? m_pInfo->TMinPos() : -1); }
float CZEVAEvtParam::GetTmax(short c) { return ValueAt(c, m_pInfo ? m_pInfo->TMaxPos() : -1); }
float CZEVAEvtParam::GetHeight(short c) { return ValueAt(c, m_pInfo ? m_pInfo->HeightPos() : -1); }
float CZEVAEvtParam::GetWidth(short c) { return ValueAt(c, m_pInfo ? m_pInfo->WidthPos() : -1); }
float CZEVAEvtParam::GetAmplitude(short c) { return ValueAt(c, m_pInfo ? m_pInfo->AmplitudePos() : -1); }
float CZEVAEvtParam::GetArea(short c) { return ValueAt(c, m_pInfo ? m_pInfo->AreaPos() : -1); }
float CZEVAEvtParam::GetNumber(short c) { return ValueAt(c, m_pInfo ? m_pInfo->NumberPos() : -1); }
float CZEVAEvtParam::GetRate(short c) { return ValueAt(c, m_pInfo ? m_pInfo->RatePos() : -1); }
float CZEVAEvtParam::GetSlope(short c) { return ValueAt(c, m_pInfo ? m_pInfo->SlopePos() : -1); }

CZEVAEvtParam& CZEVAEvtParam::operator=(const CZEVAEvtParam& other) {
  if (this == &other) return *this;
  // Must come first: it sets m_pStreamImp, from which FetchInfo below takes the settings.
  AssignCommon(other);
  ReleaseInfo();
  if (m_bDeepCopy) {
    // An event that owns what it holds fetches its own settings.
    m_pInfo = FetchInfo();
    m_bOwnsInfo = m_pInfo != nullptr;
  } else {
    // Borrowed from the source, which must keep its settings for as long as this event uses them.
    m_pInfo = other.m_pInfo;
    m_bOwnsInfo = false;
  }
  // Counted from the start of the payload rather than held as a pointer, so it also fits a copied
  // payload.
  m_lParamOffset = other.m_lParamOffset;
  return *this;
}
