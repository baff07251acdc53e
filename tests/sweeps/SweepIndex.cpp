// Index generation, the separate index file and the sweep queries of a data file.
#include <gtest/gtest.h>

#include <filesystem>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "IndexBlocks.h"
#include "Recording.h"
#include "Records.h"
#include "SweepSupport.h"

using sweepstest::ChunkAt;
using sweepstest::chunkHeaders;
using sweepstest::expectedSweeps;
using sweepstest::Opened;
using sweepstest::readIndexFile;
using sweepstest::Sweep;
using sweepstest::sweepsOf;
using zevawriter::SynthOptions;

namespace {

// The first chunk of every block of a synthetic recording (each block holds one chunk per
// stream, in stream order).
std::vector<ChunkAt> blockHeads(const Opened& rec) {
  std::vector<ChunkAt> all = chunkHeaders(rec.path, rec.synth.description().prefixSize());
  const std::size_t perBlock = rec.synth.description().streams.size();
  std::vector<ChunkAt> heads;
  for (std::size_t i = 0; i < all.size(); i += perBlock) heads.push_back(all[i]);
  return heads;
}

// A continuous recording is one sweep from the first to the last chunk time. With blocks of
// about 320,000 bytes (60 electrodes) the step after the one that passes 250,000 bytes
// beyond the last entry gives the next entry: every second block, at its first chunk.
TEST(GenerateIndex, ContinuousRecordingOneSweepAndEntriesEverySecondBlock) {
  SynthOptions o;
  o.totalFrames = 2500 * 20;
  Opened rec(o);
  CZEVAStreamFile& f = *rec.file;
  EXPECT_EQ(f.GetSweepStartTimeAt(0), nullptr) << "no sweeps before GetSweepCount";

  ASSERT_EQ(f.GetSweepCount(), 1);
  EXPECT_EQ(sweepsOf(f, 1), expectedSweeps(rec.synth));
  EXPECT_EQ(f.GetStopTime()->GetTimeStamp(), rec.synth.sweeps()[0].to);

  std::vector<ChunkAt> heads = blockHeads(rec);
  ASSERT_EQ(heads.size(), 20u);
  CMIndex1* index = f.GetIndex();
  ASSERT_EQ(index->m_Items.size(), 10u);
  for (std::size_t i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(index->m_Items[i].m_qwPosition, heads[2 * i].offset);
    EXPECT_EQ(index->m_Items[i].m_qwTime, heads[2 * i].from);
  }
}

// Ten sweeps of a triggered recording separated by gaps in every stream; smaller blocks put
// the entries several blocks apart, each at the first chunk of a block, each more than
// 250,000 bytes after the previous one and no further than needed.
TEST(GenerateIndex, TriggeredRecordingOfTenSweeps) {
  SynthOptions o;
  o.electrodeChannels = 6;
  o.analogChannels = 3;
  o.triggered = true;
  o.sweepFrames = 5000;
  o.totalFrames = 50000;
  o.gapNs = 123456789;
  Opened rec(o);
  CZEVAStreamFile& f = *rec.file;
  ASSERT_EQ(f.GetSweepCount(), 10);
  const std::vector<Sweep> sweeps = sweepsOf(f, 10);
  EXPECT_EQ(sweeps, expectedSweeps(rec.synth));
  EXPECT_EQ(sweeps[9].start, rec.synth.blocks()[18].from) << "first chunk after the ninth gap";
  EXPECT_EQ(sweeps[9].end, rec.synth.blocks().back().to) << "last chunk of the reference stream";
  EXPECT_EQ(f.GetStopTime()->GetTimeStamp(), sweeps[9].end);

  std::vector<ChunkAt> heads = blockHeads(rec);
  const std::uint64_t blockBytes = heads[1].offset - heads[0].offset;
  ASSERT_LT(blockBytes, 125000u);
  CMIndex1* index = f.GetIndex();
  ASSERT_GE(index->m_Items.size(), 3u);
  EXPECT_EQ(index->m_Items[0].m_qwPosition, heads[0].offset);
  for (std::size_t i = 0; i < index->m_Items.size(); ++i) {
    SCOPED_TRACE(i);
    const CMIndex1Item& it = index->m_Items[i];
    bool atHead = false;
    for (const ChunkAt& h : heads) atHead = atHead || (h.offset == it.m_qwPosition && h.from == it.m_qwTime);
    EXPECT_TRUE(atHead) << "entry at the first chunk of a block";
    if (i > 0) {
      const std::uint64_t step = it.m_qwPosition - index->m_Items[i - 1].m_qwPosition;
      EXPECT_GT(step, 250000u - blockBytes);
      EXPECT_LE(step, 250000u + 2 * blockBytes);
    }
  }
}

// A file without data chunks: no entries, empty sweep lists, 0 sweeps, the stop time becomes
// the start time, and no index file is written.
TEST(GenerateIndex, FileWithoutDataChunks) {
  SynthOptions o;
  o.totalFrames = 0;
  Opened rec(o);
  rec.useIndexFolder();
  CZEVAStreamFile& f = *rec.file;
  f.GetStopTime()->SetTimeStamp(f.GetStartTime()->GetTimeStamp() + 5000);
  EXPECT_EQ(f.GetSweepCount(), 0);
  EXPECT_EQ(f.GetStopTime()->GetTimeStamp(), f.GetStartTime()->GetTimeStamp());
  CMIndex1* index = f.GetIndex();
  EXPECT_EQ(index->HasIndexes(), 0);
  ASSERT_TRUE(index->m_pSweepStarts && index->m_pSweepEnds);
  EXPECT_TRUE(index->m_pSweepStarts->empty());
  EXPECT_EQ(f.GetSweepStartTimeAt(0), nullptr);
  EXPECT_EQ(f.GetSweepRawStartTimeAt(0), 0u);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(rec.indexFile())));
}

// Sweeps are counted on the highest-index stream that has chunks, over all of its chunks,
// even when a stream before it has fewer chunks.
TEST(GenerateIndex, SweepsComeFromTheReferenceStream) {
  struct Case {
    const char* what;
    std::vector<std::vector<int>> blocks;  // per stream: the time slots (of 100 ms) of its chunks
    long sweeps;
  };
  const Case cases[] = {
      {"gaps only in a lower stream", {{0, 1, 3, 4}, {0, 1, 2, 3, 4}}, 1},
      {"gaps in the reference stream", {{0, 1, 2, 3, 4}, {0, 2, 4}}, 3},
      {"a lower stream ends early", {{0, 1}, {0, 1, 3, 4, 6, 7}}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zevatest::TempDir dir;
    zevawriter::Recording r;
    const char* ids[] = {"elec0001", "anlg0001"};
    for (int k = 0; k < 2; ++k) {
      zevawriter::Stream s;
      s.dataType = "analog";
      s.name = k == 0 ? "Electrode Raw Data" : "Analog Raw Data";
      s.bufferId = ids[k];
      s.number = static_cast<std::int16_t>(k + 1);
      s.channels.resize(2);
      r.addStream(s);
    }
    zevawriter::Stream spikes;
    spikes.dataType = "spikes";
    spikes.name = "Spikes 1";
    spikes.bufferId = "spks0001";
    spikes.number = 3;
    r.addStream(spikes);  // no chunks: not the reference stream
    const std::uint64_t t0 = r.header.startTime, slot = 100000000;
    for (int t = 0; t < 8; ++t)
      for (int k = 0; k < 2; ++k)
        for (int b : c.blocks[static_cast<std::size_t>(k)])
          if (b == t)
            r.addChunk(static_cast<std::size_t>(k), t0 + t * slot, t0 + (t + 1) * slot, zevawriter::Bytes(8, 1));
    const std::string path = dir.file("ref.zev");
    ASSERT_TRUE(r.writeTo(path));
    CZEVAStreamFile f;
    ASSERT_EQ(f.OpenFile(path.c_str()), 0);
    ASSERT_EQ(f.GetSweepCount(), c.sweeps);
    const std::vector<int>& ref = c.blocks[1];
    std::vector<Sweep> got = sweepsOf(f, c.sweeps);
    EXPECT_EQ(got.front().start, t0 + ref.front() * slot);
    EXPECT_EQ(got.back().end, t0 + (ref.back() + 1) * slot);
  }
}

// Buffer ids shorter than 8 characters name chunks whose ids are padded with blanks, in any
// case: the stream's cursor, the index pass and the frame reader all take them as the
// stream's, so the sweeps, the index entries and the samples are found.
TEST(GenerateIndex, ShortBufferIdsNameTheirChunks) {
  zevatest::TempDir dir;
  zevawriter::Recording r;
  for (int k = 0; k < 2; ++k) {
    zevawriter::Stream s = zevawriter::makeStream("analog", k == 0 ? "Electrode Raw Data" : "Analog Raw Data",
                                                  k == 0 ? "el1" : "AnA", static_cast<std::int16_t>(k + 1), 2);
    r.addStream(s);
  }
  const std::uint64_t t0 = r.header.startTime, slot = 100000000;
  for (int t : {0, 1, 3, 4, 5}) {  // two sweeps: a gap after the second block
    r.addChunkWithId("EL1", t0 + t * slot, t0 + (t + 1) * slot, zevawriter::Bytes(4000, static_cast<unsigned char>(t)));
    r.addChunkWithId("ana", t0 + t * slot, t0 + (t + 1) * slot, zevawriter::Bytes(4000, 1));
  }
  CZEVAStreamFile f;
  ASSERT_EQ(f.OpenFile(dir.write("short.zev", r.build()).c_str()), 0);
  for (long k = 0; k < 2; ++k) {
    CZEVAChunk* c = f.GetStream(k)->GetFirstChunk();
    ASSERT_NE(c, nullptr) << k;
    EXPECT_EQ(c->GetSize(), 4000u);
    delete c;
  }
  ASSERT_EQ(f.GetSweepCount(), 2);
  EXPECT_EQ(sweepsOf(f, 2), (std::vector<Sweep>{{t0, t0 + 2 * slot}, {t0 + 3 * slot, t0 + 6 * slot}}));
  ASSERT_FALSE(f.GetIndex()->m_Items.empty());
  EXPECT_EQ(f.GetIndex()->m_Items.front().m_qwTime, t0);

  // The second sweep: 3 chunks of 1000 frames of 2 channels.
  std::vector<short> buf(6000, 0);
  CZEVATimeStamp* a = f.GetSweepStartTimeAt(1);
  CZEVATimeStamp* b = f.GetSweepEndTimeAt(1);
  EXPECT_EQ(f.GetStream(0)->GetRawData(buf.data(), 6000, a, b), 6000);
  delete a;
  delete b;
  EXPECT_EQ(buf[0], 0x0303);
  EXPECT_EQ(buf[5999], 0x0505);
}

// With the sweep-index-only flag the index keeps its sweeps but no entries, and no index
// file is written; it is built again on the next call.
TEST(GenerateIndex, SweepIndexOnlyKeepsNoEntries) {
  SynthOptions o;
  o.electrodeChannels = 4;
  o.triggered = true;
  o.sweepFrames = 2500;
  o.totalFrames = 10000;
  Opened rec(o);
  rec.useIndexFolder();
  rec.file->m_bSweepIndexOnly = 1;
  ASSERT_EQ(rec.file->GetSweepCount(), 4);
  EXPECT_EQ(rec.file->GetIndex()->HasIndexes(), 0);
  EXPECT_EQ(sweepsOf(*rec.file, 4), expectedSweeps(rec.synth));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(rec.indexFile())));
  EXPECT_EQ(rec.file->GetSweepCount(), 4);
}

// In a file of header version 2 whose start time (the start-pressed time there) lies after
// the first chunk, the index pass is the first chunk read and moves the recording start back
// to that chunk, like the chunk cursors do; the sweep times count from it.
TEST(GenerateIndex, OldFileStartTimeMovesBackToTheFirstChunk) {
  SynthOptions o;
  o.headerVersion = 2;
  o.electrodeChannels = 4;
  o.totalFrames = 5000;
  zevawriter::Synth sy(o);
  const std::uint64_t first = sy.sweeps()[0].from;
  sy.description().header.startPressed = first + 7000000;
  zevatest::TempDir dir;
  const std::string path = dir.file("old.zev");
  ASSERT_TRUE(sy.writeTo(path));
  CZEVAStreamFile f;
  ASSERT_EQ(f.OpenFile(path.c_str()), 0);
  ASSERT_EQ(f.GetStartTime()->GetTimeStamp(), first + 7000000);
  ASSERT_EQ(f.GetSweepCount(), 1);
  EXPECT_EQ(f.GetStartTime()->GetTimeStamp(), first);
  CZEVATimeStamp* s = f.GetSweepStartTimeAt(0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetStart(), first);
  EXPECT_EQ(s->GetSecondFromStart(), 0);
  delete s;
}

// The index file: written into the folder on the first count, read back on a second open
// instead of walking the data, and replaced when it belongs to another recording or is
// damaged.
TEST(IndexFile, WrittenReadBackAndReplacedWhenForeign) {
  SynthOptions o;
  o.electrodeChannels = 8;
  o.triggered = true;
  o.sweepFrames = 5000;
  o.totalFrames = 40000;
  Opened rec(o);
  EXPECT_EQ(rec.indexFile().substr(rec.dir.path().size()), "/zevidx12921076799750000000");

  // No folder: nothing is written.
  ASSERT_EQ(rec.file->GetSweepCount(), 8);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(rec.indexFile())));

  rec.open();
  rec.useIndexFolder();
  ASSERT_EQ(rec.file->GetSweepCount(), 8);
  ASSERT_TRUE(std::filesystem::exists(std::filesystem::u8path(rec.indexFile())));
  CMIndex1 written;
  ASSERT_TRUE(readIndexFile(rec.indexFile(), written));
  EXPECT_EQ(written.m_dwStreamCount, 4u);
  EXPECT_STREQ(written.m_szFileName, rec.path.c_str());
  ASSERT_EQ(written.m_Items.size(), rec.file->GetIndex()->m_Items.size());
  ASSERT_TRUE(written.m_pSweepStarts);
  EXPECT_EQ(*written.m_pSweepStarts, *rec.file->GetIndex()->m_pSweepStarts);
  EXPECT_EQ(*written.m_pSweepEnds, *rec.file->GetIndex()->m_pSweepEnds);

  std::vector<zevawriter::IndexEntry> entries;
  for (const CMIndex1Item& it : written.m_Items) entries.push_back({it.m_qwTime, it.m_qwPosition});
  const std::vector<ChunkAt> chunks = chunkHeaders(rec.path, rec.synth.description().prefixSize());
  const std::vector<zevawriter::IndexSweep> twoSweeps = {{chunks[0].from, chunks[0].to},
                                                         {chunks.back().from, chunks.back().to}};
  std::vector<zevawriter::IndexEntry> foreign = entries;
  // Entries in order, but the last names a time the data file does not hold at that position.
  foreign.back().time += 1000;

  struct Case {
    const char* what;
    zevawriter::Bytes bytes;
    long expected;
    bool rebuilt;
  };
  const Case cases[] = {
      {"a valid file is read instead of the data", zevawriter::indexBlocks(rec.path, 4, entries, twoSweeps).bytes(), 2,
       false},
      {"a foreign file is rebuilt", zevawriter::indexBlocks(rec.path, 4, foreign, twoSweeps).bytes(), 8, true},
      {"a file without entries is rebuilt", zevawriter::indexBlocks(rec.path, 4, {}, twoSweeps).bytes(), 8, true},
      {"a damaged file is rebuilt", zevawriter::Bytes(40, 0x41), 8, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(zevawriter::writeBytes(rec.indexFile(), c.bytes));
    rec.open();
    rec.useIndexFolder();
    EXPECT_EQ(rec.file->GetSweepCount(), c.expected);
    if (c.rebuilt) {
      EXPECT_EQ(sweepsOf(*rec.file, 8), expectedSweeps(rec.synth));
      CMIndex1 again;
      ASSERT_TRUE(readIndexFile(rec.indexFile(), again)) << "the index file is written anew";
      EXPECT_EQ(*again.m_pSweepStarts, *written.m_pSweepStarts);
    } else {
      EXPECT_EQ(sweepsOf(*rec.file, 2),
                (std::vector<Sweep>{{chunks[0].from, chunks[0].to}, {chunks.back().from, chunks.back().to}}));
    }
  }
}

}  // namespace
