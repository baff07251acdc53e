// CZEVAStreamFile: the file-level chunk cursor, which reads every data chunk of the file in
// file order whatever its stream.
#include "stream/ZEVAStreamFile.h"

#include <cstdint>

#include "detail/Assert.h"
#include "detail/ChunkWalker.h"
#include "detail/FileIO.h"
#include "stream/ZEVAChunk.h"
#include "stream/detail/StreamFileParts.h"

using namespace zeva::detail;

namespace {

// The chunk whose header starts at file position pos; the stdio position of f is left alone.
CZEVAChunk* readFileChunkAt(CZEVAStreamFile& file, FILE* f, std::uint64_t pos) {
  ChunkWalker walker(f, pos, f == file.m_pFile ? &file.m_qwFileSize : nullptr);
  DataChunkHeader hdr;
  if (!walker.readID(hdr.id) || !walker.readDataRest(hdr)) return nullptr;
  noteDataChunk(file, hdr.from);
  CZEVAChunk* c = makeDataChunk(file, f, hdr, walker.pos());
  file.DestroyChunks();
  return c;
}

}  // namespace

void zeva::detail::settleStartTime(CZEVAStreamFile& file) {
  if (file.m_qwFirstChunkTime != 0 || !file.m_pFile || !file.m_pHdr ||
      file.GetFirstChunkPosition() > static_cast<std::uint64_t>(INT64_MAX))
    return;
  ChunkWalker walker(file.m_pFile, file.GetFirstChunkPosition(), &file.m_qwFileSize);
  DataChunkHeader hdr;
  if (walker.readID(hdr.id) && walker.readDataRest(hdr)) noteDataChunk(file, hdr.from);
}

CZEVAChunk* CZEVAStreamFile::ReadChunkFrom(FILE* f) {
  if (!f || !m_pHdr) return nullptr;
  const std::uint64_t here = tellPos(f);
  if (here == UINT64_MAX) return nullptr;
  CZEVAChunk* c = readFileChunkAt(*this, f, here);
  // The file position is left at the start of the payload.
  if (c) seekTo(f, c->m_qwOffset);
  return c;
}

CZEVAChunk* CZEVAStreamFile::GetFirstChunk() {
  DestroyChunks();
  if (!m_pFile || !m_pHdr || GetFirstChunkPosition() > static_cast<std::uint64_t>(INT64_MAX)) return nullptr;
  return readFileChunkAt(*this, m_pFile, GetFirstChunkPosition());
}

CZEVAChunk* CZEVAStreamFile::GetNextChunk(CZEVAChunk* pPrev) {
  ZEVA_ASSERT(pPrev != nullptr);
  if (!m_pFile || !m_pHdr) return nullptr;
  const unsigned long long p = pPrev->m_qwOffset + pPrev->m_qwSize;
  if (p < pPrev->m_qwOffset || p > static_cast<std::uint64_t>(INT64_MAX)) return nullptr;
  // The index chunks follow the data area.
  if (m_qwIndexPosition != 0 && p >= m_qwIndexPosition) return nullptr;
  CZEVAChunk* c = readFileChunkAt(*this, m_pFile, p);
  if (c) delete pPrev;
  return c;
}

void CZEVAStreamFile::DestroyChunks() {
  for (std::size_t i = m_nPendingChunk; i < m_PendingChunks.size(); ++i) delete m_PendingChunks[i];
  m_PendingChunks.clear();
  m_nPendingChunk = 0;
}
