// The cursor over analyzer event data: its state machine, the conversions into physical
// values and the writing of results.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <vector>

#include "ByteWriter.h"
#include "settings/MGenericParameterEventDataIterator.h"
#include "stream/ZEVAStream.h"

namespace {
// Analyzer settings with the given choices and sizes, set up as a reader would.
struct Settings {
  CMIAnalyzerProperty property;
  AnalyzerParams params[AN_NCHOICES];
  int positions[AN_NCHOICES];
  STRMFMT format{};
  // Choices and sizes are entered before SetTables, which receives the params array that the
  // iterators work from. The numbers in chosen are indices and must be below AN_NCHOICES.
  Settings(std::initializer_list<int> chosen, std::initializer_list<std::pair<int, int>> sizes = {}) {
    for (int c : chosen) property.m_arrChoices[c] = 1;
    for (auto s : sizes) property.m_arrSizes[s.first] = s.second;
    // With these two values a raw amplitude x becomes 0.5 * (x - 100): 110 gives 5 and 90 gives
    // -5.
    format.wADZero = 100;
    format.dUnitsPerAD = 0.5;
    property.SetTables(16, 100, 0.5, positions, params);
  }
  // The iterator gets addresses, not copies: data and this Settings object must outlive it, and
  // the vector must not reallocate meanwhile. size is the byte length of one channel's record, not
  // of the whole buffer.
  CMGenericParameterEventDataIterator iterator(std::vector<unsigned char>& data, unsigned short channels, int size,
                                               int version = 3) {
    return CMGenericParameterEventDataIterator(channels, size, reinterpret_cast<char*>(data.data()), &property, params,
                                               &format, version);
  }
};
}  // namespace

TEST(ParameterIterator, SecondChannelOfTwoWithMinAndNumber) {
  // Min is narrowed from its default 4 bytes to 2. With the 2 bytes of Number a channel takes 4
  // bytes, so channel 1 starts at offset 4 and holds 90 and 17.
  Settings s({0, 8}, {{0, 2}});
  zevawriter::ByteWriter w;
  w.u16(110).u16(3);  // channel 0: Min, Number
  w.u16(90).u16(17);  // channel 1
  std::vector<unsigned char> data = w.bytes();
  auto it = s.iterator(data, 2, 4);
  std::vector<float> v;
  ASSERT_EQ(it.GetRealWorldData(1, v), 1);
  ASSERT_EQ(v.size(), 2u);
  EXPECT_FLOAT_EQ(v[0], 0.5f * (90 - 100));
  EXPECT_FLOAT_EQ(v[1], 17.0f);
  // A new iterator is used for each read, so no result depends on where an earlier call left the
  // cursor. The vector is reused on purpose: its old values must be replaced, not appended to.
  auto first = s.iterator(data, 2, 4);
  ASSERT_EQ(first.GetRealWorldData(0, v), 1);
  EXPECT_FLOAT_EQ(v[0], 5.0f);
  EXPECT_FLOAT_EQ(v[1], 3.0f);
  // Channels are counted from 0, so with two of them index 2 is already out of range; it and -1
  // give 0 instead of a read outside the data.
  auto past = s.iterator(data, 2, 4);
  EXPECT_EQ(past.GetRealWorldData(2, v), 0);
  auto negative = s.iterator(data, 2, 4);
  EXPECT_EQ(negative.GetRealWorldData(-1, v), 0);
}

TEST(ParameterIterator, NothingChosenLeavesTheValuesAlone) {
  Settings s({});
  std::vector<unsigned char> data(8, 0);
  auto it = s.iterator(data, 1, 8);
  std::vector<float> v = {1.0f, 2.0f};
  // A return of 0 leaves the vector as it was, so a caller must check the result before using the
  // values, which may be stale.
  EXPECT_EQ(it.GetRealWorldData(0, v), 0);
  EXPECT_EQ(v, (std::vector<float>{1.0f, 2.0f}));
  EXPECT_FALSE(it.SetStartPos());
}

// One value per choice, each in a record of its own, with the value the conversion gives.
TEST(ParameterIterator, Conversions) {
  struct Case {
    int choice;
    int size;
    std::vector<unsigned char> bytes;
    float expected;
    int version;
  };
  // Low byte first: le(104, 2) gives 68 00 in hex. A negative number is passed as its unsigned
  // 64-bit pattern, so its sign survives in the top byte.
  auto le = [](unsigned long long v, int n) {
    std::vector<unsigned char> b;
    for (int i = 0; i < n; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
    return b;
  };
  // Stores the bit pattern of the float, not its numeric value.
  auto f = [&](float x) {
    std::uint32_t u;
    std::memcpy(&u, &x, 4);
    return le(u, 4);
  };
  // FLT_MAX stands for a missing value. Min and Max use all ones in their stored width as the
  // marker, the times use 0. Times are divided by 1000000: 2500000 gives 2.5. Choice 5 depends on
  // magnitude: 1e12 comes back unchanged, 2e12 is divided by 1e9. Choice 6 is signed, so all ones
  // is -1 and gives 0.5 * (-1 - 100). Choice 7 is scaled without the offset: 8 gives 4. Choice 9
  // is an integer in version 2 and a float in version 3.
  const std::vector<Case> cases = {
      {0, 2, le(0xFFFF, 2), FLT_MAX, 3},
      {0, 2, le(104, 2), 2.0f, 3},
      {1, 4, le(0xFFFFFFFFu, 4), FLT_MAX, 3},
      {4, 4, le(90, 4), -5.0f, 3},
      {2, 8, le(0, 8), FLT_MAX, 3},
      {3, 8, le(2500000, 8), 2.5f, 3},
      {2, 8, le(static_cast<unsigned long long>(-3000000LL), 8), -3.0f, 3},
      {5, 8, le(0, 8), FLT_MAX, 3},
      {5, 8, le(1000000000000ull, 8), 1e12f, 3},
      {5, 8, le(2000000000000ull, 8), 2000.0f, 3},
      {6, 4, le(0xFFFFFFFFu, 4), 0.5f * -101.0f, 3},  // no missing marker for the amplitude
      {7, 4, le(0, 4), FLT_MAX, 3},
      {7, 4, le(8, 4), 4.0f, 3},
      {8, 2, le(65535, 2), 65535.0f, 3},
      {9, 4, le(42, 4), 42.0f, 2},
      {9, 4, f(42.5f), 42.5f, 3},
      {10, 4, f(-0.25f), -0.25f, 3},
      {13, 4, f(7.0f), 7.0f, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "choice " << c.choice << " version " << c.version);
    Settings s({c.choice}, {{c.choice, c.size}});
    std::vector<unsigned char> data = c.bytes;
    auto it = s.iterator(data, 1, static_cast<int>(data.size()), c.version);
    std::vector<float> v;
    ASSERT_EQ(it.GetRealWorldData(0, v), 1);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_FLOAT_EQ(v[0], c.expected);
  }
}

TEST(ParameterIterator, StateMachine) {
  // The default sizes of these choices are 4, 8 and 4 bytes, which makes the 16-byte record used
  // below. The state is the number of the current choice.
  Settings s({1, 5, 9});
  std::vector<unsigned char> data(2 * 16, 0);
  auto it = s.iterator(data, 2, 16);
  ASSERT_TRUE(it.SetStartPos());
  EXPECT_EQ(it.GetState(), 1);
  EXPECT_EQ(it.m_pPosition, reinterpret_cast<char*>(data.data()));
  ASSERT_TRUE(it.Next());
  EXPECT_EQ(it.GetState(), 5);
  EXPECT_EQ(it.m_pPosition, reinterpret_cast<char*>(data.data()) + 4);  // past Max (4 bytes)
  ASSERT_TRUE(it.Next());
  EXPECT_EQ(it.GetState(), 9);
  EXPECT_EQ(it.m_pPosition, reinterpret_cast<char*>(data.data()) + 12);  // past Width (8 bytes)
  // After the last choice Next() fails and leaves the state where it was, so its result, not the
  // state, ends a loop.
  EXPECT_FALSE(it.Next());
  EXPECT_EQ(it.GetState(), 9);
  ASSERT_TRUE(it.NextChannel());
  EXPECT_EQ(it.GetState(), 0);  // choice 0 whether or not it is chosen
  EXPECT_EQ(it.m_pChannelStart, reinterpret_cast<char*>(data.data()) + 16);
  // The failed step still moves the channel index on to 2, the channel count.
  EXPECT_FALSE(it.NextChannel());
  EXPECT_EQ(it.m_iChannel, 2);

  // An iterator without data is in state -1. SetStartPos() reports that by returning false, while
  // the stepping and access methods below treat it as a broken precondition.
  CMGenericParameterEventDataIterator idle;
  EXPECT_EQ(idle.m_iState, -1);
  EXPECT_EQ(idle.m_iHeaderVersion, -1);
  EXPECT_FALSE(idle.SetStartPos());
  EXPECT_DEATH(idle.Next(), "m_iState != -1");
  EXPECT_DEATH(idle.NextChannel(), "m_iState != -1 && m_iState < AN_NCHOICES");
  EXPECT_DEATH(idle.GetState(), "m_iState != -1 && m_iState <= USHRT_MAX");
  EXPECT_DEATH(idle.GetWord(), "m_iHeaderVersion != -1");

  // With a null data pointer the constructor ignores the other arguments: the counts stay 0 and
  // the table pointer stays null.
  CMGenericParameterEventDataIterator none(3, 8, nullptr, &s.property, s.params, &s.format, 3);
  EXPECT_EQ(none.m_wChannelCount, 0);
  EXPECT_EQ(none.m_iChannelSize, 0);
  EXPECT_EQ(none.m_pParams, nullptr);
}

TEST(ParameterIterator, SetDataWritesTheChosenFieldsAndReadsBack) {
  Settings s({0, 3, 8, 10});
  const int size = 4 + 8 + 2 + 4;
  // The filler 0xEE makes a stray write into the first channel visible.
  std::vector<unsigned char> data(2 * size, 0xEE);
  auto it = s.iterator(data, 2, size);
  // SetStartPos() has to come first, because NextChannel() requires a state other than -1.
  ASSERT_TRUE(it.SetStartPos());
  ASSERT_TRUE(it.NextChannel());
  AnalyzerData d;
  d.m_dwMin = 108;
  d.m_qwTMax = 4000000;
  d.m_wNumber = 9;
  d.m_fSlope = 1.5f;
  d.m_dwMax = 1;  // not chosen: not written
  // Writes the chosen fields of the current channel in order and leaves the position behind the
  // last one, here 36, the end of both 18-byte records.
  it.SetData(d);
  EXPECT_EQ(it.m_pPosition, reinterpret_cast<char*>(data.data()) + 2 * size);
  EXPECT_EQ(data[0], 0xEE);  // the first channel is untouched
  auto rd = s.iterator(data, 2, size);
  std::vector<float> v;
  ASSERT_EQ(rd.GetRealWorldData(1, v), 1);
  ASSERT_EQ(v.size(), 4u);
  EXPECT_FLOAT_EQ(v[0], 4.0f);
  EXPECT_FLOAT_EQ(v[1], 4.0f);
  EXPECT_FLOAT_EQ(v[2], 9.0f);
  EXPECT_FLOAT_EQ(v[3], 1.5f);

  auto w = s.iterator(data, 2, size);
  w.SetStartPos();
  // The typed getters and setters work at the current position and do not advance it, so each pair
  // below overwrites the same bytes at the start of the data.
  w.SetQuadWord(-2);
  EXPECT_EQ(w.GetQuadWord(), -2);
  w.SetFloat(3.25f);
  EXPECT_FLOAT_EQ(w.GetFloat(), 3.25f);
  w.SetWord(0xBEEF);
  EXPECT_EQ(w.GetWord(), 0xBEEF);
  w.SetDWord(0x01020304u);
  EXPECT_EQ(w.GetDWord(), 0x01020304u);
  EXPECT_EQ(data[0], 0x04);
  EXPECT_EQ(data[3], 0x01);
}

// Sizes from a file that disagree with the channel size never move a read out of the record.
TEST(ParameterIterator, StraySizesStayInsideTheRecords) {
  // Max claims 4000 bytes, which would put T-Min at offset 4004 of a 12-byte record. Its slot is
  // still filled, so the values keep their order, but with 0 and not the FLT_MAX that a stored
  // zero gives for this choice.
  Settings s({0, 1, 2}, {{0, 4}, {1, 4000}, {2, 8}});
  std::vector<unsigned char> data(12, 0);
  auto it = s.iterator(data, 1, 12);
  std::vector<float> v;
  ASSERT_EQ(it.GetRealWorldData(0, v), 1);
  ASSERT_EQ(v.size(), 3u);
  EXPECT_FLOAT_EQ(v[2], 0.0f);  // the T-Min beyond the record is not read
  // A negative size moves the next field to a place before the buffer, so the lower bound matters
  // as much as the upper one.
  Settings neg({0, 1}, {{0, -100000}});
  auto n = neg.iterator(data, 1, 12);
  ASSERT_EQ(n.GetRealWorldData(0, v), 1);
  n.SetStartPos();
  n.Next();
  n.SetDWord(7);  // outside the data: nothing is written
  EXPECT_EQ(n.GetDWord(), 0u);
}
