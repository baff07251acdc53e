#include "stream/ZEVAChunk.h"

#include <cstring>

#include "detail/Assert.h"
#include "detail/FileIO.h"
#include "stream/ZEVAEvent.h"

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
unsigned int CZEVAChunk::GetFromHi() const {
  return static_cast<unsigned int>(m_pTimeStampFrom->GetTimeStamp() >> 32);
}
unsigned int CZEVAChunk::GetToLow() const { return static_cast<unsigned int>(m_pTimeStampTo->GetTimeStamp()); }
unsigned int CZEVAChunk::GetToHigh() const { return static_cast<unsigned int>(m_pTimeStampTo->GetTimeStamp() >> 32); }
unsigned int CZEVAChunk::GetSize() const { return static_cast<unsigned int>(m_qwSize); }

unsigned long long CZEVAChunk::ReadData(short* pBuffer) {
  ZEVA_ASSERT(pBuffer != nullptr);
  if (!m_pFile) return 0;
  if (!zeva::detail::seekTo(m_pFile, m_qwOffset)) return 0;
  if (!zeva::detail::readExact(m_pFile, pBuffer, static_cast<std::size_t>(m_qwSize))) return 0;
  return m_qwSize;
}

// Events of a payload are not built yet: no chunk yields an event.
CZEVAEvent* CZEVAChunk::GetFirstEvent(char*) { return nullptr; }
CZEVAEvent* CZEVAChunk::GetFirstEvent() { return GetFirstEvent(nullptr); }
// Not built yet.
bool CZEVAChunk::ReadNextEvent(CZEVAEvent*) { return false; }
CZEVAChunk* CZEVAChunk::Clone() {
  // Payloads of ASSERT_MAX_CHUNK_SIZE bytes or more are not held in memory: no clone.
  if (m_qwSize >= ASSERT_MAX_CHUNK_SIZE) return nullptr;
  char* data = nullptr;
  if (m_qwSize != 0) {
    if (!m_pFile || !zeva::detail::seekTo(m_pFile, m_qwOffset)) return nullptr;
    data = new char[static_cast<std::size_t>(m_qwSize)];
    if (!zeva::detail::readExact(m_pFile, data, static_cast<std::size_t>(m_qwSize))) {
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
  const unsigned long long size = m_qwSize + 16;
  const unsigned long long from = m_pTimeStampFrom->GetTimeStamp() + qwOffset;
  const unsigned long long to = m_pTimeStampTo->GetTimeStamp() + qwOffset;

  if (qwOffset != 0 && m_qwSize != 0) {
    // Records that carry their own time stamp are shifted in the payload buffer itself. The
    // walk stops when a record does not advance, so a damaged payload cannot hold it.
    CZEVAEvent* e = GetFirstEvent(m_pData);
    if (e) {
      if (e->HasEventTimeData()) {
        e->ChangeTimestamp(qwOffset);
        const char* last = e->Get_pData();
        while (ReadNextEvent(e)) {
          if (e->Get_pData() <= last) break;
          last = e->Get_pData();
          e->ChangeTimestamp(qwOffset);
        }
      }
      delete e;
    }
  }

  using zeva::detail::writeExact;
  using zeva::detail::writeLE;
  bool ok = writeExact(pFile, m_szID, sizeof m_szID) && writeLE(pFile, size) && writeLE(pFile, from) &&
            writeLE(pFile, to) && writeExact(pFile, m_pData, static_cast<std::size_t>(m_qwSize));
  return ok ? 0 : 1;
}
