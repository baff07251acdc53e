/*
 * Copies and reads the channel tool's settings: a 16-bit value, then two counted strings. Clone()
 * relies on operator= to carry each field.
 */
#include "settings/MChannelToolProperty.h"

#include "settings/detail/SettingsRead.h"

CMChannelToolProperty::CMChannelToolProperty() : m_wUnnamed(0) {}
CMChannelToolProperty::~CMChannelToolProperty() = default;

CMChannelToolProperty& CMChannelToolProperty::operator=(const CMChannelToolProperty& src) {
  if (this == &src) return *this;
  m_strInputBufferName = src.m_strInputBufferName;
  m_strRefChannelName = src.m_strRefChannelName;
  m_wUnnamed = src.m_wUnnamed;
  return *this;
}

CMCloneObject* CMChannelToolProperty::Clone() {
  CMChannelToolProperty* p = new CMChannelToolProperty;
  *p = *this;
  return p;
}

int CMChannelToolProperty::FromFormatInfo(char** ppData) { return FromFormatInfo(ppData, zeva::detail::NoBlockEnd()); }

int CMChannelToolProperty::FromFormatInfo(char** ppData, const char* pEnd) {
  zeva::detail::ByteCursor c(*ppData, pEnd);
  // Values go into a local object, and *this is assigned only once the cursor reports that all
  // reads succeeded. The reads must keep this order, which is the order in the block.
  CMChannelToolProperty read;
  read.m_wUnnamed = c.u16();
  read.m_strInputBufferName = zeva::detail::CountedBytes32(c);
  read.m_strRefChannelName = zeva::detail::CountedBytes32(c);
  if (!c.ok()) return 0;
  zeva::detail::Advance(ppData, c);
  *this = read;
  return 1;
}
