// Damaged copies of valid recordings (several header versions, every stream type, configured
// layouts with stimulator blocks, in-file indexes): cut at every chunk boundary and at sampled
// byte offsets, and with bytes changed in the header records, the size fields and the private
// blocks. Every operation a caller can reach must complete with a clean result; under the
// sanitizer build any overrun, leak or undefined operation fails the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "../../fuzz/Exercise.h"
#include "../../fuzz/SeedRecordings.h"
#include "TempDir.h"

namespace {

using zevaseeds::Bytes;
using zevaseeds::Seed;

const std::vector<Seed>& seeds() {
  static const std::vector<Seed> s = zevaseeds::recordings();
  return s;
}

// The originals that are damaged: every header layout (versions 0, 4, 5, 7 and 11 store
// different header, stream and channel records), every stream type, layouts, stimulator
// blocks and in-file indexes.
std::vector<Seed> damaged() {
  std::vector<Seed> out;
  for (const Seed& s : seeds())
    if (s.name.rfind("synth-", 0) != 0 || s.name == "synth-v0" || s.name == "synth-v4" || s.name == "synth-v5" ||
        s.name == "synth-v7" || s.name == "synth-v11")
      out.push_back(s);
  return out;
}

// Offsets at which a part of the file starts, with their neighbours: every header part and
// a spread of data chunks (the first two, one in the middle, the last two).
std::set<std::uint64_t> boundaries(const zevawriter::FileOffsets& o) {
  std::set<std::uint64_t> at = {
      0,      4,    8, 16, o.headerRecord, o.layout, o.stimulator, o.streamListEnd, o.indexPositionField, o.firstChunk,
      o.tail, o.end};
  for (std::uint64_t p : o.streams) at.insert(p);
  std::set<std::uint64_t> out;
  for (std::uint64_t p : at)
    for (std::uint64_t q : {p - 1, p, p + 1})
      if (q <= o.end) out.insert(q);
  const std::size_t n = o.chunks.size();
  for (std::size_t i : {std::size_t(0), std::size_t(1), n / 2, n - 2, n - 1}) {
    if (i >= n) continue;
    for (std::uint64_t q : {o.chunks[i] + 8, o.chunks[i] + 16, o.chunks[i] + 31, o.chunks[i] + 33})
      if (q <= o.end) out.insert(q);
  }
  return out;
}

// Data chunks that lie completely within the first `cut` bytes.
long completeChunksBefore(const zevawriter::FileOffsets& o, std::uint64_t cut) {
  long n = 0;
  for (std::size_t i = 0; i < o.chunks.size(); ++i) {
    const std::uint64_t end = i + 1 < o.chunks.size() ? o.chunks[i + 1] : o.tail;
    if (end <= cut) ++n;
  }
  return n;
}

struct Result {
  int rc;
  zevaexercise::Outcome out;
};

// withIndex: the sweep queries with an index folder; thorough: every read (see Exercise.h).
Result exercise(const zevatest::TempDir& dir, const Bytes& bytes, bool withIndex, bool thorough = true) {
  // A new name for every file: rewriting one file in place makes some file systems flush it
  // to disk each time.
  static int serial = 0;
  const std::string path = dir.write("damaged" + std::to_string(++serial) + ".zev", bytes);
  std::string index;
  if (withIndex) {
    index = dir.file("idx") + "/";
    std::filesystem::remove_all(std::filesystem::u8path(index));
    std::filesystem::create_directories(std::filesystem::u8path(index));
  }
  Result r;
  r.rc = zevaexercise::exerciseFile(path, index, &r.out, thorough);
  std::remove(path.c_str());
  return r;
}

TEST(Mutation, OriginalsOpenAndWalkCompletely) {
  zevatest::TempDir dir;
  for (const Seed& s : seeds()) {
    SCOPED_TRACE(s.name);
    const Result r = exercise(dir, s.bytes, true);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.out.chunks, static_cast<long>(s.offsets.chunks.size()));
    EXPECT_GT(r.out.events, 0);
    EXPECT_FALSE(r.out.unboundedWalk);
  }
}

// Cut inside the headers: no data file (shorter than its magic) or an unreadable header.
// Cut in the data area: the file opens and the walk gives the chunks that are complete.
TEST(Mutation, TruncatedAtEveryBoundaryAndSampledOffsets) {
  zevatest::TempDir dir;
  for (const Seed& s : damaged()) {
    std::set<std::uint64_t> cuts = boundaries(s.offsets);
    for (std::uint64_t p = 3; p < s.offsets.end; p += s.offsets.end / 6) cuts.insert(p);
    for (std::uint64_t cut : cuts) {
      SCOPED_TRACE(s.name + " cut at " + std::to_string(cut));
      const Bytes bytes(s.bytes.begin(), s.bytes.begin() + static_cast<std::ptrdiff_t>(cut));
      // The index pass and the further reads on a share of the cuts.
      const Result r = exercise(dir, bytes, cut % 5 == 0, cut % 4 == 0);
      EXPECT_FALSE(r.out.unboundedWalk);
      if (cut < 8) {
        EXPECT_EQ(r.rc, 2);
      } else if (cut < s.offsets.firstChunk) {
        EXPECT_EQ(r.rc, 3);
      } else {
        ASSERT_EQ(r.rc, 0);
        if (cut <= s.offsets.tail) {
          EXPECT_EQ(r.out.chunks, completeChunksBefore(s.offsets, cut));
        }
      }
    }
  }
}

// Changed bytes: every operation completes and the open gives one of its results.
TEST(Mutation, ChangedHeaderSizeAndPrivateBlockBytes) {
  zevatest::TempDir dir;
  std::uint32_t rng = 12345;
  auto next = [&rng]() {
    rng = rng * 1664525u + 1013904223u;
    return rng >> 8;
  };
  for (const Seed& s : damaged()) {
    const zevawriter::FileOffsets& o = s.offsets;
    std::vector<std::pair<std::uint64_t, std::vector<unsigned char>>> edits;
    // Size fields of the header chunks and of every stream and data chunk, and the
    // 64-bit values around them.
    std::vector<std::uint64_t> chunkStarts = {0, 8 + 8, o.streamListEnd};
    chunkStarts.insert(chunkStarts.end(), o.streams.begin(), o.streams.end());
    if (!o.chunks.empty()) {
      chunkStarts.push_back(o.chunks.front());
      chunkStarts.push_back(o.chunks[o.chunks.size() / 2]);
    }
    const std::vector<std::vector<unsigned char>> sizes = {{0, 0, 0, 0, 0, 0, 0, 0},
                                                           {15, 0, 0, 0, 0, 0, 0, 0},
                                                           {0xf0, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff},
                                                           {0, 0, 0, 0x80, 0, 0, 0, 0}};
    for (std::uint64_t c : chunkStarts)
      for (const auto& v : sizes) edits.push_back({c + 8, v});
    // Single bytes and 32-bit counts in the header record, the stream headers (with their
    // channel headers and private blocks), the layout and stimulator blocks and the index.
    const std::uint64_t headersEnd = o.firstChunk;
    for (int k = 0; k < 18; ++k) {
      const std::uint64_t at = o.headerRecord + next() % (headersEnd - o.headerRecord);
      const unsigned char b = static_cast<unsigned char>(next());
      if (k % 3 == 0) edits.push_back({at, {0xff, 0xff, 0xff, 0x7f}});
      else if (k % 3 == 1) edits.push_back({at, {b}});
      else edits.push_back({at, {0, 0, 0, 0}});
    }
    for (int k = 0; k < 6 && o.end > o.tail; ++k)
      edits.push_back({o.tail + next() % (o.end - o.tail), {0xff, 0xff, 0xff, 0x7f}});
    for (std::size_t k = 0; k < edits.size(); ++k) {
      Bytes bytes = s.bytes;
      const auto& e = edits[k];
      for (std::size_t i = 0; i < e.second.size() && e.first + i < bytes.size(); ++i) bytes[e.first + i] = e.second[i];
      SCOPED_TRACE(s.name + " edit at " + std::to_string(e.first));
      const Result r = exercise(dir, bytes, k % 7 == 0, k % 5 == 0);
      EXPECT_TRUE(r.rc == 0 || r.rc == 3) << r.rc;
      EXPECT_FALSE(r.out.unboundedWalk);
    }
  }
}

}  // namespace
