#include "stream/ZEVAChunk.h"

#include "detail/Assert.h"
#include "detail/FileIO.h"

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
// Not built yet.
CZEVAChunk* CZEVAChunk::Clone() { return nullptr; }
// Not built yet: writes nothing.
int CZEVAChunk::WriteChunk(FILE*, unsigned long long) { return 0; }
