// Settings of a "spkparam" stream, as its info object presents them.
#pragma once

#include "ZEVAApi.h"

#include <string>

#include "settings/MSpikeAnalyzerProperty.h"

// Made by CZEVAStream::GetInfo; the caller deletes it through this class. A plain
// value: it refers to nothing in the file and stays valid after the file is closed.
class ZEVA_API CZEVAInfoSpikeParameter {
 public:
  CZEVAInfoSpikeParameter();
  virtual ~CZEVAInfoSpikeParameter();

  unsigned long ParameterCount() const {
    return static_cast<unsigned long>(m_SpikeAnalyzerProperty.m_arrSpikeParams.size());
  }
  // Parameters are addressed by id 0 to ParameterCount() - 1 and units by id 0 to
  // UnitCount() - 1; another id is a caller error.
  const char* ParameterName(unsigned long ParameterId) const;
  // Unit string of the parameter's unit kind, without a decimal prefix.
  std::string ParameterUnit(unsigned long ParameterId) const;
  int ParameterExponent(unsigned long ParameterId) const;
  double ParameterFactor(unsigned long ParameterId) const;
  int ParameterSelected(unsigned long ParameterId) const;
  unsigned long UnitCount() const {
    return static_cast<unsigned long>(m_SpikeAnalyzerProperty.m_arrSpikeUnitSelected.size());
  }
  int UnitSelected(unsigned long UnitId) const;
  int UnitSortMethod() const { return m_SpikeAnalyzerProperty.m_iUnitSortMethod; }
  const char* InputBufferName() const { return m_SpikeAnalyzerProperty.m_strInputBufferName.c_str(); }

  CMSpikeAnalyzerProperty m_SpikeAnalyzerProperty;
};
