// Faults that fuzzing found, each on the smallest recording that shows it.
#include <gtest/gtest.h>

#include <climits>
#include <memory>

#include "../../fuzz/Exercise.h"
#include "../../fuzz/SeedRecordings.h"
#include "TempDir.h"

namespace {

namespace zw = zevawriter;

// Parameter sizes of an analyzer block whose sum does not fit in an int: the channel size
// of the settings is summed without overflow and held at the largest value.
TEST(Findings, AnalyzerParameterSizesWhoseSumOverflows) {
  zevatest::TempDir dir;
  const struct {
    const char* what;
    std::int32_t size;
    int expected;
  } cases[] = {
      {"positive sizes", 0x70000000, INT_MAX},
      {"negative sizes", -0x70000000, INT_MIN},
      {"small sizes", 3, 45},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    zw::Recording r;
    r.header.electrodeChannels = r.header.totalChannels = 1;
    zw::Stream s = zw::makeStream("params", "Analyzer 1", "prm0001", 1, 1);
    s.headerVersion = 5;
    zw::AnalyzerSettings as;
    as.sizes.assign(15, c.size);
    as.choices.assign(15, 1);
    s.privateBlock = zw::analyzerBlock(as, 5).bytes();
    r.addStream(s);
    r.addChunk(0, zw::kDefaultStartTime, zw::kDefaultStartTime + 1000, zw::paramPayload({}, 0));
    CZEVAStreamFile f;
    ASSERT_EQ(f.OpenFile(dir.write("params.zev", r.build()).c_str()), 0);
    std::unique_ptr<CZEVAInfoParam> info(static_cast<CZEVAInfoParam*>(f.GetStream(0)->GetInfo()));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->m_AnalyzerProperty.GetChannelSize(), c.expected);
    // Everything else on the file completes as well.
    zevaexercise::Outcome out;
    EXPECT_EQ(zevaexercise::exerciseFile(dir.file("params.zev"), dir.path() + "/", &out), 0);
    EXPECT_FALSE(out.unboundedWalk);
  }
}

}  // namespace
