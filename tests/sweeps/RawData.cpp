// The raw-data block readers of a stream: by time range, by channel, by sample index and by
// sweep, on continuous and triggered synthetic recordings at several rates, with the expected
// samples taken from the writer's deterministic signal.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "Recording.h"
#include "Records.h"
#include "SweepSupport.h"
#include "stream/ZEVAEvtRaw.h"

using sweepstest::expectedChannel;
using sweepstest::expectedFrames;
using sweepstest::Opened;
using sweepstest::stamp;
using zevawriter::SynthOptions;

namespace {

constexpr short kFill = 0x5a5a;

struct Rate {
  std::uint32_t sampleRate;
  std::uint32_t framesPerChunk;
};

std::string rateName(const testing::TestParamInfo<Rate>& i) { return std::to_string(i.param.sampleRate) + "Hz"; }

SynthOptions options(const Rate& r, bool triggered) {
  SynthOptions o;
  o.sampleRate = r.sampleRate;
  o.framesPerChunk = r.framesPerChunk;
  o.electrodeChannels = 6;
  o.analogChannels = 3;
  o.totalFrames = static_cast<std::uint64_t>(r.framesPerChunk) * 12;
  o.triggered = triggered;
  o.sweepFrames = r.framesPerChunk * 3;  // four sweeps of three chunks
  o.gapNs = 70000000;
  return o;
}

// GetRawData over [from, to) into a buffer of `capacity` values; the buffer keeps kFill
// beyond what was stored.
std::vector<short> rawData(CZEVAStream* s, std::uint64_t from, std::uint64_t to, long capacity, long* result) {
  std::vector<short> buf(static_cast<std::size_t>(capacity) + 8, kFill);
  CZEVATimeStamp a = stamp(from), b = stamp(to);
  *result = s->GetRawData(buf.data(), capacity, &a, &b);
  return buf;
}

std::vector<short> head(const std::vector<short>& v, long n) { return std::vector<short>(v.begin(), v.begin() + n); }

class RawByRate : public testing::TestWithParam<Rate> {};

// Ranges by time on a continuous recording: inside one chunk, from the middle of a frame,
// across chunks, the whole stream, and the same stream read in consecutive pieces.
TEST_P(RawByRate, TimeRangesCopyTheFramesTheyCover) {
  Opened rec(options(GetParam(), false));
  const auto& sy = rec.synth;
  const std::size_t E = sy.options().electrodeChannels;
  const std::uint64_t P = sy.framePeriodNs();
  const std::uint64_t chunk = GetParam().framesPerChunk;
  CZEVAStream* s = rec.elec();

  struct Case {
    const char* what;
    std::uint64_t first, count;  // recorded frames
    std::uint64_t shift;         // ns added to both ends
  };
  const Case cases[] = {
      {"inside one chunk", 3 * chunk + chunk / 10, chunk / 10, 0},
      {"from the middle of a frame", 3 * chunk + 7, chunk / 2, P / 2},
      {"across three chunks", chunk + chunk / 3, 2 * chunk + 5, 0},
      {"from the first frame of a chunk", 5 * chunk, chunk + 1, 0},
      {"the whole stream", 0, sy.options().totalFrames, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::uint64_t from = sy.frameTime(c.first) + c.shift;
    const std::uint64_t to = c.first + c.count == sy.options().totalFrames ? sy.sweeps().back().to
                                                                           : sy.frameTime(c.first + c.count) + c.shift;
    CZEVATimeStamp a = stamp(from), b = stamp(to);
    const long size = s->GetRawDataBufferSize(&a, &b);
    EXPECT_EQ(size, static_cast<long>(c.count * E));
    long n = 0;
    std::vector<short> got = rawData(s, from, to, size, &n);
    ASSERT_EQ(n, size);
    EXPECT_EQ(head(got, n), expectedFrames(sy.electrodeStream(), E, c.first, c.count));
    EXPECT_EQ(got[static_cast<std::size_t>(n)], kFill);
  }

  // Consecutive ranges that start on frame times give every frame exactly once.
  std::vector<short> joined;
  const std::uint64_t piece = chunk * 2 / 7 + 1;
  for (std::uint64_t f = 0; f < sy.options().totalFrames; f += piece) {
    const std::uint64_t to = f + piece >= sy.options().totalFrames ? sy.sweeps().back().to : sy.frameTime(f + piece);
    long n = 0;
    std::vector<short> got = rawData(s, sy.frameTime(f), to, static_cast<long>(piece * E), &n);
    joined.insert(joined.end(), got.begin(), got.begin() + n);
  }
  EXPECT_EQ(joined, expectedFrames(sy.electrodeStream(), E, 0, sy.options().totalFrames));
}

// A range across the gap between two sweeps returns both sweeps' frames back to back; one
// that starts in a gap starts with the next chunk's first frame.
TEST_P(RawByRate, RangesAcrossGapsJoinTheChunksWithoutFill) {
  Opened rec(options(GetParam(), true));
  const auto& sy = rec.synth;
  const std::size_t E = sy.options().electrodeChannels;
  const std::uint64_t chunk = GetParam().framesPerChunk;
  const auto& sw = sy.sweeps();
  ASSERT_EQ(sw.size(), 4u);
  CZEVAStream* s = rec.elec();

  // From 10 frames before the end of sweep 0 to 20 frames into sweep 1.
  long n = 0;
  std::vector<short> got =
      rawData(s, sy.frameTime(sw[0].firstFrame + sw[0].frames - 10), sy.frameTime(sw[1].firstFrame + 20), 1 << 18, &n);
  ASSERT_EQ(n, static_cast<long>(30 * E));
  EXPECT_EQ(head(got, n), expectedFrames(sy.electrodeStream(), E, sw[0].firstFrame + sw[0].frames - 10, 30));

  // From the middle of the gap after sweep 1 to one chunk into sweep 2.
  got = rawData(s, sw[1].to + sy.options().gapNs / 2, sw[2].from + chunk * sy.framePeriodNs(), 1 << 18, &n);
  ASSERT_EQ(n, static_cast<long>(chunk * E));
  EXPECT_EQ(head(got, n), expectedFrames(sy.electrodeStream(), E, sw[2].firstFrame, chunk));

  // Two whole sweeps with the gap between them.
  got = rawData(s, sw[2].from, sw[3].to, 1 << 18, &n);
  ASSERT_EQ(n, static_cast<long>((sw[2].frames + sw[3].frames) * E));
  EXPECT_EQ(head(got, n), expectedFrames(sy.electrodeStream(), E, sw[2].firstFrame, sw[2].frames + sw[3].frames));
}

// Small capacities stop storing exactly at the capacity, inside the first partial chunk,
// inside a whole chunk and inside a frame, and return the capacity.
TEST_P(RawByRate, SmallCapacityStopsAtTheCapacity) {
  Opened rec(options(GetParam(), false));
  const auto& sy = rec.synth;
  const std::size_t E = sy.options().electrodeChannels;
  const std::uint64_t chunk = GetParam().framesPerChunk;
  const std::uint64_t first = chunk / 2;
  const std::vector<short> all = expectedFrames(sy.electrodeStream(), E, first, 3 * chunk);
  for (long cap : {0L, 1L, static_cast<long>(E * 5 + 2), static_cast<long>(E * (chunk - first)),
                   static_cast<long>(E * (chunk + 3) + 1), static_cast<long>(E * 2 * chunk)}) {
    SCOPED_TRACE(cap);
    rec.open();  // a fresh stream position each time
    long n = -1;
    std::vector<short> got = rawData(rec.elec(), sy.frameTime(first), sy.frameTime(first + 3 * chunk), cap, &n);
    EXPECT_EQ(n, cap);
    EXPECT_EQ(head(got, cap), head(all, cap));
    EXPECT_EQ(got[static_cast<std::size_t>(cap)], kFill);
  }
}

// One channel of the whole stream, and from a sample index on.
TEST_P(RawByRate, ChannelReadersOfAContinuousRecording) {
  Opened rec(options(GetParam(), false));
  const auto& sy = rec.synth;
  const std::uint64_t total = sy.options().totalFrames;
  const std::uint64_t chunk = GetParam().framesPerChunk;
  CZEVAStream* s = rec.elec();

  EXPECT_EQ(s->GetRawDataBufferSizeOfChannel(), static_cast<long>(total));
  for (long ch : {0L, 4L, 5L}) {
    SCOPED_TRACE(ch);
    std::vector<short> out(static_cast<std::size_t>(total) + 4, kFill);
    ASSERT_EQ(s->GetRawDataOfChannel(out.data(), ch), static_cast<long>(total));
    EXPECT_EQ(head(out, static_cast<long>(total)), expectedChannel(sy.electrodeStream(), ch, 0, total));
    EXPECT_EQ(out[total], kFill);
  }
  // The analog stream, whose chunks lie between the electrode chunks.
  CZEVAStream* a = rec.file->GetStream(sy.analogStream());
  std::vector<short> out(static_cast<std::size_t>(total), kFill);
  ASSERT_EQ(a->GetRawDataOfChannel(out.data(), 2), static_cast<long>(total));
  EXPECT_EQ(out, expectedChannel(sy.analogStream(), 2, 0, total));

  // With a capacity the copy stops there.
  std::vector<short> capped(chunk + 10, kFill);
  ASSERT_EQ(s->GetRawDataOfChannel(capped.data(), static_cast<long>(chunk + 3), 1), static_cast<long>(chunk + 3));
  EXPECT_EQ(head(capped, static_cast<long>(chunk + 3)), expectedChannel(sy.electrodeStream(), 1, 0, chunk + 3));
  EXPECT_EQ(capped[chunk + 3], kFill);

  struct Case {
    const char* what;
    std::uint64_t start, count, expected;
  };
  const Case cases[] = {
      {"inside the first chunk", 5, 10, 10},
      {"in the second chunk, skipping the first", chunk + 1, chunk / 2, chunk / 2},
      {"across chunks", chunk - 3, 2 * chunk, 2 * chunk},
      {"at a chunk boundary", 4 * chunk, 1, 1},
      {"more than the stream holds", total - 7, 100, 7},
      {"past the end", total, 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<short> v(static_cast<std::size_t>(c.count) + 2, kFill);
    ASSERT_EQ(s->GetRawDataOfChannelStartCount(v.data(), 3, static_cast<long>(c.start), static_cast<long>(c.count)),
              static_cast<long>(c.expected));
    EXPECT_EQ(head(v, static_cast<long>(c.expected)), expectedChannel(sy.electrodeStream(), 3, c.start, c.expected));
    EXPECT_EQ(v[static_cast<std::size_t>(c.expected)], kFill);
  }
}

// Per-sweep readers of a triggered recording: whole sweeps, parts of sweeps by sample index
// (exact at every rate, also where the sample period is not a whole number of microseconds),
// all channels and one channel.
TEST_P(RawByRate, SweepReaders) {
  Opened rec(options(GetParam(), true));
  const auto& sy = rec.synth;
  const std::size_t E = sy.options().electrodeChannels;
  const std::size_t es = sy.electrodeStream();
  const std::uint64_t chunk = GetParam().framesPerChunk;
  CZEVAStream* s = rec.elec();
  std::vector<short> none(16, kFill);
  EXPECT_EQ(s->GetSweepRawData(none.data(), 16, 0), 0) << "no sweeps before GetSweepCount";
  ASSERT_EQ(rec.file->GetSweepCount(), 4);

  for (long k : {2L, 0L, 3L, 1L}) {
    SCOPED_TRACE(k);
    const auto& sw = sy.sweeps()[static_cast<std::size_t>(k)];
    const long size = s->GetSweepRawDataBufferSize(k);
    ASSERT_EQ(size, static_cast<long>(sw.frames * E));
    std::vector<short> buf(static_cast<std::size_t>(size), kFill);
    ASSERT_EQ(s->GetSweepRawData(buf.data(), size, k), size);
    EXPECT_EQ(buf, expectedFrames(es, E, sw.firstFrame, sw.frames));

    std::vector<short> ch(static_cast<std::size_t>(sw.frames) + 2, kFill);
    ASSERT_EQ(s->GetSweepRawDataOfChannel(ch.data(), static_cast<long>(sw.frames + 2), k, 4),
              static_cast<long>(sw.frames));
    EXPECT_EQ(head(ch, static_cast<long>(sw.frames)), expectedChannel(es, 4, sw.firstFrame, sw.frames));
    EXPECT_EQ(ch[sw.frames], kFill);
  }

  // Parts of sweeps by sample index.
  struct Case {
    const char* what;
    long sweep, start, samples, capacityFrames;
    std::uint64_t firstFrame, expectedFrames;
  };
  const auto& sw = sy.sweeps();
  const long C = static_cast<long>(chunk);
  const Case cases[] = {
      {"one sample", 1, 1, 1, 10, sw[1].firstFrame + 1, 1},
      {"inside the first chunk", 1, 7, 13, 100, sw[1].firstFrame + 7, 13},
      {"across chunks", 2, C - 2, C + 4, 4 * C, sw[2].firstFrame + chunk - 2, chunk + 4},
      {"beyond the sweep into the next", 0, 3 * C - 5, 10, 20, sw[0].firstFrame + 3 * chunk - 5, 10},
      {"capacity below the samples", 3, 4, 50, 9, sw[3].firstFrame + 4, 9},
      {"past the end of the stream", 3, 3 * C - 2, 10, 20, sw[3].firstFrame + 3 * chunk - 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<short> buf(static_cast<std::size_t>(c.capacityFrames) * E + 1, kFill);
    const long cap = c.capacityFrames * static_cast<long>(E);
    ASSERT_EQ(s->GetSweepRawData(buf.data(), cap, c.sweep, c.start, c.samples),
              static_cast<long>(c.expectedFrames * E));
    EXPECT_EQ(head(buf, static_cast<long>(c.expectedFrames * E)),
              expectedFrames(es, E, c.firstFrame, c.expectedFrames));
    EXPECT_EQ(buf[c.expectedFrames * E], kFill);

    std::vector<short> one(static_cast<std::size_t>(c.capacityFrames) + 1, kFill);
    ASSERT_EQ(s->GetSweepRawDataOfChannel(one.data(), c.capacityFrames, c.sweep, 2, c.start, c.samples),
              static_cast<long>(c.expectedFrames));
    EXPECT_EQ(head(one, static_cast<long>(c.expectedFrames)), expectedChannel(es, 2, c.firstFrame, c.expectedFrames));
    EXPECT_EQ(one[c.expectedFrames], kFill);
  }
}

// A range that starts at a raw event's time stamp starts with that event's frame, at every
// rate: the readers place frames in time as the raw event steps through them.
TEST_P(RawByRate, RangesFromEventTimesStartAtTheEventsFrame) {
  Opened rec(options(GetParam(), true));
  const std::size_t E = rec.synth.options().electrodeChannels;
  CZEVAStream* s = rec.elec();
  CZEVAEvent* ev = s->GetFirstEvent();
  ASSERT_NE(ev, nullptr);
  auto* raw = dynamic_cast<CZEVAEvtRaw*>(ev);
  ASSERT_NE(raw, nullptr);
  const std::uint64_t chunk = GetParam().framesPerChunk;
  std::vector<short> frame(E), got(E + 1, kFill);
  for (std::uint64_t f = 0; f < rec.synth.options().totalFrames; ++f) {
    if (f % (chunk / 2 + 7) == 0 || f % chunk == chunk - 1) {
      SCOPED_TRACE(f);
      ASSERT_TRUE(raw->GetADDataArray(frame.data()));
      CZEVATimeStamp a = stamp(raw->GetRawTimeStamp()), b = stamp(raw->GetRawTimeStamp() + rec.synth.framePeriodNs());
      ASSERT_EQ(s->GetRawData(got.data(), static_cast<long>(E), &a, &b), static_cast<long>(E));
      EXPECT_EQ(head(got, static_cast<long>(E)), frame);
      EXPECT_EQ(frame, expectedFrames(rec.synth.electrodeStream(), E, f, 1));
    }
    if (f + 1 < rec.synth.options().totalFrames) {
      ASSERT_TRUE(raw->Next());
    }
  }
  delete ev;
}

INSTANTIATE_TEST_SUITE_P(Rates, RawByRate,
                         testing::Values(Rate{25000, 2500}, Rate{10000, 1000}, Rate{3000, 300}, Rate{2500, 250}),
                         rateName);

// The readers leave the stream's current chunk where they stopped: on the chunk of the
// range's end (past a range that ends at a chunk's end, on the next chunk), on the chunk that
// filled the buffer, on the stream's last chunk when the data ends first.
TEST(RawDataCurrentChunk, StaysWhereTheReaderStopped) {
  Opened rec(options(Rate{25000, 250}, true));  // sweeps of blocks 0-2, 3-5, 6-8, 9-11
  const auto& sy = rec.synth;
  const std::size_t E = sy.options().electrodeChannels;
  const std::uint64_t P = sy.framePeriodNs();
  const auto& b = sy.blocks();
  auto currentBlock = [&]() -> long {
    CZEVAChunk* c = rec.elec()->m_pCurrentChunk;
    if (!c) return -1;
    for (std::size_t k = 0; k < b.size(); ++k)
      if (b[k].from == c->GetTimeStampFrom()->GetTimeStamp()) return static_cast<long>(k);
    return -2;
  };
  ASSERT_EQ(b.size(), 12u);
  struct Case {
    const char* what;
    std::uint64_t from, to;
    long capacity;  // values
    long block;     // current chunk afterwards; -1: none
  };
  const long ample = 1 << 20, F = static_cast<long>(E);
  const Case cases[] = {
      {"inside a chunk", b[4].from + 10 * P, b[4].from + 20 * P, ample, 4},
      {"across chunks", b[3].from + 10 * P, b[5].from + 20 * P, ample, 5},
      {"to the end of a chunk", b[3].from + 10 * P, b[4].to, ample, 5},
      {"to the end of a sweep", b[3].from + 10 * P, b[5].to, ample, 6},
      {"buffer full inside a chunk", b[3].from + 10 * P, b[7].from, 340 * F, 4},
      {"buffer full at the end of a chunk", b[3].from + 10 * P, b[7].from, 490 * F, 4},
      {"buffer full inside a frame", b[3].from + 10 * P, b[7].from, 490 * F + 1, 5},
      {"no room", b[3].from + 10 * P, b[7].from, 0, 3},
      {"from a gap", b[5].to + 1000, b[6].from + 5 * P, ample, 6},
      {"past the end", b[11].from + 10 * P, b[11].to + 1000000000, ample, 11},
      {"after the last chunk", b[11].to, b[11].to + P, ample, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rec.open();
    long n = 0;
    rawData(rec.elec(), c.from, c.to, c.capacity, &n);
    EXPECT_EQ(currentBlock(), c.block);
  }

  rec.open();
  ASSERT_EQ(rec.file->GetSweepCount(), 4);
  std::vector<short> buf(4000 * E);
  EXPECT_EQ(rec.elec()->GetSweepRawData(buf.data(), ample, 1, 10, 250), static_cast<long>(250 * E));
  EXPECT_EQ(currentBlock(), 4);
  EXPECT_EQ(rec.elec()->GetSweepRawDataOfChannel(buf.data(), 4000, 2, 2), 750);
  EXPECT_EQ(currentBlock(), 8);  // the sweep's size fills the room at its last chunk

  // Sample indexes of a continuous recording.
  Opened cont(options(Rate{25000, 250}, false));
  struct Frames {
    long start, count, block;
  };
  for (const Frames& c : {Frames{260, 300, 2}, Frames{0, 500, 1}, Frames{2990, 100, 11}, Frames{600, 0, 2}}) {
    SCOPED_TRACE(c.start);
    ASSERT_EQ(cont.elec()->GetRawDataOfChannelStartCount(buf.data(), 1, c.start, c.count),
              std::min<long>(c.count, 3000 - c.start));
    CZEVAChunk* cur = cont.elec()->m_pCurrentChunk;
    ASSERT_NE(cur, nullptr);
    EXPECT_EQ(cur->GetTimeStampFrom()->GetTimeStamp(), cont.synth.blocks()[static_cast<std::size_t>(c.block)].from);
  }
  EXPECT_EQ(cont.elec()->GetRawDataOfChannel(buf.data(), 251, 1), 251);
  EXPECT_EQ(cont.elec()->m_pCurrentChunk->GetTimeStampFrom()->GetTimeStamp(), cont.synth.blocks()[1].from);
}

// Buffer sizes: whole frames of all channels between two time stamps.
TEST(RawDataBufferSize, WholeFramesBetweenTwoTimes) {
  struct Case {
    std::uint32_t rate;
    std::uint64_t ns;
    long expected;
  };
  const Case cases[] = {
      {25000, 1000000000, 1500000},
      {25000, 39999, 0},
      {25000, 40000, 60},
      {25000, 0, 0},
      {10000, 100000, 60},
      {10000, 99999, 0},
      {3000, 333000, 60},
      {3000, 332999, 0},
      // Frames stamped 333 us apart: a second at 3 kHz spans 3003 frame periods.
      {3000, 1000000000, 3003 * 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.ns) + " ns");
    SynthOptions o;
    o.sampleRate = c.rate;
    o.totalFrames = 10;
    o.framesPerChunk = 10;
    Opened rec(o);
    const std::uint64_t t0 = rec.synth.sweeps()[0].from;
    CZEVATimeStamp a = stamp(t0 + 5), b = stamp(t0 + 5 + c.ns);
    EXPECT_EQ(rec.elec()->GetRawDataBufferSize(&a, &b), c.expected);
    if (c.ns > 0) {
      EXPECT_EQ(rec.elec()->GetRawDataBufferSize(&b, &a), 0) << "inverted range";
    }
  }
}

// Counts above 4,294,967,295 values are out of range: the size and the copy give 0.
TEST(RawDataBufferSize, CountsBeyondThirtyTwoBitsGiveZero) {
  SynthOptions o;
  o.totalFrames = 2500;
  o.analogChannels = 4;
  Opened rec(o);
  CZEVAStream* a = rec.file->GetStream(rec.synth.analogStream());
  const std::uint64_t t0 = rec.synth.sweeps()[0].from;
  CZEVATimeStamp from = stamp(t0);
  CZEVATimeStamp fits = stamp(t0 + 1073741823ull * 40000);  // 4,294,967,292 values
  CZEVATimeStamp over = stamp(t0 + 1073741824ull * 40000);  // 4,294,967,296 values
  EXPECT_EQ(a->GetRawDataBufferSize(&from, &fits), 4294967292L);
  EXPECT_EQ(a->GetRawDataBufferSize(&from, &over), 0);
  std::vector<short> buf(100, kFill);
  EXPECT_EQ(a->GetRawData(buf.data(), 100, &from, &fits), 100);
  EXPECT_EQ(a->GetRawData(buf.data(), 100, &from, &over), 0);
}

// Every reader gives 0 on a stream of the wrong kind: non-raw streams for all of them,
// triggered recordings for the whole-stream channel readers, continuous ones for the sweep
// readers; a range after the last chunk gives 0 too.
TEST(RawDataKinds, WrongKindsAndRangesGiveZero) {
  SynthOptions o;
  o.totalFrames = 5000;
  o.electrodeChannels = 4;
  for (bool triggered : {false, true}) {
    SCOPED_TRACE(triggered ? "triggered" : "continuous");
    o.triggered = triggered;
    o.sweepFrames = 2500;
    Opened rec(o);
    rec.file->GetSweepCount();
    const auto& sy = rec.synth;
    CZEVATimeStamp a = stamp(sy.sweeps()[0].from), b = stamp(sy.sweeps().back().to);
    std::vector<short> buf(100000, kFill);
    for (int k : {sy.triggerStream(), sy.spikeStream()}) {
      CZEVAStream* s = rec.file->GetStream(k);
      EXPECT_EQ(s->GetRawDataBufferSize(&a, &b), 0);
      EXPECT_EQ(s->GetRawData(buf.data(), 100000, &a, &b), 0);
      EXPECT_EQ(s->GetRawDataOfChannel(buf.data(), 0), 0);
      EXPECT_EQ(s->GetSweepRawData(buf.data(), 100000, 0), 0);
    }
    CZEVAStream* e = rec.elec();
    EXPECT_EQ(e->GetRawDataBufferSizeOfChannel() != 0, !triggered);
    EXPECT_EQ(e->GetRawDataOfChannel(buf.data(), 0) != 0, !triggered);
    EXPECT_EQ(e->GetRawDataOfChannelStartCount(buf.data(), 0, 0, 10) != 0, !triggered);
    EXPECT_EQ(e->GetSweepRawDataBufferSize(0) != 0, triggered);
    EXPECT_EQ(e->GetSweepRawData(buf.data(), 100000, 0) != 0, triggered);
    EXPECT_EQ(e->GetSweepRawData(buf.data(), 100000, 0, 0, 10) != 0, triggered);
    EXPECT_EQ(e->GetSweepRawDataOfChannel(buf.data(), 1000, 0, 1) != 0, triggered);
    EXPECT_EQ(e->GetSweepRawDataOfChannel(buf.data(), 1000, 0, 1, 0, 10) != 0, triggered);
    CZEVATimeStamp late = stamp(sy.sweeps().back().to + 1), later = stamp(sy.sweeps().back().to + 1000000);
    EXPECT_EQ(e->GetRawData(buf.data(), 100000, &late, &later), 0);
    EXPECT_EQ(e->GetRawData(buf.data(), 100000, &b, &a), 0) << "inverted range";
  }
}

// Chunks whose time span and frame count disagree, or whose payload ends inside a frame:
// the readers copy only the whole frames the payload holds and never read past it.
TEST(RawDataDamaged, ReadersStayInsideThePayload) {
  zevatest::TempDir dir;
  zevawriter::Recording rec;
  zevawriter::Stream s;
  s.dataType = "analog";
  s.name = "Electrode Raw Data";
  s.bufferId = "elec0001";
  s.number = 1;
  for (int i = 0; i < 3; ++i) {
    zevawriter::Channel c;
    c.id = c.hwid = static_cast<std::uint32_t>(i);
    c.name = std::to_string(i);
    s.channels.push_back(c);
  }
  rec.addStream(s);
  const std::uint64_t t0 = rec.header.startTime, P = 40000;
  auto frames = [](std::uint64_t first, std::size_t n) {
    return zevawriter::rawFrames(
        3, n, [first](std::size_t ch, std::size_t f) { return zevawriter::sampleValue(0, ch, first + f); });
  };
  // Chunk 0: 10 frames, but its time span claims 20. Chunk 1: 10 frames and one odd byte,
  // its span claims 5. Chunk 2: 10 frames with a matching span.
  rec.addChunk(0, t0, t0 + 20 * P, frames(0, 10));
  zevawriter::Bytes odd = frames(10, 10);
  odd.push_back(0x7f);
  rec.addChunk(0, t0 + 20 * P, t0 + 25 * P, odd);
  rec.addChunk(0, t0 + 25 * P, t0 + 35 * P, frames(20, 10));
  const std::string path = dir.file("damaged.zev");
  ASSERT_TRUE(rec.writeTo(path));
  CZEVAStreamFile file;
  ASSERT_EQ(file.OpenFile(path.c_str()), 0);
  CZEVAStream* e = file.GetStream(0);

  // The whole stream: the 30 frames that exist.
  std::vector<short> buf(200, kFill);
  CZEVATimeStamp a = stamp(t0), b = stamp(t0 + 35 * P);
  ASSERT_EQ(e->GetRawData(buf.data(), 200, &a, &b), 90);
  EXPECT_EQ(head(buf, 90), expectedFrames(0, 3, 0, 30));
  EXPECT_EQ(buf[90], kFill);
  // A range from a time the first chunk does not hold frames for: its tail is empty.
  CZEVATimeStamp c = stamp(t0 + 15 * P), d = stamp(t0 + 22 * P);
  buf.assign(200, kFill);
  ASSERT_EQ(e->GetRawData(buf.data(), 200, &c, &d), 3 * 2);
  EXPECT_EQ(head(buf, 6), expectedFrames(0, 3, 10, 2));
  // One channel, and by sample index across the odd byte.
  buf.assign(200, kFill);
  ASSERT_EQ(e->GetRawDataOfChannel(buf.data(), 2), 30);
  EXPECT_EQ(head(buf, 30), expectedChannel(0, 2, 0, 30));
  buf.assign(200, kFill);
  ASSERT_EQ(e->GetRawDataOfChannelStartCount(buf.data(), 1, 18, 5), 5);
  EXPECT_EQ(head(buf, 5), expectedChannel(0, 1, 18, 5));
}

}  // namespace

// A long stream read in one call, chunk after chunk straight into the buffer: the signal as
// written, a capacity that ends inside a chunk stops there, and a chunk cut short by the end
// of the file (which lost its tail after it was opened) makes the whole call give nothing,
// while a range that ends before that chunk still gives its frames.
TEST(RawDataLong, OneCallOverMegabytes) {
  SynthOptions o;
  o.electrodeChannels = 60;
  o.analogChannels = 0;
  o.withTrigger = false;
  o.withSpikes = false;
  o.totalFrames = 25000 * 3;  // 9 MB of samples in 30 chunks
  Opened rec(o);
  CZEVAStream* s = rec.elec();
  const std::uint64_t E = o.electrodeChannels, N = o.totalFrames;
  const std::uint64_t t0 = rec.file->GetStartTime()->GetTimeStamp();
  const std::uint64_t end = t0 + N * rec.synth.framePeriodNs();
  auto matchesSignal = [&](const std::vector<short>& v, std::uint64_t values) {
    for (std::uint64_t i = 0; i < values; ++i)
      if (v[i] != zevawriter::sampleValue(rec.synth.electrodeStream(), i % E, i / E)) return false;
    return true;
  };

  long n = 0;
  std::vector<short> all = rawData(s, t0, end, static_cast<long>(N * E), &n);
  ASSERT_EQ(n, static_cast<long>(N * E));
  EXPECT_TRUE(matchesSignal(all, N * E));
  EXPECT_EQ(all[N * E], kFill);

  // A capacity inside the 20th chunk.
  const long capacity = static_cast<long>((19 * o.framesPerChunk + 17) * E + 5);
  std::vector<short> part = rawData(s, t0, end, capacity, &n);
  ASSERT_EQ(n, capacity);
  EXPECT_TRUE(matchesSignal(part, static_cast<std::uint64_t>(capacity)));
  EXPECT_EQ(part[static_cast<std::size_t>(capacity)], kFill);

  // The file loses the second half of its last chunk's samples after it was opened.
  const std::vector<sweepstest::ChunkAt> chunks =
      sweepstest::chunkHeaders(rec.path, rec.synth.description().prefixSize());
  std::uint64_t lastElectrodes = 0;
  for (const auto& c : chunks)
    if (c.id == "elec0001") lastElectrodes = c.offset;
  ASSERT_NE(lastElectrodes, 0u);
  std::filesystem::resize_file(std::filesystem::u8path(rec.path), lastElectrodes + 32 + o.framesPerChunk * E);
  rawData(s, t0, end, static_cast<long>(N * E), &n);
  EXPECT_EQ(n, 0);
  const std::uint64_t before = N - o.framesPerChunk;  // the frames of the chunks before it
  std::vector<short> head = rawData(s, t0, t0 + before * rec.synth.framePeriodNs(), static_cast<long>(N * E), &n);
  ASSERT_EQ(n, static_cast<long>(before * E));
  EXPECT_TRUE(matchesSignal(head, before * E));
}
