// Settings of the channel tool: input buffer and reference channel.
#pragma once

#include "ZEVAApi.h"

#include <string>

#include "settings/MCloneObject.h"

class ZEVA_API CMChannelToolProperty : public CMCloneObject {
 public:
  CMChannelToolProperty();
  ~CMChannelToolProperty() override;
  CMChannelToolProperty& operator=(const CMChannelToolProperty& src);
  CMCloneObject* Clone() override;

  // Reads the block after the tag into a fresh object and assigns it to *this; returns 1.
  int FromFormatInfo(char** ppData);
  // The same, reading nothing at or past pEnd; 0 (and *this unchanged) when the block ends
  // early.
  int FromFormatInfo(char** ppData, const char* pEnd);

  const std::string& GetInputBufferName() const { return m_strInputBufferName; }
  const std::string& GetRefChannelName() const { return m_strRefChannelName; }

  std::string m_strInputBufferName;
  std::string m_strRefChannelName;
  unsigned short m_wUnnamed;
};
