// CZEVAStreamFile: the index (one pass over the chunk headers), the separate index file in
// the index folder, and the sweeps it gives.
#include "stream/ZEVAStreamFile.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "detail/Assert.h"
#include "detail/ChunkId.h"
#include "detail/ChunkWalker.h"
#include "detail/FileIO.h"
#include "detail/IOError.h"
#include "stream/ZEVAStream.h"
#include "stream/detail/StreamFileParts.h"

using namespace zeva::detail;

// ---- index folder ----

void CZEVAStreamFile::SetTempDir(char* dir) {
  delete[] m_pTempDir;
  m_pTempDir = nullptr;
  if (!dir) return;
  std::size_t n = std::strlen(dir);
  m_pTempDir = new char[n + 1];
  std::memcpy(m_pTempDir, dir, n + 1);
}

// ---- index generation and sweeps ----

namespace {

// Spacing of index entries in the file, in bytes of payload position.
constexpr std::uint64_t kIndexSpacing = 250000;
constexpr std::size_t kSweepReserve = 500;

// The n-th chunks of all streams that have an n-th chunk: the chunks that the n-th step of
// a walk holding one chunk per stream reads. Index entries are placed from them.
struct Step {
  std::uint64_t minPos = UINT64_MAX;  // payload position of the earliest-placed one
  std::uint64_t minTime = 0;          // its from time
  std::uint64_t maxPos = 0;           // payload position of the latest-placed one
};

// Entries from the steps: the first at the earliest chunk; then, once a step reads a chunk
// more than kIndexSpacing bytes beyond the payload of the last entry's chunk, the step after
// it gives the next entry, at its earliest-placed chunk, so that reading forward from an
// entry reaches every stream's data from that time on.
void addEntries(CMIndex1& index, const std::vector<Step>& steps) {
  if (steps.empty()) return;
  std::uint64_t p = steps[0].minPos;
  index.Add(steps[0].minTime, p - kDataChunkHeadSize);
  int phase = 0;
  for (std::size_t j = 1; j < steps.size(); ++j) {
    if (phase == 1) {
      p = steps[j].minPos;
      if (steps[j].minTime != 0) index.Add(steps[j].minTime, p - kDataChunkHeadSize);
      phase = 0;
    } else if (steps[j].maxPos > p + kIndexSpacing) {
      phase = 1;
    }
  }
}

// The separate index file: the index folder, "zevidx" and the start-pressed time stamp in
// decimal. Parts of one recording share it; CheckIndex tells them apart.
std::string indexFilePath(const CZEVAStreamFile& file) {
  return std::string(file.m_pTempDir) + "zevidx" + std::to_string(file.m_TimeStampStartPressed.GetTimeStamp());
}

// Size of the open file as the system tells it now; UINT64_MAX when it cannot be told.
std::uint64_t currentFileSize(FILE* f) { return f ? zeva::platform::fileSize(f) : UINT64_MAX; }

// Whether the index still covers the data: a walk from its last entry to the end of the data
// finds no chunk of the file's streams that ends after the index's last sweep. The walk is
// short, an entry lies every few hundred kilobytes. A read that fails counts as not covered.
bool indexCoversData(CZEVAStreamFile& file, const CMIndex1& index) {
  if (index.m_Items.empty() || !index.m_pSweepEnds || index.m_pSweepEnds->empty() || !file.m_pFile) return false;
  const std::uint64_t lastEnd = index.m_pSweepEnds->back();
  std::vector<ChunkId> ids;
  for (std::size_t k = 0; file.m_ppStreams && k < file.m_nStreamSlots; ++k)
    if (CZEVAStream* s = file.m_ppStreams[k]) ids.push_back(ChunkId::fromText(s->m_szChunkID));
  const std::uint64_t from = index.m_Items.back().m_qwPosition;
  if (from > static_cast<std::uint64_t>(INT64_MAX)) return false;
  ChunkWalker walker(file.m_pFile, from, &file.m_qwFileSize);
  for (;;) {
    if (file.m_qwIndexPosition != 0 && walker.pos() >= file.m_qwIndexPosition) break;
    DataChunkHeader hdr;
    if (!walker.readID(hdr.id)) break;
    if (std::none_of(ids.begin(), ids.end(), [&hdr](const ChunkId& id) { return id.matches(hdr.id); })) {
      if (!walker.skipBody()) break;
      continue;
    }
    if (!walker.readDataRest(hdr)) break;
    if (hdr.to > lastEnd) return false;
    walker.moveTo(walker.pos() + (hdr.size - kChunkTimesSize));
  }
  return !walker.failed();
}

// Writes an index file under a temporary name beside `path` and renames it into place, so
// that a reader never takes a half-written one; nothing stays behind when a step fails.
void writeIndexFile(const std::string& path, CMIndex1& index, char* recordingName, unsigned int streams) {
  std::string temp;
  FILE* out = zeva::platform::createTempBeside(path, temp);
  if (!out) return;
  bool ok = index.WriteHeaders(out, recordingName, streams) && index.WriteItems(out);
  ok = zeva::platform::syncFile(out) && ok && !std::ferror(out);
  ok = std::fclose(out) == 0 && ok;
  if (!ok || !zeva::platform::replaceFile(temp.c_str(), path.c_str())) zeva::platform::removeFile(temp.c_str());
}

// Number of sweeps in the index (0 without sweep lists).
long sweepCountOf(const CMIndex1& index) {
  if (!index.m_pSweepStarts || !index.m_pSweepEnds) return 0;
  return static_cast<long>(std::min(index.m_pSweepStarts->size(), index.m_pSweepEnds->size()));
}

}  // namespace

int CZEVAStreamFile::GenerateIndex(CMIndex1& index) {
  // One pass over the chunk headers of the data area (payloads are skipped by their size),
  // giving the results of a walk that holds one chunk per stream and advances all streams
  // a chunk at a time. Sweeps are the runs of chunks of the reference stream (the highest-
  // index stream that has a chunk) in which each chunk starts where the previous one ended.
  FILE* f = m_pFile;
  const std::uint64_t fileBytes = (m_pCallback && f) ? fileSize(f) : 0;
  const long streamCount = static_cast<long>(std::min<std::size_t>(
      static_cast<std::size_t>(std::max<long>(GetStreamCount(), 0)), m_ppStreams ? m_nStreamSlots : 0));
  std::vector<ChunkId> keys(static_cast<std::size_t>(streamCount));
  std::vector<bool> present(static_cast<std::size_t>(streamCount), false);
  for (long k = 0; k < streamCount; ++k) {
    if (CZEVAStream* s = m_ppStreams[k]) {
      keys[static_cast<std::size_t>(k)] = ChunkId::fromText(s->m_szChunkID);
      present[static_cast<std::size_t>(k)] = true;
    }
  }
  std::vector<std::uint64_t> chunksOf(static_cast<std::size_t>(streamCount), 0);
  std::vector<Step> steps;
  auto starts = std::make_unique<CMIndex1::SweepList>();
  auto ends = std::make_unique<CMIndex1::SweepList>();
  starts->reserve(kSweepReserve);
  ends->reserve(kSweepReserve);
  long ref = -1;        // reference stream so far
  std::uint64_t e = 0;  // to time of the reference stream's previous chunk

  if (f && streamCount > 0 && m_qwFirstChunkPosition <= static_cast<std::uint64_t>(INT64_MAX)) {
    ChunkWalker walker(f, m_qwFirstChunkPosition, &m_qwFileSize);
    for (;;) {
      const std::uint64_t pos = walker.pos();
      if (m_qwIndexPosition != 0 && pos >= m_qwIndexPosition) break;
      DataChunkHeader hdr;
      if (!walker.readID(hdr.id)) break;
      const ChunkId key = ChunkId::fromRaw(hdr.id);
      bool ours = false;
      for (std::size_t k = 0; k < keys.size() && !ours; ++k) ours = present[k] && keys[k] == key;
      if (!ours) {
        if (!walker.skipBody()) break;
        continue;
      }
      if (!walker.readDataRest(hdr)) break;
      const std::uint64_t payload = pos + kDataChunkHeadSize;
      noteDataChunk(*this, hdr.from);
      for (long k = 0; k < streamCount; ++k) {
        if (!present[static_cast<std::size_t>(k)] || keys[static_cast<std::size_t>(k)] != key) continue;
        const std::uint64_t n = chunksOf[static_cast<std::size_t>(k)]++;
        if (n == steps.size()) steps.emplace_back();
        Step& st = steps[static_cast<std::size_t>(n)];
        if (payload < st.minPos) {
          st.minPos = payload;
          st.minTime = hdr.from;
        }
        if (payload > st.maxPos) st.maxPos = payload;
        if (n == 0 && k > ref) {  // a later stream has data: it becomes the reference
          ref = k;
          starts->assign(1, hdr.from);
          ends->clear();
          e = hdr.from;
        }
        if (k != ref) continue;
        if (hdr.from > e) {  // a gap in the reference stream ends a sweep
          ends->push_back(e);
          starts->push_back(hdr.from);
        }
        e = hdr.to;
        if (m_pCallback) {
          const std::uint64_t pct = fileBytes / 100 ? (payload / 100 * 100) / (fileBytes / 100) : 100;
          if (HandleCallback("Generating index", static_cast<int>(std::min<std::uint64_t>(pct, 100))) != 0) {
            addEntries(index, steps);
            return 0;
          }
        }
      }
      walker.moveTo(payload + (hdr.size - kChunkTimesSize));
    }
    // A walk that a failed read cut short gives no index: it would end the data there.
    if (walker.failed()) return 0;
  }
  if (m_pCallback && HandleCallback("Generating index", 100) != 0) {
    addEntries(index, steps);
    return 0;
  }
  if (ref < 0) {  // no data chunk: empty sweep lists, no entry, no index file
    ends->clear();
    starts->clear();
    index.m_pSweepStarts = std::move(starts);
    index.m_pSweepEnds = std::move(ends);
    return 1;
  }
  ends->push_back(e);
  addEntries(index, steps);
  index.m_pSweepStarts = std::move(starts);
  index.m_pSweepEnds = std::move(ends);

  if (m_bSweepIndexOnly) {
    index.m_Items.clear();
  } else if (m_pTempDir) {
    // An index file that cannot be written is passed over: the index is built again the
    // next time it is needed.
    writeIndexFile(indexFilePath(*this), index, m_szFileName, static_cast<unsigned int>(GetStreamCount()));
  }
  m_qwIndexedFileSize = currentFileSize(m_pFile);
  return 1;
}

int CZEVAStreamFile::ReadIndexFile(CMIndex1& index) {
  if (!m_pTempDir || !m_pFile) return 0;
  FILE* in = zeva::platform::openFile(indexFilePath(*this), "rb");
  if (!in) return 0;
  // An index file without entries cannot be checked against the data (and is never
  // written): it is not taken. Nor is one older than the recording's last change, or one
  // that the recording has outgrown.
  const std::uint64_t indexTime = zeva::platform::modifiedTime(in), dataTime = zeva::platform::modifiedTime(m_pFile);
  const bool fresh = indexTime != 0 && dataTime != 0 && indexTime >= dataTime;
  const bool ok = fresh && index.ReadHeaders(in) && index.ReadItems(in) && index.HasIndexes() &&
                  index.CheckIndex(m_pFile) && indexCoversData(*this, index);
  std::fclose(in);
  if (!ok) index.Destroy();
  if (ok) m_qwIndexedFileSize = currentFileSize(m_pFile);
  return ok ? 1 : 0;
}

long CZEVAStreamFile::GetSweepCount() {
  // A recording still being written grows after its sweeps were counted: the index is
  // checked again when the file has changed its size since, and built anew when the data
  // goes beyond it. The index stored inside a file closes its data area and stays.
  if (m_Index.HasIndexes() && m_qwIndexPosition == 0 && m_pFile && currentFileSize(m_pFile) != m_qwIndexedFileSize &&
      !indexCoversData(*this, m_Index))
    m_Index.Destroy();
  if (!m_Index.HasIndexes() && !ReadIndexFile(m_Index)) {
    m_Index.Destroy();
    // An index that a failed read cut short is not kept: the next call tries again.
    if (GenerateIndex(m_Index) == 0 && ioErrorOf(m_pFile) != 0) m_Index.Destroy();
  }
  const long n = sweepCountOf(m_Index);
  if (n > 0) {
    const unsigned long long end = (*m_Index.m_pSweepEnds)[static_cast<std::size_t>(n - 1)];
    if (m_TimeStampStop.GetTimeStamp() != end) m_TimeStampStop.SetTimeStamp(end);
  } else {
    m_TimeStampStop.SetTimeStamp(m_TimeStampStart.GetTimeStamp());
  }
  return n;
}

CZEVATimeStamp* CZEVAStreamFile::GetSweepStartTimeAt(long lSweep) {
  const long sweepCount = sweepCountOf(m_Index);
  if (sweepCount == 0) return nullptr;
  ZEVA_ASSERT(lSweep >= 0 && lSweep < sweepCount);
  CZEVATimeStamp* t = new CZEVATimeStamp();
  t->SetTimeStamp((*m_Index.m_pSweepStarts)[static_cast<std::size_t>(lSweep)]);
  t->SetStart(m_TimeStampStart.GetTimeStamp());
  return t;
}

CZEVATimeStamp* CZEVAStreamFile::GetSweepEndTimeAt(long lSweep) {
  const long sweepCount = sweepCountOf(m_Index);
  if (sweepCount == 0) return nullptr;
  ZEVA_ASSERT(lSweep >= 0 && lSweep < sweepCount);
  CZEVATimeStamp* t = new CZEVATimeStamp();
  t->SetTimeStamp((*m_Index.m_pSweepEnds)[static_cast<std::size_t>(lSweep)]);
  t->SetStart(m_TimeStampStart.GetTimeStamp());
  return t;
}

unsigned long long CZEVAStreamFile::GetSweepRawStartTimeAt(long lSweep) {
  const long sweepCount = sweepCountOf(m_Index);
  if (sweepCount == 0) return 0;
  ZEVA_ASSERT(lSweep >= 0 && lSweep < sweepCount);
  return (*m_Index.m_pSweepStarts)[static_cast<std::size_t>(lSweep)];
}
