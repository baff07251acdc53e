/*
 * Holds the detection settings of one channel and owns its units in a map keyed by unit id. Units
 * enter through AddSpikeUnitInfo(), assignment or reading, while SetSpikeUnitInfo() only
 * overwrites one that exists. Pointers from GetSpikeUnitInfo() stay valid until that unit is
 * removed or replaced by a read.
 */
#include "settings/MSpikeChInfo.h"

#include "settings/detail/SettingsRead.h"

CMSpikeChInfo::CMSpikeChInfo()
    : m_wChannelHWID(0),
      m_wChGroupID(0),
      m_fThresholdLevel(-0.00012f),
      m_iThresholdSlope(1),
      m_fSlopeDeltaV(-0.00012f),
      m_fSlopeMin(0.2f),
      m_fSlopeMax(1.0f) {}

// The map of unique_ptr cannot be copied by default, so the deep copy is left to operator=.
CMSpikeChInfo::CMSpikeChInfo(const CMSpikeChInfo& src) : CMSpikeChInfo() { *this = src; }
CMSpikeChInfo::~CMSpikeChInfo() = default;

CMSpikeChInfo& CMSpikeChInfo::operator=(const CMSpikeChInfo& src) {
  if (this == &src) return *this;
  m_wChannelHWID = src.m_wChannelHWID;
  m_wChGroupID = src.m_wChGroupID;
  m_fThresholdLevel = src.m_fThresholdLevel;
  m_iThresholdSlope = src.m_iThresholdSlope;
  m_fSlopeDeltaV = src.m_fSlopeDeltaV;
  m_fSlopeMin = src.m_fSlopeMin;
  m_fSlopeMax = src.m_fSlopeMax;
  // Units present on both sides keep their objects, and so do pointers to them. erase() returns
  // the next iterator, which is why the loop header has no increment.
  for (auto it = m_mapUnits.begin(); it != m_mapUnits.end();) {
    if (src.m_mapUnits.count(it->first) == 0) it = m_mapUnits.erase(it);
    else ++it;
  }
  for (const auto& u : src.m_mapUnits) {
    std::unique_ptr<CMSpikeUnitInfo>& mine = m_mapUnits[u.first];
    if (!mine) mine.reset(new CMSpikeUnitInfo);
    *mine = *u.second;
  }
  return *this;
}

CMSpikeUnitInfo* CMSpikeChInfo::GetSpikeUnitInfo(unsigned short wUnitID) const {
  auto it = m_mapUnits.find(wUnitID);
  return it == m_mapUnits.end() ? nullptr : it->second.get();
}

bool CMSpikeChInfo::SetSpikeUnitInfo(CMSpikeUnitInfo& Unit) {
  CMSpikeUnitInfo* p = GetSpikeUnitInfo(Unit.GetUnitID());
  if (!p) return false;
  *p = Unit;
  return true;
}

// The new unit takes the channel id of this moment; a later SetChannelHWID() does not pass its
// value on to existing units.
bool CMSpikeChInfo::AddSpikeUnitInfo(unsigned short wUnitID) {
  if (m_mapUnits.count(wUnitID)) return false;
  std::unique_ptr<CMSpikeUnitInfo> u(new CMSpikeUnitInfo);
  u->SetUnitID(wUnitID);
  u->SetChannelHWID(m_wChannelHWID);
  m_mapUnits[wUnitID] = std::move(u);
  return true;
}

bool CMSpikeChInfo::RemoveSpikeUnitInfo(unsigned short wUnitID) { return m_mapUnits.erase(wUnitID) != 0; }

bool CMSpikeChInfo::GetSpikeUnitIDs(std::vector<unsigned short>& arrIDs) {
  for (const auto& u : m_mapUnits) arrIDs.push_back(u.first);
  return !arrIDs.empty();
}

bool CMSpikeChInfo::ReadSpikeChFormatInfo(char** ppData, unsigned short wHeaderVersion) {
  return ReadSpikeChFormatInfo(ppData, zeva::detail::NoBlockEnd(), wHeaderVersion);
}

// Below version 3 this returns true without reading. Otherwise fields are written as they are
// decoded, so false can leave the channel partly changed, with *ppData unmoved. Units already in
// the map stay unless a stored id replaces them.
bool CMSpikeChInfo::ReadSpikeChFormatInfo(char** ppData, const char* pEnd, unsigned short wHeaderVersion) {
  if (wHeaderVersion < 3) return true;
  zeva::detail::ByteCursor c(*ppData, pEnd);
  m_wChannelHWID = c.u16();
  m_wChGroupID = c.u16();
  m_fThresholdLevel = c.f32();
  m_iThresholdSlope = c.i32();
  m_fSlopeDeltaV = c.f32();
  m_fSlopeMin = c.f32();
  m_fSlopeMax = c.f32();
  // The count is tested against the remaining bytes before units are allocated: 10 units need 240
  // bytes.
  const unsigned wCount = c.u16();
  // A unit record takes 24 bytes.
  if (!c.ok() || !c.fits(wCount, 24)) return false;
  char* p = const_cast<char*>(reinterpret_cast<const char*>(c.pos()));
  for (unsigned i = 0; i < wCount; ++i) {
    std::unique_ptr<CMSpikeUnitInfo> u(new CMSpikeUnitInfo);
    if (!u->ReadSpikeUnitFormatInfo(&p, pEnd, wHeaderVersion)) return false;
    m_mapUnits[u->GetUnitID()] = std::move(u);  // a repeated id replaces the earlier unit
  }
  *ppData = p;
  return true;
}
