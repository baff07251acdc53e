// Filter settings read from blocks of every header version.
#include <gtest/gtest.h>

#include "BlockBuffer.h"
#include "SettingsBlocks.h"
#include "settings/MFilterProperty.h"
#include "stream/ZEVAInfoFilter.h"

using zevawriter::FilterSettings;

namespace {
// Reads a filter block (tag included) into info; the cursor must end at the block end.
bool readFilter(const zevawriter::ByteWriter& w, unsigned short v, CZEVAInfoFilter& info) {
  Block b(w);
  // FromFormatInfo expects the cursor behind the 8-byte tag, unlike the analyzer reader, which
  // checks the tag itself.
  char* p = b.body();
  const int r = info.m_FilterProperty.FromFormatInfo(&p, b.end(), v);
  if (r == 1) {
    EXPECT_EQ(p, b.end());
  }
  return r == 1;
}
// A filter without cutoff parameters. Its Savitzky-Golay, resonator and downsampling values all
// differ from the defaults, so each test can see whether a row was read.
FilterSettings savitzkyGolay() {
  FilterSettings s;
  s.passType = 0;
  s.filterName = "Savitzky-Golay";
  s.paramNames.clear();
  s.paramUnits.clear();
  s.paramValues.clear();
  s.obsoleteA = {1, 2};
  s.obsoleteB = {3};
  s.sgCoefficients = {-0.1, 0.2, 0.4, 0.2, -0.1};
  s.sgLeft = 2;
  s.sgRight = 3;
  s.sgOrder = 4;
  s.centerFrequency = 60.0;
  s.qFactor = 10.0;
  s.downsampling = 1;
  s.downsamplingFrequency = 250;
  return s;
}
}  // namespace

// Which rows a version carries decides which fields leave their defaults.
TEST(FilterSettings, EachHeaderVersionReadsItsRowsAndKeepsDefaultsForTheRest) {
  // The Savitzky-Golay rows arrive with version 1, the resonator and downsampling rows with
  // version 3. Version 4 reads like version 3.
  const struct {
    unsigned short v;
    bool sg, resonator;
  } cases[] = {{0, false, false}, {1, true, false}, {2, true, false}, {3, true, true}, {4, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.v);
    CZEVAInfoFilter info;
    ASSERT_TRUE(readFilter(zevawriter::filterBlock(savitzkyGolay(), c.v), c.v, info));
    // The kind of filter follows from its name, which every version carries, so it is known even
    // where the coefficients are missing.
    EXPECT_TRUE(info.IsSavitzkyGolayFilter());
    EXPECT_FALSE(info.IsIIRFilter());
    EXPECT_EQ(info.GetFilterType(), 8);
    EXPECT_EQ(info.GetSGNumDataPointsLeft(), c.sg ? 2 : 4);
    // The sample count is left + right + 1: 2 + 3 + 1 = 6 when the block carries the values, 9
    // from the defaults.
    EXPECT_EQ(info.GetSGNumSamples(), c.sg ? 6 : 9);
    EXPECT_EQ(info.GetSGOrder(), c.sg ? 4 : 2);
    EXPECT_EQ(info.m_FilterProperty.GetSGCoeff().m_arrCoeff.size(), c.sg ? 5u : 0u);
    EXPECT_DOUBLE_EQ(info.GetCenterFrequency(), c.resonator ? 60.0 : 50.0);
    EXPECT_DOUBLE_EQ(info.GetQFactor(), c.resonator ? 10.0 : 2.0);
    EXPECT_EQ(info.IsDownsamplingEnabled(), c.resonator);
    EXPECT_EQ(info.GetDownsamplingFrequency(), c.resonator ? 250 : 100);
  }
}

TEST(FilterSettings, CutoffsAndPassTypes) {
  FilterSettings s;
  // A single value is the lower cutoff, and also what GetCutoff() returns. The integer getters
  // drop the fraction, so 300.7 gives 300, and the absent upper cutoff gives -1.
  s.paramValues = {300.7f};
  CZEVAInfoFilter info;
  ASSERT_TRUE(readFilter(zevawriter::filterBlock(s, 3), 3, info));
  EXPECT_EQ(info.GetFilterName(), "Butterworth 2nd order");
  EXPECT_EQ(info.GetFilterType(), 2);
  EXPECT_TRUE(info.IsIIRFilter());
  EXPECT_EQ(info.GetLowerCutoff(), 300);
  EXPECT_EQ(info.GetUpperCutoff(), -1);
  EXPECT_EQ(info.GetCutoff(), 300);
  EXPECT_EQ(info.GetPassTypeAsString(), "Low Pass");

  s.passType = 2;
  s.paramNames = {"Lower", "Upper"};
  s.paramUnits = {"Hz", "Hz"};
  s.paramValues = {-10.9f, 3000.5f};
  ASSERT_TRUE(readFilter(zevawriter::filterBlock(s, 2), 2, info));
  EXPECT_EQ(info.GetLowerCutoff(), -10);  // toward zero
  EXPECT_FLOAT_EQ(info.m_FilterProperty.GetLowerCutoffAsFloat(), -10.9f);
  EXPECT_EQ(info.GetUpperCutoff(), 3000);
  EXPECT_FLOAT_EQ(info.m_FilterProperty.GetUpperCutoffAsFloat(), 3000.5f);
  EXPECT_EQ(info.GetPassTypeAsString(), "High Pass");

  const struct {
    int passType;
    const char* text;
  } texts[] = {{0, "Undefined"}, {3, "Undefined"}, {4, "Undefined"}, {-5, "Undefined"}};
  for (const auto& t : texts) {
    // Set directly, because SetIIRFilter accepts only 1 and 2. A number read from a file can be
    // anything, so other values need a text too.
    info.m_FilterProperty.m_iPassType = t.passType;
    EXPECT_EQ(info.GetPassTypeAsString(), t.text);
  }
  // With no values at all, the getters must return -1 instead of reading element 0.
  info.m_FilterProperty.m_arrParamValues.clear();
  EXPECT_EQ(info.GetLowerCutoff(), -1);
  EXPECT_FLOAT_EQ(info.m_FilterProperty.GetLowerCutoffAsFloat(), -1.0f);
}

TEST(FilterSettings, NamesAreCountedBytesAndUnknownNamesAreNotRecursive) {
  FilterSettings s;
  s.filterName = "Elliptic 9th order";
  // The explicit length keeps the zero byte as the seventh character. The expected string needs it
  // as well, or the literal would end after six.
  s.paramNames = {std::string("Cutoff\0", 7)};
  CZEVAInfoFilter info;
  ASSERT_TRUE(readFilter(zevawriter::filterBlock(s, 3), 3, info));
  EXPECT_EQ(info.m_FilterProperty.m_arrParamNames.at(0), std::string("Cutoff\0", 7));
  EXPECT_EQ(info.GetFilterName(), "Elliptic 9th order");
  // An unknown name is kept as text but has type -1, so both questions about its kind are answered
  // with no.
  EXPECT_EQ(info.GetFilterType(), -1);
  EXPECT_FALSE(info.IsIIRFilter());
  EXPECT_FALSE(info.IsSavitzkyGolayFilter());
  EXPECT_EQ(CMFilterProperty::GetFilterType("Bandstop Resonator"), 7);
  EXPECT_TRUE(CMFilterProperty::IsIIR("Bandstop Resonator"));
  // Names are matched exactly, including upper and lower case.
  EXPECT_FALSE(CMFilterProperty::IsIIR("bandstop resonator"));
}

// The reverse lookup covers types 0 to 8; numbers just outside on both sides give an empty name.
TEST(FilterSettings, FilterNameOfAType) {
  CZEVAInfoFilter info;
  EXPECT_EQ(info.GetFilterName(0), "Bessel 2nd order");
  EXPECT_EQ(info.GetFilterName(8), "Savitzky-Golay");
  EXPECT_EQ(info.GetFilterName(9), "");
  EXPECT_EQ(info.GetFilterName(-1), "");
}

// A version 2 block has no resonator or downsampling rows. Without the reset, an object used for a
// second block would keep 60.0 and the enabled flag from before.
TEST(FilterSettings, ReadingResetsFieldsTheBlockDoesNotCarry) {
  CZEVAInfoFilter info;
  info.m_FilterProperty.SetCenterFrequency(60.0);
  info.m_FilterProperty.SetDownsamplingEnabled(true);
  ASSERT_TRUE(readFilter(zevawriter::filterBlock(FilterSettings(), 2), 2, info));
  EXPECT_DOUBLE_EQ(info.GetCenterFrequency(), 50.0);
  EXPECT_FALSE(info.IsDownsamplingEnabled());
}

TEST(FilterSettings, SetIIRFilterMakesOneCutoffParameter) {
  CMFilterProperty f;
  // The second frequency, 999, is not stored: the filter gets one parameter, and GetUpperCutoff()
  // reports -1.
  f.SetIIRFilter(120.0f, 999.0f, 60.0, 3.0, "Chebyshev 2nd order 1.0 dB", 2);
  EXPECT_EQ(f.m_arrParamNames, std::vector<std::string>{"Cutoff Frequency"});
  EXPECT_EQ(f.m_arrParamUnits, std::vector<std::string>{"Hz"});
  EXPECT_EQ(f.m_arrParamValues, std::vector<float>{120.0f});
  EXPECT_EQ(f.GetUpperCutoff(), -1);
  EXPECT_EQ(f.GetFilterType(), 4);
  EXPECT_EQ(f.GetPassType(), 2);
  EXPECT_DOUBLE_EQ(f.GetQFactor(), 3.0);
  // The death test runs the call in a child process, so the abort does not end the test program.
  // The bars are escaped because the text is a regular expression.
  EXPECT_DEATH(f.SetIIRFilter(1.0f, 0.0f, 50.0, 2.0, "Bessel 2nd order", 3), "iPassType == 1 \\|\\| iPassType == 2");
}

TEST(FilterSettings, BlocksCutShortFailAndLeaveThePropertyAlone) {
  for (unsigned short v : {0, 1, 2, 3}) {
    SCOPED_TRACE(v);
    const auto w = zevawriter::filterBlock(savitzkyGolay(), v);
    // Cuts start at 8 because the cursor is set to b + 8, which would lie behind the end of a
    // shorter block.
    ExpectEveryCutFails(w, 8, [v](char* b, char* e) {
      CMFilterProperty f;
      // A marker value that the block does not contain. It must survive each failed read, so the
      // reader may change the property only once the whole block has proved readable.
      f.m_iPassType = 7;
      char* p = b + 8;
      const bool ok = f.FromFormatInfo(&p, e, v) == 1;
      EXPECT_EQ(f.m_iPassType, 7);
      return ok;
    });
  }
}

TEST(FilterSettings, CountsThatCannotFitFail) {
  zevawriter::ByteWriter w;
  // The fields are the pass type, an empty filter name and then the count. The count must be
  // compared with the bytes left before memory is reserved for it.
  w.id8("PARAMFLT").i32(1).i32(0).i32(0x7FFFFFFF);  // parameter-name count far beyond the block
  Block b(w);
  char* p = b.body();
  CMFilterProperty f;
  EXPECT_EQ(f.FromFormatInfo(&p, b.end(), 3), 0);
  zevawriter::ByteWriter neg;
  // Taken as unsigned, -4 would become a huge length, so the sign has to be checked too.
  neg.id8("PARAMFLT").i32(1).i32(-4);  // negative name length
  Block nb(neg);
  p = nb.body();
  EXPECT_EQ(f.FromFormatInfo(&p, nb.end(), 3), 0);
}

TEST(FilterSettings, PublicFormReadsAWholeBlock) {
  // Block copies the bytes, so the temporary writer may be destroyed at the end of this line.
  Block b(zevawriter::filterBlock(savitzkyGolay(), 1));
  char* p = b.body();
  CMFilterProperty f;
  // This form takes no end pointer and cannot know where the buffer stops, so the caller must pass
  // a complete block.
  EXPECT_EQ(f.FromFormatInfo(&p, 1), 1);
  EXPECT_EQ(p, b.end());
  EXPECT_EQ(f.GetSGOrder(), 4);
}
