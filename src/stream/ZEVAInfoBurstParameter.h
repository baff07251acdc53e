// Settings of a "bstparam" stream, as its info object presents them.
#pragma once

#include "ZEVAApi.h"

#include <string>

#include "settings/MBurstAnalyzerProperty.h"

// Made by CZEVAStream::GetInfo; the caller deletes it through this class. A plain
// value: it refers to nothing in the file and stays valid after the file is closed.
class ZEVA_API CZEVAInfoBurstParameter {
 public:
  CZEVAInfoBurstParameter();
  virtual ~CZEVAInfoBurstParameter();

  unsigned long ParameterCount() const {
    return static_cast<unsigned long>(m_BurstAnalyzerProperty.m_arrBurstParams.size());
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
    return static_cast<unsigned long>(m_BurstAnalyzerProperty.m_arrSpikeUnitSelected.size());
  }
  int UnitSelected(unsigned long UnitId) const;
  int UnitSortMethod() const { return m_BurstAnalyzerProperty.m_iUnitSortMethod; }
  const char* InputBufferName() const { return m_BurstAnalyzerProperty.m_strInputBufferName.c_str(); }

  CMBurstAnalyzerProperty m_BurstAnalyzerProperty;
};
