// Settings of the averager, the channel tool and the spike- and burst-parameter analyzers.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>

#include "BlockBuffer.h"
#include "SettingsBlocks.h"
#include "stream/ZEVAInfoAverage.h"
#include "stream/ZEVAInfoBurstParameter.h"
#include "stream/ZEVAInfoChannelTool.h"
#include "stream/ZEVAInfoSpikeParameter.h"

namespace {
// Baseline contents for the EvokedSettings tests. A test that needs another value changes its own
// copy before building the block.
zevawriter::EvokedSettings evoked() {
  zevawriter::EvokedSettings s;
  s.unnamed = 6;
  s.maxCount = 5;
  s.countHigh = 1;  // the bytes 05 00 01 00: the upper half is ignored
  s.windowText = "window";
  s.triggerBufferID = "trig0002";
  s.triggerID = 12;
  s.startTime = -0.01f;
  s.extent = 0.05f;
  return s;
}
// Starts 8 bytes past begin, the same place body() gives, so it works on the bare pointer pairs of
// the cut test. The advanced cursor is local and lost here; a test that checks where reading
// stopped has to call the reader itself.
int readEvoked(char* begin, char* end, CMEvokedProperty& e) {
  char* p = begin + 8;
  return CMEvokedProperty::ReadEvokedFormatInfoInBlock(&p, end, 0, &e);
}
}  // namespace

TEST(EvokedSettings, FieldsAndTheirCopies) {
  Block b(zevawriter::evokedBlock(evoked()));
  CZEVAInfoAverage info;
  char* p = b.body();
  ASSERT_EQ(CMEvokedProperty::ReadEvokedFormatInfoInBlock(&p, b.end(), 0, &info.m_EvokedProperty), 1);
  // The cursor must stop exactly at the end. A reader that consumed a different number of bytes
  // would leave whatever follows the block to be read from the wrong place.
  EXPECT_EQ(p, b.end());
  EXPECT_EQ(info.GetMaxTimeWindowCount(), 5);
  EXPECT_STREQ(info.GetTriggerBufferID(), "trig0002");
  EXPECT_FLOAT_EQ(info.GetTimeWindowStartTime(), -0.01f);
  EXPECT_FLOAT_EQ(info.GetTimeWindowWindowExtend(), 0.05f);
  const CMTimeWindowProperty& w = *info.m_EvokedProperty.GetTimeWindow();
  // The settings hold one window text and one trigger ID, but the window has two fields for both.
  // The reader fills the pair from the single stored value, so 12 is both the start and the stop
  // trigger.
  EXPECT_EQ(w.m_strText1, "window");
  EXPECT_EQ(w.m_strText2, "window");
  EXPECT_EQ(w.m_wStartTriggerID, 12);
  EXPECT_EQ(w.m_wStopTriggerID, 12);
  EXPECT_EQ(w.m_iWindowChoice, 0);
  EXPECT_EQ(info.m_EvokedProperty.m_iUnnamed, 6);
}

// The count is taken as a signed 16-bit number. 40000 is 0x9C40 with its top bit set, so it reads
// as 40000 - 65536 = -25536 and is not rejected.
TEST(EvokedSettings, CountAboveSignedRangeIsNegative) {
  zevawriter::EvokedSettings s = evoked();
  s.maxCount = 40000;
  Block b(zevawriter::evokedBlock(s));
  CZEVAInfoAverage info;
  ASSERT_EQ(readEvoked(b.begin(), b.end(), info.m_EvokedProperty), 1);
  EXPECT_EQ(info.GetMaxTimeWindowCount(), 40000 - 65536);
}

TEST(EvokedSettings, TextsAreCountedText) {
  zevawriter::EvokedSettings s = evoked();
  // The explicit length 8 is needed: built from the bare literal, the string would end at the zero
  // byte and "xyz" would never reach the block.
  s.triggerBufferID = std::string("trig\0xyz", 8);
  Block b(zevawriter::evokedBlock(s));
  CZEVAInfoAverage info;
  ASSERT_EQ(readEvoked(b.begin(), b.end(), info.m_EvokedProperty), 1);
  // The length stays 8, but what follows the first zero is cleared: "xyz" comes back as zeros.
  // Comparing with an 8-byte std::string checks both facts, while the C string getter below sees
  // just "trig".
  EXPECT_EQ(info.m_EvokedProperty.GetTriggerBufferID(), std::string("trig\0\0\0\0", 8));
  EXPECT_STREQ(info.GetTriggerBufferID(), "trig");
}

TEST(EvokedSettings, CutBlocksAndLengthBoundFail) {
  const auto w = zevawriter::evokedBlock(evoked());
  // The callback must return true for a successful read alone, hence the comparison with 1. Its
  // property is new on each call, so nothing is left over from a previous cut.
  ExpectEveryCutFails(w, 8, [](char* b, char* e) {
    CMEvokedProperty p;
    return readEvoked(b, e, p) == 1;
  });
  Block b(w);
  CMEvokedProperty p;
  char* c = b.body();
  // This reader takes a byte count instead of an end pointer. The count covers the body without
  // its 8 leading bytes: n - 1 fails, n succeeds and stops at the end.
  const unsigned int n = static_cast<unsigned int>(w.size() - 8);
  EXPECT_EQ(CMEvokedProperty::ReadEvokedFormatInfo(&c, n - 1, 0, &p), 0);
  // The cursor is set back before the next call, because the result must not depend on how far the
  // failed read moved it.
  c = b.body();
  EXPECT_EQ(CMEvokedProperty::ReadEvokedFormatInfo(&c, n, 0, &p), 1);
  EXPECT_EQ(c, b.end());
  c = b.body();
  EXPECT_EQ(CMEvokedProperty::ReadEvokedFormatInfo(&c, 0, 0, &p), 0);  // a block of no bytes
}

TEST(ChannelToolSettings, NamesAreCountedBytes) {
  zevawriter::ChannelToolSettings s;
  s.unnamed = 4;
  s.inputBufferName = "elec0001";
  // An empty name is valid input: the read succeeds and gives an empty string.
  s.refChannelName = "";
  Block b(zevawriter::channelToolBlock(s));
  CZEVAInfoChannelTool info;
  char* p = b.body();
  ASSERT_EQ(info.m_ChannelToolProperty.FromFormatInfo(&p, b.end()), 1);
  EXPECT_EQ(p, b.end());
  EXPECT_EQ(info.InputBufferName(), "elec0001");
  EXPECT_EQ(info.RefChannelName(), "");
  EXPECT_EQ(info.m_ChannelToolProperty.m_wUnnamed, 4);

  // The length 4 keeps the trailing zero as part of the name, and it must come back with the name.
  // Reading into the same info object also shows that the earlier empty name is replaced.
  s.refChannelName = std::string("E12\0", 4);
  Block nul(zevawriter::channelToolBlock(s));
  p = nul.body();
  // The end pointer has a default here, so the call also compiles without a bound. The cut test
  // below has to pass the end, since that is what it checks.
  ASSERT_EQ(info.m_ChannelToolProperty.FromFormatInfo(&p), 1);
  EXPECT_EQ(info.RefChannelName(), std::string("E12\0", 4));

  ExpectEveryCutFails(zevawriter::channelToolBlock(s), 8, [](char* b, char* e) {
    CMChannelToolProperty t;
    char* c = b + 8;
    return t.FromFormatInfo(&c, e) == 1;
  });
}

namespace {
// The records differ in name and selection alone. The other values are unlike the default table's
// where it matters, so a factor of 2.5 read back must have come from the block; unitKind 1 reads
// back as the unit "s".
zevawriter::AnalyzerParamRecord record(const char* name, int selected) {
  zevawriter::AnalyzerParamRecord r;
  r.rangeMin = -5;
  r.rangeMax = 5;
  r.selected = selected;
  r.factor = 2.5;
  r.exponent = -3;
  r.unitKind = 1;
  r.name = name;
  return r;
}
}  // namespace

TEST(ParameterAnalyzerSettings, DefaultTables) {
  CZEVAInfoSpikeParameter sp;
  ASSERT_EQ(sp.ParameterCount(), 3u);
  EXPECT_STREQ(sp.ParameterName(0), "ISI");
  EXPECT_EQ(sp.ParameterUnit(0), "s");
  EXPECT_EQ(sp.ParameterExponent(0), -3);
  EXPECT_EQ(sp.ParameterSelected(0), 1);
  EXPECT_STREQ(sp.ParameterName(1), "Rate");
  EXPECT_EQ(sp.ParameterUnit(1), "Hz");
  EXPECT_STREQ(sp.ParameterName(2), "Timestamp");
  EXPECT_EQ(sp.ParameterUnit(2), "");
  // The third parameter has the range -1 to 4 before any block is read.
  EXPECT_FLOAT_EQ(sp.m_SpikeAnalyzerProperty.m_arrSpikeParams[2].m_fRangeMin, -1.0f);
  EXPECT_FLOAT_EQ(sp.m_SpikeAnalyzerProperty.m_arrSpikeParams[2].m_fRangeMax, 4.0f);
  ASSERT_EQ(sp.UnitCount(), 4u);
  EXPECT_EQ(sp.UnitSelected(0), 1);
  EXPECT_EQ(sp.UnitSelected(3), 0);

  CZEVAInfoBurstParameter bp;
  EXPECT_STREQ(bp.ParameterName(0), "Marker");
  EXPECT_STREQ(bp.ParameterName(1), "Spike Frequency");
  EXPECT_STREQ(bp.ParameterName(2), "Spike Number");
  EXPECT_EQ(bp.ParameterUnit(1), "Hz");
  EXPECT_EQ(bp.ParameterSelected(0), 1);
  EXPECT_EQ(bp.m_BurstAnalyzerProperty.m_arrBurstCriteria[3], 20000);
  EXPECT_EQ(bp.m_BurstAnalyzerProperty.m_arrBurstCriteria[4], 4);

  SpikeAnalyzerData sd;
  EXPECT_TRUE(std::isnan(sd.m_fRate));
  // isnan accepts any NaN, and a NaN never compares equal to itself, so the exact pattern has to
  // be checked as an integer. memcpy gets the bits without an aliasing violation.
  std::uint32_t bits;
  std::memcpy(&bits, &sd.m_fRate, 4);
  EXPECT_EQ(bits, 0x7FFFFFFFu);
  BurstAnalyzerData bd;
  // Burst data starts at FLT_MAX where spike data starts at NaN, so one test for an unset value
  // does not work for both types.
  EXPECT_EQ(bd.m_fSpikeFrequency, FLT_MAX);
}

TEST(ParameterAnalyzerSettings, BlocksOverwriteOnlyTheStoredEntries) {
  zevawriter::ParamAnalyzerSettings s;
  // Two of the three parameter entries and two of the four unit flags are stored. Entry 2 must
  // therefore keep its default name after reading.
  s.params = {record("A", 0), record("B", 1)};
  s.unitFlags = {0, 1};
  s.inputBufferName = "spks0001";
  s.unitSortMethod = 2;
  s.burstCriteria[0] = 1;
  s.burstCriteria[4] = 5;

  Block b(zevawriter::spikeParameterBlock(s));
  CZEVAInfoSpikeParameter sp;
  char* p = b.body();
  ASSERT_TRUE(CMSpikeAnalyzerProperty::ReadSpikeParameterFormatInfo(&p, b.end(), &sp.m_SpikeAnalyzerProperty));
  EXPECT_EQ(p, b.end());
  EXPECT_STREQ(sp.ParameterName(0), "A");
  EXPECT_STREQ(sp.ParameterName(1), "B");
  EXPECT_STREQ(sp.ParameterName(2), "Timestamp");
  EXPECT_EQ(sp.ParameterSelected(0), 0);
  EXPECT_EQ(sp.ParameterExponent(1), -3);
  EXPECT_DOUBLE_EQ(sp.ParameterFactor(1), 2.5);
  EXPECT_EQ(sp.ParameterUnit(1), "s");
  // Unit 0 is selected by default, so the 0 here proves that the stored flag replaced it.
  EXPECT_EQ(sp.UnitSelected(0), 0);
  EXPECT_EQ(sp.UnitSelected(1), 1);
  EXPECT_EQ(sp.UnitSelected(2), 0);
  EXPECT_EQ(sp.UnitSortMethod(), 2);
  EXPECT_STREQ(sp.InputBufferName(), "spks0001");

  // The same settings go into a burst block, which also carries the criteria set above.
  Block bb(zevawriter::burstParameterBlock(s));
  CZEVAInfoBurstParameter bp;
  p = bb.body();
  ASSERT_TRUE(CMBurstAnalyzerProperty::ReadBurstParameterFormatInfo(&p, bb.end(), &bp.m_BurstAnalyzerProperty));
  EXPECT_EQ(p, bb.end());
  EXPECT_STREQ(bp.ParameterName(2), "Spike Number");
  EXPECT_EQ(bp.m_BurstAnalyzerProperty.m_arrBurstCriteria[0], 1);
  EXPECT_EQ(bp.m_BurstAnalyzerProperty.m_arrBurstCriteria[4], 5);

  // Assignment copies every entry and field.
  CMBurstAnalyzerProperty copy;
  copy = bp.m_BurstAnalyzerProperty;
  // In a new object entry 1 is called "Spike Frequency", so "B" can only come from the assignment.
  EXPECT_EQ(copy.m_arrBurstParams[1].m_strName, "B");
  EXPECT_EQ(copy.m_arrSpikeUnitSelected[1], 1);
  EXPECT_EQ(copy.m_arrBurstCriteria[4], 5);
  EXPECT_EQ(copy.m_strInputBufferName, "spks0001");
}

TEST(ParameterAnalyzerSettings, CountsAboveTheTablesAndCutBlocksFail) {
  zevawriter::ParamAnalyzerSettings s;
  // One record more than the three-entry table holds. The reader has to refuse the count, since
  // storing the fourth would run past the table.
  s.params = {record("A", 0), record("B", 1), record("C", 1), record("D", 1)};
  Block four(zevawriter::spikeParameterBlock(s));
  CMSpikeAnalyzerProperty sp;
  char* p = four.body();
  EXPECT_FALSE(CMSpikeAnalyzerProperty::ReadSpikeParameterFormatInfo(&p, four.end(), &sp));
  // The parameter count is brought back to the permitted 3, so the five unit flags against four
  // places are the sole reason for the failure.
  s.params.resize(3);
  s.unitFlags = {1, 1, 1, 1, 1};
  Block five(zevawriter::burstParameterBlock(s));
  CMBurstAnalyzerProperty bp;
  p = five.body();
  EXPECT_FALSE(CMBurstAnalyzerProperty::ReadBurstParameterFormatInfo(&p, five.end(), &bp));

  // Both tables are now exactly full, which is still valid. The uncut block would read correctly,
  // so a failure below comes from the missing bytes.
  s.unitFlags = {1, 0, 1, 1};
  s.inputBufferName = "x";
  ExpectEveryCutFails(zevawriter::spikeParameterBlock(s), 8, [](char* b, char* e) {
    CMSpikeAnalyzerProperty t;
    char* c = b + 8;
    return CMSpikeAnalyzerProperty::ReadSpikeParameterFormatInfo(&c, e, &t);
  });
  ExpectEveryCutFails(zevawriter::burstParameterBlock(s), 8, [](char* b, char* e) {
    CMBurstAnalyzerProperty t;
    char* c = b + 8;
    return CMBurstAnalyzerProperty::ReadBurstParameterFormatInfo(&c, e, &t);
  });
}

TEST(ParameterAnalyzerSettings, IndexPreconditions) {
  CMSpikeAnalyzerProperty sp;
  EXPECT_EQ(sp.IsParamEnabled(2), 0);
  sp.SetParamEnabled(2, 1);
  EXPECT_EQ(sp.IsParamEnabled(2), 1);
  // Index 2 is the last valid one; 3 stops the program with the condition as message. The checks
  // run in a child process, so the objects here stay usable.
  EXPECT_DEATH(sp.IsParamEnabled(3), "wParamID < NUM_OF_SPIKE_ANALYZER_PARAMS");
  CMBurstAnalyzerProperty bp;
  EXPECT_DEATH(bp.SetParamEnabled(3, 1), "wParamID < NUM_OF_BURST_ANALYZER_PARAMS");
  CZEVAInfoSpikeParameter si;
  // The pattern is a regular expression, so the parentheses of size() are escaped to match
  // literally.
  EXPECT_DEATH(si.ParameterName(3), "ParameterId < m_SpikeAnalyzerProperty.m_arrSpikeParams.size\\(\\)");
  EXPECT_DEATH(si.UnitSelected(4), "UnitId < m_SpikeAnalyzerProperty.m_arrSpikeUnitSelected.size\\(\\)");
  CZEVAInfoBurstParameter bi;
  EXPECT_DEATH(bi.ParameterUnit(3), "ParameterId < m_BurstAnalyzerProperty.m_arrBurstParams.size\\(\\)");
  EXPECT_DEATH(bi.UnitSelected(4), "UnitId < m_BurstAnalyzerProperty.m_arrSpikeUnitSelected.size\\(\\)");
}
