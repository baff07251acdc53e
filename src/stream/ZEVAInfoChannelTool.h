// Settings of a "chat" (channel tool) stream, as its info object presents them.
#pragma once

#include "ZEVAApi.h"

#include <string>

#include "settings/MChannelToolProperty.h"

// Made by CZEVAStream::GetInfo; the caller deletes it through this class. A plain
// value: it refers to nothing in the file and stays valid after the file is closed.
class ZEVA_API CZEVAInfoChannelTool {
 public:
  std::string InputBufferName() const { return m_ChannelToolProperty.GetInputBufferName(); }
  std::string RefChannelName() const { return m_ChannelToolProperty.GetRefChannelName(); }

  CMChannelToolProperty m_ChannelToolProperty;
};
