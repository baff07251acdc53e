// Spike detection settings: blocks of every header version, the conversion of the older
// form, the editing operations and the info object's getters.
#include <gtest/gtest.h>

#include <vector>

#include "BlockBuffer.h"
#include "SettingsBlocks.h"
#include "settings/MSpikeProperty.h"
#include "stream/ZEVAInfoSpike.h"
#include "stream/ZEVAStreamFile.h"

using zevawriter::SpikeChannel;
using zevawriter::SpikeSettings;
using zevawriter::SpikeUnit;

namespace {
// The times are given both in seconds and in microseconds with equal values, so the same
// expectations hold whichever of the two a header version stores.
SpikeSettings sample() {
  SpikeSettings s;
  s.detectMethod = 2;
  s.sortMethod = 1;
  s.cutOutType = 3;
  s.stdDevFactor = -4.5f;
  s.preSeconds = 0.0015f;
  s.postSeconds = 0.0025f;
  s.deadSeconds = 0.003f;
  s.pre_us = 1500;
  s.post_us = 2500;
  s.dead_us = 3000;
  s.inputBufferID = "filt0002";
  SpikeChannel a;
  a.hwid = 9;
  a.group = 2;
  a.level = -0.0002f;
  a.slope = 0;
  a.deltaV = 0.5f;
  a.slopeMin = 0.1f;
  a.slopeMax = 0.9f;
  // After the channel and unit number come window minimum, maximum and time. Units 1 and 3 leave a
  // gap at 2, which the tests use to query an absent unit.
  a.units = {{9, 1, -1.0f, 1.0f, 0.5f, 7, 8}, {9, 3, -2.0f, 2.0f, 0.25f, 255, 255}};
  // Channel 4 is stored after channel 9, so a test can tell ID order from stored order. Its level
  // is left at the record's default.
  SpikeChannel b;
  b.hwid = 4;
  b.units = {{4, 1, -3.0f, 3.0f, 0.75f, 255, 255}};
  s.channels = {a, b};
  return s;
}

// v must be the version the block was built for. The block is destroyed on return, so what the
// tests later read from info must be its own copy. The cursor is checked after a success alone; a
// failed read promises nothing about it.
bool readSpike(const zevawriter::ByteWriter& w, unsigned short v, CZEVAInfoSpike& info) {
  Block b(w);
  char* p = b.body();
  const bool ok = info.ReadSpikeFormatInfo(&p, b.end(), v);
  if (ok) {
    EXPECT_EQ(p, b.end());
  }
  return ok;
}
}  // namespace

TEST(SpikeSettings, CurrentFormByVersionWithSecondsOrMicroseconds) {
  for (unsigned short v : {5, 6, 7, 8}) {
    SCOPED_TRACE(v);
    CZEVAInfoSpike info;
    ASSERT_TRUE(readSpike(zevawriter::spikeBlock(sample(), v), v, info));
    EXPECT_EQ(info.GetDetectMethod(), 2);
    EXPECT_EQ(info.GetSortMethod(), 1);
    EXPECT_EQ(static_cast<int>(info.m_SpikeProperty.GetCutOutType()), 3);
    EXPECT_FLOAT_EQ(info.m_SpikeProperty.GetStdDevFactor(), -4.5f);
    EXPECT_EQ(info.GetPreTrigger_us(), 1500);
    EXPECT_EQ(info.GetPostTrigger_us(), 2500);
    EXPECT_EQ(info.GetDeadTime_us(), 3000);
    EXPECT_FLOAT_EQ(info.GetPreTrigger(), 0.0015f);
    EXPECT_STREQ(info.GetInputBufferID(), "filt0002");
    EXPECT_FLOAT_EQ(info.GetThresholdLevel(9), -0.0002f);
    EXPECT_EQ(info.GetThresholdSlope(9), 0);
    EXPECT_EQ(info.GetChannelGroupID(9), 2);
    EXPECT_FLOAT_EQ(info.GetSlopeDeltaV(9), 0.5f);
    EXPECT_FLOAT_EQ(info.GetSlopeMin(9), 0.1f);
    EXPECT_FLOAT_EQ(info.GetSlopeMax(9), 0.9f);
    EXPECT_FLOAT_EQ(info.GetSpikeUnitWndMin(9, 3), -2.0f);
    EXPECT_FLOAT_EQ(info.GetSpikeUnitWndMax(9, 3), 2.0f);
    EXPECT_FLOAT_EQ(info.GetSpikeUnitWndTime(9, 1), 0.5f);
    EXPECT_EQ(info.m_SpikeProperty.GetSpikeUnitInfo(9, 1)->m_iUnnamed1, 7);
    EXPECT_FLOAT_EQ(info.GetThresholdLevel(4), -0.00012f);  // channel record defaults as stored
    // Absent channels and units answer 0.
    EXPECT_FLOAT_EQ(info.GetThresholdLevel(5), 0.0f);
    // Channel 9 really has slope 0, so a 0 from this getter does not tell an absent channel from a
    // stored value.
    EXPECT_EQ(info.GetThresholdSlope(5), 0);
    EXPECT_FLOAT_EQ(info.GetSpikeUnitWndMax(9, 2), 0.0f);
    EXPECT_FLOAT_EQ(info.GetSpikeUnitWndMax(5, 1), 0.0f);
    // Units of the lowest channel (4): just unit 1.
    EXPECT_EQ(info.GetSpikeUnitCount(), 1);
    // Asked twice on purpose: a count that collected IDs into a kept list would give 2 the second
    // time.
    EXPECT_EQ(info.GetSpikeUnitCount(), 1);
    EXPECT_EQ(info.GetSpikeUnitID(0), 1);
    // The argument is an index into the unit list, not a unit number. With one unit, 1 and -1 are
    // both out of range and give -1.
    EXPECT_EQ(info.GetSpikeUnitID(1), -1);
    EXPECT_EQ(info.GetSpikeUnitID(-1), -1);
  }
}

TEST(SpikeSettings, SecondsRoundToMicroseconds) {
  SpikeSettings s;
  // 0.0015 s is 1500 us; adding 0.5 before truncating keeps a float slightly below that from
  // ending as 1499.
  s.preSeconds = 0.0015f;
  s.postSeconds = 0.0000004f;  // 0.4 us + 0.5 truncates to 0
  s.deadSeconds = 1e30f;       // beyond int: the limit, not undefined behaviour
  CZEVAInfoSpike info;
  ASSERT_TRUE(readSpike(zevawriter::spikeBlock(s, 6), 6, info));
  EXPECT_EQ(info.GetPreTrigger_us(), 1500);
  EXPECT_EQ(info.GetPostTrigger_us(), 0);
  EXPECT_EQ(info.GetDeadTime_us(), 2147483647);
}

TEST(SpikeSettings, RepeatedIdsReplaceEarlierRecords) {
  SpikeSettings s;
  SpikeChannel a;
  a.hwid = 1;
  a.level = 1.0f;
  a.units = {{1, 5, 1.0f, 0, 0, 0, 0}, {1, 5, 2.0f, 0, 0, 0, 0}};
  // The copy keeps hwid 1, so the block holds two records for the same channel with different
  // units.
  SpikeChannel b = a;
  b.level = 2.0f;
  b.units = {{1, 6, 3.0f, 0, 0, 0, 0}};
  s.channels = {a, b};
  CZEVAInfoSpike info;
  ASSERT_TRUE(readSpike(zevawriter::spikeBlock(s, 7), 7, info));
  // The later record replaces the earlier one as a whole; units are not merged. Unit 5 of the
  // first record is gone and the count is 1.
  EXPECT_EQ(info.m_SpikeProperty.m_mapChannels.size(), 1u);
  EXPECT_FLOAT_EQ(info.GetThresholdLevel(1), 2.0f);
  EXPECT_EQ(info.m_SpikeProperty.GetSpikeChInfo(1)->GetSpikeUnitCount(), 1);
  EXPECT_FLOAT_EQ(info.GetSpikeUnitWndMin(1, 6), 3.0f);

  // Units repeated within one channel: the later one stays.
  s.channels = {a};
  CZEVAInfoSpike one;
  ASSERT_TRUE(readSpike(zevawriter::spikeBlock(s, 7), 7, one));
  EXPECT_FLOAT_EQ(one.GetSpikeUnitWndMin(1, 5), 2.0f);
}

namespace {
// Sets the global software version for one scope. The destructor also runs when a failed ASSERT
// leaves the test early, so later tests see 0 again. It resets to 0 and not to the previous value,
// so two of these must not be nested.
struct Version {
  Version() { lSoftwareVersionMajor = 3 << 16; }
  ~Version() { lSoftwareVersionMajor = 0; }
};
std::vector<zevawriter::TriggerSettingsRecord> oldRecords() {
  std::vector<zevawriter::TriggerSettingsRecord> r(2);
  // Of the fixed numbers, index 7 becomes the channel, 4 the level and 6 the slope. A level counts
  // in steps of 1e-7: -1200 gives -0.00012.
  r[0].fixed[7] = 3;
  r[0].fixed[4] = -1200;
  r[0].fixed[6] = 1;
  r[0].inputBufferID = "elec0001";
  r[1].fixed[7] = 7;
  r[1].fixed[4] = -800;
  r[1].fixed[6] = 0;
  r[1].inputBufferID = "anlg0001";
  return r;
}
}  // namespace

TEST(SpikeSettings, OlderFormVersionFourConvertsTriggerRecords) {
  Version sw;
  CZEVAInfoSpike info;
  // Both values are set before the read to show what the conversion touches: the detect method
  // goes back to 0, the cut-out type stays 2.
  info.m_SpikeProperty.SetCutOutType(SpikeCutOutType(2));
  info.m_SpikeProperty.SetDetectMethod(SpikeDetectMethod(5));
  ASSERT_TRUE(
      readSpike(zevawriter::oldSpikeBlock(oldRecords(), 1000000000u, 1000000000u, 2000000000u, 4, true), 4, info));
  EXPECT_FLOAT_EQ(info.GetThresholdLevel(3), -0.00012f);
  EXPECT_FLOAT_EQ(info.GetThresholdLevel(7), -0.00008f);
  EXPECT_EQ(info.GetThresholdSlope(3), 1);
  EXPECT_EQ(info.GetThresholdSlope(7), 0);
  // The stored times are divided by 1000000: 1000000000 gives 1000 us and 2000000000 gives 2000
  // us.
  EXPECT_EQ(info.GetPreTrigger_us(), 1000);
  EXPECT_EQ(info.GetPostTrigger_us(), 2000);
  EXPECT_EQ(info.GetDeadTime_us(), 1000);
  EXPECT_EQ(info.GetDetectMethod(), 0);
  EXPECT_EQ(info.GetSortMethod(), 0);
  EXPECT_EQ(static_cast<int>(info.m_SpikeProperty.GetCutOutType()), 2);  // kept
  // The result has room for one input buffer, and the first record decides it; "anlg0001" of the
  // second is dropped.
  EXPECT_STREQ(info.GetInputBufferID(), "elec0001");
  EXPECT_EQ(info.m_SpikeProperty.GetSpikeChInfo(3)->GetSpikeUnitCount(), 0);
  // The older records bring no slope limits or units, so a converted channel has the default
  // minimum 0.2 and an empty unit list.
  EXPECT_FLOAT_EQ(info.GetSlopeMin(7), 0.2f);
}

TEST(SpikeSettings, OlderFormVersionThreeTakesTimesFromTheFirstRecord) {
  Version sw;
  CZEVAInfoSpike info;
  // None of the 7s passed as block times appears in the result, and the record's times are taken
  // without the division used for version 4.
  ASSERT_TRUE(readSpike(zevawriter::oldSpikeBlock(oldRecords(), 7, 7, 7, 3, false), 3, info));
  // Window start 1, window end 3, dead time 2 of the default record.
  EXPECT_EQ(info.GetPreTrigger_us(), 1);
  // Consistent with the length of the window, end 3 less start 1.
  EXPECT_EQ(info.GetPostTrigger_us(), 2);
  EXPECT_EQ(info.GetDeadTime_us(), 2);
}

TEST(SpikeSettings, BlocksCutShortFail) {
  // Needed for the older form at the end of this test, which is read under this software version.
  Version sw;
  for (unsigned short v : {5, 6, 7}) {
    SCOPED_TRACE(v);
    ExpectEveryCutFails(zevawriter::spikeBlock(sample(), v), 8, [v](char* b, char* e) {
      CMSpikeProperty s;
      char* p = b + 8;
      return s.ReadSpikeFormatInfo(&p, e, v);
    });
  }
  ExpectEveryCutFails(zevawriter::oldSpikeBlock(oldRecords(), 1, 2, 3, 4, true), 8, [](char* b, char* e) {
    CMSpikeProperty s;
    char* p = b + 8;
    return s.ReadSpikeFormatInfo(&p, e, 4);
  });
}

namespace {
// The ID has to be set before the channel is handed over, since it is stored under that ID. The
// property keeps a copy; ch ends with each pass of the loop.
CMSpikeProperty threeChannels() {
  CMSpikeProperty p;
  for (unsigned short id : {1, 2, 3}) {
    CMSpikeChInfo ch;
    ch.SetChannelHWID(id);
    p.SetSpikeChInfo(ch);
  }
  return p;
}
}  // namespace

TEST(SpikeProperty, Groups) {
  CMSpikeProperty p;
  // Channels 10 to 13 get these groups. Group 0 means no group, so it is missing from the list of
  // IDs below.
  const unsigned short groups[] = {0, 2, 1, 2};
  for (unsigned short i = 0; i < 4; ++i) {
    CMSpikeChInfo ch;
    ch.SetChannelHWID(static_cast<unsigned short>(10 + i));
    ch.SetChGroupID(groups[i]);
    p.SetSpikeChInfo(ch);
  }
  std::vector<unsigned short> ids;
  EXPECT_TRUE(p.GetChannelGroupIDs(ids));
  // The IDs come in the order of the channels that first use them, 2 from channel 11 and then 1
  // from channel 12, not sorted by number.
  EXPECT_EQ(ids, (std::vector<unsigned short>{2, 1}));
  // The list is added to, not cleared: the 1 already present stays and is not repeated, and 2 goes
  // behind it. A caller that wants a fresh list has to clear it.
  ids = {1};
  p.GetChannelGroupIDs(ids);
  EXPECT_EQ(ids, (std::vector<unsigned short>{1, 2}));
  ids.clear();
  EXPECT_TRUE(p.GetChHWIDsFromGroup(2, ids));
  EXPECT_EQ(ids, (std::vector<unsigned short>{11, 13}));
  EXPECT_EQ(p.AddChannelToGroup(10, 5), 1);
  // An unknown channel is refused, not created.
  EXPECT_EQ(p.AddChannelToGroup(99, 5), 0);
  EXPECT_EQ(p.GetSpikeChInfo(10)->GetChGroupID(), 5);
  EXPECT_EQ(p.RemoveChannelFromGroup(10), 1);
  EXPECT_EQ(p.GetSpikeChInfo(10)->GetChGroupID(), 0);
  EXPECT_EQ(p.RemoveChannelFromGroup(99), 0);
  EXPECT_TRUE(p.RemoveChannelGroup(2));
  // The first call put channels 11 and 13 back to group 0, so there is nothing left to remove and
  // the result is false.
  EXPECT_FALSE(p.RemoveChannelGroup(2));
  ids.clear();
  EXPECT_FALSE(p.GetChHWIDsFromGroup(2, ids));
}

TEST(SpikeProperty, Units) {
  CMSpikeProperty p = threeChannels();
  EXPECT_TRUE(p.GetSpikeChInfo(2)->AddSpikeUnitInfo(5));
  EXPECT_FALSE(p.GetSpikeChInfo(2)->AddSpikeUnitInfo(5));
  // False means that at least one channel already had the unit, not that nothing was done.
  EXPECT_FALSE(p.AddSpikeUnits(5));  // channel 2 had it; the others get it anyway
  for (unsigned short id : {1, 2, 3}) {
    EXPECT_EQ(p.GetSpikeChInfo(id)->GetSpikeUnitCount(), 1);
    EXPECT_EQ(p.GetSpikeUnitInfo(id, 5)->GetChannelHWID(), id);
    EXPECT_EQ(p.GetSpikeUnitInfo(id, 5)->m_iUnnamed1, 255);
  }
  EXPECT_TRUE(p.AddSpikeUnits(2));
  std::vector<unsigned short> ids = {9};
  EXPECT_TRUE(p.GetSpikeUnitIDs(ids));
  // New IDs go behind the existing 9, in ascending order although unit 5 was added before unit 2.
  EXPECT_EQ(ids, (std::vector<unsigned short>{9, 2, 5}));

  // The arguments after the unit are time, maximum, minimum, in that order.
  EXPECT_TRUE(p.InitSpikeUnitWnd(5, 0.5f, 2.0f, -2.0f));
  EXPECT_FLOAT_EQ(p.GetSpikeUnitInfo(3, 5)->GetWndTime(), 0.5f);
  EXPECT_FLOAT_EQ(p.GetSpikeUnitInfo(3, 5)->GetWndMax(), 2.0f);
  EXPECT_FLOAT_EQ(p.GetSpikeUnitInfo(3, 5)->GetWndMin(), -2.0f);
  // Taking unit 2 from channel 1 makes the next call return false, yet channel 3 still gets its
  // window. A false result therefore does not mean that nothing changed.
  p.GetSpikeChInfo(1)->RemoveSpikeUnitInfo(2);
  EXPECT_FALSE(p.InitSpikeUnitWnd(2, 1.0f, 1.0f, 1.0f));
  EXPECT_FLOAT_EQ(p.GetSpikeUnitInfo(3, 2)->GetWndTime(), 1.0f);

  CMSpikeUnitInfo u;
  u.SetChannelHWID(3);
  u.SetUnitID(5);
  u.SetWndMax(7.0f);
  // Replaces an existing unit, found by the channel and unit number inside u. An unknown unit 6 or
  // channel 8 is refused and not added.
  EXPECT_TRUE(p.SetSpikeUnitInfo(u));
  EXPECT_FLOAT_EQ(p.GetSpikeUnitInfo(3, 5)->GetWndMax(), 7.0f);
  u.SetUnitID(6);
  EXPECT_FALSE(p.SetSpikeUnitInfo(u));
  u.SetChannelHWID(8);
  EXPECT_FALSE(p.SetSpikeUnitInfo(u));

  EXPECT_TRUE(p.RemoveSpikeUnits(5));
  EXPECT_EQ(p.GetSpikeUnitInfo(1, 5), nullptr);
  EXPECT_FALSE(p.GetSpikeChInfo(1)->RemoveSpikeUnitInfo(5));
  EXPECT_EQ(p.RemoveChannelInfo(2), 1);
  EXPECT_EQ(p.RemoveChannelInfo(2), 0);
  // Without an argument this removes all channels, and it returns false when there are none left.
  EXPECT_TRUE(p.RemoveChannelInfo());
  EXPECT_FALSE(p.RemoveChannelInfo());
  ids.clear();
  EXPECT_FALSE(p.GetSpikeUnitIDs(ids));
}

TEST(SpikeProperty, AssignmentIsADeepCopyThatDropsChannelsTheSourceLacks) {
  CMSpikeProperty src = threeChannels();
  src.AddSpikeUnits(4);
  src.SetPreTrigger_us(11);
  src.SetInputBufferID("filt0001");
  CMSpikeProperty dst;
  CMSpikeChInfo extra;
  extra.SetChannelHWID(50);
  // The target starts with a channel the source lacks, and with a channel 2 that has another unit,
  // so leftovers of either kind would show after the assignment.
  dst.SetSpikeChInfo(extra);
  CMSpikeChInfo two;
  two.SetChannelHWID(2);
  two.AddSpikeUnitInfo(9);
  dst.SetSpikeChInfo(two);
  dst = src;
  EXPECT_EQ(dst.GetSpikeChInfo(50), nullptr);
  EXPECT_EQ(dst.GetSpikeUnitInfo(2, 9), nullptr);
  ASSERT_NE(dst.GetSpikeUnitInfo(2, 4), nullptr);
  // Different addresses, and a change in the source that does not arrive in the copy, show that
  // the units themselves are duplicated and not shared.
  EXPECT_NE(dst.GetSpikeUnitInfo(2, 4), src.GetSpikeUnitInfo(2, 4));
  src.GetSpikeUnitInfo(2, 4)->SetWndMax(3.0f);
  EXPECT_FLOAT_EQ(dst.GetSpikeUnitInfo(2, 4)->GetWndMax(), 0.0f);
  EXPECT_EQ(dst.GetPreTrigger_us(), 11);
  EXPECT_EQ(dst.GetInputBufferID(), "filt0001");
  // Self-assignment must keep the channels; an operator that emptied the target before copying
  // would lose them here.
  dst = dst;
  EXPECT_EQ(dst.m_mapChannels.size(), 3u);
}
