// One stream of a data file: its header and format records, its channels, its private
// format block (the module's settings), its chunk and event navigation and its raw-data
// readers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "stream/ZEVAChunk.h"
#include "stream/ZEVATimeStamp.h"

class CZEVAStreamFile;
class CZEVAChannel;
class CZEVAEvent;
struct ZEVHDR;

#pragma pack(push, 1)
// The stream header record (804 bytes). Files of header version 4 or lower store the
// first 792 bytes (no buffer id).
struct STRMHDR {
  std::uint16_t wVersion;
  char szDataType[9];
  char szName[257];
  char szComment[514];
  std::int16_t sStreamNumber;
  std::uint32_t dwMilliSamplesPerSecond;
  std::uint32_t dwChannelCount;
  char szBufferID[12];
};

// The stream format record (32 bytes in memory; version-0 files store the first 24).
struct STRMFMT {
  std::int16_t sVersion;
  char cUnitSign;
  char padding0;
  std::int16_t sADBits;
  std::uint16_t wADZero;
  double dUnitsPerAD;
  std::int16_t sBytesPerChannel;
  std::int16_t sDefaultSamplesPerSegment;
  std::int16_t sDefaultSegmentCount;
  char padding1[2];
  double dUnitsPerAD2;
};
#pragma pack(pop)

static_assert(sizeof(STRMHDR) == 804, "stream header record");
static_assert(offsetof(STRMHDR, szDataType) == 2, "stream header record");
static_assert(offsetof(STRMHDR, szName) == 11, "stream header record");
static_assert(offsetof(STRMHDR, szComment) == 268, "stream header record");
static_assert(offsetof(STRMHDR, sStreamNumber) == 782, "stream header record");
static_assert(offsetof(STRMHDR, dwMilliSamplesPerSecond) == 784, "stream header record");
static_assert(offsetof(STRMHDR, dwChannelCount) == 788, "stream header record");
static_assert(offsetof(STRMHDR, szBufferID) == 792, "stream header record");
static_assert(sizeof(STRMFMT) == 32, "stream format record");
static_assert(offsetof(STRMFMT, cUnitSign) == 2, "stream format record");
static_assert(offsetof(STRMFMT, sADBits) == 4, "stream format record");
static_assert(offsetof(STRMFMT, wADZero) == 6, "stream format record");
static_assert(offsetof(STRMFMT, dUnitsPerAD) == 8, "stream format record");
static_assert(offsetof(STRMFMT, sBytesPerChannel) == 16, "stream format record");
static_assert(offsetof(STRMFMT, sDefaultSamplesPerSegment) == 18, "stream format record");
static_assert(offsetof(STRMFMT, sDefaultSegmentCount) == 20, "stream format record");
static_assert(offsetof(STRMFMT, dUnitsPerAD2) == 24, "stream format record");

class CZEVAStream {
 public:
  explicit CZEVAStream(CZEVAStreamFile* pFile);
  virtual ~CZEVAStream();
  CZEVAStream(const CZEVAStream&) = delete;
  CZEVAStream& operator=(const CZEVAStream&) = delete;

  virtual long GetChannelCount();
  virtual long GetHeaderVersion();
  virtual const char* GetDataType();
  virtual const char* GetName();
  virtual const char* GetComment();
  virtual int GetID();
  virtual long GetMilliSamplesPerSecond();
  virtual long GetSampleRate();
  virtual int GetFormatVersion();
  virtual int GetUnitSign();
  virtual int GetADBits();
  virtual int GetADZero();
  virtual double GetUnitsPerAD();
  virtual int GetBytesPerChannel();
  virtual int GetDefaultSamplesPerSegment();
  virtual int GetDefaultSegmentCount();
  virtual CZEVAChannel* GetChannel(short i);
  virtual CZEVAChannel* GetChannelHWID(short hwid);
  virtual const char* GetChannelName(short i);
  // A new info object (owned by the caller) for the stream's settings, or null.
  virtual void* GetInfo();
  virtual bool HasContinuousData();
  virtual bool HasRawData();
  virtual long GetRawData(short* pBuf, long lCount, CZEVATimeStamp* pFrom, CZEVATimeStamp* pTo);
  virtual long GetRawDataOfChannel(short* pOut, long iChannel);
  virtual long GetRawDataOfChannelStartCount(short* pOut, long iChannel, long lStart, long lCount);
  virtual long GetRawDataBufferSize(CZEVATimeStamp* pFrom, CZEVATimeStamp* pTo);
  virtual long GetRawDataBufferSizeOfChannel();
  virtual long GetSweepRawDataBufferSize(long lSweep);
  virtual long GetSweepRawData(short* pBuf, long lCount, long lSweep);
  virtual long GetSweepRawData(short* pBuf, long lCount, long lSweep, long lStartSample, long lSamples);
  virtual long GetSweepRawDataOfChannel(short* pOut, long lCount, long lSweep, long iChannel);
  virtual long GetSweepRawDataOfChannel(short* pOut, long lCount, long lSweep, long iChannel,
                                        long lStartSample, long lSamples);
  virtual CZEVAChunk* GetFirstChunk();
  virtual CZEVAChunk* GetNextChunk(CZEVAChunk* pPrev);
  virtual CZEVAChunk* GetChunkNextTo(CZEVATimeStamp* t);
  virtual CZEVAEvent* GetFirstEvent();
  virtual CZEVAEvent* GetNextEvent(CZEVAEvent* pEvent);
  virtual CZEVAEvent* GetEventNextTo(CZEVATimeStamp* t);
  virtual void EventCountFromTo(CZEVATimeStamp* pFrom, CZEVATimeStamp* pTo, long* pCounts);
  virtual long GetStreamFormatPrivate(char** ppData);
  // Reads the stream header and format chunks at the current position: 0 success,
  // 2 header unreadable, 5 buffer id longer than 8 characters.
  virtual int ReadHdr(FILE* f);

  long WriteHdr(FILE* f);
  CZEVAStream* Clone(CZEVAStreamFile* pNewFile);

  const char* GetBufferID();
  STRMFMT* Get_pStrmFmt() { return m_pStrmFmt; }
  ZEVHDR* GetZEVHDR();
  CZEVAStreamFile* GetStreamFile() { return m_pStreamFile; }
  // GetRawDataOfChannel that stores at most lCapacity values.
  long GetRawDataOfChannel(short* pOut, long lCapacity, long iChannel);

  void GetMaxChannelPos(int& maxX, int& maxY) const;
  int GetRelativeChannelPosX(short i) const;
  int GetRelativeChannelPosY(short i) const;

  // Chunk navigation of this stream's chunks.
  CZEVAChunk* ReadChunkFrom(FILE* f);
  bool MoveToChunk(CZEVATimeStamp* t);
  void DestroyChunks();

  CZEVAChunk* m_pCurrentChunk;  // owned
  unsigned long long m_qwStrmHdrSize;
  unsigned long long m_qwStrmFmtSize;  // 32 + length of the private block
  char* m_pStrmFmtPrivate;             // owned, or null when the block is empty
  STRMHDR* m_pStrmHdr;                 // owned
  CZEVAChannel** m_ppChannels;         // owned, GetChannelCount() slots (may be empty)
  char m_szChunkID[9];
  char m_szKind[4];
  STRMFMT* m_pStrmFmt;  // owned
  CZEVAStreamFile* m_pStreamFile;

  // Chunks held for later delivery (the chunk cursor never holds any).
  std::vector<CZEVAChunk*> m_PendingChunks;
  std::size_t m_nPendingChunk;

 private:
  void DeriveIDs(unsigned short fileVersion);
  void ReleaseChannels();
  std::size_t m_nChannelSlots;  // entries of m_ppChannels
};
