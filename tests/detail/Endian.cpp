#include "detail/Endian.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using zeva::detail::loadLE;
using zeva::detail::storeLE;

// Stores write the low byte first and touch only their own bytes; loads read them back,
// whole scalars and runs of n bytes alike.
TEST(Endian, StoresAndLoadsLittleEndianBytes) {
  std::vector<unsigned char> b(12, 0xEE);
  storeLE(b.data() + 1, static_cast<std::int32_t>(-2));
  EXPECT_EQ(b, (std::vector<unsigned char>{0xEE, 0xFE, 0xFF, 0xFF, 0xFF, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
  EXPECT_EQ(loadLE<std::int32_t>(b.data() + 1), -2);
  EXPECT_EQ(loadLE<std::uint16_t>(b.data()), 0xFEEEu);

  storeLE(b.data() + 2, 0x0000000000123456ULL, 3);
  EXPECT_EQ(b[1], 0xFE);
  EXPECT_EQ(b[2], 0x56);
  EXPECT_EQ(b[4], 0x12);
  EXPECT_EQ(b[5], 0xEE);
  EXPECT_EQ(loadLE(b.data() + 2, 3), 0x123456u);

  storeLE(b.data() + 4, 1.0);  // 0x3FF0000000000000
  EXPECT_EQ(b[4], 0x00);
  EXPECT_EQ(b[11], 0x3F);
  EXPECT_EQ(b[10], 0xF0);
  EXPECT_EQ(loadLE<double>(b.data() + 4), 1.0);
  storeLE(b.data(), 1.5f);  // 0x3FC00000
  EXPECT_EQ(loadLE<std::uint32_t>(b.data()), 0x3FC00000u);
  EXPECT_EQ(loadLE<float>(b.data()), 1.5f);
}
