// The one chunk walker behind both chunk cursors (the file's and each stream's) and the index
// pass: reads chunk headers from a position it keeps itself, checks sizes against the bytes
// of the file and skips chunk bodies by their size. A body that runs past the end of the
// file, or a data chunk size below 16, ends the walk. So does a failed read, which is noted
// against the FILE (detail/IOError.h): the file's owner tells it from the end of the data.
//
// Chunk headers are read with positioned reads (platform::readUpTo) in small windows, so that
// the headers of the small chunks that follow each other (trigger, spike and analog chunks
// between two electrode chunks) come from one read, and neither a seek nor a refill of the
// stdio buffer is paid per chunk. The stdio position of the file is left alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "detail/ChunkFormat.h"

class CZEVAChunk;
class CZEVAStream;
class CZEVAStreamFile;

namespace zeva {
namespace detail {

struct DataChunkHeader {
  char id[8];
  std::uint64_t size;  // payload length + kChunkTimesSize
  std::uint64_t from;
  std::uint64_t to;
};

class ChunkWalker {
 public:
  // A walk from file position `pos`. `knownSize`, when given, holds the file size seen last
  // (0: not yet known); it is shared between walks of one file and is refreshed when a chunk
  // seems to run past it, so that a file that grows is still read to its end.
  ChunkWalker(FILE* f, std::uint64_t pos, std::uint64_t* knownSize = nullptr);

  // Position of the next byte the walk reads.
  std::uint64_t pos() const { return m_pos; }
  // Whether the walk ended on a read that failed (not on the end of the file or damage).
  bool failed() const { return m_failed; }
  // Moves the walk to `pos` (for example past a payload whose size was checked).
  void moveTo(std::uint64_t pos) { m_pos = pos; }

  // Reads an 8-byte id; false on a short read.
  bool readID(char id[8]);
  // After an id: reads the size and moves over the body; false when the size field is short
  // or the body runs past the end of the file.
  bool skipBody();
  // After the id of a data chunk: reads size, from and to; false on a short read, a size
  // below 16 or a payload that runs past the end of the file. pos() is then the payload's.
  bool readDataRest(DataChunkHeader& hdr);

 private:
  static constexpr std::size_t kWindow = 2048;
  bool read(void* out, std::size_t n);
  bool readU64(std::uint64_t& v);
  bool refill();
  void fail(int err);
  // Whether n bytes from pos() lie within the file.
  bool fits(std::uint64_t n);
  std::uint64_t currentSize();

  FILE* m_f;
  std::uint64_t m_pos;
  std::uint64_t* m_size;
  std::uint64_t m_ownSize = 0;
  std::uint64_t m_winPos = 0;
  std::size_t m_winLen = 0;
  bool m_failed = false;
  unsigned char m_window[kWindow];
};

// Builds the chunk record of a data chunk whose header was just read from f, with its
// payload at `payloadPos`: sets its id, time stamps (with the file's recording start as start
// value), payload size and position and file. No stream is bound. Call
// noteDataChunk(file, hdr.from) first (stream/detail/StreamFileParts.h), so that the start
// value is the repaired one.
CZEVAChunk* makeDataChunk(const CZEVAStreamFile& file, FILE* f, const DataChunkHeader& hdr, std::uint64_t payloadPos);

}  // namespace detail
}  // namespace zeva
