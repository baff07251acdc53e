/*
 * Answers queries about burst parameters and spike units by indexing the settings' vectors
 * directly with the given id. An id past the end has no fallback value, so callers must stay below
 * ParameterCount or UnitCount.
 */
#include "stream/ZEVAInfoBurstParameter.h"

#include "detail/Assert.h"

CZEVAInfoBurstParameter::CZEVAInfoBurstParameter() = default;
CZEVAInfoBurstParameter::~CZEVAInfoBurstParameter() = default;

// The pointer refers to the string inside this object, so it must not be used after the object is
// deleted or that name changes.
const char* CZEVAInfoBurstParameter::ParameterName(unsigned long ParameterId) const {
  ZEVA_ASSERT(ParameterId < m_BurstAnalyzerProperty.m_arrBurstParams.size());
  return m_BurstAnalyzerProperty.m_arrBurstParams[ParameterId].m_strName.c_str();
}

// Returned by value because the text is built in a local string.
std::string CZEVAInfoBurstParameter::ParameterUnit(unsigned long ParameterId) const {
  ZEVA_ASSERT(ParameterId < m_BurstAnalyzerProperty.m_arrBurstParams.size());
  std::string s;
  m_BurstAnalyzerProperty.m_arrBurstParams[ParameterId].m_UnitType.GetUnitString(s);
  return s;
}

int CZEVAInfoBurstParameter::ParameterExponent(unsigned long ParameterId) const {
  ZEVA_ASSERT(ParameterId < m_BurstAnalyzerProperty.m_arrBurstParams.size());
  return m_BurstAnalyzerProperty.m_arrBurstParams[ParameterId].m_iExponent;
}

double CZEVAInfoBurstParameter::ParameterFactor(unsigned long ParameterId) const {
  ZEVA_ASSERT(ParameterId < m_BurstAnalyzerProperty.m_arrBurstParams.size());
  return m_BurstAnalyzerProperty.m_arrBurstParams[ParameterId].m_dFactor;
}

int CZEVAInfoBurstParameter::ParameterSelected(unsigned long ParameterId) const {
  ZEVA_ASSERT(ParameterId < m_BurstAnalyzerProperty.m_arrBurstParams.size());
  return m_BurstAnalyzerProperty.m_arrBurstParams[ParameterId].m_iSelected;
}

// Units have their own list and bound: with 4 entries, ids 0 to 3 are valid, whatever the number
// of parameters.
int CZEVAInfoBurstParameter::UnitSelected(unsigned long UnitId) const {
  ZEVA_ASSERT(UnitId < m_BurstAnalyzerProperty.m_arrSpikeUnitSelected.size());
  return m_BurstAnalyzerProperty.m_arrSpikeUnitSelected[UnitId];
}
