/*
 * Carries out single pieces of reading or merging work on a recording and reports how much was
 * done and how long it took. Each operation opens the recording anew, takes the time around the
 * library calls and fills a Work; a failure comes back as ok false with a text, not as an
 * exception. Opened and Electrodes hold the file open for the scope, and the stream pointers taken
 * from it are used only within that scope. No state is kept between calls except what lies on the
 * disk, such as the index file and the page cache. The caller prepares buffers with callerBuffer()
 * and sizes them from factsOf().
 */
#include "Operations.h"

#include <chrono>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

#include "zeva.h"

namespace zevabench {
namespace {

using Clock = std::chrono::steady_clock;

// Seconds on the steady clock, which a change of the system time does not move.
double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// A fresh Work has ok false and zero counts, so setting the text is enough. Counts gathered before
// the failure are dropped with the caller's own Work.
Work failed(std::string why) {
  Work w;
  w.error = std::move(why);
  return w;
}

// An opened recording, closed at the end of the scope.
struct Opened {
  CZEVAStreamFile file;
  // Starts as a failure, since 0 is the code for success.
  int code = 1;
  explicit Opened(const std::string& path) { code = file.OpenFile(path.c_str()); }
  // Runs on every way out of an operation, early returns included, and also after an open that
  // failed.
  ~Opened() { file.CloseFile(); }
  bool ok() const { return code == 0; }
};

std::uint64_t payloadOf(CZEVAChunk* c) { return c->GetSize(); }

// The electrode stream (stream 0) of an opened recording and the recording's time span;
// `why` says what is missing when there is no stream.
struct Electrodes {
  Opened o;
  // Borrowed from the file in `o` and not deleted here. It stays null on both failure paths, so
  // callers test this pointer alone and pass `why` on.
  CZEVAStream* s = nullptr;
  std::uint64_t start = 0, stop = 0;
  std::string why;
  explicit Electrodes(const std::string& path) : o(path) {
    if (!o.ok()) {
      why = "cannot open " + path;
      return;
    }
    s = o.file.GetStream(0);
    if (!s) {
      why = "no electrode stream";
      return;
    }
    start = o.file.GetStartTime()->GetTimeStamp();
    stop = o.file.GetStopTime()->GetTimeStamp();
  }
};

}  // namespace

std::vector<short> callerBuffer(std::uint64_t values) {
  std::vector<short> b(static_cast<std::size_t>(values));
  // Every value becomes 0x5a5a (23130), so places that a reader left alone do not look like stored
  // zeros.
  std::memset(b.data(), 0x5a, b.size() * sizeof(short));
  return b;
}

// Reads in blocks of 128 KiB and throws the data away. A file that cannot be opened gives 0, the
// same as an empty one.
std::uint64_t warm(const std::string& path) {
  std::uint64_t total = 0;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return 0;
  std::vector<char> block(1 << 17);
  std::size_t n;
  while ((n = std::fread(block.data(), 1, block.size(), f)) > 0) total += n;
  std::fclose(f);
  return total;
}

// Stops at the first thing missing and returns what it has: all zeros when the library cannot open
// the file, only the file size when there is no stream 0. Callers that size buffers from the
// result then get a size of 0.
Facts factsOf(const std::string& path) {
  Facts f;
  Opened o(path);
  if (!o.ok()) return f;
  if (FILE* fp = std::fopen(path.c_str(), "rb")) {
    std::fseek(fp, 0, SEEK_END);
    f.fileBytes = static_cast<std::uint64_t>(ftello(fp));
    std::fclose(fp);
  }
  CZEVAStream* s = o.file.GetStream(0);
  if (!s) return f;
  f.electrodeChannels = static_cast<std::uint64_t>(s->GetChannelCount());
  // The pattern of all chunk walks here: a chunk passed to GetNextChunk() is not touched again
  // once a successor comes back, and the walk deletes it itself only when there is none. Deleting
  // it in the other case as well would break the ownership that the walk relies on.
  for (CZEVAChunk* c = s->GetFirstChunk(); c;) {
    ++f.electrodeChunks;
    f.electrodePayloadBytes += payloadOf(c);
    CZEVAChunk* n = s->GetNextChunk(c);
    if (!n) {
      delete c;
      break;
    }
    c = n;
  }
  // A frame is one 16-bit value per channel: 1,200,000 bytes with 60 channels make 10,000 frames.
  // The test avoids a division by zero when the stream has no channels.
  if (f.electrodeChannels) f.electrodeFrames = f.electrodePayloadBytes / (2 * f.electrodeChannels);
  for (CZEVAChunk* c = o.file.GetFirstChunk(); c;) {
    ++f.allChunks;
    CZEVAChunk* n = o.file.GetNextChunk(c);
    if (!n) {
      delete c;
      break;
    }
    c = n;
  }
  f.durationNs = o.file.GetStopTime()->GetTimeStamp() - o.file.GetStartTime()->GetTimeStamp();
  return f;
}

long streamOfType(const std::string& path, const char* type) {
  Opened o(path);
  if (!o.ok()) return -1;
  for (long i = 0; i < o.file.GetStreamCount(); ++i) {
    CZEVAStream* s = o.file.GetStream(i);
    // Streams that are null or have no data type are passed over, since strcmp() must not get a
    // null pointer. The match is exact, including case.
    if (s && s->GetDataType() && std::strcmp(s->GetDataType(), type) == 0) return i;
  }
  return -1;
}

// The clock is read after the inner block, so the time covers opening, asking for the stream
// count, closing and the destructor of the file object.
Work openFile(const std::string& path) {
  Work w;
  const auto t0 = Clock::now();
  {
    CZEVAStreamFile file;
    const int code = file.OpenFile(path.c_str());
    if (code != 0) return failed("OpenFile gave " + std::to_string(code));
    w.items = static_cast<std::uint64_t>(file.GetStreamCount());
    file.CloseFile();
  }
  w.seconds = since(t0);
  w.ok = w.items > 0;
  if (!w.ok) w.error = "no streams";
  return w;
}

Work chunkWalk(const std::string& path, long stream) {
  Opened o(path);
  if (!o.ok()) return failed("cannot open " + path);
  CZEVAStream* s = o.file.GetStream(stream);
  if (!s) return failed("no stream " + std::to_string(stream));
  Work w;
  // The file is already open and the stream found, so only the walk is timed; the other operations
  // on an opened recording start their clocks in the same way.
  const auto t0 = Clock::now();
  for (CZEVAChunk* c = s->GetFirstChunk(); c;) {
    ++w.items;
    w.bytes += payloadOf(c);
    CZEVAChunk* n = s->GetNextChunk(c);
    if (!n) {
      delete c;
      break;
    }
    c = n;
  }
  w.seconds = since(t0);
  w.ok = w.items > 0;
  if (!w.ok) w.error = "no chunks";
  return w;
}

// Like chunkWalk(), but the chunks come from the file and not from one stream. copyMerge() also
// uses its item count to compare the inputs with the result.
Work fileChunkWalk(const std::string& path) {
  Opened o(path);
  if (!o.ok()) return failed("cannot open " + path);
  Work w;
  const auto t0 = Clock::now();
  for (CZEVAChunk* c = o.file.GetFirstChunk(); c;) {
    ++w.items;
    w.bytes += payloadOf(c);
    CZEVAChunk* n = o.file.GetNextChunk(c);
    if (!n) {
      delete c;
      break;
    }
    c = n;
  }
  w.seconds = since(t0);
  w.ok = w.items > 0;
  if (!w.ok) w.error = "no chunks";
  return w;
}

Work rawData(const std::string& path, std::uint64_t windowNs, std::vector<short>& buffer) {
  Electrodes e(path);
  if (!e.s) return failed(e.why);
  CZEVAStream* s = e.s;
  const std::uint64_t start = e.start, stop = e.stop;
  // For a window of 0 the step is the whole span, so the loop runs once. If start equals stop the
  // step is 0 too, but then the loop is not entered and the operation fails with nothing stored.
  const std::uint64_t step = windowNs == 0 ? stop - start : windowNs;
  CZEVATimeStamp from, to;
  from.SetStart(start);
  to.SetStart(start);
  Work w;
  const auto t0 = Clock::now();
  // The last window is cut at the stop time: a span of 2.5 s in windows of 1 s gives 0 to 1, 1 to
  // 2 and 2 to 2.5. The buffer is overwritten by each window, and only the counts are kept.
  for (std::uint64_t t = start; t < stop; t += step) {
    from.SetTimeStamp(t);
    to.SetTimeStamp(t + step < stop ? t + step : stop);
    const long n = s->GetRawData(buffer.data(), static_cast<long>(buffer.size()), &from, &to);
    // Ends the walk without an error of its own; values stored by earlier windows still make the
    // result ok.
    if (n <= 0) break;
    w.items += static_cast<std::uint64_t>(n);
  }
  w.seconds = since(t0);
  w.bytes = 2 * w.items;
  w.ok = w.items > 0;
  if (!w.ok) w.error = "GetRawData stored nothing";
  return w;
}

// windowNs has to be above 0 here, as it is the step of the loop; the reading of 0 as "everything"
// belongs to rawData(). Building the reader is inside the timed part.
Work frameReader(const std::string& path, std::uint64_t windowNs, const std::vector<int>& slots,
                 std::vector<short>& buffer) {
  Electrodes e(path);
  if (!e.s) return failed(e.why);
  const std::uint64_t start = e.start, stop = e.stop;
  Work w;
  const auto t0 = Clock::now();
  zeva::FrameReader reader(*e.s);
  if (!reader.ok()) return failed("not a raw stream");
  // Values stored per frame: all channels when no slots are given, else one for each slot.
  const std::uint64_t width = slots.empty() ? reader.channelCount() : slots.size();
  for (std::uint64_t t = start; t < stop; t += windowNs) {
    const zeva::FrameRange r = reader.range(t, t + windowNs < stop ? t + windowNs : stop);
    // Checked before the read, which gets only a pointer and no size. A window of 25,000 frames
    // with four slots needs 100,000 values and fits a buffer of 100,004.
    if (r.count * width > buffer.size()) return failed("buffer too small");
    const zeva::ReadResult got = slots.empty() ? reader.read(r.first, r.count, buffer.data())
                                               : reader.read(r.first, r.count, slots, buffer.data());
    if (!got.ok()) return failed("read failed at frame " + std::to_string(r.first));
    w.items += got.frames * width;
    // Bytes count the payload of all channels even when a few slots are chosen. With 60 channels,
    // 25,000 frames and four slots, items grow by 100,000 and bytes by 3,000,000.
    w.bytes += got.frames * 2 * reader.channelCount();
  }
  w.seconds = since(t0);
  w.ok = w.items > 0;
  if (!w.ok) w.error = "the frame reader stored nothing";
  return w;
}

Work rawDataAllFresh(const std::string& path, std::uint64_t values) {
  Electrodes e(path);
  if (!e.s) return failed(e.why);
  CZEVATimeStamp from, to;
  from.SetStart(e.start);
  to.SetStart(e.start);
  from.SetTimeStamp(e.start);
  to.SetTimeStamp(e.stop);
  Work w;
  const auto t0 = Clock::now();
  // new short[values] leaves the memory unwritten, whereas std::make_unique would fill it with
  // zeros and touch the pages before the read. The allocation comes after the clock starts, so it
  // is part of the time; freeing comes after the time is taken.
  std::unique_ptr<short[]> buffer(new short[values]);
  const long n = e.s->GetRawData(buffer.get(), static_cast<long>(values), &from, &to);
  w.seconds = since(t0);
  w.items = n > 0 ? static_cast<std::uint64_t>(n) : 0;
  w.bytes = 2 * w.items;
  w.ok = w.items > 0;
  if (!w.ok) w.error = "GetRawData stored nothing";
  return w;
}

Work preadPayloadsFresh(const std::string& path) {
  std::vector<zeva::FrameChunk> chunks;
  {
    Electrodes e(path);
    if (!e.s) return failed(e.why);
    zeva::FrameReader reader(*e.s);
    if (!reader.ok()) return failed("not a raw stream");
    // The table is kept in a vector outside this block, so the recording can be closed before the
    // plain reads begin.
    chunks = reader.chunks();
  }
  std::uint64_t total = 0;
  for (const zeva::FrameChunk& c : chunks) total += c.payloadSize;
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return failed("cannot open " + path);
  Work w;
  const auto t0 = Clock::now();
  // Unwritten memory inside the timed part, as in rawDataAllFresh(), so that the two results can
  // be compared.
  std::unique_ptr<char[]> buffer(new char[total]);
  char* p = buffer.get();
  for (const zeva::FrameChunk& c : chunks) {
    std::uint64_t done = 0;
    // pread() may return fewer bytes than asked for, so the rest is asked for again: of 1000
    // bytes, a first read of 600 leaves 400 at payloadPos + 600. A result of 0 means the end of
    // the file and has to stop the loop, or it would not end.
    while (done < c.payloadSize) {
      const ssize_t r = ::pread(fd, p + done, c.payloadSize - done, static_cast<off_t>(c.payloadPos + done));
      if (r <= 0) {
        ::close(fd);
        return failed("pread failed");
      }
      done += static_cast<std::uint64_t>(r);
    }
    // The payloads lie in the buffer without gaps, and total is the sum of their sizes, so p ends
    // exactly at its end.
    p += c.payloadSize;
  }
  w.seconds = since(t0);
  ::close(fd);
  w.bytes = total;
  w.items = total / 2;
  w.ok = total > 0;
  if (!w.ok) w.error = "no payload";
  return w;
}

Work rawDataOfChannel(const std::string& path, long channel, std::vector<short>& buffer) {
  Opened o(path);
  if (!o.ok()) return failed("cannot open " + path);
  CZEVAStream* s = o.file.GetStream(0);
  if (!s) return failed("no electrode stream");
  Work w;
  const auto t0 = Clock::now();
  // GetRawDataOfChannel() is given no buffer size, so the room is checked first. This check falls
  // within the timed part.
  if (buffer.size() < static_cast<std::size_t>(s->GetRawDataBufferSizeOfChannel())) return failed("buffer too small");
  const long n = s->GetRawDataOfChannel(buffer.data(), channel);
  w.seconds = since(t0);
  w.items = n > 0 ? static_cast<std::uint64_t>(n) : 0;
  // The whole stream's payload passes through the reader to pick out one channel.
  w.bytes = w.items * 2 * static_cast<std::uint64_t>(s->GetChannelCount());
  w.ok = w.items > 0;
  if (!w.ok) w.error = "GetRawDataOfChannel stored nothing";
  return w;
}

Work rawDataOfChannelStartCount(const std::string& path, long channel, long start, long count,
                                std::vector<short>& buffer) {
  // The library call gets no buffer size, so the count is checked against it here. A negative
  // count becomes a huge unsigned number and is refused as well.
  if (static_cast<std::uint64_t>(count) > buffer.size()) return failed("buffer too small");
  Opened o(path);
  if (!o.ok()) return failed("cannot open " + path);
  CZEVAStream* s = o.file.GetStream(0);
  if (!s) return failed("no electrode stream");
  Work w;
  const auto t0 = Clock::now();
  const long n = s->GetRawDataOfChannelStartCount(buffer.data(), channel, start, count);
  w.seconds = since(t0);
  w.items = n > 0 ? static_cast<std::uint64_t>(n) : 0;
  w.bytes = w.items * 2 * static_cast<std::uint64_t>(s->GetChannelCount());
  // Stricter than rawDataOfChannel(): a range that reaches past the end and gives fewer values
  // than asked for is a failure.
  w.ok = n == count;
  if (!w.ok) w.error = "GetRawDataOfChannelStartCount gave " + std::to_string(n) + " of " + std::to_string(count);
  return w;
}

// The name is built from the recording's own time stamp and not from its path, so two recordings
// with the same stamp share one index file. The result is empty when the recording cannot be
// opened.
std::string indexFileOf(const std::string& path, const std::string& indexDir) {
  Opened o(path);
  if (!o.ok()) return std::string();
  return indexDir + "zevidx" + std::to_string(o.file.GetTimeStampStartPressed()->GetTimeStamp());
}

Work sweepCount(const std::string& path, const std::string& indexDir, long expectSweeps) {
  Opened o(path);
  if (!o.ok()) return failed("cannot open " + path);
  // A writable copy with a closing zero, because SetTempDir() is passed a char pointer that a
  // const string does not give. The folder is set before GetSweepCount(), which uses it for the
  // index file.
  std::vector<char> dir(indexDir.begin(), indexDir.end());
  dir.push_back('\0');
  o.file.SetTempDir(dir.data());
  Work w;
  const auto t0 = Clock::now();
  const long n = o.file.GetSweepCount();
  w.seconds = since(t0);
  w.items = n > 0 ? static_cast<std::uint64_t>(n) : 0;
  // No sweeps, or a negative result, is a failure even when no count is expected.
  w.ok = n > 0 && (expectSweeps == 0 || n == expectSweeps);
  if (!w.ok) w.error = "GetSweepCount gave " + std::to_string(n);
  return w;
}

Work eventWalk(const std::string& path, long stream) {
  Opened o(path);
  if (!o.ok()) return failed("cannot open " + path);
  CZEVAStream* s = o.file.GetStream(stream);
  if (!s) return failed("no stream " + std::to_string(stream));
  Work w;
  std::uint64_t last = 0;
  bool ordered = true;
  const auto t0 = Clock::now();
  CZEVAEvent* e = s->GetFirstEvent();
  if (e) {
    // Next() moves the same event object on to the following event, so there is one object to
    // delete, after the loop. The first event is handled before Next() is called.
    do {
      const std::uint64_t t = e->Get_TimeStamp()->GetTimeStamp();
      // Equal times are in order; a step back makes the flag false for good, but the walk goes on,
      // so items still counts every event.
      ordered = ordered && t >= last;
      last = t;
      ++w.items;
    } while (e->Next());
    delete e;
  }
  w.seconds = since(t0);
  w.ok = w.items > 0 && ordered;
  if (!w.ok) w.error = w.items == 0 ? "no events" : "event times out of order";
  return w;
}

Work copyMerge(const std::vector<std::string>& inputs, const std::string& out) {
  // Held by pointer so that each Opened stays in place while the vector grows: `files` keeps
  // addresses inside them. They stay open until the function returns, after the merge is done.
  std::vector<std::unique_ptr<Opened>> opened;
  std::vector<CZEVAStreamFile*> files;
  Work w;
  std::uint64_t chunks = 0;
  for (const std::string& p : inputs) {
    // Counted through a separate opening of the file, before the clock starts, to have a number to
    // hold the result against.
    chunks += fileChunkWalk(p).items;
    opened.push_back(std::make_unique<Opened>(p));
    if (!opened.back()->ok()) return failed("cannot open " + p);
    files.push_back(&opened.back()->file);
    FILE* fp = std::fopen(p.c_str(), "rb");
    if (fp) {
      std::fseek(fp, 0, SEEK_END);
      // The size of the whole file, headers included, where the readers count payload; it matches
      // the two file sizes used for the memcpy limit.
      w.bytes += static_cast<std::uint64_t>(ftello(fp));
      std::fclose(fp);
    }
  }
  std::vector<char> target(out.begin(), out.end());
  target.push_back('\0');
  CZEVAStreamFile merged;
  const auto t0 = Clock::now();
  const int code = merged.CopyMerge(files.data(), static_cast<int>(files.size()), target.data(), nullptr);
  w.seconds = since(t0);
  w.ok = code == 0;
  if (!w.ok) {
    // One byte longer than the length passed on and filled with zeros, so the text ends in a zero
    // even if all 256 bytes are used.
    char message[257] = {};
    merged.GetLastMergeError(message, 256);
    w.error = std::string("CopyMerge failed: ") + message;
    return w;
  }
  // The result must hold the inputs' chunks.
  w.items = fileChunkWalk(out).items;
  // A return code of 0 is not enough: inputs of 300 and 200 chunks must give 500. The result is
  // read back after the time was taken, so this check costs nothing in the measurement.
  if (w.items != chunks) {
    w.ok = false;
    w.error = "merged file holds " + std::to_string(w.items) + " chunks of " + std::to_string(chunks);
  }
  return w;
}

}  // namespace zevabench
