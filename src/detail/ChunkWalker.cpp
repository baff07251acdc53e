/*
 * Walks chunk headers through a small window of file bytes and turns data chunk headers into chunk
 * records. Field reads are served from the window, which is refilled at the walk's own position
 * when it runs short. After readID the caller picks either skipBody or readDataRest, since both
 * start at the size field. readDataRest leaves the walk at the payload, and the caller moves past
 * it with moveTo.
 */
#include "detail/ChunkWalker.h"

#include <cerrno>
#include <cstring>

#include "detail/Endian.h"
#include "detail/FileIO.h"
#include "detail/IOError.h"
#include "detail/Platform.h"
#include "stream/ZEVAChunk.h"
#include "stream/ZEVAStreamFile.h"

namespace zeva {
namespace detail {

ChunkWalker::ChunkWalker(FILE* f, std::uint64_t pos, std::uint64_t* knownSize)
    : m_f(f), m_pos(pos), m_size(knownSize ? knownSize : &m_ownSize) {}

void ChunkWalker::fail(int err) {
  m_failed = true;
  noteIOError(m_f, err);
}

bool ChunkWalker::refill() {
  m_winPos = m_pos;
  m_winLen = 0;
  if (!m_f) return false;
  int err = 0;
  if (platform::readUpTo(m_f, m_pos, m_window, kWindow, m_winLen, &err)) return true;
  fail(err);
  m_winLen = 0;
  return false;
}

bool ChunkWalker::read(void* out, std::size_t n) {
  // The order of the tests keeps the unsigned subtractions from wrapping. With 2048 bytes held
  // from 1000, an id at 3040 is served, while the size at 3048 finds 0 bytes left and refills from
  // there.
  if (m_pos < m_winPos || m_pos - m_winPos > m_winLen || m_winLen - (m_pos - m_winPos) < n) {
    if (!refill() || m_winLen < n) return false;
  }
  std::memcpy(out, m_window + (m_pos - m_winPos), n);
  m_pos += n;
  return true;
}

bool ChunkWalker::readU64(std::uint64_t& v) {
  unsigned char b[8];
  if (!read(b, 8)) return false;
  v = loadLE<std::uint64_t>(b);
  return true;
}

std::uint64_t ChunkWalker::currentSize() {
  int err = 0;
  const std::uint64_t size = platform::fileSize(m_f, &err);
  if (size == UINT64_MAX) fail(err);
  return size;
}

bool ChunkWalker::fits(std::uint64_t n) {
  if (*m_size == 0 || *m_size == UINT64_MAX || m_pos > *m_size || n > *m_size - m_pos) {
    // Past the size seen last: ask again, the file may have grown.
    *m_size = currentSize();
    // Back to "not yet known", or skipBody's shortcut would take UINT64_MAX for a real size and
    // accept nearly any body.
    if (*m_size == UINT64_MAX) {
      *m_size = 0;
      return false;
    }
  }
  return m_pos <= *m_size && n <= *m_size - m_pos;
}

bool ChunkWalker::readID(char id[8]) { return read(id, 8); }

bool ChunkWalker::skipBody() {
  std::uint64_t size = 0;
  if (!readU64(size)) return false;
  // A body that runs past the end would let the next header read fail anyway; it is checked
  // here only against the size seen last, so that skipping costs no system call.
  if (*m_size != 0 && m_pos <= *m_size && size <= *m_size - m_pos) {
    m_pos += size;
    return true;
  }
  if (!fits(size)) return false;
  m_pos += size;
  return true;
}

bool ChunkWalker::readDataRest(DataChunkHeader& hdr) {
  if (!readU64(hdr.size) || !readU64(hdr.from) || !readU64(hdr.to)) return false;
  // The stamps are already read, so only the payload is left to check: size 48 leaves 32 bytes. A
  // size below 16 would wrap in the subtraction.
  return hdr.size >= kChunkTimesSize && fits(hdr.size - kChunkTimesSize);
}

// The caller owns the returned record; hdr must have passed readDataRest, so that its size is at
// least 16.
CZEVAChunk* makeDataChunk(const CZEVAStreamFile& file, FILE* f, const DataChunkHeader& hdr, std::uint64_t payloadPos) {
  CZEVAChunk* c = new CZEVAChunk();
  std::memcpy(c->m_szID, hdr.id, 8);
  c->m_pTimeStampFrom->SetTimeStamp(hdr.from);
  c->m_pTimeStampTo->SetTimeStamp(hdr.to);
  const unsigned long long start = file.m_TimeStampStart.GetTimeStamp();
  c->m_pTimeStampFrom->SetStart(start);
  c->m_pTimeStampTo->SetStart(start);
  c->m_qwSize = hdr.size - kChunkTimesSize;
  c->m_qwOffset = payloadPos;
  c->m_pFile = f;
  return c;
}

}  // namespace detail
}  // namespace zeva
