/*
 * Checks a reader that steps through a byte block of known length. A successful read advances the
 * offset; the first read that does not fit sets a lasting failure, after which a further read
 * gives zero. Counts stored in the block are held against the bytes left.
 */
#include "detail/ByteCursor.h"

#include <gtest/gtest.h>

#include <vector>

using zeva::detail::ByteCursor;

TEST(ByteCursor, ReadsLittleEndianFieldsInOrder) {
  const std::vector<unsigned char> b = {0x01, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xff, 0xff, 0x00, 0x00,
                                        0x80, 0x3f, 'I',  'D',  ' ',  ' ',  ' ',  ' ',  ' ',  ' '};
  ByteCursor c(b.data(), b.size());
  EXPECT_EQ(c.u8(), 0x01);
  EXPECT_EQ(c.u16(), 0x1234);
  EXPECT_EQ(c.u32(), 0x12345678u);
  EXPECT_EQ(c.i16(), -1);
  EXPECT_FLOAT_EQ(c.f32(), 1.0f);
  EXPECT_EQ(c.tag8(), "ID      ");
  EXPECT_TRUE(c.ok());
  EXPECT_TRUE(c.atEnd());
}

TEST(ByteCursor, ReadPastEndFailsWithoutMovingAndStaysFailed) {
  const unsigned char b[3] = {1, 2, 3};
  ByteCursor c(b, sizeof b);
  EXPECT_EQ(c.u16(), 0x0201);
  EXPECT_EQ(c.u32(), 0u);  // only one byte left
  EXPECT_TRUE(c.failed());
  EXPECT_EQ(c.offset(), 2u);
  EXPECT_EQ(c.u8(), 0u);  // sticky, even though a byte remains
  // A failure makes remaining() zero, although offset() still stands at 2 of 3.
  EXPECT_EQ(c.remaining(), 0u);
}

TEST(ByteCursor, CountedTextNeverReachesPastTheBlock) {
  const unsigned char b[] = {0xff, 0xff, 0xff, 0x7f, 'a', 'b'};
  ByteCursor c(b, sizeof b);
  // The count 0x7fffffff far exceeds the two bytes left, so no text comes back.
  EXPECT_EQ(c.counted32(), "");
  EXPECT_TRUE(c.failed());

  const unsigned char t[] = {5, 'a', 'b', 0, 'x', 'y', 'z'};
  ByteCursor d(t, sizeof t);
  d.u8();
  // All 5 bytes of the field are consumed, not just the text's two.
  EXPECT_EQ(d.text(5), "ab");  // up to the first NUL, within the field
  EXPECT_EQ(d.remaining(), 1u);
}

TEST(ByteCursor, FitsGuardsCountTimesSize) {
  const unsigned char b[32] = {};
  ByteCursor c(b, sizeof b);
  EXPECT_TRUE(c.fits(2, 16));
  EXPECT_FALSE(c.fits(3, 16));
  EXPECT_FALSE(c.fits(UINT64_MAX, 16));
}
