// The operations that the benchmarks time and that the peak-memory probe runs once in a
// child process: each opens its recording, does one whole piece of work through the public
// API and returns what it did, so that a run that did less than the whole work shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zevabench {

// What an operation did: the bytes of payload it read or copied and the items (chunks,
// values, events, sweeps) it delivered.
struct Work {
  std::uint64_t bytes = 0;
  std::uint64_t items = 0;
  double seconds = 0;  // wall time of the library calls alone (opening excluded, but for openFile)
  bool ok = false;
  std::string error;  // what went wrong when !ok
};

// A buffer of 16-bit values owned by the caller of a block reader, touched once so that its
// pages are resident before the reader runs (its first-touch cost is the caller's).
std::vector<short> callerBuffer(std::uint64_t values);

// Reads the whole file once (as `cat FILE > /dev/null` does), so that the page cache holds it
// before a measurement. Returns the bytes read.
std::uint64_t warm(const std::string& path);

// Facts about a recording, read through the library once before the timed work.
struct Facts {
  std::uint64_t fileBytes = 0;
  std::uint64_t electrodeFrames = 0;  // frames of stream 0 (the electrode stream)
  std::uint64_t electrodeChannels = 0;
  std::uint64_t electrodeChunks = 0;
  std::uint64_t allChunks = 0;  // data chunks of every stream
  std::uint64_t electrodePayloadBytes = 0;
  std::uint64_t durationNs = 0;  // stop minus start time
};
Facts factsOf(const std::string& path);

// Index of the first stream of the given data type, or -1.
long streamOfType(const std::string& path, const char* type);

Work openFile(const std::string& path);
// Per-stream chunk walk over stream `stream`, headers only.
Work chunkWalk(const std::string& path, long stream);
// File-level chunk walk over every data chunk.
Work fileChunkWalk(const std::string& path);
// GetRawData of stream 0 over the whole recording in windows of `windowNs` into `buffer`
// (which holds at least one window), or in one call when windowNs is 0 (buffer holds all).
Work rawData(const std::string& path, std::uint64_t windowNs, std::vector<short>& buffer);
// zeva::FrameReader over stream 0 in windows of `windowNs` (range() of each window, then
// read()), all channels (slots empty) or the chosen slots, into `buffer` (one window).
Work frameReader(const std::string& path, std::uint64_t windowNs, const std::vector<int>& slots,
                 std::vector<short>& buffer);
// The one-call read beside its limit, each into a buffer allocated for the call and not
// touched before, so that its page faults count as a caller's new buffer's do: GetRawData of
// the whole of stream 0, and a plain positioned read of the same payloads one after another
// (their places taken from the stream's chunk table before the clock starts).
Work rawDataAllFresh(const std::string& path, std::uint64_t values);
Work preadPayloadsFresh(const std::string& path);
// GetRawDataOfChannel of one channel of stream 0 into `buffer` (one value per frame).
Work rawDataOfChannel(const std::string& path, long channel, std::vector<short>& buffer);
// GetRawDataOfChannelStartCount of one channel, `count` frames from frame `start`.
Work rawDataOfChannelStartCount(const std::string& path, long channel, long start, long count,
                                std::vector<short>& buffer);
// GetSweepCount with the index folder `indexDir` (ending in '/'). The index file that it
// writes stays; `expectSweeps` is checked when not 0.
Work sweepCount(const std::string& path, const std::string& indexDir, long expectSweeps);
// Walks every event of stream `stream` with Next(), reading each event's time stamp.
Work eventWalk(const std::string& path, long stream);
// CopyMerge of the given files into `out`.
Work copyMerge(const std::vector<std::string>& inputs, const std::string& out);

// The separate index file that GetSweepCount writes for `path` into `indexDir`.
std::string indexFileOf(const std::string& path, const std::string& indexDir);

}  // namespace zevabench
