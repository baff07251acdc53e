// Stream and channel headers: every file-version/channel-version layout, the derived chunk
// and buffer ids of old files, the format record, the getters, and writing and cloning.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "CoreFixtures.h"
#include "stream/ZEVAChannel.h"
#include "stream/ZEVAStream.h"
#include "stream/ZEVAStreamFile.h"

using namespace corefix;

namespace {

// Reads one stream header from bytes with a stream that has no owning file (newest layout).
int readAlone(CZEVAStream& s, const zevatest::TempDir& dir, const zw::Bytes& bytes) {
  // ReadHdr takes a FILE*, so the bytes go through a real file. That also gives the shortened
  // inputs a true end of file to run into. Calls that share a TempDir write to the same file name,
  // so tests can call this in a loop.
  std::string path = dir.write("stream.bin", bytes);
  FILE* f = std::fopen(path.c_str(), "rb");
  int r = s.ReadHdr(f);
  std::fclose(f);
  return r;
}

// Checks how ids are rebuilt for files of versions 0, 3 and 4. The buffer id comes from the type
// and name, the chunk id from the stream number and type. Streams are added in table order, so the
// table index is also the stream index.
TEST(StreamIDs, OldFilesDeriveBufferAndChunkIDs) {
  struct Case {
    const char* type;
    const char* name;
    std::int16_t number;
    const char* bufferID;
    const char* chunkID;
  };
  // A number at the end of the name becomes four hex digits: "Average 12" gives mean000c, and
  // "Analyzer", with no number, gives para0000. The raw data names give 0001 regardless, even
  // "Digital Raw Data 7". The chunk id is the stream number as five hex digits plus a suffix: 0x1a
  // gives 0001aspk, and -1 is taken as 16 bits, giving 0ffff. Upper-case TRIGGER still matches. An
  // unknown raw name leaves the buffer id empty, and spkparam gets no suffix.
  const Case cases[] = {
      {"analog", "Electrode Raw Data", 1, "elec0001", "00001raw"},
      {"analog", "Analog Raw Data", 2, "anlg0001", "00002raw"},
      {"digital", "Digital Raw Data 7", 3, "digi0001", "00003raw"},
      {"trigger", "Trigger 2", 5, "trig0002", "00005trg"},
      {"spikes", "Spikes 3", 0x1a, "spks0003", "0001aspk"},
      {"average", "Average 12", 7, "mean000c", "00007evp"},
      {"params", "Analyzer", 4, "para0000", "00004par"},
      {"filter", "Filter 1", 6, "filt0001", "00006flt"},
      {"chat", "Channel Tool 10", 8, "chtl000a", "00008cht"},
      {"TRIGGER", "Trigger 1", -1, "trig0001", "0fffftrg"},
      {"analog", "Something else", 9, "", "00009raw"},
      {"spkparam", "Spike Parameters 1", 10, "", "0000a"},
  };
  for (int version : {0, 3, 4}) {
    zevatest::TempDir dir;
    zw::Recording r;
    r.header.version = static_cast<std::int16_t>(version);
    // The buffer id passed here must not show up in the results. If it did, the reader would be
    // using it instead of deriving one.
    for (const Case& c : cases) r.addStream(stream(c.type, c.name, c.number, "ignored", 1));
    CZEVAStreamFile f;
    ASSERT_EQ(openBytes(f, dir, r.build()), 0) << "version " << version;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      SCOPED_TRACE(std::string("version ") + std::to_string(version) + " " + cases[i].name);
      CZEVAStream* s = f.GetStream(static_cast<long>(i));
      ASSERT_NE(s, nullptr);
      EXPECT_STREQ(s->GetBufferID(), cases[i].bufferID);
      EXPECT_STREQ(s->m_szChunkID, cases[i].chunkID);
    }
  }
}

// From version 5 the chunk id is the buffer id itself. "Trg1" is shorter than eight characters and
// fits no derived pattern, so a match shows that it was taken over unchanged.
TEST(StreamIDs, NewFilesUseTheBufferID) {
  zevatest::TempDir dir;
  zw::Recording r = twoStreams(5);
  r.streams[1].bufferId = "Trg1";
  CZEVAStreamFile f;
  ASSERT_EQ(openBytes(f, dir, r.build()), 0);
  EXPECT_STREQ(f.GetStream(0)->m_szChunkID, "elec0001");
  EXPECT_STREQ(f.GetStream(1)->m_szChunkID, "Trg1");
  EXPECT_EQ(f.GetStreamIndexForStreamID("Trg1"), 1);
  EXPECT_EQ(f.GetStreamIndexForStreamID("elec0001xyz"), 0);  // the first 8 characters count
  EXPECT_EQ(f.GetStreamIndexForStreamID("ELEC0001"), -1);    // exact comparison
  // A seven-character prefix of a stored id does not match. Extra characters are ignored only
  // beyond the eighth.
  EXPECT_EQ(f.GetStreamIndexForStreamID("elec000"), -1);
}

// Starts each case from a valid two-channel header and damages it in one way. The results tell the
// failures apart: 5 means a buffer id longer than eight characters, 2 a wrong id, a cut or an
// unacceptable size, 0 success.
TEST(StreamHeader, ReadResults) {
  zevatest::TempDir dir;
  zw::Stream base = stream("analog", "Electrode Raw Data", 1, "elec0001", 2);
  struct Case {
    const char* what;
    int expected;
    // Receives both the description and its encoded bytes. A case either patches the bytes
    // directly or changes the description and encodes again. Changing the description alone has no
    // effect, because only the bytes are read.
    void (*edit)(zw::Stream&, zw::Bytes&);
  };
  const Case cases[] = {
      {"plain", 0, [](zw::Stream&, zw::Bytes&) {}},
      {"buffer id of 8", 0,
       [](zw::Stream& s, zw::Bytes& b) {
         // Eight characters fill the id without exceeding it, so this is the longest accepted
         // length. The next case adds one character and fails.
         s.bufferId = "abcdefgh";
         b = zw::encodeStreamHeader(s, 11);
       }},
      {"buffer id of 9", 5,
       [](zw::Stream& s, zw::Bytes& b) {
         s.bufferId = "abcdefghi";
         b = zw::encodeStreamHeader(s, 11);
       }},
      {"buffer id of 12, unterminated", 5,
       [](zw::Stream& s, zw::Bytes& b) {
         s.bufferId = "abcdefghijkl";
         b = zw::encodeStreamHeader(s, 11);
       }},
      {"lower-case ids", 0,
       [](zw::Stream&, zw::Bytes& b) {
         std::memcpy(&b[0], "strmhdr ", 8);
         // The format chunk stands last: a 16-byte id and size header, then the 32-byte record.
         // With no private block its id therefore starts 48 bytes before the end. Mixed case is
         // accepted here, unlike in the magic at the start of a data file.
         std::memcpy(&b[b.size() - 32 - 16], "StrmFmt ", 8);
       }},
      {"wrong STRMHDR id", 2, [](zw::Stream&, zw::Bytes& b) { std::memcpy(&b[0], "STRMHDX ", 8); }},
      {"wrong STRMFMT id", 2, [](zw::Stream&, zw::Bytes& b) { std::memcpy(&b[b.size() - 48], "STRMFXT ", 8); }},
      {"cut in the record", 2, [](zw::Stream&, zw::Bytes& b) { b.resize(500); }},
      {"cut in a channel", 2, [](zw::Stream&, zw::Bytes& b) { b.resize(16 + 804 + 1104 + 500); }},
      {"cut in the format record", 2, [](zw::Stream&, zw::Bytes& b) { b.resize(b.size() - 10); }},
      {"channel count beyond the file", 2,
       [](zw::Stream& s, zw::Bytes& b) {
         // The count promises far more channels than there are bytes, so the reader has to notice
         // the end of the file and return 2 instead of relying on the count.
         s.channelCount = 0xFFFFFFFFu;
         b = zw::encodeStreamHeader(s, 11);
       }},
      {"format size 10000", 2,
       [](zw::Stream& s, zw::Bytes& b) {
         // The declared size alone triggers the rejection. The limit lies just below: the file
         // tests accept a format chunk of 9999 bytes.
         s.strmFmtSize = 10000;
         b = zw::encodeStreamHeader(s, 11);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Works on a copy, since edits change the description and base has to stay valid for the
    // following cases.
    zw::Stream s = base;
    zw::Bytes b = zw::encodeStreamHeader(s, 11);
    c.edit(s, b);
    CZEVAStream st(nullptr);
    EXPECT_EQ(readAlone(st, dir, b), c.expected);
  }
}

// The record claims three channels but no channel headers follow it. Reading still succeeds, and
// GetChannelCount reports the channels actually loaded, which is 0, not the stored count.
TEST(StreamHeader, DeclaredChannelsWithoutChannelHeaders) {
  zevatest::TempDir dir;
  zw::Stream s = stream("analog", "x", 1, "elec0001", 0);
  s.channelCount = 3;
  CZEVAStream st(nullptr);
  ASSERT_EQ(readAlone(st, dir, zw::encodeStreamHeader(s, 11)), 0);
  EXPECT_EQ(st.GetChannelCount(), 0);
  EXPECT_EQ(st.GetChannel(0), nullptr);
}

// A version 0 format record is upgraded in memory: the version reads as 1, and the second units
// value, which that version lacks, is copied from the first. The private block has to survive in
// both versions, so both are tried with and without one.
TEST(StreamHeader, FormatRecordVersionsAndPrivateBlock) {
  struct Case {
    std::int16_t version;
    std::size_t privateLen;
  };
  for (const Case& c : {Case{0, 0}, Case{0, 17}, Case{1, 0}, Case{1, 17}}) {
    SCOPED_TRACE("format version " + std::to_string(c.version) + " block " + std::to_string(c.privateLen));
    zevatest::TempDir dir;
    zw::Stream s = stream("filter", "Filter 1", 3, "filt0001", 1);
    s.formatVersion = c.version;
    s.unitsPerAD = 0.25;
    s.unitsPerAD2 = 0.75;
    s.privateBlock = pattern(c.privateLen, 9);
    CZEVAStream st(nullptr);
    ASSERT_EQ(readAlone(st, dir, zw::encodeStreamHeader(s, 11)), 0);
    EXPECT_EQ(st.GetFormatVersion(), 1);
    // The size covers the fixed 32 bytes plus the private block, so 17 private bytes give 49.
    EXPECT_EQ(st.m_qwStrmFmtSize, 32 + c.privateLen);
    EXPECT_EQ(st.GetUnitsPerAD(), 0.25);
    // The stored second value is 0.75 in both versions. Getting 0.25 for version 0 shows that it
    // was replaced and not read.
    EXPECT_EQ(st.Get_pStrmFmt()->dUnitsPerAD2, c.version == 0 ? 0.25 : 0.75);
    // Starts from a non-null dummy so that the null check below proves that the getter itself
    // clears the pointer when there is no private block.
    char* data = reinterpret_cast<char*>(1);
    ASSERT_EQ(st.GetStreamFormatPrivate(&data), static_cast<long>(c.privateLen));
    if (c.privateLen) {
      ASSERT_NE(data, nullptr);
      EXPECT_EQ(0, std::memcmp(data, s.privateBlock.data(), c.privateLen));
    } else {
      EXPECT_EQ(data, nullptr);
    }
  }
}

TEST(StreamHeader, Getters) {
  zevatest::TempDir dir;
  zw::Stream s = stream("spikes", "Spikes 1", -3, "spks0001", 2);
  s.headerVersion = 8;
  s.comment = "a comment";
  // The odd 999 shows that GetSampleRate drops the fraction: 25000999 / 1000 gives 25000, not
  // 25001.
  s.millisamplesPerSecond = 25000999;
  // A byte above 127, to pin down sign extension: GetUnitSign returns -75, not 181.
  s.unitSign = static_cast<char>(0xB5);
  s.adBits = 12;
  // The largest 16-bit value has to come back as 65535. Reading it through a signed type would
  // give -1. The segment length below is the opposite case: it is signed and keeps its -2.
  s.adZero = 65535;
  s.bytesPerChannel = 2;
  s.samplesPerSegment = -2;
  s.segmentCount = 7;
  CZEVAStream st(nullptr);
  // Before a header is read the getters answer with defaults: -1 for the header version, a null
  // data type and zeros for the numbers. Callers can query an unread stream without checking
  // first.
  EXPECT_EQ(st.GetHeaderVersion(), -1);
  EXPECT_EQ(st.GetDataType(), nullptr);
  EXPECT_EQ(st.GetID(), 0);
  EXPECT_EQ(st.GetChannelCount(), 0);
  EXPECT_EQ(st.GetADZero(), 0);
  EXPECT_EQ(st.GetUnitsPerAD(), 0.0);
  ASSERT_EQ(readAlone(st, dir, zw::encodeStreamHeader(s, 11)), 0);
  EXPECT_EQ(st.GetHeaderVersion(), 8);
  EXPECT_STREQ(st.GetDataType(), "spikes");
  EXPECT_STREQ(st.GetName(), "Spikes 1");
  EXPECT_STREQ(st.GetComment(), "a comment");
  EXPECT_EQ(st.GetID(), -3);
  EXPECT_EQ(st.GetMilliSamplesPerSecond(), 25000999);
  EXPECT_EQ(st.GetSampleRate(), 25000);
  EXPECT_EQ(st.GetUnitSign(), static_cast<int>(static_cast<signed char>(0xB5)));
  EXPECT_EQ(st.GetADBits(), 12);
  EXPECT_EQ(st.GetADZero(), 65535);
  EXPECT_EQ(st.GetBytesPerChannel(), 2);
  EXPECT_EQ(st.GetDefaultSamplesPerSegment(), -2);
  EXPECT_EQ(st.GetDefaultSegmentCount(), 7);
  EXPECT_FALSE(st.HasContinuousData());  // no owning file
}

// HasRawData compares the whole type name, case included. "analogue" rules out a prefix match and
// "ANALOG" a case-insensitive one, so it is stricter than the derivation of old ids, which accepts
// "TRIGGER".
TEST(StreamHeader, RawDataTypes) {
  struct Case {
    const char* type;
    bool raw;
  };
  const Case cases[] = {{"analog", true},    {"digital", true},   {"filter", true},    {"chat", true},
                        {"params", false},   {"trigger", false},  {"spikes", false},   {"average", false},
                        {"spkparam", false}, {"bstparam", false}, {"analogue", false}, {"ANALOG", false}};
  zevatest::TempDir dir;
  for (const Case& c : cases) {
    CZEVAStream st(nullptr);
    ASSERT_EQ(readAlone(st, dir, zw::encodeStreamHeader(stream(c.type, "s", 1, "b", 1), 11)), 0);
    EXPECT_EQ(st.HasRawData(), c.raw) << c.type;
  }
}

TEST(StreamHeader, ContinuousDataFollowsTheFileRecordingMode) {
  zevatest::TempDir dir;
  zw::Recording r = twoStreams(11);
  CZEVAStreamFile f;
  ASSERT_EQ(openBytes(f, dir, r.build()), 0);
  EXPECT_TRUE(f.GetStream(0)->HasContinuousData());
  r.header.recordingMode = 1;
  // Mode 1 needs a start trigger that names an existing stream. Without one the file falls back to
  // mode 0 on opening, and the stream would count as continuous again.
  r.header.startTriggerBufferId = "trig0002";
  ASSERT_EQ(openBytes(f, dir, r.build(), "trig.zev"), 0);
  EXPECT_FALSE(f.GetStream(0)->HasContinuousData());
  // Compares pointers: the stream hands out the header of its file, not a copy.
  EXPECT_EQ(f.GetStream(0)->GetZEVHDR(), f.GetZEVHDR());
}

// ---- channels ----

zw::Channel probeChannel(std::uint16_t version) {
  // Gives the fields recognisable values that differ from their defaults, so a field read from the
  // wrong place or left out shows up. The plain and decorated names differ to reveal which of them
  // a getter chose.
  zw::Channel c = channel(10, 3, "plain");
  c.headerVersion = version;
  c.decoratedName = "decorated";
  c.comment = "channel comment";
  c.groupId = 4;
  c.gain = 1100;
  c.posX = 250;
  c.posY = -20;
  c.diameter = 30;
  c.displayExtentY = 11;
  c.lowF = 1;
  c.highF = 3000;
  c.references = {{7, 8}};
  return c;
}

// Which fields are read depends on both versions. Below file version 6 the extra fields are
// ignored whatever the channel version says. From 6 on, the channel version decides: 0 adds the
// group id, 1 the gain and decorated name, 2 the geometry. Channel version 3 reads like 2.
TEST(Channels, EveryFileAndChannelVersionLayout) {
  struct Case {
    int fileVersion;
    std::uint16_t channelVersion;
    bool groupAndGain, decorated, geometry;
  };
  const Case cases[] = {
      {0, 2, false, false, false}, {3, 1, false, false, false}, {5, 2, false, false, false}, {6, 0, true, false, false},
      {6, 1, true, true, false},   {6, 2, true, true, true},    {7, 1, true, true, false},   {9, 0, true, false, false},
      {11, 2, true, true, true},   {11, 3, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("file version " + std::to_string(c.fileVersion) + " channel version " +
                 std::to_string(c.channelVersion));
    zevatest::TempDir dir;
    zw::Recording r;
    r.header.version = static_cast<std::int16_t>(c.fileVersion);
    zw::Stream s = stream("spikes", "Spikes 1", 1, "spks0001", 0);
    s.channels.push_back(probeChannel(c.channelVersion));
    // The second channel has two references where the first has one. A wrong length for the first
    // would shift the start of this one.
    zw::Channel second = probeChannel(c.channelVersion);
    second.hwid = 9;
    second.name = "second";
    second.decoratedName = "second decorated";
    second.references = {{1, 2}, {3, 4}};
    s.channels.push_back(second);
    r.addStream(s);
    CZEVAStreamFile f;
    ASSERT_EQ(openBytes(f, dir, r.build()), 0);
    CZEVAStream* st = f.GetStream(0);
    ASSERT_EQ(st->GetChannelCount(), 2);
    CZEVAChannel* ch = st->GetChannel(0);
    ASSERT_NE(ch, nullptr);
    EXPECT_EQ(ch->GetHeaderVersion(), c.channelVersion);
    EXPECT_EQ(ch->GetID(), 10);
    EXPECT_EQ(ch->GetHWID(), 3);
    EXPECT_STREQ(ch->GetComment(), "channel comment");
    EXPECT_EQ(ch->GetGroupID(), c.groupAndGain ? 4 : 0);
    // The gain follows the decorated flag, because a version 0 channel gives a group id but still
    // answers -1 for its gain.
    EXPECT_EQ(ch->GetGain(), c.decorated ? 1100 : -1);
    EXPECT_STREQ(ch->GetName(), c.decorated ? "decorated" : "plain");
    EXPECT_STREQ(ch->GetDecoratedName(), c.decorated ? "decorated" : "plain");
    EXPECT_EQ(ch->GetPosX(), c.geometry ? 250 : 0);
    EXPECT_EQ(ch->GetPosY(), c.geometry ? -20 : 0);
    EXPECT_EQ(ch->GetDiameter(), c.geometry ? 30 : 0);
    EXPECT_EQ(ch->GetDisplayExtendY(), c.geometry ? 11 : 0);
    EXPECT_EQ(ch->GetHighF(), c.geometry ? 3000 : 0);
    EXPECT_EQ(ch->GetReferenceCount(), 1);
    EXPECT_EQ(ch->GetRefBufferID(0), 7);
    EXPECT_EQ(ch->GetRefChannelID(0), 8);
    // Reference indexes outside the stored range, on either side, give -1.
    EXPECT_EQ(ch->GetRefBufferID(1), -1);
    EXPECT_EQ(ch->GetRefChannelID(-1), -1);
    // The second channel is found right after the first one's stored bytes and references.
    CZEVAChannel* ch2 = st->GetChannel(1);
    ASSERT_NE(ch2, nullptr);
    EXPECT_EQ(ch2->GetHWID(), 9);
    EXPECT_STREQ(ch2->GetName(), c.decorated ? "second decorated" : "second");
    EXPECT_EQ(ch2->GetRefChannelID(1), 4);
    EXPECT_EQ(st->GetChannelHWID(9), ch2);
    // The hardware ids are 3 and 9. The value 4 occurs only as group id and reference, so finding
    // a channel would mean that the wrong field was compared.
    EXPECT_EQ(st->GetChannelHWID(4), nullptr);
  }
}

// The stored ids count up from 10, so an id starting at 0 shows renumbering. Through version 6,
// analog and filter channels are numbered by slot, while spikes and average keep their ids. In
// versions 7 and 8 only the first digital channel becomes 0, so two channels give 0 and 11. From
// version 9 the stored id stands.
TEST(Channels, OldFilesNumberChannelsBySlot) {
  struct Case {
    int fileVersion;
    const char* type;
    std::size_t channels;
    long firstID, lastID;
  };
  const Case cases[] = {
      {6, "analog", 3, 0, 2},    {3, "filter", 3, 0, 2},    {6, "spikes", 3, 10, 12},
      {6, "average", 2, 10, 11}, {7, "analog", 3, 10, 12},  {7, "digital", 1, 0, 0},
      {8, "digital", 1, 0, 0},   {9, "digital", 1, 10, 10}, {7, "digital", 2, 0, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " in version " + std::to_string(c.fileVersion));
    zevatest::TempDir dir;
    zw::Recording r;
    r.header.version = static_cast<std::int16_t>(c.fileVersion);
    r.addStream(stream(c.type, "Digital Raw Data", 1, "digi0001", c.channels));
    CZEVAStreamFile f;
    ASSERT_EQ(openBytes(f, dir, r.build()), 0);
    CZEVAStream* st = f.GetStream(0);
    EXPECT_EQ(st->GetChannel(0)->GetID(), c.firstID);
    EXPECT_EQ(st->GetChannel(static_cast<short>(c.channels - 1))->GetID(), c.lastID);
  }
}

TEST(Channels, NameGettersShareOneBufferAndHandleMissingHeaders) {
  zevatest::TempDir dir;
  CZEVAStreamFile f;
  ASSERT_EQ(openBytes(f, dir, twoStreams(11).build()), 0);
  CZEVAStream* st = f.GetStream(0);
  const char* first = st->GetChannel(0)->GetName();
  const char* second = st->GetChannel(1)->GetName();
  // Both calls return the same buffer, so the second overwrites the text of the first and first
  // now reads "ch1". Callers have to copy a name before asking for another.
  EXPECT_EQ(first, second);
  EXPECT_STREQ(first, "ch1");
  EXPECT_STREQ(st->GetChannelName(2), "ch2");
  EXPECT_STREQ(st->GetChannelName(3), "");
  EXPECT_EQ(st->GetChannel(-1), nullptr);

  // A channel that has read no header: ids, group and gain answer -1, version and reference count
  // 0, and texts are empty strings, not null.
  CZEVAChannel empty;
  EXPECT_EQ(empty.GetHeaderVersion(), 0);
  EXPECT_EQ(empty.GetID(), -1);
  EXPECT_EQ(empty.GetHWID(), -1);
  EXPECT_EQ(empty.GetGroupID(), -1);
  EXPECT_EQ(empty.GetGain(), -1);
  EXPECT_EQ(empty.GetReferenceCount(), 0);
  EXPECT_EQ(empty.GetRefBufferID(0), -1);
  EXPECT_STREQ(empty.GetName(), "");
  EXPECT_STREQ(empty.GetComment(), "");
}

// Relative positions are whole percentages of the largest position in the stream, with fractions
// dropped: 250 of 1000 gives 25, and 10 of 30 gives 33. Indexes outside the stream give -1.
TEST(Channels, RelativePositions) {
  zevatest::TempDir dir;
  zw::Recording r;
  zw::Stream s = stream("analog", "Electrode Raw Data", 1, "elec0001", 3);
  s.channels[0].posX = 250;
  s.channels[0].posY = 10;
  s.channels[1].posX = 1000;
  s.channels[1].posY = 30;
  s.channels[2].posX = -5;
  r.addStream(s);
  // These channels keep position 0, which makes the largest position 0 as well. Scaling by it has
  // to avoid a division by zero.
  zw::Stream flat = stream("analog", "Analog Raw Data", 2, "anlg0001", 2);
  r.addStream(flat);
  CZEVAStreamFile f;
  ASSERT_EQ(openBytes(f, dir, r.build()), 0);
  CZEVAStream* st = f.GetStream(0);
  int maxX = -1, maxY = -1;
  st->GetMaxChannelPos(maxX, maxY);
  EXPECT_EQ(maxX, 1000);
  EXPECT_EQ(maxY, 30);
  EXPECT_EQ(st->GetRelativeChannelPosX(0), 25);
  EXPECT_EQ(st->GetRelativeChannelPosY(0), 33);
  EXPECT_EQ(st->GetRelativeChannelPosX(1), 100);
  EXPECT_EQ(st->GetRelativeChannelPosX(3), -1);
  EXPECT_EQ(st->GetRelativeChannelPosY(-1), -1);
  // All positions 0: the largest position is 0 and every relative position is 0.
  EXPECT_EQ(f.GetStream(1)->GetRelativeChannelPosX(1), 0);
}

// ---- writing and cloning ----

TEST(StreamOutput, CloneWritesTheNewestLayoutAndReadsBack) {
  zevatest::TempDir dir;
  zw::Recording r;
  // The source is deliberately old: file version 7 with channels of versions 1 and 0 and a version
  // 0 format record. Writing therefore has to upgrade each of these parts.
  r.header.version = 7;
  zw::Stream s = stream("trigger", "Trigger 1", 4, "trig0001", 0);
  s.channels.push_back(probeChannel(1));
  s.channels.push_back(probeChannel(0));
  s.formatVersion = 0;
  s.privateBlock = pattern(21);
  r.addStream(s);
  CZEVAStreamFile f;
  ASSERT_EQ(openBytes(f, dir, r.build()), 0);
  CZEVAStream* original = f.GetStream(0);

  // The copy already carries version 2 and the full 1104-byte record, plus 8 bytes for its one
  // reference. The caller owns it and deletes it.
  CZEVAChannel* channelCopy = original->GetChannel(0)->Clone();
  EXPECT_EQ(channelCopy->GetHeaderVersion(), 2);
  EXPECT_EQ(channelCopy->GetHdrSize(), 1104 + 8);
  delete channelCopy;

  // Written without cloning, a channel still says that it stores the whole record.
  {
    const std::string one = dir.file("channel.bin");
    FILE* out = std::fopen(one.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    original->GetChannel(1)->WriteHdr(out);
    std::fclose(out);
    const zw::Bytes bytes = zevatest::readFile(one);
    ASSERT_EQ(bytes.size(), 1104u + 8);
    // Only the written bytes say version 2. The channel in memory keeps its version 0, as the next
    // check shows, so writing has no side effect on it.
    EXPECT_EQ(bytes[0], 2);
    EXPECT_EQ(original->GetChannel(1)->GetHeaderVersion(), 0);
  }

  CZEVAStream* copy = original->Clone(nullptr);
  const std::string path = dir.file("written.bin");
  FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(copy->WriteHdr(out), 0);
  std::fclose(out);
  delete copy;

  const zw::Bytes written = zevatest::readFile(path);
  // Adds up to 3113 bytes: a 16-byte chunk header, the 804-byte record, two channels of 1112,
  // another chunk header, the 32-byte format record and 21 private bytes. The odd private length
  // shows that no padding is added.
  ASSERT_EQ(written.size(), 16u + 804 + 2 * (1104 + 8) + 16 + 32 + 21);
  std::uint64_t hdrSize = 0, fmtSize = 0;
  // Each size follows an 8-byte id. The format chunk starts at 16 + 804 + 2224 = 3044, so its size
  // is at 3052. Both sizes leave out their own 16-byte header, giving 3028 and 53.
  std::memcpy(&hdrSize, &written[8], 8);
  std::memcpy(&fmtSize, &written[16 + 804 + 2 * 1112 + 8], 8);
  EXPECT_EQ(hdrSize, 804u + 2 * 1112);
  EXPECT_EQ(fmtSize, 32u + 21);

  CZEVAStream back(nullptr);
  ASSERT_EQ(readAlone(back, dir, written), 0);
  EXPECT_STREQ(back.GetName(), "Trigger 1");
  EXPECT_STREQ(back.GetBufferID(), "trig0001");
  EXPECT_EQ(back.GetFormatVersion(), 1);
  ASSERT_EQ(back.GetChannelCount(), 2);
  EXPECT_EQ(back.GetChannel(0)->GetHeaderVersion(), 2);
  EXPECT_STREQ(back.GetChannel(0)->GetName(), "decorated");
  EXPECT_EQ(back.GetChannel(0)->GetGain(), 1100);
  EXPECT_EQ(back.GetChannel(0)->GetRefChannelID(0), 8);
  EXPECT_STREQ(back.GetChannel(1)->GetName(), "plain");  // version 0 took its plain name
  // The missing gain was written as -1 into the full record. It still reads as unknown even though
  // the channel is now stored as version 2.
  EXPECT_EQ(back.GetChannel(1)->GetGain(), -1);
  char* data = nullptr;
  ASSERT_EQ(back.GetStreamFormatPrivate(&data), 21);
  EXPECT_EQ(0, std::memcmp(data, s.privateBlock.data(), 21));
}

}  // namespace
