// Settings of a "chat" (channel tool) stream, as its info object presents them.
#pragma once

#include <string>

#include "settings/MChannelToolProperty.h"

class CZEVAInfoChannelTool {
 public:
  std::string InputBufferName() const { return m_ChannelToolProperty.GetInputBufferName(); }
  std::string RefChannelName() const { return m_ChannelToolProperty.GetRefChannelName(); }

  CMChannelToolProperty m_ChannelToolProperty;
};
