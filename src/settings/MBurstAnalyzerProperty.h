// Settings of the burst-parameter analyzer: three parameter descriptions, the four spike
// units it analysed, the input buffer and the unit sorting method, and five burst criteria.
#pragma once

#include "ZEVAApi.h"

#include <string>
#include <vector>

#include "settings/AnalyzerParams.h"
#include "settings/MCloneObject.h"

constexpr unsigned NUM_OF_BURST_ANALYZER_PARAMS = 3;
#ifndef ZEVA_NUM_OF_SPIKE_UNITS
#define ZEVA_NUM_OF_SPIKE_UNITS
constexpr unsigned NUM_OF_SPIKE_UNITS = 4;
#endif

// One result of the burst-parameter analyzer.
struct ZEVA_API BurstAnalyzerData {
  BurstAnalyzerData();
  unsigned long long m_qwMarker;
  int m_iSpikeNumber;
  float m_fSpikeFrequency;  // starts as the largest finite float
};

class ZEVA_API CMBurstAnalyzerProperty : public CMCloneObject {
 public:
  CMBurstAnalyzerProperty();
  ~CMBurstAnalyzerProperty() override;
  CMBurstAnalyzerProperty& operator=(const CMBurstAnalyzerProperty& src);
  CMCloneObject* Clone() override;

  // Reads the block after the tag into *pProperty; true.
  static bool ReadBurstParameterFormatInfo(char** ppData, CMBurstAnalyzerProperty* pProperty);
  // The same, reading nothing at or past pEnd; false when the block ends early or stores
  // more entries than the tables hold.
  static bool ReadBurstParameterFormatInfo(char** ppData, const char* pEnd, CMBurstAnalyzerProperty* pProperty);

  void SetParamEnabled(unsigned short wParamID, int bEnabled);
  int IsParamEnabled(unsigned short wParamID) const;
  // Writes the built-in descriptions into entries 0 to 2.
  void SetBurstParamTable();

  std::vector<AnalyzerParams> m_arrBurstParams;
  std::vector<int> m_arrSpikeUnitSelected;
  std::string m_strInputBufferName;
  int m_iUnitSortMethod;
  int m_arrBurstCriteria[5];
};
