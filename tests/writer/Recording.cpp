// The recording writer's file layout, read back byte by byte with local helpers: header
// record prefixes per version, stream and channel header sizes, chunk ids of old files,
// data chunk framing, offsets, the index position and the streaming file writer.
#include "Recording.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace zevawriter;

namespace {

// Reads an unsigned little-endian number by starting at its last byte: 34 12 with width 2 gives
// 0x1234. The EXPECT does not stop the test, so the second check returns 0 before anything past
// the end is touched. Signed fields come back zero-extended and must be compared as unsigned
// values of their width.
std::uint64_t le(const Bytes& b, std::size_t at, int width) {
  EXPECT_LE(at + width, b.size()) << "read past the end at " << at;
  if (at + width > b.size()) return 0;
  std::uint64_t v = 0;
  for (int i = width - 1; i >= 0; --i) v = (v << 8) | b[at + i];
  return v;
}
// A range past the end yields a marker text, so the comparison fails with a readable message and
// no read outside the buffer.
std::string str(const Bytes& b, std::size_t at, std::size_t n) {
  if (at + n > b.size()) return "<past end>";
  return std::string(reinterpret_cast<const char*>(b.data() + at), n);
}
// Reads text from a fixed-size field up to its first zero byte. Without a zero, find returns npos
// and the whole field is returned.
std::string cstr(const Bytes& b, std::size_t at, std::size_t field) {
  std::string s = str(b, at, field);
  return s.substr(0, s.find('\0'));
}
// Copies the bit pattern, since a cast from the integer would convert its value.
float f32(const Bytes& b, std::size_t at) {
  std::uint32_t u = static_cast<std::uint32_t>(le(b, at, 4));
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}
double f64(const Bytes& b, std::size_t at) {
  std::uint64_t u = le(b, at, 8);
  double d;
  std::memcpy(&d, &u, 8);
  return d;
}

// A header whose every field holds a distinct value.
FileHeader distinctHeader(int version) {
  FileHeader h;
  h.version = static_cast<std::int16_t>(version);
  h.softwareVersionMajor = 0x00030007;
  h.softwareVersionMinor = 0x00010002;
  h.comment = "a comment";
  // The bytes of the large values all differ, so a swapped byte order or a shifted offset shows up
  // in the comparison.
  h.startPressed = 0xA1A2A3A4A5A6A7A8ULL;
  h.streamCount = 0;
  h.millisamplesPerSecond = 10000000;
  h.recordingMode = 2;
  h.preTrigger_ms = 12.5f;
  h.sweepLength_ms = 250.25f;
  h.startTriggerStreamNumber = 0x0B0C;
  h.sourceType = 3;
  h.electrodeChannels = 120;
  h.electrodeOffset1 = 1;
  h.analogChannels = 8;
  h.analogOffset1 = 121;
  h.digitalChannels = 1;
  h.digitalOffset = 129;
  h.totalChannels = 130;
  h.stopTime = 0xB1B2B3B4B5B6B7B8ULL;
  h.chunkCount = 0x0102030405060708ULL;
  h.withIndex = 1;
  h.segmentTime = 64000000;
  h.startTime = 0xC1C2C3C4C5C6C7C8ULL;
  h.driverVersionMajor = 7;
  h.driverVersionMinor = 9;
  h.startTriggerBufferId = "trig0001";
  h.stopTriggerBufferId = "trig0002";
  h.images[0].ints = {1, 2, 3, 4, 5, -6};
  h.images[0].doubles = {0.5, 1.5, 2.5, 3.5};
  h.images[0].path = "/img/zero.png";
  // The last image slot is filled too, which checks the distance between slots as well as the
  // layout within one.
  h.images[3].ints[5] = 36;
  h.images[3].doubles[3] = -4.25;
  h.images[3].path = "/img/three.png";
  h.electrodeChannels2 = 60;
  h.electrodeOffset2 = 128;
  h.analogChannels2 = 2;
  h.analogOffset2 = 188;
  h.voltageRange = -2048;
  h.dataSourceType = 0xDDDD0001;
  h.dataSourceName = "source";
  h.serialNumber = "SN-42";
  h.busType = 3;
  h.vendorId = 0x1234;
  h.productId = 0x5678;
  h.stimulatorFlag = 1;
  return h;
}

// One expected header field. The offset counts from the start of the header record, which lies at
// byte 48 of the file; `value` is not used for text fields.
struct Field {
  std::size_t offset;
  int width;  // 1, 2, 4, 8 bytes; 0 = text of `text` in a field of `size` bytes
  std::uint64_t value;
  const char* text = nullptr;
  std::size_t size = 0;
};

// The stored form of distinctHeader, so both must change together. An image slot takes 320 bytes:
// six 4-byte integers, four doubles from byte 24 and a 264-byte path from byte 56. Four slots from
// 912 end at 2192, where the second channel group starts. Negative values are listed as their
// unsigned 32-bit pattern because le() does not extend the sign.
const std::vector<Field>& headerFields() {
  static const std::vector<Field> f = {
      {0, 2, 0},  // version: checked separately
      {4, 4, 0x00030007},
      {8, 4, 0x00010002},
      {272, 0, 0, "a comment", 520},
      {792, 8, 0xA1A2A3A4A5A6A7A8ULL},
      {800, 4, 0},
      {804, 4, 10000000},
      {808, 4, 2},
      {820, 2, 0x0B0C},
      {824, 4, 3},
      {828, 2, 120},
      {830, 2, 1},
      {832, 2, 8},
      {834, 2, 121},
      {836, 2, 1},
      {838, 2, 129},
      {840, 2, 130},
      {848, 8, 0xB1B2B3B4B5B6B7B8ULL},
      {856, 8, 0x0102030405060708ULL},
      {864, 4, 1},
      {868, 4, 64000000},
      {872, 8, 0xC1C2C3C4C5C6C7C8ULL},
      {880, 4, 7},
      {884, 4, 9},
      {888, 0, 0, "trig0001", 9},
      {897, 0, 0, "trig0002", 9},
      {912, 4, 1},
      {932, 4, static_cast<std::uint32_t>(-6)},
      {912 + 56, 0, 0, "/img/zero.png", 264},
      {912 + 3 * 320 + 20, 4, 36},
      {912 + 3 * 320 + 56, 0, 0, "/img/three.png", 264},
      {2192, 2, 60},
      {2194, 2, 128},
      {2196, 2, 2},
      {2198, 2, 188},
      {2200, 4, static_cast<std::uint32_t>(-2048)},
      {2204, 4, 0xDDDD0001},
      {2208, 0, 0, "source", 80},
      {2288, 0, 0, "SN-42", 20},
      {2308, 4, 3},
      {2312, 4, 0x1234},
      {2316, 4, 0x5678},
      {2320, 1, 1},
  };
  return f;
}

}  // namespace

TEST(RecordingHeader, EachVersionStoresItsPrefixAndStreamsFollowIt) {
  // `stored` is the number of header bytes a version writes, and `after` the id that follows the
  // stream headers, empty where nothing comes before the data. The sizes cut the record between
  // fields: 1232 is 912 + 320, so versions 6 and 7 keep just the first image slot.
  const struct {
    int version;
    std::size_t stored;
    const char* after;
  } cases[] = {
      {0, 808, "LISTstrm"},  {1, 872, ""},          {2, 872, ""},           {3, 888, "IDX1POS "},
      {4, 888, "IDX1POS "},  {5, 912, "IDX1POS "},  {6, 1232, "IDX1POS "},  {7, 1232, "IDX1POS "},
      {8, 2208, "IDX1POS "}, {9, 2208, "IDX1POS "}, {10, 2320, "IDX1POS "}, {11, 2328, "IDX1POS "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("header version " + std::to_string(c.version));
    Recording r;
    r.header = distinctHeader(c.version);
    // Clears the explicit count of 0 so that the writer fills in the number of streams.
    r.header.streamCount.reset();
    Stream s;
    s.bufferId = "elec0001";
    s.number = 1;
    s.name = "Electrode Raw Data";
    r.addStream(s);
    r.addChunk(0, 100, 200, Bytes(4, 0x11));
    const Bytes b = r.build();

    EXPECT_EQ(str(b, 0, 8), "ZEVSTRM ");
    EXPECT_EQ(str(b, 16, 8), "LISThdr ");
    EXPECT_EQ(str(b, 32, 8), "ZEVHDR  ");
    EXPECT_EQ(le(b, 40, 8), c.stored);
    EXPECT_EQ(le(b, 48, 2), static_cast<std::uint64_t>(c.version));
    for (const Field& f : headerFields()) {
      // The version differs per case and the stream count was reset above, so the table's values
      // do not apply to these two.
      if (f.offset == 0 || f.offset == 800) continue;
      // Version 1 stores 872 bytes: the segment time at 868 ends exactly there and is checked, the
      // start time at 872 is skipped.
      if (f.offset + (f.width ? f.width : f.size) > c.stored) continue;  // not stored
      SCOPED_TRACE("offset " + std::to_string(f.offset));
      if (f.width == 0) {
        EXPECT_EQ(cstr(b, 48 + f.offset, f.size), f.text);
      } else {
        EXPECT_EQ(le(b, 48 + f.offset, f.width), f.value);
      }
    }
    EXPECT_EQ(le(b, 48 + 800, 4), 1u);  // stream count defaults to the streams given
    // Version 0 ends at byte 808, before these two floats.
    if (c.stored > 816) {
      EXPECT_FLOAT_EQ(f32(b, 48 + 812), 12.5f);
      EXPECT_FLOAT_EQ(f32(b, 48 + 816), 250.25f);
    }
    if (c.stored > 912) {
      EXPECT_DOUBLE_EQ(f64(b, 912 + 48 + 24), 0.5);
    }

    // The stream header starts right after the stored prefix, the stream-list chunk (if the
    // version has one) follows the stream headers, and the data chunk follows that.
    const FileOffsets o = r.offsets();
    EXPECT_EQ(o.headerRecord, 48u);
    ASSERT_EQ(o.streams.size(), 1u);
    EXPECT_EQ(o.streams[0], 48 + c.stored);
    EXPECT_EQ(str(b, o.streams[0], 8), "STRMHDR ");
    std::size_t afterStreams = o.streamListEnd;
    if (*c.after) {
      EXPECT_EQ(str(b, afterStreams, 8), c.after);
      // "LISTstrm" has an id and a size, 16 bytes; "IDX1POS " adds an 8-byte position.
      afterStreams += c.version == 0 ? 16 : 24;
    }
    EXPECT_EQ(o.firstChunk, afterStreams);
    // From version 5 on a chunk carries the stream's buffer id; before that the id is made from
    // the stream's number and type.
    EXPECT_EQ(str(b, o.firstChunk, 8), c.version >= 5 ? "elec0001" : "00001raw");
    EXPECT_EQ(o.end, b.size());
    // "LISThdr " counts everything from the "ZEVHDR  " id up to the first data chunk.
    EXPECT_EQ(le(b, 24, 8), o.firstChunk - 32);
    if (c.version == 0) {
      // The one chunk takes 8 bytes of id, 8 of size, 16 for its two times and 4 of payload.
      EXPECT_EQ(le(b, afterStreams - 8, 8), 36u);
    }  // data area size
  }
}

TEST(RecordingHeader, UnknownVersionStoresTheWholeRecordAndOverridesApplyLast) {
  Recording r;
  r.header.version = 12;
  // An override gives an offset in the header record and the bytes to put there. Offset 2 is file
  // byte 50, where EE EF reads as 0xEFEE; 2327 is the last byte of the 2328-byte record.
  r.header.overrides.push_back({2, {0xEE, 0xEF}});
  r.header.overrides.push_back({2327, {0x5A}});
  const Bytes b = r.build();
  EXPECT_EQ(le(b, 40, 8), 2328u);
  EXPECT_EQ(le(b, 48, 2), 12u);
  EXPECT_EQ(le(b, 50, 2), 0xEFEEu);
  EXPECT_EQ(b[48 + 2327], 0x5A);
  // With no streams the index position chunk directly follows the header record.
  EXPECT_EQ(str(b, 48 + 2328, 8), "IDX1POS ");
}

// Up to file version 6 the listed channel sizes do not depend on the channel's own version; in
// version 7 they do, 1052 bytes for channel version 1 and 1104 for 2. The expected offsets below
// are built up from these sizes.
TEST(RecordingStreams, RecordAndChannelSizesFollowTheFileAndChannelVersions) {
  // (file version, channel header version) → bytes stored per channel header.
  const struct {
    int fileVersion;
    std::uint16_t chVersion;
    std::size_t chBytes;
  } cases[] = {
      {3, 2, 788}, {5, 0, 788}, {5, 2, 788}, {6, 0, 792}, {7, 1, 1052}, {7, 2, 1104}, {11, 2, 1104},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("file version " + std::to_string(c.fileVersion) + ", channel version " + std::to_string(c.chVersion));
    Stream s;
    s.headerVersion = 3;
    s.dataType = "spikes";
    s.name = "Spikes 3";
    s.comment = "stream comment";
    s.number = -2;
    s.millisamplesPerSecond = 25000000;
    s.bufferId = "spks0003";
    s.unitSign = 'V';
    s.adBits = 12;
    s.adZero = 40000;
    s.unitsPerAD = 0.25;
    s.unitsPerAD2 = 0.75;
    s.bytesPerChannel = 2;
    s.samplesPerSegment = 1250;
    s.segmentCount = 7;
    s.privateBlock = {'P', 'A', 'R', 'A', 'M', 'S', 'P', 'K', 1, 2, 3};
    for (int i = 0; i < 2; ++i) {
      Channel ch;
      ch.headerVersion = c.chVersion;
      ch.id = 10 + i;
      ch.hwid = 20 + i;
      ch.name = "n" + std::to_string(i);
      ch.comment = "c" + std::to_string(i);
      ch.groupId = 5;
      ch.decoratedName = "d" + std::to_string(i);
      ch.gain = -7;
      ch.posX = 250;
      ch.highF = 3300;
      // Only the second channel has references, so their place after all channel headers, and the
      // first channel's count of 0, can be told apart.
      if (i == 1) ch.references = {{0x0102, 0x03040506}, {7, 8}};
      s.channels.push_back(ch);
    }
    const Bytes b = encodeStreamHeader(s, c.fileVersion);
    // The 12 extra bytes from file version 5 on hold the buffer id.
    const std::size_t rec = c.fileVersion <= 4 ? 792 : 804;
    // Two channel headers plus two references of 8 bytes each.
    const std::size_t chTotal = 2 * c.chBytes + 16;
    // Stream id and size, stream record, channels, format id and size, format record, private
    // block. File version 7 with channel version 2 gives 16 + 804 + 2224 + 16 + 32 + 11 = 3103.
    ASSERT_EQ(b.size(), 16 + rec + chTotal + 16 + 32 + 11);

    EXPECT_EQ(str(b, 0, 8), "STRMHDR ");
    // The size leaves out its own 16 bytes and the format chunk, which has a size of its own.
    EXPECT_EQ(le(b, 8, 8), rec + chTotal);
    EXPECT_EQ(le(b, 16, 2), 3u);
    EXPECT_EQ(cstr(b, 16 + 2, 9), "spikes");
    EXPECT_EQ(cstr(b, 16 + 11, 257), "Spikes 3");
    EXPECT_EQ(cstr(b, 16 + 268, 514), "stream comment");
    // The stream number -2 as a 16-bit pattern.
    EXPECT_EQ(le(b, 16 + 782, 2), 0xFFFEu);
    EXPECT_EQ(le(b, 16 + 784, 4), 25000000u);
    EXPECT_EQ(le(b, 16 + 788, 4), 2u);
    if (rec == 804) {
      EXPECT_EQ(cstr(b, 16 + 792, 12), "spks0003");
    }

    const std::size_t ch0 = 16 + rec, ch1 = ch0 + c.chBytes;
    EXPECT_EQ(le(b, ch0, 2), c.chVersion);
    EXPECT_EQ(le(b, ch0 + 4, 4), 10u);
    EXPECT_EQ(le(b, ch0 + 8, 4), 20u);
    EXPECT_EQ(cstr(b, ch0 + 12, 257), "n0");
    EXPECT_EQ(cstr(b, ch0 + 269, 515), "c0");
    EXPECT_EQ(le(b, ch0 + 784, 4), 0u);
    EXPECT_EQ(le(b, ch1 + 4, 4), 11u);
    EXPECT_EQ(le(b, ch1 + 784, 4), 2u);  // reference count
    // The later channel fields exist only when the stored size reaches them, so reading them in a
    // shorter header would hit the next channel or the references.
    if (c.chBytes > 788) {
      EXPECT_EQ(le(b, ch0 + 788, 2), 5u);
    }
    if (c.chBytes >= 1052) {
      EXPECT_EQ(cstr(b, ch0 + 790, 258), "d0");
      EXPECT_EQ(le(b, ch0 + 1048, 4), static_cast<std::uint32_t>(-7));
    }
    if (c.chBytes == 1104) {
      EXPECT_EQ(le(b, ch0 + 1056, 4), 250u);
      EXPECT_EQ(le(b, ch0 + 1100, 4), 3300u);
    }
    // The references follow the second channel's stored part.
    const std::size_t refs = ch1 + c.chBytes;
    // A reference is a 2-byte number, a gap of 2 bytes and a 4-byte number, so the second one
    // starts 8 bytes on.
    EXPECT_EQ(le(b, refs, 2), 0x0102u);
    EXPECT_EQ(le(b, refs + 4, 4), 0x03040506u);
    EXPECT_EQ(le(b, refs + 8, 2), 7u);
    EXPECT_EQ(le(b, refs + 12, 4), 8u);

    const std::size_t fmt = refs + 16;
    EXPECT_EQ(str(b, fmt, 8), "STRMFMT ");
    EXPECT_EQ(le(b, fmt + 8, 8), 32u + 11u);
    const std::size_t r = fmt + 16;
    EXPECT_EQ(le(b, r, 2), 1u);
    EXPECT_EQ(b[r + 2], 'V');
    EXPECT_EQ(le(b, r + 4, 2), 12u);
    EXPECT_EQ(le(b, r + 6, 2), 40000u);
    EXPECT_DOUBLE_EQ(f64(b, r + 8), 0.25);
    EXPECT_EQ(le(b, r + 16, 2), 2u);
    EXPECT_EQ(le(b, r + 18, 2), 1250u);
    EXPECT_EQ(le(b, r + 20, 2), 7u);
    EXPECT_DOUBLE_EQ(f64(b, r + 24), 0.75);
    // The private block follows the 32-byte format record directly and is counted in the chunk's
    // size.
    EXPECT_EQ(str(b, r + 32, 8), "PARAMSPK");
    EXPECT_EQ(b.back(), 3);
  }
}

TEST(RecordingStreams, OldFormatRecordAndChannelOfVersionZero) {
  Stream s;
  // A format record of version 0 is 24 bytes long: it ends where version 1 stores the second
  // units-per-AD value.
  s.formatVersion = 0;
  s.privateBlock = {9, 9, 9};
  Channel ch;
  ch.headerVersion = 0;
  ch.name = "47";
  ch.decoratedName = "xy";  // a version-0 channel stores only its first two bytes
  s.channels.push_back(ch);
  const Bytes b = encodeStreamHeader(s, 6);
  // Stream id and size, the 804-byte stream record and one 792-byte channel header, with no
  // references in between.
  const std::size_t fmt = 16 + 804 + 792;
  ASSERT_EQ(b.size(), fmt + 16 + 24 + 3);
  EXPECT_EQ(str(b, 16 + 804 + 790, 2), "xy");
  EXPECT_EQ(str(b, fmt, 8), "STRMFMT ");
  EXPECT_EQ(le(b, fmt + 8, 8), 27u);
  EXPECT_EQ(le(b, fmt + 16, 2), 0u);
  EXPECT_EQ(b[fmt + 16 + 24], 9);
}

TEST(RecordingStreams, OldFilesDeriveChunkAndBufferIdsFromNumberNameAndType) {
  // The chunk id is the stream number as five hex digits plus a suffix for the type: 0x1a gives
  // "0001araw", and -1 is taken as 16 bits, "0ffff". The buffer id depends on the name, with its
  // trailing number in hex, so "Average 12" becomes "mean000c". An unknown name gives an empty
  // buffer id, and "spkparam" a chunk id without suffix.
  const struct {
    const char* type;
    const char* name;
    std::int16_t number;
    const char* chunk;
    const char* buffer;
  } cases[] = {
      {"analog", "Electrode Raw Data", 1, "00001raw", "elec0001"},
      {"analog", "Analog Raw Data", 2, "00002raw", "anlg0001"},
      {"digital", "Digital Raw Data", 0x1a, "0001araw", "digi0001"},
      {"trigger", "Trigger 2", 5, "00005trg", "trig0002"},
      {"spikes", "Spikes 3", 3, "00003spk", "spks0003"},
      {"Average", "Average 12", 0x1234, "01234evp", "mean000c"},
      {"params", "Analyzer", 7, "00007par", "para0000"},
      {"filter", "Filter 1", 8, "00008flt", "filt0001"},
      {"chat", "Channel Tool 4", 9, "00009cht", "chtl0004"},
      {"analog", "Something Else", 1, "00001raw", ""},
      {"spkparam", "Spike Analyzer 1", 10, "0000a", ""},
      {"trigger", "Trigger 1", -1, "0fffftrg", "trig0001"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Stream s;
    s.dataType = c.type;
    s.name = c.name;
    s.number = c.number;
    s.bufferId = "ignored1";
    // These versions derive both ids and disregard the stream's own buffer id; from version 5 on
    // it is used unchanged.
    for (int v : {0, 3, 4}) {
      EXPECT_EQ(chunkIdFor(s, v), c.chunk);
      EXPECT_EQ(derivedBufferId(s, v), c.buffer);
    }
    EXPECT_EQ(chunkIdFor(s, 5), "ignored1");
    EXPECT_EQ(derivedBufferId(s, 11), "ignored1");
  }
}

TEST(RecordingChunks, ChunksAreFramedInOrderAndOffsetsPointAtThem) {
  Recording r;
  const Stream a = makeStream("analog", "Electrode Raw Data", "elec0001", 1, 2);
  Stream t;
  t.dataType = "trigger";
  t.bufferId = "trig0001";
  r.addStream(a);
  r.addStream(t);
  r.addChunk(0, 1000, 2000, Bytes{1, 2, 3, 4});
  // An empty payload still produces a full 32-byte frame.
  r.addChunk(1, 1000, 2000, Bytes{});
  // The six-character id is padded with spaces to eight, and an end time before the start time is
  // written as given.
  r.addChunkWithId("odd id", 2000, 1500, Bytes{5, 6, 7});
  r.addChunk(0, 3000, 4000, Bytes(6, 0xAB));
  const Bytes index = {'I', 'D', 'X', '1', 'Z', 'E', 'V', ' '};
  // These two bytes keep the index away from the start of the tail, so a position that pointed at
  // the tail would be noticed. The second argument marks the bytes the index position must point
  // at.
  r.appendTail({0xFE, 0xFE}, false);
  r.appendTail(index, true);
  const Bytes b = r.build();
  const FileOffsets o = r.offsets();

  const struct {
    const char* id;
    std::uint64_t from, to;
    std::size_t payload;
  } want[] = {{"elec0001", 1000, 2000, 4},
              {"trig0001", 1000, 2000, 0},
              {"odd id  ", 2000, 1500, 3},
              {"elec0001", 3000, 4000, 6}};
  ASSERT_EQ(o.chunks.size(), 4u);
  EXPECT_EQ(o.chunks[0], o.firstChunk);
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const std::size_t at = o.chunks[i];
    EXPECT_EQ(str(b, at, 8), want[i].id);
    EXPECT_EQ(le(b, at + 8, 8), want[i].payload + 16);
    EXPECT_EQ(le(b, at + 16, 8), want[i].from);
    EXPECT_EQ(le(b, at + 24, 8), want[i].to);
    // Chunks follow one another without alignment: the one with 3 payload bytes takes 35.
    const std::size_t next = i + 1 < 4 ? o.chunks[i + 1] : o.tail;
    EXPECT_EQ(next, at + 32 + want[i].payload);
  }
  EXPECT_EQ(b[o.chunks[3] + 32], 0xAB);
  EXPECT_EQ(le(b, o.streams[0] + 16 + 788, 4), 2u);             // channel count of the first stream
  EXPECT_EQ(le(b, o.streams[0] + 16 + 804 + 1104 + 4, 4), 1u);  // id of its second channel
  EXPECT_EQ(o.tail + 2 + index.size(), b.size());
  EXPECT_EQ(le(b, o.indexPositionField, 8), o.tail + 2);  // points at the index bytes
  EXPECT_EQ(str(b, o.tail + 2, 8), "IDX1ZEV ");
  EXPECT_EQ(le(b, 48 + 848, 8), 4000u);  // stop time: the latest "to"
  // The outermost size leaves out its own id and size, 16 bytes.
  EXPECT_EQ(le(b, 8, 8), b.size() - 16);

  // Without chunks and index the stop time equals the start time and the index position is 0,
  // unless a position is set explicitly.
  Recording none;
  none.addStream(a);
  const Bytes e = none.build();
  EXPECT_EQ(le(e, none.offsets().indexPositionField, 8), 0u);
  EXPECT_EQ(le(e, 48 + 848, 8), none.header.startTime);
  none.indexPosition = 77;
  EXPECT_EQ(le(none.build(), none.offsets().indexPositionField, 8), 77u);
}

TEST(RecordingChunks, StreamingFileWriterWritesTheSameBytesAsBuild) {
  // One version for each form of the area before the data: "LISTstrm" with a data size, nothing,
  // and an index position.
  for (int version : {0, 2, 11}) {
    SCOPED_TRACE(version);
    Recording r;
    r.header.version = static_cast<std::int16_t>(version);
    r.layoutChunk = {'L', 'A', 'Y', 'O', 'U', 'T', ' ', ' ', 0, 0, 0, 0, 0, 0, 0, 0};
    r.stimulatorBlock = {'S', 'T', 'I', 'M', 'Q', '5', ' ', ' ', 1, 0, 0, 0};
    Stream a;
    a.name = "Electrode Raw Data";
    a.number = 1;
    a.bufferId = "elec0001";
    r.addStream(a);
    const Bytes p1 = {1, 0, 2, 0}, p2 = {3, 0};
    const Bytes tail = {'T', 'A', 'I', 'L'};

    // Starts like a chunk but breaks off inside the size field. Raw bytes are written without a
    // frame, yet their offset is listed among the chunks.
    const Bytes junk = {'e', 'l', 'e', 'c', '0', '0', '0', '1', 0xFF, 0xFF};
    // The copy receives the chunks in memory; `r` itself stays without any and gives the file
    // writer its headers.
    Recording mem = r;
    mem.addChunk(0, 10, 20, p1);
    mem.addRawBytes(junk);
    mem.addChunk(0, 20, 25, p2);
    mem.appendTail(tail);

    zevatest::TempDir dir;
    const std::string path = dir.file("streamed.zev");
    std::vector<std::uint64_t> at;
    {
      RecordingFileWriter w(path, r);
      ASSERT_TRUE(w.ok());
      at.push_back(w.writeChunk(0, 10, 20, p1));
      at.push_back(w.writeRawBytes(junk));
      at.push_back(w.writeChunk(0, 20, 25, p2));
      w.appendTail(tail);
      EXPECT_EQ(w.firstChunkOffset(), mem.offsets().firstChunk);
      // The stop time and, in version 0, the data size depend on all chunks, so the file can match
      // build() only after this call. The block also ends the writer's life before the file is
      // read back.
      EXPECT_TRUE(w.finish());
    }
    EXPECT_EQ(zevatest::readFile(path), mem.build());
    EXPECT_EQ(at, mem.offsets().chunks);
    EXPECT_EQ(at[2], at[1] + junk.size());
    // The version 0 header ends at byte 808 and has no stop time.
    if (version >= 1) {
      EXPECT_EQ(le(zevatest::readFile(path), 48 + 848, 8), 25u);
    }  // stop time
    // The layout chunk is 16 bytes long, and the stimulator block follows it directly.
    EXPECT_EQ(mem.offsets().stimulator, mem.offsets().layout + 16);
  }
}

TEST(RecordingChunks, WritingToAMissingFolderFails) {
  zevatest::TempDir dir;
  Recording r;
  EXPECT_FALSE(r.writeTo(dir.file("no/such/folder/x.zev")));
  RecordingFileWriter w(dir.file("no/such/folder/y.zev"), r);
  EXPECT_FALSE(w.ok());
  // A writer that could not open its file reports the failure again at the end, so checking
  // finish() alone is enough to notice it.
  EXPECT_FALSE(w.finish());
  // The same recording is written to an existing folder, which shows that the missing folder
  // caused the failures.
  EXPECT_TRUE(r.writeTo(dir.file("x.zev")));
  EXPECT_EQ(zevatest::readFile(dir.file("x.zev")), r.build());
}
