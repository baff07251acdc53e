#include "detail/ChunkWalker.h"

#include <cctype>
#include <cstring>

#include "detail/FileIO.h"
#include "stream/ZEVAChunk.h"
#include "stream/ZEVAStreamFile.h"

namespace zeva {
namespace detail {

ChunkWalker::ChunkWalker(FILE* f) : m_f(f), m_end(fileSize(f)) {}

bool ChunkWalker::fits(std::uint64_t n) const {
  std::uint64_t here = tellPos(m_f);
  if (here == UINT64_MAX || m_end == UINT64_MAX || here > m_end) return false;
  return n <= m_end - here;
}

bool ChunkWalker::readID(char id[8]) { return readExact(m_f, id, 8); }

bool ChunkWalker::skipBody() {
  std::uint64_t size = 0;
  if (!readLE(m_f, size) || !fits(size)) return false;
  return seekBy(m_f, static_cast<std::int64_t>(size));
}

bool ChunkWalker::readDataRest(DataChunkHeader& hdr) {
  if (!readLE(m_f, hdr.size) || !readLE(m_f, hdr.from) || !readLE(m_f, hdr.to)) return false;
  return hdr.size >= 16 && fits(hdr.size - 16);
}

void upperID(char id[8]) {
  for (int i = 0; i < 8; ++i) id[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(id[i])));
}

CZEVAChunk* makeDataChunk(CZEVAStreamFile& file, FILE* f, const DataChunkHeader& hdr) {
  CZEVAChunk* c = new CZEVAChunk();
  std::memcpy(c->m_szID, hdr.id, 8);
  c->m_pTimeStampFrom->SetTimeStamp(hdr.from);
  c->m_pTimeStampTo->SetTimeStamp(hdr.to);

  // Files of header version 2 and older may carry a start time later than their first
  // data: the first chunk read after opening moves the recording start back to it.
  if (file.m_qwFirstChunkTime == 0) {
    if (file.m_pHdr && file.m_pHdr->sVersion <= 2 && file.m_TimeStampStart.GetTimeStamp() > hdr.from) {
      file.m_pHdr->qwStartTime = hdr.from;
      file.m_TimeStampStart.SetTimeStamp(hdr.from);
      file.m_TimeStampStartPressed.SetStart(hdr.from);
      file.m_TimeStampStart.SetStart(hdr.from);
      file.m_TimeStampStop.SetStart(hdr.from);
    }
    file.m_qwFirstChunkTime = hdr.from;
  }

  unsigned long long start = file.m_TimeStampStart.GetTimeStamp();
  c->m_pTimeStampFrom->SetStart(start);
  c->m_pTimeStampTo->SetStart(start);
  c->m_qwSize = hdr.size - 16;
  c->m_qwOffset = tellPos(f);
  c->m_pFile = f;
  return c;
}

}  // namespace detail
}  // namespace zeva
