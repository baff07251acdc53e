// How the chunk cursors read chunk headers: headers at every offset within the blocks the
// walker reads at a time, chunks written after the file was opened, the file position that
// ReadChunkFrom leaves, and a FILE without a descriptor.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "CoreFixtures.h"
#include "stream/ZEVAChunk.h"
#include "stream/ZEVAStream.h"
#include "stream/ZEVAStreamFile.h"
#include "Portable.h"
#include "detail/Platform.h"

using namespace corefix;

namespace {

struct Expected {
  int stream;
  std::uint64_t payloadPos;
  std::uint64_t from;
  zw::Bytes payload;
};

// Three streams whose chunk sizes vary from 0 to about 5 kB in steps that are prime to any
// block size, so that chunk headers start (and are cut) at every kind of offset within the
// blocks a reader fetches.
zw::Recording varied(std::vector<Expected>& expected) {
  zw::Recording r;
  r.header.version = 11;
  r.addStream(stream("analog", "Electrode Raw Data", 1, "elec0001", 2));
  r.addStream(stream("trigger", "Trigger 1", 3, "trig0001", 1));
  r.addStream(stream("spikes", "Spikes 1", 4, "spks0001", 2));
  for (int i = 0; i < 400; ++i) {
    const int s = i % 3;
    const std::size_t n = static_cast<std::size_t>((i * 37 + s * 11) % 5003);
    const std::uint64_t from = kStart + static_cast<std::uint64_t>(i) * kMs;
    expected.push_back({s, 0, from, pattern(n, static_cast<unsigned char>(i))});
    r.addChunk(static_cast<std::size_t>(s), from, from + kMs, expected.back().payload);
  }
  const zw::FileOffsets o = r.offsets();
  for (std::size_t i = 0; i < expected.size(); ++i) expected[i].payloadPos = o.chunks[i] + 32;
  return r;
}

void expectChunk(CZEVAChunk* c, const Expected& e) {
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->m_qwOffset, e.payloadPos);
  EXPECT_EQ(c->GetSize(), e.payload.size());
  EXPECT_EQ(c->GetTimeStampFrom()->GetTimeStamp(), e.from);
  EXPECT_EQ(c->GetTimeStampTo()->GetTimeStamp(), e.from + kMs);
  zw::Bytes got(e.payload.size() + 1);
  EXPECT_EQ(c->ReadData(reinterpret_cast<short*>(got.data())), e.payload.size());
  got.resize(e.payload.size());
  EXPECT_EQ(got, e.payload);
}

TEST(ChunkReads, HeadersAtEveryOffsetAreReadWholeByBothCursors) {
  std::vector<Expected> expected;
  const zw::Recording r = varied(expected);
  zevatest::TempDir dir;
  CZEVAStreamFile f;
  ASSERT_EQ(openBytes(f, dir, r.build()), 0);

  std::size_t k = 0;
  for (CZEVAChunk* c = f.GetFirstChunk(); c; ++k) {
    ASSERT_LT(k, expected.size());
    expectChunk(c, expected[k]);
    CZEVAChunk* next = f.GetNextChunk(c);
    if (!next) delete c;
    c = next;
  }
  EXPECT_EQ(k, expected.size());

  for (int s = 0; s < 3; ++s) {
    SCOPED_TRACE("stream " + std::to_string(s));
    std::vector<const Expected*> mine;
    for (const Expected& e : expected)
      if (e.stream == s) mine.push_back(&e);
    std::size_t j = 0;
    for (CZEVAChunk* c = f.GetStream(s)->GetFirstChunk(); c; ++j) {
      ASSERT_LT(j, mine.size());
      expectChunk(c, *mine[j]);
      CZEVAChunk* next = f.GetStream(s)->GetNextChunk(c);
      if (!next) delete c;
      c = next;
    }
    EXPECT_EQ(j, mine.size());
  }
}

// A file is opened while it holds two chunks of the stream; a third chunk written afterwards
// is found by a walk that reaches it.
TEST(ChunkReads, ChunksWrittenAfterOpeningAreFound) {
  zw::Recording r = twoStreams(11);
  for (int i = 0; i < 3; ++i)
    r.addChunk(0, kStart + i * 100 * kMs, kStart + (i + 1) * 100 * kMs,
               pattern(600 + 100 * i, static_cast<unsigned char>(i)));
  const zw::Bytes whole = r.build();
  const std::uint64_t cut = r.offsets().chunks[2];
  zevatest::TempDir dir;
  const std::string path = dir.write("growing.zev", zw::Bytes(whole.begin(), whole.begin() + static_cast<long>(cut)));

  CZEVAStreamFile f;
  ASSERT_EQ(f.OpenFile(path.c_str()), 0);
  CZEVAStream* s = f.GetStream(0);
  CZEVAChunk* c = s->GetFirstChunk();
  ASSERT_NE(c, nullptr);
  CZEVAChunk* second = s->GetNextChunk(c);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(s->GetNextChunk(second), nullptr);  // the end, for now

  CZEVAChunk* fileLast = f.GetNextChunk(f.GetFirstChunk());
  ASSERT_NE(fileLast, nullptr);
  EXPECT_EQ(f.GetNextChunk(fileLast), nullptr);

  FILE* out = std::fopen(path.c_str(), "ab");
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(std::fwrite(whole.data() + cut, 1, whole.size() - cut, out), whole.size() - cut);
  std::fclose(out);

  for (CZEVAChunk* third : {s->GetNextChunk(second), f.GetNextChunk(fileLast)}) {
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->m_qwOffset, cut + 32);
    EXPECT_EQ(third->GetSize(), 800u);
    EXPECT_EQ(third->GetTimeStampFrom()->GetTimeStamp(), kStart + 200 * kMs);
    delete third;
  }
}

// ReadChunkFrom reads at the current position and leaves the file at the payload, for the
// file's cursor, a stream's cursor (which skips other streams' chunks first) and for a FILE
// that has no descriptor.
TEST(ChunkReads, ReadChunkFromLeavesTheFileAtThePayload) {
  std::vector<Expected> expected;
  const zw::Recording r = varied(expected);
  const zw::Bytes bytes = r.build();
  zevatest::TempDir dir;
  CZEVAStreamFile f;
  ASSERT_EQ(openBytes(f, dir, bytes), 0);
  FILE* fp = f.GetFilePointer();

  ASSERT_TRUE(zeva::platform::seekTo(fp, expected[5].payloadPos - 32));
  CZEVAChunk* c = f.ReadChunkFrom(fp);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(zeva::platform::tellPos(fp), expected[5].payloadPos);
  expectChunk(c, expected[5]);
  delete c;

  // Chunk 5 belongs to stream 2: stream 0 skips it and delivers chunk 6.
  ASSERT_EQ(expected[6].stream, 0);
  ASSERT_TRUE(zeva::platform::seekTo(fp, expected[5].payloadPos - 32));
  c = f.GetStream(0)->ReadChunkFrom(fp);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(zeva::platform::tellPos(fp), expected[6].payloadPos);
  expectChunk(c, expected[6]);
  delete c;

  // The same through a FILE without a descriptor: stream 1 skips chunks 5 and 6.
  zw::Bytes copy = bytes;
  FILE* mem = zevatest::memoryStream(copy.data(), copy.size());
  ASSERT_NE(mem, nullptr);
  ASSERT_TRUE(zeva::platform::seekTo(mem, expected[5].payloadPos - 32));
  c = f.GetStream(1)->ReadChunkFrom(mem);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->m_qwOffset, expected[7].payloadPos);
  EXPECT_EQ(zeva::platform::tellPos(mem), expected[7].payloadPos);
  EXPECT_EQ(c->GetSize(), expected[7].payload.size());
  delete c;
  std::fclose(mem);
}

}  // namespace
