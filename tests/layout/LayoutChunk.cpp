// Channel records and the layout chunk: record image, setters, reading every chunk version,
// damaged chunks and writing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "LayoutBlocks.h"
#include "TempDir.h"
#include "layout/KXLayout.h"
#include "Portable.h"

namespace {

using Record = CKXLayout::CChannelLayout;
using zevatest::TempDir;

// Pins the byte layout of a channel record and how a layout chunk is read and written, with the
// zevawriter builders as the reference for the expected bytes. Single records are compared as raw
// memory images, so padding counts as much as the fields. The chunk tests build a description,
// write it to a temporary file, let CKXLayout read it through a FILE*, and compare the fields with
// the same description. Failed reads are checked for leaving the layout as it was, and the writing
// test sends records read from an old chunk out again as version 3.
struct Closer {
  void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, Closer>;

File openRead(const std::string& path) { return File(std::fopen(path.c_str(), "rb")); }

// Copies the object's memory byte by byte. Two records are equal here only if their padding is
// equal too, so Record has to set its padding to fixed values.
std::vector<unsigned char> imageOf(const Record& r) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(&r);
  return std::vector<unsigned char>(p, p + sizeof r);
}

// A filled record as the writer describes it.
zevawriter::LayoutRecord sampleRecord(int hwid, const std::string& name) {
  zevawriter::LayoutRecord r;
  r.hwid = hwid;
  r.subType = 0;
  r.gain = 1100;
  r.lowerFrequency = 1;
  r.upperFrequency = 3000;
  r.name = name;
  r.decoratedName = name + "A";
  r.meaNumber = 0;
  r.meaName = "Mea60";
  r.electrodeType = 3;
  r.posX = 3000;
  r.posY = 6000;
  r.posZ = 7;
  r.extendX = 30;
  r.extendY = 31;
  r.extendZ = 32;
  r.displayX = 300;
  r.displayY = 600;
  r.displayExtendX = 50;
  r.displayExtendY = 60;
  r.altName = "alt" + name;
  r.amplifierName = "AMP64";
  // The mapped id differs from the hardware id on purpose: a reader that falls back to the
  // hardware id gives 5 instead of 15 and is noticed.
  r.mapHWID = hwid + 10;
  r.mapTotal = 64;
  return r;
}

// Leaves out the third name, the amplifier name and the two mapping fields, because their expected
// values depend on the chunk version. The caller checks those itself.
void expectSameAsSample(const Record& got, const zevawriter::LayoutRecord& want) {
  EXPECT_EQ(got.m_iHWID, want.hwid);
  EXPECT_EQ(got.m_SubType, want.subType);
  EXPECT_EQ(got.m_iGain, want.gain);
  EXPECT_EQ(got.m_iLowerFrequency, want.lowerFrequency);
  EXPECT_EQ(got.m_iUpperFrequency, want.upperFrequency);
  EXPECT_STREQ(got.m_szName, want.name.c_str());
  EXPECT_STREQ(got.m_szDecoratedName, want.decoratedName.c_str());
  EXPECT_EQ(got.m_iMeaNumber, want.meaNumber);
  EXPECT_STREQ(got.m_szMeaName, want.meaName.c_str());
  EXPECT_EQ(got.m_iElectrodeType, want.electrodeType);
  EXPECT_EQ(got.m_iPosX, want.posX);
  EXPECT_EQ(got.m_iPosY, want.posY);
  EXPECT_EQ(got.m_iPosZ, want.posZ);
  EXPECT_EQ(got.m_iExtendX, want.extendX);
  EXPECT_EQ(got.m_iExtendY, want.extendY);
  EXPECT_EQ(got.m_iExtendZ, want.extendZ);
  EXPECT_EQ(got.m_iDisplayX, want.displayX);
  EXPECT_EQ(got.m_iDisplayY, want.displayY);
  EXPECT_EQ(got.m_iDisplayExtendX, want.displayExtendX);
  EXPECT_EQ(got.m_iDisplayExtendY, want.displayExtendY);
}

TEST(ChannelRecord, NewRecordImageIsTheDefaultFileRecord) {
  // Every byte, padding included, matches the writer's default version 3 record.
  EXPECT_EQ(imageOf(Record()), zevawriter::layoutRecord(zevawriter::LayoutRecord(), 3).bytes());
  // The sizes grow with the version: 844, then 516 more, then 8 more. A version above 3, such as
  // 7, gives the version 3 size.
  EXPECT_EQ(Record::getSize(1), 844);
  EXPECT_EQ(Record::getSize(2), 1360);
  EXPECT_EQ(Record::getSize(3), 1368);
  EXPECT_EQ(Record::getSize(7), 1368);
}

TEST(ChannelRecord, SettersFillTheFieldsOfTheFileImage) {
  const zevawriter::LayoutRecord want = sampleRecord(5, "47");
  Record r;
  r.SetHardwareChannel(5, "AMP64", MeaSubTypeElectrode, 1100, 1, 3000);
  r.SetLayoutChannel("47", "47A", "alt47", 0, "Mea60", 3, 3000, 6000, 7, 30, 31, 32, 300, 600, 50, 60);
  // Has to come after SetHardwareChannel, which sets the mapped id back to the hardware id. The
  // values are those of sampleRecord(5, ...): 5 + 10 = 15 and total 64.
  r.SetMapHWID(15, 64);
  EXPECT_EQ(imageOf(r), zevawriter::layoutRecord(want, 3).bytes());

  // A new hardware channel drops the earlier mapping.
  r.SetHardwareChannel(9, "", MeaSubTypeAnalog, 1, 0, 50000000);
  EXPECT_EQ(r.m_iMapHWID, 9);
  EXPECT_EQ(r.m_iHWID, 9);
  // Only the mapped id is reset; the total from the earlier SetMapHWID call stays.
  EXPECT_EQ(r.m_iMapTotal, 64);

  r.SetChannelName("n1", "n2", "n3");
  EXPECT_STREQ(r.m_szName, "n1");
  EXPECT_STREQ(r.m_szDecoratedName, "n2");
  EXPECT_STREQ(r.m_szAltName, "n3");
  // SetChannelName replaces the three channel names and leaves the MEA name as SetLayoutChannel
  // set it.
  EXPECT_STREQ(r.m_szMeaName, "Mea60");
}

TEST(ChannelRecord, LongNamesAreCutTo256Characters) {
  const std::string longName(300, 'x');
  Record r;
  r.SetLayoutChannel(longName.c_str(), longName.c_str(), longName.c_str(), 0, longName.c_str(), 1, 0, 0, 0, 1, 1, 1, 0,
                     0, 1, 1);
  r.SetHardwareChannel(0, longName.c_str(), MeaSubTypeElectrode, 1, 0, 1);
  // A 300 character name ends up as 256 characters plus the terminator, in each of the five text
  // fields.
  for (const char* field : {r.m_szName, r.m_szDecoratedName, r.m_szAltName, r.m_szMeaName, r.m_szAmplifierName})
    EXPECT_EQ(std::string(field), std::string(256, 'x'));
  EXPECT_EQ(r.m_iMeaNumber, 0);  // the field behind the MEA name is intact
  // The padding has to stay zero after the cut, or a name has run past its field and the image no
  // longer matches the file record.
  EXPECT_EQ(r.m_Padding1[0], 0);
  EXPECT_EQ(r.m_Padding3[1], 0);
}

// The argument affects only the show field in these cases: 0 gives show=1 and -1 gives show=0.
TEST(ChannelRecord, BuildNameStringFormatsNameIdAndDisplay) {
  Record r;
  r.SetHardwareChannel(0, "", MeaSubTypeElectrode, 1000, 0, 50000000);
  r.SetLayoutChannel("47", "47", "47", 0, "Mea60", 1, 3000, 6000, 0, 1000, 1000, 1000, 300, 600, 100, 100);
  EXPECT_EQ(r.BuildNameString(0), "47:name=47:hwid=0:subtype=0:show=1:dx=300:dy=600:dxextend=100:dyextend=100");
  EXPECT_EQ(r.BuildNameString(-1), "47:name=47:hwid=0:subtype=0:show=0:dx=300:dy=600:dxextend=100:dyextend=100");

  // Two names of 256 characters are given whole.
  const std::string longName(256, 'n');
  // With the other two names empty, the long name still appears in both places, so both come from
  // m_szName. The text is then longer than 512 characters, which any buffer used for formatting
  // has to hold.
  r.SetChannelName(longName.c_str(), "", "");
  const std::string text = r.BuildNameString(0);
  EXPECT_EQ(text, longName + ":name=" + longName + ":hwid=0:subtype=0:show=1:dx=300:dy=600:dxextend=100:dyextend=100");
}

TEST(LayoutSetters, SlotsAreAddressedByHardwareIdAndOutOfRangeIdsAreIgnored) {
  CKXLayout layout;
  layout.InitLayoutIfNeeded(MeaSourceGeneric, 20, 20, 0, 0, true);
  Record r;
  r.SetHardwareChannel(5, "AMP", MeaSubTypeAnalog, 7, 0, 1);
  // The slot is the offset plus the record's own hardware id: 10 + 5 = 15. Slot 5 stays untouched
  // and reports gain -1.
  layout.SetLayoutChannel(10, r);
  EXPECT_EQ(layout.GetGain(15), 7);
  EXPECT_EQ(layout.GetGain(5), -1);

  // Slots past the list (and before it) change nothing.
  const std::vector<Record> before = layout.m_ChannelList;
  // The record carries id 5, so this addresses slot 15 + 5 = 20, one past the last slot, and the
  // next call addresses -6 + 5 = -1, one before the first.
  layout.SetLayoutChannel(15, r);
  layout.SetLayoutChannel(-6, r);
  layout.SetHardwareChannel(20, MeaSubTypeElectrode, "X", 1, 0, 1);
  layout.SetMapHWID(65535, 3, 0);
  layout.SetLayoutChannel(20, "n", "n", "n", 0, "", 1, 0, 0, 0, 1, 1, 1, 0, 0, 1, 1);
  ASSERT_EQ(layout.m_ChannelList.size(), before.size());
  // Compares whole images, so a stray write into any field or padding byte of any slot is seen.
  for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(imageOf(layout.m_ChannelList[i]), imageOf(before[i]));

  layout.SetMapHWID(3, 12, 64);
  EXPECT_EQ(layout.GetChannelLayout(3).m_iMapHWID, 12);
  EXPECT_EQ(layout.GetChannelLayout(3).m_iMapTotal, 64);
  // As with a single record, setting the hardware channel through the layout maps slot 3 to itself
  // again and discards the 12 set above.
  layout.SetHardwareChannel(3, MeaSubTypeElectrode, "AMP", 1000, 0, 50000000);
  EXPECT_EQ(layout.GetChannelLayout(3).m_iMapHWID, 3);
}

class LayoutChunkFile : public ::testing::Test {
 protected:
  // Writes the chunk followed by a marker, so that the position after reading can be checked.
  std::string write(const zevawriter::ByteWriter& chunk) {
    zevawriter::ByteWriter w;
    w.append(chunk).raw("NEXT", 4);
    return dir.write("layout.bin", w.bytes());
  }
  // Reads the chunk into the layout; true when it was read and the file stands at the marker.
  bool read(CKXLayout& layout, const std::string& path, bool expectAtMarker = true) {
    File f = openRead(path);
    const bool ok = layout.ReadLayout(f.get());
    // The position is checked only after a successful read; where a failed read leaves the stream
    // is not pinned.
    if (ok && expectAtMarker) {
      char marker[4] = {};
      EXPECT_EQ(std::fread(marker, 1, 4, f.get()), 4u);
      EXPECT_EQ(std::string(marker, 4), "NEXT");
    }
    return ok;
  }
  // The counts agree with the records: two in total, one electrode and one analog. Tests that need
  // a damaged chunk start from this and break one thing at a time.
  zevawriter::LayoutChunk twoRecords(int version) {
    zevawriter::LayoutChunk c;
    c.version = version;
    c.total = 2;
    c.electrodes = 1;
    c.analogs = 1;
    c.digitals = 0;
    c.records = {sampleRecord(0, "47"), sampleRecord(1, "48")};
    // sampleRecord gives subtype 0, so the second record is changed to match the analog count of
    // 1.
    c.records[1].subType = 1;
    return c;
  }
  TempDir dir;
};

TEST_F(LayoutChunkFile, ReadsEveryVersionAndCompletesOlderRecords) {
  for (int version : {1, 2, 3}) {
    SCOPED_TRACE(version);
    const zevawriter::LayoutChunk chunk = twoRecords(version);
    CKXLayout layout;
    ASSERT_TRUE(read(layout, write(zevawriter::layoutChunk(chunk))));
    EXPECT_EQ(layout.m_SourceType, MeaSourceConfigured);
    EXPECT_EQ(layout.m_iTotal, 2);
    EXPECT_EQ(layout.m_iElec, 1);
    EXPECT_EQ(layout.m_iAnalog, 1);
    EXPECT_EQ(layout.m_iDigi, 0);
    ASSERT_EQ(layout.m_ChannelList.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
      const Record& r = layout.m_ChannelList[i];
      const zevawriter::LayoutRecord& w = chunk.records[i];
      expectSameAsSample(r, w);
      // A version 1 record ends before the third name and the amplifier name. The reader copies
      // the name into the third name and leaves the amplifier empty.
      EXPECT_STREQ(r.m_szAltName, version == 1 ? w.name.c_str() : w.altName.c_str());
      EXPECT_STREQ(r.m_szAmplifierName, version == 1 ? "" : "AMP64");
      // Only version 3 stores the mapping. For the older versions each channel is mapped to its
      // own hardware id with total 0.
      EXPECT_EQ(r.m_iMapHWID, version == 3 ? w.mapHWID : w.hwid);
      EXPECT_EQ(r.m_iMapTotal, version == 3 ? 64 : 0);
    }
  }
}

TEST_F(LayoutChunkFile, ShortRecordsKeepTheTailOfRecordsThatExisted) {
  CKXLayout layout;
  layout.InitLayoutIfNeeded(MeaSourceGeneric, 1, 1, 0, 0, true);
  layout.SetHardwareChannel(0, MeaSubTypeElectrode, "OLDAMP", 1, 0, 1);
  // Gives slot 0 a tail that a version 1 record does not contain. After reading, the amplifier
  // name and total 64 are still there, while the mapped id 40 is replaced. Slot 1 did not exist
  // before and gets defaults.
  layout.SetMapHWID(0, 40, 64);
  zevawriter::LayoutChunk chunk = twoRecords(1);
  ASSERT_TRUE(read(layout, write(zevawriter::layoutChunk(chunk))));
  EXPECT_STREQ(layout.m_ChannelList[0].m_szAmplifierName, "OLDAMP");
  EXPECT_EQ(layout.m_ChannelList[0].m_iMapTotal, 64);
  EXPECT_EQ(layout.m_ChannelList[0].m_iMapHWID, 0);  // from the record's own hardware id
  EXPECT_STREQ(layout.m_ChannelList[1].m_szAmplifierName, "");
}

TEST_F(LayoutChunkFile, StoredNamesWithoutTerminatorAreCut) {
  zevawriter::LayoutChunk chunk = twoRecords(3);
  chunk.records[0].name = std::string(257, 'q');  // fills the field, no terminator
  CKXLayout layout;
  ASSERT_TRUE(read(layout, write(zevawriter::layoutChunk(chunk))));
  // The field holds 257 bytes, so the terminator takes the place of the last stored character and
  // 256 remain.
  EXPECT_EQ(layout.GetElectrodeName(0), std::string(256, 'q'));
}

TEST_F(LayoutChunkFile, DamagedChunksFailAndLeaveTheLayoutUnchanged) {
  struct Case {
    const char* what;
    std::vector<unsigned char> bytes;
  };
  auto chunkWith = [&](auto change) {
    zevawriter::LayoutChunk c = twoRecords(3);
    change(c);
    return zevawriter::layoutChunk(c).bytes();
  };
  std::vector<unsigned char> full = chunkWith([](zevawriter::LayoutChunk&) {});
  std::vector<unsigned char> wrongId = full;
  wrongId[6] = 'X';
  std::vector<unsigned char> cutInRecords(full.begin(), full.end() - 1);
  // Thirty bytes end inside the 32 bytes of fields that follow the 16 byte chunk head.
  std::vector<unsigned char> cutInHead(full.begin(), full.begin() + 30);
  const std::vector<Case> cases = {
      {"wrong id", wrongId},
      {"version 0", chunkWith([](zevawriter::LayoutChunk& c) { c.version = 0; })},
      {"version 4", chunkWith([](zevawriter::LayoutChunk& c) { c.version = 4; })},
      {"total differs from count", chunkWith([](zevawriter::LayoutChunk& c) { c.total = 3; })},
      {"negative count", chunkWith([](zevawriter::LayoutChunk& c) {
         c.records.clear();
         // Count and total are both -5, so the comparison of total with count passes and the
         // negative value itself has to be refused.
         c.recordCount = -5;
         c.total = -5;
       })},
      {"262 channels", chunkWith([](zevawriter::LayoutChunk& c) {
         // All 262 records are present and the total agrees, so only the limit on the number of
         // channels can make this read fail.
         c.total = 262;
         c.records.assign(262, zevawriter::LayoutRecord());
       })},
      {"count far beyond the file", chunkWith([](zevawriter::LayoutChunk& c) {
         c.total = 200;
         c.recordCount = 200;
       })},
      {"cut in the records", cutInRecords},
      {"cut in the fields", cutInHead},
      {"empty file", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CKXLayout layout;
    // Starts from a filled layout, so a reader that changes the source type, the total or the list
    // before it has checked the whole chunk is caught.
    layout.InitLayoutIfNeeded(MeaSourceSingle60, 64, 60, 3, 1, false);
    const std::vector<Record> before = layout.m_ChannelList;
    File f = openRead(dir.write("damaged.bin", c.bytes));
    EXPECT_FALSE(layout.ReadLayout(f.get()));
    EXPECT_EQ(layout.m_SourceType, MeaSourceSingle60);
    EXPECT_EQ(layout.m_iTotal, 64);
    ASSERT_EQ(layout.m_ChannelList.size(), before.size());
    EXPECT_EQ(imageOf(layout.m_ChannelList[0]), imageOf(before[0]));
  }
}

TEST_F(LayoutChunkFile, EveryTruncationFails) {
  for (int version : {1, 2, 3}) {
    std::vector<unsigned char> full = zevawriter::layoutChunk(twoRecords(version)).bytes();
    // Tries each length short of the full chunk. For version 3 that is 48 + 2 * 1368 = 2784 bytes,
    // so the cuts run from 0 to 2783.
    for (std::size_t cut = 0; cut < full.size(); ++cut) {
      SCOPED_TRACE(std::to_string(version) + " cut at " + std::to_string(cut));
      std::vector<unsigned char> head(full.begin(), full.begin() + cut);
      head.push_back(0);  // a stream over memory needs a buffer even for an empty file
      // Passes cut and not head.size(), which keeps the extra byte out of the stream. The buffer
      // is declared before the stream and so outlives it.
      File f(zevatest::memoryStream(head.data(), cut));
      ASSERT_TRUE(f);
      CKXLayout layout;
      ASSERT_FALSE(layout.ReadLayout(f.get()));
      EXPECT_TRUE(layout.m_ChannelList.empty());
      EXPECT_EQ(layout.m_iTotal, 0);
    }
  }
}

TEST_F(LayoutChunkFile, WritesVersion3WithTheRecordsRead) {
  zevawriter::LayoutChunk chunk = twoRecords(1);
  CKXLayout layout;
  ASSERT_TRUE(read(layout, write(zevawriter::layoutChunk(chunk))));

  const std::string out = dir.file("written.bin");
  {
    // The inner block closes the file, which flushes the buffered bytes before readFile looks at
    // them.
    File f(std::fopen(out.c_str(), "wb"));
    layout.WriteLayout(f.get());
  }
  // What a version 1 record becomes: third name from the name, no amplifier, mapped to itself.
  zevawriter::LayoutChunk want = chunk;
  want.version = 3;
  for (zevawriter::LayoutRecord& r : want.records) {
    r.altName = r.name;
    r.amplifierName.clear();
    r.mapHWID = r.hwid;
    r.mapTotal = 0;
  }
  const std::vector<unsigned char> bytes = zevatest::readFile(out);
  EXPECT_EQ(bytes, zevawriter::layoutChunk(want).bytes());
  ASSERT_EQ(bytes.size(), 16u + 32u + 2u * 1368u);
  // The size field at byte 8 leaves out the 16 byte head: 2784 - 16 = 2768, whose low byte is 208.
  EXPECT_EQ(bytes[8], (1368 * 2 + 32) & 0xff);

  // And the written chunk reads back to the same records.
  CKXLayout again;
  File f = openRead(out);
  ASSERT_TRUE(again.ReadLayout(f.get()));
  ASSERT_EQ(again.m_ChannelList.size(), 2u);
  EXPECT_EQ(imageOf(again.m_ChannelList[1]), imageOf(layout.m_ChannelList[1]));
}

TEST_F(LayoutChunkFile, EmptyLayoutWritesA48ByteChunk) {
  CKXLayout layout;
  const std::string out = dir.file("empty.bin");
  {
    File f(std::fopen(out.c_str(), "wb"));
    layout.WriteLayout(f.get());
  }
  zevawriter::LayoutChunk want;
  want.sourceType = 0;
  // With no records only the 16 byte head and the 32 bytes of fields remain, which makes 48.
  EXPECT_EQ(zevatest::readFile(out), zevawriter::layoutChunk(want).bytes());
  EXPECT_EQ(zevatest::readFile(out).size(), 48u);
}

TEST(LayoutInstances, ProcessWideLayoutIsOneEmptyObject) {
  EXPECT_EQ(CKXLayout::GetMEALayout(), &CKXLayout::MEALayout);
  // Holds only while nothing run earlier in the same process fills MEALayout; the other tests here
  // work on layouts of their own.
  EXPECT_EQ(CKXLayout::GetMEALayout()->GetCount(), 0);
}

}  // namespace
