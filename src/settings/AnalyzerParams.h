// Description of one analyzer parameter for display: name, unit, scaling and range.
#pragma once

#include "ZEVAApi.h"

#include <string>

#include "settings/UnitType.h"

class ZEVA_API AnalyzerParams {
 public:
  // Tables are filled by a reader or a table set-up before use; the numbers start at 0 so
  // that an entry that neither touches is still a defined value.
  AnalyzerParams() = default;
  AnalyzerParams(const AnalyzerParams&) = default;
  AnalyzerParams& operator=(const AnalyzerParams&) = default;

  float m_fRangeMin = 0.0f;
  float m_fRangeMax = 0.0f;
  int m_iSelected = 0;  // 1 = chosen
  double m_dFactor = 0.0;
  int m_iExponent = 0;  // power of ten of the display unit
  CUnitType m_UnitType;
  std::string m_strName;
};
