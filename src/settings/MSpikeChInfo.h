// Detection settings of one spike detector channel, with its sorting units (owned, ordered
// by unit id).
#pragma once

#include "ZEVAApi.h"

#include <map>
#include <memory>
#include <vector>

#include "settings/MSpikeUnitInfo.h"

class ZEVA_API CMSpikeChInfo {
 public:
  CMSpikeChInfo();
  CMSpikeChInfo(const CMSpikeChInfo& src);
  ~CMSpikeChInfo();
  // Copies the scalar fields and makes this channel's units equal to the source's.
  CMSpikeChInfo& operator=(const CMSpikeChInfo& src);

  unsigned short GetChannelHWID() const { return m_wChannelHWID; }
  void SetChannelHWID(unsigned short w) { m_wChannelHWID = w; }
  unsigned short GetChGroupID() const { return m_wChGroupID; }
  void SetChGroupID(unsigned short w) { m_wChGroupID = w; }
  void RemoveChGroupID() { m_wChGroupID = 0; }
  float GetThresholdLevel() const { return m_fThresholdLevel; }
  void SetThresholdLevel(float f) { m_fThresholdLevel = f; }
  int GetThresholdSlope() const { return m_iThresholdSlope; }
  void SetThresholdSlope(int i) { m_iThresholdSlope = i; }
  float GetSlopeDeltaV() const { return m_fSlopeDeltaV; }
  void SetSlopeDeltaV(float f) { m_fSlopeDeltaV = f; }
  float GetSlopeMin() const { return m_fSlopeMin; }
  void SetSlopeMin(float f) { m_fSlopeMin = f; }
  float GetSlopeMax() const { return m_fSlopeMax; }
  void SetSlopeMax(float f) { m_fSlopeMax = f; }

  int GetSpikeUnitCount() const { return static_cast<int>(m_mapUnits.size()); }
  // The unit with that id, or null; it stays owned by the channel.
  CMSpikeUnitInfo* GetSpikeUnitInfo(unsigned short wUnitID) const;
  bool SetSpikeUnitInfo(CMSpikeUnitInfo& Unit);
  bool AddSpikeUnitInfo(unsigned short wUnitID);
  bool RemoveSpikeUnitInfo(unsigned short wUnitID);
  // Appends the unit ids in ascending order; true when arrIDs is not empty afterwards.
  bool GetSpikeUnitIDs(std::vector<unsigned short>& arrIDs);

  // Reads one channel record with its units (header version 3 on).
  bool ReadSpikeChFormatInfo(char** ppData, unsigned short wHeaderVersion);
  // The same, reading nothing at or past pEnd; false when the block ends early.
  bool ReadSpikeChFormatInfo(char** ppData, const char* pEnd, unsigned short wHeaderVersion);

  unsigned short m_wChannelHWID;
  unsigned short m_wChGroupID;  // 0: no group
  float m_fThresholdLevel;
  int m_iThresholdSlope;
  float m_fSlopeDeltaV;
  float m_fSlopeMin;
  float m_fSlopeMax;
  std::map<unsigned short, std::unique_ptr<CMSpikeUnitInfo>> m_mapUnits;
};
