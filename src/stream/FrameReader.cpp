/*
 * Numbers the sample frames of a stream's data chunks from 0 on, without gaps, and reads them by
 * frame number or by time. FrameTable records chunks as the file is walked; its lookups walk only
 * as far as the question needs and then search the records, so the work of one call serves the
 * next. FrameReader turns times into frames through that table and hands reads to
 * FrameTable::copy, which crosses chunk borders. selectChannels turns channel names or slot texts
 * into the slot numbers that the reader takes.
 */
#include "stream/FrameReader.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <typeinfo>

#include "detail/Assert.h"
#include "detail/ChunkWalker.h"
#include "detail/FileIO.h"
#include "detail/FrameTable.h"
#include "detail/IOError.h"
#include "stream/detail/StreamFileParts.h"
#include "stream/ZEVAChannel.h"
#include "stream/ZEVAChunk.h"
#include "stream/ZEVAStream.h"
#include "stream/ZEVAStreamFile.h"

namespace zeva {

namespace {

constexpr std::uint64_t kNsPerSecond = 1000000000ull;

// floor(a x b / c) for c > 0, UINT64_MAX when it does not fit in 64 bits; exact without a
// 128-bit type.
std::uint64_t mulDiv(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
  const std::uint64_t aL = a & 0xffffffffu, aH = a >> 32, bL = b & 0xffffffffu, bH = b >> 32;
  const std::uint64_t ll = aL * bL, lh = aL * bH, hl = aH * bL, hh = aH * bH;
  // Three terms below 2^32 each, so the sum cannot overflow; its upper half is the carry into hi.
  const std::uint64_t mid = (ll >> 32) + (lh & 0xffffffffu) + (hl & 0xffffffffu);
  const std::uint64_t lo = (ll & 0xffffffffu) | (mid << 32);
  const std::uint64_t hi = hh + (lh >> 32) + (hl >> 32) + (mid >> 32);
  // The quotient needs more than 64 bits exactly when hi >= c. Below that, hi can serve as the
  // first remainder.
  if (hi >= c) return UINT64_MAX;
  // Long division of hi:lo, one bit at a time; the remainder stays below c.
  std::uint64_t q = 0, rem = hi;
  for (int i = 63; i >= 0; --i) {
    // The shift drops the top bit of rem when c is above 2^63. The carry remembers it, and the
    // unsigned subtraction then wraps to the right remainder.
    const bool carry = (rem >> 63) != 0;
    rem = (rem << 1) | ((lo >> i) & 1u);
    q <<= 1;
    if (carry || rem >= c) {
      rem -= c;
      q |= 1u;
    }
  }
  return q;
}

std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }
std::uint64_t saturatingMul(std::uint64_t a, std::uint64_t b) {
  return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b;
}

}  // namespace

// ---- the time rule ----

std::uint64_t FrameReader::periodNs(std::uint64_t msps) { return msps == 0 ? 0 : (kNsPerSecond / msps) * 1000; }

// Whole frames in dt nanoseconds, with the period cut to whole microseconds. At 30 kHz msps is
// 30000000, the period 33000 ns, and a dt of 100000 ns holds 3 frames.
std::uint64_t FrameReader::framesIn(std::uint64_t msps, std::uint64_t dt) {
  if (msps == 0) return 0;
  const std::uint64_t period = periodNs(msps);
  if (period != 0) return dt / period;
  // Rates above 1 MHz have no whole-microsecond period: count by the rate itself.
  return mulDiv(msps / 1000, dt, kNsPerSecond);
}

// Shortest time for which framesIn() gives n, so that the two functions agree; UINT64_MAX when it
// does not fit.
std::uint64_t FrameReader::durationOf(std::uint64_t msps, std::uint64_t n) {
  if (msps == 0 || n == 0) return 0;
  const std::uint64_t period = periodNs(msps);
  if (period != 0) return saturatingMul(n, period);
  const std::uint64_t dt = mulDiv(n, kNsPerSecond, msps / 1000);
  if (dt == UINT64_MAX) return UINT64_MAX;
  // mulDiv rounds down, which can fall one frame short. At 3 MHz one frame gives 333 ns, which
  // framesIn() counts as 0 frames, so 334 is returned.
  return framesIn(msps, dt) >= n ? dt : dt + 1;
}

namespace detail {

// ---- the table ----

namespace {
// A negative count becomes 0, since a cast to unsigned would turn it into a huge one.
std::uint64_t channelsOf(CZEVAStream& s) {
  const long n = s.GetChannelCount();
  return n > 0 ? static_cast<std::uint64_t>(n) : 0;
}
std::uint64_t rateOf(CZEVAStream& s) {
  const long n = s.GetMilliSamplesPerSecond();
  return n > 0 ? static_cast<std::uint64_t>(n) : 0;
}
FILE* fileOf(CZEVAStream& s) { return s.m_pStreamFile ? s.m_pStreamFile->GetFilePointer() : nullptr; }
std::uint64_t firstChunkOf(CZEVAStream& s) { return s.m_pStreamFile ? s.m_pStreamFile->GetFirstChunkPosition() : 0; }
}  // namespace

// A stream whose type is not exactly CZEVAStream is walked through its own GetFirstChunk and
// GetNextChunk; the others are read directly from the file.
FrameTable::FrameTable(CZEVAStream& s)
    : m_stream(&s),
      m_id(ChunkId::fromText(s.m_szChunkID)),
      m_channels(channelsOf(s)),
      m_msps(rateOf(s)),
      m_file(fileOf(s)),
      m_firstChunkPos(firstChunkOf(s)),
      m_resume(m_firstChunkPos),
      m_byCursor(typeid(s) != typeid(CZEVAStream)) {}

FrameTable::~FrameTable() { delete m_last; }

// Tells whether a table supplied from outside could belong to this stream: frame numbers without
// gaps, ascending payloads, and frame counts that follow from the payload sizes.
bool FrameTable::fits(CZEVAStream& s, const std::vector<FrameChunk>& chunks) {
  const std::uint64_t channels = channelsOf(s);
  std::uint64_t frames = 0, end = 0;
  for (const FrameChunk& c : chunks) {
    // The position is checked before it is subtracted from INT64_MAX, as the difference would
    // otherwise wrap.
    if (c.firstFrame != frames || c.payloadPos < end || c.payloadPos > static_cast<std::uint64_t>(INT64_MAX) ||
        c.payloadSize > static_cast<std::uint64_t>(INT64_MAX) - c.payloadPos ||
        c.frames != (channels ? c.payloadSize / (2 * channels) : 0))
      return false;
    frames += c.frames;
    // The extra 1 demands at least one byte between payloads: after a payload of 40 bytes at 100
    // the next one may start at 141 at the earliest.
    end = c.payloadPos + c.payloadSize + 1;
  }
  return true;
}

FrameTable::FrameTable(CZEVAStream& s, const std::vector<FrameChunk>& chunks) : FrameTable(s) {
  ZEVA_ASSERT(fits(s, chunks));
  // append() takes the stored chunk size, which counts the time stamps too, so their size is added
  // here and taken off again there.
  for (const FrameChunk& c : chunks) append(m_id.bytes(), c.payloadSize + kChunkTimesSize, c.from, c.to, c.payloadPos);
  // A later walk goes on behind the last given chunk; with no chunks it starts at the first chunk
  // of the file.
  if (!m_chunks.empty()) m_resume = m_chunks.back().payloadPos + m_chunks.back().payloadSize;
}

// Whether the table still holds for the stream. The recorded positions and frame counts depend on
// each value compared here, so a change of any one makes the table useless.
bool FrameTable::describes(CZEVAStream& s) const {
  return m_stream == &s && ChunkId::fromText(s.m_szChunkID) == m_id && channelsOf(s) == m_channels &&
         rateOf(s) == m_msps && fileOf(s) == m_file && firstChunkOf(s) == m_firstChunkPos;
}

void FrameTable::append(const char rawID[8], std::uint64_t size, std::uint64_t from, std::uint64_t to,
                        std::uint64_t payload) {
  FrameChunk c;
  c.payloadPos = payload;
  c.payloadSize = size - kChunkTimesSize;
  c.from = from;
  c.to = to;
  c.firstFrame = m_frames;
  // The division drops an incomplete last frame: 10 bytes with 2 channels give 2 frames, and 2
  // bytes are left out.
  c.frames = m_channels ? c.payloadSize / (2 * m_channels) : 0;
  // One end time that goes backwards rules out the binary search in firstEndingAfter() for good.
  if (!m_chunks.empty() && to < m_chunks.back().to) m_toSorted = false;
  m_chunks.push_back(c);
  std::array<char, 8> id;
  std::memcpy(id.data(), rawID, 8);
  // m_rawIDs runs parallel to m_chunks: makeChunk() uses one index for both, so they have to grow
  // together.
  m_rawIDs.push_back(id);
  m_frames += c.frames;
}

// Records further chunks until done() holds or the chunks end. done() is asked before anything
// else, so a question the table can already answer costs no file access.
template <typename Done>
void FrameTable::walk(Done done) {
  if (done() || m_dead) return;
  CZEVAStreamFile* file = m_stream->m_pStreamFile;
  FILE* f = fileOf(*m_stream);
  // A stream that now has another file pointer than the table was built with is not walked, as the
  // recorded positions belong to the old one.
  if (!file || !f || !m_stream->m_pStrmHdr || f != m_file) return;
  if (m_byCursor) return walkCursor(done);
  ChunkWalker walker(f, m_resume, f == file->m_pFile ? &file->m_qwFileSize : nullptr);
  for (;;) {
    DataChunkHeader hdr;
    if (!walker.readID(hdr.id)) break;
    if (!m_id.matches(hdr.id)) {
      if (!walker.skipBody()) break;
      // The resume position moves only past a complete chunk, so a walk that breaks off midway
      // starts again at a chunk's beginning.
      m_resume = walker.pos();
      continue;
    }
    if (!walker.readDataRest(hdr)) break;
    const std::uint64_t payload = walker.pos();
    noteDataChunk(*file, hdr.from);
    append(hdr.id, hdr.size, hdr.from, hdr.to, payload);
    const std::uint64_t next = payload + (hdr.size - kChunkTimesSize);
    // The next position has to fit a signed 64-bit file offset. Otherwise this chunk stays
    // recorded, but m_dead ends all later walks.
    if (next < payload || next > static_cast<std::uint64_t>(INT64_MAX)) {
      m_dead = true;
      break;
    }
    m_resume = next;
    walker.moveTo(next);
    if (done()) break;
  }
  // A walk that stops on a failed read is tried again by the next call that needs more.
  m_walkFailed = walker.failed();
}

// The same walk through the stream's own chunk functions. m_last is the cursor: it is owned by the
// table and freed by the destructor.
template <typename Done>
void FrameTable::walkCursor(Done done) {
  FILE* f = fileOf(*m_stream);
  // A table handed over as plain data goes on from a record of its last chunk.
  if (!m_last && !m_chunks.empty()) m_last = makeChunk(m_chunks.size() - 1);
  // The cursor tells no failed read from the end of the chunks; the file's count of failed
  // reads does.
  const unsigned long failures = ioFailuresOf(f);
  bool ended = false;
  for (;;) {
    // GetNextChunk deletes the chunk it is given when it returns the next one; on null the
    // last chunk stays, and the next walk asks again from it (a file that grows).
    CZEVAChunk* c = m_last ? m_stream->GetNextChunk(m_last) : m_stream->GetFirstChunk();
    if (!c) {
      ended = true;
      break;
    }
    m_last = c;
    const std::uint64_t payload = c->m_qwOffset, size = c->m_qwSize;
    // Unlike in walk(), a chunk whose end exceeds the offset range is not recorded before the
    // table goes dead.
    if (payload > static_cast<std::uint64_t>(INT64_MAX) || size > static_cast<std::uint64_t>(INT64_MAX) - payload) {
      m_dead = true;
      break;
    }
    const std::uint64_t from = c->m_pTimeStampFrom ? c->m_pTimeStampFrom->GetTimeStamp() : 0;
    const std::uint64_t to = c->m_pTimeStampTo ? c->m_pTimeStampTo->GetTimeStamp() : 0;
    append(c->m_szID, size + 16, from, to, payload);
    if (done()) break;
  }
  // Only a walk that ran out of chunks can have failed; one stopped by done() found what it
  // needed.
  m_walkFailed = ended && ioFailuresOf(f) != failures;
}

// Can append to m_chunks and so move its entries: a reference taken before this call must not be
// used after it.
bool FrameTable::has(std::size_t i) {
  walk([&] { return m_chunks.size() > i; });
  return m_chunks.size() > i;
}

void FrameTable::walkAll() {
  walk([] { return false; });
}

// Index of the first chunk from start on whose end time is later than t, or npos. Recorded chunks
// are searched first; then the walk adds more and the loop searches just those.
std::size_t FrameTable::firstEndingAfter(std::size_t start, std::uint64_t t) {
  for (;;) {
    if (start < m_chunks.size()) {
      if (m_toSorted) {
        auto it = std::partition_point(m_chunks.begin() + static_cast<std::ptrdiff_t>(start), m_chunks.end(),
                                       [t](const FrameChunk& c) { return c.to <= t; });
        if (it != m_chunks.end()) return static_cast<std::size_t>(it - m_chunks.begin());
      } else {
        for (std::size_t i = start; i < m_chunks.size(); ++i)
          if (m_chunks[i].to > t) return i;
      }
      start = m_chunks.size();
    }
    const std::size_t before = m_chunks.size();
    // The size test keeps back() away from an empty table and from chunks that lie before start.
    walk([&] { return m_chunks.size() > start && m_chunks.back().to > t; });
    // No new chunk means the walk can go no further. If some were added, the loop searches them
    // before giving up.
    if (m_chunks.size() == before) return npos;
  }
}

std::size_t FrameTable::chunkOfFrame(std::uint64_t x) {
  walk([&] { return m_frames > x; });
  if (m_frames <= x) return npos;
  // Chunks without frames are passed over, since their end equals their first frame. With chunks
  // of 100 and 50 frames, frame 100 is found in the second.
  auto it = std::partition_point(m_chunks.begin(), m_chunks.end(),
                                 [x](const FrameChunk& c) { return c.firstFrame + c.frames <= x; });
  return static_cast<std::size_t>(it - m_chunks.begin());
}

// Finds a chunk by the exact position of its payload; a position inside a payload gives npos. The
// search relies on payload positions ascending.
std::size_t FrameTable::chunkAt(std::uint64_t pos) {
  walk([&] { return !m_chunks.empty() && m_chunks.back().payloadPos >= pos; });
  auto it =
      std::partition_point(m_chunks.begin(), m_chunks.end(), [pos](const FrameChunk& c) { return c.payloadPos < pos; });
  if (it == m_chunks.end() || it->payloadPos != pos) return npos;
  return static_cast<std::size_t>(it - m_chunks.begin());
}

// Rebuilds a chunk object from its record without searching the file. The caller owns the result,
// as walkCursor() does with m_last.
CZEVAChunk* FrameTable::makeChunk(std::size_t i) {
  ZEVA_ASSERT(i < m_chunks.size());
  const FrameChunk& c = m_chunks[i];
  DataChunkHeader hdr;
  std::memcpy(hdr.id, m_rawIDs[i].data(), 8);
  hdr.size = c.payloadSize + kChunkTimesSize;
  hdr.from = c.from;
  hdr.to = c.to;
  CZEVAChunk* chunk = makeDataChunk(*m_stream->m_pStreamFile, fileOf(*m_stream), hdr, c.payloadPos);
  chunk->m_pStream = m_stream;
  return chunk;
}

// Frames between two times, counted from chunk start. It expects from <= to and a start chunk that
// ends after from, which is what range() passes. At 40000 ns per frame, a chunk from 0 to 4000000
// and a range from 400000 to 1200000 give first frame 10 and 20 frames.
FrameTable::Span FrameTable::span(std::size_t start, std::uint64_t from, std::uint64_t to) {
  ZEVA_ASSERT(start < m_chunks.size());
  Span sp;
  sp.start = start;
  std::size_t j = start;
  sp.first = m_chunks[j].firstFrame;
  // The range starts inside the chunk: its frames from the one that holds `from`, up to
  // `to` or to the end of the payload.
  if (m_chunks[j].from < from) {
    const FrameChunk& c = m_chunks[j];
    // The clamp covers a chunk whose times span more frames than its payload holds.
    std::uint64_t first = std::min(FrameReader::framesIn(m_msps, from - c.from), c.frames);
    std::uint64_t last = c.frames;
    if (to < c.to) {
      const std::uint64_t n = FrameReader::framesIn(m_msps, to - from);
      // Compared by subtraction, so that first + n cannot overflow; a longer range keeps the end
      // of the payload.
      if (n < c.frames - first) last = first + n;
    }
    sp.first = c.firstFrame + first;
    sp.count = last - first;
    sp.head = true;
    // Worked out before has(), which may move the table and leave c dangling.
    const bool endsHere = to < c.to;
    if (endsHere || !has(j + 1)) {
      sp.end = j;
      return sp;
    }
    ++j;
  }
  // Whole chunks.
  while (to >= m_chunks[j].to) {
    sp.count += m_chunks[j].frames;
    if (!has(j + 1)) {
      sp.end = j;
      return sp;
    }
    ++j;
  }
  // The range ends inside the chunk: its first frames up to `to`.
  const FrameChunk& c = m_chunks[j];
  // When `to` falls into the gap before this chunk, the chunk gives no frames, yet sp.end still
  // names it.
  if (to > c.from) {
    sp.count += std::min(FrameReader::framesIn(m_msps, to - c.from), c.frames);
    sp.tail = true;
  }
  sp.end = j;
  return sp;
}

// Stores up to count frames from first on, in frame order, writing at most room values. Without
// slots all channels are copied; otherwise each frame gives its values in the order of slots,
// repeats included.
FrameTable::Copy FrameTable::copy(std::uint64_t first, std::uint64_t count, const int* slots, std::size_t nSlots,
                                  std::uint64_t room, std::int16_t* out, std::vector<std::int16_t>& block) {
  Copy r;
  std::size_t j = chunkOfFrame(first);
  if (j == npos) {
    // The skip to frame `first` ran past the last chunk.
    r.chunk = m_chunks.empty() ? npos : m_chunks.size() - 1;
    r.status = count == 0 ? ReadStatus::Ok : endStatus();
    return r;
  }
  FILE* f = fileOf(*m_stream);
  const std::uint64_t C = m_channels;
  const std::uint64_t width = slots ? nSlots : C;
  const std::uint64_t frameBytes = 2 * C;
  constexpr std::uint64_t kBlockValues = 32768;
  // Frames per block read, at least one: 60 channels give 546. C is not 0 here, because a table
  // without channels has no frames and chunkOfFrame() has already given npos.
  const std::uint64_t perBlock = C >= kBlockValues ? 1 : kBlockValues / C;
  std::uint64_t off = first - m_chunks[j].firstFrame;
  std::uint64_t left = count;
  for (;;) {
    const FrameChunk c = m_chunks[j];  // a copy: has() below may move the table
    // What this chunk can give of the frames still wanted; 0 for a chunk without frames, which is
    // then just stepped over.
    const std::uint64_t n = std::min(c.frames - off, left);
    if (n > 0 && room > 0 && width > 0) {
      const std::uint64_t pos = c.payloadPos + off * frameBytes;
      std::int16_t* dst = out + r.values;
      if (!slots) {
        // Straight into the caller's buffer: the payload is little-endian like the host.
        const std::uint64_t v = std::min(n * C, room);
        if (!f || !readAt(f, pos, dst, static_cast<std::size_t>(v * 2))) {
          r.status = ReadStatus::Error;
          r.chunk = j;
          return r;
        }
        r.values += v;
        room -= v;
      } else {
        // Values to store, and the frames they touch (the last one possibly in part).
        const std::uint64_t v = std::min(saturatingMul(n, width), room);
        // Rounded up: 10 values at a width of 3 touch 4 frames.
        const std::uint64_t frames = (v + width - 1) / width;
        const std::uint64_t need = std::min(frames, perBlock) * C;
        // The buffer only grows and belongs to the caller, so repeated reads reuse it.
        if (block.size() < need) block.resize(static_cast<std::size_t>(need));
        std::uint64_t done = 0, stored = 0, at = pos;
        while (done < frames) {
          const std::uint64_t k = std::min(frames - done, perBlock);
          if (!f || !readAt(f, at, block.data(), static_cast<std::size_t>(k * frameBytes))) {
            // Values of this chunk from earlier blocks may already be in out, but r.values does
            // not count them.
            r.status = ReadStatus::Error;
            r.chunk = j;
            return r;
          }
          at += k * frameBytes;
          const std::int16_t* src = block.data();
          // A single channel needs no inner loop: the source steps one frame per value. Here v
          // equals the frame count, so no partial frame can occur.
          if (width == 1) {
            const std::size_t stride = static_cast<std::size_t>(C);
            const std::int16_t* p = src + slots[0];
            for (std::uint64_t i = 0; i < k; ++i, p += stride) dst[stored + i] = *p;
            stored += k;
          } else {
            // Whole frames of the chosen slots, then what is left of the room in the last one.
            const std::uint64_t kv = std::min(k * width, v - stored);
            // With 10 values left at a width of 3, this gives 3 whole frames and 1 value of the
            // fourth.
            const std::uint64_t whole = kv / width, rest = kv % width;
            std::int16_t* d = dst + stored;
            for (std::uint64_t i = 0; i < whole; ++i, src += C)
              for (std::uint64_t s = 0; s < width; ++s) *d++ = src[slots[s]];
            for (std::uint64_t s = 0; s < rest; ++s) *d++ = src[slots[s]];
            stored += kv;
          }
          done += k;
        }
        r.values += v;
        room -= v;
      }
    }
    left -= n;
    r.chunk = j;
    // Tested before has(), so that a satisfied request neither walks further nor takes on the
    // status of the stream's end.
    if (left == 0 || room == 0) return r;
    if (!has(j + 1)) {
      r.status = endStatus();
      return r;
    }
    ++j;
    // Only the first chunk is entered in the middle; the following ones are read from their first
    // frame.
    off = 0;
  }
}

}  // namespace detail

// ---- the reader ----

FrameReader::FrameReader(CZEVAStream& stream) : m_stream(&stream), m_table(stream.frameTable()) {
  // The table comes from the stream, so chunks it has already recorded need no second walk. A
  // channel count of 0 makes ok() false.
  m_channels = stream.GetChannelCount() > 0 ? static_cast<std::size_t>(stream.GetChannelCount()) : 0;
  m_msps = stream.GetMilliSamplesPerSecond() > 0 ? static_cast<std::uint64_t>(stream.GetMilliSamplesPerSecond()) : 0;
}

// Works on a table of its own, built from the given chunks. They have to pass tableFits() for this
// stream, which the table's constructor asserts.
FrameReader::FrameReader(CZEVAStream& stream, const std::vector<FrameChunk>& chunks)
    : m_stream(&stream), m_table(std::make_shared<detail::FrameTable>(stream, chunks)) {
  m_channels = stream.GetChannelCount() > 0 ? static_cast<std::size_t>(stream.GetChannelCount()) : 0;
  m_msps = stream.GetMilliSamplesPerSecond() > 0 ? static_cast<std::uint64_t>(stream.GetMilliSamplesPerSecond()) : 0;
}

FrameReader::~FrameReader() = default;

bool FrameReader::tableFits(CZEVAStream& stream, const std::vector<FrameChunk>& chunks) {
  return detail::FrameTable::fits(stream, chunks);
}

bool FrameReader::ok() const {
  return m_channels > 0 && m_stream->HasRawData() && m_stream->m_pStreamFile &&
         m_stream->m_pStreamFile->GetFilePointer();
}

bool FrameReader::walkFailed() const { return m_table->walkFailed(); }

// Walks to the end of the chunks, so the first call can be slow on a long file. If walkFailed() is
// true afterwards, the count covers only what could be read.
std::uint64_t FrameReader::frameCount() {
  m_table->walkAll();
  return m_table->framesWalked();
}

std::vector<FrameChunk> FrameReader::chunks() {
  m_table->walkAll();
  std::vector<FrameChunk> out;
  out.reserve(m_table->size());
  for (std::size_t i = 0; i < m_table->size(); ++i) out.push_back((*m_table)[i]);
  return out;
}

// First frame at or after a gap, or the frame count when no chunk ends after t. Inside a chunk
// that starts at 1000000 with frame 500, at 40000 ns per frame, t = 1100000 gives frame 502.
std::uint64_t FrameReader::frameAt(std::uint64_t t) {
  const std::size_t i = m_table->firstEndingAfter(0, t);
  if (i == detail::FrameTable::npos) return frameCount();
  const FrameChunk& c = (*m_table)[i];
  if (c.from >= t) return c.firstFrame;
  return c.firstFrame + std::min(framesIn(t - c.from), c.frames);
}

bool FrameReader::timeOf(std::uint64_t frame, std::uint64_t& t) {
  const std::size_t i = m_table->chunkOfFrame(frame);
  if (i == detail::FrameTable::npos) return false;
  const FrameChunk& c = (*m_table)[i];
  // Counted from the start of the frame's own chunk, so gaps between chunks are kept; a time too
  // large stays at UINT64_MAX.
  t = saturatingAdd(c.from, durationOf(m_msps, frame - c.firstFrame));
  return true;
}

FrameRange FrameReader::range(std::uint64_t from, std::uint64_t to) {
  FrameRange r;
  // Needed before span(), whose unsigned time differences would wrap for a reversed range.
  if (from > to) return r;
  const std::size_t i = m_table->firstEndingAfter(0, from);
  if (i == detail::FrameTable::npos) return r;
  const detail::FrameTable::Span sp = m_table->span(i, from, to);
  r.first = sp.first;
  r.count = sp.count;
  return r;
}

// Needs a buffer of count x channels values. A shorter result comes with a status other than a
// full read's, and the frames it reports lie at the start of out.
ReadResult FrameReader::read(std::uint64_t first, std::uint64_t count, std::int16_t* out) {
  ZEVA_ASSERT(ok());
  ZEVA_ASSERT(out != nullptr || count == 0);
  const detail::FrameTable::Copy c =
      m_table->copy(first, count, nullptr, 0, saturatingMul(count, m_channels), out, m_block);
  return ReadResult{c.values / m_channels, c.status};
}

ReadResult FrameReader::read(std::uint64_t first, std::uint64_t count, const std::vector<int>& slots,
                             std::int16_t* out) {
  return read(first, count, slots.data(), slots.size(), out);
}

ReadResult FrameReader::read(std::uint64_t first, std::uint64_t count, const int* slots, std::size_t nSlots,
                             std::int16_t* out) {
  ZEVA_ASSERT(ok());
  ZEVA_ASSERT(slots != nullptr || nSlots == 0);
  ZEVA_ASSERT(out != nullptr || count == 0 || nSlots == 0);
  // copy() indexes the payload with these slots unchecked, so they are tested here.
  for (std::size_t i = 0; i < nSlots; ++i)
    ZEVA_ASSERT(slots[i] >= 0 && static_cast<std::size_t>(slots[i]) < m_channels);
  if (nSlots == 0) {
    // Nothing to store: only whether the stream holds the frames.
    if (count == 0) return ReadResult{};
    // Frame numbers have no gaps, so if the last frame exists, all of them do. With 100 frames,
    // first 90 and count 20 ask for frame 109, and 10 frames are reported.
    const std::uint64_t last = saturatingAdd(first, count - 1);
    if (m_table->chunkOfFrame(last) != detail::FrameTable::npos) return ReadResult{count, ReadStatus::Ok};
    const std::uint64_t n = m_table->framesWalked();
    return ReadResult{n > first ? n - first : 0, m_table->endStatus()};
  }
  const detail::FrameTable::Copy c =
      m_table->copy(first, count, slots, nSlots, saturatingMul(count, nSlots), out, m_block);
  return ReadResult{nSlots ? c.values / nSlots : 0, c.status};
}

// ---- channels by name ----

namespace {

// The slot an item written "#<digits>" names, or -1 when it is not of that form (a number
// too large for any slot counts as one past the last slot).
long slotForm(const std::string& item, long channels) {
  if (item.size() < 2 || item[0] != '#') return -1;
  long v = 0;
  for (std::size_t i = 1; i < item.size(); ++i) {
    const char c = item[i];
    if (c < '0' || c > '9') return -1;
    // v stops growing once it exceeds channels, which prevents overflow while the remaining
    // characters are still checked: with 60 channels "#99999" gives 99.
    if (v <= channels) v = v * 10 + (c - '0');
  }
  return v;
}

std::string nameList(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) out += ", ";
    out += names[i];
  }
  return out.empty() ? "(none)" : out;
}

}  // namespace

// Resolves each item as a channel name or as "#<slot>", keeping order and repeats. The first item
// that is unknown or ambiguous ends the call with a message.
bool selectChannels(CZEVAStream& stream, const std::vector<std::string>& items, std::vector<int>& slots,
                    std::string& error) {
  slots.clear();
  error.clear();
  const long channels = std::max<long>(stream.GetChannelCount(), 0);
  std::vector<std::string> names;
  // GetChannel() takes a short, which bounds the loop. The index in names is the slot number.
  for (long i = 0; i < channels && i <= SHRT_MAX; ++i) {
    CZEVAChannel* c = stream.GetChannel(static_cast<short>(i));
    const char* name = c ? c->GetName() : nullptr;
    names.emplace_back(name ? name : "");
  }
  const std::string slotsText =
      channels > 0 ? "a slot is written #0 to #" + std::to_string(channels - 1) : "the stream has no channel";
  std::vector<int> out;
  for (const std::string& item : items) {
    std::vector<int> named;
    for (std::size_t i = 0; i < names.size(); ++i)
      if (!item.empty() && names[i] == item) named.push_back(static_cast<int>(i));
    const long slot = slotForm(item, channels);
    const bool isSlot = slot >= 0 && slot < channels;
    std::string why;
    if (named.size() > 1) {
      why = "names " + std::to_string(named.size()) + " channels (";
      for (std::size_t k = 0; k < named.size(); ++k) why += (k ? ", #" : "#") + std::to_string(named[k]);
      why += "); choose one by its slot";
    } else if (named.size() == 1 && isSlot && named[0] != slot) {
      // A channel in slot 5 may itself be named "#3"; the item then fits two channels, and neither
      // reading is preferred.
      why = "is the name of the channel in slot #" + std::to_string(named[0]) + " and also slot " + item +
            "; choose one by its slot";
    } else if (named.size() == 1) {
      // Also reached by a name that looks like a slot beyond the last one, or like the channel's
      // own slot.
      out.push_back(named[0]);
      continue;
    } else if (isSlot) {
      out.push_back(static_cast<int>(slot));
      continue;
    } else if (slot >= 0) {
      why = "is no slot of the stream (" + slotsText + ")";
    } else {
      why = "is no channel name of the stream (" + slotsText + ")";
    }
    error = "channel \"" + item + "\" " + why + "; the channels are: " + nameList(names);
    return false;
  }
  // Handed over only when all items are resolved, so slots stays empty on failure.
  slots = std::move(out);
  return true;
}

}  // namespace zeva
