// Opening data files: header versions, the errors of every header stage, trigger streams
// and recording mode, the repairs of old files and the getters.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "CoreFixtures.h"
#include "LayoutBlocks.h"
#include "stream/ZEVAChunk.h"
#include "stream/ZEVAStream.h"
#include "stream/ZEVAStreamFile.h"

using namespace corefix;

namespace {

// 2010-03-15 12:34:56.789123456 UTC.
constexpr std::uint64_t kMarch2010 = 12913130096789123456ULL;

// Bytes of the header record each version stores, counted from the record start.
struct VersionCase {
  int version;
  std::size_t covered;
};
// Equal sizes do not mean equal treatment. Versions 1 and 2 both store 872 bytes, yet the test
// below expects different segment times from them.
const VersionCase kVersions[] = {{0, 808},  {1, 872},  {2, 872},  {3, 888},  {4, 888},   {5, 912},
                                 {6, 1232}, {7, 1232}, {8, 2208}, {9, 2208}, {10, 2320}, {11, 2328}};

zw::Recording probeRecording(int version) {
  zw::Recording r = twoStreams(version);
  zw::FileHeader& h = r.header;
  h.comment = "probe comment";
  // Times are in nanoseconds. Start pressed lies 250 ms earlier, so the test can tell which of the
  // two a version uses as its start time.
  h.startTime = kMarch2010;
  h.startPressed = kMarch2010 - 250 * kMs;
  h.stopTime = kMarch2010 + 4000 * kMs;
  // Neither length is a whole number, which shows that the getters drop the fraction: 77.9 reads
  // as 77 and 12.5 as 12.
  h.sweepLength_ms = 77.9f;
  h.preTrigger_ms = 12.5f;
  h.segmentTime = 100000000;
  h.driverVersionMajor = 7;
  h.driverVersionMinor = 8;
  h.images[0].path = "img0";
  h.images[0].ints = {1, 2, 3, 4, 5, 6};
  // The last image record is filled at both ends, first and sixth integer and first and fourth
  // double, so an error in its offset or layout shows up.
  h.images[3].ints = {33, 0, 0, 0, 0, -6};
  h.images[3].doubles = {0.5, 0, 0, 2.5};
  h.electrodeChannels2 = 5;
  h.analogChannels2 = 2;
  h.electrodeOffset2 = 70;
  h.voltageRange = 1234;
  h.dataSourceType = 3;
  h.dataSourceName = "source";
  h.serialNumber = "SN1";
  h.busType = 4;
  h.vendorId = 5;
  h.productId = 99;
  // The stimulator flag lies beyond what versions below 11 store.
  if (version < 11) h.overrides.push_back({2320, {1}});
  // Three channels... no count is needed here: 6 * 4 gives the 24 payload bytes that GetSize has
  // to report for the first chunk.
  r.addChunk(0, kMarch2010, kMarch2010 + 100 * kMs, pattern(6 * 4));
  r.addChunk(1, kMarch2010, kMarch2010 + 100 * kMs, {});
  return r;
}

TEST(StreamFileHeader, EveryVersionReadsExactlyItsStoredFields) {
  for (const VersionCase& vc : kVersions) {
    SCOPED_TRACE("header version " + std::to_string(vc.version));
    zevatest::TempDir dir;
    zw::Recording r = probeRecording(vc.version);
    CZEVAStreamFile f;
    ASSERT_EQ(openBytes(f, dir, r.build()), 0);
    // A field counts as stored only if it lies completely inside the covered bytes. Version 3
    // covers 888, so the driver version at 880 and 884 is just included. Version 2 ends at 872 and
    // has to answer 0 for both.
    auto has = [&](std::size_t offset, std::size_t size) { return offset + size <= vc.covered; };
    const int v = vc.version;

    EXPECT_EQ(f.GetHeaderVersion(), v);
    EXPECT_STREQ(f.GetComment(), "probe comment");
    EXPECT_EQ(f.GetStreamCount(), 2);
    EXPECT_EQ(f.GetRecordingMode(), 0);
    // The sweep length is -1 in recording mode 0 although the header holds 77.9. The stored value
    // is still available through GetPostTriggerTime.
    EXPECT_EQ(f.GetSweepLength(), -1);
    EXPECT_EQ(f.GetPostTriggerTime(), v == 0 ? -1 : 77);
    EXPECT_EQ(f.GetPreTriggerTime(), v == 0 ? -1 : 12);
    // Versions 0 and 1 report a fixed 128000000 and ignore the stored segment time.
    EXPECT_EQ(f.GetSegmentTime(), v <= 1 ? 128000000 : 100000000);
    // Versions 0 to 2 take the moment start was pressed as their start time, 250 ms before the
    // stored one.
    const std::uint64_t start = v <= 2 ? kMarch2010 - 250 * kMs : kMarch2010;
    EXPECT_EQ(f.GetStartTime()->GetTimeStamp(), start);
    EXPECT_EQ(f.GetTimeStampStartPressed()->GetTimeStamp(), kMarch2010 - 250 * kMs);
    EXPECT_EQ(f.GetStopTime()->GetTimeStamp(), v == 0 ? 0 : kMarch2010 + 4000 * kMs);
    // The three time stamps share one start as their reference, so the replacement made for old
    // versions has to reach all of them.
    for (CZEVATimeStamp* t : {f.GetTimeStampStartPressed(), f.GetStartTime(), f.GetStopTime()})
      EXPECT_EQ(t->GetStart(), start);

    EXPECT_EQ(f.GetSourceType(), 1);
    EXPECT_EQ(f.GetElectrodeChannels(), 60);
    // Version 0 reports 3 analog channels and 1 digital channel besides the 60 electrodes, which
    // makes 64. Later versions of this recording have electrodes only, hence 60.
    EXPECT_EQ(f.GetAnalogChannels(), v == 0 ? 3 : 0);
    EXPECT_EQ(f.GetDigitalChannels(), v == 0 ? 1 : 0);
    EXPECT_EQ(f.GetTotalChannels(), v == 0 ? 64 : 60);
    EXPECT_EQ(f.GetAnalogChannelOffset1(), 60);
    EXPECT_EQ(f.GetMillisamplesPerSecond(), 25000000);

    EXPECT_EQ(f.GetDriverVersionMajor(), has(880, 4) ? 7u : 0u);
    EXPECT_EQ(f.GetDriverVersionMinor(), has(884, 4) ? 8u : 0u);
    EXPECT_STREQ(f.GetImageFilePathName(0), has(968, 264) ? "img0" : "");
    // Filled with -9, a value the getter should not produce, so an output that it leaves untouched
    // cannot pass for a zero.
    long l[6] = {-9, -9, -9, -9, -9, -9};
    double d[4] = {-9, -9, -9, -9};
    f.GetImageData(3, &l[0], &l[1], &l[2], &l[3], &l[4], &l[5], &d[0], &d[1], &d[2], &d[3]);
    EXPECT_EQ(l[0], has(1872, 320) ? 33 : 0);
    EXPECT_EQ(l[5], has(1872, 320) ? -6 : 0);
    EXPECT_EQ(d[3], has(1872, 320) ? 2.5 : 0.0);

    EXPECT_EQ(f.GetElectrodeChannels2(), has(2192, 2) ? 5 : 0);
    EXPECT_EQ(f.GetAnalogChannels2(), has(2196, 2) ? 2 : 0);
    // Files without a second array place its offsets after the first array's channels.
    const short firstArray = static_cast<short>(f.GetElectrodeChannels() + f.GetAnalogChannels());
    // For version 0 this gives 60 + 3 = 63, for versions 1 to 7 it gives 60. From version 8 the
    // stored offsets apply, here 70 and 60.
    EXPECT_EQ(f.GetElectrodeChannelOffset2(), v <= 7 ? firstArray : 70);
    EXPECT_EQ(f.GetAnalogChannelOffset2(), v <= 7 ? firstArray : 60);
    EXPECT_EQ(f.GetVoltageRange(), v <= 7 ? -1 : 1234);
    EXPECT_EQ(f.Tavrix_DataSourceType(), has(2204, 4) ? 3u : 0u);
    EXPECT_STREQ(f.GetDataSourceName(), has(2208, 80) ? "source" : "");
    EXPECT_STREQ(f.GetSerialNumber(), has(2288, 20) ? "SN1" : "");
    EXPECT_EQ(f.GetBusType(), has(2308, 4) ? 4u : 0u);
    EXPECT_EQ(f.GetVendorId(), has(2312, 4) ? 5u : 0u);
    EXPECT_EQ(f.GetProductId(), has(2316, 4) ? 99u : 0u);

    // The first data chunk directly follows the stream list (and "LISTstrm" or "IDX1POS ").
    EXPECT_EQ(f.GetFirstChunkPosition(), r.offsets().firstChunk);
    CZEVAChunk* c = f.GetFirstChunk();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetTimeStampFrom()->GetTimeStamp(), kMarch2010);
    EXPECT_EQ(c->GetSize(), 24u);
    // The chunk returned by GetFirstChunk belongs to the caller.
    delete c;
  }
}

// The fraction .789123456 is split into three groups of three digits. Millisecond, microsecond and
// nanosecond are each the remainder within the next larger unit, not totals.
TEST(StreamFileHeader, CalendarGettersSplitTheStartTime) {
  zevatest::TempDir dir;
  CZEVAStreamFile f;
  ASSERT_EQ(openBytes(f, dir, probeRecording(11).build()), 0);
  EXPECT_EQ(f.GetYear(), 2010);
  EXPECT_EQ(f.GetMonth(), 3);
  EXPECT_EQ(f.GetDay(), 15);
  EXPECT_EQ(f.GetHour(), 12);
  EXPECT_EQ(f.GetMinute(), 34);
  EXPECT_EQ(f.GetSecond(), 56);
  EXPECT_EQ(f.GetMillisecond(), 789);
  EXPECT_EQ(f.GetMicrosecond(), 123);
  EXPECT_EQ(f.GetNanosecond(), 456);
}

// A text that fills its field has no terminator on disk. The getters give up the last byte for
// one, so 520 bytes yield 519 characters, 20 yield 19 and 264 yield 263. Without that they would
// read on into the following field.
TEST(StreamFileHeader, TextFieldsStayInsideTheirFields) {
  zevatest::TempDir dir;
  zw::Recording r = twoStreams(11);
  r.header.comment = std::string(600, 'c');  // fills the 520-byte field, no terminator
  r.header.serialNumber = std::string(20, 's');
  r.header.images[3].path = std::string(264, 'p');
  CZEVAStreamFile f;
  ASSERT_EQ(openBytes(f, dir, r.build()), 0);
  EXPECT_EQ(std::string(f.GetComment()), std::string(519, 'c'));
  EXPECT_EQ(std::string(f.GetSerialNumber()), std::string(19, 's'));
  EXPECT_EQ(std::string(f.GetImageFilePathName(3)), std::string(263, 'p'));
}

// An invalid index leaves the outputs as they were, so callers have to initialise them or check
// the index. The path getter returns null instead. The final query with index 0 shows that a valid
// one does write.
TEST(StreamFileHeader, ImageQueriesOutsideTheFourRecordsGiveNothing) {
  zevatest::TempDir dir;
  CZEVAStreamFile f;
  ASSERT_EQ(openBytes(f, dir, probeRecording(11).build()), 0);
  for (long index : {-1L, 4L, 1000L}) {
    long l[6] = {-9, -9, -9, -9, -9, -9};
    double d[4] = {-9, -9, -9, -9};
    f.GetImageData(index, &l[0], &l[1], &l[2], &l[3], &l[4], &l[5], &d[0], &d[1], &d[2], &d[3]);
    for (long x : l) EXPECT_EQ(x, -9);
    for (double x : d) EXPECT_EQ(x, -9);
    EXPECT_EQ(f.GetImageFilePathName(index), nullptr);
  }
  long l[6];
  double d[4];
  f.GetImageData(0, &l[0], &l[1], &l[2], &l[3], &l[4], &l[5], &d[0], &d[1], &d[2], &d[3]);
  EXPECT_EQ(l[0], 1);
  EXPECT_EQ(l[5], 6);
}

// Without an open file, numbers are mostly 0 and texts and objects null. The trigger stream is -2,
// meaning none was determined, which differs from the -1 given when a header names no existing
// stream.
TEST(StreamFileHeader, ClosedObjectAnswersWithoutHeader) {
  CZEVAStreamFile f;
  EXPECT_EQ(f.GetHeaderVersion(), 0);
  EXPECT_EQ(f.GetStreamCount(), 0);
  EXPECT_EQ(f.GetMillisamplesPerSecond(), 0);
  EXPECT_EQ(f.GetRecordingMode(), 0);
  EXPECT_EQ(f.GetComment(), nullptr);
  EXPECT_EQ(f.GetSerialNumber(), nullptr);
  EXPECT_EQ(f.GetImageFilePathName(0), nullptr);
  EXPECT_EQ(f.GetStream(0), nullptr);
  EXPECT_EQ(f.GetZEVHDR(), nullptr);
  EXPECT_EQ(f.GetFilePointer(), nullptr);
  EXPECT_EQ(f.GetYear(), 0);
  EXPECT_EQ(f.GetSweepLength(), 0);
  EXPECT_EQ(f.GetStartTriggerStreamID(), -2);
  EXPECT_EQ(f.GetFirstChunk(), nullptr);
  EXPECT_EQ(f.GetStreamIndexForStreamID("elec0001"), -1);
}

// The layout chunk (configured layouts) and the stimulator block stand between the header
// record and the first stream header.
TEST(StreamFileHeader, LayoutAndStimulatorBlocksBeforeTheStreams) {
  struct Case {
    // The first two flags are what the header announces, the last two which blocks are really
    // written. Opening succeeds only where both pairs agree.
    bool layout, stimulator, layoutPresent, stimulatorPresent;
    int expected;
  };
  const Case cases[] = {
      {true, true, true, true, 0},    {false, true, false, true, 0}, {true, false, true, false, 0},
      {true, true, true, false, 3},   {true, true, false, true, 3},  {false, true, false, false, 3},
      {false, false, false, true, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.layout) + std::to_string(c.stimulator) + std::to_string(c.layoutPresent) +
                 std::to_string(c.stimulatorPresent));
    zevatest::TempDir dir;
    zw::Recording r = twoStreams(11);
    // Source type 3 is what makes the reader expect a layout chunk. Without it the next thing
    // after the header record has to be a stimulator block or a stream.
    if (c.layout) r.header.sourceType = 3;
    r.header.stimulatorFlag = c.stimulator ? 1 : 0;
    if (c.layoutPresent) {
      zw::LayoutChunk layout;
      // Both counts match the two records added below.
      layout.total = layout.electrodes = 2;
      for (int i = 0; i < 2; ++i) {
        zw::LayoutRecord rec;
        rec.hwid = i;
        rec.subType = 0;
        rec.name = "E" + std::to_string(i);
        layout.records.push_back(rec);
      }
      r.layoutChunk = zw::layoutChunk(layout).bytes();
    }
    // Written even when the header does not announce it. The reader then meets this block where a
    // stream header should be and returns 3.
    if (c.stimulatorPresent) r.stimulatorBlock = zw::stimulatorBlock(zw::StimulatorBlock()).bytes();
    CZEVAStreamFile f;
    ASSERT_EQ(openBytes(f, dir, r.build()), c.expected);
    if (c.expected == 0) {
      // Checks the last stream because it is found only if the reader stepped over both blocks by
      // exactly their length.
      EXPECT_STREQ(f.GetStream(1)->GetBufferID(), "trig0002");
      EXPECT_EQ(f.GetSourceType(), c.layout ? 3 : 1);
    }
  }
}

// ---- errors ----

struct ErrorCase {
  const char* what;
  int expected;
  // Gets the recording and the bytes built from it. An edit either patches the bytes or changes
  // the recording and builds again.
  void (*edit)(zw::Recording& r, zw::Bytes& b);
};

// Copies exactly eight bytes without a terminator, so the id has to be at least that long.
void patchID(zw::Bytes& b, std::uint64_t at, const char* id) { std::memcpy(&b[at], id, 8); }
// Stores the value with its low byte first, independent of the machine: 4 becomes 04 followed by
// seven zero bytes.
void patchU64(zw::Bytes& b, std::uint64_t at, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

// Result 2 means that the magic is missing, incomplete or different, including in case. Once it
// has matched, damage gives 3, whichever stage finds it. Versions 12 and -1 lie just outside the
// accepted range, as do recording modes 3 and -1.
const ErrorCase kErrors[] = {
    {"empty file", 2, [](zw::Recording&, zw::Bytes& b) { b.clear(); }},
    {"seven bytes", 2, [](zw::Recording&, zw::Bytes& b) { b.resize(7); }},
    {"foreign magic", 2, [](zw::Recording&, zw::Bytes& b) { patchID(b, 0, "RIFFWAVE"); }},
    {"lower-case magic", 2, [](zw::Recording&, zw::Bytes& b) { patchID(b, 0, "zevstrm "); }},
    {"no LISThdr", 3, [](zw::Recording&, zw::Bytes& b) { patchID(b, 16, "LISTxxx "); }},
    {"no ZEVHDR", 3, [](zw::Recording&, zw::Bytes& b) { patchID(b, 32, "ZEVHDR X"); }},
    {"version 12", 3,
     [](zw::Recording& r, zw::Bytes& b) {
       r.header.version = 12;
       b = r.build();
     }},
    {"version -1", 3,
     [](zw::Recording& r, zw::Bytes& b) {
       r.header.version = -1;
       b = r.build();
     }},
    {"recording mode 3", 3,
     [](zw::Recording& r, zw::Bytes& b) {
       r.header.recordingMode = 3;
       b = r.build();
     }},
    {"recording mode -1", 3,
     [](zw::Recording& r, zw::Bytes& b) {
       r.header.recordingMode = -1;
       b = r.build();
     }},
    {"buffer id of 9 characters", 3,
     [](zw::Recording& r, zw::Bytes& b) {
       // Read alone, such a stream header returns 5. OpenFile reports it as 3 like its other
       // header errors.
       r.streams[1].bufferId = "trig00002";
       b = r.build();
     }},
    {"more streams than stored", 3,
     [](zw::Recording& r, zw::Bytes& b) {
       // One more stream than was written: the reader looks for a third header and meets the end
       // of the stream list.
       r.header.streamCount = 3;
       b = r.build();
     }},
    {"no STRMHDR", 3, [](zw::Recording& r, zw::Bytes& b) { patchID(b, r.offsets().streams[1], "STRMHDX "); }},
    {"STRMFMT of 10000 bytes", 3,
     [](zw::Recording& r, zw::Bytes& b) {
       // The declared size counts the 32-byte record too, so 9968 private bytes make exactly
       // 10000. The last case takes one byte less and opens, which fixes the limit at 9999.
       r.streams[0].privateBlock.assign(10000 - 32, 'x');
       b = r.build();
     }},
    {"no IDX1POS", 3, [](zw::Recording& r, zw::Bytes& b) { patchID(b, r.offsets().streamListEnd, "IDX2POS "); }},
    {"IDX1POS size 4", 3, [](zw::Recording& r, zw::Bytes& b) { patchU64(b, r.offsets().streamListEnd + 8, 4); }},
    {"IDX1POS size 16", 3, [](zw::Recording& r, zw::Bytes& b) { patchU64(b, r.offsets().streamListEnd + 8, 16); }},
    {"STRMFMT of 9999 bytes is fine", 0,
     [](zw::Recording& r, zw::Bytes& b) {
       r.streams[0].privateBlock.assign(9999 - 32, 'x');
       b = r.build();
     }},
};

TEST(StreamFileErrors, EachHeaderStageRejectsDamage) {
  for (const ErrorCase& e : kErrors) {
    SCOPED_TRACE(e.what);
    zevatest::TempDir dir;
    zw::Recording r = twoStreams(11);
    // Built before the edit, because the patching cases need both the bytes and the positions that
    // offsets() gives for them.
    zw::Bytes b = r.build();
    e.edit(r, b);
    CZEVAStreamFile f;
    EXPECT_EQ(openBytes(f, dir, b), e.expected);
    // A failed open must not leave a file pointer behind. It is set exactly when the result is 0.
    EXPECT_EQ(f.GetFilePointer() != nullptr, e.expected == 0);
  }
}

TEST(StreamFileErrors, MissingFileAndVersionZeroWithoutStreamList) {
  zevatest::TempDir dir;
  CZEVAStreamFile f;
  // A file that cannot be opened gives 1, which keeps it apart from the results 2 and 3 for files
  // with unusable contents.
  EXPECT_EQ(f.OpenFile(dir.file("nothing-here.zev").c_str()), 1);
  EXPECT_EQ(f.GetFilePointer(), nullptr);

  zw::Recording r = twoStreams(0);
  zw::Bytes b = r.build();
  // A version 0 file has "LISTstrm" after its streams instead of the index position chunk.
  // Changing its last letter has to fail with 3, just as a damaged IDX1POS does in newer files.
  patchID(b, r.offsets().streamListEnd, "LISTstrx");
  EXPECT_EQ(openBytes(f, dir, b), 3);
}

// The two globals are shared by all file objects and hold the software version of a file that
// opened. A failed open must leave them alone, or code that reads them would act on a file that
// was rejected.
TEST(StreamFileErrors, VersionGlobalsChangeOnlyOnSuccess) {
  zevatest::TempDir dir;
  zw::Recording r = twoStreams(11);
  // The major value packs two numbers: 4 in the upper 16 bits and 2 in the lower, so version 4.2
  // is stored as 262146.
  r.header.softwareVersionMajor = (4u << 16) | 2u;
  r.header.softwareVersionMinor = 17;
  CZEVAStreamFile f;
  ASSERT_EQ(openBytes(f, dir, r.build()), 0);
  EXPECT_EQ(lSoftwareVersionMajor, static_cast<long>((4u << 16) | 2u));
  EXPECT_EQ(lSoftwareVersionMinor, 17);

  r.header.softwareVersionMajor = (5u << 16);
  // Recording mode 7 is invalid, so this open fails although its software version 5.0 could be
  // read. The globals have to keep 4.2.
  r.header.recordingMode = 7;
  CZEVAStreamFile g;
  EXPECT_EQ(openBytes(g, dir, r.build(), "bad.zev"), 3);
  EXPECT_EQ(lSoftwareVersionMajor, static_cast<long>((4u << 16) | 2u));
}

// Truncating a valid file anywhere before its first data chunk gives a clean 2 or 3.
TEST(StreamFileErrors, TruncationAtEveryByteBeforeTheData) {
  for (int version : {0, 3, 7, 11, 111}) {
    SCOPED_TRACE("header version " + std::to_string(version));
    zevatest::TempDir dir;
    // 111: version 11 with a configured layout and a stimulator block.
    const bool setup = version == 111;
    zw::Recording r = twoStreams(setup ? 11 : version);
    if (setup) {
      zw::LayoutChunk layout;
      layout.total = layout.electrodes = 1;
      layout.records.resize(1);
      layout.records[0].hwid = 0;
      r.header.sourceType = 3;
      r.layoutChunk = zw::layoutChunk(layout).bytes();
      r.header.stimulatorFlag = 1;
      r.stimulatorBlock = zw::stimulatorBlock(zw::StimulatorBlock()).bytes();
    }
    r.streams[0].privateBlock = pattern(40);
    // References, a version 1 channel and a version 0 format record vary the layout, so the cuts
    // also fall inside parts of different length and kind.
    r.streams[0].channels[1].references = {{1, 2}, {3, 4}};
    r.streams[0].channels[2].headerVersion = 1;
    r.streams[1].formatVersion = 0;
    r.addChunk(0, kStart, kStart + kMs, pattern(6));
    const zw::Bytes full = r.build();
    const std::uint64_t first = r.offsets().firstChunk;
    const std::string path = dir.write("cut.zev", full);
    CZEVAStreamFile f;
    // Counts down from first to 0. The test and decrement in one step keep the unsigned length
    // from wrapping below zero. Going downwards also means that the file is only ever shortened
    // and does not have to be written again.
    for (std::uint64_t len = first + 1; len-- > 0;) {
      std::filesystem::resize_file(std::filesystem::u8path(path), len);
      // At exactly first the headers are complete and the file opens, even with no chunk left.
      // Below 8 bytes the magic itself is cut, which gives 2. Lengths in between give 3.
      const int expected = len == first ? 0 : len < 8 ? 2 : 3;
      ASSERT_EQ(f.OpenFile(path.c_str()), expected) << "length " << len;
    }
  }
}

// Damaged bytes anywhere in the headers or the data give a clean result, and both chunk
// walks over whatever opened end.
TEST(StreamFileErrors, DamagedBytesNeverCrashTheReaderOrTheWalks) {
  zevatest::TempDir dir;
  zw::Recording r = twoStreams(11);
  r.streams[0].privateBlock = pattern(20);
  r.streams[0].channels[0].references = {{1, 2}};
  for (int b = 0; b < 4; ++b) {
    r.addChunk(0, kStart + b * kMs, kStart + (b + 1) * kMs, pattern(12));
    r.addChunk(1, kStart + b * kMs, kStart + (b + 1) * kMs, pattern(3));
  }
  const zw::Bytes good = r.build();
  // A fixed seed makes the damage the same on each run, so a reported round number is enough to
  // reproduce a failure.
  std::uint32_t seed = 12345;
  auto next = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    // The low bits of such a generator repeat after short periods. Shifting them out gives better
    // spread positions and values.
    return seed >> 8;
  };
  const std::string path = dir.file("damaged.zev");
  int opened = 0;
  for (int round = 0; round < 3000; ++round) {
    zw::Bytes b = good;
    // Overwrites one to four bytes. A new value can equal the old one, so some rounds may leave
    // the file unchanged.
    const int flips = 1 + static_cast<int>(next() % 4);
    for (int i = 0; i < flips; ++i) b[next() % b.size()] = static_cast<unsigned char>(next());
    std::remove(path.c_str());  // a new file each round; rewriting one in place is slow
    ASSERT_TRUE(zw::writeBytes(path, b));
    CZEVAStreamFile f;
    const int result = f.OpenFile(path.c_str());
    // Result 1 is not accepted: the file was just written, so failing to open it would be a fault
    // of the test setup.
    ASSERT_TRUE(result == 0 || result == 2 || result == 3) << "round " << round << " gave " << result;
    if (result != 0) continue;
    ++opened;
    for (CZEVAChunk* c = f.GetFirstChunk(); c;) {
      CZEVAChunk* n = f.GetNextChunk(c);
      // GetNextChunk takes over the chunk passed in when it returns another one. At the end it
      // returns null and leaves the chunk to the caller, so deleting it in the other case would
      // free it twice.
      if (!n) delete c;
      c = n;
    }
    for (long i = 0; i < f.GetStreamCount(); ++i) {
      CZEVAStream* s = f.GetStream(i);
      ASSERT_NE(s, nullptr);
      // Repeats the walk within one stream, with the same ownership rule. Damaged links or sizes
      // must not make either walk run in a circle, which would hang the test.
      for (CZEVAChunk* c = s->GetFirstChunk(); c;) {
        CZEVAChunk* n = s->GetNextChunk(c);
        if (!n) delete c;
        c = n;
      }
    }
  }
  EXPECT_GT(opened, 100);  // most damage hits payloads and uninterpreted bytes
}

// ---- trigger streams and recording mode ----

zw::Recording threeStreams(int version) {
  zw::Recording r = twoStreams(version);
  // Becomes stream index 2. Its buffer id does not follow the usual trigger pattern, so it can be
  // found only by its stored id.
  r.addStream(stream("trigger", "Trigger 3", 6, "stop0001", 1));
  return r;
}

struct TriggerCase {
  int mode;
  const char* startID;
  const char* stopID;
  // Stream indexes, with -1 where the header names no usable stream. The expected mode can be
  // lower than the stored one.
  long expectedMode, expectedStart, expectedStop;
};

// A mode that lacks its trigger stream is reduced. Mode 2 without a stop stream becomes 1, and
// mode 1 or 2 without a start stream becomes 0. The stop index is still reported in that last
// case, as the row with mode 0 and stop 2 shows. In mode 0 the ids are ignored and both indexes
// are -1.
TEST(TriggerStreams, DerivedFromTheBufferIDsOfTheHeader) {
  const TriggerCase cases[] = {
      {0, "trig0002", "stop0001", 0, -1, -1}, {1, "trig0002", "", 1, 1, -1},       {1, "nosuch", "", 0, -1, -1},
      {2, "trig0002", "stop0001", 2, 1, 2},   {2, "trig0002", "nosuch", 1, 1, -1}, {2, "nosuch", "stop0001", 0, -1, 2},
  };
  for (int version : {5, 11}) {
    for (const TriggerCase& c : cases) {
      SCOPED_TRACE("version " + std::to_string(version) + " mode " + std::to_string(c.mode) + " " + c.startID + "/" +
                   c.stopID);
      zevatest::TempDir dir;
      zw::Recording r = threeStreams(version);
      r.header.recordingMode = c.mode;
      r.header.startTriggerBufferId = c.startID;
      r.header.stopTriggerBufferId = c.stopID;
      CZEVAStreamFile f;
      ASSERT_EQ(openBytes(f, dir, r.build()), 0);
      EXPECT_EQ(f.GetRecordingMode(), c.expectedMode);
      EXPECT_EQ(f.GetStartTriggerStreamID(), c.expectedStart);
      EXPECT_EQ(f.GetStopTriggerStreamID(), c.expectedStop);
    }
  }
}

// An old file whose start-trigger number names no stream has no trigger stream, even when a
// stream has an empty buffer id.
TEST(TriggerStreams, EmptyTriggerIDNamesNoStream) {
  zevatest::TempDir dir;
  zw::Recording r = threeStreams(3);
  r.streams[0].name = "Unnamed raw data";  // derives an empty buffer id
  r.header.recordingMode = 1;
  // No stream has the number 9, so no start id can be derived and it stays empty. A plain text
  // comparison would then match stream 0, whose own id is empty too, and wrongly keep the file
  // triggered.
  r.header.startTriggerStreamNumber = 9;
  CZEVAStreamFile f;
  ASSERT_EQ(openBytes(f, dir, r.build()), 0);
  ASSERT_STREQ(f.GetStream(0)->GetBufferID(), "");
  EXPECT_EQ(f.GetStartTriggerStreamID(), -1);
  EXPECT_EQ(f.GetRecordingMode(), 0);
  // The lookup itself refuses the empty id, although stream 0 has exactly that id.
  EXPECT_EQ(f.GetStreamIndexForStreamID(""), -1);
}

TEST(TriggerStreams, OldFilesNameTheStartTriggerByStreamNumber) {
  for (int version : {1, 3, 4}) {
    SCOPED_TRACE("version " + std::to_string(version));
    // Number 5 belongs to the trigger stream at index 1, 9 to no stream. This covers both outcomes
    // of the translation.
    for (std::uint16_t number : {5, 9}) {
      zevatest::TempDir dir;
      zw::Recording r = threeStreams(version);
      r.header.recordingMode = 1;
      r.header.startTriggerStreamNumber = number;
      CZEVAStreamFile f;
      ASSERT_EQ(openBytes(f, dir, r.build()), 0);
      if (number == 5) {
        // The stream number is turned into a buffer id inside the header. From there on, old files
        // take the same lookup by id as newer ones.
        EXPECT_STREQ(f.GetZEVHDR()->szStartTriggerBufferID, "trig0002");
        EXPECT_EQ(f.GetStartTriggerStreamID(), 1);
        EXPECT_EQ(f.GetRecordingMode(), 1);
      } else {
        EXPECT_EQ(f.GetStartTriggerStreamID(), -1);
        EXPECT_EQ(f.GetRecordingMode(), 0);
      }
    }
  }
}

// A version-0 file of application version 1.33 whose electrode chunks have a gap after
// 200 ms: the recording mode is rebuilt as triggered and its trigger stream is found by type.
zw::Recording triggeredVersionZero(int triggerStreams, std::uint64_t chunkMs = 100) {
  zw::Recording r;
  r.header.version = 0;
  // Software version 1.33, packed as upper and lower 16 bits. It is the last version for which the
  // sweep length is rebuilt from the chunks.
  r.header.softwareVersionMajor = (1u << 16) | 33u;
  r.addStream(stream("analog", "Electrode Raw Data", 1, "", 2));
  for (int i = 0; i < triggerStreams; ++i)
    r.addStream(stream("trigger", "Trigger " + std::to_string(i + 1), static_cast<std::int16_t>(2 + i), "", 1));
  const std::uint64_t t0 = kStart - 250 * kMs;  // version 0 starts at start pressed
  // With 100 ms chunks these cover 0 to 100, 100 to 200 and 500 to 600 ms. The first two join up,
  // so the gap after them ends the first sweep at 200 ms.
  r.addChunk(0, t0, t0 + chunkMs * kMs, pattern(8));
  r.addChunk(0, t0 + chunkMs * kMs, t0 + 2 * chunkMs * kMs, pattern(8));
  r.addChunk(0, t0 + 5 * chunkMs * kMs, t0 + 6 * chunkMs * kMs, pattern(8));
  return r;
}

TEST(TriggerStreams, VersionZeroTakesItsOnlyTriggerStream) {
  zevatest::TempDir dir;
  CZEVAStreamFile f;
  ASSERT_EQ(openBytes(f, dir, triggeredVersionZero(1).build()), 0);
  EXPECT_EQ(f.GetRecordingMode(), 1);
  EXPECT_EQ(f.GetStartTriggerStreamID(), 1);
  // The sweep length is measured from the chunks: two adjoining ones of 100 ms before the gap.
  EXPECT_EQ(f.GetSweepLength(), 200);
  EXPECT_EQ(f.m_bAllStreamsRaw, 1);
  EXPECT_EQ(f.m_bLongChunks, 0);
  EXPECT_EQ(f.m_bSweepIndexOnly, 0);

  CZEVAStreamFile g;
  ASSERT_EQ(openBytes(g, dir, triggeredVersionZero(2).build(), "two.zev"), 0);
  // With two trigger streams the choice is ambiguous. The file then stays continuous and the start
  // stream remains undetermined at -2.
  EXPECT_EQ(g.GetRecordingMode(), 0);
  EXPECT_EQ(g.GetStartTriggerStreamID(), -2);
}

TEST(TriggerStreams, LongChunksOfRawVersionZeroFilesKeepOnlySweeps) {
  zevatest::TempDir dir;
  CZEVAStreamFile f;
  // Chunks of 130 ms put the gap at 2 * 130 = 260 ms. They count as long, while the 100 ms chunks
  // of the previous test do not, and in this raw file that also sets m_bSweepIndexOnly.
  ASSERT_EQ(openBytes(f, dir, triggeredVersionZero(1, 130).build()), 0);
  EXPECT_EQ(f.GetRecordingMode(), 1);
  EXPECT_EQ(f.GetSweepLength(), 260);
  EXPECT_EQ(f.m_bLongChunks, 1);
  EXPECT_EQ(f.m_bSweepIndexOnly, 1);
}

TEST(TriggerStreams, ReusedObjectDerivesVersionZeroLikeANewOne) {
  zevatest::TempDir dir;
  zw::Recording five = threeStreams(5);
  five.header.recordingMode = 2;
  five.header.startTriggerBufferId = "trig0002";
  five.header.stopTriggerBufferId = "stop0001";
  CZEVAStreamFile f;
  ASSERT_EQ(openBytes(f, dir, five.build(), "five.zev"), 0);
  // Makes sure that the object really holds a stop stream before it is reused. Otherwise the later
  // check for -2 would prove nothing.
  ASSERT_EQ(f.GetStopTriggerStreamID(), 2);
  ASSERT_EQ(openBytes(f, dir, triggeredVersionZero(1).build(), "zero.zev"), 0);
  EXPECT_EQ(f.GetRecordingMode(), 1);
  EXPECT_EQ(f.GetStartTriggerStreamID(), 1);
  // The version 0 file determines no stop stream. A 2 here would be left over from the file opened
  // before.
  EXPECT_EQ(f.GetStopTriggerStreamID(), -2);

  // The same after CloseFile, which forgets the trigger streams.
  EXPECT_EQ(f.CloseFile(), 0);
  EXPECT_EQ(f.GetStartTriggerStreamID(), -2);
  EXPECT_EQ(f.GetStreamCount(), 0);
}

TEST(TriggerStreams, VersionZeroSampleRateFollowsTheSegmentLength) {
  // These lengths sit on either side of the limit. Up to 1499 samples per segment the file is
  // taken as 2500 samples per second, from 1500 on as 25000, both reported in thousandths.
  for (std::int16_t samples : {1499, 1500}) {
    zevatest::TempDir dir;
    zw::Recording r = twoStreams(0);
    r.streams[0].samplesPerSegment = samples;
    CZEVAStreamFile f;
    ASSERT_EQ(openBytes(f, dir, r.build()), 0);
    EXPECT_EQ(f.GetMillisamplesPerSecond(), samples <= 1499 ? 2500000 : 25000000);
  }
}

// ---- repairs of old files ----

TEST(Repairs, SweepLengthOfApplicationVersionsUpTo133) {
  struct Case {
    std::uint32_t software;
    long expected;
  };
  // Software 1.33 and 1.0 get the length measured from the chunks, 200 ms. Versions 1.34 and 2.0
  // are beyond the limit and keep the stored 77.
  const Case cases[] = {{(1u << 16) | 33u, 200}, {(1u << 16) | 0u, 200}, {(1u << 16) | 34u, 77}, {2u << 16, 77}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.software);
    zevatest::TempDir dir;
    zw::Recording r = twoStreams(5);
    r.header.softwareVersionMajor = c.software;
    r.header.sweepLength_ms = 77.0f;
    r.addChunk(1, kStart, kStart + 50 * kMs, {});  // other streams' chunks do not count
    r.addChunk(0, kStart, kStart + 100 * kMs, pattern(6));
    r.addChunk(0, kStart + 100 * kMs, kStart + 200 * kMs, pattern(6));
    // The 300 ms gap before this chunk ends the first sweep at 200 ms.
    r.addChunk(0, kStart + 500 * kMs, kStart + 600 * kMs, pattern(6));
    CZEVAStreamFile f;
    ASSERT_EQ(openBytes(f, dir, r.build()), 0);
    EXPECT_EQ(f.GetPostTriggerTime(), c.expected);
    // Files of version 1 and later name their trigger streams, so the mode stays continuous.
    EXPECT_EQ(f.GetRecordingMode(), 0);
  }
}

TEST(Repairs, LookAtTheFirst46ChunksOnly) {
  // The gap comes before the chunk with this zero-based index. With 45 that is the 46th chunk, the
  // last one examined. With 46 it is the 47th, and the gap goes unnoticed.
  for (int gapAfter : {45, 46}) {
    SCOPED_TRACE(gapAfter);
    zevatest::TempDir dir;
    zw::Recording r;
    r.header.version = 0;
    r.header.softwareVersionMajor = (1u << 16) | 33u;
    r.addStream(stream("trigger", "Trigger 1", 2, "", 1));
    r.addStream(stream("analog", "Electrode Raw Data", 1, "", 2));
    // Version 0 uses the start-pressed time as its start, which lies 250 ms before kStart, so the
    // chunks begin there.
    std::uint64_t t = kStart - 250 * kMs;
    for (int i = 0; i < 50; ++i) {
      if (i == gapAfter) t += 10 * kMs;
      r.addChunk(1, t, t + 10 * kMs, pattern(4));
      t += 10 * kMs;
    }
    CZEVAStreamFile f;
    ASSERT_EQ(openBytes(f, dir, r.build()), 0);
    // The first stream has no chunks: the repairs use the second.
    EXPECT_EQ(f.GetRecordingMode(), gapAfter == 45 ? 1 : 0);
    // The 45 chunks of 10 ms before the gap make a sweep of 450 ms. Without a visible gap the
    // length is 0 and the file stays continuous.
    EXPECT_EQ(f.GetPostTriggerTime(), gapAfter == 45 ? 450 : 0);
  }
}

TEST(Repairs, MissingStartTimeIsTheEarliestFirstChunkOfEverySecondStream) {
  zevatest::TempDir dir;
  zw::Recording r = threeStreams(11);
  r.header.startTime = 0;
  // This is the earliest chunk, but stream 1 is skipped. Only streams 0 and 2 are looked at, with
  // 30 and 20 ms, so the start becomes 20 ms after kStart.
  r.addChunk(1, kStart + 10 * kMs, kStart + 11 * kMs, {});
  r.addChunk(0, kStart + 30 * kMs, kStart + 31 * kMs, pattern(6));
  r.addChunk(2, kStart + 20 * kMs, kStart + 21 * kMs, {});
  CZEVAStreamFile f;
  ASSERT_EQ(openBytes(f, dir, r.build()), 0);
  EXPECT_EQ(f.GetStartTime()->GetTimeStamp(), kStart + 20 * kMs);
  // The repaired time is written back into the header and also becomes the reference of the other
  // time stamps, so the different ways to ask for it agree.
  EXPECT_EQ(f.GetZEVHDR()->qwStartTime, kStart + 20 * kMs);
  EXPECT_EQ(f.GetStopTime()->GetStart(), kStart + 20 * kMs);
  CZEVAChunk* c = f.GetFirstChunk();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->GetTimeStampFrom()->GetStart(), kStart + 20 * kMs);
  EXPECT_EQ(c->GetTimeStampFrom()->GetSecondFromStart(), 0);
  // The first chunk in the file belongs to the skipped stream and begins 10 ms before the repaired
  // start. Offsets from the start can therefore be negative.
  EXPECT_EQ(c->GetTimeStampFrom()->GetMillisecondFromStart(), -10);
  delete c;
}

// With no chunk to take a time from, the repair leaves the start at 0 and opening still succeeds.
TEST(Repairs, StartTimeStaysZeroWithoutChunks) {
  zevatest::TempDir dir;
  zw::Recording r = twoStreams(11);
  r.header.startTime = 0;
  CZEVAStreamFile f;
  ASSERT_EQ(openBytes(f, dir, r.build()), 0);
  EXPECT_EQ(f.GetStartTime()->GetTimeStamp(), 0u);
}

}  // namespace
