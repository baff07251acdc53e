// Sweeps of a recording that changes after it was indexed: an index file older than the
// recording's last change, or one that the recording has outgrown, is rebuilt and replaced;
// an open object whose file has grown counts the new sweeps when asked again.
#include <fcntl.h>

#include <chrono>
#include <filesystem>

#include "Recording.h"
#include "SweepSupport.h"

using namespace sweepstest;
using zevawriter::SynthOptions;

namespace {

// 8 sweeps of 5000 frames on 8 electrodes.
SynthOptions eightSweeps() {
  SynthOptions o;
  o.electrodeChannels = 8;
  o.triggered = true;
  o.sweepFrames = 5000;
  o.totalFrames = 40000;
  return o;
}

// The recording's bytes up to the first chunk of sweep `sweep`: the file as it stood while
// that sweep was being recorded.
std::vector<unsigned char> bytesBeforeSweep(const Opened& rec, std::size_t sweep) {
  std::vector<unsigned char> all = zevatest::readFile(rec.path);
  for (const ChunkAt& c : chunkHeaders(rec.path, rec.synth.description().prefixSize()))
    if (c.from >= rec.synth.sweeps()[sweep].from) return {all.begin(), all.begin() + static_cast<long>(c.offset)};
  return all;
}

using FileTime = std::filesystem::file_time_type;

void setModified(const std::string& path, FileTime t) {
  std::filesystem::last_write_time(std::filesystem::u8path(path), t);
}

FileTime modifiedAt(const std::string& path) { return std::filesystem::last_write_time(std::filesystem::u8path(path)); }

long sweepsOnOpen(Opened& rec) {
  rec.open();
  rec.useIndexFolder();
  return rec.file->GetSweepCount();
}

TEST(IndexFreshness, AnIndexFileTheRecordingHasOutgrownIsRebuilt) {
  Opened rec(eightSweeps());
  const std::vector<unsigned char> whole = zevatest::readFile(rec.path);
  ASSERT_TRUE(zevawriter::writeBytes(rec.path, bytesBeforeSweep(rec, 4)));
  ASSERT_EQ(sweepsOnOpen(rec), 4);
  ASSERT_TRUE(std::filesystem::exists(std::filesystem::u8path(rec.indexFile())));

  // The recording went on; the index file's time says it was written after that.
  ASSERT_TRUE(zevawriter::writeBytes(rec.path, whole));
  setModified(rec.indexFile(), modifiedAt(rec.path) + std::chrono::seconds(10));

  EXPECT_EQ(sweepsOnOpen(rec), 8);
  EXPECT_EQ(sweepsOf(*rec.file, 8), expectedSweeps(rec.synth));
  // The index file in the folder now holds the whole recording, and nothing else is left there.
  CMIndex1 replaced;
  ASSERT_TRUE(readIndexFile(rec.indexFile(), replaced));
  EXPECT_EQ(replaced.m_dwSweepCount, 8u);
  std::size_t entries = 0;
  for (auto it = std::filesystem::directory_iterator(std::filesystem::u8path(rec.dir.path()));
       it != std::filesystem::directory_iterator(); ++it)
    ++entries;
  EXPECT_EQ(entries, 2u);
}

TEST(IndexFreshness, AnIndexFileIsTakenOnlyWhenWrittenAfterTheRecordingChanged) {
  Opened rec(eightSweeps());
  ASSERT_EQ(sweepsOnOpen(rec), 8);
  // The size field of a chunk in sweep 4 is damaged: a walk over the data ends there and
  // finds 4 sweeps; the index file, written before, knows all 8.
  std::vector<unsigned char> bytes = zevatest::readFile(rec.path);
  for (const ChunkAt& c : chunkHeaders(rec.path, rec.synth.description().prefixSize())) {
    if (c.from < rec.synth.sweeps()[4].from) continue;
    std::fill_n(bytes.begin() + static_cast<long>(c.offset) + 8, 8, 0xFF);
    break;
  }
  const FileTime written = modifiedAt(rec.indexFile());
  struct Case {
    const char* what;
    long seconds;  // of the recording's time after the index file's
    long sweeps;
  };
  for (const Case c : {Case{"a recording unchanged since", -10, 8}, Case{"a recording changed since", 10, 4}}) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(zevawriter::writeBytes(rec.path, bytes));
    setModified(rec.path, written + std::chrono::seconds(c.seconds));
    setModified(rec.indexFile(), written);
    EXPECT_EQ(sweepsOnOpen(rec), c.sweeps);
  }
}

TEST(IndexFreshness, AnOpenRecordingThatGrowsIsCountedAgain) {
  Opened rec(eightSweeps());
  const std::vector<unsigned char> whole = zevatest::readFile(rec.path);
  ASSERT_TRUE(zevawriter::writeBytes(rec.path, bytesBeforeSweep(rec, 4)));
  for (bool withFolder : {false, true}) {
    SCOPED_TRACE(withFolder ? "with an index folder" : "without an index folder");
    ASSERT_TRUE(zevawriter::writeBytes(rec.path, bytesBeforeSweep(rec, 4)));
    std::filesystem::remove(std::filesystem::u8path(rec.indexFile()));
    rec.open();
    if (withFolder) rec.useIndexFolder();
    ASSERT_EQ(rec.file->GetSweepCount(), 4);
    EXPECT_EQ(rec.file->GetSweepCount(), 4) << "asked again without a change";

    // The writer appends the rest to the file the object holds open.
    FILE* f = std::fopen(rec.path.c_str(), "ab");
    ASSERT_NE(f, nullptr);
    const std::size_t done = zevatest::readFile(rec.path).size();
    ASSERT_EQ(std::fwrite(whole.data() + done, 1, whole.size() - done, f), whole.size() - done);
    std::fclose(f);

    EXPECT_EQ(rec.file->GetSweepCount(), 8);
    EXPECT_EQ(sweepsOf(*rec.file, 8), expectedSweeps(rec.synth));
    EXPECT_EQ(rec.file->GetStopTime()->GetTimeStamp(), rec.synth.sweeps().back().to);
  }
}

}  // namespace
