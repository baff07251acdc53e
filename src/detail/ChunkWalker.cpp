#include "detail/ChunkWalker.h"

#include <cerrno>
#include <cstring>

#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include "detail/Endian.h"
#include "detail/FileIO.h"
#include "detail/IOError.h"
#include "stream/ZEVAChunk.h"
#include "stream/ZEVAStreamFile.h"

namespace zeva {
namespace detail {

ChunkWalker::ChunkWalker(FILE* f, std::uint64_t pos, std::uint64_t* knownSize)
    : m_f(f), m_fd(f ? fileno(f) : -1), m_pos(pos), m_size(knownSize ? knownSize : &m_ownSize) {
  // Reading through the descriptor must see what a writable stream still holds.
  if (m_fd >= 0 && __fpending(f) != 0 && std::fflush(f) != 0) m_fd = -1;
}

void ChunkWalker::fail(int err) {
  m_failed = true;
  noteIOError(m_f, err);
}

bool ChunkWalker::refill() {
  m_winPos = m_pos;
  m_winLen = 0;
  if (!m_f || m_pos > static_cast<std::uint64_t>(INT64_MAX)) return false;
  if (m_fd < 0) {
    if (!seekTo(m_f, m_pos)) {
      m_failed = true;
      return false;
    }
    for (;;) {
      m_winLen += std::fread(m_window + m_winLen, 1, kWindow - m_winLen, m_f);
      if (m_winLen == kWindow || !std::ferror(m_f)) return true;
      const int err = errno;
      std::clearerr(m_f);
      if (err != EINTR) {
        fail(err);
        m_winLen = 0;
        return false;
      }
    }
  }
  for (;;) {
    const ssize_t r = pread(m_fd, m_window, kWindow, static_cast<off_t>(m_pos));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      fail(errno);
      return false;
    }
    m_winLen = static_cast<std::size_t>(r);
    return true;
  }
}

bool ChunkWalker::read(void* out, std::size_t n) {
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
  if (m_fd >= 0) {
    struct stat st;
    if (fstat(m_fd, &st) == 0 && st.st_size >= 0) return static_cast<std::uint64_t>(st.st_size);
    fail(errno);
    return UINT64_MAX;
  }
  const std::uint64_t size = fileSize(m_f);
  if (size == UINT64_MAX) m_failed = true;
  return size;
}

bool ChunkWalker::fits(std::uint64_t n) {
  if (*m_size == 0 || *m_size == UINT64_MAX || m_pos > *m_size || n > *m_size - m_pos) {
    // Past the size seen last: ask again, the file may have grown.
    *m_size = currentSize();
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
  return hdr.size >= kChunkTimesSize && fits(hdr.size - kChunkTimesSize);
}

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
