// The chunk table behind zeva::FrameReader and the stream's block readers: the chunks of one
// stream in file order, walked from the chunk headers as far as a caller needs. The walk is
// the stream cursor's (the chunks whose id matches the stream's, the others skipped by their
// size), so the table lists exactly the chunks that GetFirstChunk and GetNextChunk deliver.
// A stream of a class derived from CZEVAStream may deliver other chunks: its table is walked
// through its own GetFirstChunk and GetNextChunk instead, chunk record by chunk record.
// Where a walk stops (the end of the file, a chunk that runs past it) it goes on when a later
// call needs more: a file that grows is read on.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "detail/ChunkId.h"
#include "stream/FrameReader.h"

class CZEVAChunk;
class CZEVAStream;

namespace zeva {
namespace detail {

class FrameTable {
 public:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  explicit FrameTable(CZEVAStream& s);
  // A table that starts with the given chunks, which must fit (below).
  FrameTable(CZEVAStream& s, const std::vector<FrameChunk>& chunks);
  ~FrameTable();
  FrameTable(const FrameTable&) = delete;
  FrameTable& operator=(const FrameTable&) = delete;
  // Whether chunks follow each other as a walk of s lists them: each firstFrame the sum of
  // the frames before it, frames what the payload holds, payloads after each other.
  static bool fits(CZEVAStream& s, const std::vector<FrameChunk>& chunks);

  // Whether the table still lists the chunks of s: same chunk id, channel count, file and
  // first chunk position as when it was made.
  bool describes(CZEVAStream& s) const;

  std::size_t size() const { return m_chunks.size(); }
  // Whether the last walk ended on a failed read rather than at the end of the chunks.
  bool walkFailed() const { return m_walkFailed; }
  // What a read that runs past the walked chunks ends with.
  ReadStatus endStatus() const { return m_walkFailed ? ReadStatus::Error : ReadStatus::End; }
  const FrameChunk& operator[](std::size_t i) const { return m_chunks[i]; }
  std::uint64_t framesWalked() const { return m_frames; }

  // Whether chunk i exists, walking on as far as needed.
  bool has(std::size_t i);
  // Walks to the end of the stream's chunks.
  void walkAll();
  // The first chunk from index `start` on whose "to" lies after t; npos when none.
  std::size_t firstEndingAfter(std::size_t start, std::uint64_t t);
  // The chunk that holds frame x; npos when the stream has no frame x.
  std::size_t chunkOfFrame(std::uint64_t x);
  // The chunk whose payload lies at pos; npos when none.
  std::size_t chunkAt(std::uint64_t pos);
  // A new chunk record of chunk i, as the stream's chunk cursor makes it.
  CZEVAChunk* makeChunk(std::size_t i);

  // GetRawData's walk over [from, to], from chunk `start` (the first that ends after from):
  // the frames it stores when the buffer holds them all, whether it takes the tail of chunk
  // `start` (head) and the head of chunk `end` (tail), and the chunk where it stops.
  struct Span {
    std::uint64_t first = 0;
    std::uint64_t count = 0;
    std::size_t start = 0;
    std::size_t end = 0;
    bool head = false;
    bool tail = false;
  };
  Span span(std::size_t start, std::uint64_t from, std::uint64_t to);

  // Copies frames [first, first + count), all channels (slots null) or the nSlots chosen
  // ones, at most `room` values (a room may end inside a frame), chunk by chunk; `block` is
  // the de-interleaving buffer. `chunk` is the chunk where the copy stopped: the one that
  // failed, or filled the room, or held the last frame asked for; the stream's last chunk when
  // the data ended first; npos when the stream has no chunk.
  struct Copy {
    std::uint64_t values = 0;  // values stored; after an error, those before the failed chunk
    ReadStatus status = ReadStatus::Ok;
    std::size_t chunk = npos;
  };
  Copy copy(std::uint64_t first, std::uint64_t count, const int* slots, std::size_t nSlots, std::uint64_t room,
            std::int16_t* out, std::vector<std::int16_t>& block);

 private:
  // Walks on until done() holds or the chunks end.
  template <typename Done>
  void walk(Done done);
  // The walk through the stream's virtual chunk cursor.
  template <typename Done>
  void walkCursor(Done done);
  void append(const char rawID[8], std::uint64_t size, std::uint64_t from, std::uint64_t to, std::uint64_t payload);

  CZEVAStream* m_stream;
  ChunkId m_id;
  std::uint64_t m_channels;
  std::uint64_t m_msps;
  const void* m_file;  // the FILE the table was walked in
  std::uint64_t m_firstChunkPos;
  std::vector<FrameChunk> m_chunks;
  std::vector<std::array<char, 8>> m_rawIDs;  // ids as stored, for chunk records
  std::uint64_t m_frames = 0;                 // frames of all chunks walked
  std::uint64_t m_resume;                     // file position of the next header to read
  bool m_toSorted = true;                     // "to" never falls from one chunk to the next
  bool m_dead = false;                        // a size ran past the 63-bit positions
  bool m_walkFailed = false;
  bool m_byCursor;               // walked through the stream's virtual GetFirstChunk/GetNextChunk
  CZEVAChunk* m_last = nullptr;  // the cursor's last chunk, owned: the next walk goes on from it
};

}  // namespace detail
}  // namespace zeva
