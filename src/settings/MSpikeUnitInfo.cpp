/*
 * Decodes one sorting unit record through a bounds-checked cursor; the length-less form runs the
 * bounded one with an end that never limits it.
 */
#include "settings/MSpikeUnitInfo.h"

#include "settings/detail/SettingsRead.h"

bool CMSpikeUnitInfo::ReadSpikeUnitFormatInfo(char** ppData, unsigned short wHeaderVersion) {
  return ReadSpikeUnitFormatInfo(ppData, zeva::detail::NoBlockEnd(), wHeaderVersion);
}

bool CMSpikeUnitInfo::ReadSpikeUnitFormatInfo(char** ppData, const char* pEnd, unsigned short wHeaderVersion) {
  if (wHeaderVersion < 3) return true;
  zeva::detail::ByteCursor c(*ppData, pEnd);
  m_wChannelHWID = c.u16();
  m_wUnitID = c.u16();
  m_fWndMin = c.f32();
  m_fWndMax = c.f32();
  m_fWndTime = c.f32();
  m_iUnnamed1 = c.i32();
  m_iUnnamed2 = c.i32();
  // On a short block *ppData stays where it was, though the members above are already overwritten.
  if (!c.ok()) return false;
  zeva::detail::Advance(ppData, c);
  return true;
}
