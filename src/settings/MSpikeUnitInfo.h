// One sorting unit of a spike detector channel: an amplitude window at a point in time.
#pragma once

#include "ZEVAApi.h"

class ZEVA_API CMSpikeUnitInfo {
 public:
  CMSpikeUnitInfo() = default;
  CMSpikeUnitInfo(const CMSpikeUnitInfo&) = default;
  CMSpikeUnitInfo& operator=(const CMSpikeUnitInfo&) = default;

  float GetWndMin() const { return m_fWndMin; }
  float GetWndMax() const { return m_fWndMax; }
  float GetWndTime() const { return m_fWndTime; }
  void SetWndMin(float f) { m_fWndMin = f; }
  void SetWndMax(float f) { m_fWndMax = f; }
  void SetWndTime(float f) { m_fWndTime = f; }
  unsigned short GetChannelHWID() const { return m_wChannelHWID; }
  unsigned short GetUnitID() const { return m_wUnitID; }
  void SetChannelHWID(unsigned short w) { m_wChannelHWID = w; }
  void SetUnitID(unsigned short w) { m_wUnitID = w; }

  // Reads one unit record (header version 3 on; earlier versions store none).
  bool ReadSpikeUnitFormatInfo(char** ppData, unsigned short wHeaderVersion);
  // The same, reading nothing at or past pEnd; false when the block ends early.
  bool ReadSpikeUnitFormatInfo(char** ppData, const char* pEnd, unsigned short wHeaderVersion);

  float m_fWndMin = 0.0f;
  float m_fWndMax = 0.0f;
  float m_fWndTime = 0.0f;
  int m_iUnnamed1 = 255;
  int m_iUnnamed2 = 255;
  unsigned short m_wChannelHWID = 0;
  unsigned short m_wUnitID = 0;
};
