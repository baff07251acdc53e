// Settings of the spike-parameter analyzer: three parameter descriptions, the four spike
// units it analysed, the input buffer and the unit sorting method.
#pragma once

#include "ZEVAApi.h"

#include <string>
#include <vector>

#include "settings/AnalyzerParams.h"
#include "settings/MCloneObject.h"

constexpr unsigned NUM_OF_SPIKE_ANALYZER_PARAMS = 3;
#ifndef ZEVA_NUM_OF_SPIKE_UNITS
#define ZEVA_NUM_OF_SPIKE_UNITS
constexpr unsigned NUM_OF_SPIKE_UNITS = 4;
#endif

// One result of the spike-parameter analyzer.
struct ZEVA_API SpikeAnalyzerData {
  SpikeAnalyzerData();
  unsigned long long m_qwISI;
  float m_fRate;  // starts as the NaN with bit pattern 0x7FFFFFFF
  unsigned long long m_qwTimeStamp;
};

class ZEVA_API CMSpikeAnalyzerProperty : public CMCloneObject {
 public:
  CMSpikeAnalyzerProperty();
  ~CMSpikeAnalyzerProperty() override;
  CMSpikeAnalyzerProperty& operator=(const CMSpikeAnalyzerProperty& src);
  CMCloneObject* Clone() override;

  // Reads the block after the tag into *pProperty; true.
  static bool ReadSpikeParameterFormatInfo(char** ppData, CMSpikeAnalyzerProperty* pProperty);
  // The same, reading nothing at or past pEnd; false when the block ends early or stores
  // more entries than the tables hold.
  static bool ReadSpikeParameterFormatInfo(char** ppData, const char* pEnd, CMSpikeAnalyzerProperty* pProperty);

  void SetParamEnabled(unsigned short wParamID, int bEnabled);
  int IsParamEnabled(unsigned short wParamID) const;
  // Writes the built-in descriptions into entries 0 to 2.
  void SetSpikeParamTable();

  std::vector<AnalyzerParams> m_arrSpikeParams;
  std::vector<int> m_arrSpikeUnitSelected;
  std::string m_strInputBufferName;
  int m_iUnitSortMethod;
};
