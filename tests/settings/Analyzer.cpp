// Analyzer settings of "params" streams: tables, positions, channel size and the table
// set-up from the stream's A/D format.
#include <gtest/gtest.h>

#include "BlockBuffer.h"
#include "SettingsBlocks.h"
#include "settings/MIAnalyzerProperty.h"
#include "stream/ZEVAInfoParam.h"

using zevawriter::AnalyzerSettings;

namespace {
// With an A/D zero of 32768 the lowest input is -32768 * kUnitsPerAD, about -0.00195. The expected
// ranges below are derived from this value.
const double kUnitsPerAD = 0.000000059604644775;

// Min, T-Min and Number chosen; positions stored to agree with the choices.
AnalyzerSettings minTMinNumber() {
  // The values differ from what a field holds when the block does not carry it, so a test can tell
  // a field that was read from one left at its default.
  AnalyzerSettings s;
  s.choices = std::vector<std::int32_t>(15, 0);
  s.choices[0] = s.choices[2] = s.choices[8] = 1;
  // -1 marks a parameter without a position. The chosen ones are numbered 0, 1, 2 in the order of
  // their index.
  s.positions = std::vector<std::int32_t>(15, -1);
  s.positions[0] = 0;
  s.positions[2] = 1;
  s.positions[8] = 2;
  s.inputBufferName = "elec0001";
  s.unnamed2 = 12;
  s.unnamedText = "text";
  s.windowChoice = 2;
  s.time1 = 0.5f;
  s.time2 = 1.5f;
  s.startTrigger = 3;
  s.stopTrigger = 4;
  s.windowText1 = "from";
  s.windowText2 = "to";
  s.unnamed3 = 77;
  // A marker: where the set-up writes its own names, "stored" disappears; where it is skipped,
  // "stored" remains.
  for (int i = 0; i < 15; ++i) s.params[static_cast<std::size_t>(i)].name = "stored";
  return s;
}

// Reads a block into the separate members of info, with a 16-bit A/D format whose zero is 32768.
// The cursor starts at the tag, because this reader checks the tag itself.
int read(const zevawriter::ByteWriter& w, unsigned short v, CZEVAInfoParam& info, char** stop = nullptr) {
  Block b(w);
  char* p = b.begin();
  const int r = CMIAnalyzerProperty::ReadAnalyzerFormatInfoInBlock(
      &p, b.end(), v, &info.m_wChannelSize, &info.m_AnalyzerProperty, &info.m_TimeWindowProperty, info.m_arrPos,
      info.m_arrParams, 16, 32768, kUnitsPerAD);
  // The cursor is checked only after success, where it must have consumed the whole block. After a
  // failure its position is not specified here.
  if (r == 1) {
    EXPECT_EQ(p, b.end());
  }
  if (stop) *stop = p;
  return r;
}
}  // namespace

// The block has no choices, so the set-up treats everything as not chosen. The channel size still
// comes to 14, so it has to be computed before the set-up clears the positions. The name "Min"
// shows that the set-up did run.
TEST(AnalyzerSettings, VersionZeroBlockEndsAfterTheTables) {
  CZEVAInfoParam info;
  ASSERT_EQ(read(zevawriter::analyzerBlock(minTMinNumber(), 0), 0, info), 1);
  EXPECT_EQ(info.m_AnalyzerProperty.GetAnalyzerType(), 1);
  for (int i = 0; i < 15; ++i) {
    EXPECT_EQ(info.m_arrPos[i], -1) << i;  // no choice made: the set-up clears the stored positions
    EXPECT_EQ(info.m_arrParams[i].m_iSelected, 0) << i;
  }
  EXPECT_STREQ(info.InputBufferName(), "not recorded");
  EXPECT_EQ(info.TimeWindowChoice(), -1);
  EXPECT_EQ(info.m_wChannelSize, 14);  // from the stored positions
  EXPECT_EQ(info.m_arrParams[0].m_strName, "Min");
}

TEST(AnalyzerSettings, PositionsAndChannelSizeFollowTheChoices) {
  // Each version is a longer form of the same block, and the conditions below show where a field
  // joins. For v = 3 the window choice and times are read, while the texts stay empty and
  // m_iUnnamed3 stays 0.
  for (unsigned short v : {1, 2, 3, 4, 5}) {
    SCOPED_TRACE(v);
    CZEVAInfoParam info;
    ASSERT_EQ(read(zevawriter::analyzerBlock(minTMinNumber(), v), v, info), 1);
    EXPECT_EQ(info.MinPos(), 0);
    EXPECT_EQ(info.TMinPos(), 1);
    EXPECT_EQ(info.NumberPos(), 2);
    for (int pos : {info.MaxPos(), info.TMaxPos(), info.HeightPos(), info.WidthPos(), info.AmplitudePos(),
                    info.AreaPos(), info.RatePos(), info.SlopePos()})
      EXPECT_EQ(pos, -1);
    EXPECT_EQ(info.m_wChannelSize, 14);
    // The size is stored in two places, the stream info and the analyzer property, and they must
    // agree.
    EXPECT_EQ(info.m_AnalyzerProperty.GetChannelSize(), 14);
    EXPECT_STREQ(info.InputBufferName(), "elec0001");
    EXPECT_EQ(info.NumTimeWindows(), 1);
    EXPECT_EQ(info.m_AnalyzerProperty.m_iUnnamed2, v >= 2 ? 12 : 0);
    EXPECT_EQ(info.m_AnalyzerProperty.m_strUnnamedText, v >= 4 ? "text" : "");
    // Without window data the choice reads -1, which is not the 0 that
    // CMTimeWindowProperty::Reset() leaves.
    EXPECT_EQ(info.TimeWindowChoice(), v >= 2 ? 2 : -1);
    EXPECT_FLOAT_EQ(info.TimeWindowTime1(), v >= 2 ? 0.5f : 1000.0f);
    EXPECT_FLOAT_EQ(info.TimeWindowTime2(), v >= 2 ? 1.5f : 1000.0f);
    EXPECT_EQ(info.TimeWindowStartTriggerID(), v >= 2 ? 3 : 65535);
    EXPECT_EQ(info.TimeWindowStopTriggerID(), v >= 2 ? 4 : 65535);
    EXPECT_EQ(info.m_TimeWindowProperty.m_strText1, v >= 4 ? "from" : "");
    EXPECT_EQ(info.m_TimeWindowProperty.m_strText2, v >= 4 ? "to" : "");
    EXPECT_EQ(info.m_AnalyzerProperty.m_iUnnamed3, v >= 5 ? 77 : 0);
    EXPECT_EQ(info.m_arrParams[8].m_iSelected, 1);
    EXPECT_EQ(info.m_arrParams[1].m_iSelected, 0);
  }
}

// The voltage rows follow from the A/D format: 32768 * kUnitsPerAD is about 0.00195, rounded away
// from zero to 0.002, and at exponent -6 this gives 2000. Min, Max and Ampl. use both signs, while
// Height starts at 0. The other rows have fixed ranges.
TEST(AnalyzerSettings, TableSetUpRangesFromTheADFormat) {
  CZEVAInfoParam info;
  ASSERT_EQ(read(zevawriter::analyzerBlock(minTMinNumber(), 1), 1, info), 1);
  const struct {
    int choice;
    const char* name;
    int exponent;
    double factor;
    // Kind number of CUnitType: 0 is V, 3 is s, 4 is Vs, 5 is Hz, 6 has no text and 7 is V/s.
    int unit;
    float lo, hi;
  } table[] = {{0, "Min", -6, 1.0, 0, -2000.0f, 2000.0f},     {1, "Max", -6, 1.0, 0, -2000.0f, 2000.0f},
               {2, "T-Min", -3, 1000.0, 3, 0.0f, 1000.0f},    {3, "T-Max", -3, 1000.0, 3, 0.0f, 1000.0f},
               {4, "Height", -6, 1.0, 0, 0.0f, 2000.0f},      {5, "Width", -3, 1000.0, 3, 0.0f, 1000.0f},
               {6, "Ampl.", -6, 1.0, 0, -2000.0f, 2000.0f},   {7, "Area", -6, 1000000.0, 4, 0.0f, 1000.0f},
               {8, "Number", 0, 1.0, 6, 0.0f, 100.0f},        {9, "Rate", 0, 1.0, 5, 0.0f, 100.0f},
               {10, "Slope", 0, 1.0, 7, -1.0f, 1.0f},         {11, "Slope 10%-90%", 0, 1.0, 7, -1.0f, 1.0f},
               {12, "Slope 20%-80%", 0, 1.0, 7, -1.0f, 1.0f}, {13, "Slope 30%-70", 0, 1.0, 7, -1.0f, 1.0f}};
  for (const auto& t : table) {
    const AnalyzerParams& p = info.m_arrParams[t.choice];
    SCOPED_TRACE(t.name);
    EXPECT_EQ(p.m_strName, t.name);
    EXPECT_EQ(p.m_iExponent, t.exponent);
    EXPECT_DOUBLE_EQ(p.m_dFactor, t.factor);
    EXPECT_EQ(p.m_UnitType.GetUnitType(), t.unit);
    EXPECT_FLOAT_EQ(p.m_fRangeMin, t.lo);
    EXPECT_FLOAT_EQ(p.m_fRangeMax, t.hi);
  }
  EXPECT_EQ(info.m_arrParams[14].m_strName, "stored");  // choice 14 is not set up
}

// The type decides how much the set-up overwrites. Parameters 1 and 2 both start with exponent 9;
// afterwards 1 has -6 and 2 still has 9.
TEST(AnalyzerSettings, OtherAnalyzerTypesSetUpOnlyMinAndMax) {
  AnalyzerSettings s = minTMinNumber();
  s.analyzerType = 3;
  s.params[1].exponent = 9;
  s.params[2].exponent = 9;
  CZEVAInfoParam info;
  ASSERT_EQ(read(zevawriter::analyzerBlock(s, 2), 2, info), 1);
  EXPECT_EQ(info.m_arrParams[1].m_iExponent, -6);
  EXPECT_FLOAT_EQ(info.m_arrParams[1].m_fRangeMax, 2000.0f);
  EXPECT_EQ(info.m_arrParams[2].m_iExponent, 9);       // as stored
  EXPECT_EQ(info.m_arrParams[0].m_strName, "stored");  // names only for type 1
  EXPECT_EQ(info.MinPos(), 0);
  EXPECT_EQ(info.TMinPos(), 1);
}

// A block may stop right after the length of the buffer name and still count as whole. The reader
// then returns before the set-up, so stored positions and names survive. The choices were read
// earlier in the block and are therefore present.
TEST(AnalyzerSettings, BlockEndingAtTheNameLengthKeepsStoredPositions) {
  AnalyzerSettings s = minTMinNumber();
  s.positions[5] = 9;  // a stored position the set-up would have cleared
  // The result is the same for an empty name and for one announced with 8 bytes that do not
  // follow.
  for (std::uint16_t len : {0, 8}) {
    CZEVAInfoParam info;
    ASSERT_EQ(read(zevawriter::analyzerBlockEndingAtNameLength(s, len), 1, info), 1);
    EXPECT_STREQ(info.InputBufferName(), "not recorded");
    EXPECT_EQ(info.WidthPos(), 9);
    EXPECT_EQ(info.MinPos(), 0);
    EXPECT_EQ(info.m_arrParams[0].m_strName, "stored");
    EXPECT_EQ(info.m_AnalyzerProperty.GetChoice(8), 1);
  }
}

TEST(AnalyzerSettings, ChannelSizeCountsStoredSizesOfStoredPositions) {
  AnalyzerSettings s = minTMinNumber();
  s.sizes = {2, 4, 8};  // shorter size table: the rest keep the defaults
  s.choices[0] = 1;
  CZEVAInfoParam info;
  ASSERT_EQ(read(zevawriter::analyzerBlock(s, 1), 1, info), 1);
  EXPECT_EQ(info.m_AnalyzerProperty.GetSize(0), 2);
  EXPECT_EQ(info.m_AnalyzerProperty.GetSize(3), 8);
  // Only parameters with a stored position count: Min with stored size 2, T-Min with stored size 8
  // and Number, beyond the short table, with its default 2, which makes 12.
  EXPECT_EQ(info.m_wChannelSize, 2 + 8 + 2);
}

TEST(AnalyzerSettings, WrongTagsOversizedTablesAndCutBlocksFail) {
  {
    zevawriter::ByteWriter w;
    // A complete valid block follows the wrong tag, so only the check of the first 8 bytes can
    // cause the failure.
    w.id8("PARAMFLT").append(zevawriter::analyzerBlock(minTMinNumber(), 1));
    CZEVAInfoParam info;
    EXPECT_EQ(read(w, 1, info), 0);
  }
  {
    auto w = zevawriter::analyzerBlock(minTMinNumber(), 1);
    // 10 bytes, 8 of them the tag, come before a table of 15 entries of 4 bytes. The next tag
    // therefore starts at 10 + 60 = 70, and its fourth letter is at 73.
    w.bytes()[10 + 15 * 4 + 3] = 'x';  // "PSTBLPAR" misspelled
    CZEVAInfoParam info;
    EXPECT_EQ(read(w, 1, info), 0);
  }
  // Each table has room for 15 entries. A count of 16 must be refused before copying, or the last
  // entry would land behind the array.
  for (int table = 0; table < 3; ++table) {
    AnalyzerSettings s = minTMinNumber();
    if (table == 0) s.sizes.resize(16, 4);
    if (table == 1) s.positions.resize(16, -1);
    if (table == 2) {
      s.params.resize(16);
      s.choices.resize(16, 0);
    }
    CZEVAInfoParam info;
    EXPECT_EQ(read(zevawriter::analyzerBlock(s, 1), 1, info), 0) << table;
  }
  for (unsigned short v : {0, 1, 2, 4, 5}) {
    SCOPED_TRACE(v);
    const auto w = zevawriter::analyzerBlock(minTMinNumber(), v);
    // The one short block that is whole: version 1 on, cut right after the name length.
    std::vector<std::size_t> accepted;
    // Version 0 has no buffer name, so its list stays empty and every cut must fail.
    if (v >= 1) accepted.push_back(zevawriter::analyzerBlockEndingAtNameLength(minTMinNumber(), 8).size());
    // Cuts start at 0 because the reader consumes the tag itself and must also cope with less than
    // 8 bytes.
    ExpectEveryCutFails(
        w, 0,
        [v](char* b, char* e) {
          // A fresh object for each cut, so nothing read from an earlier prefix can hide a
          // failure.
          CZEVAInfoParam info;
          char* p = b;
          return CMIAnalyzerProperty::ReadAnalyzerFormatInfoInBlock(
                     &p, e, v, &info.m_wChannelSize, &info.m_AnalyzerProperty, &info.m_TimeWindowProperty,
                     info.m_arrPos, info.m_arrParams, 16, 32768, kUnitsPerAD) == 1;
        },
        accepted);
  }
}

TEST(AnalyzerSettings, LengthArgumentBoundsThePublicForm) {
  const auto w = zevawriter::analyzerBlock(minTMinNumber(), 5);
  Block b(w);
  CZEVAInfoParam info;
  char* p = b.begin();
  EXPECT_EQ(CMIAnalyzerProperty::ReadAnalyzerFormatInfo(
                &p, static_cast<unsigned int>(w.size()), 5, &info.m_wChannelSize, &info.m_AnalyzerProperty,
                &info.m_TimeWindowProperty, info.m_arrPos, info.m_arrParams, 16, 32768, kUnitsPerAD),
            1);
  EXPECT_EQ(p, b.end());
  p = b.begin();
  // A length far beyond the block is accepted, including one that could wrap a pointer when added
  // to it. The fields decide where reading stops, so the cursor again ends at the block end.
  EXPECT_EQ(CMIAnalyzerProperty::ReadAnalyzerFormatInfo(&p, 0xFFFFFFFFu, 5, &info.m_wChannelSize,
                                                        &info.m_AnalyzerProperty, &info.m_TimeWindowProperty,
                                                        info.m_arrPos, info.m_arrParams, 16, 32768, kUnitsPerAD),
            1);
  EXPECT_EQ(p, b.end());
  // Every call moves the cursor, so it has to be set back before the next one.
  p = b.begin();
  EXPECT_EQ(CMIAnalyzerProperty::ReadAnalyzerFormatInfo(&p, 0, 0, &info.m_wChannelSize, &info.m_AnalyzerProperty,
                                                        &info.m_TimeWindowProperty, info.m_arrPos, info.m_arrParams, 0,
                                                        0, 0.0),
            0);  // a block of no bytes
}

TEST(AnalyzerSettings, RealWorldDataAndRanges) {
  CMIAnalyzerProperty a;
  // The A/D zero is subtracted before scaling: (0 - 32768) * kUnitsPerAD.
  EXPECT_FLOAT_EQ(a.GetRealWorldData(0, 32768, kUnitsPerAD), static_cast<float>(-32768 * kUnitsPerAD));
  // (40000 - 32768) * 0.5 = 7232 * 0.5 = 3616.
  EXPECT_FLOAT_EQ(a.GetRealWorldData(40000, 32768, 0.5), 3616.0f);
  int pos[15];
  AnalyzerParams params[15];
  a.m_arrChoices[14] = 1;
  // The extremes are (0 - 2048) * 0.001 and (4095 - 2048) * 0.001. Both round to 3 V in size,
  // which is 3000000 at exponent -6.
  a.SetTables(12, 2048, 0.001, pos, params);  // M = 4095: -2.048 V and 2.047 V round away from zero
  EXPECT_FLOAT_EQ(params[0].m_fRangeMin, -3000000.0f);
  EXPECT_FLOAT_EQ(params[0].m_fRangeMax, 3000000.0f);
  // The only chosen parameter gets the first position. Index 14 takes part in the numbering and
  // the selection flags although the set-up gives it no name or range.
  EXPECT_EQ(pos[14], 0);
  EXPECT_EQ(params[14].m_iSelected, 1);
}
