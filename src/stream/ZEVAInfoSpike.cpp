/*
 * Presents spike settings by looking up a channel or unit entry on each call and reading one value
 * from it. Unit ids work differently: GetSpikeUnitCount fills a list that GetSpikeUnitID then
 * indexes, so the count must be asked first.
 */
#include "stream/ZEVAInfoSpike.h"

CZEVAInfoSpike::CZEVAInfoSpike() = default;
CZEVAInfoSpike::~CZEVAInfoSpike() = default;

// The property hands out a copy; the info object keeps it so that the C string stays valid.
const char* CZEVAInfoSpike::GetInputBufferID() const {
  // Each call assigns the kept string again, so a pointer from an earlier call should not be held
  // across it.
  m_strInputBufferID = m_SpikeProperty.GetInputBufferID();
  return m_strInputBufferID.c_str();
}

// Ids are looked up as unsigned 16-bit values, so -1 searches for 65535. A null result means no
// such entry, which the getters below turn into 0.
const CMSpikeChInfo* CZEVAInfoSpike::channel(short nChannel) const {
  return m_SpikeProperty.GetSpikeChInfo(static_cast<unsigned short>(nChannel));
}
const CMSpikeUnitInfo* CZEVAInfoSpike::unit(short nChannel, short nUnit) const {
  return m_SpikeProperty.GetSpikeUnitInfo(static_cast<unsigned short>(nChannel), static_cast<unsigned short>(nUnit));
}

float CZEVAInfoSpike::GetThresholdLevel(short n) const { return channel(n) ? channel(n)->GetThresholdLevel() : 0.0f; }
float CZEVAInfoSpike::GetSlopeDeltaV(short n) const { return channel(n) ? channel(n)->GetSlopeDeltaV() : 0.0f; }
float CZEVAInfoSpike::GetSlopeMin(short n) const { return channel(n) ? channel(n)->GetSlopeMin() : 0.0f; }
float CZEVAInfoSpike::GetSlopeMax(short n) const { return channel(n) ? channel(n)->GetSlopeMax() : 0.0f; }
short CZEVAInfoSpike::GetThresholdSlope(short n) const {
  return channel(n) ? static_cast<short>(channel(n)->GetThresholdSlope()) : 0;
}
short CZEVAInfoSpike::GetChannelGroupID(short n) const {
  return channel(n) ? static_cast<short>(channel(n)->GetChGroupID()) : 0;
}
float CZEVAInfoSpike::GetSpikeUnitWndMin(short c, short u) const { return unit(c, u) ? unit(c, u)->GetWndMin() : 0.0f; }
float CZEVAInfoSpike::GetSpikeUnitWndMax(short c, short u) const { return unit(c, u) ? unit(c, u)->GetWndMax() : 0.0f; }
float CZEVAInfoSpike::GetSpikeUnitWndTime(short c, short u) const {
  return unit(c, u) ? unit(c, u)->GetWndTime() : 0.0f;
}

short CZEVAInfoSpike::GetSpikeUnitCount() {
  // Emptied first so that no ids from an earlier call remain.
  m_arrSpikeUnitIDs.clear();
  m_SpikeProperty.GetSpikeUnitIDs(m_arrSpikeUnitIDs);
  return static_cast<short>(m_arrSpikeUnitIDs.size());
}

int CZEVAInfoSpike::GetSpikeUnitID(short nIndex) const {
  if (nIndex < 0 || static_cast<std::size_t>(nIndex) >= m_arrSpikeUnitIDs.size()) return -1;
  // The id is returned as signed 16-bit: a stored 65535 reads as -1, just like an index outside
  // the list, so loops should end by the count.
  return static_cast<short>(m_arrSpikeUnitIDs[static_cast<std::size_t>(nIndex)]);
}
