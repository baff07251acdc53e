/*
 * Builds the index of a recording from its entry and sweep tables. indexBlocks derives the header
 * from both tables, then joins header, entries and sweeps in that order; the pieces can also be
 * built alone, for instance with an altered header.
 */
#include "IndexBlocks.h"

namespace zevawriter {

IndexHeader indexHeaderFor(const std::string& fileName, std::uint32_t streamCount,
                           const std::vector<IndexEntry>& entries, const std::vector<IndexSweep>& sweeps) {
  IndexHeader h;
  h.version = 1;
  h.fileName = fileName;
  h.streamCount = streamCount;
  h.itemCount = static_cast<std::uint32_t>(entries.size());
  // The times come from the first and last elements without a search, so the tables must already
  // be in time order.
  if (!entries.empty()) {
    h.firstItemTime = entries.front().time;
    h.lastItemTime = entries.back().time;
  }
  h.sweepCount = static_cast<std::uint32_t>(sweeps.size());
  if (!sweeps.empty()) {
    h.firstSweepStart = sweeps.front().start;
    h.lastSweepEnd = sweeps.back().end;
  }
  return h;
}

ByteWriter indexHeaderChunk(const IndexHeader& h) {
  ByteWriter body;
  // The fields are packed without alignment: 2 + 257 puts streamCount at the odd offset 259.
  body.u16(h.version)          // 0
      .text(h.fileName, 257)   // 2
      .u32(h.streamCount)      // 259
      .u32(h.itemCount)        // 263
      .u64(h.firstItemTime)    // 267
      .u64(h.lastItemTime)     // 275
      .u32(h.sweepCount)       // 283
      .u64(h.firstSweepStart)  // 287
      .u64(h.lastSweepEnd);    // 295, ends at 303
  return chunk("IDX1ZEV ", body);
}

ByteWriter indexEntriesChunk(const std::vector<IndexEntry>& entries) {
  ByteWriter body;
  for (const IndexEntry& e : entries) body.u64(e.time).u64(e.position);
  return chunk("IDXIDX  ", body);
}

ByteWriter indexSweepsChunk(const std::vector<IndexSweep>& sweeps) {
  ByteWriter body;
  for (const IndexSweep& s : sweeps) body.u64(s.start).u64(s.end);
  return chunk("IDXSWEEP", body);
}

ByteWriter indexBlocks(const std::string& fileName, std::uint32_t streamCount, const std::vector<IndexEntry>& entries,
                       const std::vector<IndexSweep>& sweeps) {
  // The header chunk takes 16 + 303 = 319 bytes, so the entries chunk starts at 319; with two
  // entries it takes 48 and the sweeps chunk starts at 367.
  ByteWriter w;
  w.append(indexHeaderChunk(indexHeaderFor(fileName, streamCount, entries, sweeps)));
  w.append(indexEntriesChunk(entries));
  w.append(indexSweepsChunk(sweeps));
  return w;
}

}  // namespace zevawriter
