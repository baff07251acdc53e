/*
 * Answers queries about single spike parameters and units by indexing two separate arrays in
 * m_SpikeAnalyzerProperty. Each lookup asserts its id against the size of the array it reads, then
 * returns the stored entry unchanged, except that the unit text is built on request.
 */
#include "stream/ZEVAInfoSpikeParameter.h"

#include "detail/Assert.h"

CZEVAInfoSpikeParameter::CZEVAInfoSpikeParameter() = default;
CZEVAInfoSpikeParameter::~CZEVAInfoSpikeParameter() = default;

const char* CZEVAInfoSpikeParameter::ParameterName(unsigned long ParameterId) const {
  ZEVA_ASSERT(ParameterId < m_SpikeAnalyzerProperty.m_arrSpikeParams.size());
  // The pointer refers to text held in this object, so it must not be used after the object is
  // deleted or the name changes.
  return m_SpikeAnalyzerProperty.m_arrSpikeParams[ParameterId].m_strName.c_str();
}

std::string CZEVAInfoSpikeParameter::ParameterUnit(unsigned long ParameterId) const {
  ZEVA_ASSERT(ParameterId < m_SpikeAnalyzerProperty.m_arrSpikeParams.size());
  // The text is built in a local string and returned by value, so it outlives this object, unlike
  // the name pointer.
  std::string s;
  m_SpikeAnalyzerProperty.m_arrSpikeParams[ParameterId].m_UnitType.GetUnitString(s);
  return s;
}

int CZEVAInfoSpikeParameter::ParameterExponent(unsigned long ParameterId) const {
  ZEVA_ASSERT(ParameterId < m_SpikeAnalyzerProperty.m_arrSpikeParams.size());
  return m_SpikeAnalyzerProperty.m_arrSpikeParams[ParameterId].m_iExponent;
}

double CZEVAInfoSpikeParameter::ParameterFactor(unsigned long ParameterId) const {
  ZEVA_ASSERT(ParameterId < m_SpikeAnalyzerProperty.m_arrSpikeParams.size());
  return m_SpikeAnalyzerProperty.m_arrSpikeParams[ParameterId].m_dFactor;
}

int CZEVAInfoSpikeParameter::ParameterSelected(unsigned long ParameterId) const {
  ZEVA_ASSERT(ParameterId < m_SpikeAnalyzerProperty.m_arrSpikeParams.size());
  return m_SpikeAnalyzerProperty.m_arrSpikeParams[ParameterId].m_iSelected;
}

int CZEVAInfoSpikeParameter::UnitSelected(unsigned long UnitId) const {
  // Bounded by the unit array, whose length is independent of the parameter count.
  ZEVA_ASSERT(UnitId < m_SpikeAnalyzerProperty.m_arrSpikeUnitSelected.size());
  return m_SpikeAnalyzerProperty.m_arrSpikeUnitSelected[UnitId];
}
