// Walks over data areas that a damaged or crafted file can hold: chunks that carry nothing
// but their times, size fields that are too small, too large or wrap around, and records of
// no size or of a size that lies. Every walk ends, delivers the chunks before the damage and
// no chunk after it.
#include <gtest/gtest.h>

#include "../../fuzz/Exercise.h"
#include "../../fuzz/SeedRecordings.h"
#include "TempDir.h"

namespace {

namespace zw = zevawriter;
using zevaseeds::Bytes;

constexpr std::uint64_t t0 = zw::kDefaultStartTime;
constexpr std::uint64_t kStep = 2000000;  // 2 ms: 50 frames at 25 kHz

Bytes frames(std::size_t channels, std::size_t n) {
  return zw::rawFrames(channels, n, [](std::size_t c, std::size_t f) { return static_cast<std::int16_t>(c + 3 * f); });
}

// A chunk header with any size field, and `body` bytes after it.
Bytes chunkHeader(const std::string& id, std::uint64_t size, std::uint64_t from, const Bytes& body = {}) {
  zw::ByteWriter w;
  w.id8(id).u64(size).u64(from).u64(from + kStep).append(body);
  return w.bytes();
}

zw::Recording oneStream(std::size_t channels) {
  zw::Recording r;
  r.header.electrodeChannels = r.header.totalChannels = static_cast<std::int16_t>(channels);
  r.addStream(zw::makeStream("analog", "Electrode Raw Data", "elec0001", 1, channels));
  return r;
}

struct Walked {
  long fileChunks = 0, streamChunks = 0, events = 0;
};

Walked walk(const zevatest::TempDir& dir, const zw::Recording& r) {
  Walked w;
  CZEVAStreamFile f;
  EXPECT_EQ(f.OpenFile(dir.write("walk.zev", r.build()).c_str()), 0);
  if (!f.GetStream(0)) return w;
  const long limit = 100000;
  CZEVAChunk* c = f.GetFirstChunk();
  while (c && w.fileChunks < limit) {
    ++w.fileChunks;
    CZEVAChunk* n = f.GetNextChunk(c);
    if (!n) break;
    c = n;
  }
  delete c;
  CZEVAStream* s = f.GetStream(0);
  c = s->GetFirstChunk();
  while (c && w.streamChunks < limit) {
    ++w.streamChunks;
    CZEVAChunk* n = s->GetNextChunk(c);
    if (!n) break;
    c = n;
  }
  delete c;
  CZEVAEvent* e = s->GetFirstEvent();
  if (e) {
    do ++w.events;
    while (w.events < limit && e->Next());
  }
  delete e;
  return w;
}

// Chunks of size 16 hold only their times: every walk steps over them, and the events go on
// in the chunk after them.
TEST(Walks, ChunksOfSizeSixteen) {
  zevatest::TempDir dir;
  zw::Recording r = oneStream(2);
  r.addChunk(0, t0, t0 + kStep, frames(2, 50));
  for (int k = 1; k <= 600; ++k) r.addChunk(0, t0 + k * kStep, t0 + (k + 1) * kStep, Bytes());
  r.addChunk(0, t0 + 601 * kStep, t0 + 602 * kStep, frames(2, 50));
  const Walked w = walk(dir, r);
  EXPECT_EQ(w.fileChunks, 602);
  EXPECT_EQ(w.streamChunks, 602);
  EXPECT_EQ(w.events, 100);
}

// A size field below 16, beyond the end of the file, or so large that the position after
// the chunk wraps around (back onto this chunk or an earlier one) ends every walk at that
// chunk; the chunk before it is still delivered.
TEST(Walks, SizeFieldsThatEndTheWalk) {
  const struct {
    const char* what;
    std::uint64_t size;
  } cases[] = {
      {"zero", 0},
      {"eight", 8},
      {"fifteen", 15},
      {"one past the end", 16 + 100 + 1},
      {"far past the end", 1ull << 40},
      {"largest", UINT64_MAX},
      {"wraps onto itself", 0ull - 16},
      {"wraps onto the chunk before", 0ull - 16 - 132},
      {"top bit", 1ull << 63},
  };
  zevatest::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    zw::Recording r = oneStream(2);
    r.addChunk(0, t0, t0 + kStep, frames(2, 25));  // 100 bytes of payload
    r.addRawBytes(chunkHeader("elec0001", c.size, t0 + kStep, Bytes(100, 0)));
    const Walked w = walk(dir, r);
    EXPECT_EQ(w.fileChunks, 1);
    EXPECT_EQ(w.streamChunks, 1);
    EXPECT_EQ(w.events, 25);
  }
}

// The same damage in a chunk of another stream: the per-stream cursor skips the other
// stream's chunks by their size fields, and stops at the damaged one.
TEST(Walks, DamagedChunkOfAnotherStream) {
  zevatest::TempDir dir;
  for (std::uint64_t size : {0ull, 15ull, 0xffffffffffffffffull, 0ull - 16}) {
    SCOPED_TRACE(size);
    zw::Recording r = oneStream(2);
    r.addStream(zw::makeStream("analog", "Analog Raw Data", "anlg0001", 2, 1));
    r.addChunk(0, t0, t0 + kStep, frames(2, 25));
    r.addChunk(1, t0, t0 + kStep, frames(1, 25));
    r.addRawBytes(chunkHeader("anlg0001", size, t0 + kStep, Bytes(64, 0)));
    r.addChunk(0, t0 + kStep, t0 + 2 * kStep, frames(2, 25));
    const Walked w = walk(dir, r);
    EXPECT_EQ(w.fileChunks, 2);
    EXPECT_EQ(w.streamChunks, 1);
    EXPECT_EQ(w.events, 25);
  }
}

// Records that take no bytes, or claim more than the chunk holds, end their chunk's
// records instead of repeating or reading past the payload.
TEST(Walks, RecordsOfNoSizeOrALyingSize) {
  zevatest::TempDir dir;
  {
    SCOPED_TRACE("raw stream of no channels: frames of no bytes");
    zw::Recording r;
    r.header.electrodeChannels = r.header.totalChannels = 0;
    zw::Stream s = zw::makeStream("analog", "Electrode Raw Data", "elec0001", 1, 0);
    r.addStream(s);
    r.addChunk(0, t0, t0 + kStep, Bytes(100, 1));
    r.addChunk(0, t0 + kStep, t0 + 2 * kStep, Bytes(100, 2));
    zevaexercise::Outcome out;
    EXPECT_EQ(zevaexercise::exerciseFile(dir.write("nochannels.zev", r.build()), dir.path() + "/", &out), 0);
    EXPECT_FALSE(out.unboundedWalk);
    EXPECT_EQ(out.events, 0);
  }
  const struct {
    const char* what;
    std::int32_t sampleCount;
    long events;
  } spikes[] = {
      {"no samples", 0, 3},       // a record of its fixed fields only
      {"negative count", -1, 1},  // cannot shrink the record: ends the chunk
      {"count past the chunk", 1000, 1},
      {"largest count", INT32_MAX, 1},
  };
  for (const auto& c : spikes) {
    SCOPED_TRACE(c.what);
    zw::Recording r;
    r.header.electrodeChannels = r.header.totalChannels = 2;
    zw::Stream s = zw::makeStream("spikes", "Spikes 1", "spks0001", 1, 2);
    s.headerVersion = 8;
    r.addStream(s);
    zw::SpikeRecord good;
    good.time = t0 + 100;
    good.samples = {1, 2, 3, 4};
    zw::SpikeRecord odd;
    odd.time = t0 + 200;
    odd.sampleCount = c.sampleCount;
    if (c.sampleCount == 0) odd.samples.clear();
    r.addChunk(0, t0, t0 + kStep, zw::spikePayload({good, odd, good}, 8));
    zevaexercise::Outcome out;
    EXPECT_EQ(zevaexercise::exerciseFile(dir.write("spikes.zev", r.build()), std::string(), &out), 0);
    EXPECT_FALSE(out.unboundedWalk);
    CZEVAStreamFile f;
    ASSERT_EQ(f.OpenFile(dir.file("spikes.zev").c_str()), 0);
    CZEVAEvent* e = f.GetStream(0)->GetFirstEvent();
    long n = 0;
    if (e) {
      do ++n;
      while (n < 100 && e->Next());
    }
    delete e;
    EXPECT_EQ(n, c.events);
  }
}

}  // namespace
