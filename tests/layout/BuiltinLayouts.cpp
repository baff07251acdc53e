// Built-in layouts (generic grid, one and two 60-electrode MEAs) and the layout queries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "layout/KXLayout.h"

namespace {

// Expected or measured position of one channel: x and y are the layout coordinates, dx and dy the
// display coordinates. The two scales differ by channel kind, so the tests compare both pairs.
struct Place {
  int x, y, dx, dy;
};

// Collects the results of two queries into one value. Both queries answer through reference
// parameters; the z coordinate is fetched because the call needs it and is then dropped.
Place placeOf(const CKXLayout& l, unsigned short id) {
  Place p{};
  int z = 0;
  l.GetElectrodePoint(id, p.x, p.y, z);
  l.GetElectrodeDisplayPoint(id, p.dx, p.dy);
  return p;
}

// The ids run through 60 electrodes, then 2 analog and 2 digital channels, and each group starts
// again at position 0 of its own grid. Electrodes fill rows of 8 at a pitch of 1000: id 59 = 7 * 8
// + 3 gives column 3, row 7, so (3000, 7000), and a tenth of that on the display.
TEST(GenericLayout, ElectrodesAnalogAndDigitalGetTheirOwnGrids) {
  CKXLayout l;
  l.InitLayoutIfNeeded(MeaSourceGeneric, 64, 60, 2, 2, false);
  ASSERT_EQ(l.GetCount(), 64);
  EXPECT_EQ(l.GetElectrodeName(0), "01");
  EXPECT_EQ(l.GetElectrodeName(59), "60");
  const Place p59 = placeOf(l, 59);  // column 3, row 7
  EXPECT_EQ(p59.x, 3000);
  EXPECT_EQ(p59.y, 7000);
  EXPECT_EQ(p59.dx, 300);
  EXPECT_EQ(p59.dy, 700);
  EXPECT_EQ(l.GetMeaSubType(59), MeaSubTypeElectrode);
  EXPECT_EQ(l.GetGain(59), 1000);

  // Analog numbering restarts at 1 and the position at x = 0, although the hardware id goes on
  // from 60. Gain is 1 here against 1000 for the electrodes.
  EXPECT_EQ(l.GetElectrodeName(60), "A1");
  EXPECT_EQ(l.GetElectrodeName(61), "A2");
  EXPECT_EQ(placeOf(l, 60).x, 0);
  EXPECT_EQ(placeOf(l, 61).x, 1000);
  EXPECT_EQ(placeOf(l, 61).y, 0);
  EXPECT_EQ(l.GetMeaSubTypeAsString(61), "A");
  EXPECT_EQ(l.GetGain(61), 1);

  // Both digital channels carry the same name, so a name does not identify a channel in this
  // layout; the hardware id does.
  EXPECT_EQ(l.GetElectrodeName(62), "D1");
  EXPECT_EQ(l.GetElectrodeName(63), "D1");
  EXPECT_EQ(l.GetMeaSubTypeAsString(63), "D");
  EXPECT_EQ(l.GetDecoratedElectrodeName(63), "D1");
  EXPECT_EQ(l.GetMeaNumber(63), 0);
  EXPECT_EQ(l.GetChannelLayout(10).m_iMapHWID, 10);
}

// Id 17 tells the two grid widths apart: with 16 columns it is 1 * 16 + 1, column 1 and row 1;
// with 8 columns it is 2 * 8 + 1, column 1 and row 2. Exactly 128 electrodes still use the narrow
// grid.
TEST(GenericLayout, MoreThan128ElectrodesUse16Columns) {
  CKXLayout l;
  l.InitLayoutIfNeeded(MeaSourceGeneric, 200, 200, 0, 0, false);
  const Place p17 = placeOf(l, 17);
  EXPECT_EQ(p17.x, 1000);
  EXPECT_EQ(p17.y, 1000);
  EXPECT_EQ(l.GetElectrodeName(99), "100");
  CKXLayout narrow;
  narrow.InitLayoutIfNeeded(MeaSourceGeneric, 128, 128, 0, 0, false);
  EXPECT_EQ(placeOf(narrow, 17).x, 1000);
  EXPECT_EQ(placeOf(narrow, 17).y, 2000);
}

// The last argument skips the build. The channel counts are stored and the list gets its full
// length, but each record keeps the undefined subtype and an empty name, whatever the source type.
TEST(BuiltinLayouts, SkipBuildGivesDefaultRecordsOnly) {
  for (MeaSourceType type : {MeaSourceGeneric, MeaSourceSingle60, MeaSourceDual60, MeaSourceConfigured}) {
    CKXLayout l;
    l.InitLayoutIfNeeded(type, 64, 60, 3, 1, true);
    ASSERT_EQ(l.GetCount(), 64);
    EXPECT_EQ(l.m_iElec, 60);
    EXPECT_EQ(l.m_iDigi, 1);
    for (unsigned short id = 0; id < 64; ++id) {
      EXPECT_EQ(l.GetMeaSubType(id), MeaSubTypeUndefined);
      EXPECT_EQ(l.GetElectrodeName(id), "");
    }
  }
}

// Going from 128 records down to 3 shows that no record survives a second call on the same object,
// and that the decorated name, "47A" in the dual layout, is replaced too.
TEST(BuiltinLayouts, RebuildingReplacesTheWholeList) {
  CKXLayout l;
  l.InitLayoutIfNeeded(MeaSourceDual60, 128, 120, 7, 1, false);
  l.InitLayoutIfNeeded(MeaSourceGeneric, 3, 3, 0, 0, false);
  ASSERT_EQ(l.m_ChannelList.size(), 3u);
  EXPECT_EQ(l.GetElectrodeName(0), "01");
  EXPECT_EQ(l.GetDecoratedElectrodeName(0), "01");
}

// One row of the expected wiring: what the queries must return for the hardware id. The braces
// around the place fill x, y, dx, dy in that order.
struct SingleCase {
  unsigned short hwid;
  const char* name;
  Place place;
  MeaSubType subType;
  const char* meaName;
};

// An electrode name holds its column and then its row, both from 1: "47" sits at x = (4 - 1) *
// 1000 and y = (7 - 1) * 1000. Analog channels count x in steps of 1 instead, yet are 100 apart on
// the display, so A2 has x = 1 and dx = 100.
TEST(Single60Layout, ChannelsFollowTheWiringTable) {
  CKXLayout l;
  l.InitLayoutIfNeeded(MeaSourceSingle60, 64, 60, 3, 1, false);
  const SingleCase cases[] = {
      {0, "47", {3000, 6000, 300, 600}, MeaSubTypeElectrode, "Mea60"},
      {9, "17", {0, 6000, 0, 600}, MeaSubTypeElectrode, "Mea60"},
      {39, "82", {7000, 1000, 700, 100}, MeaSubTypeElectrode, "Mea60"},
      {59, "57", {4000, 6000, 400, 600}, MeaSubTypeElectrode, "Mea60"},
      {60, "A1", {0, 0, 0, 0}, MeaSubTypeAnalog, ""},
      {61, "A2", {1, 0, 100, 0}, MeaSubTypeAnalog, ""},
      {63, "D1", {0, 0, 0, 0}, MeaSubTypeDigital, ""},
  };
  for (const SingleCase& c : cases) {
    SCOPED_TRACE(c.hwid);
    EXPECT_EQ(l.GetElectrodeName(c.hwid), c.name);
    EXPECT_EQ(l.GetDecoratedElectrodeName(c.hwid), c.name);
    EXPECT_EQ(std::string(l.GetChannelLayout(c.hwid).m_szAltName), c.name);
    const Place p = placeOf(l, c.hwid);
    EXPECT_EQ(p.x, c.place.x);
    EXPECT_EQ(p.y, c.place.y);
    EXPECT_EQ(p.dx, c.place.dx);
    EXPECT_EQ(p.dy, c.place.dy);
    EXPECT_EQ(l.GetMeaSubType(c.hwid), c.subType);
    EXPECT_EQ(l.GetMeaName(c.hwid), c.meaName);
    EXPECT_EQ(l.GetMeaNumber(c.hwid), 0);
    EXPECT_EQ(l.GetElectrodeType(c.hwid), 1);
    int ex = 0, ey = 0, ez = 0;
    l.GetElectrodeExtends(c.hwid, ex, ey, ez);
    EXPECT_EQ(ex + ey + ez, 3000);
    l.GetElectrodeDisplayExtend(c.hwid, ex, ey);
    EXPECT_EQ(ex, 100);
    EXPECT_EQ(ey, 100);
    int lower = -1, upper = -1;
    l.GetElectrodeFrequency(c.hwid, lower, upper);
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(upper, 50000000);
    EXPECT_TRUE(l.IsAvail(c.hwid));
    EXPECT_TRUE(l.IsConnected(c.hwid));
  }
  // Every electrode name of the 8 x 8 grid without corners appears exactly once.
  std::vector<std::string> names;
  // The count below looks at the first 60 names, the electrodes; the last four belong to the
  // analog and digital channels. 64 grid places less 4 corners make exactly 60.
  l.GetElectrodeNames(names);
  ASSERT_EQ(names.size(), 64u);
  for (int c = 1; c <= 8; ++c)
    for (int r = 1; r <= 8; ++r) {
      const std::string n = std::to_string(c * 10 + r);
      const bool corner = (c == 1 || c == 8) && (r == 1 || r == 8);
      EXPECT_EQ(std::count(names.begin(), names.begin() + 60, n), corner ? 0 : 1) << n;
    }
}

TEST(Single60Layout, DisplayGeometryAndRelativePositions) {
  CKXLayout l;
  l.InitLayoutIfNeeded(MeaSourceSingle60, 64, 60, 3, 1, false);
  int x = 0, y = 0;
  // MEA -1 and the undefined subtype act as wildcards here. The display extent includes the size
  // of the electrode: the outermost one starts at 700 and is 100 wide, which gives 800.
  // GetMaxChannelPos gives the plain position, 7000.
  l.GetMaxDisplayExtend(-1, MeaSubTypeUndefined, x, y);
  EXPECT_EQ(x, 800);
  EXPECT_EQ(y, 800);
  l.GetMaxChannelPos(0, MeaSubTypeElectrode, x, y);
  EXPECT_EQ(x, 7000);
  EXPECT_EQ(y, 7000);
  l.GetMaxChannelPos(-1, MeaSubTypeAnalog, x, y);
  EXPECT_EQ(x, 2);
  EXPECT_EQ(y, 0);
  // Three analog channels at display x 0, 100 and 200, each 100 wide, end at 300; their single row
  // ends at 100.
  l.GetMaxDisplayExtend(0, MeaSubTypeAnalog, x, y);
  EXPECT_EQ(x, 300);
  EXPECT_EQ(y, 100);
  // The outputs still hold 300 and 100 from the call before, so the zeros show that a query
  // without a match overwrites them.
  l.GetMaxChannelPos(5, MeaSubTypeUndefined, x, y);  // no such MEA
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);

  // The first argument is the MEA, the second the hardware id. The result is a percentage of the
  // largest position, cut to a whole number: 3000 * 100 / 7000 = 42 and 6000 * 100 / 7000 = 85.
  EXPECT_EQ(l.GetRelativeChannelPosX(0, 0), 42);  // "47" at (3000, 6000) of (7000, 7000)
  EXPECT_EQ(l.GetRelativeChannelPosY(0, 0), 85);
  // An MEA whose electrodes all sit at 0 has no extent to relate to.
  EXPECT_EQ(l.GetRelativeChannelPosX(3, 0), 0);
  EXPECT_EQ(l.GetRelativeChannelPosY(3, 0), 0);

  // Starts at a value other than the expected 0, so that the lookup must have written it. A failed
  // lookup writes 65535, the largest unsigned short, and does not leave the earlier id in place.
  unsigned short id = 1;
  EXPECT_TRUE(l.GetHWIDFromName("47", &id));
  EXPECT_EQ(id, 0);
  EXPECT_TRUE(l.GetHWIDFromName("D1", &id));
  EXPECT_EQ(id, 63);
  EXPECT_FALSE(l.GetHWIDFromName("99", &id));
  EXPECT_EQ(id, 65535);

  EXPECT_EQ(l.GetElectrodeNameEx(0, 0), "47:name=47:hwid=0:subtype=0:show=1:dx=300:dy=600:dxextend=100:dyextend=100");
  std::vector<std::string> texts;
  // Unlike in GetMaxDisplayExtend, -1 is no wildcard here: every text says show=0, while asking
  // with 0 above gave show=1.
  l.GetElectrodeNamesEx(texts, -1);
  ASSERT_EQ(texts.size(), 64u);
  for (const std::string& t : texts) EXPECT_NE(t.find(":show=0:"), std::string::npos) << t;
}

TEST(Single60Layout, HardwareMappingWithoutSelectionKeepsOwnIds) {
  CKXLayout l;
  // The selection is added before the build so that it is present when the channel records are
  // made.
  l.GetHwConfig()->AddNewType(-1, 0);  // a selection of no type: no mapping
  l.InitLayoutIfNeeded(MeaSourceSingle60, 64, 60, 3, 1, false);
  for (unsigned short id = 0; id < 64; ++id) EXPECT_EQ(l.GetChannelLayout(id).m_iMapHWID, id);
}

// Each MEA takes a block of 64 ids: 60 electrodes, then 4 others. Id 64 therefore repeats the
// wiring of id 0, with y moved down by 8 rows: 6000 + 8000 = 14000. The letter A or B appears in
// the decorated name, not in the plain or alternative one.
TEST(Dual60Layout, TwoMeasOneBelowTheOther) {
  CKXLayout l;
  l.InitLayoutIfNeeded(MeaSourceDual60, 128, 120, 7, 1, false);
  EXPECT_EQ(l.GetElectrodeName(0), "47");
  EXPECT_EQ(l.GetDecoratedElectrodeName(0), "47A");
  EXPECT_EQ(l.GetMeaName(0), "MEA A");
  EXPECT_EQ(l.GetMeaNumber(0), 0);
  EXPECT_EQ(l.GetElectrodeName(64), "47");
  EXPECT_EQ(l.GetDecoratedElectrodeName(64), "47B");
  EXPECT_EQ(std::string(l.GetChannelLayout(64).m_szAltName), "47");
  EXPECT_EQ(l.GetMeaName(64), "MEA B");
  EXPECT_EQ(l.GetMeaNumber(64), 1);
  const Place p64 = placeOf(l, 64);
  EXPECT_EQ(p64.x, 3000);
  EXPECT_EQ(p64.y, 14000);
  EXPECT_EQ(p64.dx, 300);
  EXPECT_EQ(p64.dy, 1400);
  EXPECT_EQ(l.GetDecoratedElectrodeName(123), "57B");

  // Analog numbers and positions run on across the two blocks: 60 to 63 are A1 to A4 and 124 to
  // 126 are A5 to A7. They belong to MEA 0 even when their ids lie in the second block.
  const struct {
    unsigned short hwid;
    const char* name;
    int x;
    MeaSubType subType;
  } others[] = {{60, "A1", 0, MeaSubTypeAnalog},
                {63, "A4", 3, MeaSubTypeAnalog},
                {124, "A5", 4, MeaSubTypeAnalog},
                {126, "A7", 6, MeaSubTypeAnalog},
                {127, "D1", 0, MeaSubTypeDigital}};
  for (const auto& o : others) {
    SCOPED_TRACE(o.hwid);
    EXPECT_EQ(l.GetElectrodeName(o.hwid), o.name);
    EXPECT_EQ(l.GetDecoratedElectrodeName(o.hwid), o.name);
    EXPECT_EQ(l.GetMeaNumber(o.hwid), 0);
    EXPECT_EQ(l.GetMeaSubType(o.hwid), o.subType);
    EXPECT_EQ(placeOf(l, o.hwid).x, o.x);
    EXPECT_EQ(placeOf(l, o.hwid).dx, o.x * 100);
  }

  EXPECT_EQ(l.GetMEAIndices(), (std::vector<int>{0, 1}));
  EXPECT_EQ(l.GetNumberOfMEAIndices(), 2);
  EXPECT_EQ(l.GetNumberOfMEAs(), 2);
  EXPECT_EQ(l.GetNumberOfConfigMEAs(), 2);
  EXPECT_EQ(l.GetElectrodeChannelCount(1), 60);
  // 60 electrodes plus 7 analog and 1 digital channel, since the count goes by MEA number and not
  // by subtype.
  EXPECT_EQ(l.GetElectrodeChannelCount(0), 68);  // with the analog and digital channels
  EXPECT_EQ(l.GetChannelLayoutsForMea(1).size(), 60u);
  EXPECT_EQ(l.GetChannelLayoutsForMea(1).front().m_iHWID, 64);
  EXPECT_EQ(l.GetNameOfConfigMEA(1), "MEA B");
  EXPECT_EQ(l.GetNameOfConfigMEA(2), "");
  // Ids 0 and 64 are both named "47"; the lookup returns the lower one.
  unsigned short id = 9;
  EXPECT_TRUE(l.GetHWIDFromName("47", &id));
  EXPECT_EQ(id, 0);

  int x = 0, y = 0;
  l.GetMaxDisplayExtend(1, MeaSubTypeElectrode, x, y);
  EXPECT_EQ(x, 800);
  EXPECT_EQ(y, 1600);
  // Positions are related to 0, not to the top edge of the MEA: the lowest row of the second one
  // is at 7000 + 8000 = 15000, so the result is 93.
  EXPECT_EQ(l.GetRelativeChannelPosY(1, 64), 14000 * 100 / 15000);
}

TEST(BuiltinLayouts, SmallTotalsBuildOnlyTheirOwnChannels) {
  CKXLayout single;
  single.InitLayoutIfNeeded(MeaSourceSingle60, 10, 10, 0, 0, false);
  ASSERT_EQ(single.m_ChannelList.size(), 10u);
  EXPECT_EQ(single.GetElectrodeName(9), "17");
  EXPECT_EQ(single.GetElectrodeName(10), "");

  CKXLayout dual;
  // 60 electrodes and 4 analog channels fill the first block, which leaves 6 electrodes, ids 64 to
  // 69, for the second MEA. That is enough for it to be counted.
  dual.InitLayoutIfNeeded(MeaSourceDual60, 70, 66, 4, 0, false);
  ASSERT_EQ(dual.m_ChannelList.size(), 70u);
  EXPECT_EQ(dual.GetDecoratedElectrodeName(65), "48B");
  EXPECT_EQ(dual.GetNumberOfMEAs(), 2);

  // Larger totals than the wiring leave the extra channels as default records.
  CKXLayout wide;
  wide.InitLayoutIfNeeded(MeaSourceSingle60, 70, 60, 3, 1, false);
  EXPECT_EQ(wide.GetElectrodeName(63), "D1");
  EXPECT_EQ(wide.GetMeaSubType(64), MeaSubTypeUndefined);
}

// 261 is the largest total accepted here. One more gives an empty layout instead of a shortened
// one. An unknown source type keeps the requested count but yields default records, as a skipped
// build does.
TEST(BuiltinLayouts, ImplausibleTotalsAndSourceTypes) {
  CKXLayout l;
  l.InitLayoutIfNeeded(MeaSourceGeneric, 4000000000u, 4000000000u, 0, 0, false);
  EXPECT_EQ(l.GetCount(), 0);
  EXPECT_TRUE(l.m_ChannelList.empty());
  l.InitLayoutIfNeeded(MeaSourceGeneric, 262, 262, 0, 0, false);
  EXPECT_EQ(l.GetCount(), 0);
  l.InitLayoutIfNeeded(MeaSourceGeneric, 261, 261, 0, 0, false);
  EXPECT_EQ(l.GetCount(), 261);

  l.InitLayoutIfNeeded(static_cast<MeaSourceType>(9), 8, 8, 0, 0, false);
  ASSERT_EQ(l.GetCount(), 8);
  EXPECT_EQ(l.GetMeaSubType(0), MeaSubTypeUndefined);
}

TEST(LayoutQueries, EmptyLayoutAndOutOfRangeIdsGiveAbsentValues) {
  CKXLayout l;
  // The old entry shows that the name queries clear the caller's vector even when they have
  // nothing to add.
  std::vector<std::string> names = {"stale"};
  l.GetElectrodeNames(names);
  EXPECT_TRUE(names.empty());
  names = {"stale"};
  l.GetDecoratedElectrodeNames(names);
  EXPECT_TRUE(names.empty());
  EXPECT_TRUE(l.GetMEAIndices().empty());
  EXPECT_EQ(l.GetNumberOfMEAs(), 0);
  EXPECT_EQ(l.GetTotalNumberOfAmps(), 0);
  EXPECT_EQ(l.GetAmplifierNameForMEA(0), "");
  EXPECT_EQ(l.GetNumberOfElectrodeChannels("AMP"), 0);

  CKXLayout small;
  small.InitLayoutIfNeeded(MeaSourceSingle60, 64, 60, 3, 1, false);
  for (const CKXLayout* layout : {&l, &small}) {
    // Id 64 is one past the last channel of the small layout, the nearest id that must be refused;
    // the empty layout refuses it in the same way.
    const unsigned short id = 64;
    EXPECT_EQ(layout->GetMeaSubType(id), MeaSubTypeUndefined);
    EXPECT_EQ(layout->GetMeaSubTypeAsString(id), "U");
    EXPECT_EQ(layout->GetMeaNumber(id), -1);
    EXPECT_EQ(layout->GetGain(id), -1);
    EXPECT_FALSE(layout->IsAvail(id));
    EXPECT_FALSE(layout->IsConnected(id));
    EXPECT_EQ(layout->GetElectrodeName(id), "");
    EXPECT_EQ(layout->GetAmplifierName(id), "");
    EXPECT_EQ(layout->GetChannelLayout(id).m_iHWID, -1);
    int x = 5, y = 5, z = 5;
    layout->GetElectrodePoint(1000, x, y, z);
    EXPECT_EQ(x + y + z, 0);
  }
}

TEST(LayoutQueries, MeaMembershipAndAmplifierCounts) {
  CKXLayout l;
  l.InitLayoutIfNeeded(MeaSourceSingle60, 64, 60, 3, 1, false);
  // Analog channels on MEA 3, electrodes on two amplifiers, analog on a third.
  for (unsigned short id = 60; id < 63; ++id) {
    // The record is changed in a local variable and takes effect through SetLayoutChannel. The
    // first argument is 0 in each call, so it is the record that tells which channel is replaced.
    CKXLayout::CChannelLayout r = l.GetChannelLayout(id);
    r.m_iMeaNumber = 3;
    std::strcpy(r.m_szAmplifierName, "AMP3");
    l.SetLayoutChannel(0, r);
  }
  for (unsigned short id = 0; id < 60; ++id) {
    CKXLayout::CChannelLayout r = l.GetChannelLayout(id);
    std::strcpy(r.m_szAmplifierName, id < 30 ? "AMP1" : "AMP2");
    l.SetLayoutChannel(0, r);
  }
  // The two queries differ on purpose of this setup: MEA 3 has analog channels but no electrodes,
  // so it adds to the number of MEAs and is absent from the index list.
  EXPECT_EQ(l.GetNumberOfMEAs(), 2);
  EXPECT_EQ(l.GetMEAIndices(), std::vector<int>{0});
  EXPECT_EQ(l.GetNumberOfAmpsForMEA(0), 2);
  EXPECT_EQ(l.GetNumberOfAmpsForMEA(3), 0);  // analog channels do not count
  EXPECT_EQ(l.GetTotalNumberOfAmps(), 2);
  EXPECT_EQ(l.GetNumberOfConfigAmps(), 2);
  EXPECT_EQ(l.GetAmplifierNameForMEA(0), "AMP1");
  EXPECT_EQ(l.GetNameOfConfigAmp(0), "AMP1");
  EXPECT_EQ(l.GetAmplifierName(61), "AMP3");
  EXPECT_EQ(l.GetElectrodeChannelCount(3), 3);

  // An empty amplifier name counts as one amplifier.
  CKXLayout plain;
  plain.InitLayoutIfNeeded(MeaSourceSingle60, 64, 60, 3, 1, false);
  EXPECT_EQ(plain.GetNumberOfAmpsForMEA(0), 1);

  // A gain below 0 marks a channel as not connected; MEA -1 as not available.
  CKXLayout::CChannelLayout r = l.GetChannelLayout(5);
  r.m_iGain = -3;
  r.m_iMeaNumber = -1;
  l.SetLayoutChannel(0, r);
  EXPECT_FALSE(l.IsConnected(5));
  EXPECT_FALSE(l.IsAvail(5));
  // Of 64 channels, three moved to MEA 3 and id 5 moved to -1, which leaves 59 electrodes and the
  // digital channel.
  EXPECT_EQ(l.GetElectrodeChannelCount(0), 60);
}

}  // namespace
