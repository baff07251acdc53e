/*
 * Keeps the parameter table, unit selection, input buffer name and sorting method of a spike
 * analysis, and fills them from a stored block. Construction installs the built-in table, which
 * reading then hands to ReadParamAnalyzerBlock together with the other members. The unbounded read
 * form forwards to the bounded one, which moves the caller's pointer only on success.
 */
#include "settings/MSpikeAnalyzerProperty.h"

#include <cstring>

#include "detail/Assert.h"
#include "settings/detail/SettingsRead.h"

SpikeAnalyzerData::SpikeAnalyzerData() : m_qwISI(0), m_qwTimeStamp(0) {
  const unsigned int bits = 0x7FFFFFFFu;
  // Copies the bits; a plain assignment would convert the integer to a float of about 2.1e9
  // instead of the NaN.
  std::memcpy(&m_fRate, &bits, sizeof m_fRate);
}

// The vectors get their sizes before the body runs, because SetSpikeParamTable() indexes entries 0
// to 2 without growing the table. Of the four units only the first starts selected.
CMSpikeAnalyzerProperty::CMSpikeAnalyzerProperty()
    : m_arrSpikeParams(NUM_OF_SPIKE_ANALYZER_PARAMS),
      m_arrSpikeUnitSelected(NUM_OF_SPIKE_UNITS, 0),
      m_iUnitSortMethod(0) {
  SetSpikeParamTable();
  m_arrSpikeUnitSelected[0] = 1;
}

CMSpikeAnalyzerProperty::~CMSpikeAnalyzerProperty() = default;

CMSpikeAnalyzerProperty& CMSpikeAnalyzerProperty::operator=(const CMSpikeAnalyzerProperty& src) {
  if (this == &src) return *this;
  m_arrSpikeParams = src.m_arrSpikeParams;
  m_arrSpikeUnitSelected = src.m_arrSpikeUnitSelected;
  m_strInputBufferName = src.m_strInputBufferName;
  m_iUnitSortMethod = src.m_iUnitSortMethod;
  return *this;
}

CMCloneObject* CMSpikeAnalyzerProperty::Clone() {
  CMSpikeAnalyzerProperty* p = new CMSpikeAnalyzerProperty;
  *p = *this;
  return p;
}

void CMSpikeAnalyzerProperty::SetParamEnabled(unsigned short wParamID, int bEnabled) {
  // Valid ids are 0 to 2, the positions filled by SetSpikeParamTable().
  ZEVA_ASSERT(wParamID < NUM_OF_SPIKE_ANALYZER_PARAMS);
  m_arrSpikeParams[wParamID].m_iSelected = bEnabled;
}

int CMSpikeAnalyzerProperty::IsParamEnabled(unsigned short wParamID) const {
  ZEVA_ASSERT(wParamID < NUM_OF_SPIKE_ANALYZER_PARAMS);
  return m_arrSpikeParams[wParamID].m_iSelected;
}

void CMSpikeAnalyzerProperty::SetSpikeParamTable() {
  zeva::detail::SetParamEntry(m_arrSpikeParams[0], "ISI", -3, 1.0, 3, 0.0f, 100.0f, 1);
  zeva::detail::SetParamEntry(m_arrSpikeParams[1], "Rate", 0, 1.0, 5, 0.0f, 100.0f, 0);
  zeva::detail::SetParamEntry(m_arrSpikeParams[2], "Timestamp", 0, 1.0, 8, -1.0f, 4.0f, 0);
}

bool CMSpikeAnalyzerProperty::ReadSpikeParameterFormatInfo(char** ppData, CMSpikeAnalyzerProperty* pProperty) {
  return ReadSpikeParameterFormatInfo(ppData, zeva::detail::NoBlockEnd(), pProperty);
}

// pProperty must not be null, since its members are passed on by reference.
bool CMSpikeAnalyzerProperty::ReadSpikeParameterFormatInfo(char** ppData, const char* pEnd,
                                                           CMSpikeAnalyzerProperty* pProperty) {
  zeva::detail::ByteCursor c(*ppData, pEnd);
  if (!zeva::detail::ReadParamAnalyzerBlock(c, pProperty->m_arrSpikeParams, pProperty->m_arrSpikeUnitSelected,
                                            pProperty->m_strInputBufferName, pProperty->m_iUnitSortMethod))
    return false;
  zeva::detail::Advance(ppData, c);
  return true;
}
