#include "detail/BatchReader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "TempDir.h"

using zeva::detail::BatchReader;

namespace {

std::vector<unsigned char> pattern(std::size_t n) {
  std::vector<unsigned char> b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>((i * 131 + i / 251) & 0xff);
  return b;
}

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Ranges of the file in an order unlike the file's, of uneven sizes, copied to consecutive
// places of the destination.
struct Piece {
  std::uint64_t pos;
  std::size_t n;
};
const Piece kPieces[] = {{40000, 9000}, {0, 1}, {1, 30000}, {65000, 536}, {31000, 100}, {20000, 7}, {50000, 15000}};

}  // namespace

// The same bytes whether the batch is read on the calling thread or split over threads (a
// tiny per-thread minimum makes every batch count as large), and from a stream without a
// descriptor.
TEST(BatchReader, CopiesEveryRangeToItsPlace) {
  zevatest::TempDir dir;
  const std::vector<unsigned char> bytes = pattern(65536);
  const std::string path = dir.write("data.bin", bytes);
  std::vector<unsigned char> want;
  for (const Piece& p : kPieces) want.insert(want.end(), bytes.begin() + p.pos, bytes.begin() + p.pos + p.n);

  std::vector<unsigned char> inMemory(bytes);
  for (std::size_t minPerThread : {BatchReader::kMinBytesPerThread, std::size_t(1), std::size_t(4096)}) {
    for (bool descriptor : {true, false}) {
      SCOPED_TRACE(testing::Message() << "per thread " << minPerThread << (descriptor ? ", file" : ", in memory"));
      File f(descriptor ? std::fopen(path.c_str(), "rb") : fmemopen(inMemory.data(), inMemory.size(), "rb"));
      ASSERT_TRUE(f);
      std::vector<unsigned char> got(want.size(), 0xee);
      BatchReader r;
      std::size_t at = 0;
      for (const Piece& p : kPieces) {
        r.add(p.pos, got.data() + at, p.n);
        at += p.n;
      }
      EXPECT_EQ(r.run(f.get(), minPerThread), std::size(kPieces));
      EXPECT_TRUE(r.empty());
      EXPECT_EQ(got, want);
    }
  }
}

// A read past the end of the file is reported by its place in the batch, the first of
// several, wherever the threads' groups begin.
TEST(BatchReader, ReportsTheFirstShortRead) {
  zevatest::TempDir dir;
  const std::string path = dir.write("data.bin", pattern(65536));
  struct Case {
    std::vector<std::size_t> shortAt;
    std::size_t want;
  };
  const Case cases[] = {{{}, 8}, {{7}, 7}, {{0}, 0}, {{5, 2}, 2}, {{3, 6}, 3}};
  for (const Case& c : cases) {
    for (std::size_t minPerThread : {BatchReader::kMinBytesPerThread, std::size_t(1)}) {
      SCOPED_TRACE(testing::Message() << "expected " << c.want << ", per thread " << minPerThread);
      File f(std::fopen(path.c_str(), "rb"));
      ASSERT_TRUE(f);
      std::vector<unsigned char> got(8 * 8000);
      BatchReader r;
      for (std::size_t i = 0; i < 8; ++i) {
        bool isShort = false;
        for (std::size_t s : c.shortAt) isShort = isShort || s == i;
        // A short read starts inside the file and runs past its end.
        r.add(isShort ? 60000 : i * 8000, got.data() + i * 8000, 8000);
      }
      EXPECT_EQ(r.run(f.get(), minPerThread), c.want);
      EXPECT_TRUE(r.empty());
    }
  }
}
