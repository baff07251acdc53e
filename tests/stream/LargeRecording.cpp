// A recording of more than 4 GiB whose stream holds more than 2^31 values: positions, sizes
// and value counts keep their 64 bits on every system (long has 32 bits on Windows). The file
// is sparse: headers, one chunk header and the last frames are written, the rest is a hole.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "Recording.h"
#include "TempDir.h"
#include "detail/Platform.h"
#include "stream/ZEVAChunk.h"
#include "stream/ZEVAStream.h"
#include "stream/ZEVAStreamFile.h"
#include "stream/ZEVATimeStamp.h"

namespace {

namespace zw = zevawriter;

struct Closer {
  void operator()(FILE* f) const {
    if (f) std::fclose(f);
  }
};

constexpr std::uint64_t kFrames = 2200000000ULL;  // one channel: > 2^31 values, 4.4 GB
constexpr std::uint64_t kPeriod = 40000;          // ns at 25 kHz
constexpr int kMarked = 10;                       // the last frames hold 1, 2, ... 10

TEST(LargeRecording, PositionsAndCountsBeyond32Bits) {
  zevatest::TempDir dir;
  zw::Recording rec;
  rec.addStream(zw::makeStream("analog", "Electrode Raw Data", "elec0001", 0, 1));
  const std::uint64_t from = zw::kDefaultStartTime, to = from + kFrames * kPeriod;
  const std::uint64_t payload = 2 * kFrames;
  zw::Bytes chunk = zw::encodeDataChunk(rec.chunkIdOf(0), from, to, {});
  for (int i = 0; i < 8; ++i) chunk[8 + i] = static_cast<unsigned char>((payload + 16) >> (8 * i));
  const std::uint64_t dataBytes = chunk.size() + payload;
  const std::uint64_t prefixSize = rec.prefixSize();
  const zw::Bytes prefix = rec.encodePrefix(dataBytes, prefixSize + dataBytes, std::nullopt, to);
  ASSERT_EQ(prefix.size(), prefixSize);
  const std::uint64_t end = prefixSize + dataBytes;
  ASSERT_GT(end, 1ULL << 32);

  const std::string path = dir.file("large.zev");
  {
    std::unique_ptr<FILE, Closer> f(zeva::platform::openFile(path, "wb"));
    ASSERT_TRUE(f);
    ASSERT_TRUE(zeva::platform::writeExact(f.get(), prefix.data(), prefix.size()));
    ASSERT_TRUE(zeva::platform::writeExact(f.get(), chunk.data(), chunk.size()));
    short last[kMarked];
    for (int i = 0; i < kMarked; ++i) last[i] = static_cast<short>(i + 1);
    ASSERT_TRUE(zeva::platform::seekTo(f.get(), end - sizeof last));
    ASSERT_TRUE(zeva::platform::writeExact(f.get(), last, sizeof last));
    ASSERT_EQ(std::fclose(f.release()), 0);
  }

  CZEVAStreamFile file;
  ASSERT_EQ(file.OpenFile(path.c_str()), 0);
  CZEVAStream* s = file.GetStream(0);
  ASSERT_NE(s, nullptr);
  std::unique_ptr<CZEVAChunk> c(s->GetFirstChunk());
  ASSERT_TRUE(c);
  EXPECT_EQ(c->m_qwSize, payload);
  EXPECT_EQ(c->GetTimeStampTo()->GetSecondFromStart(), static_cast<long long>(kFrames * kPeriod / 1000000000ULL));

  // Counts above 2^31: the whole stream, and the values of a range.
  EXPECT_EQ(s->GetRawDataBufferSizeOfChannel(), static_cast<ZEVALong64>(kFrames));
  CZEVATimeStamp a, b;
  a.SetTimeStamp(from);
  b.SetTimeStamp(to);
  EXPECT_EQ(s->GetRawDataBufferSize(&a, &b), static_cast<ZEVALong64>(kFrames));

  // The last frames, by a sample index above 2^31 and by time.
  std::vector<short> out(kMarked + 5, -1);
  const ZEVALong64 start = static_cast<ZEVALong64>(kFrames - kMarked);
  EXPECT_EQ(s->GetRawDataOfChannelStartCount(out.data(), 0, start, kMarked + 5), kMarked);
  for (int i = 0; i < kMarked; ++i) EXPECT_EQ(out[static_cast<std::size_t>(i)], i + 1);
  std::fill(out.begin(), out.end(), -1);
  a.SetTimeStamp(to - kMarked * kPeriod);
  EXPECT_EQ(s->GetRawData(out.data(), kMarked, &a, &b), kMarked);
  for (int i = 0; i < kMarked; ++i) EXPECT_EQ(out[static_cast<std::size_t>(i)], i + 1);

  // Offsets from the start beyond what 32 bits hold: -9,000,000,000 seconds and back.
  CZEVATimeStamp t;
  t.SetStart(from);
  t.SetTimeStamp(from);
  t.SetSecondFromStart(-9000000000LL);
  EXPECT_EQ(t.GetSecondFromStart(), -9000000000LL);
  t.SetSecondFromStart(kFrames * kPeriod / 1000000000ULL);
  EXPECT_EQ(t.GetTimeStamp(), to);
}

}  // namespace
