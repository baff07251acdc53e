// Trigger settings and the older spike detection block made of trigger records.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "BlockBuffer.h"
#include "SettingsBlocks.h"
#include "settings/MMEATriggerProperty.h"
#include "stream/ZEVAStreamFile.h"
#include "stream/ZEVAInfoTrigger.h"

using zevawriter::TriggerSettingsRecord;

namespace {
// Software version words as a data file of that major version stores them.
struct SoftwareVersion {
  // Sets the process-wide version words that the trigger reader consults, with the major number in
  // the upper 16 bits: 3 is stored as 196608. The object must be alive during the read it is meant
  // for.
  explicit SoftwareVersion(long long major) {
    lSoftwareVersionMajor = major << 16;
    lSoftwareVersionMinor = 1;
  }
  // Back to the state without an opened file, so that one test's version does not leak into the
  // next.
  ~SoftwareVersion() { lSoftwareVersionMajor = lSoftwareVersionMinor = 0; }
};

// A record whose values differ from the defaults. The fixed words are, in order, dead time, an
// unnamed one, window start and end, level in tenths, second level, slope, channel, stream ID and
// five unnamed ones. Nearly all differ from each other, so a field read from the wrong slot shows.
TriggerSettingsRecord sample() {
  TriggerSettingsRecord r;
  const std::int32_t fixed[14] = {5, 6, 7, 9, -125, -300, 0, 12, 1, 20, 21, 22, 23, 24};
  for (int i = 0; i < 14; ++i) r.fixed[i] = fixed[i];
  r.digitalTrigger = 1;
  r.digitalValue = 8;
  r.digitalType = 2;
  r.inputBufferID = "anlg0001";
  r.digitalMask = 0x00F0;
  r.parameterTrigger = 1;
  r.unnamed21 = 4;
  r.parameter = "Max";
  r.parameterUnit = "uV";
  r.trialSynchronization = 1;
  return r;
}

// Reads the part after the 8-byte tag into the info object. On success the cursor must stand
// exactly at the end, which catches a field wrongly skipped or wrongly read even when no getter
// shows it. After a failure the cursor is not checked.
bool readTrigger(const zevawriter::ByteWriter& w, unsigned short v, CZEVAInfoTrigger& info) {
  Block b(w);
  char* p = b.body();
  const bool ok = info.m_TriggerProperty.ReadTriggerFormatInfo(&p, b.end(), v);
  if (ok) {
    EXPECT_EQ(p, b.end());
  }
  return ok;
}
}  // namespace

TEST(TriggerSettings, DefaultRecord) {
  CZEVAInfoTrigger info;
  // These defaults matter beyond a fresh object: fields that a short record does not hold keep
  // them, such as the level of -120.
  EXPECT_EQ(info.GetLevel(), -120);
  EXPECT_EQ(info.GetTriggeredStreamId(), 65535);
  EXPECT_EQ(info.GetDeadTime(), 2);
  EXPECT_EQ(info.GetSlope(), 1);
  EXPECT_EQ(info.GetDigitalTriggerMask(), 1);
  EXPECT_EQ(info.IsParameterTrigger(), 0);
  EXPECT_STREQ(info.GetInputBufferID(), "");
}

// Steps 7 (parameter trigger) and 8 (trial synchronization) depend on the header version and
// on the major version of the software that wrote the file.
TEST(TriggerSettings, OptionalFieldsByHeaderVersionAndSoftwareMajor) {
  // The parameter fields need header version 4 and software major 3; trial synchronization needs
  // only header version 6. So version 6 by major 2 has the second without the first, and version 5
  // by major 2 has neither.
  const struct {
    unsigned short v;
    long long major;
    bool parameter, trial;
  } cases[] = {{3, 3, false, false}, {4, 3, true, false}, {5, 2, false, false}, {5, 3, true, false},
               {6, 3, true, true},   {6, 2, false, true}, {7, 4, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "v" << c.v << " major " << c.major);
    SoftwareVersion sw(c.major);
    CZEVAInfoTrigger info;
    // The flag only tells the writer whether to put the parameter fields in. The reader has to
    // reach the same decision from the header version and the software version.
    ASSERT_TRUE(readTrigger(zevawriter::triggerBlock(sample(), c.v, c.parameter), c.v, info));
    EXPECT_EQ(info.GetDeadTime(), 5);
    EXPECT_EQ(info.GetLevel(), -12);  // -125 tenths, toward zero
    EXPECT_EQ(info.GetSlope(), 0);
    EXPECT_EQ(info.GetChannel(), 12);
    EXPECT_EQ(info.GetTriggeredStreamId(), 1);
    EXPECT_EQ(info.m_TriggerProperty.m_iUnnamed14, 24);
    EXPECT_EQ(info.IsDigitalTrigger(), 1);
    EXPECT_EQ(info.GetDigitalTriggerValue(), 8);
    EXPECT_EQ(info.GetDigitalTriggerType(), 2);
    EXPECT_STREQ(info.GetInputBufferID(), "anlg0001");
    EXPECT_EQ(info.GetDigitalTriggerMask(), 0xF0);
    EXPECT_EQ(info.IsParameterTrigger(), c.parameter ? 1 : 0);
    EXPECT_STREQ(info.GetParameter(), c.parameter ? "Max" : "");
    EXPECT_STREQ(info.GetParameterUnit(), c.parameter ? "uV" : "");
    // An absent field leaves -1, which cannot be mistaken for the 4 of the sample or for a stored
    // zero.
    EXPECT_EQ(info.m_TriggerProperty.m_iUnnamed21, c.parameter ? 4 : -1);
    EXPECT_EQ(info.TrialSynchronization(), c.trial ? 1 : 0);
  }
}

TEST(TriggerSettings, RecordImageOfOldVersions) {
  SoftwareVersion sw(1);
  const struct {
    std::int32_t kind;
    const char* buffer;
  } kinds[] = {{0, "elec0001"}, {1, "anlg0001"}, {2, "digi0001"}, {7, ""}};
  for (unsigned short v : {1, 2}) {
    for (const auto& k : kinds) {
      TriggerSettingsRecord r = sample();
      // In these versions the buffer ID follows from this word and not from the record's text: 0,
      // 1 and 2 give the electrode, analog and digital buffer, and 7, which has no buffer, gives
      // an empty ID.
      r.fixed[8] = k.kind;
      CZEVAInfoTrigger info;
      ASSERT_TRUE(readTrigger(zevawriter::triggerBlock(r, v, false), v, info));
      EXPECT_STREQ(info.GetInputBufferID(), k.buffer);
      EXPECT_EQ(info.GetTriggeredStreamId(), k.kind);
      // The sample sets digital fields (mask 0xF0, value 8, type 2), but none of them may arrive.
      // The mask expected here is 65535, not the 1 of a fresh object, so the old layout sets its
      // own value.
      EXPECT_EQ(info.GetDigitalTriggerMask(), 65535);
      EXPECT_EQ(info.GetDigitalTriggerValue(), 0);
      EXPECT_EQ(info.GetDigitalTriggerType(), 1);
      EXPECT_EQ(info.IsDigitalTrigger(), 0);
      EXPECT_EQ(info.GetDeadTime(), 5);
      EXPECT_EQ(info.GetLevel(), -12);
      EXPECT_EQ(info.m_TriggerProperty.m_iUnnamed14, 24);
      EXPECT_EQ(info.IsParameterTrigger(), 0);
      EXPECT_EQ(info.m_TriggerProperty.m_iUnnamed21, -1);
      EXPECT_EQ(info.TrialSynchronization(), 0);
    }
  }
}

TEST(TriggerSettings, ShortAndLongRecordImagesTakeOnlyTheirOwnWords) {
  SoftwareVersion sw(1);
  TriggerSettingsRecord r = sample();
  // An image of 10 bytes holds fields 1 and 2 only; the others keep their defaults.
  zevawriter::ByteWriter w;
  w.id8("PARAMTRG").append(zevawriter::triggerRecord(r, 2, false, 10));
  CZEVAInfoTrigger info;
  ASSERT_TRUE(readTrigger(w, 2, info));
  EXPECT_EQ(info.GetDeadTime(), 5);
  EXPECT_EQ(info.m_TriggerProperty.m_iUnnamed2, 6);
  // The sample holds 7 here and a level of -12, so 1 and -120 prove that the reader stopped at the
  // end of the short image.
  EXPECT_EQ(info.m_TriggerProperty.m_iWindowStart, 1);
  EXPECT_EQ(info.GetLevel(), -120);
  // A longer image is consumed whole.
  zevawriter::ByteWriter l;
  l.id8("PARAMTRG").append(zevawriter::triggerRecord(r, 2, false, 200));
  CZEVAInfoTrigger big;
  // That the extra bytes are skipped is checked inside readTrigger, which requires the cursor to
  // end up at the end of the block.
  ASSERT_TRUE(readTrigger(l, 2, big));
  EXPECT_EQ(big.GetChannel(), 12);
}

TEST(TriggerSettings, BlocksCutShortFail) {
  SoftwareVersion sw(3);
  // One version for each layout: the record image, the fields without options, with the parameter
  // fields, and with trial synchronization as well.
  for (unsigned short v : {2, 3, 4, 6}) {
    SCOPED_TRACE(v);
    ExpectEveryCutFails(zevawriter::triggerBlock(sample(), v, true), 8, [v](char* b, char* e) {
      CMMEATriggerProperty t;
      char* p = b + 8;
      return t.ReadTriggerFormatInfo(&p, e, v);
    });
  }
}

TEST(TriggerSettings, PublicFormNeedsAnOpenedFile) {
  Block b(zevawriter::triggerBlock(sample(), 6, true));
  lSoftwareVersionMajor = lSoftwareVersionMinor = 0;
  char* p = b.body();
  CMMEATriggerProperty t;
  // The form without an end pointer insists that one version word is nonzero. The pattern is the
  // text of that condition with its bars escaped for the regular expression. The statement runs in
  // a child process, so p and t are unchanged here afterwards.
  EXPECT_DEATH(t.ReadTriggerFormatInfo(&p, 6), "lSoftwareVersionMajor != 0 \\|\\| lSoftwareVersionMinor != 0");
  SoftwareVersion sw(3);
  p = b.body();
  EXPECT_TRUE(t.ReadTriggerFormatInfo(&p, 6));
  EXPECT_EQ(p, b.end());
  EXPECT_EQ(t.GetParameter(), "Max");
}

// The stream's own settings come from an opened file, whose version words may both be 0.
TEST(TriggerSettings, BoundedFormAcceptsVersionWordsOfZero) {
  lSoftwareVersionMajor = lSoftwareVersionMinor = 0;
  CZEVAInfoTrigger info;
  // A major version of 0 is below 3, so the block is written without parameter fields although
  // header version 6 would allow them.
  EXPECT_TRUE(readTrigger(zevawriter::triggerBlock(sample(), 6, false), 6, info));
  EXPECT_EQ(info.IsParameterTrigger(), 0);
}

namespace {
// Holds the outputs of the older spike reader. The list contains raw pointers that the reader
// creates and the holder must delete, also after a read that failed halfway.
struct OldSpike {
  std::vector<CMMEATriggerProperty*> list;
  unsigned int first = 0, second = 0, third = 0;
  ~OldSpike() {
    for (auto* t : list) delete t;
  }
  bool read(const zevawriter::ByteWriter& w, unsigned short v) {
    Block b(w);
    char* p = b.body();
    return CMMEATriggerProperty::ReadSpikeFormatInfoInBlock(&p, b.end(), v, &list, &first, &second, &third);
  }
};
// Only the first record carries times, because version 3 derives all three values from that one;
// the channels 3 and 7 show the order of the list.
std::vector<TriggerSettingsRecord> twoRecords() {
  std::vector<TriggerSettingsRecord> r(2);
  r[0].fixed[0] = 2;  // dead time
  r[0].fixed[2] = 1;  // window start
  r[0].fixed[3] = 3;  // window end
  r[0].fixed[7] = 3;
  r[1].fixed[7] = 7;
  return r;
}
}  // namespace

TEST(OlderSpikeBlock, TimesByVersion) {
  SoftwareVersion sw(3);
  // Version 4 takes the stored values as they are. Version 3 ignores them and multiplies by
  // 1000000: 2, 1 and 3 - 1 become 2000000, 1000000 and 2000000. Versions 1 and 2 replace a second
  // value above 100000000 by 1000000, and exactly 100000000 still passes.
  const struct {
    unsigned short v;
    unsigned int first, second, third;
    unsigned int wantFirst, wantSecond, wantThird;
  } cases[] = {
      {4, 1000000000u, 1000000000u, 2000000000u, 1000000000u, 1000000000u, 2000000000u},
      {3, 9, 9, 9, 2000000u, 1000000u, 2000000u},  // from the first record: 2, 1, 3 - 1
      {2, 5, 100000001u, 6, 5, 1000000u, 6},
      {2, 5, 100000000u, 6, 5, 100000000u, 6},
      {1, 5, 200000000u, 6, 5, 1000000u, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.v);
    OldSpike o;
    ASSERT_TRUE(o.read(zevawriter::oldSpikeBlock(twoRecords(), c.first, c.second, c.third, c.v, true), c.v));
    ASSERT_EQ(o.list.size(), 2u);
    EXPECT_EQ(o.list[0]->GetChannel(), 3);
    EXPECT_EQ(o.list[1]->GetChannel(), 7);
    EXPECT_EQ(o.first, c.wantFirst);
    EXPECT_EQ(o.second, c.wantSecond);
    EXPECT_EQ(o.third, c.wantThird);
  }
}

TEST(OlderSpikeBlock, VersionZeroReadsNothingAndTheListIsReplaced) {
  OldSpike o;
  // Above the limit of 100000000, so the cap must act although no byte is read.
  o.second = 300000000u;
  Block b(zevawriter::oldSpikeBlock({}, 0, 0, 0, 0, false));
  char* p = b.body();
  EXPECT_TRUE(CMMEATriggerProperty::ReadSpikeFormatInfoInBlock(&p, b.end(), 0, &o.list, &o.first, &o.second, &o.third));
  EXPECT_EQ(p, b.body());
  EXPECT_EQ(o.second, 1000000u);  // version 0 still caps the second value

  SoftwareVersion sw(3);
  o.list.push_back(new CMMEATriggerProperty);  // an earlier record, deleted by the read (leak check)
  ASSERT_TRUE(o.read(zevawriter::oldSpikeBlock(twoRecords(), 1, 2, 3, 5, true), 5));
  // Two and not three: the read replaces the list instead of appending to it.
  EXPECT_EQ(o.list.size(), 2u);
}

TEST(OlderSpikeBlock, CountAboveTheLimitAndCutBlocksFail) {
  SoftwareVersion sw(3);
  // One more than the 128 records a block may hold. The failed read must leave the list empty, and
  // the block of exactly 128 below shows that the limit itself is allowed.
  std::vector<TriggerSettingsRecord> many(129);
  OldSpike o;
  EXPECT_FALSE(o.read(zevawriter::oldSpikeBlock(many, 1, 2, 3, 2, false), 2));
  EXPECT_TRUE(o.list.empty());
  OldSpike ok128;
  EXPECT_TRUE(ok128.read(zevawriter::oldSpikeBlock(std::vector<TriggerSettingsRecord>(128), 1, 2, 3, 2, false), 2));
  EXPECT_EQ(ok128.list.size(), 128u);

  for (unsigned short v : {2, 3, 4}) {
    SCOPED_TRACE(v);
    ExpectEveryCutFails(zevawriter::oldSpikeBlock(twoRecords(), 1, 2, 3, v, true), 8, [v](char* b, char* e) {
      // A fresh holder for each cut frees the records that were read before the block ended.
      OldSpike s;
      char* p = b + 8;
      return CMMEATriggerProperty::ReadSpikeFormatInfoInBlock(&p, e, v, &s.list, &s.first, &s.second, &s.third);
    });
  }
}

TEST(OlderSpikeBlock, LengthArgumentBoundsThePublicForm) {
  SoftwareVersion sw(3);
  const auto w = zevawriter::oldSpikeBlock(twoRecords(), 1, 2, 3, 4, true);
  Block b(w);
  OldSpike o;
  char* p = b.body();
  // The length counts from the cursor, which already stands behind the 8-byte tag.
  const unsigned int n = static_cast<unsigned int>(w.size() - 8);
  EXPECT_TRUE(CMMEATriggerProperty::ReadSpikeFormatInfo(&p, n, 4, &o.list, &o.first, &o.second, &o.third));
  p = b.body();
  EXPECT_FALSE(CMMEATriggerProperty::ReadSpikeFormatInfo(&p, n - 1, 4, &o.list, &o.first, &o.second, &o.third));
  p = b.body();
  // A length of zero means no bytes at all, not an unlimited read.
  EXPECT_FALSE(CMMEATriggerProperty::ReadSpikeFormatInfo(&p, 0, 4, &o.list, &o.first, &o.second, &o.third));
}

TEST(TriggerSettings, AssignmentCopiesAllFields) {
  SoftwareVersion sw(3);
  CZEVAInfoTrigger a;
  ASSERT_TRUE(readTrigger(zevawriter::triggerBlock(sample(), 6, true), 6, a));
  CMMEATriggerProperty b;
  // The target starts with defaults, so a member left out of the assignment would show its
  // default, for instance a mask of 1 in place of 0xF0. A new member needs its own check below.
  b = a.m_TriggerProperty;
  const CMMEATriggerProperty& s = a.m_TriggerProperty;
  EXPECT_EQ(b.m_iUnnamed2, s.m_iUnnamed2);
  EXPECT_EQ(b.m_iLevel2, s.m_iLevel2);
  EXPECT_EQ(b.m_iUnnamed10, 20);
  EXPECT_EQ(b.m_iUnnamed11, 21);
  EXPECT_EQ(b.m_iUnnamed12, 22);
  EXPECT_EQ(b.m_iUnnamed13, 23);
  EXPECT_EQ(b.m_iWindowEnd, 9);
  EXPECT_TRUE(b.m_bDigitalTrigger);
  EXPECT_EQ(b.m_iDigitalTriggerMask, 0xF0);
  EXPECT_TRUE(b.m_bParameterTrigger);
  EXPECT_EQ(b.m_iUnnamed21, 4);
  EXPECT_TRUE(b.m_bTrialSynchronization);
  EXPECT_EQ(b.m_strParameterUnit, "uV");
  EXPECT_EQ(b.m_strInputBufferID, "anlg0001");
}
