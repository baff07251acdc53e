// Payload encoders, read back field by field at the offsets of the record layouts for each
// stream header version that changes them.
#include "Records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace zevawriter;

namespace {

// Folds bytes from the highest offset down, so the byte at `at` ends up lowest: 02 01 reads as
// 0x0102. EXPECT_LE records a failure but does not stop the test, so the separate return of 0 is
// what prevents indexing past the vector.
std::uint64_t le(const Bytes& b, std::size_t at, int width) {
  EXPECT_LE(at + width, b.size()) << "read past the end at " << at;
  if (at + width > b.size()) return 0;
  std::uint64_t v = 0;
  for (int i = width - 1; i >= 0; --i) v = (v << 8) | b[at + i];
  return v;
}
std::int64_t sle(const Bytes& b, std::size_t at, int width) {
  const std::uint64_t v = le(b, at, width);
  // Moves the field's sign bit up to bit 63 so that the signed right shift copies it back down.
  // For width 2 the shift is 48, and F7 FF comes out as -9. Width must be 1 to 8, since width 0
  // would shift by 64.
  const int shift = 64 - 8 * width;
  return static_cast<std::int64_t>(v << shift) >> shift;
}
std::uint32_t floatBits(float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

}  // namespace

TEST(Records, RawFramesAreInterleavedLittleEndianInChannelOrder) {
  const Bytes b = rawFrames(3, 2, [](std::size_t c, std::size_t f) {
    // Frame 0 is 0x100, 0x200, -2 and frame 1 is 0x101, 0x201, -3, so each value shows its channel
    // and frame, and a swapped loop order would change the bytes.
    return static_cast<std::int16_t>(c == 2 ? -2 - static_cast<int>(f) : 0x100 * (c + 1) + f);
  });
  EXPECT_EQ(b, (Bytes{0x00, 0x01, 0x00, 0x02, 0xFE, 0xFF, 0x01, 0x01, 0x01, 0x02, 0xFD, 0xFF}));
  EXPECT_EQ(rawFrames({0x0102, -1}), (Bytes{0x02, 0x01, 0xFF, 0xFF}));
}

TEST(Records, TriggerRecordsGrowWithTheHeaderVersion) {
  const TriggerRecord a{0x1122334455667788ULL, -128, 3, 4, 5};
  TriggerRecord b = a;
  // Makes the two records differ, so reading the second one cannot succeed on a copy of the first.
  b.time += 1;
  const struct {
    int H;
    std::size_t size;
  } cases[] = {{0, 10}, {4, 10}, {5, 14}, {6, 22}, {9, 22}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.H);
    EXPECT_EQ(triggerRecordSize(c.H), c.size);
    const Bytes p = triggerPayload({a, b}, c.H);
    // Must be an ASSERT, because the direct p[8] and p[9] reads below have no bounds check.
    ASSERT_EQ(p.size(), 2 * c.size);
    EXPECT_EQ(le(p, 0, 8), a.time);
    EXPECT_EQ(p[8], 0x80);  // -128 as 80 FF
    EXPECT_EQ(p[9], 0xFF);
    if (c.H >= 5) {
      EXPECT_EQ(le(p, 10, 4), 3u);
    }
    if (c.H >= 6) {
      EXPECT_EQ(le(p, 14, 4), 4u);
      EXPECT_EQ(le(p, 18, 4), 5u);
    }
    EXPECT_EQ(le(p, c.size, 8), b.time);  // the second record starts right after the first
  }
}

TEST(Records, SpikeFieldsMoveWithTheHeaderVersion) {
  SpikeRecord s;
  s.time = 0xA0A1A2A3A4A5A6A7ULL;
  s.channel = 59;
  s.preEvent = 40000;  // above 32767: whole only in the 32-bit field
  s.unitId = 3;
  s.hwid = -9;
  s.samples = {1, -2, 3};
  SpikeRecord empty;
  empty.time = 42;
  empty.preEvent = -5;
  // H, fixed part, pre-event width, unit id offset (0 = absent), hwid offset, count offset.
  const struct {
    int H;
    std::size_t fixed;
    int preWidth;
    // The 4-byte count closes the fixed part, so fixed is always count + 4. In version 8 the wider
    // pre-event field pushes everything after it up by 2, for example the unit id from 12 to 14.
    std::size_t unit, hw, count;
  } cases[] = {{1, 16, 2, 0, 0, 12},   {4, 16, 2, 0, 0, 12},   {5, 18, 2, 12, 0, 14},
               {6, 20, 2, 12, 14, 16}, {7, 20, 2, 12, 14, 16}, {8, 22, 4, 14, 16, 18}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.H);
    EXPECT_EQ(spikeFixedSize(c.H), c.fixed);
    const Bytes p = spikePayload({s, empty}, c.H);
    ASSERT_EQ(p.size(), c.fixed + 6 + c.fixed);
    EXPECT_EQ(le(p, 0, 8), s.time);
    EXPECT_EQ(le(p, 8, 2), 59u);
    // The 16-bit field keeps only the low bits, so 40000 reads back as 40000 - 65536 = -25536.
    EXPECT_EQ(sle(p, 10, c.preWidth), c.preWidth == 4 ? 40000 : static_cast<std::int16_t>(40000));
    if (c.unit) {
      EXPECT_EQ(le(p, c.unit, 2), 3u);
    }
    if (c.hw) {
      EXPECT_EQ(sle(p, c.hw, 2), -9);
    }
    EXPECT_EQ(le(p, c.count, 4), 3u);
    EXPECT_EQ(sle(p, c.fixed, 2), 1);
    EXPECT_EQ(sle(p, c.fixed + 4, 2), 3);
    // A spike without samples: the record is only its fixed part, and it ends the payload.
    const std::size_t second = c.fixed + 6;
    EXPECT_EQ(le(p, second, 8), 42u);
    EXPECT_EQ(sle(p, second + 10, c.preWidth), -5);
    EXPECT_EQ(le(p, second + c.count, 4), 0u);
  }
  SpikeRecord lie = s;
  // An explicit sampleCount replaces the written count only. The payload still holds the three
  // real samples, 20 + 6 bytes, which allows records whose count disagrees with their data.
  lie.sampleCount = 1000;
  EXPECT_EQ(le(spikePayload({lie}, 6), 16, 4), 1000u);
  EXPECT_EQ(spikePayload({lie}, 6).size(), 20u + 6u);
}

TEST(Records, AverageRecordsWithAndWithoutHardwareId) {
  AverageRecord a;
  a.time = 77;
  a.channel = 4;
  a.hwid = 12;
  a.timeWindowCount = 0xFFFF;
  a.samples.assign(250, 0);
  // Only the last sample is nonzero, so finding it at fixed + 498 proves all 250 samples were
  // written in place.
  a.samples[249] = -3;
  const struct {
    int H;
    std::size_t fixed, twc, count;
  } cases[] = {{4, 16, 10, 12}, {5, 18, 12, 14}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.H);
    EXPECT_EQ(averageFixedSize(c.H), c.fixed);
    const Bytes p = averagePayload({a, a}, c.H);
    ASSERT_EQ(p.size(), 2 * (c.fixed + 500));
    EXPECT_EQ(le(p, 8, 2), 4u);
    if (c.H >= 5) {
      EXPECT_EQ(le(p, 10, 2), 12u);
    }
    EXPECT_EQ(le(p, c.twc, 2), 0xFFFFu);
    EXPECT_EQ(le(p, c.count, 4), 250u);
    EXPECT_EQ(sle(p, c.fixed + 498, 2), -3);
    EXPECT_EQ(le(p, c.fixed + 500, 8), 77u);
  }
}

TEST(Records, ParameterRecordsHaveFixedSizes) {
  // Analyzer parameters: time stamp then C blocks of B bytes, short blocks zero-padded.
  ParamRecord pr;
  pr.time = 5;
  // One block shorter than, one equal to and one longer than the 12-byte block size.
  pr.channelBlocks = {{1, 2, 3}, Bytes(12, 0xCC), Bytes(20, 0xDD)};
  const Bytes pp = paramPayload({pr, pr, pr}, 12);
  ASSERT_EQ(pp.size(), 3u * (8 + 36));
  EXPECT_EQ(le(pp, 8, 4), 0x00030201u);
  EXPECT_EQ(le(pp, 16, 4), 0u);
  EXPECT_EQ(pp[20], 0xCC);
  EXPECT_EQ(pp[32], 0xDD);
  // Last byte of the third block, 8 + 3 * 12 - 1. The next record's time follows at 44, so the
  // 20-byte block was cut to 12.
  EXPECT_EQ(pp[43], 0xDD);
  EXPECT_EQ(le(pp, 44, 8), 5u);

  SpikeParamRecord sp{0x10, 2, 3, 4, 0x123456789AULL, 2.5f, 0xF0F1F2F3F4F5F6F7ULL};
  for (int H : {0, 1, 2, 3}) {
    SCOPED_TRACE(H);
    const Bytes p = spikeParamPayload({sp, sp}, H);
    const std::size_t size = H <= 1 ? 26 : 34;
    EXPECT_EQ(spikeParamRecordSize(H), size);
    ASSERT_EQ(p.size(), 2 * size);
    EXPECT_EQ(le(p, 8, 2), 2u);
    EXPECT_EQ(le(p, 10, 2), 3u);
    EXPECT_EQ(le(p, 12, 2), 4u);
    EXPECT_EQ(le(p, 14, 8), 0x123456789AULL);
    EXPECT_EQ(le(p, 22, 4), floatBits(2.5f));
    // The 8-byte field at 26 accounts for the growth from 26 to 34 bytes.
    if (H >= 2) {
      EXPECT_EQ(le(p, 26, 8), 0xF0F1F2F3F4F5F6F7ULL);
    }
    EXPECT_EQ(le(p, size, 8), 0x10u);
  }

  BurstParamRecord bp{1, 2, 3, 4, 0xB0B1B2B3B4B5B6B7ULL, 99, -3, 12.75f};
  const Bytes b = burstParamPayload({bp, bp, bp});
  // Three records of 38 bytes, the last field being 4 bytes at offset 34.
  ASSERT_EQ(b.size(), 114u);
  EXPECT_EQ(le(b, 14, 8), 0xB0B1B2B3B4B5B6B7ULL);
  EXPECT_EQ(le(b, 22, 8), 99u);
  EXPECT_EQ(sle(b, 30, 4), -3);
  EXPECT_EQ(le(b, 34, 4), floatBits(12.75f));
  EXPECT_EQ(le(b, 38, 8), 1u);
  EXPECT_EQ(le(b, 38 + 12, 2), 4u);
}
