// The frame reader: the time rule, frames by index against the writer's signal, agreement
// with GetRawData on the time ranges front ends ask for, the chunk table (kept, extended on
// a growing file, handed over as plain data) and I/O errors told from the end of the data.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#if defined(_WIN32)
#include <io.h>
#define ZEVA_NULL_DEVICE "NUL"
#else
#include <unistd.h>
#define ZEVA_NULL_DEVICE "/dev/null"
#endif

#include "../sweeps/SweepSupport.h"
#include "Recording.h"
#include "stream/FrameReader.h"

using sweepstest::Opened;
using sweepstest::stamp;
using zeva::FrameReader;
using zeva::ReadStatus;
using zevawriter::SynthOptions;

namespace {

SynthOptions small(std::uint32_t rate = 25000, bool triggered = false) {
  SynthOptions o;
  o.sampleRate = rate;
  o.electrodeChannels = 6;
  o.analogChannels = 3;
  o.framesPerChunk = 250;
  o.totalFrames = 250 * 12;
  o.triggered = triggered;
  o.sweepFrames = 750;  // four sweeps of three chunks
  o.gapNs = 70000000;
  return o;
}

// The writer's values of frames [first, first + count) of the given slots (all when empty).
std::vector<std::int16_t> expected(std::size_t stream, std::size_t channels, const std::vector<int>& slots,
                                   std::uint64_t first, std::uint64_t count) {
  std::vector<std::int16_t> v;
  for (std::uint64_t f = first; f < first + count; ++f) {
    if (slots.empty())
      for (std::size_t c = 0; c < channels; ++c) v.push_back(zevawriter::sampleValue(stream, c, f));
    else
      for (int c : slots) v.push_back(zevawriter::sampleValue(stream, static_cast<std::size_t>(c), f));
  }
  return v;
}

zeva::ReadResult readInto(FrameReader& r, std::uint64_t first, std::uint64_t count, const std::vector<int>& slots,
                          std::vector<std::int16_t>& out) {
  const std::size_t width = slots.empty() ? r.channelCount() : slots.size();
  out.assign(static_cast<std::size_t>(count * width), 0x5a5a);
  const zeva::ReadResult res =
      slots.empty() ? r.read(first, count, out.data()) : r.read(first, count, slots, out.data());
  out.resize(static_cast<std::size_t>(res.frames * width));
  return res;
}

TEST(FrameReaderTimeRule, WholeMicrosecondPeriodAndRatesAboveOneMegahertz) {
  struct Case {
    std::uint64_t msps, dt, frames;
  };
  const Case cases[] = {
      {25000000, 40000, 1},
      {25000000, 39999, 0},
      {25000000, 1000000000, 25000},
      {3000000, 1000000000, 3003},  // 333 us, not 333.3
      {2500500, 399000, 1},
      {2500500, 1000000000, 2506},  // 2500.5 Hz: 399 us
      {10000000, 100000, 1},
      {0, 1000000000, 0},
      // Above 1 MHz: samples per second x dt / 1e9, also where that product has no 64-bit form.
      {2500000000u, 1000000000, 2500000},
      {2500000000u, UINT64_MAX, 46116860184273879ull},
      {4294967295u, UINT64_MAX, 79228157054028091ull},
      {1000000001, UINT64_MAX, 18446744073709551ull},
      {UINT64_MAX, UINT64_MAX, UINT64_MAX},  // saturates
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.msps) + " mHz, " + std::to_string(c.dt) + " ns");
    EXPECT_EQ(FrameReader::framesIn(c.msps, c.dt), c.frames);
  }
  EXPECT_EQ(FrameReader::periodNs(25000000), 40000u);
  EXPECT_EQ(FrameReader::periodNs(3000000), 333000u);
  EXPECT_EQ(FrameReader::periodNs(2000000000u), 0u);

  // durationOf is the least time that holds n frames.
  for (std::uint64_t msps : {25000000ull, 3000000ull, 2500500ull, 2000000000ull, 3333333333ull}) {
    for (std::uint64_t n : {1ull, 7ull, 2500ull, 123456789ull}) {
      SCOPED_TRACE(std::to_string(msps) + " / " + std::to_string(n));
      const std::uint64_t d = FrameReader::durationOf(msps, n);
      EXPECT_EQ(FrameReader::framesIn(msps, d), n);
      EXPECT_LT(FrameReader::framesIn(msps, d - 1), n);
    }
  }
}

// Frames by index, all channels or chosen slots in the caller's order, across chunks and up
// to and past the end of the stream.
TEST(FrameReader, ReadsFramesOfChosenChannels) {
  Opened rec(small());
  const std::size_t E = 6;
  const std::size_t es = static_cast<std::size_t>(rec.synth.electrodeStream());
  const std::uint64_t total = rec.synth.options().totalFrames;
  FrameReader r(*rec.elec());
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.channelCount(), E);
  EXPECT_EQ(r.frameCount(), total);

  struct Case {
    const char* what;
    std::uint64_t first, count;
    std::vector<int> slots;
    std::uint64_t frames;
    ReadStatus status;
  };
  const Case cases[] = {
      {"inside a chunk", 10, 20, {}, 20, ReadStatus::Ok},
      {"across five chunks", 240, 1020, {}, 1020, ReadStatus::Ok},
      {"one slot across chunks", 249, 502, {4}, 502, ReadStatus::Ok},
      {"slots reordered, repeated", 245, 300, {5, 0, 5, 2}, 300, ReadStatus::Ok},
      {"up to the last frame", total - 30, 30, {1, 3}, 30, ReadStatus::Ok},
      {"past the end", total - 30, 100, {}, 30, ReadStatus::End},
      {"one slot past the end", total - 30, 100, {2}, 30, ReadStatus::End},
      {"from the end", total, 1, {}, 0, ReadStatus::End},
      {"nothing", 17, 0, {}, 0, ReadStatus::Ok},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::int16_t> got;
    const zeva::ReadResult res = readInto(r, c.first, c.count, c.slots, got);
    EXPECT_EQ(res.frames, c.frames);
    EXPECT_EQ(res.status, c.status);
    EXPECT_EQ(got, expected(es, E, c.slots, c.first, c.frames));
  }
  // No slot at all stores nothing but still tells whether the frames exist.
  const int none = 0;
  EXPECT_EQ(r.read(total - 5, 10, &none, 0, nullptr).status, ReadStatus::End);
  EXPECT_EQ(r.read(total - 5, 5, &none, 0, nullptr).frames, 5u);
}

struct Rate {
  std::uint32_t sampleRate;
  std::uint32_t msps;  // the stream's rate as stored; 0: the sample rate's
};

class FrameReaderByRate : public testing::TestWithParam<Rate> {};

std::string rateName(const testing::TestParamInfo<Rate>& i) {
  return std::to_string(i.param.sampleRate) + "Hz" + (i.param.msps ? "_stored_" + std::to_string(i.param.msps) : "");
}

// range() and read() give exactly what GetRawData stores for the same times, on continuous
// and triggered recordings, also where the stored rate does not match the chunks' time spans
// (2500.5 Hz, above 1 MHz); frameAt() is where those ranges start, and timeOf() inverts it.
TEST_P(FrameReaderByRate, AgreesWithGetRawData) {
  for (bool triggered : {false, true}) {
    SCOPED_TRACE(triggered ? "triggered" : "continuous");
    SynthOptions o = small(GetParam().sampleRate, triggered);
    zevawriter::Synth synth(o);
    if (GetParam().msps)
      synth.description().streams[static_cast<std::size_t>(synth.electrodeStream())].millisamplesPerSecond =
          GetParam().msps;
    zevatest::TempDir dir;
    const std::string path = dir.file("rec.zev");
    ASSERT_TRUE(synth.writeTo(path));
    CZEVAStreamFile file, other;
    ASSERT_EQ(file.OpenFile(path.c_str()), 0);
    ASSERT_EQ(other.OpenFile(path.c_str()), 0);
    CZEVAStream* s = file.GetStream(synth.electrodeStream());
    FrameReader r(*other.GetStream(synth.electrodeStream()));
    const std::size_t E = r.channelCount();
    const std::uint64_t P = synth.framePeriodNs(), T0 = synth.sweeps().front().from, T1 = synth.sweeps().back().to;

    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    for (std::uint64_t k = 0; k < 40; ++k) {
      const std::uint64_t a = T0 + (T1 - T0) / 41 * k + (k % 3) * P / 3 + k * 7919;
      ranges.push_back({a, a + (k % 5 + 1) * 107 * P + (k % 4) * P / 2});
    }
    ranges.push_back({T0, T1});
    ranges.push_back({T0 - 5 * P, T0 + 3 * P});
    ranges.push_back({T1 - 3 * P, T1 + 100 * P});
    ranges.push_back({T1, T1 + P});
    for (const auto& [from, to] : ranges) {
      SCOPED_TRACE(std::to_string(from - T0) + " .. " + std::to_string(to - T0));
      CZEVATimeStamp a = stamp(from), b = stamp(to);
      std::vector<short> lib(static_cast<std::size_t>((to - from) / 1000 * E + 64 * E));
      const long n = s->GetRawData(lib.data(), static_cast<long>(lib.size()), &a, &b);
      lib.resize(static_cast<std::size_t>(n));

      const zeva::FrameRange fr = r.range(from, to);
      EXPECT_EQ(fr.count * E, static_cast<std::uint64_t>(n));
      if (fr.count) {
        EXPECT_EQ(r.frameAt(from), fr.first);
      }
      std::vector<std::int16_t> got;
      EXPECT_TRUE(readInto(r, fr.first, fr.count, {}, got).ok());
      EXPECT_EQ(std::vector<short>(got.begin(), got.end()), lib);
    }

    const std::uint64_t total = r.frameCount();
    for (std::uint64_t f = 0; f < total; f += 97) {
      std::uint64_t t = 0;
      ASSERT_TRUE(r.timeOf(f, t)) << f;
      EXPECT_EQ(r.frameAt(t), f) << f;
    }
    std::uint64_t t = 12345;
    EXPECT_FALSE(r.timeOf(total, t));
    EXPECT_EQ(t, 12345u);
    EXPECT_EQ(r.frameAt(T1), total);
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, FrameReaderByRate,
                         testing::Values(Rate{25000, 0}, Rate{10000, 0}, Rate{3000, 0}, Rate{2500, 2500500},
                                         Rate{25000, 2000000000u}),
                         rateName);

// Overwrites the 8-byte ids of every data chunk of a file: a walk of the file finds none.
void garbleChunkIDs(const std::string& path, const std::vector<std::uint64_t>& chunks) {
  FILE* f = std::fopen(path.c_str(), "r+b");
  ASSERT_NE(f, nullptr);
  for (std::uint64_t at : chunks) {
    ASSERT_EQ(fseeko(f, static_cast<off_t>(at), SEEK_SET), 0);
    ASSERT_EQ(std::fwrite("xxxxxxxx", 1, 8, f), 8u);
  }
  std::fclose(f);
}

// The table is walked once and shared: after windows have been read, chunk headers that
// change on the disk do not change later reads of any reader of the stream, nor GetRawData.
TEST(FrameReaderTable, IsWalkedOnceAndShared) {
  Opened rec(small());
  const std::size_t E = 6, es = static_cast<std::size_t>(rec.synth.electrodeStream());
  CZEVAStream* s = rec.elec();
  {
    FrameReader first(*s);
    ASSERT_EQ(first.frameCount(), 3000u);
  }
  garbleChunkIDs(rec.path, rec.synth.recording().offsets().chunks);
  FrameReader again(*s);
  EXPECT_EQ(again.frameCount(), 3000u);
  std::vector<std::int16_t> got;
  EXPECT_TRUE(readInto(again, 2900, 100, {}, got).ok());
  EXPECT_EQ(got, expected(es, E, {}, 2900, 100));
  for (std::uint64_t f = 0; f < 3000; f += 600) {
    CZEVATimeStamp a = stamp(rec.synth.frameTime(f)),
                   b = stamp(rec.synth.frameTime(f) + 600 * rec.synth.framePeriodNs());
    std::vector<short> buf(600 * E);
    ASSERT_EQ(s->GetRawData(buf.data(), static_cast<long>(buf.size()), &a, &b), static_cast<long>(600 * E)) << f;
    EXPECT_EQ(std::vector<std::int16_t>(buf.begin(), buf.end()), expected(es, E, {}, f, 600));
  }
  // A fresh open walks the file as it now is.
  rec.open();
  EXPECT_EQ(FrameReader(*rec.elec()).frameCount(), 0u);
}

// A file that grows while it is open: the table goes on from where its walk stopped, keeping
// what it had (the ids of the first chunks are overwritten before it goes on).
TEST(FrameReaderTable, IsExtendedWhenTheFileGrows) {
  zevawriter::Synth synth(small());
  const zevawriter::Recording whole = synth.recording();
  const zevawriter::Bytes bytes = whole.build();
  const std::vector<std::uint64_t>& chunks = whole.offsets().chunks;
  const std::uint64_t cut = chunks[chunks.size() / 2] + 40;  // inside a chunk's payload
  zevatest::TempDir dir;
  const std::string path =
      dir.write("growing.zev", zevawriter::Bytes(bytes.begin(), bytes.begin() + static_cast<long>(cut)));
  CZEVAStreamFile file;
  ASSERT_EQ(file.OpenFile(path.c_str()), 0);
  CZEVAStream* s = file.GetStream(synth.electrodeStream());
  FrameReader r(*s);
  const std::uint64_t before = r.frameCount();
  EXPECT_GT(before, 0u);
  EXPECT_LT(before, 3000u);
  std::vector<std::int16_t> got;
  EXPECT_EQ(readInto(r, before - 10, 20, {}, got).status, ReadStatus::End);

  garbleChunkIDs(path, std::vector<std::uint64_t>(chunks.begin(), chunks.begin() + 4));
  FILE* out = std::fopen(path.c_str(), "ab");
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(std::fwrite(bytes.data() + cut, 1, bytes.size() - cut, out), bytes.size() - cut);
  std::fclose(out);

  EXPECT_EQ(r.frameCount(), 3000u);
  EXPECT_TRUE(readInto(r, before - 10, 20, {3}, got).ok());
  EXPECT_EQ(got, expected(static_cast<std::size_t>(synth.electrodeStream()), 6, {3}, before - 10, 20));
  EXPECT_EQ(s->GetRawDataBufferSizeOfChannel(), 3000);
}

// A table handed over as plain data serves a reader on another opening of the recording
// without a walk: here that opening's chunk headers are unreadable, its payloads intact.
TEST(FrameReaderTable, SnapshotServesAnotherOpening) {
  Opened rec(small());
  const std::vector<zeva::FrameChunk> table = FrameReader(*rec.elec()).chunks();
  ASSERT_EQ(table.size(), 12u);
  EXPECT_EQ(table[3].firstFrame, 750u);
  EXPECT_EQ(table[3].frames, 250u);
  EXPECT_EQ(table[3].payloadSize, 250u * 6 * 2);

  garbleChunkIDs(rec.path, rec.synth.recording().offsets().chunks);
  CZEVAStreamFile again;
  ASSERT_EQ(again.OpenFile(rec.path.c_str()), 0);
  CZEVAStream* s = again.GetStream(rec.synth.electrodeStream());
  EXPECT_EQ(FrameReader(*s).frameCount(), 0u);
  ASSERT_TRUE(FrameReader::tableFits(*s, table));
  FrameReader r(*s, table);
  EXPECT_EQ(r.frameCount(), 3000u);
  std::vector<std::int16_t> got;
  EXPECT_TRUE(readInto(r, 100, 2000, {1, 0}, got).ok());
  EXPECT_EQ(got, expected(static_cast<std::size_t>(rec.synth.electrodeStream()), 6, {1, 0}, 100, 2000));
}

// A table handed over must list the chunks as a walk does; one that does not is told before
// a reader is made from it.
TEST(FrameReaderTable, TablesThatDoNotFitAreTold) {
  Opened rec(small());
  CZEVAStream* s = rec.elec();
  const std::vector<zeva::FrameChunk> table = FrameReader(*s).chunks();
  struct Case {
    const char* what;
    void (*change)(std::vector<zeva::FrameChunk>&);
  };
  const Case cases[] = {
      {"a first frame off by one", [](std::vector<zeva::FrameChunk>& t) { ++t[5].firstFrame; }},
      {"frames the payload does not hold", [](std::vector<zeva::FrameChunk>& t) { t[5].frames += 1; }},
      {"payloads out of order", [](std::vector<zeva::FrameChunk>& t) { std::swap(t[4].payloadPos, t[5].payloadPos); }},
      {"overlapping payloads", [](std::vector<zeva::FrameChunk>& t) { t[5].payloadPos = t[4].payloadPos + 8; }},
      {"a payload past 63-bit positions",
       [](std::vector<zeva::FrameChunk>& t) { t.back().payloadPos = UINT64_MAX - 8; }},
  };
  EXPECT_TRUE(FrameReader::tableFits(*s, table));
  EXPECT_TRUE(FrameReader::tableFits(*s, {}));
  for (const Case& c : cases) {
    std::vector<zeva::FrameChunk> t = table;
    c.change(t);
    EXPECT_FALSE(FrameReader::tableFits(*s, t)) << c.what;
  }
  // Another stream's channel count makes other frames of the same payloads.
  EXPECT_FALSE(FrameReader::tableFits(*rec.file->GetStream(rec.synth.analogStream()), table));
}

// A payload that the table names but the file no longer holds is an error, not the end of
// the data; the frames of the chunks before it are stored and counted.
TEST(FrameReader, TellsAFailedReadFromTheEnd) {
  Opened rec(small());
  FrameReader r(*rec.elec());
  ASSERT_EQ(r.frameCount(), 3000u);
  const std::vector<zeva::FrameChunk> table = r.chunks();
  std::filesystem::resize_file(std::filesystem::u8path(rec.path), table[10].payloadPos + 100);

  for (const std::vector<int>& slots : {std::vector<int>{}, std::vector<int>{2}}) {
    std::vector<std::int16_t> got;
    zeva::ReadResult res = readInto(r, 2400, 300, slots, got);
    EXPECT_EQ(res.status, ReadStatus::Error);
    EXPECT_EQ(res.frames, 100u);  // chunk 9's last 100 frames
    EXPECT_EQ(got, expected(static_cast<std::size_t>(rec.synth.electrodeStream()), 6, slots, 2400, 100));
    res = readInto(r, 2200, 300, slots, got);
    EXPECT_TRUE(res.ok());
  }
}

// The file's descriptor made unreadable while it lives: every read of it fails (EBADF).
class Unreadable {
 public:
  explicit Unreadable(FILE* f) : m_fd(fileno(f)), m_saved(dup(m_fd)), m_writeOnly(open(ZEVA_NULL_DEVICE, O_WRONLY)) {
    EXPECT_GE(m_saved, 0);
    EXPECT_GE(m_writeOnly, 0);
    EXPECT_NE(dup2(m_writeOnly, m_fd), -1);  // the new descriptor, or 0 (Windows)
  }
  ~Unreadable() {
    EXPECT_NE(dup2(m_saved, m_fd), -1);
    close(m_saved);
    close(m_writeOnly);
  }
  Unreadable(const Unreadable&) = delete;
  Unreadable& operator=(const Unreadable&) = delete;

 private:
  int m_fd, m_saved, m_writeOnly;
};

// A walk of the chunk headers that fails on a read is an error too, not the end of the
// stream; once the file reads again, the next call walks on from where it stopped.
TEST(FrameReader, AWalkThatFailsIsAnErrorAndIsTriedAgain) {
  Opened rec(small());
  const std::size_t es = static_cast<std::size_t>(rec.synth.electrodeStream());
  FrameReader r(*rec.elec());
  std::vector<std::int16_t> got;
  ASSERT_TRUE(readInto(r, 0, 10, {}, got).ok());  // walks the first chunks only

  zeva::ReadResult res;
  {
    Unreadable cut(rec.file->GetFilePointer());
    res = readInto(r, 2900, 50, {1}, got);
    EXPECT_EQ(res.status, ReadStatus::Error);
    EXPECT_EQ(res.frames, 0u);
    EXPECT_TRUE(r.walkFailed());
    EXPECT_NE(rec.file->GetIOError(), 0);
  }
  res = readInto(r, 2900, 50, {1}, got);
  EXPECT_TRUE(res.ok());
  EXPECT_FALSE(r.walkFailed());
  EXPECT_EQ(got, expected(es, 6, {1}, 2900, 50));
  EXPECT_EQ(readInto(r, 2990, 50, {}, got).status, ReadStatus::End);
}

// A stream class of the caller's that delivers every other chunk of the file's stream: its
// GetNextChunk skips one chunk of the stream it copies. Chunk records handed back to it are
// deleted only when it returns the next one.
class EveryOtherChunk : public CZEVAStream {
 public:
  EveryOtherChunk(CZEVAStreamFile* file, const CZEVAStream& of) : CZEVAStream(file) {
    m_pStrmHdr = new STRMHDR(*of.m_pStrmHdr);
    m_pStrmFmt = new STRMFMT(*of.m_pStrmFmt);
    std::memcpy(m_szChunkID, of.m_szChunkID, sizeof m_szChunkID);
  }
  CZEVAChunk* GetNextChunk(CZEVAChunk* pPrev) override {
    CZEVAChunk* probe = new CZEVAChunk();
    probe->m_qwOffset = pPrev->m_qwOffset;
    probe->m_qwSize = pPrev->m_qwSize;
    CZEVAChunk* skipped = CZEVAStream::GetNextChunk(probe);
    if (!skipped) {
      delete probe;
      return nullptr;
    }
    CZEVAChunk* next = CZEVAStream::GetNextChunk(skipped);
    if (!next) {
      delete skipped;
      return nullptr;
    }
    delete pPrev;
    return next;
  }
};

// The raw readers of a derived stream read the chunks its own cursor delivers: chunks 0, 2,
// 4, ... of the twelve, frame after frame without the skipped ones.
TEST(FrameReaderTable, ADerivedStreamIsReadThroughItsOwnCursor) {
  Opened rec(small());
  const std::size_t E = 6, es = static_cast<std::size_t>(rec.synth.electrodeStream());
  const std::vector<zeva::FrameChunk> all = FrameReader(*rec.elec()).chunks();
  ASSERT_EQ(all.size(), 12u);
  EveryOtherChunk s(rec.file.get(), *rec.elec());

  // The recorded frames of the delivered chunks, in order.
  std::vector<std::uint64_t> frames;
  for (std::size_t i = 0; i < all.size(); i += 2)
    for (std::uint64_t f = 0; f < all[i].frames; ++f) frames.push_back(all[i].firstFrame + f);
  auto values = [&](const std::vector<int>& slots, std::size_t from, std::size_t n) {
    std::vector<std::int16_t> v;
    for (std::size_t k = from; k < from + n; ++k) {
      const std::vector<std::int16_t> one = expected(es, E, slots, frames[k], 1);
      v.insert(v.end(), one.begin(), one.end());
    }
    return v;
  };

  FrameReader r(s);
  const std::vector<zeva::FrameChunk> got = r.chunks();
  ASSERT_EQ(got.size(), 6u);
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].payloadPos, all[2 * i].payloadPos) << i;
    EXPECT_EQ(got[i].from, all[2 * i].from) << i;
  }
  EXPECT_FALSE(r.walkFailed());
  std::vector<std::int16_t> buf;
  ASSERT_TRUE(readInto(r, 200, 400, {3}, buf).ok());
  EXPECT_EQ(buf, values({3}, 200, 400));

  EXPECT_EQ(s.GetRawDataBufferSizeOfChannel(), 1500);
  for (int ch : {0, 5}) {
    std::vector<short> one(1500 + 10, 0x5a5a);
    ASSERT_EQ(s.GetRawDataOfChannel(one.data(), static_cast<long>(one.size()), ch), 1500) << ch;
    one.resize(1500);
    EXPECT_EQ(std::vector<std::int16_t>(one.begin(), one.end()), values({ch}, 0, 1500)) << ch;
  }
  // From the start of chunk 2 to the end of chunk 5: chunks 2 and 4.
  CZEVATimeStamp a = stamp(all[2].from), b = stamp(all[5].to);
  std::vector<short> range(12 * 250 * E, 0x5a5a);
  ASSERT_EQ(s.GetRawData(range.data(), static_cast<long>(range.size()), &a, &b), static_cast<long>(500 * E));
  range.resize(500 * E);
  EXPECT_EQ(std::vector<std::int16_t>(range.begin(), range.end()), values({}, 250, 500));
  // A walk through the cursor that ends on a failed read is an error, not the end of the
  // data, also when the file already keeps an earlier error; the next call walks on.
  EveryOtherChunk again(rec.file.get(), *rec.elec());
  FrameReader r2(again);
  ASSERT_TRUE(readInto(r2, 0, 10, {}, buf).ok());
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    {
      Unreadable cut(rec.file->GetFilePointer());
      EXPECT_EQ(readInto(r2, 1400, 50, {1}, buf).status, ReadStatus::Error);
      EXPECT_TRUE(r2.walkFailed());
    }
    EXPECT_NE(rec.file->GetIOError(), 0);
  }
  ASSERT_TRUE(readInto(r2, 1400, 50, {1}, buf).ok());
  EXPECT_FALSE(r2.walkFailed());
  EXPECT_EQ(buf, values({1}, 1400, 50));
  EXPECT_EQ(readInto(r2, 1490, 50, {}, buf).status, ReadStatus::End);

  // A time inside a skipped chunk moves to the next delivered one.
  CZEVATimeStamp inSkipped = stamp(all[3].from + 1);
  ASSERT_TRUE(s.MoveToChunk(&inSkipped));
  EXPECT_EQ(s.m_pCurrentChunk->m_qwOffset, all[4].payloadPos);
}

// The channel rule of every front end: names first (also names that are numbers), slots as
// "#n", and an error naming the channels for anything else.
TEST(SelectChannels, NamesFirstSlotsWrittenWithAHash) {
  namespace zw = zevawriter;
  zw::Recording rec;
  zw::Stream st = zw::makeStream("analog", "Electrode Raw Data", "elec0001", 1, 7);
  const char* names[] = {"12", "13", "47", "#4", "dup", "dup", "ref"};
  for (std::size_t i = 0; i < 7; ++i) st.channels[i].name = names[i];
  rec.addStream(st);
  rec.addChunk(0, zw::kDefaultStartTime, zw::kDefaultStartTime + 1000000, zw::Bytes(14 * 4, 0));
  zevatest::TempDir dir;
  CZEVAStreamFile file;
  ASSERT_EQ(file.OpenFile(dir.write("names.zev", rec.build()).c_str()), 0);
  CZEVAStream* s = file.GetStream(0);

  struct Case {
    std::vector<std::string> items;
    std::vector<int> slots;  // empty: an error
    const char* message;     // part of the error
  };
  const Case cases[] = {
      {{"47"}, {2}, ""},
      {{"13", "12"}, {1, 0}, ""},
      {{"#1", "ref", "#01", "#1"}, {1, 6, 1, 1}, ""},
      {{}, {}, ""},
      {{"5"}, {}, "channel \"5\" is no channel name of the stream (a slot is written #0 to #6)"},
      {{"#7"}, {}, "channel \"#7\" is no slot of the stream"},
      {{"#99999999999999999999"}, {}, "is no slot of the stream"},
      {{"#4"}, {}, "channel \"#4\" is the name of the channel in slot #3 and also slot #4"},
      {{"12", "dup"}, {}, "channel \"dup\" names 2 channels (#4, #5)"},
      {{"#"}, {}, "is no channel name"},
      {{""}, {}, "channel \"\" is no channel name"},
      {{"12 "}, {}, "is no channel name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.items.empty() ? "(none)" : c.items.back());
    std::vector<int> slots{99};
    std::string error = "old";
    const bool ok = zeva::selectChannels(*s, c.items, slots, error);
    EXPECT_EQ(slots, c.slots);
    if (*c.message) {
      EXPECT_FALSE(ok);
      EXPECT_NE(error.find(c.message), std::string::npos) << error;
      EXPECT_NE(error.find("the channels are: 12, 13, 47, #4, dup, dup, ref"), std::string::npos) << error;
    } else {
      EXPECT_TRUE(ok);
      EXPECT_EQ(error, "");
    }
  }
}

}  // namespace
