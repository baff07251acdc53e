// CZEVAStreamFile: reading the file header (header record, layout, stimulator block, stream
// headers, index position and stored index), writing it, and the repairs of old files.
#include "stream/ZEVAStreamFile.h"

#include <cstring>
#include <vector>

#include "detail/ChunkFormat.h"
#include "detail/FileIO.h"
#include "layout/KXLayout.h"
#include "layout/MMeaQ5StimulatorProperty.h"
#include "stream/ZEVAChunk.h"
#include "stream/ZEVAStream.h"
#include "stream/detail/StreamFileParts.h"

using namespace zeva::detail;

// Loads, writes and repairs the header of a recording file. A table gives, per header version, how
// many record bytes follow the two-byte version field, or -1 for an unknown version. ReadHdr uses
// it to bring old and new versions into one ZEVHDR, fills in what older ones lack, then reads
// layout, stimulator block, stream headers and index strictly in file order. WriteHdr puts the
// same parts back. The repair functions work out recording mode, sweep length and start time from
// chunk times, so they need the streams to be loaded.
long zeva::detail::storedHeaderBytes(int version) {
  switch (version) {
    case 0: return 806;
    case 1:
    case 2: return 870;
    case 3:
    case 4: return 886;
    case 5: return 910;
    case 6:
    case 7: return 1230;
    case 8:
    case 9: return 2206;
    case 10: return 2318;
    case 11: return 2326;
    default: return -1;
  }
}

namespace {
// Smallest stream header a file can store (STRMHDR and STRMFMT chunks without channels);
// bounds the stream count read from a file.
constexpr std::uint64_t kMinStreamHdrBytes = kChunkHeadSize + 792 + kChunkHeadSize + 24;

// Segment time and sample rate of files whose header does not store them.
constexpr std::uint32_t kDefaultSegmentTime = 128000000;
// In thousandths of a sample per second: 25000000 is 25000 samples per second.
constexpr std::uint32_t kDefaultMillisamples = 25000000;
// Chunks longer than this mark a recording whose sweeps lie inside single chunks.
constexpr std::uint64_t kLongChunkNs = 128000000;
// Number of chunks the repairs of old files look at.
constexpr int kRepairChunks = 46;

// Taking the array by reference gives its real size, so the last byte is overwritten even when the
// file filled the whole field.
template <std::size_t N>
void terminate(char (&field)[N]) {
  field[N - 1] = '\0';
}
}  // namespace

// Returns 1 on success and 0 on failure. A failure in the record itself or an unknown recording
// mode frees m_pHdr; later failures leave it and the streams read so far in the object, so a
// non-null m_pHdr does not prove that the read succeeded.
int CZEVAStreamFile::ReadHdr() {
  if (!m_pFile) return 0;
  if (!seekTo(m_pFile, kChunkHeadSize)) return 0;
  char id[8];
  unsigned long long size = 0;
  if (!readExact(m_pFile, id, 8) || !idIs(id, idLISThdr) || !readLE(m_pFile, m_qwHdrListSize)) return 0;
  if (!readExact(m_pFile, id, 8) || !idIs(id, idZEVHDR) || !readLE(m_pFile, size)) return 0;

  if (!m_pHdr) m_pHdr = new ZEVHDR;
  // Fields beyond the end of an older, shorter record stay zero.
  std::memset(m_pHdr, 0, sizeof(ZEVHDR));
  char* rec = reinterpret_cast<char*>(m_pHdr);
  auto release = [this]() {
    delete m_pHdr;
    m_pHdr = nullptr;
    return 0;
  };
  // The record is read straight into the struct, so the order and packing of ZEVHDR are part of
  // the file format, with the version in its first two bytes.
  if (!readExact(m_pFile, rec, 2)) return release();
  const int version = m_pHdr->sVersion;
  const long stored = storedHeaderBytes(version);
  if (stored < 0) return release();
  if (version == 0) {
    // Version-0 files were made with one 60-electrode MEA and 3 analog and 1 digital input.
    m_pHdr->lSourceType = MeaSourceSingle60;
    // Channel order: electrodes 0 to 59, analog 60 to 62, digital 63. These are set before the
    // record is read, so stored bytes that cover the same fields replace them.
    m_pHdr->sElectrodeChannels = 60;
    m_pHdr->sElectrodeChannelOffset1 = 0;
    m_pHdr->sAnalogChannels = 3;
    m_pHdr->sAnalogChannelOffset1 = 60;
    m_pHdr->sDigitalChannels = 1;
    m_pHdr->sDigitalChannelOffset = 63;
    m_pHdr->sTotalChannels = 64;
  }
  if (!readExact(m_pFile, rec + 2, static_cast<std::size_t>(stored))) return release();
  // Set after the read, so these values replace whatever the record held there.
  if (version == 0) {
    m_pHdr->fPreTriggerTime = -1.0f;
    m_pHdr->fSweepLength = -1.0f;
    m_pHdr->dwSegmentTime = kDefaultSegmentTime;
    m_pHdr->dwMillisamplesPerSecond = kDefaultMillisamples;
  }
  if (version == 1) m_pHdr->dwSegmentTime = kDefaultSegmentTime;
  // Provisional: noteDataChunk moves this start back if the first data chunk begins earlier.
  if (version <= 2) m_pHdr->qwStartTime = m_pHdr->qwTimeStampStartPressed;
  terminate(m_pHdr->szComment);
  terminate(m_pHdr->szStartTriggerBufferID);
  terminate(m_pHdr->szStopTriggerBufferID);
  terminate(m_pHdr->szDataSourceName);
  terminate(m_pHdr->szSerialNumber);
  for (ZEVIMAGE& image : m_pHdr->Images) terminate(image.szFilePathName);

  // With 60 electrodes, 3 analog inputs and no second-array electrodes, both offsets become 63.
  if (version <= 7) {
    // These files have no second array.
    m_pHdr->sElectrodeChannelOffset2 = static_cast<std::int16_t>(m_pHdr->sElectrodeChannels + m_pHdr->sAnalogChannels);
    m_pHdr->sAnalogChannelOffset2 =
        static_cast<std::int16_t>(m_pHdr->sElectrodeChannels + m_pHdr->sAnalogChannels + m_pHdr->sElectrodeChannels2);
    m_pHdr->lVoltageRange = -1;
  }

  // Layout: stored in the file, or one of the built-in layouts.
  if (m_pHdr->lSourceType == MeaSourceConfigured) {
    if (!m_pLayout->ReadLayout(m_pFile)) return 0;
  } else {
    // A negative stored count becomes 0 instead of a huge unsigned number.
    auto count = [](int n) { return static_cast<unsigned int>(n < 0 ? 0 : n); };
    int type = m_pHdr->lSourceType;
    MeaSourceType source =
        type >= MeaSourceGeneric && type <= MeaSourceConfigured ? static_cast<MeaSourceType>(type) : MeaSourceGeneric;
    m_pLayout->InitLayoutIfNeeded(
        source, count(m_pHdr->sTotalChannels), count(m_pHdr->sElectrodeChannels + m_pHdr->sElectrodeChannels2),
        count(m_pHdr->sAnalogChannels + m_pHdr->sAnalogChannels2), count(m_pHdr->sDigitalChannels), false);
  }
  // The block has no size field; reading it through is what brings the file position to the stream
  // headers.
  if (m_pHdr->bStimulator != 0 && !m_pStimulatorProperty->ReadProperty(m_pFile)) return 0;

  // Streams.
  const std::uint64_t streams = m_pHdr->dwStreamCount;
  if (streams != 0) {
    // Dividing avoids an overflow that multiplying the count could cause. A chunk head is 16
    // bytes, so the minimum is 16 + 792 + 16 + 24 = 848, and 8480 remaining bytes allow at most 10
    // streams.
    if (streams > bytesLeft(m_pFile) / kMinStreamHdrBytes) return 0;
    // The table exists before its size is recorded: an allocation that fails leaves none.
    m_ppStreams = new CZEVAStream*[static_cast<std::size_t>(streams)]();
    m_nStreamSlots = static_cast<std::size_t>(streams);
    for (std::size_t i = 0; i < m_nStreamSlots; ++i) {
      CZEVAStream* s = new CZEVAStream(this);
      m_ppStreams[i] = s;
      // Here 0 means success, the reverse of this method. The failed slot is nulled after the
      // delete, so the table never holds a dangling pointer.
      if (s->ReadHdr(m_pFile) != 0) {
        delete s;
        m_ppStreams[i] = nullptr;
        return 0;
      }
    }
  }

  // Zero stands for no stored index; the index walks then run without this end bound.
  m_qwIndexPosition = 0;
  if (version == 0) {
    if (!readExact(m_pFile, id, 8) || !idIs(id, "LISTstrm") || !readLE(m_pFile, size)) return 0;
    m_qwFirstChunkPosition = tellPos(m_pFile);
  } else {
    if (version <= 4) {
      // These files name the start-trigger stream by its stream number.
      for (std::size_t i = 0; i < m_nStreamSlots; ++i) {
        CZEVAStream* s = m_ppStreams[i];
        if (s && static_cast<std::uint16_t>(s->GetID()) == m_pHdr->wStartTriggerStreamNumber && s->GetBufferID()) {
          std::memset(m_pHdr->szStartTriggerBufferID, 0, sizeof m_pHdr->szStartTriggerBufferID);
          std::memcpy(m_pHdr->szStartTriggerBufferID, s->GetBufferID(), strnlen(s->GetBufferID(), 8));
        }
      }
    }
    // Mode 0 has no trigger stream, 1 a start trigger, 2 a start and a stop trigger. The lookup
    // needs the loaded streams and, for old versions, the buffer id filled in just above.
    switch (m_pHdr->lRecordingMode) {
      case 0:
        m_lStartTriggerStreamID = -1;
        m_lStopTriggerStreamID = -1;
        break;
      case 1:
        m_lStartTriggerStreamID = GetStreamIndexForStreamID(m_pHdr->szStartTriggerBufferID);
        m_lStopTriggerStreamID = -1;
        break;
      case 2:
        m_lStartTriggerStreamID = GetStreamIndexForStreamID(m_pHdr->szStartTriggerBufferID);
        m_lStopTriggerStreamID = GetStreamIndexForStreamID(m_pHdr->szStopTriggerBufferID);
        break;
      default: return release();
    }
    // Final for versions 1 and 2; from version 3 on, the data begins after the 24-byte index
    // position chunk.
    m_qwFirstChunkPosition = tellPos(m_pFile);
    if (version >= 3) {
      unsigned long long position = 0;
      if (!readExact(m_pFile, id, 8)) return 0;
      if (!idIs(id, idINDEX1POS) || !readLE(m_pFile, size) || size != 8 || !readLE(m_pFile, position)) {
        m_pHdr->lWithIndex = 0;
        return 0;
      }
      m_qwIndexPosition = position;
      m_qwFirstChunkPosition = tellPos(m_pFile);
      // This seek leaves the data area, which is why the first chunk position is taken before it.
      if (m_pHdr->lWithIndex != 0 && seekTo(m_pFile, m_qwIndexPosition)) {
        // A damaged or stale index is dropped; it can be built again from the data.
        if (!m_Index.ReadHeaders(m_pFile) || !m_Index.ReadItems(m_pFile) || !m_Index.CheckIndex(m_pFile)) {
          m_pHdr->lWithIndex = 0;
          m_Index.Destroy();
        }
      }
    }
  }

  if (m_pHdr->qwStartTime == 0) m_pHdr->qwStartTime = ReconstructStartTime();
  return 1;
}

// Returns 0 on success and 1 on failure, the reverse of ReadHdr. A merge calls it twice, the
// second time over the first header, so no part may change its size in between. It writes the
// whole ZEVHDR, so sVersion has to be one that stores the full record.
int CZEVAStreamFile::WriteHdr(FILE* f) {
  if (!f || !m_pHdr) return 1;
  const unsigned char noSize[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  bool ok = writeExact(f, idZEVSTRM, 8) && writeExact(f, noSize, sizeof noSize) && writeExact(f, idLISThdr, 8) &&
            writeLE(f, m_qwHdrListSize) && writeExact(f, idZEVHDR, 8) &&
            writeLE(f, static_cast<std::uint64_t>(sizeof(ZEVHDR))) && writeExact(f, m_pHdr, sizeof(ZEVHDR));
  if (ok && m_pHdr->lSourceType == MeaSourceConfigured) m_pLayout->WriteLayout(f);
  if (ok && m_pHdr->bStimulator != 0) ok = writeExact(f, m_StimulatorBlock.data(), m_StimulatorBlock.size());
  for (std::size_t i = 0; ok && i < m_nStreamSlots; ++i)
    if (m_ppStreams[i]) m_ppStreams[i]->WriteHdr(f);
  ok = ok && writeExact(f, idINDEX1POS, 8) && writeLE(f, static_cast<std::uint64_t>(8));
  // CloseMerge seeks back here to replace the zero with the real index position.
  m_qwIndexPositionField = tellPos(f);
  ok = ok && writeLE(f, static_cast<std::uint64_t>(0));
  // The layout and stream header calls do not feed ok; ferror picks up a write error they left on
  // the file.
  return ok && !std::ferror(f) ? 0 : 1;
}

// ---- repairs of old files ----

namespace {
// Times in nanoseconds. Two chunks are contiguous when one's to equals the next one's from.
struct ChunkSpan {
  unsigned long long from;
  unsigned long long to;
};

// The first chunks (at most 46) of the first stream that has any.
std::vector<ChunkSpan> firstChunkSpans(CZEVAStreamFile& file) {
  std::vector<ChunkSpan> spans;
  for (long i = 0; i < file.GetStreamCount(); ++i) {
    CZEVAStream* s = file.GetStream(i);
    if (!s) continue;
    CZEVAChunk* c = s->GetFirstChunk();
    if (!c) continue;
    while (c && spans.size() < static_cast<std::size_t>(kRepairChunks)) {
      spans.push_back({c->GetTimeStampFrom()->GetTimeStamp(), c->GetTimeStampTo()->GetTimeStamp()});
      if (spans.size() == static_cast<std::size_t>(kRepairChunks)) break;
      CZEVAChunk* next = s->GetNextChunk(c);
      // On null, c is still owned here and is deleted after the loop; otherwise next takes its
      // place.
      if (!next) break;
      c = next;
    }
    delete c;
    break;
  }
  return spans;
}
}  // namespace

// Gives 1 at the first gap or overlap, otherwise 0, also with fewer than two chunks. Spans 0-100,
// 100-200, 250-350 give 1.
long CZEVAStreamFile::ReconstructRecordingMode() {
  std::vector<ChunkSpan> spans = firstChunkSpans(*this);
  for (std::size_t i = 1; i < spans.size(); ++i)
    if (spans[i].from != spans[i - 1].to) return 1;
  return 0;
}

// Length in milliseconds of the run before the first break, or 0 without one. Chunks of 0-100 ms
// and 100-200 ms followed by one at 500 ms give 200. As a side effect it sets m_bLongChunks for a
// long chunk met before the break.
long CZEVAStreamFile::ReconstructSweepLength() {
  std::vector<ChunkSpan> spans = firstChunkSpans(*this);
  for (std::size_t i = 0; i < spans.size(); ++i) {
    if (i > 0 && spans[i].from != spans[i - 1].to)
      return static_cast<long>((spans[i - 1].to - spans[0].from) / 1000000ULL);
    // The first comparison keeps the unsigned subtraction from wrapping when a chunk ends before
    // it starts.
    if (spans[i].to > spans[i].from && spans[i].to - spans[i].from > kLongChunkNs) m_bLongChunks = 1;
  }
  return 0;
}

// Takes effect until a nonzero chunk time has been noted, so GenerateIndex can call it for each
// chunk. The start only ever moves back, and the header field and the time stamps change together
// so that relative times keep one origin.
void zeva::detail::noteDataChunk(CZEVAStreamFile& file, std::uint64_t from) {
  if (file.m_qwFirstChunkTime != 0) return;
  if (file.m_pHdr && file.m_pHdr->sVersion <= 2 && file.m_TimeStampStart.GetTimeStamp() > from) {
    file.m_pHdr->qwStartTime = from;
    file.m_TimeStampStart.SetTimeStamp(from);
    file.m_TimeStampStartPressed.SetStart(from);
    file.m_TimeStampStart.SetStart(from);
    file.m_TimeStampStop.SetStart(from);
  }
  file.m_qwFirstChunkTime = from;
}

// Takes the smallest from time among the first chunks it visits, or 0 when there is none: 500 and
// 300 give 300. The found flag lets a genuine time of 0 count as the earliest.
unsigned long long CZEVAStreamFile::ReconstructStartTime() {
  unsigned long long earliest = 0;
  bool found = false;
  for (long i = 0; i < GetStreamCount(); i += 2) {
    CZEVAStream* s = GetStream(i);
    if (!s) continue;
    CZEVAChunk* c = s->GetFirstChunk();
    if (!c) continue;
    unsigned long long from = c->GetTimeStampFrom()->GetTimeStamp();
    if (!found || from < earliest) earliest = from;
    found = true;
    delete c;
  }
  return earliest;
}
