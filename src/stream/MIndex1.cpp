#include "stream/MIndex1.h"

#include <cstring>

#include "detail/Assert.h"
#include "detail/ByteCursor.h"
#include "detail/ChunkFormat.h"
#include "detail/FileIO.h"

using zeva::detail::ByteCursor;
using zeva::detail::bytesLeft;
using zeva::detail::kChunkHeadSize;
using zeva::detail::readExact;
using zeva::detail::readLE;
using zeva::detail::seekTo;
using zeva::detail::writeExact;
using zeva::detail::writeLE;

namespace {

// Body of "IDX1ZEV ": version, file name, stream count, entry count, first and last entry
// time, sweep count, first sweep start, last sweep end.
constexpr std::uint64_t kHeaderBodySize = 2 + CMIndex1::kFileNameSize + 4 + 4 + 8 + 8 + 4 + 8 + 8;
static_assert(kHeaderBodySize == 303, "index header body");

// An entry (time, position) and a sweep (start, end) each take two 64-bit values.
constexpr std::uint64_t kPairSize = 16;

// Reads a chunk header and checks its id; the size is returned for the caller to judge.
bool readChunkHeader(FILE* f, const char* id, std::uint64_t& size) {
  char got[8];
  if (!readExact(f, got, sizeof got) || std::memcmp(got, id, 8) != 0) return false;
  return readLE(f, size);
}

bool writeChunkHeader(FILE* f, const char* id, std::uint64_t size) { return writeExact(f, id, 8) && writeLE(f, size); }

}  // namespace

CMIndex1::CMIndex1()
    : m_wVersion(0),
      m_szFileName{},
      m_dwStreamCount(0),
      m_dwItemCount(0),
      m_qwFirstItemTime(0),
      m_qwLastItemTime(0),
      m_dwSweepCount(0),
      m_qwFirstSweepStart(0),
      m_qwLastSweepEnd(0) {
  m_Items.reserve(kReservedItems);
}

CMIndex1::~CMIndex1() = default;

CMIndex1::CMIndex1(CMIndex1& other) : CMIndex1() { CopyFrom(other); }

CMIndex1& CMIndex1::operator=(CMIndex1& other) {
  if (this != &other) CopyFrom(other);
  return *this;
}

void CMIndex1::CopyFrom(const CMIndex1& other) {
  m_pSweepStarts.reset(other.m_pSweepStarts ? new SweepList(*other.m_pSweepStarts) : nullptr);
  m_pSweepEnds.reset(other.m_pSweepEnds ? new SweepList(*other.m_pSweepEnds) : nullptr);
  m_Items = other.m_Items;
  m_wVersion = other.m_wVersion;
  std::memcpy(m_szFileName, other.m_szFileName, sizeof m_szFileName);
  m_dwStreamCount = other.m_dwStreamCount;
  m_dwItemCount = other.m_dwItemCount;
  m_qwFirstItemTime = other.m_qwFirstItemTime;
  m_qwLastItemTime = other.m_qwLastItemTime;
  m_dwSweepCount = other.m_dwSweepCount;
  m_qwFirstSweepStart = other.m_qwFirstSweepStart;
  m_qwLastSweepEnd = other.m_qwLastSweepEnd;
}

void CMIndex1::Destroy() {
  m_Items.clear();
  m_pSweepStarts.reset();
  m_pSweepEnds.reset();
}

void CMIndex1::Add(unsigned long long time, unsigned long long position) { m_Items.emplace_back(time, position); }

CMIndex1Item& CMIndex1::GetAt(unsigned int i) {
  ZEVA_ASSERT(i < m_Items.size());
  return m_Items[i];
}

int CMIndex1::HasIndexes() { return m_Items.empty() ? 0 : 1; }

int CMIndex1::HasSweeps() { return (m_pSweepStarts && !m_pSweepStarts->empty()) ? 1 : 0; }

// Sweeps that have both a start and an end; the two lists are kept the same length, so this
// is the length of either.
unsigned int CMIndex1::SweepCount() const {
  if (!m_pSweepStarts || !m_pSweepEnds) return 0;
  std::size_t n = m_pSweepStarts->size() < m_pSweepEnds->size() ? m_pSweepStarts->size() : m_pSweepEnds->size();
  return static_cast<unsigned int>(n);
}

int CMIndex1::ReadHeaders(FILE* pFile) {
  std::uint64_t size = 0;  // not looked at: the nine fields follow in any case
  if (!readChunkHeader(pFile, idINDEX1ZEVHDR, size)) return 0;
  unsigned char body[kHeaderBodySize];
  if (!readExact(pFile, body, sizeof body)) return 0;

  ByteCursor c(body, sizeof body);
  unsigned short version = c.u16();
  char name[kFileNameSize];
  c.bytes(name, sizeof name);
  unsigned int streams = c.u32();
  unsigned int items = c.u32();
  unsigned long long firstItem = c.u64();
  unsigned long long lastItem = c.u64();
  unsigned int sweeps = c.u32();
  unsigned long long firstSweep = c.u64();
  unsigned long long lastSweep = c.u64();
  if (!c.ok()) return 0;

  m_wVersion = version;
  std::memcpy(m_szFileName, name, sizeof m_szFileName);
  m_dwStreamCount = streams;
  m_dwItemCount = items;
  m_qwFirstItemTime = firstItem;
  m_qwLastItemTime = lastItem;
  m_dwSweepCount = sweeps;
  m_qwFirstSweepStart = firstSweep;
  m_qwLastSweepEnd = lastSweep;
  return 1;
}

int CMIndex1::ReadItems(FILE* pFile) {
  // Entries: the size must agree with the header's count, and the count must fit in the
  // file before anything is sized by it.
  std::uint64_t size = 0;
  if (!readChunkHeader(pFile, idINDEX1, size)) return 0;
  if (static_cast<std::uint32_t>(size / kPairSize) != m_dwItemCount) return 0;
  const std::uint64_t itemBytes = static_cast<std::uint64_t>(m_dwItemCount) * kPairSize;
  if (itemBytes > bytesLeft(pFile)) return 0;

  m_Items.clear();
  m_Items.reserve(m_dwItemCount);
  unsigned long long prevTime = 0, prevPos = 0;
  for (std::uint32_t i = 0; i < m_dwItemCount; ++i) {
    unsigned long long time = 0, pos = 0;
    if (!readLE(pFile, time) || !readLE(pFile, pos)) return 0;
    if (time < prevTime || pos < prevPos) return 0;
    m_Items.emplace_back(time, pos);
    prevTime = time;
    prevPos = pos;
  }

  // Sweeps: the same checks; starts and ends alternate without decreasing.
  if (!readChunkHeader(pFile, idINDEX1SWEEPS, size)) return 0;
  if (static_cast<std::uint32_t>(size / kPairSize) != m_dwSweepCount) return 0;
  const std::uint64_t sweepBytes = static_cast<std::uint64_t>(m_dwSweepCount) * kPairSize;
  if (sweepBytes > bytesLeft(pFile)) return 0;

  if (!m_pSweepStarts) m_pSweepStarts.reset(new SweepList);
  if (!m_pSweepEnds) m_pSweepEnds.reset(new SweepList);
  m_pSweepStarts->clear();
  m_pSweepEnds->clear();
  m_pSweepStarts->reserve(m_dwSweepCount);
  m_pSweepEnds->reserve(m_dwSweepCount);
  unsigned long long prevEnd = 0;
  for (std::uint32_t i = 0; i < m_dwSweepCount; ++i) {
    unsigned long long start = 0, end = 0;
    if (!readLE(pFile, start) || !readLE(pFile, end)) return 0;
    if (start < prevEnd || end < start) return 0;
    m_pSweepStarts->push_back(start);
    m_pSweepEnds->push_back(end);
    prevEnd = end;
  }
  return 1;
}

int CMIndex1::CheckIndex(FILE* pDataFile) {
  if (m_Items.empty()) return 1;
  const CMIndex1Item& last = m_Items.back();
  // The chunk's from time stamp follows its 8-byte id and 8-byte size.
  if (last.m_qwPosition > UINT64_MAX - kChunkHeadSize) return 0;
  if (!seekTo(pDataFile, last.m_qwPosition + kChunkHeadSize)) return 0;
  unsigned long long from = 0;
  if (!readLE(pDataFile, from)) return 0;
  return from == last.m_qwTime ? 1 : 0;
}

int CMIndex1::WriteHeaders(FILE* pFile, char* path, unsigned int streamCount) {
  m_wVersion = 1;
  std::memset(m_szFileName, 0, sizeof m_szFileName);
  // The first 257 characters of the path, NUL-padded; no terminator when it fills the field.
  if (path) std::memcpy(m_szFileName, path, strnlen(path, sizeof m_szFileName));
  m_dwStreamCount = streamCount;
  m_dwItemCount = static_cast<unsigned int>(m_Items.size());
  m_qwFirstItemTime = m_Items.empty() ? 0 : m_Items.front().m_qwTime;
  m_qwLastItemTime = m_Items.empty() ? 0 : m_Items.back().m_qwTime;
  m_dwSweepCount = SweepCount();
  m_qwFirstSweepStart = m_dwSweepCount ? m_pSweepStarts->front() : 0;
  m_qwLastSweepEnd = m_dwSweepCount ? (*m_pSweepEnds)[m_dwSweepCount - 1] : 0;

  bool ok = writeChunkHeader(pFile, idINDEX1ZEVHDR, kHeaderBodySize);
  ok = ok && writeLE(pFile, m_wVersion);
  ok = ok && writeExact(pFile, m_szFileName, sizeof m_szFileName);
  ok = ok && writeLE(pFile, m_dwStreamCount);
  ok = ok && writeLE(pFile, m_dwItemCount);
  ok = ok && writeLE(pFile, m_qwFirstItemTime);
  ok = ok && writeLE(pFile, m_qwLastItemTime);
  ok = ok && writeLE(pFile, m_dwSweepCount);
  ok = ok && writeLE(pFile, m_qwFirstSweepStart);
  ok = ok && writeLE(pFile, m_qwLastSweepEnd);
  return ok ? 1 : 0;
}

int CMIndex1::WriteItems(FILE* pFile) {
  const unsigned int items = static_cast<unsigned int>(m_Items.size());
  bool ok = writeChunkHeader(pFile, idINDEX1, static_cast<std::uint64_t>(items) * kPairSize);
  for (unsigned int i = 0; ok && i < items; ++i)
    ok = writeLE(pFile, m_Items[i].m_qwTime) && writeLE(pFile, m_Items[i].m_qwPosition);

  const unsigned int sweeps = SweepCount();
  ok = ok && writeChunkHeader(pFile, idINDEX1SWEEPS, static_cast<std::uint64_t>(sweeps) * kPairSize);
  for (unsigned int i = 0; ok && i < sweeps; ++i)
    ok = writeLE(pFile, (*m_pSweepStarts)[i]) && writeLE(pFile, (*m_pSweepEnds)[i]);
  return ok ? 1 : 0;
}

void CMIndex1::AddIndex(CMIndex1& other, unsigned long long qwTimeOffset, unsigned long long qwPosition) {
  // Work on copies, so that adding an index to itself reads only what was there before.
  if (other.m_pSweepStarts && other.m_pSweepEnds) {
    const unsigned int m = other.SweepCount();
    const SweepList starts(other.m_pSweepStarts->begin(), other.m_pSweepStarts->begin() + m);
    const SweepList ends(other.m_pSweepEnds->begin(), other.m_pSweepEnds->begin() + m);
    if (!m_pSweepStarts) m_pSweepStarts.reset(new SweepList);
    if (!m_pSweepEnds) m_pSweepEnds.reset(new SweepList);
    // Keep both lists the same length before joining onto the last sweep.
    const unsigned int n = SweepCount();
    m_pSweepStarts->resize(n);
    m_pSweepEnds->resize(n);
    unsigned int from = 0;
    if (n > 0 && m > 0 && starts[0] == m_pSweepEnds->back()) {
      // The other's first sweep continues this index's last one.
      m_pSweepEnds->back() = ends[0] + qwTimeOffset;
      from = 1;
    }
    for (unsigned int i = from; i < m; ++i) {
      m_pSweepStarts->push_back(starts[i] + qwTimeOffset);
      m_pSweepEnds->push_back(ends[i] + qwTimeOffset);
    }
  }

  if (other.m_Items.empty()) return;
  const std::vector<CMIndex1Item> items = other.m_Items;
  const unsigned long long base = items.front().m_qwPosition;
  for (const CMIndex1Item& it : items)
    m_Items.emplace_back(it.m_qwTime + qwTimeOffset, it.m_qwPosition - base + qwPosition);
}
