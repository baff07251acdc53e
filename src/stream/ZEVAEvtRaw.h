// CZEVAEvtRaw: the frames of a raw-data stream ("analog", "digital", "filter", "chat").
//
// A frame holds one signed 16-bit value per channel, in channel slot order. Frames carry no
// time stamp of their own: the first frame of a chunk has the chunk's "from" time, and each
// further frame lies one sample period (in whole microseconds) later.
#pragma once

#include "ZEVAApi.h"

#include "stream/ZEVAEvent.h"

class ZEVA_API CZEVAEvtRaw : public CZEVAEvent {
 public:
  CZEVAEvtRaw();
  CZEVAEvtRaw(const CZEVAEvtRaw& other);
  ~CZEVAEvtRaw() override;

  bool Read() override;
  bool ReadNext() override;
  void ChangeTimestamp(unsigned long long qwDelta) override;
  bool HasEventTimeData() override;
  long GetSize() override;

  // The value of channel iChannel in the current frame.
  short GetADData(short iChannel);
  // Copies the values of all channels of the current frame into pOut.
  bool GetADDataArray(short* pOut);

  CZEVAEvtRaw& operator=(const CZEVAEvtRaw& other);

 private:
  friend class CZEVAEvent;
  long DecodeAt(long offset);
  // The time from one frame to the next: the sample period in whole microseconds.
  unsigned long long FrameStep() const;
};
