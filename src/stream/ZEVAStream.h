// One stream of a data file: its header and format records, its channels, its private
// format block (the module's settings), its chunk and event navigation and its raw-data
// readers.
#pragma once

#include "ZEVAApi.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "stream/ZEVAChunk.h"
#include "stream/ZEVATimeStamp.h"

class CZEVAStreamFile;
class CZEVAChannel;
class CZEVAEvent;
struct ZEVHDR;
namespace zeva {
class FrameReader;
namespace detail {
class FrameTable;
}
}  // namespace zeva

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

// A stream is owned by its file (CZEVAStreamFile::GetStream); chunks and events it makes
// belong to the caller. All streams of a file share its file position: one thread at a time.
class ZEVA_API CZEVAStream {
 public:
  explicit CZEVAStream(CZEVAStreamFile* pFile);
  virtual ~CZEVAStream();
  CZEVAStream(const CZEVAStream&) = delete;
  CZEVAStream& operator=(const CZEVAStream&) = delete;

  virtual long GetChannelCount();
  // Stream header version; -1 before a header was read.
  virtual long GetHeaderVersion();
  // "analog", "digital", "filter", "chat", "trigger", "spikes", "average", "params",
  // "spkparam" or "bstparam"; null before a header was read.
  virtual const char* GetDataType();
  virtual const char* GetName();
  virtual const char* GetComment();
  // The stream number.
  virtual int GetID();
  virtual long GetMilliSamplesPerSecond();
  // Whole samples per second (GetMilliSamplesPerSecond() / 1000).
  virtual long GetSampleRate();
  virtual int GetFormatVersion();
  // Conversion to physical units: a raw value v stands for (v - GetADZero()) x
  // GetUnitsPerAD() in the unit GetUnitSign() names ('V' for volts).
  virtual int GetUnitSign();
  virtual int GetADBits();
  virtual int GetADZero();
  virtual double GetUnitsPerAD();
  virtual int GetBytesPerChannel();
  virtual int GetDefaultSamplesPerSegment();
  virtual int GetDefaultSegmentCount();
  // Channel in slot i, or the first with hardware id hwid; owned by the stream, null when
  // there is none. GetChannelName(i) is that channel's GetName() (a shared buffer).
  virtual CZEVAChannel* GetChannel(short i);
  virtual CZEVAChannel* GetChannelHWID(short hwid);
  virtual const char* GetChannelName(short i);
  // A new info object (owned by the caller) for the stream's settings, or null.
  virtual void* GetInfo();
  // True when the recording is continuous (recording mode 0), false when triggered.
  virtual bool HasContinuousData();
  // True for sample streams: "analog", "digital", "filter" and "chat".
  virtual bool HasRawData();
  // Raw-data readers. Counts are 16-bit values; all-channel results are frames of one value
  // per channel. Each returns the number of values stored (at most the capacity lCount), 0
  // for a stream of the wrong kind or a range without data.
  // GetRawData: the frames from pFrom up to pTo. The stream's current chunk moves along, so
  // that a later range continues from there; gaps between chunks add no values.
  virtual ZEVALong64 GetRawData(short* pBuf, ZEVALong64 lCount, CZEVATimeStamp* pFrom, CZEVATimeStamp* pTo);
  // Every value of one channel of a continuous recording; pOut must hold them all (see the
  // form with a capacity below).
  virtual ZEVALong64 GetRawDataOfChannel(short* pOut, long iChannel);
  // lCount values of one channel from frame lStart, frames counted over the stream's chunks.
  virtual ZEVALong64 GetRawDataOfChannelStartCount(short* pOut, long iChannel, ZEVALong64 lStart, ZEVALong64 lCount);
  // Values (whole frames x channels) between two time stamps; 0 when pFrom is after pTo.
  virtual ZEVALong64 GetRawDataBufferSize(CZEVATimeStamp* pFrom, CZEVATimeStamp* pTo);
  // Values of one channel over the whole recording.
  virtual ZEVALong64 GetRawDataBufferSizeOfChannel();
  // Sweeps of a triggered recording (GetSweepCount must have run): the values of sweep
  // lSweep, all of it or lSamples frames from frame lStartSample, all channels or one.
  virtual ZEVALong64 GetSweepRawDataBufferSize(long lSweep);
  virtual ZEVALong64 GetSweepRawData(short* pBuf, ZEVALong64 lCount, long lSweep);
  virtual ZEVALong64 GetSweepRawData(short* pBuf, ZEVALong64 lCount, long lSweep, ZEVALong64 lStartSample,
                                     ZEVALong64 lSamples);
  virtual ZEVALong64 GetSweepRawDataOfChannel(short* pOut, ZEVALong64 lCount, long lSweep, long iChannel);
  virtual ZEVALong64 GetSweepRawDataOfChannel(short* pOut, ZEVALong64 lCount, long lSweep, long iChannel,
                                              ZEVALong64 lStartSample, ZEVALong64 lSamples);
  // This stream's chunks, in file order. They belong to the caller; GetNextChunk deletes pPrev
  // when it returns the next chunk and deletes nothing when it returns null. GetChunkNextTo
  // gives the first chunk whose "to" time lies after t.
  virtual CZEVAChunk* GetFirstChunk();
  virtual CZEVAChunk* GetNextChunk(CZEVAChunk* pPrev);
  virtual CZEVAChunk* GetChunkNextTo(CZEVATimeStamp* t);
  // A new event on the stream's first record (the caller deletes it; it owns its chunk);
  // null when the stream has no record. GetNextEvent always gives null: events move with
  // Next(). GetEventNextTo stands on the first record at or after t (on the last record
  // when the stream ends before t).
  virtual CZEVAEvent* GetFirstEvent();
  virtual CZEVAEvent* GetNextEvent(CZEVAEvent* pEvent);
  virtual CZEVAEvent* GetEventNextTo(CZEVATimeStamp* t);
  // Adds the records from pFrom up to pTo to pCounts: per channel index for "spikes", in
  // pCounts[0] for other kinds. The caller clears pCounts.
  virtual void EventCountFromTo(CZEVATimeStamp* pFrom, CZEVATimeStamp* pTo, long* pCounts);
  // Stores the address of the private format block (owned by the stream) in *ppData and
  // returns its length in bytes.
  virtual long GetStreamFormatPrivate(char** ppData);
  // Reads the stream header and format chunks at the current position: 0 success,
  // 2 header unreadable, 5 buffer id longer than 8 characters.
  virtual int ReadHdr(FILE* f);

  // Used by merging: WriteHdr writes both header chunks (returns 0); Clone copies the stream
  // for another file.
  long WriteHdr(FILE* f);
  CZEVAStream* Clone(CZEVAStreamFile* pNewFile);

  // The 8-character buffer id ("elec0001"); files of header version 5 and later also name
  // the stream's chunks by it.
  const char* GetBufferID();
  STRMFMT* Get_pStrmFmt() { return m_pStrmFmt; }
  ZEVHDR* GetZEVHDR();
  CZEVAStreamFile* GetStreamFile() { return m_pStreamFile; }
  // GetRawDataOfChannel that stores at most lCapacity values.
  ZEVALong64 GetRawDataOfChannel(short* pOut, ZEVALong64 lCapacity, long iChannel);

  void GetMaxChannelPos(int& maxX, int& maxY) const;
  // Position of channel i in percent of the largest position; -1 for i outside the channels.
  int GetRelativeChannelPosX(short i) const;
  int GetRelativeChannelPosY(short i) const;

  // Chunk navigation of this stream's chunks.
  CZEVAChunk* ReadChunkFrom(FILE* f);
  // Moves the stream's current chunk to the first chunk whose "to" time lies after t; false
  // when there is none.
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
  friend class zeva::FrameReader;
  void DeriveIDs(unsigned short fileVersion);
  void ReleaseChannels();
  // The stream's chunk table (stream/FrameReader.h), made on first use and made again when
  // the stream's chunk id, channel count or file has changed.
  std::shared_ptr<zeva::detail::FrameTable> frameTable();
  std::size_t m_nChannelSlots;  // entries of m_ppChannels
  // Addition: the chunk table shared by the stream's raw readers and its zeva::FrameReaders.
  std::shared_ptr<zeva::detail::FrameTable> m_pFrameTable;
};
