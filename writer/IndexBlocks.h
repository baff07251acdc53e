// The three index chunks of a recording ("IDX1ZEV ", "IDXIDX  ", "IDXSWEEP"), assembled
// field by field. They stand after the data chunks of a data file or make up a separate
// index file on their own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ByteWriter.h"

namespace zevawriter {

struct IndexEntry {
  std::uint64_t time;      // from time stamp of a data chunk
  std::uint64_t position;  // file position of that chunk's id
};

struct IndexSweep {
  std::uint64_t start;
  std::uint64_t end;
};

// The fields of the "IDX1ZEV " body, in file order.
struct IndexHeader {
  std::uint16_t version = 1;
  std::string fileName;  // NUL-padded to 257 bytes, cut at 257
  std::uint32_t streamCount = 0;
  std::uint32_t itemCount = 0;
  std::uint64_t firstItemTime = 0;
  std::uint64_t lastItemTime = 0;
  std::uint32_t sweepCount = 0;
  std::uint64_t firstSweepStart = 0;
  std::uint64_t lastSweepEnd = 0;
};

// The header a writer derives from the tables: version 1, counts, first and last times
// (0 where a table is empty).
IndexHeader indexHeaderFor(const std::string& fileName, std::uint32_t streamCount,
                           const std::vector<IndexEntry>& entries, const std::vector<IndexSweep>& sweeps);

// "IDX1ZEV ", size 303.
ByteWriter indexHeaderChunk(const IndexHeader& header);
// "IDXIDX  ", size 16 per entry: time, position.
ByteWriter indexEntriesChunk(const std::vector<IndexEntry>& entries);
// "IDXSWEEP", size 16 per sweep: start, end.
ByteWriter indexSweepsChunk(const std::vector<IndexSweep>& sweeps);

// All three chunks with a header derived from the tables.
ByteWriter indexBlocks(const std::string& fileName, std::uint32_t streamCount, const std::vector<IndexEntry>& entries,
                       const std::vector<IndexSweep>& sweeps);

// Offset of the size field inside a chunk written by the functions above, for tests that
// damage it.
constexpr std::size_t kChunkSizeOffset = 8;

}  // namespace zevawriter
