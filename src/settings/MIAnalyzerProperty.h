// Settings of the analyzer module: which of the fifteen parameters it computes, their byte
// sizes in an event record, the input buffer and the number of time windows.
#pragma once

#include "ZEVAApi.h"

#include <string>

#include "settings/AnalyzerParams.h"
#include "settings/MCloneObject.h"
#include "settings/MTimeWindowProperty.h"

// Number of parameter choices of the analyzer.
constexpr int AN_NCHOICES = 15;

// Tags of the three tables in the settings block of a "params" stream (8 ASCII bytes, no
// terminator): sizes, positions and parameter descriptions, in this order.
constexpr char idFMTBLPAR[] = "FMTBLPAR";
constexpr char idPSTBLPAR[] = "PSTBLPAR";
constexpr char idPRTBLPAR[] = "PRTBLPAR";

class ZEVA_API CMIAnalyzerProperty : public CMCloneObject {
 public:
  CMIAnalyzerProperty();
  ~CMIAnalyzerProperty() override;
  // Copies every field except the size table, which keeps this object's values.
  CMIAnalyzerProperty& operator=(const CMIAnalyzerProperty& src);
  CMCloneObject* Clone() override;

  // Reads the block of a "params" stream into the four outputs; pPositions and pParams point
  // to tables of AN_NCHOICES entries. dwLength bounds the block (0xFFFFFFFF: no bound).
  // Returns 1 on success, 0 on failure.
  static int ReadAnalyzerFormatInfo(char** ppData, unsigned int dwLength, unsigned short wHeaderVersion,
                                    unsigned short* pwChannelSize, CMIAnalyzerProperty* pProperty,
                                    CMTimeWindowProperty* pTimeWindow, int* pPositions, AnalyzerParams* pParams,
                                    unsigned short wADBits, unsigned short wADZero, double dUnitsPerAD);
  // The same, bounded by the end of the block: nothing at or past pEnd is read.
  static int ReadAnalyzerFormatInfoInBlock(char** ppData, const char* pEnd, unsigned short wHeaderVersion,
                                           unsigned short* pwChannelSize, CMIAnalyzerProperty* pProperty,
                                           CMTimeWindowProperty* pTimeWindow, int* pPositions, AnalyzerParams* pParams,
                                           unsigned short wADBits, unsigned short wADZero, double dUnitsPerAD);

  // Sets up the parameter descriptions and the positions from the choices.
  void SetTables(unsigned short wADBits, unsigned short wADZero, double dUnitsPerAD, int* pPositions,
                 AnalyzerParams* pParams) const;
  // (wValue - wADZero) x dUnitsPerAD, rounded to float.
  float GetRealWorldData(unsigned short wValue, unsigned short wADZero, double dUnitsPerAD) const;
  // Bytes of one channel's record: the sum of the sizes of the chosen parameters.
  int GetChannelSize();

  int GetAnalyzerType() const { return m_iAnalyzerType; }
  int GetChoice(int i) const { return m_arrChoices[i]; }
  int GetSize(int i) const { return m_arrSizes[i]; }
  int GetNumTimeWindows() const { return m_iNumTimeWindows; }
  const std::string& GetInputBufferName() const { return m_strInputBufferName; }

  int m_iUnnamed1;
  int m_iAnalyzerType;
  int m_arrChoices[AN_NCHOICES];  // 1 = the parameter is computed
  int m_arrSizes[AN_NCHOICES];    // bytes per parameter in an event record
  int m_iNumTimeWindows;
  std::string m_strInputBufferName;
  int m_iUnnamed2;
  std::string m_strUnnamedText;
  int m_iUnnamed3;
};
