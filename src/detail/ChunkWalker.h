// The one chunk walker behind both chunk cursors (the file's and each stream's): reads a
// chunk header at the current position, checks its size against the bytes that remain and
// skips chunk bodies by their size. A size that runs past the end of the file, or a data
// chunk size below 16, ends the walk.
#pragma once

#include <cstdint>
#include <cstdio>

class CZEVAChunk;
class CZEVAStream;
class CZEVAStreamFile;

namespace zeva {
namespace detail {

struct DataChunkHeader {
  char id[8];
  std::uint64_t size;  // payload length + 16
  std::uint64_t from;
  std::uint64_t to;
};

class ChunkWalker {
 public:
  explicit ChunkWalker(FILE* f);

  // Reads an 8-byte id; false on a short read.
  bool readID(char id[8]);
  // After an id: reads the size and seeks over the body; false when the size field is short,
  // the body runs past the end of the file or the seek fails.
  bool skipBody();
  // After the id of a data chunk: reads size, from and to; false on a short read, a size
  // below 16 or a payload that runs past the end of the file.
  bool readDataRest(DataChunkHeader& hdr);

 private:
  bool fits(std::uint64_t n) const;
  FILE* m_f;
  std::uint64_t m_end;
};

// Builds the chunk record of a data chunk whose header was just read from f (f stands at the
// payload): sets its id, time stamps (with the recording start as start value), payload size
// and position and file; performs the start-time repair of old files on the first chunk read
// since the file was opened. No stream is bound.
CZEVAChunk* makeDataChunk(CZEVAStreamFile& file, FILE* f, const DataChunkHeader& hdr);

// Uppercases 8 bytes of a chunk id in place.
void upperID(char id[8]);

}  // namespace detail
}  // namespace zeva
