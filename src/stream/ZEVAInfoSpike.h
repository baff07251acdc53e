// Settings of a "spikes" stream, as its info object presents them, per channel and unit.
// A channel or unit that the settings do not hold gives 0.
#pragma once

#include "ZEVAApi.h"

#include <vector>

#include "settings/MSpikeProperty.h"

// Made by CZEVAStream::GetInfo; the caller deletes it through this class. A plain
// value: it refers to nothing in the file and stays valid after the file is closed.
class ZEVA_API CZEVAInfoSpike {
 public:
  CZEVAInfoSpike();
  virtual ~CZEVAInfoSpike();

  bool ReadSpikeFormatInfo(char** ppData, unsigned short wHeaderVersion) {
    return m_SpikeProperty.ReadSpikeFormatInfo(ppData, wHeaderVersion);
  }
  // The same, reading nothing at or past pEnd.
  bool ReadSpikeFormatInfo(char** ppData, const char* pEnd, unsigned short wHeaderVersion) {
    return m_SpikeProperty.ReadSpikeFormatInfo(ppData, pEnd, wHeaderVersion);
  }

  const char* GetInputBufferID() const;
  short GetDetectMethod() const { return static_cast<short>(m_SpikeProperty.GetDetectMethod()); }
  short GetSortMethod() const { return static_cast<short>(m_SpikeProperty.GetSortMethod()); }
  int GetPreTrigger_us() const { return m_SpikeProperty.GetPreTrigger_us(); }
  int GetPostTrigger_us() const { return m_SpikeProperty.GetPostTrigger_us(); }
  int GetDeadTime_us() const { return m_SpikeProperty.GetDeadTime_us(); }
  // The three times above in seconds.
  float GetPreTrigger() const { return static_cast<float>(GetPreTrigger_us() / 1000000.0); }
  float GetPostTrigger() const { return static_cast<float>(GetPostTrigger_us() / 1000000.0); }
  float GetDeadTime() const { return static_cast<float>(GetDeadTime_us() / 1000000.0); }
  // Per-channel and per-unit getters take the channel's hardware id.
  float GetThresholdLevel(short nChannel) const;
  float GetSlopeDeltaV(short nChannel) const;
  float GetSlopeMin(short nChannel) const;
  float GetSlopeMax(short nChannel) const;
  short GetThresholdSlope(short nChannel) const;
  short GetChannelGroupID(short nChannel) const;
  float GetSpikeUnitWndMin(short nChannel, short nUnit) const;
  float GetSpikeUnitWndMax(short nChannel, short nUnit) const;
  float GetSpikeUnitWndTime(short nChannel, short nUnit) const;
  // Refills the unit id list from the settings and gives its length.
  short GetSpikeUnitCount();
  // Entry nIndex of the list filled by GetSpikeUnitCount, or -1 outside it.
  int GetSpikeUnitID(short nIndex) const;

  CMSpikeProperty m_SpikeProperty;
  std::vector<unsigned short> m_arrSpikeUnitIDs;

 private:
  mutable std::string m_strInputBufferID;
  const CMSpikeChInfo* channel(short nChannel) const;
  const CMSpikeUnitInfo* unit(short nChannel, short nUnit) const;
};
