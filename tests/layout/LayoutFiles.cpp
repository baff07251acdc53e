// Layout definition files, lists of available types, configurations and the layouts built
// from selected types.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <typeinfo>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "TempDir.h"
#include "layout/KXLayout.h"

namespace {

using zevatest::TempDir;

// Follows layout definitions from text file to finished channel list. Small files are written to
// temporary folders and read either directly into one amplifier, MEA or hardware type, or by
// folder into the lists of available types. A configuration then selects entries of those lists by
// type index and offset index, and InitLayoutIfNeeded with MeaSourceConfigured combines the
// selections into channels. The lists have to be loaded and the selections made before that call,
// since it builds from what is there at the time. The last test checks that a copied layout
// depends on nothing in its original.
std::string writeText(const TempDir& dir, const std::string& name, const std::string& text) {
  return dir.write(name, std::vector<unsigned char>(text.begin(), text.end()));
}

// Several tests rely on this text giving one electrode record, one analog record and the offsets 0
// and 64. The line after "Layout:" holds the column titles and is skipped by position, not by
// content.
const char* const kAmp64 =
    "ZEV Amplifier Layout\n"
    "Version: 1\n"
    "Name: AMP64\n"
    "AvailOffsets: 0 64\n"
    "Layout:\n"
    "HWID Type Gain Low High\n"
    "0 E 1100 1 3000\n"
    "1 A 1 0 50000000\n";

TEST(LineReader, SplitsLongLinesAndKeepsCarriageReturns) {
  TempDir dir;
  const std::string path = writeText(dir, "lines.txt", "abcdef\r\nxy\n\nlast");
  // Opened in binary mode so that the carriage return reaches the reader on every platform.
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
  // Room for four characters and the terminator, so "abcdef\r" comes back in two pieces, "abcd"
  // and "ef\r", and no character is lost at the split.
  char buf[5];
  char* end = fgetline(f.get(), buf, sizeof buf);
  EXPECT_STREQ(buf, "abcd");
  // The returned pointer marks the terminator, so end - buf is the length of the piece.
  EXPECT_EQ(end, buf + 4);
  fgetline(f.get(), buf, sizeof buf);
  EXPECT_STREQ(buf, "ef\r");
  fgetline(f.get(), buf, sizeof buf);
  EXPECT_STREQ(buf, "xy");
  fgetline(f.get(), buf, sizeof buf);
  // A blank line gives the same empty text as the end of the file further down. Callers have to
  // ask feof to tell the two apart.
  EXPECT_STREQ(buf, "");
  fgetline(f.get(), buf, sizeof buf);
  EXPECT_STREQ(buf, "last");
  fgetline(f.get(), buf, sizeof buf);
  EXPECT_STREQ(buf, "");
  EXPECT_TRUE(std::feof(f.get()));
  // A null stream is accepted: the buffer becomes an empty string and its start is returned.
  EXPECT_EQ(fgetline(nullptr, buf, sizeof buf), buf);
  EXPECT_STREQ(buf, "");
}

TEST(AmplifierFile, ExampleFileGivesTwoRecordsAndTwoOffsets) {
  TempDir dir;
  CKXLayout::CAmplifier amp;
  // The result is the number of records read, not a mere success flag; 0 is therefore a valid
  // outcome and -1 stands for a refused file.
  ASSERT_EQ(amp.ReadLayout(writeText(dir, "amp.txt", kAmp64).c_str()), 2);
  EXPECT_EQ(amp.m_name, "AMP64");
  EXPECT_EQ(amp.m_offsets, (std::vector<int>{0, 64}));
  ASSERT_EQ(amp.m_Channels.size(), 2u);
  const CKXLayout::CChannelLayout& e = amp.m_Channels[0];
  EXPECT_EQ(e.m_iHWID, 0);
  EXPECT_EQ(e.m_SubType, MeaSubTypeElectrode);
  EXPECT_EQ(e.m_iGain, 1100);
  EXPECT_EQ(e.m_iLowerFrequency, 1);
  EXPECT_EQ(e.m_iUpperFrequency, 3000);
  // The name in the file header is copied into the records as their amplifier name.
  EXPECT_STREQ(e.m_szAmplifierName, "AMP64");
  // Amplifier lines carry no mapping, so the channel is mapped to its own id.
  EXPECT_EQ(e.m_iMapHWID, 0);
  EXPECT_STREQ(e.m_szName, "");
  EXPECT_EQ(amp.m_Channels[1].m_SubType, MeaSubTypeAnalog);
  EXPECT_EQ(amp.m_Channels[1].m_iUpperFrequency, 50000000);
}

TEST(AmplifierFile, KindLettersAndRecordLines) {
  TempDir dir;
  const std::string text =
      "ZEV Amplifier Layout\nVersion: 4\nName: A\nLayout:\n0 E 1 2 3\n"  // first line after Layout: is skipped
      "1 D 1 0 5\n2 e 1 0 5\n3 EA 1 0 5\n4 A 1 0\nnot a record\n5 A 2 0 7 extra\n";
  CKXLayout::CAmplifier amp;
  // Four lines count: ids 1, 2, 3 and 5. Id 0 stands where the titles belong, "4 A 1 0" lacks its
  // last value and "not a record" does not parse. Extra text after the fifth value does no harm,
  // and an unknown kind keeps the record as undefined.
  ASSERT_EQ(amp.ReadLayout(writeText(dir, "a.txt", text).c_str()), 4);
  ASSERT_EQ(amp.m_Channels.size(), 4u);
  EXPECT_EQ(amp.m_Channels[0].m_iHWID, 1);
  EXPECT_EQ(amp.m_Channels[0].m_SubType, MeaSubTypeDigital);
  EXPECT_EQ(amp.m_Channels[1].m_SubType, MeaSubTypeUndefined);  // lower case
  EXPECT_EQ(amp.m_Channels[2].m_SubType, MeaSubTypeUndefined);  // two letters
  EXPECT_EQ(amp.m_Channels[3].m_iHWID, 5);
  EXPECT_EQ(amp.m_Channels[3].m_SubType, MeaSubTypeAnalog);
}

TEST(LayoutFileHeader, HeaderRules) {
  struct Case {
    const char* what;
    std::string text;
    // -1 means the header was refused, 0 that it was accepted without records, and a positive
    // number counts the records.
    int result;
    // The name expected after reading. It can be set even when the result is -1, so a filled name
    // does not prove that the file was accepted.
    const char* name;
  };
  const std::string head = "ZEV Amplifier Layout\n";
  const std::string body = "Layout:\ntitles\n0 E 1 0 5\n";
  // The blank after the colon belongs to the key: "Version:2" is an unknown line and leaves the
  // file without a version. Version and name are judged after the whole header is read, which is
  // why a later "Version: 3" makes up for an earlier 0. With a single line after "Layout:" that
  // line is taken as the titles and no record is left.
  const Case cases[] = {
      {"trimmed key and value", "  ZEV Amplifier Layout \t\n   Version: 2   \n Name: AMP \n" + body, 1, "AMP"},
      {"key without its blank", head + "Version:2\nName: AMP\n" + body, -1, "AMP"},
      {"version 0", head + "Version: 0\nName: AMP\n" + body, -1, "AMP"},
      {"negative version", head + "Version: -3\nName: AMP\n" + body, -1, "AMP"},
      {"no name", head + "Version: 1\n" + body, -1, ""},
      {"empty name", head + "Version: 1\nName: \n" + body, -1, ""},
      {"repeated keys, the last counts", head + "Version: 0\nName: one\nName: two\nVersion: 3\n" + body, 1, "two"},
      {"unknown lines are ignored", head + "Comment: x\nVersion: 1\n\nName: AMP\n" + body, 1, "AMP"},
      {"no layout line", head + "Version: 1\nName: AMP\n0 E 1 0 5\n", 0, "AMP"},
      {"no record lines", head + "Version: 1\nName: AMP\nLayout:\n0 E 1 0 5\n", 0, "AMP"},
      {"wrong first line", "ZEV MEA Layout\nVersion: 1\nName: AMP\n" + body, -1, ""},
      {"empty file", "", -1, ""},
      {"CRLF lines", "ZEV Amplifier Layout\r\nVersion: 1\r\nName: AMP\r\nLayout:\r\nt\r\n0 E 1 0 5\r\n", 1, "AMP"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new object for each case, because the name and channels of one read would otherwise carry
    // over into the next.
    CKXLayout::CAmplifier amp;
    EXPECT_EQ(amp.ReadLayout(writeText(dir, "h.txt", c.text).c_str()), c.result);
    EXPECT_EQ(amp.m_name, c.name);
  }
  CKXLayout::CAmplifier missing;
  // A file that cannot be opened gives the same -1 as a refused header.
  EXPECT_EQ(missing.ReadLayout(dir.file("missing.txt").c_str()), -1);
}

TEST(LayoutFileHeader, AvailOffsetsSplitAtRunsOfBlanks) {
  const struct {
    const char* line;
    // Blanks at the end of the line are trimmed and a run of blanks between numbers splits once. A
    // second blank after the key leaves an empty first piece, which counts as 0. Text that is no
    // number, such as "x7", also gives 0 and does not fail the file.
    std::vector<int> offsets;
  } cases[] = {
      {"AvailOffsets: 0  64", {0, 64}},
      {"AvailOffsets:  0 64", {0, 0, 64}},  // the empty first piece gives 0
      {"AvailOffsets: 128 x7 3   ", {128, 0, 3}},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    CKXLayout::CMea mea;
    const std::string text = std::string("ZEV MEA Layout\nVersion: 1\nName: M\n") + c.line + "\n" + c.line + "\n";
    // Returns 0 because the header is valid but there is no "Layout:" line; the offsets are kept
    // all the same.
    ASSERT_EQ(mea.ReadLayout(writeText(dir, "o.txt", text).c_str()), 0);
    std::vector<int> twice = c.offsets;
    twice.insert(twice.end(), c.offsets.begin(), c.offsets.end());
    EXPECT_EQ(mea.m_offsets, twice);  // repeated lines append
  }
}

TEST(MeaFile, RecordLinesOfBothVersions) {
  TempDir dir;
  const std::string v1 =
      "ZEV MEA Layout\nVersion: 1\nName: MEA60\nAvailOffsets: 0 64\nLayout:\nHWID Name Type X Y Z\n"
      "5 47 AS 3000 6000 0 1000 1000 1000 300 600 100 100\n"
      "6 48 S 3000 7000 0 1000 1000 1000 300 700 100 100\n"
      "7 49 ARB 1 2 3 4 5 6 7 8 9 10\n"
      "8 50 A 1 2 3 4 5 6 7 8 9\n"
      "-1 51 A 1 2 3 4 5 6 7 8 9 10\n"
      "70000 52 A 1 2 3 4 5 6 7 8 9 10\n";
  CKXLayout::CMea mea;
  // Ids 5, 6 and 7 are taken. The line for 8 has 12 values where version 1 needs 13, and -1 and
  // 70000 are refused as hardware ids.
  ASSERT_EQ(mea.ReadLayout(writeText(dir, "v1.txt", v1).c_str()), 3);
  ASSERT_EQ(mea.m_Channels.size(), 3u);
  const CKXLayout::CChannelLayout& a = mea.m_Channels[0];
  EXPECT_EQ(a.m_iHWID, 5);
  // The type letters are added up as bits: A gives 1 and S gives 2, so "AS" is 3.
  EXPECT_EQ(a.m_iElectrodeType, 3);
  EXPECT_STREQ(a.m_szName, "47");
  // Version 1 lines have a single name, which fills all three name fields.
  EXPECT_STREQ(a.m_szDecoratedName, "47");
  EXPECT_STREQ(a.m_szAltName, "47");
  EXPECT_EQ(a.m_iMeaNumber, 0);
  // The file describes a type, not a placed MEA. In a configured layout the MEA name appears on
  // the channels only after InitLayoutIfNeeded.
  EXPECT_STREQ(a.m_szMeaName, "");
  EXPECT_EQ(a.m_iPosX, 3000);
  EXPECT_EQ(a.m_iPosY, 6000);
  EXPECT_EQ(a.m_iDisplayX, 300);
  EXPECT_EQ(a.m_iDisplayY, 600);
  EXPECT_EQ(a.m_SubType, MeaSubTypeElectrode);
  EXPECT_EQ(a.m_iGain, 1);

  // Without the letter A the record keeps default names and geometry.
  const CKXLayout::CChannelLayout& s = mea.m_Channels[1];
  EXPECT_EQ(s.m_iHWID, 6);
  EXPECT_EQ(s.m_SubType, MeaSubTypeElectrode);
  EXPECT_EQ(s.m_iGain, 1);
  EXPECT_STREQ(s.m_szName, "");
  // The line for 48 has valid numbers, but without the letter A they are dropped: position Y stays
  // 0 and not 7000, and the MEA number stays -1.
  EXPECT_EQ(s.m_iMeaNumber, -1);
  EXPECT_EQ(s.m_iElectrodeType, 0);
  EXPECT_EQ(s.m_iPosY, 0);
  EXPECT_EQ(s.m_iExtendX, 1000);

  // R and B add the bits 4 and 8 to the 1 of A, which makes 13.
  EXPECT_EQ(mea.m_Channels[2].m_iElectrodeType, 1 + 4 + 8);
  EXPECT_EQ(mea.m_Channels[2].m_iDisplayExtendY, 10);

  const std::string v2 =
      "ZEV MEA Layout\nVersion: 2\nName: MEA60\nLayout:\ntitles\n"
      "5 47 G8 A 3000 6000 0 1000 1000 1000 300 600 100 100\n"
      "6 48 A 3000 7000 0 1000 1000 1000 300 700 100 100\n"  // 13 values: one short
      "7 49 H1 A 1 2 3 4 5 6 7 8 9\n";
  CKXLayout::CMea mea2;
  // Version 2 puts a third name before the type and so needs 14 values. Both other lines have 13
  // and are skipped, although one of them would fit version 1.
  ASSERT_EQ(mea2.ReadLayout(writeText(dir, "v2.txt", v2).c_str()), 1);
  EXPECT_STREQ(mea2.m_Channels[0].m_szName, "47");
  EXPECT_STREQ(mea2.m_Channels[0].m_szDecoratedName, "47");
  EXPECT_STREQ(mea2.m_Channels[0].m_szAltName, "G8");

  CKXLayout::CMea mea3;
  // A version above 2 is accepted in the header, but its record lines are not read, even in the
  // version 1 form. The result is 0 and not -1.
  EXPECT_EQ(mea3.ReadLayout(writeText(dir, "v3.txt",
                                      "ZEV MEA Layout\nVersion: 3\nName: M\nLayout:\nt\n"
                                      "5 47 A 1 2 3 4 5 6 7 8 9 10\n")
                                .c_str()),
            0);
}

// The map totals 0, 64, 63 and 100 are chosen for a layout of 64 channels, where the first three
// apply and 100 does not. Changing them affects the mapping test of the single MEA layout. The
// last line has no mapping values and is skipped.
const char* const kHardwareV2 =
    "ZEV Hardware Layout\n"
    "Version: 2\n"
    "Name: HW64\n"
    "StdMeaLayouts: 1\n"
    "LayoutConfig: 1:2 3:4\n"
    "Layout:\n"
    "HWID Type Gain Low High Name Map Total\n"
    "0 E 1000 1 3000 E1 5 0\n"
    "1 E 1000 1 3000 E2 6 64\n"
    "2 E 1000 1 3000 E3 7 63\n"
    "3 E 1000 1 3000 E4 8 100\n"
    "63 D 1 0 50000000 DIG 9 0\n"
    "4 E 1000 1 3000 E5\n";

TEST(HardwareFile, ConfigMappingAndOneFileOnly) {
  TempDir dir;
  const std::string path = writeText(dir, "hw.txt", kHardwareV2);
  CKXLayout::CHardware hw;
  // Five of the six lines count; the one for id 4 ends after the name, but version 2 needs the
  // mapped id and the total as well.
  ASSERT_EQ(hw.ReadLayout(path.c_str()), 5);
  EXPECT_EQ(hw.m_name, "HW64");
  EXPECT_EQ(hw.GetStdMeaLayouts(), 1);
  EXPECT_EQ(hw.GetLayoutConfig(), (std::map<int, int>{{1, 2}, {3, 4}}));
  const CKXLayout::CChannelLayout& r = hw.m_Channels[1];
  EXPECT_EQ(r.m_iHWID, 1);
  EXPECT_STREQ(r.m_szName, "E2");
  EXPECT_STREQ(r.m_szDecoratedName, "E2");
  EXPECT_STREQ(r.m_szAltName, "E2");
  EXPECT_STREQ(r.m_szAmplifierName, "HW64");
  EXPECT_EQ(r.m_iMapHWID, 6);
  EXPECT_EQ(r.m_iMapTotal, 64);
  EXPECT_EQ(r.m_iGain, 1000);

  // A second read of the same object reads nothing.
  EXPECT_EQ(hw.ReadLayout(path.c_str()), -1);
  EXPECT_EQ(hw.m_Channels.size(), 5u);
  EXPECT_EQ(hw.GetLayoutConfig().size(), 2u);

  CKXLayout::CHardware v1;
  // Version 1 lines end with the name. The second line has none and is skipped, so one record is
  // left, mapped to itself.
  ASSERT_EQ(v1.ReadLayout(writeText(dir, "hw1.txt",
                                    "ZEV Hardware Layout\nVersion: 1\nName: H\nLayout:\nt\n"
                                    "0 A 1 0 5 An1\n1 A 1 0 5\n")
                              .c_str()),
            1);
  EXPECT_EQ(v1.m_Channels[0].m_iMapHWID, 0);
  EXPECT_EQ(v1.m_Channels[0].m_SubType, MeaSubTypeAnalog);
  // The value when the file has no StdMeaLayouts line.
  EXPECT_EQ(v1.GetStdMeaLayouts(), 3);
}

TEST(HardwareFile, LayoutConfigPairs) {
  const struct {
    const char* value;
    std::map<int, int> config;
  } cases[] = {
      {"1:2 3:4", {{1, 2}, {3, 4}}},
      {"  1:2 1:5  ", {{1, 5}}},       // trimmed; a later pair replaces
      {"1::2 3:4", {{1, 2}, {3, 4}}},  // runs of colons count as one
      {"1:2  3:4", {{1, 2}, {3, 4}}},  // the empty piece between two blanks is no pair
      {"1:2:3 4", {}},                 // pieces that do not give two parts
      {"-1:+7", {{-1, 7}}},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    CKXLayout::CHardware hw;
    const std::string text = std::string("ZEV Hardware Layout\nVersion: 1\nName: H\nLayoutConfig: ") + c.value + "\n";
    ASSERT_EQ(hw.ReadLayout(writeText(dir, "c.txt", text).c_str()), 0);
    // Splitting goes by blanks first and then by colons. For "1:2:3 4" the first piece has three
    // parts and the second has one, so neither becomes a pair and the file is still accepted.
    EXPECT_EQ(hw.m_LayoutConfig, c.config);
  }
}

TEST(HardwareFile, BadLayoutConfigNumberReachesTheCaller) {
  TempDir dir;
  writeText(dir, "bad.txt", "ZEV Hardware Layout\nVersion: 1\nName: H\nLayoutConfig: 1:2 3:x4\n");
  CKXLayout layout;
  // A pair with a part that is no number throws, unlike a bad offset, which turns into 0. The
  // exception passes through LoadAvail, so callers have to be ready for it.
  EXPECT_THROW(layout.GetHwConfig()->GetAvail()->LoadAvail(dir.path()), std::bad_cast);
  // The type being read when the exception is thrown is not added to the list.
  EXPECT_TRUE(layout.m_AvailHard.empty());
  // The empty part after the colon is treated as a bad number and throws as well; it is not
  // skipped like a piece without a colon.
  writeText(dir, "bad.txt", "ZEV Hardware Layout\nVersion: 1\nName: H\nLayoutConfig: 1:\n");
  EXPECT_THROW(layout.m_AvailHard.LoadAvail(dir.path()), std::bad_cast);
}

TEST(AvailableTypes, LoadsOnlyTxtFilesOfTheirKindAndAppends) {
  TempDir dir;
  writeText(dir, "amp64.txt", kAmp64);
  writeText(dir, "upper.TXT", kAmp64);
  writeText(dir, "amp.txt.bak", kAmp64);
  writeText(dir, "mea.txt", "ZEV MEA Layout\nVersion: 1\nName: M\n");
  writeText(dir, "noname.txt", "ZEV Amplifier Layout\nVersion: 1\n");
  // A folder whose name ends in .txt must neither be opened as a file nor searched, so inner.txt
  // adds no type.
  std::filesystem::create_directory(std::filesystem::u8path(dir.file("sub.txt")));
  writeText(dir, "sub.txt/inner.txt", kAmp64);

  CKXLayout layout;
  CKXLayout::CAvailTypes* avail = layout.GetAmplConfig()->GetAvail();
  EXPECT_EQ(avail, &layout.m_AvailAmpl);
  avail->LoadAvail(dir.path());
  // The old entry shows that GetAvailTypes replaces the contents of the vector and does not
  // append.
  std::vector<std::string> names = {"stale"};
  avail->GetAvailTypes(names);
  // One name remains: the two other suffixes do not match, mea.txt is of another kind, noname.txt
  // has a refused header, and the folder is passed over.
  EXPECT_EQ(names, std::vector<std::string>{"AMP64"});

  avail->LoadAvail(dir.path());  // a second load appends
  EXPECT_EQ(avail->size(), 2u);
  // After the second load the name is there twice, and the first position is given.
  EXPECT_EQ(avail->GetAvailTypeIndex("AMP64"), 0);
  EXPECT_EQ(avail->GetAvailTypeIndex("none"), -1);

  // The same folder serves another list, because the first line of a file decides which kind it
  // belongs to.
  layout.m_AvailMeas.LoadAvail(dir.path());
  EXPECT_EQ(layout.m_AvailMeas.GetAvailType(0), "M");
  EXPECT_EQ(layout.m_AvailMeas.size(), 1u);

  // A missing folder throws, whereas a missing file in ReadLayout only gives -1.
  EXPECT_THROW(avail->LoadAvail(dir.file("missing")), std::runtime_error);
}

TEST(AvailableTypes, QueriesAndTheirOutOfRangeResults) {
  TempDir dir;
  writeText(dir, "amp64.txt", kAmp64);
  writeText(dir, "hw.txt", kHardwareV2);
  CKXLayout layout;
  layout.m_AvailAmpl.LoadAvail(dir.path());
  layout.m_AvailHard.LoadAvail(dir.path());
  const CKXLayout::CAvailTypes& amps = layout.m_AvailAmpl;

  EXPECT_EQ(amps.GetNumberOfAvailOffsets(0), 2);
  EXPECT_EQ(amps.GetNumberOfAvailOffsets(1), 0);
  std::vector<std::string> offsets = {"stale"};
  amps.GetAvailOffsets(0, offsets);
  EXPECT_EQ(offsets, (std::vector<std::string>{"0", "64"}));
  amps.GetAvailOffsets(-1, offsets);
  EXPECT_TRUE(offsets.empty());
  EXPECT_EQ(amps.GetAvailOffsetAsInt(0, 1), 64);
  // An offset position outside the list gives 0, which is also a real offset.
  // GetNumberOfAvailOffsets tells the two cases apart.
  EXPECT_EQ(amps.GetAvailOffsetAsInt(0, 2), 0);
  EXPECT_EQ(amps.GetAvailOffsetAsInt(1, 0), 0);
  EXPECT_EQ(amps.GetAvailOffsetAsString(0, 1), "64");
  EXPECT_EQ(amps.GetAvailOffsetAsString(0, -1), "");
  // Searches by offset value and gives its position: 64 stands at position 1 of {0, 64}.
  EXPECT_EQ(amps.GetAvailOffsetIndex(0, 64), 1);
  EXPECT_EQ(amps.GetAvailOffsetIndex(0, 32), -1);
  EXPECT_EQ(amps.GetAvailOffsetIndex(3, 64), -1);
  EXPECT_EQ(amps.GetAvailType(1), "");
  // The count takes in each record of the type, whatever its kind: AMP64 has one electrode and one
  // analog line and gives 2.
  EXPECT_EQ(layout.GetNumberOfElectrodeChannels("AMP64"), 2);
  EXPECT_EQ(layout.GetNumberOfElectrodeChannels("AMP32"), 0);

  EXPECT_EQ(layout.m_AvailHard.GetStdMeaLayout(0), 1);
  EXPECT_EQ(layout.m_AvailHard.GetHwLayoutConfig(0), (std::map<int, int>{{1, 2}, {3, 4}}));
  EXPECT_EQ(layout.m_AvailHard.GetStdMeaLayout(1), -1);
  // The queries exist for every kind of list, and an amplifier entry answers with the same absent
  // values as a position outside the list.
  EXPECT_EQ(amps.GetStdMeaLayout(0), -1);  // not a hardware type
  EXPECT_TRUE(amps.GetHwLayoutConfig(0).empty());
}

TEST(Configuration, SelectionsMoveChangeAndDescribeThemselves) {
  TempDir dir;
  writeText(dir, "amp64.txt", kAmp64);
  CKXLayout layout;
  layout.m_AvailAmpl.LoadAvail(dir.path());
  CKXLayout::CConfiguration* config = layout.GetAmplConfig();
  config->AddNewType(0, 1);
  // Selections are stored unchecked. Type index 1 does not exist, yet it counts towards
  // GetNumberOfLayouts and is only left out of the texts below.
  config->AddNewType(1, -1);
  EXPECT_EQ(config->GetNumberOfLayouts(), 2);
  std::vector<std::string> texts;
  config->GetSelectedTypes(texts);
  EXPECT_EQ(texts, std::vector<std::string>{"AMP64 @ 64"});

  // The second argument is the step, so this would move position 1 to 2.
  config->MoveType(1, 1);  // no position 2: nothing
  EXPECT_EQ(config->GetSelectedTypeIndex(0), 0);
  // The two selections change places, each with its type index and its offset index together.
  config->MoveType(0, 1);
  EXPECT_EQ(config->GetSelectedTypeIndex(0), 1);
  EXPECT_EQ(config->GetSelectedOffsetIndex(0), -1);
  EXPECT_EQ(config->GetSelectedTypeIndex(1), 0);
  config->MoveType(1, -1);
  EXPECT_EQ(config->GetSelectedTypeIndex(0), 0);

  EXPECT_EQ(config->GetSelectedType(0), "AMP64");
  // The stored value is the offset index 1, which the available type turns into 64.
  EXPECT_EQ(config->GetSelectedOffsetAsInt(0), 64);
  EXPECT_EQ(config->GetSelectedOffsetAsString(0), "64");
  config->ChangeTypeOffset(0, 0);
  EXPECT_EQ(config->GetSelectedOffsetAsString(0), "0");
  config->ChangeType(1, 0);
  // Changing the type leaves the offset index at -1, so a valid offset has to be set as well
  // before the selection is described.
  config->ChangeTypeOffset(1, 1);
  config->GetSelectedTypes(texts);
  EXPECT_EQ(texts, (std::vector<std::string>{"AMP64 @ 0", "AMP64 @ 64"}));

  // Positions outside the list change nothing and give the absent values.
  config->ChangeType(5, 3);
  config->ChangeTypeOffset(-1, 3);
  config->RemoveType(7);
  EXPECT_EQ(config->GetNumberOfLayouts(), 2);
  EXPECT_EQ(config->GetSelectedTypeIndex(-1), -1);
  EXPECT_EQ(config->GetSelectedOffsetIndex(2), -1);
  EXPECT_EQ(config->GetSelectedType(2), "");
  EXPECT_EQ(config->GetSelectedOffsetAsInt(2), 0);

  config->RemoveType(0);
  EXPECT_EQ(config->GetNumberOfLayouts(), 1);
  // The later selection moves up: what was at position 1, with offset 64, is now at position 0.
  EXPECT_EQ(config->GetSelectedOffsetAsInt(0), 64);
  config->RemoveAll();
  EXPECT_EQ(config->GetNumberOfLayouts(), 0);
}

// A folder with one MEA type, one amplifier type and one hardware type.
class ConfiguredLayout : public ::testing::Test {
 protected:
  // Each list ends up with one type at index 0, which the tests select by number. MEA id 70 is
  // there to fall past the end of a small layout when an offset is added, and the hardware map
  // totals 0, 129 and 77 are made for a layout of 129 channels. The fixture selects nothing and
  // does not build the layout.
  void SetUp() override {
    writeText(meas, "mea.txt",
              "ZEV MEA Layout\nVersion: 2\nName: MEA4\nAvailOffsets: 0 64\nLayout:\ntitles\n"
              "0 11 X11 A 0 0 0 1000 1000 1000 0 0 100 100\n"
              "1 12 X12 A 0 1000 0 1000 1000 1000 0 100 100 100\n"
              "2 21 X21 A 1000 0 0 1000 1000 1000 100 0 100 100\n"
              "70 99 X99 A 5 5 0 1000 1000 1000 5 5 100 100\n");
    writeText(amps, "amp.txt",
              "ZEV Amplifier Layout\nVersion: 1\nName: AMP64\nAvailOffsets: 0 64\nLayout:\ntitles\n"
              "0 E 1100 1 3000\n1 E 1100 1 3000\n2 E 1100 1 3000\n3 A 2 0 50000000\n4 A 2 0 50000000\n");
    writeText(hard, "hw.txt",
              "ZEV Hardware Layout\nVersion: 2\nName: HW\nLayout:\ntitles\n"
              "0 E 900 0 100 h0 30 0\n10 E 900 0 100 h10 20 0\n11 E 900 0 100 h11 21 129\n"
              "12 E 900 0 100 h12 22 77\n128 E 900 0 100 h128 13 0\n");
    layout.m_AvailMeas.LoadAvail(meas.path());
    layout.m_AvailAmpl.LoadAvail(amps.path());
    layout.m_AvailHard.LoadAvail(hard.path());
    // A failed assertion here keeps the test body from running, so the tests can use index 0
    // without checking again.
    ASSERT_EQ(layout.m_AvailMeas.size(), 1u);
    ASSERT_EQ(layout.m_AvailAmpl.size(), 1u);
    ASSERT_EQ(layout.m_AvailHard.size(), 1u);
  }
  TempDir meas, amps, hard;
  CKXLayout layout;
};

TEST_F(ConfiguredLayout, TwoMeasOnTwoAmplifiers) {
  layout.GetHwConfig()->AddNewType(0, 0);
  layout.GetAmplConfig()->AddNewType(0, 0);
  layout.GetAmplConfig()->AddNewType(0, 1);
  layout.GetMeaConfig()->AddNewType(0, 0);
  layout.GetMeaConfig()->AddNewType(0, 0);  // placed by the second amplifier, not its own offset
  // Asks for 129 channels, 128 of them electrodes and the last one digital. The analog count of 0
  // is corrected from the amplifier records.
  layout.InitLayoutIfNeeded(MeaSourceConfigured, 129, 128, 0, 1, false);

  // The bases are the offsets of the two amplifiers. MEA record 2 becomes channels 2 and 66, named
  // "21A" and "21B" in the decorated form.
  for (unsigned short base : {0, 64}) {
    const int mea = base == 0 ? 0 : 1;
    const std::string suffix = base == 0 ? "A" : "B";
    SCOPED_TRACE(base);
    EXPECT_EQ(layout.GetElectrodeName(base + 2), "21");
    EXPECT_EQ(layout.GetDecoratedElectrodeName(base + 2), "21" + suffix);
    EXPECT_EQ(std::string(layout.GetChannelLayout(base + 2).m_szAltName), "21");
    EXPECT_EQ(layout.GetMeaNumber(base + 2), mea);
    EXPECT_EQ(layout.GetMeaName(base + 2), "MEA4");
    int x = 0, y = 0, z = 0;
    layout.GetElectrodePoint(base + 1, x, y, z);
    EXPECT_EQ(x, 0);
    // MEA record 1 has position (0, 1000), and both copies keep it; the amplifier offset moves the
    // channel id, not the position.
    EXPECT_EQ(y, 1000);
    EXPECT_EQ(layout.GetMeaSubType(base), MeaSubTypeElectrode);
    EXPECT_EQ(layout.GetAmplifierName(base), "AMP64");
    // Both the amplifier and the hardware type describe channel 0. The amplifier's 1100 wins over
    // the hardware's 900.
    EXPECT_EQ(layout.GetGain(base), 1100);
  }
  // The hardware type serves where no amplifier reaches, with its mapping where the total fits;
  // a channel an amplifier takes over is mapped to itself again.
  EXPECT_EQ(layout.GetChannelLayout(10).m_iMapHWID, 20);
  EXPECT_EQ(layout.GetAmplifierName(10), "HW");
  EXPECT_EQ(layout.GetGain(10), 900);
  // The map total 129 equals the total of this layout, so the record for id 11 applies.
  EXPECT_EQ(layout.GetChannelLayout(11).m_iMapHWID, 21);
  EXPECT_EQ(layout.GetMeaSubType(12), MeaSubTypeUndefined);  // map total 77 does not apply
  EXPECT_EQ(layout.GetChannelLayout(12).m_iMapHWID, -1);
  EXPECT_EQ(layout.GetChannelLayout(0).m_iMapHWID, 0);
  EXPECT_EQ(layout.GetAmplifierName(5), "");
  // Channel 128 is the digital channel: the hardware record does not override it.
  EXPECT_EQ(layout.GetMeaSubType(128), MeaSubTypeDigital);
  EXPECT_EQ(layout.GetElectrodeName(128), "D1");
  // The kind and name follow from the digital count, but the amplifier name is still taken from
  // the hardware type.
  EXPECT_EQ(layout.GetAmplifierName(128), "HW");

  // Analog channels of both amplifiers, named and placed in hardware id order.
  EXPECT_EQ(layout.m_iAnalog, 4);
  const struct {
    unsigned short id;
    const char* name;
    // The x position is the running number of the analog channel over all amplifiers, starting at
    // 0: ids 3, 4, 67 and 68 give 0, 1, 2 and 3.
    int x;
  } analog[] = {{3, "A1", 0}, {4, "A2", 1}, {67, "A3", 2}, {68, "A4", 3}};
  for (const auto& a : analog) {
    EXPECT_EQ(layout.GetElectrodeName(a.id), a.name);
    EXPECT_EQ(layout.GetMeaSubType(a.id), MeaSubTypeAnalog);
    int x = -1, y = -1, z = -1;
    layout.GetElectrodePoint(a.id, x, y, z);
    EXPECT_EQ(x, a.x);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(layout.GetMeaNumber(a.id), 0);
  }
  EXPECT_EQ(layout.m_iDigi, 1);
  // The electrode count is what remains after analog and digital channels: 129 - 4 - 1 = 124. It
  // includes channels whose kind is undefined.
  EXPECT_EQ(layout.m_iElec, 129 - 4 - 1);
  EXPECT_EQ(layout.GetMEAIndices(), (std::vector<int>{0, 1}));
  EXPECT_EQ(layout.GetNameOfConfigMEA(1), "MEA4");
  EXPECT_EQ(layout.GetTotalNumberOfAmps(), 2);
  // Channels no type covers keep their default records.
  EXPECT_EQ(layout.GetMeaSubType(100), MeaSubTypeUndefined);
  EXPECT_EQ(layout.GetMeaNumber(100), -1);
}

TEST_F(ConfiguredLayout, OneMeaWithoutAmplifierUsesItsOwnOffsetAndNoSuffix) {
  layout.GetMeaConfig()->AddNewType(0, 1);
  layout.InitLayoutIfNeeded(MeaSourceConfigured, 72, 72, 0, 0, false);
  // With no amplifier selected, offset index 1 of the MEA type places record 2 at 2 + 64 = 66.
  EXPECT_EQ(layout.GetElectrodeName(66), "21");
  EXPECT_EQ(layout.GetDecoratedElectrodeName(66), "21");
  EXPECT_EQ(layout.GetMeaNumber(66), 0);
  // Without an amplifier or hardware type the channels keep the default kind.
  EXPECT_EQ(layout.GetMeaSubType(66), MeaSubTypeUndefined);
  EXPECT_EQ(layout.GetElectrodeName(70), "");  // hardware id 70 + 64 lies past the total
  // All 72 channels count as electrodes although their kind is undefined, since none is analog or
  // digital.
  EXPECT_EQ(layout.m_iElec, 72);
}

TEST_F(ConfiguredLayout, SelectionsOfUnknownTypesOrOffsetsAreSkipped) {
  // Each selection fails in one way: a type index past the list, an offset index past the type's
  // offsets, or a negative type index. The layout is still built, with default records.
  layout.GetAmplConfig()->AddNewType(3, 0);
  layout.GetAmplConfig()->AddNewType(0, 5);
  layout.GetMeaConfig()->AddNewType(0, 9);
  layout.GetMeaConfig()->AddNewType(-1, 0);
  layout.GetHwConfig()->AddNewType(7, 0);
  layout.InitLayoutIfNeeded(MeaSourceConfigured, 64, 64, 0, 0, false);
  for (unsigned short id = 0; id < 64; ++id) {
    EXPECT_EQ(layout.GetMeaSubType(id), MeaSubTypeUndefined);
    EXPECT_EQ(layout.GetElectrodeName(id), "");
  }
}

TEST_F(ConfiguredLayout, DigitalChannelsFoundSetTheDigitalCount) {
  TempDir dir;
  writeText(dir, "hw.txt",
            "ZEV Hardware Layout\nVersion: 1\nName: HWD\nLayout:\nt\n5 D 1 0 9 x\n6 A 1 0 9 y\n2 E 5 0 9 z\n");
  CKXLayout l;
  l.m_AvailHard.LoadAvail(dir.path());
  l.GetHwConfig()->AddNewType(0, 0);
  // Total 10 with a digital count of 1 makes the last channel, 9, digital. Together with id 5 from
  // the file that gives D1 and D2 in id order.
  l.InitLayoutIfNeeded(MeaSourceConfigured, 10, 9, 0, 1, false);
  EXPECT_EQ(l.GetElectrodeName(5), "D1");
  EXPECT_EQ(l.GetElectrodeName(9), "D2");
  // The file has no line for id 9, yet the digital channel takes the name of the selected hardware
  // type.
  EXPECT_EQ(l.GetAmplifierName(9), "HWD");
  EXPECT_EQ(l.GetElectrodeName(6), "A1");
  EXPECT_EQ(l.GetMeaSubType(2), MeaSubTypeElectrode);
  EXPECT_EQ(l.GetElectrodeName(2), "");  // hardware types give kind and gain, not names
  EXPECT_EQ(l.GetGain(2), 5);
  EXPECT_EQ(l.m_iDigi, 2);
  EXPECT_EQ(l.m_iAnalog, 1);
  // From 10 channels one analog and two digital ones are taken away.
  EXPECT_EQ(l.m_iElec, 7);

  // Without a digital count the last channel is not made digital.
  l.InitLayoutIfNeeded(MeaSourceConfigured, 10, 10, 0, 0, false);
  EXPECT_EQ(l.GetMeaSubType(9), MeaSubTypeUndefined);
  EXPECT_EQ(l.m_iDigi, 1);
}

TEST_F(ConfiguredLayout, HardwareMappingOfTheSingleMeaLayout) {
  TempDir dir;
  writeText(dir, "hw64.txt", kHardwareV2);
  CKXLayout l;
  l.m_AvailHard.LoadAvail(dir.path());
  l.GetHwConfig()->AddNewType(0, 0);
  // In the built-in layout the hardware type contributes only the mapping. A record applies when
  // its map total is 0, the total of 64, or 63, which is the total less the digital channel.
  l.InitLayoutIfNeeded(MeaSourceSingle60, 64, 60, 3, 1, false);
  EXPECT_EQ(l.GetChannelLayout(0).m_iMapHWID, 5);    // map total 0: any device
  EXPECT_EQ(l.GetChannelLayout(1).m_iMapHWID, 6);    // the total
  EXPECT_EQ(l.GetChannelLayout(2).m_iMapHWID, 7);    // the total without the digital channel
  EXPECT_EQ(l.GetChannelLayout(3).m_iMapHWID, 3);    // another total
  // The file maps id 63 to 9 with total 0, which would fit any device, but the digital channel is
  // left out of the mapping.
  EXPECT_EQ(l.GetChannelLayout(63).m_iMapHWID, 63);  // the digital channel keeps its own
  EXPECT_EQ(l.GetChannelLayout(0).m_iMapTotal, 0);
  EXPECT_EQ(l.GetElectrodeName(0), "47");  // names are the built-in ones
}

TEST_F(ConfiguredLayout, CopiesAreDeepAndStayBoundToTheirOwnLists) {
  layout.GetAmplConfig()->AddNewType(0, 1);
  layout.GetMeaConfig()->AddNewType(0, 0);
  layout.InitLayoutIfNeeded(MeaSourceConfigured, 129, 128, 0, 1, false);
  // Goes through the copy constructor here and the assignment below, so both ways of copying are
  // covered.
  std::unique_ptr<CKXLayout> original(new CKXLayout(layout));
  CKXLayout copy;
  copy = *original;
  ASSERT_EQ(copy.m_AvailAmpl.size(), 1u);
  // The lists hold pointers to the types. Copying only the pointers would leave the copy pointing
  // at the original's objects.
  EXPECT_NE(copy.m_AvailAmpl[0], original->m_AvailAmpl[0]);
  // Each configuration looks up its types through a pointer to a list. After copying it has to
  // point to the list of the same layout, or the lookups below would use the destroyed original.
  EXPECT_EQ(copy.GetAmplConfig()->GetAvail(), &copy.m_AvailAmpl);
  EXPECT_EQ(copy.GetMeaConfig()->GetAvail(), &copy.m_AvailMeas);
  EXPECT_EQ(copy.GetHwConfig()->GetAvail(), &copy.m_AvailHard);
  original.reset();  // the copy owns its own types

  EXPECT_EQ(copy.GetAmplConfig()->GetSelectedOffsetAsInt(0), 64);
  EXPECT_EQ(copy.GetMeaConfig()->GetSelectedType(0), "MEA4");
  EXPECT_EQ(copy.GetCount(), 129);
  // The amplifier at offset 64 places the MEA, although the MEA's own selected offset is 0, so
  // record 2 is channel 66.
  EXPECT_EQ(copy.GetElectrodeName(66), "21");
  // Building again reads the copy's own types and selections, which would fail if any of them
  // still led back to the original.
  copy.InitLayoutIfNeeded(MeaSourceConfigured, 129, 128, 0, 1, false);
  EXPECT_EQ(copy.GetAmplifierName(66), "AMP64");
  EXPECT_EQ(copy.m_AvailHard.GetAvailType(0), "HW");
}

}  // namespace
