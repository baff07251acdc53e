// Frames of a raw stream by their index, and the stream's channels by their names.
//
// Addition to the library's interface (not one of the classes the file format's readers
// have always had): see docs/frame-reader.md. The stream's own block readers (GetRawData,
// GetRawDataOfChannel, the sweep readers) read through this reader, so that it gives the same
// samples, and places a time in the same frame, as they do.
//
// A raw stream's chunks hold frames, one 16-bit value per channel each; frames are counted
// from the first frame of the stream's first chunk, chunk after chunk (gaps between chunks
// do not count). The reader keeps a table of the stream's chunks (where each payload lies,
// its time span, its first frame and its number of frames), walked from the chunk headers on
// first need and only as far as a call needs, and extended, not walked again, when the file
// has grown. The table belongs to the stream and is shared by all readers of the stream, so a
// reader is cheap to make for one call and a series of small reads walks each chunk header
// once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ZEVAApi.h"

class CZEVAStream;

namespace zeva {

namespace detail {
class FrameTable;
}

// One data chunk of a raw stream.
struct FrameChunk {
  std::uint64_t payloadPos = 0;   // file position of the payload
  std::uint64_t payloadSize = 0;  // payload bytes
  std::uint64_t from = 0;         // the chunk header's time stamps (ns since 1601-01-01)
  std::uint64_t to = 0;
  std::uint64_t firstFrame = 0;  // index of the payload's first frame in the stream
  std::uint64_t frames = 0;      // whole frames the payload holds
};

enum class ReadStatus {
  Ok,     // every frame asked for was stored
  End,    // the stream's data ends before the last frame asked for
  Error,  // a payload the chunk table names could not be read (I/O error, file cut short), or
          // the walk of the chunk headers failed on a read before it reached the frames
};

struct ReadResult {
  // Frames stored in full at the start of the caller's buffer. After an error: those of the
  // chunks read before the one that failed.
  std::uint64_t frames = 0;
  ReadStatus status = ReadStatus::Ok;
  bool ok() const { return status == ReadStatus::Ok; }
};

// Frames [first, first + count) as the stream's time stamps place them.
struct FrameRange {
  std::uint64_t first = 0;
  std::uint64_t count = 0;
};

// A reader of one raw stream. It reads through the stream's file and must not outlive the
// stream; like the stream, it serves one thread at a time (readers made from a table snapshot
// share nothing with each other but the file).
class ZEVA_API FrameReader {
 public:
  // A reader on the stream's shared chunk table.
  explicit FrameReader(CZEVAStream& stream);
  // A reader on a table handed over as plain data, from chunks() of a reader of the same
  // recording (for example in another process): no chunk header is read again up to its end.
  // The entries must follow each other as chunks() gives them (each entry's firstFrame the
  // sum of the frames before it, frames what its payload holds for the stream's channel
  // count, payloads in file order); the reader still extends the table past its last entry.
  FrameReader(CZEVAStream& stream, const std::vector<FrameChunk>& chunks);
  // Whether a table handed over fits the stream as the constructor above requires (a binding
  // checks this first and reports a table that does not fit instead of stopping).
  static bool tableFits(CZEVAStream& stream, const std::vector<FrameChunk>& chunks);
  ~FrameReader();
  FrameReader(const FrameReader&) = delete;
  FrameReader& operator=(const FrameReader&) = delete;

  // Whether the stream is a raw stream of an open file with at least one channel; the other
  // operations need it.
  bool ok() const;
  std::size_t channelCount() const { return m_channels; }
  std::uint64_t millisamplesPerSecond() const { return m_msps; }

  // The sample period in nanoseconds: whole microseconds, as the raw events step (40 us at
  // 25 kHz, 333 us at 3 kHz). 0 for rates above 1 MHz, which have no whole-microsecond
  // period, and for rate 0.
  static std::uint64_t periodNs(std::uint64_t msps);
  // Whole frames in dt nanoseconds: dt / periodNs; above 1 MHz, the samples per second
  // times dt / 1e9, truncated.
  static std::uint64_t framesIn(std::uint64_t msps, std::uint64_t dt);
  // Nanoseconds from a frame to the frame n later: the least dt with framesIn(dt) >= n
  // (UINT64_MAX when that does not fit; 0 at rate 0).
  static std::uint64_t durationOf(std::uint64_t msps, std::uint64_t n);
  std::uint64_t framesIn(std::uint64_t dt) const { return framesIn(m_msps, dt); }

  // Frames of the whole stream (walks the table to the end).
  std::uint64_t frameCount();
  // Whether the last walk of the chunk headers ended on a failed read rather than at the end
  // of the stream's chunks: frameCount(), chunks() and the time lookups then know only the
  // chunks before it (the file object keeps the error: CZEVAStreamFile::GetIOError). The next
  // call that needs more chunks walks on from there.
  bool walkFailed() const;
  // The whole table as plain data (walks it to the end).
  std::vector<FrameChunk> chunks();

  // The frame that holds time t: in the first chunk whose "to" lies after t, frame
  // (t - from) / period of it (its first frame for a t before its "from"); frameCount() when
  // every chunk ends at or before t.
  std::uint64_t frameAt(std::uint64_t t);
  // The time stamp of frame `frame`: its chunk's "from" plus durationOf its place in the
  // chunk. False (t untouched) for a frame at or past frameCount().
  bool timeOf(std::uint64_t frame, std::uint64_t& t);
  // The frames that GetRawData(from, to) stores when its buffer holds them all; empty when
  // from is after to or no chunk ends after from.
  FrameRange range(std::uint64_t from, std::uint64_t to);

  // Copies frames [first, first + count) into out: all channels, frame after frame in slot
  // order (count x channelCount() values), or the channels of `slots` (each below
  // channelCount(), in the caller's order, a slot may repeat; count x nSlots values).
  // Payloads go straight into out when all channels are read.
  ReadResult read(std::uint64_t first, std::uint64_t count, std::int16_t* out);
  ReadResult read(std::uint64_t first, std::uint64_t count, const std::vector<int>& slots, std::int16_t* out);
  ReadResult read(std::uint64_t first, std::uint64_t count, const int* slots, std::size_t nSlots, std::int16_t* out);

 private:
  CZEVAStream* m_stream;
  std::shared_ptr<detail::FrameTable> m_table;
  std::size_t m_channels = 0;
  std::uint64_t m_msps = 0;
  std::vector<std::int16_t> m_block;  // de-interleaving buffer of channel reads
};

// Reads a list of channel items as the stream's channel slots, the rule of every front end:
// an item is a channel's name (CZEVAChannel::GetName) first; a slot is written "#12". An
// item that is neither, that names more than one channel, or that could be read both ways (a
// channel named "#3" beside slot 3) is an error. On success `slots` holds one slot per item,
// in the items' order, and the result is true; otherwise `slots` is empty and `error` says
// which item failed and lists the channel names.
ZEVA_API bool selectChannels(CZEVAStream& stream, const std::vector<std::string>& items, std::vector<int>& slots,
                             std::string& error);

}  // namespace zeva
