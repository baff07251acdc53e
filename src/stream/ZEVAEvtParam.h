// CZEVAEvtParam: the records of a "params" stream, the analyzer's results per analysis
// window.
//
// Record: 8-byte time stamp, then one block of B bytes per channel in channel slot order,
// B being the channel size of the stream's analyzer settings. The packed values of a block
// are decoded with the analyzer settings, which the event keeps.
#pragma once

#include "ZEVAApi.h"

#include <vector>

#include "stream/ZEVAEvent.h"

class CZEVAInfoParam;

class ZEVA_API CZEVAEvtParam : public CZEVAEvent {
 public:
  CZEVAEvtParam();
  CZEVAEvtParam(const CZEVAEvtParam& other);
  ~CZEVAEvtParam() override;

  bool Read() override;
  bool ReadNext() override;
  long GetSize() override;

  // The real-world values of channel iChannel's parameters in the current record, in the
  // order of the analyzer's parameter positions.
  bool GetCArray(int iChannel, std::vector<float>* pValues);
  // The same values copied into pOut.
  bool GetDataArray(short iChannel, float* pOut);

  // One parameter of channel iChannel; NaN when the analyzer did not compute it.
  float GetMin(short iChannel);
  float GetMax(short iChannel);
  float GetTmin(short iChannel);
  float GetTmax(short iChannel);
  float GetHeight(short iChannel);
  float GetWidth(short iChannel);
  float GetAmplitude(short iChannel);
  float GetArea(short iChannel);
  float GetNumber(short iChannel);
  float GetRate(short iChannel);
  float GetSlope(short iChannel);

  CZEVAEvtParam& operator=(const CZEVAEvtParam& other);

 private:
  friend class CZEVAEvent;
  long DecodeAt(long offset);
  // On crossing, the found event's settings pass to this event with its payload.
  void AdoptTypeState(CZEVAEvtParam& found);
  // Value at position pos of GetCArray(iChannel); NaN when pos is not among them.
  float ValueAt(short iChannel, int pos);
  void ReleaseInfo();
  // The stream's analyzer settings, fetched anew; null when the stream has none.
  CZEVAInfoParam* FetchInfo() const;

  CZEVAInfoParam* m_pInfo;  // the stream's analyzer settings
  long m_lParamOffset;      // offset of the current record's parameter data in m_pData
  bool m_bOwnsInfo;         // whether m_pInfo was obtained by this event (else shared)
};
