// Merging whole data files: continuous files joined without gaps, triggered files kept in
// time, the merged file and its in-file index, the progress reports, cancelling, and the
// failures that must stop a merge before it writes a file no reader can use.
#include "MergeFixture.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "LayoutBlocks.h"

using namespace mergetest;

namespace {

// Drives CopyMerge from start to end: synthetic recordings are written and opened as inputs,
// merged into a new file, and that file is opened again with the reader. Its chunks and decoded
// records are compared with what the writer generated, moved by the shift each input should get.
// Continuous inputs are moved to close the gaps, triggered ones are not. The failure tests read
// the last merge error straight after the call, and several also check that no output file is left
// behind.
constexpr std::uint64_t kStartA = zw::kDefaultStartTime;

// Merges the inputs into `path`; the result of CopyMerge. `order` receives the array as
// CopyMerge left it.
int merge(CZEVAStreamFile& out, std::vector<Input*> inputs, std::string path,
          int (*callback)(const char*, int) = nullptr, std::vector<CZEVAStreamFile*>* order = nullptr) {
  // The array borrows the file pointers; the Input objects keep ownership and must outlive the
  // call.
  std::vector<CZEVAStreamFile*> files;
  for (Input* in : inputs) files.push_back(in->file.get());
  // CopyMerge takes a writable path, which is why the string comes in by value and is passed with
  // data().
  int r = out.CopyMerge(files.data(), static_cast<int>(files.size()), path.data(), callback);
  // Copied after the call, because CopyMerge sorts the array in place, and copied whether or not
  // the merge succeeded.
  if (order) *order = files;
  return r;
}

template <class T>
std::vector<T> concat(std::vector<T> a, const std::vector<T>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Two continuous recordings, the second starting 10 s after the first one stops.
struct TwoContinuous {
  zevatest::TempDir dir;
  zw::Synth synthA{smallRecording(kStartA)};
  // Depends on the member order: synthA must be built first. A covers 100 ms, so B starts at
  // kStartA + 10.1 s.
  zw::Synth synthB{smallRecording(synthA.sweeps().back().to + 10 * kSecond)};
  Input a = writeAndOpen(dir, "a.zev", synthA);
  Input b = writeAndOpen(dir, "b.zev", synthB);
  std::string merged = dir.file("merged.zev");
  // The second file moves back by 10 s (as an unsigned 64-bit sum).
  std::uint64_t shiftB = 0 - 10 * kSecond;
};

TEST(CopyMerge, ContinuousFilesAreJoinedWithoutTheGap) {
  TwoContinuous t;
  ASSERT_TRUE(t.a.ok && t.b.ok);
  // A result of 1 means that the two files match well enough to be merged.
  ASSERT_EQ(CZEVAStreamFile::CheckIdentFormat(t.a.file.get(), t.b.file.get()), 1)
      << "different start-pressed times still merge";

  CZEVAStreamFile out;
  ASSERT_EQ(merge(out, {&t.a, &t.b}, t.merged), 0) << lastMergeError();
  // A successful merge leaves an empty error text.
  EXPECT_STREQ(lastMergeError().c_str(), "");

  CZEVAStreamFile m;
  ASSERT_EQ(m.OpenFile(t.merged.c_str()), 0);
  EXPECT_EQ(m.GetHeaderVersion(), 11);
  EXPECT_EQ(m.GetWithIndex(), 1) << "the in-file index passed the reader's checks";
  EXPECT_TRUE(m.GetIndex()->HasIndexes());
  EXPECT_EQ(m.GetIndex()->CheckIndex(m.GetFilePointer()), 1);

  // Exactly the input chunks, the second file's with every time 10 s earlier, including the
  // time of each trigger and spike record inside the payloads.
  const std::vector<ChunkImage> expected = concat(expectedChunks(t.synthA, 0), expectedChunks(t.synthB, t.shiftB));
  const std::vector<ChunkImage> got = chunksOf(m);
  // The size is checked before the elements are indexed: 10 blocks of 4 chunks in each of two
  // files make 80.
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], expected[i]) << "chunk " << i;
  EXPECT_EQ(m.GetZEVHDR()->qwDataChunkCount, expected.size());

  // The second file's first chunk starts where the first file stopped.
  const std::size_t firstOfB = expectedChunks(t.synthA, 0).size();
  // Index 40 is the first chunk of B, which now begins at kStartA + 100 ms.
  EXPECT_EQ(got[firstOfB].from, t.synthA.sweeps().back().to);
  // B ran to kStartA + 10.2 s, so the merged recording stops at kStartA + 200 ms.
  EXPECT_EQ(m.GetStopTime()->GetTimeStamp(), t.synthB.sweeps().back().to - 10 * kSecond);
  EXPECT_EQ(m.GetStartTime()->GetTimeStamp(), kStartA);
  EXPECT_EQ(m.GetSweepCount(), 1) << "the joined recording has no gap";

  // The output object keeps the merged header, streams and index; its file is closed.
  EXPECT_EQ(out.GetFilePointer(), nullptr);
  // These values come from the output object after its file was closed, and must agree with the
  // inputs and with the reopened file.
  EXPECT_EQ(out.GetStreamCount(), t.a.file->GetStreamCount());
  EXPECT_EQ(out.GetStopTime()->GetTimeStamp(), m.GetStopTime()->GetTimeStamp());
}

TEST(CopyMerge, EverySampleTriggerAndSpikeSurvivesTheRoundTrip) {
  TwoContinuous t;
  ASSERT_TRUE(t.a.ok && t.b.ok);
  CZEVAStreamFile out;
  ASSERT_EQ(merge(out, {&t.a, &t.b}, t.merged), 0) << lastMergeError();
  CZEVAStreamFile m;
  ASSERT_EQ(m.OpenFile(t.merged.c_str()), 0);

  const zw::SynthOptions& o = t.synthA.options();
  for (long s = 0; s < m.GetStreamCount(); ++s) {
    SCOPED_TRACE("stream " + std::to_string(s));
    // The inputs are still open and readable after the merge, so their records can be decoded
    // again for comparison.
    const std::vector<Record> fromA = recordsOf(*t.a.file, s);
    const std::vector<Record> fromB = recordsOf(*t.b.file, s);
    const std::vector<Record> got = recordsOf(m, s);
    std::vector<Record> want = fromA;
    for (Record r : fromB) {
      // The unsigned sum wraps: adding 2^64 minus 10 s takes exactly 10 s off the time.
      r.time += t.shiftB;
      want.push_back(r);
    }
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], want[i]) << "record " << i;
    if (m.GetStream(s)->HasRawData()) {
      // Two files of recorded frames, each with the writer's signal, without a gap in time.
      ASSERT_EQ(got.size(), 2 * o.totalFrames);
      for (std::size_t i = 0; i < got.size(); ++i) {
        // The signal restarts with the second file, so record 2500 of the merged stream carries
        // frame 0 of B.
        const std::uint64_t frame = i % o.totalFrames;
        // The time runs on across the join without restarting: at 25 kHz a frame lasts 40000 ns,
        // which puts record 2500 at kStartA + 100 ms.
        ASSERT_EQ(got[i].time, kStartA + i * t.synthA.framePeriodNs()) << "frame " << i;
        for (std::size_t c = 0; c < got[i].values.size(); ++c)
          ASSERT_EQ(got[i].values[c], zw::sampleValue(static_cast<std::size_t>(s), c, frame));
      }
    }
  }
  // The writer's own trigger times, the second file's 10 s earlier.
  std::vector<std::uint64_t> triggerTimes;
  for (const Record& r : recordsOf(m, t.synthA.triggerStream())) triggerTimes.push_back(r.time);
  std::vector<std::uint64_t> wantTimes;
  for (const auto& r : t.synthA.triggers()) wantTimes.push_back(r.time);
  // The expected times come from the writer's own trigger list, so this check does not depend on
  // how the library decodes the input files.
  for (const auto& r : t.synthB.triggers()) wantTimes.push_back(r.time - 10 * kSecond);
  EXPECT_EQ(triggerTimes, wantTimes);
  EXPECT_EQ(recordsOf(m, t.synthA.spikeStream()).size(), t.synthA.spikes().size() + t.synthB.spikes().size());
}

TEST(CopyMerge, EveryFurtherFileFollowsTheOneBeforeIt) {
  // Gaps of 10 s and 3 s: the second file moves back 10 s, the third 13 s.
  zevatest::TempDir dir;
  zw::Synth s1(smallRecording(kStartA));
  zw::Synth s2(smallRecording(s1.sweeps().back().to + 10 * kSecond));
  // Start times relative to kStartA are 0 s, 10.1 s and 13.2 s, each recording being 100 ms long.
  zw::Synth s3(smallRecording(s2.sweeps().back().to + 3 * kSecond));
  Input a = writeAndOpen(dir, "1.zev", s1), b = writeAndOpen(dir, "2.zev", s2), c = writeAndOpen(dir, "3.zev", s3);
  ASSERT_TRUE(a.ok && b.ok && c.ok);
  CZEVAStreamFile out;
  const std::string path = dir.file("merged.zev");
  // The last file is passed first, so the shifts must be worked out after the files are sorted by
  // start time.
  ASSERT_EQ(merge(out, {&c, &a, &b}, path), 0) << lastMergeError();
  CZEVAStreamFile m;
  ASSERT_EQ(m.OpenFile(path.c_str()), 0);
  // Shifts add up along the chain: the third file closes its own 3 s gap and also follows the 10 s
  // move of the second.
  EXPECT_EQ(chunksOf(m), concat(concat(expectedChunks(s1, 0), expectedChunks(s2, 0 - 10 * kSecond)),
                                expectedChunks(s3, 0 - 13 * kSecond)));
  // 13.3 s less 13 s leaves a stop at kStartA + 300 ms, three recordings end to end.
  EXPECT_EQ(m.GetStopTime()->GetTimeStamp(), s3.sweeps().back().to - 13 * kSecond);
}

TEST(CopyMerge, AnIndexFolderSetOnTheOutputGetsTheIndexFile) {
  TwoContinuous t;
  ASSERT_TRUE(t.a.ok && t.b.ok);
  zevatest::TempDir folder;
  // The index file name is put directly behind this prefix, so the prefix has to end with the
  // separator.
  std::string prefix = folder.path() + "/";
  CZEVAStreamFile out;
  out.SetTempDir(prefix.data());
  ASSERT_EQ(merge(out, {&t.a, &t.b}, t.merged), 0) << lastMergeError();
  // The name is built from the start-pressed time of the first input, written in decimal.
  const std::string indexFile =
      prefix + "zevidx" + std::to_string(t.a.file->GetTimeStampStartPressed()->GetTimeStamp());
  EXPECT_TRUE(fileExists(indexFile));
}

TEST(CopyMerge, TriggeredFilesKeepTheirTimes) {
  zevatest::TempDir dir;
  zw::Synth synthA(smallRecording(kStartA, true));
  zw::Synth synthB(smallRecording(synthA.sweeps().back().to + 5 * kSecond, true));
  Input a = writeAndOpen(dir, "a.zev", synthA);
  Input b = writeAndOpen(dir, "b.zev", synthB);
  ASSERT_TRUE(a.ok && b.ok);
  // Makes sure the inputs really are triggered recordings; in continuous mode the files would be
  // moved together and the test would check something else.
  ASSERT_NE(a.file->GetRecordingMode(), 0);

  CZEVAStreamFile out;
  const std::string path = dir.file("merged.zev");
  ASSERT_EQ(merge(out, {&a, &b}, path), 0) << lastMergeError();
  CZEVAStreamFile m;
  ASSERT_EQ(m.OpenFile(path.c_str()), 0);
  EXPECT_NE(m.GetRecordingMode(), 0);
  // Both shifts are 0, so the 5 s between the files remains in the merged file.
  EXPECT_EQ(chunksOf(m), concat(expectedChunks(synthA, 0), expectedChunks(synthB, 0)));
  EXPECT_EQ(m.GetStopTime()->GetTimeStamp(), synthB.sweeps().back().to);
  // Sweeps add up: 2500 frames in sweeps of 750 make three full ones and one of 250, four per file
  // and eight after the merge.
  EXPECT_EQ(m.GetSweepCount(), static_cast<long>(synthA.sweeps().size() + synthB.sweeps().size()));
}

TEST(CopyMerge, FilesInTheWrongOrderAreMergedByStartTime) {
  TwoContinuous t;
  ASSERT_TRUE(t.a.ok && t.b.ok);
  CZEVAStreamFile out;
  std::vector<CZEVAStreamFile*> order;
  ASSERT_EQ(merge(out, {&t.b, &t.a}, t.merged, nullptr, &order), 0) << lastMergeError();
  // The caller's own array is rearranged, so an index into it may name another file after the
  // call.
  EXPECT_EQ(order, (std::vector<CZEVAStreamFile*>{t.a.file.get(), t.b.file.get()})) << "reordered for the caller";

  CZEVAStreamFile m;
  ASSERT_EQ(m.OpenFile(t.merged.c_str()), 0);
  EXPECT_EQ(chunksOf(m), concat(expectedChunks(t.synthA, 0), expectedChunks(t.synthB, t.shiftB)));
}

TEST(CopyMerge, OldFilesGetTheirChunksUnderTheBufferIds) {
  // Header version 3 names data chunks by stream number and kind ("00001raw"); the merged
  // file, of version 11, finds its chunks by buffer id.
  zevatest::TempDir dir;
  zw::SynthOptions oa = smallRecording(kStartA);
  oa.headerVersion = 3;
  zw::Synth synthA(oa);
  // B starts exactly where A stops, so its shift is 0 and the records can be compared below
  // without moving them.
  zw::SynthOptions ob = smallRecording(synthA.sweeps().back().to);
  ob.headerVersion = 3;
  zw::Synth synthB(ob);
  Input a = writeAndOpen(dir, "a.zev", synthA);
  Input b = writeAndOpen(dir, "b.zev", synthB);
  ASSERT_TRUE(a.ok && b.ok);
  // Confirms that the input really uses the old ids, without which the check for the new ones
  // would prove nothing.
  ASSERT_EQ(chunksOf(*a.file).front().id, "00001raw");

  CZEVAStreamFile out;
  const std::string path = dir.file("merged.zev");
  ASSERT_EQ(merge(out, {&a, &b}, path), 0) << lastMergeError();
  CZEVAStreamFile m;
  ASSERT_EQ(m.OpenFile(path.c_str()), 0);
  EXPECT_EQ(m.GetHeaderVersion(), 11);
  const std::vector<ChunkImage> got = chunksOf(m);
  // Ten blocks in each of two files, with four streams per block, give 80 chunks.
  ASSERT_EQ(got.size(), synthA.blocks().size() * 2 * 4);
  // Blocks are stored stream by stream, so chunk i belongs to stream i % 4; chunk 5, for example,
  // is the second one of stream 1.
  for (std::size_t i = 0; i < got.size(); ++i)
    ASSERT_EQ(got[i].id, m.GetStream(static_cast<long>(i % 4))->GetBufferID()) << "chunk " << i;
  for (long s = 0; s < m.GetStreamCount(); ++s) {
    SCOPED_TRACE("stream " + std::to_string(s));
    const std::vector<Record> got = recordsOf(m, s);
    // Keeps the comparison below from passing on two empty lists.
    EXPECT_FALSE(got.empty());
    EXPECT_EQ(got, concat(recordsOf(*a.file, s), recordsOf(*b.file, s)));
  }
}

// A file of header version 2 may carry a start time after its first data; its start moves
// back to that chunk before the files are ordered, so that it is merged first here although
// its header names the later start.
TEST(CopyMerge, OldFilesAreOrderedByTheirRepairedStart) {
  zevatest::TempDir dir;
  zw::SynthOptions oa = smallRecording(kStartA);
  oa.headerVersion = 2;
  zw::Synth synthA(oa);
  // The header now claims a start of kStartA + 20 s, although the data begins at kStartA. B starts
  // at kStartA + 1.1 s, so sorting by the header alone would put B first.
  synthA.description().header.startPressed = kStartA + 20 * kSecond;
  zw::SynthOptions ob = smallRecording(synthA.sweeps().back().to + kSecond);
  ob.headerVersion = 2;
  zw::Synth synthB(ob);
  Input a = writeAndOpen(dir, "a.zev", synthA);
  Input b = writeAndOpen(dir, "b.zev", synthB);
  ASSERT_TRUE(a.ok && b.ok);
  // Opening the file leaves the late start as it is; the correction happens inside CopyMerge.
  ASSERT_EQ(a.file->GetStartTime()->GetTimeStamp(), kStartA + 20 * kSecond);

  CZEVAStreamFile out;
  std::vector<CZEVAStreamFile*> order;
  const std::string path = dir.file("merged.zev");
  ASSERT_EQ(merge(out, {&b, &a}, path, nullptr, &order), 0) << lastMergeError();
  EXPECT_EQ(order, (std::vector<CZEVAStreamFile*>{a.file.get(), b.file.get()}));
  // The repair changes the input object itself, so the caller sees the earlier start after the
  // merge.
  EXPECT_EQ(a.file->GetStartTime()->GetTimeStamp(), kStartA);
  CZEVAStreamFile m;
  ASSERT_EQ(m.OpenFile(path.c_str()), 0);
  EXPECT_EQ(m.GetStartTime()->GetTimeStamp(), kStartA);
  EXPECT_EQ(chunksOf(m).front().from, kStartA);
}

TEST(CopyMerge, ProgressIsReportedPerFileAndThenForTheIndex) {
  TwoContinuous t;
  ASSERT_TRUE(t.a.ok && t.b.ok);
  // Must exist before the merge, because recordReport writes to the global pointer that this
  // object sets and clears.
  ReportScope scope;
  CZEVAStreamFile out;
  ASSERT_EQ(merge(out, {&t.a, &t.b}, t.merged, recordReport), 0) << lastMergeError();

  const std::vector<std::pair<std::string, int>>& seen = scope.reports.seen;
  ASSERT_FALSE(seen.empty());
  const std::string msgA = "Merging file: " + t.a.path, msgB = "Merging file: " + t.b.path;
  // The input headers count their chunks: each file's reports rise to 100.
  std::vector<int> percentA, percentB;
  // Reports are sorted by their full text, which contains the input path; index reports match
  // neither message.
  for (const auto& r : seen) {
    if (r.first == msgA) percentA.push_back(r.second);
    if (r.first == msgB) percentB.push_back(r.second);
  }
  for (const std::vector<int>* p : {&percentA, &percentB}) {
    ASSERT_FALSE(p->empty());
    EXPECT_TRUE(std::is_sorted(p->begin(), p->end()));
    EXPECT_EQ(p->back(), 100);
  }
  // The first report comes after one chunk, with the percentage cut to a whole number: 100 / 40
  // gives 2.
  EXPECT_EQ(percentA.front(), static_cast<int>(100 / t.synthA.description().header.chunkCount));
  EXPECT_EQ(seen.back().first, "Generating index");
  // A report whose text and percentage did not change is not repeated at once.
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_NE(seen[i], seen[i - 1]) << "report " << i;
}

TEST(CopyMerge, ProgressIsZeroWhenTheInputHeaderCountsNoChunks) {
  zevatest::TempDir dir;
  zw::Synth synth(smallRecording(kStartA));
  // With a count of zero there is nothing to divide by, so no percentage can be worked out.
  synth.description().header.chunkCount = 0;
  Input a = writeAndOpen(dir, "a.zev", synth);
  ASSERT_TRUE(a.ok);
  ReportScope scope;
  CZEVAStreamFile out;
  ASSERT_EQ(merge(out, {&a}, dir.file("merged.zev"), recordReport), 0) << lastMergeError();
  std::size_t copying = 0;
  for (const auto& r : scope.reports.seen) {
    // A match at position 0 means that the text starts with the prefix; other reports, such as
    // those for the index, are skipped.
    if (r.first.rfind("Merging file: ", 0) != 0) continue;
    ++copying;
    EXPECT_EQ(r.second, 0);
  }
  // At least one copying report must have been seen, otherwise the loop would have checked
  // nothing.
  EXPECT_GE(copying, 1u);
}

TEST(CopyMerge, ACancelDuringTheSecondFileStopsTheMerge) {
  TwoContinuous t;
  ASSERT_TRUE(t.a.ok && t.b.ok);
  ReportScope scope;
  // The callback asks to stop at the first report naming B, when the whole of A has already been
  // copied. The partial output must therefore be removed, not merely left uncreated.
  scope.reports.stopAt = t.b.path;
  CZEVAStreamFile out;
  EXPECT_EQ(merge(out, {&t.a, &t.b}, t.merged, recordReport), 1);
  EXPECT_EQ(lastMergeError(), "Merging canceled.");
  // No report follows the one that asked to stop, so the index step is not reached.
  EXPECT_EQ(scope.reports.seen.back().first, "Merging file: " + t.b.path);
  EXPECT_FALSE(fileExists(t.merged)) << "no partial file";
  EXPECT_EQ(out.GetFilePointer(), nullptr) << "and the output is closed";

  // Ten characters of the message, without a terminator; the byte after them is untouched.
  char buf[11];
  // The fill character shows which bytes the call leaves alone.
  std::memset(buf, '#', sizeof buf);
  CZEVAStreamFile::GetLastMergeError(buf, 10);
  EXPECT_EQ(std::string(buf, 10), "Merging ca");
  EXPECT_EQ(buf[10], '#');
}

TEST(CopyMerge, NoFilesMeansNothingToDo) {
  zevatest::TempDir dir;
  CZEVAStreamFile out;
  std::string path = dir.file("merged.zev");
  // With a count of 0 the null array is not read, and the call counts as a success.
  EXPECT_EQ(out.CopyMerge(nullptr, 0, path.data(), nullptr), 0);
  EXPECT_FALSE(fileExists(path));
}

TEST(CopyMerge, InputsThatCannotBeMergedFailBeforeTheOutputIsCreated) {
  // An old file (header version 3) whose two streams get the same buffer id: its chunks could
  // not be told apart by buffer id in the merged file.
  zw::Recording twins;
  twins.header.version = 3;
  // The two streams differ in number and hardware id but share type and name, and under header
  // version 3 this gives them the same buffer id.
  for (std::int16_t number : {1, 2}) {
    zw::Stream s;
    s.dataType = "analog";
    s.name = "Electrode Raw Data";
    s.number = number;
    zw::Channel c;
    c.hwid = static_cast<std::uint32_t>(number);
    s.channels.push_back(c);
    twins.addStream(s);
  }
  twins.addChunk(0, kStartA, kStartA + 10 * kMs, zw::Bytes(500, 1));
  twins.addChunk(1, kStartA, kStartA + 10 * kMs, zw::Bytes(500, 2));

  struct Case {
    const char* name;
    bool afterFirst;  // merged after a good first file, or alone
    std::function<Input(const zevatest::TempDir&)> input;
    std::string message;  // the input's path follows when the text ends with ": "
  };
  zw::Synth synthA(smallRecording(kStartA));
  const Case cases[] = {
      {"a differing hardware id", true,
       [&](const zevatest::TempDir& dir) {
         zw::Synth synthB(smallRecording(synthA.sweeps().back().to));
         // Changes one channel of the first stream; the channel count stays equal, so the
         // difference lies in the id alone.
         synthB.description().streams[0].channels[2].hwid = 40;
         return writeAndOpen(dir, "b.zev", synthB);
       },
       "Different recorded channels in one stream."},
      {"an input that is not open", true,
       [](const zevatest::TempDir& dir) {
         Input in;
         in.path = dir.file("missing.zev");
         // Here ok means that opening failed as intended, so the common check on the second input
         // passes for this case too.
         in.ok = in.file->OpenFile(in.path.c_str()) == 1;
         return in;
       },
       "Input file is not open."},
      {"an old file whose streams share a buffer id", false,
       [&](const zevatest::TempDir& dir) { return writeAndOpen(dir, "twins.zev", twins); },
       "Streams without distinct buffer ids in file: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zevatest::TempDir dir;
    Input second = c.input(dir);
    ASSERT_TRUE(second.ok);
    std::vector<Input*> inputs{&second};
    // Declared outside the if block, because the list holds its address until the merge is done.
    Input a;
    if (c.afterFirst) {
      a = writeAndOpen(dir, "a.zev", synthA);
      ASSERT_TRUE(a.ok);
      inputs.insert(inputs.begin(), &a);
    }
    CZEVAStreamFile out;
    const std::string path = dir.file("merged.zev");
    EXPECT_EQ(merge(out, inputs, path), 1);
    // A message ending in a space is a prefix to which the path of the failing input is added; the
    // others must match exactly.
    EXPECT_EQ(lastMergeError(), c.message.back() == ' ' ? c.message + second.path : c.message);
    EXPECT_FALSE(fileExists(path));
  }
}

TEST(CopyMerge, AnOutputObjectServesAnotherMerge) {
  TwoContinuous t;
  ASSERT_TRUE(t.a.ok && t.b.ok);
  CZEVAStreamFile out;
  ASSERT_EQ(merge(out, {&t.a, &t.b}, t.merged), 0) << lastMergeError();
  const std::string again = t.dir.file("again.zev");
  // B is now the first file and gets no shift. Had the 10 s from the earlier merge stayed in the
  // output object, the chunk times below would be wrong.
  ASSERT_EQ(merge(out, {&t.b}, again), 0) << lastMergeError();
  CZEVAStreamFile m;
  ASSERT_EQ(m.OpenFile(again.c_str()), 0);
  EXPECT_EQ(chunksOf(m), expectedChunks(t.synthB, 0));
  EXPECT_EQ(m.GetStopTime()->GetTimeStamp(), t.synthB.sweeps().back().to);
}

TEST(CopyMerge, AnOutputPathThatCannotBeCreatedFails) {
  zevatest::TempDir dir;
  zw::Synth synth(smallRecording(kStartA));
  Input a = writeAndOpen(dir, "a.zev", synth);
  ASSERT_TRUE(a.ok);
  CZEVAStreamFile out;
  // Creating a file does not create the folders above it, so opening the output fails.
  EXPECT_EQ(merge(out, {&a}, dir.file("no/such/folder/merged.zev")), 1);
  EXPECT_EQ(lastMergeError(), "Error opening output file.");
}

TEST(CopyMerge, WriteErrorsFailTheMerge) {
  zevatest::TempDir dir;
  zw::Synth synth(smallRecording(kStartA));
  Input a = writeAndOpen(dir, "a.zev", synth);
  ASSERT_TRUE(a.ok);
  {
    SCOPED_TRACE("a full disk");
    CZEVAStreamFile out;
    // On Linux this device can be opened for writing, but writes to it fail as on a full disk.
    // Output is buffered, so the error may show up only on a later flush.
    EXPECT_EQ(merge(out, {&a}, "/dev/full"), 1);
    EXPECT_EQ(lastMergeError(), "Error writing output file.");
  }
  {
    SCOPED_TRACE("an output handle that cannot be written");
    CZEVAStreamFile out;
    // Sets the handle directly and skips CopyMerge, so that AppendFirstFile itself has to notice
    // that its writes fail on a read-only stream.
    out.m_pFile = std::fopen(a.path.c_str(), "rb");
    ASSERT_NE(out.m_pFile, nullptr);
    EXPECT_EQ(out.AppendFirstFile(a.file.get()), 1);
    EXPECT_EQ(lastMergeError(), "Error writing output file.");
    // Closes the handle opened above, since CopyMerge is not there to do it.
    out.CloseFile();
  }
}

TEST(CopyMerge, DataThatTheMergedFileCouldNotCarryFailsTheMerge) {
  struct Case {
    const char* name;
    std::string chunkId;
    std::size_t payload;
    const char* message;
  };
  const Case cases[] = {
      {"a chunk of no stream", "nost0001", 8, "Data chunk \"nost0001\" of no stream in file: "},
      {"a payload of 500000 bytes", "elec0001", 500000,
       "Data chunk too large to merge (500000 bytes, at most 499999) in file: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zevatest::TempDir dir;
    zw::Synth synth(smallRecording(kStartA));
    zw::Recording rec = synth.description();
    // The regular chunks go in first, so the merge meets the bad chunk after the good ones and
    // must still fail as a whole.
    synth.forEachChunk(
        [&](std::size_t s, const zw::SynthBlock& b, const zw::Bytes& p) { rec.addChunk(s, b.from, b.to, p); });
    const std::uint64_t end = synth.sweeps().back().to;
    // Takes the id as given, which allows an id that no stream has. The chunk starts at the end of
    // the last sweep, keeping the chunk times in order.
    rec.addChunkWithId(c.chunkId, end, end + 10 * kMs, zw::Bytes(c.payload, 0x11));
    Input a = writeAndOpen(dir, "a.zev", rec);
    ASSERT_TRUE(a.ok);
    CZEVAStreamFile out;
    EXPECT_EQ(merge(out, {&a}, dir.file("merged.zev")), 1);
    EXPECT_EQ(lastMergeError(), c.message + a.path);
  }
}

TEST(CopyMerge, ConfiguredLayoutAndStimulatorBlockAreCarriedOver) {
  zevatest::TempDir dir;
  zw::Synth synth(smallRecording(kStartA));
  zw::Recording& desc = synth.description();
  zw::LayoutChunk layout;
  layout.total = layout.electrodes = 5;
  for (int i = 0; i < 5; ++i) {
    zw::LayoutRecord r;
    r.hwid = i;
    r.subType = 0;
    r.name = "E" + std::to_string(i + 1);
    // Positions follow the index, 0, 100, 200, 300 and 400, so channel 3 must come back with 300.
    r.posX = 100 * i;
    layout.records.push_back(r);
  }
  zw::StimulatorBlock stim;
  stim.voltageRange = 8000000;
  stim.stimuli[1].a1 = -12345;
  stim.asciiPath = "/stim/list.txt";
  stim.useAsciiFile = true;
  // The encoded block is kept, to be searched for in the merged file at the end.
  const zw::Bytes stimBytes = zw::stimulatorBlock(stim).bytes();
  desc.header.sourceType = 3;
  desc.header.stimulatorFlag = 1;
  desc.layoutChunk = zw::layoutChunk(layout).bytes();
  desc.stimulatorBlock = stimBytes;
  Input a = writeAndOpen(dir, "a.zev", synth);
  ASSERT_TRUE(a.ok);

  CZEVAStreamFile out;
  const std::string path = dir.file("merged.zev");
  ASSERT_EQ(merge(out, {&a}, path), 0) << lastMergeError();
  CZEVAStreamFile m;
  ASSERT_EQ(m.OpenFile(path.c_str()), 0);
  EXPECT_EQ(m.GetSourceType(), 3);
  EXPECT_EQ(m.GetLayout()->GetChannelLayout(3).m_iPosX, 300);
  EXPECT_EQ(m.m_pStimulatorProperty->GetVoltageRangeInMicroVolt(), 8000000);
  EXPECT_EQ(m.m_pStimulatorProperty->GetA1(1), -12345);
  EXPECT_EQ(m.m_pStimulatorProperty->GetAsciiPathFileName(), "/stim/list.txt");
  EXPECT_EQ(chunksOf(m), expectedChunks(synth, 0));

  // The block is the first file's, byte for byte.
  const std::vector<unsigned char> bytes = zevatest::readFile(path);
  const char id[] = "STIMQ5  ";
  // The search covers exactly eight characters, leaving out the zero that ends the literal.
  auto at = std::search(bytes.begin(), bytes.end(), id, id + 8);
  ASSERT_NE(at, bytes.end());
  // Enough bytes must follow the match, because the comparison below reads the full length of the
  // block from there.
  ASSERT_GE(static_cast<std::size_t>(bytes.end() - at), stimBytes.size());
  EXPECT_TRUE(std::equal(stimBytes.begin(), stimBytes.end(), at));
}

}  // namespace
