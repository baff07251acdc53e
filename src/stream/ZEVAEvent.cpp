#include "stream/ZEVAEvent.h"

#include <cstring>

#include "detail/Endian.h"
#include "stream/ZEVAChunk.h"
#include "stream/ZEVAStream.h"

namespace {

// A chunk record that describes the same chunk (id, payload size and position, file,
// stream, time stamps) without its in-memory payload. An event that copies another keeps
// one of its own, so that handing it back to the stream (which deletes it) touches nothing
// of the other event.
CZEVAChunk* CopyChunkRecord(const CZEVAChunk* src) {
  if (!src) return nullptr;
  CZEVAChunk* c = new CZEVAChunk();
  std::memcpy(c->m_szID, src->m_szID, sizeof c->m_szID);
  c->m_qwSize = src->m_qwSize;
  c->m_qwOffset = src->m_qwOffset;
  c->m_pFile = src->m_pFile;
  c->m_pStream = src->m_pStream;
  *c->GetTimeStampFrom() = *const_cast<CZEVAChunk*>(src)->GetTimeStampFrom();
  *c->GetTimeStampTo() = *const_cast<CZEVAChunk*>(src)->GetTimeStampTo();
  return c;
}

}  // namespace

CZEVAEvent::CZEVAEvent()
    : m_bDeepCopy(1),
      m_pChunk(nullptr),
      m_pStreamImp(nullptr),
      m_pData(nullptr),
      m_lChunkSize(0),
      m_lOffset(0),
      m_lOffsetNext(0),
      m_TimeStamp(),
      m_EventSysTime(),
      m_pDataBlock(nullptr) {}

CZEVAEvent::CZEVAEvent(const CZEVAEvent& other) : CZEVAEvent() { AssignCommon(other); }

CZEVAEvent& CZEVAEvent::operator=(const CZEVAEvent& other) {
  if (this != &other) AssignCommon(other);
  return *this;
}

CZEVAEvent::~CZEVAEvent() { ReleaseOwned(); }

void CZEVAEvent::ReleaseOwned() {
  if (m_bDeepCopy) {
    delete[] m_pDataBlock;
    delete m_pChunk;
  }
  m_pDataBlock = nullptr;
  m_pData = nullptr;
  m_pChunk = nullptr;
}

bool CZEVAEvent::Read() { return false; }
bool CZEVAEvent::ReadNext() { return false; }
bool CZEVAEvent::HasEventTimeData() { return true; }
long CZEVAEvent::GetSize() { return 0; }

void CZEVAEvent::ChangeTimestamp(unsigned long long qwDelta) { AddToTimeField(0, qwDelta); }

void CZEVAEvent::AddToTimeField(long offset, unsigned long long qwDelta) {
  if (!m_pData || offset < 0 || m_lChunkSize < 8 || offset > m_lChunkSize - 8) return;
  char* p = m_pData + offset;
  zeva::detail::storeLE(p, zeva::detail::loadLE<std::uint64_t>(p) + qwDelta);
}

void CZEVAEvent::AssignCommon(const CZEVAEvent& src) {
  if (this == &src) return;
  // Take what is needed from the source before releasing anything of ours: the two events
  // may share the same payload or chunk.
  char* pNewData = src.m_pData;
  CZEVAChunk* pNewChunk = src.m_pChunk;
  if (m_bDeepCopy) {
    pNewData = nullptr;
    if (src.m_pData && src.m_lChunkSize > 0) {
      pNewData = new char[static_cast<std::size_t>(src.m_lChunkSize)];
      std::memcpy(pNewData, src.m_pData, static_cast<std::size_t>(src.m_lChunkSize));
    }
    pNewChunk = CopyChunkRecord(src.m_pChunk);
  }
  ReleaseOwned();
  m_pData = pNewData;
  m_pDataBlock = pNewData;
  m_pChunk = pNewChunk;
  m_lChunkSize = pNewData ? src.m_lChunkSize : 0;
  m_lOffset = pNewData ? src.m_lOffset : 0;
  m_lOffsetNext = pNewData ? src.m_lOffsetNext : 0;
  m_pStreamImp = src.m_pStreamImp;
  m_EventSysTime = src.m_EventSysTime;
  m_TimeStamp.SetTimeStamp(src.m_TimeStamp.GetTimeStamp());
  m_TimeStamp.SetStart(src.m_TimeStamp.GetStart());
}

long CZEVAEvent::StreamHeaderVersion() const { return m_pStreamImp ? m_pStreamImp->GetHeaderVersion() : -1; }

long CZEVAEvent::StreamChannelCount() const { return m_pStreamImp ? m_pStreamImp->GetChannelCount() : 0; }

CZEVAEvent* CZEVAEvent::FindEventInNextChunks(bool bKeepChunkAtEnd) {
  // An event that does not own its chunk must not hand it to the stream, which deletes it
  // once it finds the following one; such an event (one that decodes a caller's buffer)
  // stays within its payload.
  if (!m_pChunk || !m_pStreamImp || !m_bDeepCopy) return nullptr;
  CZEVAChunk* chunk = m_pStreamImp->GetNextChunk(m_pChunk);
  if (!chunk) {
    // No chunk follows: the stream left ours untouched.
    if (!bKeepChunkAtEnd) {
      delete m_pChunk;
      m_pChunk = nullptr;
    }
    return nullptr;
  }
  m_pChunk = nullptr;  // released by GetNextChunk
  for (;;) {
    CZEVAEvent* found = chunk->GetFirstEvent();
    if (found) return found;  // it owns chunk now
    CZEVAChunk* next = m_pStreamImp->GetNextChunk(chunk);
    if (!next) break;
    chunk = next;  // the empty chunk was released by GetNextChunk
  }
  if (bKeepChunkAtEnd) {
    m_pChunk = chunk;
  } else {
    delete chunk;
  }
  return nullptr;
}

void CZEVAEvent::AdoptPayload(CZEVAEvent& found) {
  if (m_bDeepCopy) {
    delete[] m_pDataBlock;
    delete m_pChunk;
  }
  m_pData = found.m_pData;
  m_pDataBlock = found.m_pDataBlock;
  m_pChunk = found.m_pChunk;
  m_pStreamImp = found.m_pStreamImp;
  m_lChunkSize = found.m_lChunkSize;
  m_lOffset = found.m_lOffset;
  m_lOffsetNext = found.m_lOffsetNext;
  m_TimeStamp.SetTimeStamp(found.m_TimeStamp.GetTimeStamp());
  m_TimeStamp.SetStart(found.m_TimeStamp.GetStart());
  found.m_pData = nullptr;
  found.m_pDataBlock = nullptr;
  found.m_pChunk = nullptr;
}

unsigned long long CZEVAEvent::GetRawTimeStamp() { return m_TimeStamp.GetTimeStamp(); }
long long CZEVAEvent::GetSecondFromStart() { return m_TimeStamp.GetSecondFromStart(); }
long CZEVAEvent::GetMillisecondFromStart() { return m_TimeStamp.GetMillisecondFromStart(); }
long CZEVAEvent::GetMicrosecondFromStart() { return m_TimeStamp.GetMicrosecondFromStart(); }
long CZEVAEvent::GetNanosecondFromStart() { return m_TimeStamp.GetNanosecondFromStart(); }
long CZEVAEvent::GetYear() { return m_TimeStamp.GetYear(); }
long CZEVAEvent::GetMonth() { return m_TimeStamp.GetMonth(); }
long CZEVAEvent::GetDay() { return m_TimeStamp.GetDay(); }
long CZEVAEvent::GetHour() { return m_TimeStamp.GetHour(); }
long CZEVAEvent::GetMinute() { return m_TimeStamp.GetMinute(); }
long CZEVAEvent::GetSecond() { return m_TimeStamp.GetSecond(); }
long CZEVAEvent::GetMillisecond() { return m_TimeStamp.GetMillisecond(); }
long CZEVAEvent::GetMicrosecond() { return m_TimeStamp.GetMicrosecond(); }
long CZEVAEvent::GetNanosecond() { return m_TimeStamp.GetNanosecond(); }

void zeva::detail::ShiftRecordTimes(CZEVAChunk* pChunk, char* pPayload, unsigned long long qwDelta) {
  if (!pChunk || !pPayload || qwDelta == 0) return;
  CZEVAEvent* e = pChunk->GetFirstEvent(pPayload);
  if (!e) return;
  if (e->HasEventTimeData()) {
    e->ChangeTimestamp(qwDelta);
    while (pChunk->ReadNextEvent(e)) e->ChangeTimestamp(qwDelta);
  }
  delete e;
}
