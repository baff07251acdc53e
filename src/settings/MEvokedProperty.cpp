/*
 * Copies and reads the evoked settings, which own a separate time window object. The reader fills
 * both the property and its window from one block, checking the cursor between steps and advancing
 * the caller's pointer only at the end.
 */
#include "settings/MEvokedProperty.h"

#include "settings/detail/SettingsRead.h"

CMEvokedProperty::CMEvokedProperty()
    : m_pTimeWindow(new CMTimeWindowProperty), m_wMaxTimeWindowCount(0), m_iUnnamed(0) {}
CMEvokedProperty::~CMEvokedProperty() = default;

CMEvokedProperty& CMEvokedProperty::operator=(const CMEvokedProperty& src) {
  // Without this check, self-assignment would replace the window and then copy from the
  // replacement.
  if (this == &src) return *this;
  m_iUnnamed = src.m_iUnnamed;
  m_wMaxTimeWindowCount = src.m_wMaxTimeWindowCount;
  m_strTriggerBufferID = src.m_strTriggerBufferID;
  // Each property gets its own window, so changing a copy does not touch the source.
  m_pTimeWindow.reset(new CMTimeWindowProperty);
  *m_pTimeWindow = *src.m_pTimeWindow;
  return *this;
}

CMCloneObject* CMEvokedProperty::Clone() {
  CMEvokedProperty* p = new CMEvokedProperty;
  *p = *this;
  return p;
}

int CMEvokedProperty::ReadEvokedFormatInfo(char** ppData, unsigned int dwLength, unsigned short wHeaderVersion,
                                           CMEvokedProperty* pProperty) {
  // Turns the block length into an end pointer; the header version is passed on but not used in
  // reading.
  return ReadEvokedFormatInfoInBlock(ppData, zeva::detail::BlockEnd(*ppData, dwLength), wHeaderVersion, pProperty);
}

int CMEvokedProperty::ReadEvokedFormatInfoInBlock(char** ppData, const char* pEnd, unsigned short,
                                                  CMEvokedProperty* pProperty) {
  zeva::detail::ByteCursor c(*ppData, pEnd);
  CMTimeWindowProperty& w = *pProperty->m_pTimeWindow;
  pProperty->m_iUnnamed = c.i32();
  // Four bytes, of which the low half is the count.
  pProperty->m_wMaxTimeWindowCount = static_cast<unsigned short>(c.u32() & 0xFFFFu);
  const std::string text = zeva::detail::CountedText32(c);
  if (!c.ok()) return 0;
  w.m_strText1 += text;
  w.m_strText2 = w.m_strText1;
  const std::string trigger = zeva::detail::CountedText32(c);
  if (!c.ok()) return 0;
  pProperty->m_strTriggerBufferID += trigger;
  // One stored id serves as both the start and the stop trigger.
  const unsigned short wTrigger = c.u16();
  if (!c.ok()) return 0;
  w.m_wStartTriggerID = wTrigger;
  w.m_wStopTriggerID = wTrigger;
  w.m_fTime1 = c.f32();
  w.m_fTime2 = c.f32();
  if (!c.ok()) return 0;
  zeva::detail::Advance(ppData, c);
  return 1;
}
