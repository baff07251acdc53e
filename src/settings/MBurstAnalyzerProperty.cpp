/*
 * Sets up, copies and reads the settings of the burst-parameter analyzer. The constructor gives
 * both vectors their fixed sizes, and the later steps index into them without resizing. Reading
 * runs through a ByteCursor over the caller's block: the shared analyzer part comes first, then
 * the five criteria.
 */
#include "settings/MBurstAnalyzerProperty.h"

#include <cstring>

#include "detail/Assert.h"
#include "settings/detail/SettingsRead.h"

BurstAnalyzerData::BurstAnalyzerData() : m_qwMarker(0), m_iSpikeNumber(0) {
  // The bit pattern of the largest finite single-precision float. It is copied as bytes because
  // assigning the integer would convert its value.
  const unsigned int bits = 0x7F7FFFFFu;
  std::memcpy(&m_fSpikeFrequency, &bits, sizeof m_fSpikeFrequency);
}

CMBurstAnalyzerProperty::CMBurstAnalyzerProperty()
    : m_arrBurstParams(NUM_OF_BURST_ANALYZER_PARAMS),
      m_arrSpikeUnitSelected(NUM_OF_SPIKE_UNITS, 0),
      m_iUnitSortMethod(0),
      m_arrBurstCriteria{10000, 10000, 10000, 20000, 4} {
  // Needs the three entries to exist already, since it writes to indexes 0 to 2.
  SetBurstParamTable();
  // Unit 0 starts selected, the other three not.
  m_arrSpikeUnitSelected[0] = 1;
}

CMBurstAnalyzerProperty::~CMBurstAnalyzerProperty() = default;

// Clone() copies through this operator, so a new member needs a line here as well.
CMBurstAnalyzerProperty& CMBurstAnalyzerProperty::operator=(const CMBurstAnalyzerProperty& src) {
  if (this == &src) return *this;
  m_arrBurstParams = src.m_arrBurstParams;
  m_arrSpikeUnitSelected = src.m_arrSpikeUnitSelected;
  m_strInputBufferName = src.m_strInputBufferName;
  m_iUnitSortMethod = src.m_iUnitSortMethod;
  for (int i = 0; i < 5; ++i) m_arrBurstCriteria[i] = src.m_arrBurstCriteria[i];
  return *this;
}

CMCloneObject* CMBurstAnalyzerProperty::Clone() {
  CMBurstAnalyzerProperty* p = new CMBurstAnalyzerProperty;
  *p = *this;
  return p;
}

void CMBurstAnalyzerProperty::SetParamEnabled(unsigned short wParamID, int bEnabled) {
  // The id is the table index, so it must be below 3.
  ZEVA_ASSERT(wParamID < NUM_OF_BURST_ANALYZER_PARAMS);
  m_arrBurstParams[wParamID].m_iSelected = bEnabled;
}

int CMBurstAnalyzerProperty::IsParamEnabled(unsigned short wParamID) const {
  ZEVA_ASSERT(wParamID < NUM_OF_BURST_ANALYZER_PARAMS);
  return m_arrBurstParams[wParamID].m_iSelected;
}

void CMBurstAnalyzerProperty::SetBurstParamTable() {
  zeva::detail::SetParamEntry(m_arrBurstParams[0], "Marker", 0, 1.0, 8, -1.0f, 4.0f, 1);
  zeva::detail::SetParamEntry(m_arrBurstParams[1], "Spike Frequency", 0, 1.0, 5, 0.0f, 100.0f, 0);
  zeva::detail::SetParamEntry(m_arrBurstParams[2], "Spike Number", 0, 1.0, 6, 0.0f, 100.0f, 0);
}

bool CMBurstAnalyzerProperty::ReadBurstParameterFormatInfo(char** ppData, CMBurstAnalyzerProperty* pProperty) {
  return ReadBurstParameterFormatInfo(ppData, zeva::detail::NoBlockEnd(), pProperty);
}

bool CMBurstAnalyzerProperty::ReadBurstParameterFormatInfo(char** ppData, const char* pEnd,
                                                           CMBurstAnalyzerProperty* pProperty) {
  zeva::detail::ByteCursor c(*ppData, pEnd);
  if (!zeva::detail::ReadParamAnalyzerBlock(c, pProperty->m_arrBurstParams, pProperty->m_arrSpikeUnitSelected,
                                            pProperty->m_strInputBufferName, pProperty->m_iUnitSortMethod))
    return false;
  // Read into a local array first, so a block that ends within these five integers leaves the
  // stored criteria as they were.
  int criteria[5];
  for (int& v : criteria) v = c.i32();
  if (!c.ok()) return false;
  for (int i = 0; i < 5; ++i) pProperty->m_arrBurstCriteria[i] = criteria[i];
  // Reached only after the whole block was read; each failure returns before the caller's pointer
  // is advanced.
  zeva::detail::Advance(ppData, c);
  return true;
}
