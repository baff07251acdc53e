/*
 * Holds, copies and decodes time window settings. Constructors start from Reset(), and copying and
 * cloning both go through operator=, so a new member has to be added to Reset(), operator= and the
 * reader. The length-less read delegates to the bounded one.
 */
#include "settings/MTimeWindowProperty.h"

#include "settings/detail/SettingsRead.h"

using zeva::detail::ByteCursor;

CMTimeWindowProperty::CMTimeWindowProperty() { Reset(); }
CMTimeWindowProperty::~CMTimeWindowProperty() = default;
CMTimeWindowProperty::CMTimeWindowProperty(const CMTimeWindowProperty& src) : CMCloneObject() {
  Reset();
  *this = src;
}

void CMTimeWindowProperty::Reset() {
  m_iWindowChoice = 0;
  m_fTime1 = 1000.0f;
  m_fTime2 = 1000.0f;
  m_wStartTriggerID = 65535;
  m_wStopTriggerID = 65535;
  m_strText1.clear();
  m_strText2.clear();
}

CMTimeWindowProperty& CMTimeWindowProperty::operator=(const CMTimeWindowProperty& src) {
  if (this == &src) return *this;
  m_iWindowChoice = src.m_iWindowChoice;
  m_fTime1 = src.m_fTime1;
  m_fTime2 = src.m_fTime2;
  m_wStartTriggerID = src.m_wStartTriggerID;
  m_wStopTriggerID = src.m_wStopTriggerID;
  m_strText1 = src.m_strText1;
  m_strText2 = src.m_strText2;
  return *this;
}

CMCloneObject* CMTimeWindowProperty::Clone() {
  // The new object passes to the caller, who has to delete it.
  CMTimeWindowProperty* p = new CMTimeWindowProperty;
  *p = *this;
  return p;
}

bool CMTimeWindowProperty::ReadTimeWindowFormatInfo(char** ppData, unsigned short wHeaderVersion) {
  return ReadTimeWindowFormatInfo(ppData, zeva::detail::NoBlockEnd(), wHeaderVersion);
}

bool CMTimeWindowProperty::ReadTimeWindowFormatInfo(char** ppData, const char* pEnd, unsigned short wHeaderVersion) {
  ByteCursor c(*ppData, pEnd);
  m_strText1.clear();
  m_strText2.clear();
  // Below version 2 no byte is read: the numbers keep their values while the texts are already
  // empty.
  if (wHeaderVersion >= 2) {
    m_iWindowChoice = c.i32();
    m_fTime1 = c.f32();
    m_fTime2 = c.f32();
    m_wStartTriggerID = c.u16();
    m_wStopTriggerID = c.u16();
  }
  if (wHeaderVersion >= 4) {
    m_strText1 = zeva::detail::CountedBytes32(c);
    m_strText2 = zeva::detail::CountedBytes32(c);
  }
  // A short block leaves *ppData unmoved, although members may have been overwritten.
  if (!c.ok()) return false;
  zeva::detail::Advance(ppData, c);
  return true;
}
