// Cursor over the event data of an analyzer ("params") stream: walks the chosen parameters
// of one channel record after another and converts them into physical values. It owns
// nothing; the caller keeps the data, the format record, the table and the property alive.
// Every read and write stays inside the channel records given at construction.
#pragma once

#include "ZEVAApi.h"

#include <vector>

#include "settings/AnalyzerParams.h"
#include "settings/MIAnalyzerProperty.h"

struct STRMFMT;

// One channel's analyzer results in memory, one field per parameter choice.
struct ZEVA_API AnalyzerData {
  unsigned int m_dwMin = 0;
  unsigned int m_dwMax = 0;
  long long m_qwTMin = 0;
  long long m_qwTMax = 0;
  unsigned int m_dwHeight = 0;
  long long m_qwWidth = 0;
  unsigned int m_dwAmplitude = 0;
  unsigned int m_dwArea = 0;
  unsigned short m_wNumber = 0;
  float m_fRate = 0.0f;
  float m_fSlope = 0.0f;
  float m_fSlope10_90 = 0.0f;
  float m_fSlope20_80 = 0.0f;
  float m_fSlope30_70 = 0.0f;
};

class ZEVA_API CMGenericParameterEventDataIterator {
 public:
  CMGenericParameterEventDataIterator();
  CMGenericParameterEventDataIterator(unsigned short wChannelCount, int iChannelSize, char* pData,
                                      CMIAnalyzerProperty* pProperty, AnalyzerParams* pParams, STRMFMT* pFormat,
                                      int iHeaderVersion);

  // Stands on the channel's first selected parameter; false when none is selected.
  bool SetStartPos();
  // Moves to the next selected parameter of the channel; false when there is none.
  bool Next();
  // Moves to the next channel's record (state 0); false past the last channel.
  int NextChannel();
  unsigned short GetState() const;

  unsigned short GetWord() const;
  unsigned int GetDWord() const;
  long long GetQuadWord() const;
  float GetFloat() const;
  void SetWord(unsigned short w);
  void SetDWord(unsigned int dw);
  void SetQuadWord(long long qw);
  void SetFloat(float f);
  // Writes the chosen fields of Data from the current position on.
  void SetData(AnalyzerData& Data);
  // The physical values of the chosen parameters of channel iChannel, in their record order;
  // 0 when no parameter is chosen or the channel does not exist.
  int GetRealWorldData(int iChannel, std::vector<float>& arrValues);

  char* m_pChannelStart;
  char* m_pPosition;
  int m_iState;
  int m_iChannel;
  STRMFMT* m_pFormat;
  AnalyzerParams* m_pParams;
  CMIAnalyzerProperty* m_pProperty;
  unsigned short m_wChannelCount;
  int m_iChannelSize;
  int m_iHeaderVersion;

 private:
  bool inData(const char* p, std::size_t n) const;
  unsigned long long read(std::size_t n) const;
  void write(unsigned long long v, std::size_t n);
  void writeAt(char*& p, unsigned long long v, std::size_t n, int advance);

  char* m_pDataBegin = nullptr;
  char* m_pDataEnd = nullptr;
};
