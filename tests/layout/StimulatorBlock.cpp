// Stimulator settings: defaults, reading the block of every version, damaged blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "LayoutBlocks.h"
#include "TempDir.h"
#include "layout/MMeaQ5StimulatorProperty.h"
#include "Portable.h"

namespace {

using Stim = CMMeaQ5StimulatorProperty;
using zevatest::TempDir;

// A unique_ptr calls its deleter only for a non-null pointer, so fclose never receives the null of
// a failed open.
struct Closer {
  void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, Closer>;

// Checks the numeric settings, which both forms of SetModeAndDefaults restore. Among the nine
// values of a stimulus, only the two amplitudes depend on the mode. Triggers and switches are left
// to expectResetSwitches, because they come back only when a reset is asked for.
void expectModeDefaults(const Stim& s, int mode) {
  // The first phase is negative and the second positive with the same size, so mode 1 gives
  // -100000 and 100000, and mode 0 gives -2000000 and 2000000.
  const int amplitude = mode == 1 ? 100000 : 2000000;
  for (int i = 0; i < NumberOfMeaQ5Stimuli; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(s.GetPre(i), 0);
    EXPECT_EQ(s.GetA1(i), -amplitude);
    EXPECT_EQ(s.GetT1(i), 100);
    EXPECT_EQ(s.GetA2(i), amplitude);
    EXPECT_EQ(s.GetT2(i), 100);
    EXPECT_EQ(s.GetIPI(i), 10000);
    EXPECT_EQ(s.GetPulseRepeat(i), 1);
    EXPECT_EQ(s.GetIBI(i), 3000);
    EXPECT_EQ(s.GetBurstRepeat(i), 10);
  }
  EXPECT_EQ(s.GetVoltageRangeInMicroVolt(), 12000000);
  EXPECT_EQ(s.GetVoltageResolutionInMicroVolt(), 500);
  EXPECT_EQ(s.GetCurrentRangeInNanoAmp(), 1500000);
  EXPECT_EQ(s.GetCurrentResolutionInNanoAmp(), 50);
  EXPECT_EQ(s.GetDacResolution(), 16u);
  EXPECT_EQ(s.GetDacOffset(), 0);
  EXPECT_EQ(s.GetChannelNumber(), 6);
  EXPECT_EQ(s.GetSyncNumber(), 6);
  EXPECT_EQ(s.GetTriggerNumber(), 6);
  EXPECT_EQ(s.GetMode(), mode);
}

// Checks what construction, a reset and a failed read have in common beyond the numbers. The list
// mode table is left out because SetModeAndDefaults keeps it even with a reset.
void expectResetSwitches(const Stim& s) {
  for (int i = 0; i < NumberOfMeaQ5Stimuli; ++i) {
    EXPECT_EQ(s.GetRepeatMode(i), 1);
    EXPECT_EQ(s.GetTriggerType(i), 0);
    EXPECT_EQ(s.GetTriggerSource(i), -2);
  }
  EXPECT_FALSE(s.GetUseAsciiFile());
  EXPECT_EQ(s.GetAsciiPathFileName(), "");
  EXPECT_TRUE(s.GetBlanking());
  EXPECT_TRUE(s.GetAPS());
  EXPECT_FALSE(s.GetListMode());
  EXPECT_TRUE(s.GetDedicatedStimulationElectrodes());
}

// A block whose every value differs from the defaults.
zevawriter::StimulatorBlock sampleBlock(int version) {
  zevawriter::StimulatorBlock b;
  b.version = version;
  for (int i = 0; i < 3; ++i) {
    zevawriter::Stimulus& s = b.stimuli[static_cast<std::size_t>(i)];
    // The base of 100, 200 or 300 makes each number name its stimulus and field: 203 is the third
    // value of stimulus 1. A reader that swaps two fields or two stimuli therefore fails a
    // comparison.
    const int k = 100 * (i + 1);
    s = {k + 1, k + 2, k + 3, k + 4, k + 5, k + 6, k + 7, k + 8, k + 9, 0, 1, 20 + i};
  }
  b.voltageRange = 1;
  b.voltageResolution = 2;
  b.currentRange = 3;
  b.currentResolution = 4;
  b.dacResolution = 5;
  b.dacOffset = -6;
  b.channelNumber = 7;
  b.syncNumber = 8;
  b.triggerNumber = 9;
  b.mode = 1;
  b.blanking = false;
  b.useAsciiFile = true;
  b.asciiPath = "C:/stim/list.asc";
  // Blocks below version 7 read back as false here, so true shows that the field itself was read.
  b.dedicatedElectrodes = true;
  // The first entry has a short key and a key that fills all 8 characters; the second has a name
  // but no groups, so an empty entry must survive the reading too.
  b.entries = {{"first", {{"GRP1", {{1, 10}, {2, 20}}}, {"12345678", {{7, 70}}}}}, {"second", {}}};
  return b;
}

class StimulatorFile : public ::testing::Test {
 protected:
  // Writes the block followed by a marker; reads it and checks that the file stands at the marker.
  bool read(Stim& s, const zevawriter::ByteWriter& block) {
    zevawriter::ByteWriter w;
    // The marker directly follows the block, so a reader that takes one byte too many or too few
    // finds something other than NEXT.
    w.append(block).raw("NEXT", 4);
    File f(std::fopen(dir.write("stim.bin", w.bytes()).c_str(), "rb"));
    const bool ok = s.ReadProperty(f.get());
    // The position is checked only after a successful read; a failed one may stop anywhere in the
    // block.
    if (ok) {
      char marker[4] = {};
      EXPECT_EQ(std::fread(marker, 1, 4, f.get()), 4u);
      // The four bytes have no terminator, so the length has to be given to the string.
      EXPECT_EQ(std::string(marker, 4), "NEXT");
    }
    return ok;
  }
  // The test framework builds a new fixture for each test, so tests do not share files. Repeated
  // reads within one test write stim.bin again.
  TempDir dir;
};

TEST(StimulatorSettings, ConstructionGivesModeZeroDefaults) {
  Stim s;
  expectModeDefaults(s, 0);
  expectResetSwitches(s);
  EXPECT_TRUE(s.GetListModeEntries().empty());
  // The static getter hands out one shared object. The next check expects it to hold the defaults,
  // so a test that changed it would have to restore it.
  EXPECT_EQ(Stim::GetMeaQ5StimulatorProperty(), &Stim::MeaQ5StimulatorProperty);
  expectModeDefaults(*Stim::GetMeaQ5StimulatorProperty(), 0);
  // The identifier is padded with two spaces to 8 characters, the width it takes at the start of
  // the block.
  EXPECT_EQ(std::string(idMEAQ5STIMULATORHDR), "STIMQ5  ");
}

TEST(StimulatorSettings, AccessorsAndTriggers) {
  Stim s;
  // Each setter is given a single index, and the neighbour is checked as well: A1 of stimulus 1
  // must keep -2000000 after stimulus 2 gets -7.
  s.SetA1(2, -7);
  s.SetIBI(1, 44);
  s.SetRepeatMode(0, static_cast<EnMeaQ5RepeatMode>(0));
  s.SetTriggerSource(1, 17);
  EXPECT_EQ(s.GetA1(2), -7);
  EXPECT_EQ(s.GetA1(1), -2000000);
  EXPECT_EQ(s.GetIBI(1), 44);
  EXPECT_EQ(s.GetRepeatMode(0), 0);
  const Stim::CStimulusTrigger t(static_cast<EnTriggerType>(1), 5);
  s.SetStimulusTrigger(2, &t);
  EXPECT_TRUE(*s.GetStimulusTrigger(2) == t);
  // Stimulus 1 still has trigger type 0 and now source 17, so it differs from t in both parts.
  // This also shows that setting trigger 2 left trigger 1 alone.
  EXPECT_FALSE(*s.GetStimulusTrigger(1) == t);
  EXPECT_EQ(s.GetTriggerSource(1), 17);
  EXPECT_TRUE(Stim::CStimulusTrigger() == Stim::CStimulusTrigger(static_cast<EnTriggerType>(0), -2));
  // Valid indices are 0 to 2. One step outside on either side must end the process with a message
  // containing "stimulus". EXPECT_DEATH runs the call in a child process, so this test goes on.
  EXPECT_DEATH(s.GetPre(3), "stimulus");
  EXPECT_DEATH(s.SetPre(-1, 0), "stimulus");
}

TEST_F(StimulatorFile, ModeOneWithoutResetKeepsTriggersSwitchesAndTable) {
  Stim s;
  ASSERT_TRUE(read(s, zevawriter::stimulatorBlock(sampleBlock(7))));
  // Reading a block leaves APS on and list mode off whatever its version, so these two need
  // setting by hand to differ from their reset values.
  s.SetAPS(false);
  s.SetListMode(true);
  // With false as the second argument only the numbers and the mode change. The sample's 101, 102
  // and so on give way to the defaults of mode 1, while the triggers read from the block stay.
  s.SetModeAndDefaults(static_cast<EnMeaQ5StimulusMode>(1), false);
  expectModeDefaults(s, 1);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(s.GetRepeatMode(i), 0);
    EXPECT_EQ(s.GetTriggerType(i), 1);
    EXPECT_EQ(s.GetTriggerSource(i), 20 + i);
  }
  EXPECT_FALSE(s.GetBlanking());
  EXPECT_FALSE(s.GetAPS());
  EXPECT_TRUE(s.GetListMode());
  EXPECT_TRUE(s.GetUseAsciiFile());
  EXPECT_EQ(s.GetAsciiPathFileName(), "C:/stim/list.asc");
  EXPECT_EQ(s.GetListModeEntries().size(), 2u);

  // With true the triggers and switches return to their reset values as well.
  s.SetModeAndDefaults(static_cast<EnMeaQ5StimulusMode>(0), true);
  expectModeDefaults(s, 0);
  expectResetSwitches(s);

  // An unknown mode is kept, with the amplitudes of mode 0.
  s.SetModeAndDefaults(static_cast<EnMeaQ5StimulusMode>(5), true);
  EXPECT_EQ(s.GetMode(), 5);
  EXPECT_EQ(s.GetA1(0), -2000000);
  EXPECT_EQ(s.GetA2(2), 2000000);
  EXPECT_EQ(s.GetListModeEntries().size(), 2u);  // the table is not a switch
}

// Fields arrive in steps: triggers with version 2, the repeat mode with 3, named list entries with
// 5, the ASCII file with 6 and the dedicated electrodes with 7. Versions 8 and 9 must give the
// same values as 7, so a higher number is no reason to refuse a block.
TEST_F(StimulatorFile, EveryVersionReadsItsFieldsAndDefaultsTheRest) {
  for (int version = 1; version <= 9; ++version) {
    SCOPED_TRACE(version);
    const zevawriter::StimulatorBlock b = sampleBlock(version);
    Stim s;
    ASSERT_TRUE(read(s, zevawriter::stimulatorBlock(b)));
    for (int i = 0; i < 3; ++i) {
      const int k = 100 * (i + 1);
      EXPECT_EQ(s.GetPre(i), k + 1);
      EXPECT_EQ(s.GetA1(i), k + 2);
      EXPECT_EQ(s.GetT1(i), k + 3);
      EXPECT_EQ(s.GetA2(i), k + 4);
      EXPECT_EQ(s.GetT2(i), k + 5);
      EXPECT_EQ(s.GetIPI(i), k + 6);
      EXPECT_EQ(s.GetPulseRepeat(i), k + 7);
      EXPECT_EQ(s.GetIBI(i), k + 8);
      EXPECT_EQ(s.GetBurstRepeat(i), k + 9);
      EXPECT_EQ(s.GetRepeatMode(i), version >= 3 ? 0 : 1);
      EXPECT_EQ(s.GetTriggerType(i), version >= 2 ? 1 : 0);
      // A version 1 block leaves the source at -1, not at the -2 of a reset. The sources 20 to 22
      // lie above the range that version 2 shifts, so they read back unchanged there.
      EXPECT_EQ(s.GetTriggerSource(i), version >= 2 ? 20 + i : -1);
    }
    EXPECT_EQ(s.GetVoltageRangeInMicroVolt(), 1);
    EXPECT_EQ(s.GetVoltageResolutionInMicroVolt(), 2);
    EXPECT_EQ(s.GetCurrentRangeInNanoAmp(), 3);
    EXPECT_EQ(s.GetCurrentResolutionInNanoAmp(), 4);
    EXPECT_EQ(s.GetDacResolution(), 5u);
    EXPECT_EQ(s.GetDacOffset(), -6);
    EXPECT_EQ(s.GetChannelNumber(), 7);
    EXPECT_EQ(s.GetSyncNumber(), 8);
    EXPECT_EQ(s.GetTriggerNumber(), 9);
    EXPECT_EQ(s.GetMode(), 1);
    EXPECT_FALSE(s.GetBlanking());
    EXPECT_EQ(s.GetUseAsciiFile(), version >= 6);
    EXPECT_EQ(s.GetAsciiPathFileName(), version >= 6 ? "C:/stim/list.asc" : "");
    // Below version 7 the result is false although a reset gives true: reading an old block is not
    // the same as keeping the defaults.
    EXPECT_EQ(s.GetDedicatedStimulationElectrodes(), version >= 7);
    EXPECT_TRUE(s.GetAPS());
    EXPECT_FALSE(s.GetListMode());

    Stim::ListModeEntries& entries = s.GetListModeEntries();
    // The size is asserted, not just expected, because the following lines index into the table
    // and would run past its end if it were too short.
    ASSERT_EQ(entries.size(), version <= 4 ? 1u : 2u);
    EXPECT_EQ(entries[0].first, version <= 4 ? "new" : "first");
    ASSERT_EQ(entries[0].second.size(), 2u);
    EXPECT_EQ(entries[0].second.at("GRP1"), (std::map<unsigned short, unsigned short>{{1, 10}, {2, 20}}));
    EXPECT_EQ(entries[0].second.at("12345678").at(7), 70);  // an 8-character key without terminator
    if (version > 4) {
      EXPECT_EQ(entries[1].first, "second");
      EXPECT_TRUE(entries[1].second.empty());
    }
  }
}

// In version 2, a trigger of type 1 with a source from 1 to 16 gets 16 added: 1 becomes 17 and 16
// becomes 32. The values just outside, 0 and 17, stay as they are, and so does source 5 under
// types 0 and 2.
TEST_F(StimulatorFile, Version2SourceShiftAppliesToTriggerTypeOneOnly) {
  const struct {
    int type, source, read;
  } cases[] = {{1, 5, 21}, {1, 1, 17}, {1, 16, 32}, {1, 17, 17}, {1, 0, 0}, {0, 5, 5}, {2, 5, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    zevawriter::StimulatorBlock b;
    b.version = 2;
    b.stimuli[1].triggerType = c.type;
    b.stimuli[1].triggerSource = c.source;
    Stim s;
    ASSERT_TRUE(read(s, zevawriter::stimulatorBlock(b)));
    EXPECT_EQ(s.GetTriggerType(1), c.type);
    EXPECT_EQ(s.GetTriggerSource(1), c.read);
    // Stimulus 0 keeps the writer's own values; its -2 must not be shifted along with stimulus 1.
    EXPECT_EQ(s.GetTriggerSource(0), -2);
  }
}

TEST_F(StimulatorFile, ListModeTables) {
  // Up to version 4 the groups become one entry "new", even without groups.
  zevawriter::StimulatorBlock b;
  b.version = 3;
  // The same object takes all the reads of this test, so each read has to replace the table of the
  // one before instead of adding to it.
  Stim s;
  ASSERT_TRUE(read(s, zevawriter::stimulatorBlock(b)));
  ASSERT_EQ(s.GetListModeEntries().size(), 1u);
  EXPECT_EQ(s.GetListModeEntries()[0].first, "new");
  EXPECT_TRUE(s.GetListModeEntries()[0].second.empty());

  // From version 5 an empty table stays empty.
  b.version = 5;
  ASSERT_TRUE(read(s, zevawriter::stimulatorBlock(b)));
  EXPECT_TRUE(s.GetListModeEntries().empty());

  // Later pairs and groups with the same key replace earlier ones.
  b.entries = {{"e", {{"K", {{1, 10}, {1, 11}, {2, 20}}}, {"L", {{5, 5}}}, {"K", {{3, 30}}}}}};
  ASSERT_TRUE(read(s, zevawriter::stimulatorBlock(b)));
  ASSERT_EQ(s.GetListModeEntries().size(), 1u);
  const Stim::ListModeGroups& groups = s.GetListModeEntries()[0].second;
  // Three groups are written but two keys remain. The second "K" replaces the first as a whole:
  // its single pair 3 to 30 stands alone, without the earlier pairs for 1 and 2.
  EXPECT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups.at("K"), (std::map<unsigned short, unsigned short>{{3, 30}}));
  // Without the second "K" the first one becomes visible, and within it the later pair for 1 wins:
  // 11, not 10.
  b.entries[0].groups.pop_back();
  ASSERT_TRUE(read(s, zevawriter::stimulatorBlock(b)));
  EXPECT_EQ(s.GetListModeEntries()[0].second.at("K"), (std::map<unsigned short, unsigned short>{{1, 11}, {2, 20}}));
}

TEST_F(StimulatorFile, DamagedBlocksFailAndLeaveTheDefaults) {
  auto withCount = [](int count) {
    zevawriter::StimulatorBlock b = sampleBlock(7);
    b.stimulusCount = count;
    return zevawriter::stimulatorBlock(b).bytes();
  };
  // The version is patched into finished bytes, at offset 8 behind the 8-byte identifier. The rest
  // keeps the layout of version 7, so only the number can be the reason for the failure.
  auto withVersion = [](int version) {
    std::vector<unsigned char> bytes = zevawriter::stimulatorBlock(sampleBlock(7)).bytes();
    zevawriter::ByteWriter v;
    v.i32(version);
    std::copy(v.bytes().begin(), v.bytes().end(), bytes.begin() + 8);
    return bytes;
  };
  std::vector<unsigned char> wrongId = zevawriter::stimulatorBlock(sampleBlock(7)).bytes();
  // Index 7 is the last padding byte, so the comparison must cover all 8 characters, not just the
  // visible name.
  wrongId[7] = 'X';
  // A group count far beyond the file: the reader must not try to hold it.
  zevawriter::ByteWriter hugeGroups;
  hugeGroups.id8("STIMQ5").i32(4).u32(0x7fffffff).raw("GRP", 3);
  // One group "G" is announced with 0xfffffff0 pairs, and the file ends right there.
  zevawriter::ByteWriter hugePairs;
  hugePairs.id8("STIMQ5").i32(4).u32(1).text("G", 8).u32(0xfffffff0u);
  // Entry names begin with version 5, so this block uses it: one entry whose name claims
  // 0x7ffffff0 characters while three follow.
  zevawriter::ByteWriter hugeName;
  hugeName.id8("STIMQ5").i32(5).u32(1).u32(0x7ffffff0u).raw("abc", 3);
  const struct {
    const char* what;
    std::vector<unsigned char> bytes;
  } cases[] = {
      {"wrong id", wrongId},
      {"version 0", withVersion(0)},
      {"version -1", withVersion(-1)},
      {"two stimuli", withCount(2)},
      {"four stimuli", withCount(4)},
      {"huge group count", hugeGroups.bytes()},
      {"huge pair count", hugePairs.bytes()},
      {"huge name length", hugeName.bytes()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Stim s;
    // Values other than the defaults go in first; otherwise a failed read that changed nothing
    // would look like one that restored the defaults.
    s.SetA1(0, 5);
    s.SetAPS(false);
    s.GetListModeEntries().emplace_back("old", Stim::ListModeGroups());
    File f(std::fopen(dir.write("bad.bin", c.bytes).c_str(), "rb"));
    EXPECT_FALSE(s.ReadProperty(f.get()));
    expectModeDefaults(s, 0);
    expectResetSwitches(s);
  }
}

TEST_F(StimulatorFile, EveryTruncationFails) {
  for (int version : {1, 2, 4, 5, 6, 7}) {
    const std::vector<unsigned char> full = zevawriter::stimulatorBlock(sampleBlock(version)).bytes();
    // The cut stops one byte short of the full block, so each prefix lacks something and must be
    // refused, including the empty one.
    for (std::size_t cut = 0; cut < full.size(); ++cut) {
      SCOPED_TRACE(std::to_string(version) + " cut at " + std::to_string(cut));
      Stim s;
      std::vector<unsigned char> head(full.begin(), full.begin() + cut);
      head.push_back(0);  // a stream over memory needs a buffer even for an empty file
      // The stream gets the length cut, not head.size(), so the added zero stays outside it. Since
      // head is declared before f, the stream is closed before the buffer goes away.
      File f(zevatest::memoryStream(head.data(), cut));
      ASSERT_TRUE(f);
      ASSERT_FALSE(s.ReadProperty(f.get()));
      // The sample holds 302 here, so the default shows that values read before the cut were not
      // kept.
      EXPECT_EQ(s.GetA1(2), -2000000);
      EXPECT_TRUE(s.GetListModeEntries().empty());
    }
  }
}

TEST_F(StimulatorFile, CopiesCarryEverySetting) {
  Stim s;
  ASSERT_TRUE(read(s, zevawriter::stimulatorBlock(sampleBlock(7))));
  s.SetListMode(true);
  Stim copy;
  copy = s;
  // 306 is the sixth value of stimulus 2, 300 + 6, and its trigger source below is 20 + 2. The
  // target starts with the defaults, so these can only come from the assignment.
  EXPECT_EQ(copy.GetIPI(2), 306);
  EXPECT_EQ(copy.GetRepeatMode(1), 0);
  EXPECT_EQ(copy.GetTriggerSource(2), 22);
  EXPECT_TRUE(copy.GetListMode());
  EXPECT_TRUE(copy.GetUseAsciiFile());
  EXPECT_EQ(copy.GetAsciiPathFileName(), "C:/stim/list.asc");
  EXPECT_EQ(copy.GetListModeEntries().size(), 2u);
  EXPECT_EQ(copy.GetMode(), 1);
}

}  // namespace
