// CZEVAEvent: the cursor over the records of one stream's data chunks.
//
// An event holds one chunk's payload, stands on one record of it and moves forward record
// by record, within the chunk and on into the stream's next chunks. This class owns the
// mechanics that every record kind shares: ownership of payload and chunk, the step to the
// next record, the crossing into the next chunk (skipping chunks that hold no record), the
// time getters and the common part of assignment. A derived class only says how to decode
// one record at an offset of the payload (its fields and its size, or that it does not fit
// in what is left) and offers its own getters.
#pragma once

#include "ZEVAApi.h"

#include <cstdint>

#include "stream/ZEVATimeStamp.h"
#include "stream/typedefs.h"

class CZEVAChunk;
class CZEVAStream;

// Events are made by CZEVAStream::GetFirstEvent and GetEventNextTo and by
// CZEVAChunk::GetFirstEvent, and belong to the caller. An event that owns what it holds
// (Get_DeepCopy() 1, the usual case) deletes its payload copy and its chunk with itself; one
// made on a caller's buffer owns neither.
class ZEVA_API CZEVAEvent {
 public:
  CZEVAEvent();
  virtual ~CZEVAEvent();

  // Decodes the record at the start of the payload as the current record.
  virtual bool Read();
  // Makes the next record current, in this chunk or in the stream's next chunks.
  virtual bool ReadNext();
  // Adds qwDelta to the 64-bit time stamp at the start of the payload.
  virtual void ChangeTimestamp(unsigned long long qwDelta);
  // Whether every record starts with its own 8-byte time stamp.
  virtual bool HasEventTimeData();
  // Size of the current record without the fixed part of its kind.
  virtual long GetSize();

  // Moves to the next record (ReadNext through the virtual call). False at the end of the
  // stream: the event then keeps the values and time of its last record.
  bool Next() { return ReadNext(); }

  int Get_DeepCopy() const { return m_bDeepCopy; }
  void Set_DeepCopy(int bDeepCopy) { m_bDeepCopy = bDeepCopy; }
  CZEVAChunk* Get_Chunk() const { return m_pChunk; }
  void Set_Chunk(CZEVAChunk* pChunk) { m_pChunk = pChunk; }
  CZEVAStream* Get_StreamImp() const { return m_pStreamImp; }
  void Set_StreamImp(CZEVAStream* pStream) { m_pStreamImp = pStream; }
  char* Get_pData() const { return m_pData; }
  void Set_pData(char* pData) {
    m_pData = pData;
    m_pDataBlock = pData;
  }
  long Get_ChunkSize() const { return m_lChunkSize; }
  void Set_ChunkSize(long lChunkSize) { m_lChunkSize = lChunkSize; }
  long Get_Offset() const { return m_lOffset; }
  void Set_Offset(long lOffset) { m_lOffset = lOffset; }
  long Get_OffsetNext() const { return m_lOffsetNext; }
  void Set_OffsetNext(long lOffsetNext) { m_lOffsetNext = lOffsetNext; }
  _SYSTEMTIME Get_SysTime() const { return m_EventSysTime; }
  void Set_SysTime(_SYSTEMTIME st) { m_EventSysTime = st; }
  // The current record's time stamp, owned by the event.
  CZEVATimeStamp* Get_TimeStamp() { return &m_TimeStamp; }

  // Time of the current record: nanoseconds since 1601-01-01 UTC; the ...FromStart getters
  // measure from the recording start, the calendar getters give UTC fields.
  unsigned long long GetRawTimeStamp();
  long long GetSecondFromStart();
  long GetMillisecondFromStart();
  long GetMicrosecondFromStart();
  long GetNanosecondFromStart();
  long GetYear();
  long GetMonth();
  long GetDay();
  long GetHour();
  long GetMinute();
  long GetSecond();
  long GetMillisecond();
  long GetMicrosecond();
  long GetNanosecond();

 protected:
  // Adds qwDelta to the unsigned 64-bit time field at offset bytes into the current record
  // (the record at the data pointer); a field that does not fit in the payload is left alone.
  void AddToTimeField(long offset, unsigned long long qwDelta);

  // Copying goes through the derived classes' assignment, which knows the record view.
  CZEVAEvent(const CZEVAEvent& other);
  CZEVAEvent& operator=(const CZEVAEvent& other);

  // The common part of every assignment. A target that owns what it holds (m_bDeepCopy 1)
  // gets its own copy of the source's payload and of its chunk record, so that the two
  // events never free the same thing; a target that owns nothing shares the source's
  // payload and chunk. The target's previous payload and chunk are released when it owned
  // them. m_bDeepCopy itself is not changed.
  void AssignCommon(const CZEVAEvent& src);

  // Releases what the event owns and forgets it.
  void ReleaseOwned();

  // Stream header version of the event's stream, -1 without a stream.
  long StreamHeaderVersion() const;
  // Channel count of the event's stream, 0 without a stream.
  long StreamChannelCount() const;

  // Called on crossing after AdoptPayload, for state that a kind keeps beside the payload
  // (a derived class hides it with its own version); the base kinds keep none.
  void AdoptTypeState(CZEVAEvent&) {}
  // Called before the first record of a payload is decoded, for what a kind takes from its
  // stream once per payload rather than per record (a derived class hides it with its own
  // version); the base kinds take nothing.
  void BeginPayload() {}

  // The shared protocol. Derived is the concrete event class; it provides
  //   long DecodeAt(long offset)
  // which decodes the record that starts at byte offset of m_pData into the event's fields
  // and returns its full size (always > 0), or returns 0 without changing anything when the
  // record does not fit between offset and m_lChunkSize. A record that does not fit ends the
  // records of its chunk.
  template <class Derived>
  static bool ReadFirstRecord(Derived& self) {
    if (!self.m_pData || self.m_lChunkSize <= 0) return false;
    self.BeginPayload();
    long size = self.DecodeAt(0);
    if (size <= 0) return false;
    self.m_lOffset = 0;
    self.m_lOffsetNext = size;
    return true;
  }

  // ReadNext of every kind: the next record of this payload, else the first record of the
  // stream's next chunk that holds one. At the end of the stream the event keeps its last
  // record's values; its chunk is released, or kept with bKeepChunkAtEnd (raw data).
  template <class Derived>
  static bool StepToNextRecord(Derived& self, bool bKeepChunkAtEnd) {
    if (!self.m_pChunk) return false;
    if (self.m_pData && self.m_lOffsetNext >= 0 && self.m_lOffsetNext < self.m_lChunkSize) {
      const long at = self.m_lOffsetNext;
      long size = self.DecodeAt(at);
      if (size > 0) {
        self.m_lOffset = at;
        self.m_lOffsetNext = at + size;
        return true;
      }
    }
    // Kept out of line, so that the step within a payload stays a short leaf.
    return StepIntoNextChunk(self, bKeepChunkAtEnd);
  }

  template <class Derived>
  __attribute__((noinline)) static bool StepIntoNextChunk(Derived& self, bool bKeepChunkAtEnd) {
    CZEVAEvent* found = self.FindEventInNextChunks(bKeepChunkAtEnd);
    if (!found) return false;
    Derived* same = dynamic_cast<Derived*>(found);
    if (!same) {
      // The stream changed its kind under us; nothing sensible to continue with.
      delete found;
      self.m_pChunk = nullptr;
      return false;
    }
    self.AdoptPayload(*same);
    self.AdoptTypeState(*same);
    self.BeginPayload();
    const bool decoded = self.DecodeAt(self.m_lOffset) > 0;
    delete found;
    return decoded;
  }

 private:
  friend class CZEVAChunk;

  // Crossing: asks the stream for the chunks after m_pChunk until one yields an event and
  // returns that event (which owns its payload and chunk), or null at the end of the stream.
  // m_pChunk is then released and null, or, with bKeepChunkAtEnd, the last chunk examined.
  CZEVAEvent* FindEventInNextChunks(bool bKeepChunkAtEnd);
  // Takes over found's payload, chunk, stream, offsets and time stamp; found is left owning
  // nothing.
  void AdoptPayload(CZEVAEvent& found);

 protected:
  int m_bDeepCopy;
  CZEVAChunk* m_pChunk;
  CZEVAStream* m_pStreamImp;
  char* m_pData;
  long m_lChunkSize;
  long m_lOffset;
  long m_lOffsetNext;
  CZEVATimeStamp m_TimeStamp;
  _SYSTEMTIME m_EventSysTime;

 private:
  // Start of the allocation that m_pData points into. The chunk's in-memory walk moves
  // m_pData forward over the payload; the allocation is released from here.
  char* m_pDataBlock;
};

namespace zeva {
namespace detail {
// Adds qwDelta to the time stamp of every record of an in-memory payload of pChunk (the
// chunk must be bound to its stream; pPayload holds GetSize() bytes and is changed in
// place). Kinds whose records carry no time stamps (raw data) are left as they are. The
// chunk writer uses it when a merge shifts a file's times.
ZEVA_API void ShiftRecordTimes(CZEVAChunk* pChunk, char* pPayload, unsigned long long qwDelta);
}  // namespace detail
}  // namespace zeva
