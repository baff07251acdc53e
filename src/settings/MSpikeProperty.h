// Settings of the spike detector: methods, cut-out window and per channel a threshold and a
// set of sorting units. Channels are owned and ordered by hardware id.
#pragma once

#include "ZEVAApi.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "settings/MSpikeChInfo.h"

// Stored as signed 32-bit values and carried as stored.
enum SpikeSortMethod : int {};
enum SpikeDetectMethod : int {};
enum SpikeCutOutType : int {};

class ZEVA_API CMSpikeProperty {
 public:
  CMSpikeProperty();
  CMSpikeProperty(const CMSpikeProperty& src);
  ~CMSpikeProperty();
  CMSpikeProperty& operator=(const CMSpikeProperty& src);

  SpikeSortMethod GetSortMethod() const { return m_SortMethod; }
  void SetSortMethod(SpikeSortMethod m) { m_SortMethod = m; }
  SpikeDetectMethod GetDetectMethod() const { return m_DetectMethod; }
  void SetDetectMethod(SpikeDetectMethod m) { m_DetectMethod = m; }
  SpikeCutOutType GetCutOutType() const { return m_CutOutType; }
  void SetCutOutType(SpikeCutOutType t) { m_CutOutType = t; }
  float GetStdDevFactor() const { return m_fStdDevFactor; }
  void SetStdDevFactor(float f) { m_fStdDevFactor = f; }
  int GetPreTrigger_us() const { return m_iPreTrigger_us; }
  void SetPreTrigger_us(int i) { m_iPreTrigger_us = i; }
  int GetPostTrigger_us() const { return m_iPostTrigger_us; }
  void SetPostTrigger_us(int i) { m_iPostTrigger_us = i; }
  int GetDeadTime_us() const { return m_iDeadTime_us; }
  void SetDeadTime_us(int i) { m_iDeadTime_us = i; }
  std::string GetInputBufferID() const { return m_strInputBufferID; }
  void SetInputBufferID(const std::string& s) { m_strInputBufferID = s; }

  // The settings of a channel (by hardware id) and of one of its units; null when absent.
  // Both stay owned by this object.
  CMSpikeChInfo* GetSpikeChInfo(unsigned short wChannelHWID) const;
  CMSpikeUnitInfo* GetSpikeUnitInfo(unsigned short wChannelHWID, unsigned short wUnitID) const;
  void SetSpikeChInfo(CMSpikeChInfo& ChInfo);
  bool SetSpikeUnitInfo(CMSpikeUnitInfo& Unit);
  int AddChannelToGroup(unsigned short wChannelHWID, unsigned short wGroupID);
  int RemoveChannelFromGroup(unsigned short wChannelHWID);
  bool RemoveChannelGroup(unsigned short wGroupID);
  bool GetChHWIDsFromGroup(unsigned short wGroupID, std::vector<unsigned short>& arrIDs) const;
  bool GetChannelGroupIDs(std::vector<unsigned short>& arrIDs) const;
  bool GetSpikeUnitIDs(std::vector<unsigned short>& arrIDs);
  bool AddSpikeUnits(unsigned short wUnitID);
  bool RemoveSpikeUnits(unsigned short wUnitID);
  bool InitSpikeUnitWnd(unsigned short wUnitID, float fWndTime, float fWndMax, float fWndMin);
  bool RemoveChannelInfo();
  int RemoveChannelInfo(unsigned short wChannelHWID);

  // Reads the block after the tag; header versions up to 4 hold the older form (a list of
  // trigger records), which is converted.
  bool ReadSpikeFormatInfo(char** ppData, unsigned short wHeaderVersion);
  // The same, reading nothing at or past pEnd; false when the block ends early.
  bool ReadSpikeFormatInfo(char** ppData, const char* pEnd, unsigned short wHeaderVersion);

  SpikeSortMethod m_SortMethod;
  SpikeDetectMethod m_DetectMethod;
  SpikeCutOutType m_CutOutType;
  float m_fStdDevFactor;
  int m_iPreTrigger_us;
  int m_iPostTrigger_us;
  int m_iDeadTime_us;
  std::map<unsigned short, std::unique_ptr<CMSpikeChInfo>> m_mapChannels;
  std::string m_strInputBufferID;
};
