#include "stream/ZEVAChunk.h"

#include <cstdint>
#include <cstring>

#include "detail/Assert.h"
#include "detail/ChunkFormat.h"
#include "detail/FileIO.h"
#include "stream/StreamKind.h"
#include "stream/ZEVAEvent.h"
#include "stream/ZEVAEvtAverage.h"
#include "stream/ZEVAEvtBurstParameter.h"
#include "stream/ZEVAEvtParam.h"
#include "stream/ZEVAEvtRaw.h"
#include "stream/ZEVAEvtSpike.h"
#include "stream/ZEVAEvtSpikeParameter.h"
#include "stream/ZEVAEvtTrigger.h"
#include "stream/ZEVAStream.h"
#include "stream/ZEVAStreamFile.h"

CZEVAChunk::CZEVAChunk()
    : m_pTimeStampFrom(new CZEVATimeStamp()),
      m_pTimeStampTo(new CZEVATimeStamp()),
      m_qwSize(0),
      m_qwOffset(0),
      m_pFile(nullptr),
      m_pStream(nullptr),
      m_szID{' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '},
      m_pData(nullptr) {}

CZEVAChunk::~CZEVAChunk() {
  delete m_pTimeStampFrom;
  delete m_pTimeStampTo;
  delete[] m_pData;
}

unsigned int CZEVAChunk::GetFromLow() const { return static_cast<unsigned int>(m_pTimeStampFrom->GetTimeStamp()); }
unsigned int CZEVAChunk::GetFromHi() const { return static_cast<unsigned int>(m_pTimeStampFrom->GetTimeStamp() >> 32); }
unsigned int CZEVAChunk::GetToLow() const { return static_cast<unsigned int>(m_pTimeStampTo->GetTimeStamp()); }
unsigned int CZEVAChunk::GetToHigh() const { return static_cast<unsigned int>(m_pTimeStampTo->GetTimeStamp() >> 32); }
unsigned int CZEVAChunk::GetSize() const { return static_cast<unsigned int>(m_qwSize); }

unsigned long long CZEVAChunk::ReadData(short* pBuffer) {
  ZEVA_ASSERT(pBuffer != nullptr);
  if (!m_pFile) return 0;
  // One read at the payload's position, straight into the caller's buffer.
  if (!zeva::detail::readAt(m_pFile, m_qwOffset, pBuffer, static_cast<std::size_t>(m_qwSize))) return 0;
  return m_qwSize;
}

CZEVAEvent* CZEVAChunk::GetFirstEvent(char* pBuffer) {
  // The event class follows the data type of the stream the chunk belongs to.
  if (!m_pStream) return nullptr;
  const zeva::StreamKind* kind = zeva::streamKind(m_pStream->GetDataType());
  if (!kind) return nullptr;
  CZEVAEvent* e = nullptr;
  switch (kind->eventClass) {
    case zeva::EventClass::Raw: e = new CZEVAEvtRaw(); break;
    case zeva::EventClass::Param: e = new CZEVAEvtParam(); break;
    case zeva::EventClass::Trigger: e = new CZEVAEvtTrigger(); break;
    case zeva::EventClass::Spike: e = new CZEVAEvtSpike(); break;
    case zeva::EventClass::SpikeParameter: e = new CZEVAEvtSpikeParameter(); break;
    case zeva::EventClass::BurstParameter: e = new CZEVAEvtBurstParameter(); break;
    case zeva::EventClass::Average: e = new CZEVAEvtAverage(); break;
  }
  if (!e) return nullptr;
  const unsigned int n = GetSize();
  if (pBuffer) {
    // Decode the caller's buffer in place; the event owns neither it nor this chunk.
    e->Set_pData(pBuffer);
    e->Set_DeepCopy(0);
  } else {
    // The event reads its own copy of the payload. The size comes from the file: check it
    // against what the file holds before allocating.
    // Payloads that GetSize() cannot express are outside the design and yield no event.
    // The size the file's chunk walks saw last bounds a payload within it without asking the
    // system again; any other payload is checked against the file's size now.
    const CZEVAStreamFile* owner = m_pStream->GetStreamFile();
    std::uint64_t total = UINT64_MAX;
    if (owner && owner->m_pFile == m_pFile && owner->m_qwFileSize != 0 && m_qwOffset <= owner->m_qwFileSize &&
        m_qwSize <= owner->m_qwFileSize - m_qwOffset)
      total = owner->m_qwFileSize;
    else if (m_pFile) total = zeva::detail::fileSize(m_pFile);
    if (n == 0 || n != m_qwSize || total == UINT64_MAX || m_qwOffset > total || m_qwSize > total - m_qwOffset) {
      delete e;
      return nullptr;
    }
    char* buf = new char[n];
    if (ReadData(reinterpret_cast<short*>(buf)) != n) {
      delete[] buf;
      delete e;
      return nullptr;
    }
    e->Set_pData(buf);
  }
  e->Set_Chunk(this);
  e->Set_StreamImp(m_pStream);
  e->Set_ChunkSize(static_cast<long>(n));
  e->Set_Offset(0);
  e->Set_OffsetNext(0);
  e->Get_TimeStamp()->SetTimeStamp(m_pTimeStampFrom->GetTimeStamp());
  e->Get_TimeStamp()->SetStart(m_pTimeStampFrom->GetStart());
  if (!e->Read()) {
    // The chunk stays with its caller; only the payload copy goes with the event.
    e->Set_Chunk(nullptr);
    delete e;
    return nullptr;
  }
  return e;
}

CZEVAEvent* CZEVAChunk::GetFirstEvent() { return GetFirstEvent(nullptr); }

bool CZEVAChunk::ReadNextEvent(CZEVAEvent* pEvent) {
  ZEVA_ASSERT(pEvent != nullptr);
  const long next = pEvent->m_lOffsetNext;
  if (!pEvent->m_pData || next <= 0 || next > pEvent->m_lChunkSize) return false;
  // Re-base the event on the record after the current one, so that Read() decodes it.
  pEvent->m_pData += next;
  pEvent->m_lChunkSize -= next;
  pEvent->m_lOffset = 0;
  pEvent->m_lOffsetNext = 0;
  return pEvent->Read();
}

CZEVAChunk* CZEVAChunk::Clone() {
  // Payloads of ASSERT_MAX_CHUNK_SIZE bytes or more are not held in memory: no clone.
  if (m_qwSize >= ASSERT_MAX_CHUNK_SIZE) return nullptr;
  char* data = nullptr;
  if (m_qwSize != 0) {
    if (!m_pFile || m_qwOffset > static_cast<std::uint64_t>(INT64_MAX)) return nullptr;
    data = new char[static_cast<std::size_t>(m_qwSize)];
    if (!zeva::detail::readAt(m_pFile, m_qwOffset, data, static_cast<std::size_t>(m_qwSize))) {
      delete[] data;
      return nullptr;
    }
  }
  CZEVAChunk* c = new CZEVAChunk();
  std::memcpy(c->m_szID, m_szID, sizeof m_szID);
  *c->m_pTimeStampFrom = *m_pTimeStampFrom;
  *c->m_pTimeStampTo = *m_pTimeStampTo;
  c->m_qwSize = m_qwSize;
  c->m_qwOffset = m_qwOffset;
  c->m_pData = data;
  return c;
}

int CZEVAChunk::WriteChunk(FILE* pFile, unsigned long long qwOffset) {
  // Only a payload held in memory (a clone) of a size that Clone accepts can be written.
  if (!pFile || m_qwSize >= ASSERT_MAX_CHUNK_SIZE || (m_qwSize != 0 && !m_pData)) return 1;
  const unsigned long long size = m_qwSize + zeva::detail::kChunkTimesSize;
  const unsigned long long from = m_pTimeStampFrom->GetTimeStamp() + qwOffset;
  const unsigned long long to = m_pTimeStampTo->GetTimeStamp() + qwOffset;

  // Records that carry their own time stamp are shifted in the payload buffer itself.
  if (qwOffset != 0 && m_qwSize != 0) zeva::detail::ShiftRecordTimes(this, m_pData, qwOffset);

  using zeva::detail::writeExact;
  using zeva::detail::writeLE;
  bool ok = writeExact(pFile, m_szID, sizeof m_szID) && writeLE(pFile, size) && writeLE(pFile, from) &&
            writeLE(pFile, to) && writeExact(pFile, m_pData, static_cast<std::size_t>(m_qwSize));
  return ok ? 0 : 1;
}
