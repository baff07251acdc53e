// Chunk cursors: the file-level walk over every data chunk, the per-stream walk that skips
// other streams' chunks, positioning by time (with and without the in-file index), damaged
// size fields, and the start-time repair of old files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CoreFixtures.h"
#include "IndexBlocks.h"
#include "stream/ZEVAChunk.h"
#include "stream/ZEVAStream.h"
#include "stream/ZEVAStreamFile.h"

using namespace corefix;

namespace {

// Together these give 20 chunks. In file order the chunk of stream s in block b has index b *
// kStreams + s, which the tests use to find offsets.
constexpr int kStreams = 4;
constexpr int kBlocks = 5;

// Blocks are 100 ms long without gaps: block 3 starts at kStart + 300 ms. b may equal kBlocks,
// which gives the end of the last block.
std::uint64_t blockFrom(int b) { return kStart + static_cast<std::uint64_t>(b) * 100 * kMs; }
// Lengths overlap between streams, so the second argument of pattern tells them apart: stream 0 in
// block 4 and stream 1 in block 0 both have 8 bytes, but use 40 and 1. Some lengths are odd.
zw::Bytes payloadOf(int stream, int block) {
  return pattern(static_cast<std::size_t>(4 * (stream + 1) + block), static_cast<unsigned char>(10 * block + stream));
}

// Four streams whose chunks interleave block by block: stream s has one chunk per block,
// from blockFrom(b) to blockFrom(b + 1), with a payload that tells stream and block apart.
zw::Recording interleaved(int version = 11) {
  zw::Recording r;
  r.header.version = static_cast<std::int16_t>(version);
  r.addStream(stream("analog", "Electrode Raw Data", 1, "elec0001", 2));
  r.addStream(stream("analog", "Analog Raw Data", 2, "anlg0001", 2));
  r.addStream(stream("trigger", "Trigger 1", 3, "trig0001", 1));
  r.addStream(stream("spikes", "Spikes 1", 4, "spks0001", 2));
  // Blocks must be the outer loop. It puts the chunks in time order and makes every stream's walk
  // pass over three foreign chunks between two of its own.
  for (int b = 0; b < kBlocks; ++b)
    for (int s = 0; s < kStreams; ++s) r.addChunk(s, blockFrom(b), blockFrom(b + 1), payloadOf(s, b));
  return r;
}

zw::Bytes readPayload(CZEVAChunk* c) {
  // The spare byte keeps the buffer non-empty for a chunk without payload; it is dropped again
  // before the comparison.
  zw::Bytes out(c->GetSize() + 1);
  EXPECT_EQ(c->ReadData(reinterpret_cast<short*>(out.data())), c->GetSize());
  out.resize(c->GetSize());
  return out;
}

// Walks one stream and returns the from times of its chunks; checks each chunk's payload.
std::vector<std::uint64_t> walkStream(CZEVAStream* s, int index) {
  std::vector<std::uint64_t> froms;
  CZEVAChunk* c = s->GetFirstChunk();
  while (c) {
    EXPECT_EQ(c->m_pStream, s);
    // The number of chunks seen so far is the block expected next, so a skipped or repeated chunk
    // already fails on its payload.
    const int block = static_cast<int>(froms.size());
    EXPECT_EQ(readPayload(c), payloadOf(index, block));
    froms.push_back(c->GetTimeStampFrom()->GetTimeStamp());
    // Hands c over: once a following chunk is returned, c must not be used or deleted any more.
    // Only when the result is null does it remain with the caller, so everything needed from c is
    // read before this call.
    CZEVAChunk* next = s->GetNextChunk(c);
    if (!next) {
      // The last chunk stays with the caller, intact.
      EXPECT_EQ(c->GetTimeStampTo()->GetTimeStamp(), blockFrom(block + 1));
      delete c;
    }
    c = next;
  }
  return froms;
}

std::vector<std::uint64_t> allBlocks() {
  std::vector<std::uint64_t> v;
  for (int b = 0; b < kBlocks; ++b) v.push_back(blockFrom(b));
  return v;
}

TEST(StreamChunks, EachStreamDeliversExactlyItsChunksInFileOrder) {
  // Walks the same content under an old and a newer file version.
  for (int version : {3, 11}) {
    SCOPED_TRACE("version " + std::to_string(version));
    zevatest::TempDir dir;
    CZEVAStreamFile f;
    ASSERT_EQ(openBytes(f, dir, interleaved(version).build()), 0);
    for (int s = 0; s < kStreams; ++s) EXPECT_EQ(walkStream(f.GetStream(s), s), allBlocks()) << "stream " << s;
  }
}

TEST(StreamChunks, ChunkIDsMatchWithoutRegardToCase) {
  zevatest::TempDir dir;
  zw::Recording r = interleaved();
  // Adds a sixth block for stream 0 under the upper-case form of its ID. The stream's walk has to
  // include it, so the expected list grows by one.
  r.addChunkWithId("ELEC0001", blockFrom(kBlocks), blockFrom(kBlocks + 1), payloadOf(0, kBlocks));
  CZEVAStreamFile f;
  ASSERT_EQ(openBytes(f, dir, r.build()), 0);
  std::vector<std::uint64_t> expected = allBlocks();
  expected.push_back(blockFrom(kBlocks));
  EXPECT_EQ(walkStream(f.GetStream(0), 0), expected);
  EXPECT_EQ(f.GetStreamIndexForStreamID("ELEC0001"), -1);  // the file-level lookup is exact
}

TEST(StreamChunks, StreamWithoutChunksAndStreamWithoutOwner) {
  zevatest::TempDir dir;
  zw::Recording r = interleaved();
  r.addStream(stream("average", "Average 1", 5, "mean0001", 1));
  CZEVAStreamFile f;
  ASSERT_EQ(openBytes(f, dir, r.build()), 0);
  EXPECT_EQ(f.GetStream(4)->GetFirstChunk(), nullptr);
  CZEVATimeStamp t;
  EXPECT_EQ(f.GetStream(4)->GetChunkNextTo(&t), nullptr);
  EXPECT_FALSE(f.GetStream(4)->MoveToChunk(&t));
  // A stream with a null owner has no file to read from; it has to answer with null instead of
  // following the pointer.
  CZEVAStream orphan(nullptr);
  EXPECT_EQ(orphan.GetFirstChunk(), nullptr);
}

TEST(FileChunks, WalkReturnsEveryChunkAndStopsAtTheIndex) {
  zevatest::TempDir dir;
  zw::Recording r = interleaved();
  // Index chunks after the data; the header does not flag them, so they are only a boundary.
  r.appendTail(zw::indexBlocks("rec.zev", kStreams, {}, {}).bytes(), true);
  CZEVAStreamFile f;
  ASSERT_EQ(openBytes(f, dir, r.build()), 0);
  // Confirms that the index chunks were not loaded, so the walk has to recognise them on its own.
  ASSERT_EQ(f.GetWithIndex(), 0);
  std::size_t n = 0;
  CZEVAChunk* c = f.GetFirstChunk();
  CZEVAChunk* last = nullptr;
  while (c) {
    // Splits the running number into block and stream: n = 6 is block 1, stream 2.
    const int block = static_cast<int>(n / kStreams), s = static_cast<int>(n % kStreams);
    // The file-level cursor does not assign chunks to streams; walkStream checks the opposite for
    // the stream cursor.
    EXPECT_EQ(c->m_pStream, nullptr);
    EXPECT_EQ(std::string(c->m_szID, 8), r.chunkIdOf(static_cast<std::size_t>(s)));
    EXPECT_EQ(c->GetTimeStampFrom()->GetTimeStamp(), blockFrom(block));
    EXPECT_EQ(c->GetTimeStampFrom()->GetStart(), kStart);
    EXPECT_EQ(c->GetTimeStampTo()->GetStart(), kStart);
    // The offset is that of the payload. Before it lie the ID, the size field and the two times, 8
    // bytes each.
    EXPECT_EQ(c->m_qwOffset, r.offsets().chunks[n] + 32);
    EXPECT_EQ(readPayload(c), payloadOf(s, block));
    ++n;
    // Has to be noted before the next call, which returns null at the end and leaves this chunk to
    // the caller.
    last = c;
    c = f.GetNextChunk(c);
  }
  EXPECT_EQ(n, static_cast<std::size_t>(kStreams * kBlocks));
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->GetTimeStampTo()->GetTimeStamp(), blockFrom(kBlocks));  // still ours to delete
  delete last;
  // After a complete walk no chunk may remain queued in the file object.
  EXPECT_TRUE(f.m_PendingChunks.empty());
}

TEST(FileChunks, WithoutIndexTheWalkRunsToTheEndOfTheFile) {
  zevatest::TempDir dir;
  CZEVAStreamFile f;
  ASSERT_EQ(openBytes(f, dir, interleaved(2).build()), 0);
  int n = 0;
  // The next chunk is fetched before c is given up, and c is deleted only at the end of the walk,
  // since the call takes over the others.
  for (CZEVAChunk* c = f.GetFirstChunk(); c; ++n) {
    CZEVAChunk* next = f.GetNextChunk(c);
    if (!next) delete c;
    c = next;
  }
  EXPECT_EQ(n, kStreams * kBlocks);
}

// A data chunk whose size field is below 16 or runs past the end of the file ends both walks.
TEST(DamagedChunks, BadSizeFieldsEndTheWalk) {
  struct Case {
    const char* what;
    std::uint64_t size;
  };
  // The size field counts the two times as well as the payload, so 16 is its smallest valid value
  // and 15 just misses it. The largest value would wrap around when added to an offset.
  for (const Case& bad :
       {Case{"size 0", 0}, Case{"size 15", 15}, Case{"past the end", 1u << 30}, Case{"huge", ~0ULL}}) {
    SCOPED_TRACE(bad.what);
    zevatest::TempDir dir;
    zw::Recording r = interleaved();
    zw::Bytes b = r.build();
    // Chunk 9 in file order; the 8 bytes added skip its ID and lead to the size field, which the
    // loop below overwrites with the lowest byte first.
    const std::uint64_t at = r.offsets().chunks[2 * kStreams + 1] + 8;  // stream 1, block 2
    for (int i = 0; i < 8; ++i) b[at + i] = static_cast<unsigned char>(bad.size >> (8 * i));
    CZEVAStreamFile f;
    // The damage does not keep the file from opening; it shows only when a cursor reaches the
    // chunk.
    ASSERT_EQ(openBytes(f, dir, b), 0);
    int n = 0;
    for (CZEVAChunk* c = f.GetFirstChunk(); c; ++n) {
      CZEVAChunk* next = f.GetNextChunk(c);
      if (!next) delete c;
      c = next;
    }
    // Blocks 0 and 1 with four chunks each, and stream 0's chunk of block 2.
    EXPECT_EQ(n, 2 * kStreams + 1);
    // Stream 1 stops at its damaged chunk; stream 3 cannot skip over it.
    EXPECT_EQ(walkStream(f.GetStream(1), 1).size(), 2u);
    EXPECT_EQ(walkStream(f.GetStream(3), 3).size(), 2u);
    // Stream 0's chunk of block 2 lies before the damage.
    EXPECT_EQ(walkStream(f.GetStream(0), 0).size(), 3u);
  }
}

// ---- positioning by time ----

TEST(ChunkNextTo, FirstChunkEndingAfterTheTime) {
  zevatest::TempDir dir;
  CZEVAStreamFile f;
  ASSERT_EQ(openBytes(f, dir, interleaved().build()), 0);
  CZEVAStream* s = f.GetStream(2);
  struct Case {
    std::uint64_t t;
    long expectedBlock;  // -1: none
  };
  // The rule is the first chunk whose "to" time is greater than t. With blocks of 100 ms, one unit
  // before kStart + 100 ms still gives block 0, and kStart + 100 ms itself gives block 1. Times
  // before the recording give the first chunk, times from its end on give none.
  const Case cases[] = {{0, 0},
                        {kStart - 1, 0},
                        {blockFrom(0), 0},
                        {blockFrom(1) - 1, 0},
                        {blockFrom(1), 1},  // equal to a "to" time: the following chunk
                        {blockFrom(3) + 5, 3},
                        {blockFrom(kBlocks) - 1, kBlocks - 1},
                        {blockFrom(kBlocks), -1},
                        {~0ULL, -1}};
  for (const Case& c : cases) {
    CZEVATimeStamp t;
    t.SetTimeStamp(c.t);
    CZEVAChunk* chunk = s->GetChunkNextTo(&t);
    if (c.expectedBlock < 0) {
      EXPECT_EQ(chunk, nullptr) << c.t;
    } else {
      ASSERT_NE(chunk, nullptr) << c.t;
      EXPECT_EQ(chunk->GetTimeStampFrom()->GetTimeStamp(), blockFrom(static_cast<int>(c.expectedBlock))) << c.t;
      EXPECT_EQ(chunk->m_pStream, s);
      // Unlike the chunk held by MoveToChunk, this one belongs to the caller.
      delete chunk;
    }
  }
}

TEST(ChunkNextTo, StartsAtTheIndexEntryBeforeTheTime) {
  zevatest::TempDir dir;
  zw::Recording r = interleaved();
  r.header.withIndex = 1;
  // Taken before the index is appended, so the entries can name the positions of data chunks
  // already added.
  const zw::FileOffsets o = r.offsets();
  // Entries at blocks 2 and 3 only: a search for an earlier time starts at block 2.
  std::vector<zw::IndexEntry> entries = {{blockFrom(2), o.chunks[2 * kStreams]},
                                         {blockFrom(3), o.chunks[3 * kStreams]}};
  r.appendTail(zw::indexBlocks("rec.zev", kStreams, entries, {{blockFrom(0), blockFrom(kBlocks)}}).bytes(), true);
  CZEVAStreamFile f;
  ASSERT_EQ(openBytes(f, dir, r.build()), 0);
  // The index passed the check made on opening; otherwise the search would start at the first
  // chunk and the test would show nothing.
  ASSERT_EQ(f.GetWithIndex(), 1);
  ASSERT_EQ(f.GetIndex()->m_Items.size(), 2u);
  CZEVAStream* s = f.GetStream(1);
  struct Case {
    std::uint64_t t;
    int expectedBlock;
  };
  // For kStart no entry lies before the time, so the search begins at the first entry and returns
  // block 2, although block 0 also ends later. For a time inside block 4 it begins at the entry
  // for block 3 and walks on.
  for (const Case& c :
       {Case{kStart, 2}, Case{blockFrom(1) + 1, 2}, Case{blockFrom(3) + 1, 3}, Case{blockFrom(4) + 1, 4}}) {
    CZEVATimeStamp t;
    t.SetTimeStamp(c.t);
    CZEVAChunk* chunk = s->GetChunkNextTo(&t);
    ASSERT_NE(chunk, nullptr) << c.t;
    EXPECT_EQ(chunk->GetTimeStampFrom()->GetTimeStamp(), blockFrom(c.expectedBlock)) << c.t;
    delete chunk;
  }
}

// The entry taken is the one just before the first later entry: an index whose middle entry
// points further than its time says shows which entry the search started from.
TEST(ChunkNextTo, TakesTheEntryJustBeforeTheFirstLaterOne) {
  zevatest::TempDir dir;
  zw::Recording r = interleaved();
  r.header.withIndex = 1;
  const zw::FileOffsets o = r.offsets();
  std::vector<zw::IndexEntry> entries = {
      {blockFrom(0), o.chunks[0]}, {blockFrom(1), o.chunks[3 * kStreams]}, {blockFrom(4), o.chunks[4 * kStreams]}};
  r.appendTail(zw::indexBlocks("rec.zev", kStreams, entries, {}).bytes(), true);
  CZEVAStreamFile f;
  ASSERT_EQ(openBytes(f, dir, r.build()), 0);
  ASSERT_EQ(f.GetIndex()->m_Items.size(), 3u);
  struct Case {
    std::uint64_t t;
    int expectedBlock;
  };
  // A time equal to an entry takes that entry: the middle one leads to block 3, where an honest
  // index would give block 1. Just after kStart the first entry gives block 0, and from block 4
  // on, with no later entry, the last one is used.
  for (const Case& c : {Case{kStart + 1, 0}, Case{blockFrom(1), 3}, Case{blockFrom(1) + 1, 3}, Case{blockFrom(4), 4},
                        Case{blockFrom(4) + 1, 4}}) {
    CZEVATimeStamp t;
    t.SetTimeStamp(c.t);
    CZEVAChunk* chunk = f.GetStream(2)->GetChunkNextTo(&t);
    ASSERT_NE(chunk, nullptr) << c.t;
    EXPECT_EQ(chunk->GetTimeStampFrom()->GetTimeStamp(), blockFrom(c.expectedBlock)) << c.t;
    delete chunk;
  }
}

TEST(ChunkNextTo, StaleIndexIsDroppedAndTheWalkStartsAtTheFirstChunk) {
  zevatest::TempDir dir;
  zw::Recording r = interleaved();
  r.header.withIndex = 1;
  // The last entry names a chunk whose from time differs: the index does not fit the file.
  std::vector<zw::IndexEntry> entries = {{blockFrom(2) + 1, r.offsets().chunks[2 * kStreams]}};
  r.appendTail(zw::indexBlocks("rec.zev", kStreams, entries, {}).bytes(), true);
  CZEVAStreamFile f;
  ASSERT_EQ(openBytes(f, dir, r.build()), 0);
  EXPECT_EQ(f.GetWithIndex(), 0);
  EXPECT_TRUE(f.GetIndex()->m_Items.empty());
  CZEVATimeStamp t;
  t.SetTimeStamp(kStart);
  CZEVAChunk* chunk = f.GetStream(1)->GetChunkNextTo(&t);
  ASSERT_NE(chunk, nullptr);
  // Had the index been kept, its only entry would have led to block 2.
  EXPECT_EQ(chunk->GetTimeStampFrom()->GetTimeStamp(), blockFrom(0));
  delete chunk;
}

TEST(MoveToChunk, FollowsTheTimeAcrossGapsAndRestartsForEarlierTimes) {
  zevatest::TempDir dir;
  zw::Recording r = twoStreams(11);
  // Leaves a gap from 200 to 500 ms, so a time inside it must lead to the chunk that starts at
  // 500.
  const std::uint64_t spans[][2] = {{0, 100}, {100, 200}, {500, 600}};
  for (const auto& sp : spans) {
    r.addChunk(1, kStart + sp[0] * kMs, kStart + sp[1] * kMs, {});
    r.addChunk(0, kStart + sp[0] * kMs, kStart + sp[1] * kMs, pattern(6));
  }
  CZEVAStreamFile f;
  ASSERT_EQ(openBytes(f, dir, r.build()), 0);
  CZEVAStream* s = f.GetStream(0);
  struct Case {
    std::uint64_t ms;
    bool found;
    std::uint64_t fromMs;
  };
  // The order matters, because the stream keeps its current chunk between calls. 50 after 300
  // forces a restart from the beginning, 599 moves forward again, 600 finds nothing and clears the
  // current chunk, and 150 must still work from that empty state.
  const Case cases[] = {{300, true, 500}, {50, true, 0},   {100, true, 100},
                        {599, true, 500}, {600, false, 0}, {150, true, 100}};
  for (const Case& c : cases) {
    CZEVATimeStamp t;
    t.SetTimeStamp(kStart + c.ms * kMs);
    EXPECT_EQ(s->MoveToChunk(&t), c.found) << c.ms;
    if (c.found) {
      ASSERT_NE(s->m_pCurrentChunk, nullptr);
      // The chunk stays with the stream and must not be deleted here.
      EXPECT_EQ(s->m_pCurrentChunk->GetTimeStampFrom()->GetTimeStamp(), kStart + c.fromMs * kMs) << c.ms;
    } else {
      EXPECT_EQ(s->m_pCurrentChunk, nullptr);
    }
  }
}

// ---- the chunk record ----

TEST(Chunk, TimeHalvesSizeAndPayload) {
  zevatest::TempDir dir;
  zw::Recording r = twoStreams(11);
  // Every half of the two times is different, so swapped halves or swapped times cannot pass.
  const std::uint64_t from = 0x123456789ABCDEF0ULL, to = 0xFEDCBA9876543210ULL;
  r.addChunk(0, from, to, pattern(7));  // odd payload length
  r.addChunk(0, to, to, {});
  CZEVAStreamFile f;
  ASSERT_EQ(openBytes(f, dir, r.build()), 0);
  CZEVAChunk* c = f.GetStream(0)->GetFirstChunk();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->GetFromLow(), 0x9ABCDEF0u);
  EXPECT_EQ(c->GetFromHi(), 0x12345678u);
  EXPECT_EQ(c->GetToLow(), 0x76543210u);
  EXPECT_EQ(c->GetToHigh(), 0xFEDCBA98u);
  EXPECT_EQ((static_cast<std::uint64_t>(c->GetFromHi()) << 32) | c->GetFromLow(), from);
  EXPECT_EQ(c->GetSize(), 7u);
  EXPECT_EQ(readPayload(c), pattern(7));
  // Takes over c, which is why only the second chunk is deleted below. A chunk without payload is
  // delivered like any other and does not end the walk.
  CZEVAChunk* empty = f.GetStream(0)->GetNextChunk(c);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->GetSize(), 0u);
  delete empty;

  CZEVAChunk fresh;
  EXPECT_EQ(fresh.GetTimeStampFrom()->GetTimeStamp(), 0u);
  EXPECT_EQ(fresh.m_pStream, nullptr);
  EXPECT_EQ(fresh.m_pData, nullptr);
}

// ---- start-time repair of old files ----

TEST(StartTimeRepair, FirstChunkMovesALateStartBackInOldFiles) {
  for (int version : {1, 2, 3}) {
    for (bool fileCursor : {false, true}) {
      SCOPED_TRACE("version " + std::to_string(version) + (fileCursor ? " file cursor" : " stream cursor"));
      zevatest::TempDir dir;
      zw::Recording r = twoStreams(version);
      r.header.startPressed = kStart + 2000 * kMs;  // versions up to 2 start at start pressed
      r.header.startTime = kStart + 2000 * kMs;
      r.addChunk(0, kStart, kStart + 100 * kMs, pattern(6));
      r.addChunk(1, kStart - 500 * kMs, kStart, {});  // earlier, but read later
      CZEVAStreamFile f;
      ASSERT_EQ(openBytes(f, dir, r.build()), 0);
      // Opening alone repairs nothing; the late start is still in place until a chunk is read.
      ASSERT_EQ(f.GetStartTime()->GetTimeStamp(), kStart + 2000 * kMs);
      ASSERT_EQ(f.GetSecond(), 2);
      CZEVAChunk* c = fileCursor ? f.GetFirstChunk() : f.GetStream(0)->GetFirstChunk();
      ASSERT_NE(c, nullptr);
      // Up to version 2 the start moves back by the 2 seconds to the first chunk's from time;
      // version 3 keeps what its header says.
      const bool repaired = version <= 2;
      const std::uint64_t start = repaired ? kStart : kStart + 2000 * kMs;
      EXPECT_EQ(f.GetStartTime()->GetTimeStamp(), start);
      EXPECT_EQ(f.GetZEVHDR()->qwStartTime, start);
      EXPECT_EQ(f.GetSecond(), repaired ? 0 : 2);
      // All three times count from the same start, so the repair has to reach each of them and not
      // just the start time itself.
      for (CZEVATimeStamp* t : {f.GetTimeStampStartPressed(), f.GetStartTime(), f.GetStopTime()})
        EXPECT_EQ(t->GetStart(), start);
      EXPECT_EQ(c->GetTimeStampFrom()->GetStart(), start);
      // Without the repair the chunk lies 2 seconds before the start, so its second is negative.
      EXPECT_EQ(c->GetTimeStampFrom()->GetSecondFromStart(), repaired ? 0 : -2);
      delete c;

      // Only the first chunk read after opening repairs, even when the walk starts again.
      CZEVAChunk* other = f.GetStream(1)->GetFirstChunk();
      ASSERT_NE(other, nullptr);
      EXPECT_EQ(f.GetStartTime()->GetTimeStamp(), start);
      delete other;
      c = f.GetFirstChunk();
      EXPECT_EQ(f.GetStartTime()->GetTimeStamp(), start);
      delete c;
    }
  }
}

}  // namespace
