// Settings of an "average" stream, as its info object presents them.
#pragma once

#include "ZEVAApi.h"

#include "settings/MEvokedProperty.h"

// Made by CZEVAStream::GetInfo; the caller deletes it through this class. A plain
// value: it refers to nothing in the file and stays valid after the file is closed.
class ZEVA_API CZEVAInfoAverage {
 public:
  CZEVAInfoAverage();
  virtual ~CZEVAInfoAverage();

  float GetTimeWindowStartTime() const { return m_EvokedProperty.GetTimeWindow()->GetTime1(); }
  float GetTimeWindowWindowExtend() const { return m_EvokedProperty.GetTimeWindow()->GetTime2(); }
  // The stored count read as a signed 16-bit value.
  int GetMaxTimeWindowCount() const { return static_cast<short>(m_EvokedProperty.GetMaxTimeWindowCount()); }
  const char* GetTriggerBufferID() const { return m_EvokedProperty.GetTriggerBufferID().c_str(); }

  CMEvokedProperty m_EvokedProperty;
};
