// One data chunk of a data file: where its payload lies in the open file, its from and to
// time stamps, its stream and, after Clone, the payload itself.
#pragma once

#include "ZEVAApi.h"

#include <cstdio>

#include "stream/ZEVATimeStamp.h"

class CZEVAStream;
class CZEVAEvent;

// Chunk ids of the data file: 8 ASCII bytes, blank-padded, no terminator.
constexpr char idZEVSTRM[] = "ZEVSTRM ";
constexpr char idLISThdr[] = "LISThdr ";
constexpr char idZEVHDR[] = "ZEVHDR  ";
constexpr char idSTRMHDR[] = "STRMHDR ";
constexpr char idSTRMFMT[] = "STRMFMT ";
constexpr char idINDEX1POS[] = "IDX1POS ";

// Clone and WriteChunk handle only payloads below this many bytes.
constexpr unsigned long ASSERT_MAX_CHUNK_SIZE = 500000;

// Chunks are made by the chunk cursors and by Clone and belong to the caller; handed back to
// a cursor's GetNextChunk they are deleted by it. Both time stamps belong to the chunk and
// have the recording start as their start value.
class ZEVA_API CZEVAChunk {
 public:
  CZEVAChunk();
  ~CZEVAChunk();
  CZEVAChunk(const CZEVAChunk&) = delete;
  CZEVAChunk& operator=(const CZEVAChunk&) = delete;

  // Times of the chunk's first data and of its end; owned by the chunk.
  CZEVATimeStamp* GetTimeStampFrom() { return m_pTimeStampFrom; }
  CZEVATimeStamp* GetTimeStampTo() { return m_pTimeStampTo; }
  // Low and high 32 bits of the from and to time stamps.
  unsigned int GetFromLow() const;
  unsigned int GetFromHi() const;
  unsigned int GetToLow() const;
  unsigned int GetToHigh() const;
  // Payload length in bytes.
  unsigned int GetSize() const;

  // Reads the payload into pBuffer (at least GetSize() bytes). Returns the number of bytes
  // read, or 0 when the seek fails or the read comes back short.
  unsigned long long ReadData(short* pBuffer);

  // A new event on the first record of the payload, or null. With a null pBuffer the event
  // reads and owns its own copy of the payload and owns this chunk; with a caller's buffer it
  // decodes that buffer in place and owns neither.
  CZEVAEvent* GetFirstEvent(char* pBuffer);
  CZEVAEvent* GetFirstEvent();
  // Re-bases the event on its next record of the same payload; whether there is one.
  bool ReadNextEvent(CZEVAEvent* pEvent);

  // A copy with the payload read into memory, bound to no stream and no file; null when the
  // payload has ASSERT_MAX_CHUNK_SIZE bytes or more or cannot be read.
  CZEVAChunk* Clone();
  // Writes the chunk with every time stamp (also those inside the payload) shifted by
  // qwOffset nanoseconds. Needs the payload in memory (a chunk from Clone). Returns 0, or 1
  // when the payload is not in memory, is too large or a write fails.
  int WriteChunk(FILE* pFile, unsigned long long qwOffset);

  CZEVATimeStamp* m_pTimeStampFrom;
  CZEVATimeStamp* m_pTimeStampTo;
  unsigned long long m_qwSize;
  unsigned long long m_qwOffset;
  FILE* m_pFile;
  CZEVAStream* m_pStream;
  char m_szID[8];
  char* m_pData;  // owned, m_qwSize bytes, present only after Clone
};
