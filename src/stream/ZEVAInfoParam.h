// Settings of a "params" (analyzer) stream: the parameter descriptions, the position of each
// chosen parameter in a channel's record, the analyzer and time-window settings and the
// bytes of one channel's record. The parameter events read these members directly.
#pragma once

#include "ZEVAApi.h"

#include "settings/AnalyzerParams.h"
#include "settings/MIAnalyzerProperty.h"
#include "settings/MTimeWindowProperty.h"

// Made by CZEVAStream::GetInfo; the caller deletes it through this class. A plain
// value: it refers to nothing in the file and stays valid after the file is closed.
class ZEVA_API CZEVAInfoParam {
 public:
  CZEVAInfoParam();
  virtual ~CZEVAInfoParam();

  // Index of the parameter among the chosen ones, -1 when it was not chosen.
  int MinPos() const { return m_arrPos[0]; }
  int MaxPos() const { return m_arrPos[1]; }
  int TMinPos() const { return m_arrPos[2]; }
  int TMaxPos() const { return m_arrPos[3]; }
  int HeightPos() const { return m_arrPos[4]; }
  int WidthPos() const { return m_arrPos[5]; }
  int AmplitudePos() const { return m_arrPos[6]; }
  int AreaPos() const { return m_arrPos[7]; }
  int NumberPos() const { return m_arrPos[8]; }
  int RatePos() const { return m_arrPos[9]; }
  int SlopePos() const { return m_arrPos[10]; }
  int NumTimeWindows() const { return m_AnalyzerProperty.GetNumTimeWindows(); }
  const char* InputBufferName() const { return m_AnalyzerProperty.GetInputBufferName().c_str(); }
  int TimeWindowChoice() const { return m_TimeWindowProperty.GetWindowChoice(); }
  float TimeWindowTime1() const { return m_TimeWindowProperty.GetTime1(); }
  float TimeWindowTime2() const { return m_TimeWindowProperty.GetTime2(); }
  unsigned short TimeWindowStartTriggerID() const { return m_TimeWindowProperty.GetStartTriggerID(); }
  unsigned short TimeWindowStopTriggerID() const { return m_TimeWindowProperty.GetStopTriggerID(); }

  AnalyzerParams m_arrParams[AN_NCHOICES];
  int m_arrPos[AN_NCHOICES];
  CMIAnalyzerProperty m_AnalyzerProperty;
  CMTimeWindowProperty m_TimeWindowProperty;
  unsigned short m_wChannelSize;
};
