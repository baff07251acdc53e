// Settings of a "trigger" stream, as its info object presents them.
#pragma once

#include "ZEVAApi.h"

#include "settings/MMEATriggerProperty.h"

// Made by CZEVAStream::GetInfo; the caller deletes it through this class. A plain
// value: it refers to nothing in the file and stays valid after the file is closed.
class ZEVA_API CZEVAInfoTrigger {
 public:
  CZEVAInfoTrigger();
  virtual ~CZEVAInfoTrigger();

  long long GetDeadTime() const { return m_TriggerProperty.GetDeadTime(); }
  // The stored level is in tenths; the result is truncated toward zero.
  long long GetLevel() const { return m_TriggerProperty.GetLevel() / 10; }
  long long GetSlope() const { return m_TriggerProperty.GetSlope(); }
  // The input channel the detector watches.
  long long GetChannel() const { return m_TriggerProperty.GetChannel(); }
  // Kind of the input stream: 0 electrode, 1 analog, 2 digital.
  long long GetTriggeredStreamId() const { return m_TriggerProperty.GetTriggeredStreamId(); }
  int IsDigitalTrigger() const { return m_TriggerProperty.IsDigitalTrigger() ? 1 : 0; }
  long long GetDigitalTriggerValue() const { return m_TriggerProperty.GetDigitalTriggerValue(); }
  long long GetDigitalTriggerType() const { return m_TriggerProperty.GetDigitalTriggerType(); }
  const char* GetInputBufferID() const { return m_TriggerProperty.GetInputBufferID().c_str(); }
  long long GetDigitalTriggerMask() const { return m_TriggerProperty.GetDigitalTriggerMask(); }
  int IsParameterTrigger() const { return m_TriggerProperty.IsParameterTrigger() ? 1 : 0; }
  int TrialSynchronization() const { return m_TriggerProperty.TrialSynchronization() ? 1 : 0; }
  const char* GetParameter() const { return m_TriggerProperty.GetParameter().c_str(); }
  const char* GetParameterUnit() const { return m_TriggerProperty.GetParameterUnit().c_str(); }

  CMMEATriggerProperty m_TriggerProperty;
};
