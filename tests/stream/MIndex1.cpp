/*
 * Exercises CMIndex1, which pairs time stamps with file positions and keeps a second table of
 * sweep starts and ends. The zevawriter encoder supplies the reference bytes: encoded chunks are
 * read into an index, and chunks written by an index are compared with the encoder's output.
 * Reading goes through one open FILE, ReadHeaders first and ReadItems from where it stopped, since
 * the tables are checked against the counts in the header. Other tests build indexes in memory
 * with Add and setSweeps to cover joining, copying and the comparison with a data file. The tests
 * share nothing but constant tables, so they can run in any order.
 */
#include "stream/MIndex1.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "ByteWriter.h"
#include "IndexBlocks.h"
#include "TempDir.h"

using zevatest::TempDir;
using zevawriter::ByteWriter;
using zevawriter::IndexEntry;
using zevawriter::IndexSweep;

// Comparison and printing of the encoder's tables, found by argument-dependent lookup.
namespace zevawriter {
bool operator==(const IndexEntry& a, const IndexEntry& b) { return a.time == b.time && a.position == b.position; }
bool operator==(const IndexSweep& a, const IndexSweep& b) { return a.start == b.start && a.end == b.end; }
// googletest calls PrintTo when a comparison fails, so a mismatch between two vectors lists
// readable pairs.
void PrintTo(const IndexEntry& e, std::ostream* os) { *os << "{" << e.time << ", " << e.position << "}"; }
void PrintTo(const IndexSweep& s, std::ostream* os) { *os << "{" << s.start << ", " << s.end << "}"; }
}  // namespace zevawriter

namespace {

using Bytes = std::vector<unsigned char>;

// unique_ptr does not call its deleter for null, so the check matters only for a direct call;
// fclose on null is undefined.
struct FileCloser {
  void operator()(FILE* f) const {
    if (f) std::fclose(f);
  }
};
using File = std::unique_ptr<FILE, FileCloser>;

// EXPECT is used because ASSERT macros work only in functions returning void. A failed open is
// therefore recorded, and the null pointer still reaches the caller.
File openFile(const std::string& path, const char* mode) {
  File f(std::fopen(path.c_str(), mode));
  EXPECT_NE(f, nullptr) << path;
  return f;
}

// Byte offsets inside the three chunks as the encoder lays them out.
constexpr std::size_t kHeaderChunk = 16 + 303;
// The size field comes after the chunk's 8-byte id: 319 + 8 = 327.
constexpr std::size_t kItemsSize = kHeaderChunk + 8;
// The entries start after the 8-byte id and the 8-byte size: 319 + 16 = 335.
constexpr std::size_t kItemsBody = kHeaderChunk + 16;
// An entry takes 16 bytes, two 64-bit values. With two entries the sweeps chunk starts at 335 + 32
// = 367.
std::size_t sweepsChunkAt(std::size_t entries) { return kItemsBody + 16 * entries; }

// Overwrites eight bytes in place, lowest byte first, whatever the byte order of the machine.
// Because of at(), an offset beyond the buffer throws and never writes outside it.
void put64(Bytes& b, std::size_t at, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) b.at(at + i) = static_cast<unsigned char>(v >> (8 * i));
}

// Zero in items can mean that ReadItems failed or that it was never called, so headers has to be
// checked first to tell the two apart.
struct ReadResult {
  int headers = 0;
  int items = 0;
};

// Both reads use the same open file because ReadItems continues at the position ReadHeaders leaves
// behind. It is skipped when the header fails, as there are then no counts to check the tables
// against.
ReadResult readIndex(const std::string& path, CMIndex1& index) {
  File f = openFile(path, "rb");
  ReadResult r;
  if (!f) return r;
  r.headers = index.ReadHeaders(f.get());
  if (r.headers) r.items = index.ReadItems(f.get());
  return r;
}

// Copies the entries into the encoder's type, so that tables read, written or joined can be
// compared directly with the input tables.
std::vector<IndexEntry> entriesOf(CMIndex1& index) {
  std::vector<IndexEntry> v;
  for (const CMIndex1Item& it : index.m_Items) v.push_back({it.m_qwTime, it.m_qwPosition});
  return v;
}

// Zips the two parallel lists into pairs. Missing lists and empty lists both give an empty vector,
// so tests that care about the difference look at the pointers themselves.
std::vector<IndexSweep> sweepsOf(CMIndex1& index) {
  std::vector<IndexSweep> v;
  if (!index.m_pSweepStarts || !index.m_pSweepEnds) return v;
  EXPECT_EQ(index.m_pSweepStarts->size(), index.m_pSweepEnds->size());
  for (std::size_t i = 0; i < index.m_pSweepStarts->size(); ++i)
    v.push_back({(*index.m_pSweepStarts)[i], (*index.m_pSweepEnds)[i]});
  return v;
}

// Replaces both lists together, which keeps them equally long. An empty argument still creates two
// empty lists, a different state from an index that has none.
void setSweeps(CMIndex1& index, const std::vector<IndexSweep>& sweeps) {
  index.m_pSweepStarts.reset(new CMIndex1::SweepList);
  index.m_pSweepEnds.reset(new CMIndex1::SweepList);
  for (const IndexSweep& s : sweeps) {
    index.m_pSweepStarts->push_back(s.start);
    index.m_pSweepEnds->push_back(s.end);
  }
}

// Realistic stamps: nanoseconds since 1601 exceed 2^63.
constexpr std::uint64_t kT0 = 0x8D0F2A3B4C5D6E70ull;

// The last two entries are identical on purpose: times and positions may stay equal from one entry
// to the next, they just may not decrease.
const std::vector<IndexEntry> kEntries = {
    {kT0, 1200}, {kT0 + 1000000, 251300}, {kT0 + 2000000, 502100}, {kT0 + 2000000, 502100}};
// The third sweep starts exactly where the second ends, at kT0 + 1400000, which the order check
// has to accept. The first two leave a gap.
const std::vector<IndexSweep> kSweeps = {
    {kT0, kT0 + 500000}, {kT0 + 900000, kT0 + 1400000}, {kT0 + 1400000, kT0 + 2500000}};

}  // namespace

// The header's first and last values must agree with the ends of the tables: the last item time is
// that of the fourth entry, kT0 + 2000000, and the last sweep end is that of the third sweep, kT0
// + 2500000.
TEST(MIndex1, ReadsEncodedChunksIntoHeaderEntriesAndSweeps) {
  TempDir dir;
  const std::string path =
      dir.write("idx", zevawriter::indexBlocks("/data/rec_0001.zev", 7, kEntries, kSweeps).bytes());
  CMIndex1 index;
  ReadResult r = readIndex(path, index);
  ASSERT_EQ(r.headers, 1);
  ASSERT_EQ(r.items, 1);

  EXPECT_EQ(index.m_wVersion, 1);
  EXPECT_STREQ(index.m_szFileName, "/data/rec_0001.zev");
  EXPECT_EQ(index.m_dwStreamCount, 7u);
  EXPECT_EQ(index.m_dwItemCount, 4u);
  EXPECT_EQ(index.m_qwFirstItemTime, kT0);
  EXPECT_EQ(index.m_qwLastItemTime, kT0 + 2000000);
  EXPECT_EQ(index.m_dwSweepCount, 3u);
  EXPECT_EQ(index.m_qwFirstSweepStart, kT0);
  EXPECT_EQ(index.m_qwLastSweepEnd, kT0 + 2500000);

  EXPECT_EQ(entriesOf(index), kEntries);
  EXPECT_EQ(sweepsOf(index), kSweeps);
  EXPECT_EQ(index.HasIndexes(), 1);
  EXPECT_EQ(index.HasSweeps(), 1);
  EXPECT_EQ(index.GetAt(1).m_qwPosition, 251300u);
}

TEST(MIndex1, HeaderFieldsAreTakenAsStored) {
  // Neither version nor path is judged, and a path of 257 characters has no terminator.
  zevawriter::IndexHeader h;
  // The numeric fields get different values, so two fields swapped in the reader would show up.
  // 0xFFFFFFFF also shows that the stream count is kept unsigned.
  h.version = 9;
  h.fileName = std::string(300, 'p');
  h.streamCount = 0xFFFFFFFFu;
  h.itemCount = 5;
  h.firstItemTime = 1;
  h.lastItemTime = 2;
  h.sweepCount = 6;
  h.firstSweepStart = 3;
  h.lastSweepEnd = 4;
  TempDir dir;
  const std::string path = dir.write("idx", zevawriter::indexHeaderChunk(h).bytes());
  File f = openFile(path, "rb");
  CMIndex1 index;
  // Only the header chunk is in the file. ReadHeaders succeeds although five entries and six
  // sweeps are announced, because the tables are left to ReadItems.
  ASSERT_EQ(index.ReadHeaders(f.get()), 1);
  EXPECT_EQ(index.m_wVersion, 9);
  // The string is built with an explicit length, since reading up to a terminator would run past
  // the array. The comparison also pins the array to 257 characters.
  EXPECT_EQ(std::string(index.m_szFileName, sizeof index.m_szFileName), std::string(257, 'p'));
  EXPECT_EQ(index.m_dwStreamCount, 0xFFFFFFFFu);
  EXPECT_EQ(index.m_dwItemCount, 5u);
  EXPECT_EQ(index.m_qwFirstItemTime, 1u);
  EXPECT_EQ(index.m_qwLastItemTime, 2u);
  EXPECT_EQ(index.m_dwSweepCount, 6u);
  EXPECT_EQ(index.m_qwFirstSweepStart, 3u);
  EXPECT_EQ(index.m_qwLastSweepEnd, 4u);
}

// Each case damages a fresh copy of a well-formed file, so a refusal can come only from that one
// change.
TEST(MIndex1, ReadHeadersRefusesWrongIdAndShortChunk) {
  const Bytes good = zevawriter::indexBlocks("f", 1, kEntries, kSweeps).bytes();
  struct Case {
    const char* name;
    std::function<void(Bytes&)> damage;
  };
  // The cuts fall just inside the limits: 318 bytes is one less than the whole header chunk, and
  // 12 bytes hold the id but only half of the size field. The case with the items chunk first
  // offers an intact chunk of the wrong kind.
  const std::vector<Case> cases = {
      {"other id", [](Bytes& b) { b[3] = 'X'; }},
      {"id in lower case", [](Bytes& b) { b[0] = 'i'; }},
      {"items chunk first", [](Bytes& b) { b.erase(b.begin(), b.begin() + kHeaderChunk); }},
      {"body cut short", [](Bytes& b) { b.resize(kHeaderChunk - 1); }},
      {"size missing", [](Bytes& b) { b.resize(12); }},
      {"empty file", [](Bytes& b) { b.clear(); }},
  };
  TempDir dir;
  for (const Case& c : cases) {
    Bytes b = good;
    c.damage(b);
    const std::string path = dir.write("idx", b);
    File f = openFile(path, "rb");
    CMIndex1 index;
    EXPECT_EQ(index.ReadHeaders(f.get()), 0) << c.name;
  }
}

// The header always announces the true counts, and the damage touches only what follows it. A
// changed size field therefore disagrees with the header while the bytes of the tables stay as
// they were.
TEST(MIndex1, ReadItemsChecksSizesIdsAndOrder) {
  struct Case {
    const char* name;
    std::vector<IndexEntry> entries;
    std::vector<IndexSweep> sweeps;
    std::function<void(Bytes&)> damage;  // applied to the encoded three chunks
    int expected;
  };
  const std::vector<IndexEntry> two = {{100, 1000}, {200, 2000}};
  const std::vector<IndexSweep> one = {{100, 300}};
  auto none = [](Bytes&) {};
  // Two entries take 32 bytes. A size of 47 still gives 47 / 16 = 2 and passes. The size for 2^32
  // + 2 entries passes too, as the low 32 bits of that count are 2, the number in the header. For
  // order, a sweep may start at the last end (200 after 200) but not before it (299 after 300),
  // and may have zero length.
  const std::vector<Case> cases = {
      {"well formed", two, one, none, 1},
      {"no entries and no sweeps", {}, {}, none, 1},
      {"entry size one entry too large", two, one, [](Bytes& b) { put64(b, kItemsSize, 3 * 16); }, 0},
      {"entry size one entry too small", two, one, [](Bytes& b) { put64(b, kItemsSize, 1 * 16); }, 0},
      // The entry count is the size divided by 16, so a stray remainder passes.
      {"entry size with remainder", two, one, [](Bytes& b) { put64(b, kItemsSize, 2 * 16 + 15); }, 1},
      {"entry count beyond 32 bits", two, one,
       [](Bytes& b) { put64(b, kItemsSize, (std::uint64_t(1) << 32) * 16 + 2 * 16); }, 1},
      {"sweep size mismatch", two, one, [](Bytes& b) { put64(b, sweepsChunkAt(2) + 8, 2 * 16); }, 0},
      {"wrong entries id", two, one, [](Bytes& b) { b[kHeaderChunk + 3] = 'Y'; }, 0},
      {"wrong sweeps id", two, one, [](Bytes& b) { b[sweepsChunkAt(2) + 7] = 'S'; }, 0},
      {"sweeps chunk missing", two, one, [](Bytes& b) { b.resize(sweepsChunkAt(2)); }, 0},
      {"entries cut short", two, one, [](Bytes& b) { b.resize(kItemsBody + 24); }, 0},
      {"sweeps cut short", two, one, [](Bytes& b) { b.resize(b.size() - 1); }, 0},
      {"equal entries", {{100, 1000}, {100, 1000}}, one, none, 1},
      {"decreasing time", {{200, 1000}, {199, 2000}}, one, none, 0},
      {"decreasing position", {{100, 2000}, {200, 1999}}, one, none, 0},
      {"sweep of zero length", two, {{100, 100}}, none, 1},
      {"sweep starting where the last ended", two, {{100, 200}, {200, 300}}, none, 1},
      {"sweep end before its start", two, {{100, 300}, {400, 399}}, none, 0},
      {"sweep start before the last end", two, {{100, 300}, {299, 400}}, none, 0},
  };
  TempDir dir;
  for (const Case& c : cases) {
    Bytes b = zevawriter::indexBlocks("f", 1, c.entries, c.sweeps).bytes();
    c.damage(b);
    const std::string path = dir.write("idx", b);
    CMIndex1 index;
    ReadResult r = readIndex(path, index);
    // No damage reaches the first 319 bytes, so the header must be read in all cases; a failure
    // here would mean that the case tests something else.
    ASSERT_EQ(r.headers, 1) << c.name;
    EXPECT_EQ(r.items, c.expected) << c.name;
    // After a refusal the index may hold part of the table, so its contents are compared only for
    // files that are accepted.
    if (c.expected == 1) {
      EXPECT_EQ(entriesOf(index), c.entries) << c.name;
      EXPECT_EQ(sweepsOf(index), c.sweeps) << c.name;
      ASSERT_NE(index.m_pSweepStarts, nullptr) << c.name;  // lists exist even when empty
    }
  }
}

// The third entry's position falls from 20 to 5. ReadItems gives up there, but the two entries
// already taken stay in the index, so a caller that gets 0 must not treat the index as empty.
TEST(MIndex1, ReadItemsStopsAtTheFirstEntryOutOfOrder) {
  TempDir dir;
  const std::string path =
      dir.write("idx", zevawriter::indexBlocks("f", 1, {{1, 10}, {2, 20}, {3, 5}, {4, 40}}, {}).bytes());
  CMIndex1 index;
  EXPECT_EQ(readIndex(path, index).items, 0);
  EXPECT_EQ(entriesOf(index), (std::vector<IndexEntry>{{1, 10}, {2, 20}}));
}

TEST(MIndex1, HugeDeclaredCountsInASmallFileFailWithoutAllocating) {
  struct Case {
    const char* name;
    std::uint32_t items;
    std::uint32_t sweeps;
  };
  // 0x10000000 entries of 16 bytes make exactly 2^32 bytes, which becomes 0 if the product is kept
  // in 32 bits. 0xFFFFFFFF entries would need almost 64 GiB.
  const std::vector<Case> cases = {
      {"entries", 0xFFFFFFFFu, 0},
      {"entries of 4 GiB", 0x10000000u, 0},
      {"sweeps", 1, 0xFFFFFFFFu},
      {"sweeps of 4 GiB", 1, 0x10000000u},
  };
  TempDir dir;
  for (const Case& c : cases) {
    // The header and chunk sizes agree with the counts; only the file is too small.
    zevawriter::IndexHeader h;
    h.itemCount = c.items;
    h.sweepCount = c.sweeps;
    ByteWriter w = zevawriter::indexHeaderChunk(h);
    w.id8("IDXIDX  ").u64(std::uint64_t(c.items) * 16);
    // The sweep cases need one complete, valid entry first; without it reading would stop at the
    // entries and never get to the sweep count.
    if (c.items == 1) {
      w.u64(5).u64(50);
      w.id8("IDXSWEEP").u64(std::uint64_t(c.sweeps) * 16);
    }
    // Zeros count as ordered entries and sweeps, so the refusal comes from the missing bytes and
    // not from the order check.
    w.zeros(64);
    const std::string path = dir.write("idx", w.bytes());
    CMIndex1 index;
    // Taken after construction because a new index already reserves room. An unchanged capacity
    // afterwards shows that the declared count was not used to grow the vector.
    const std::size_t capacity = index.m_Items.capacity();
    ReadResult r = readIndex(path, index);
    ASSERT_EQ(r.headers, 1) << c.name;
    EXPECT_EQ(r.items, 0) << c.name;
    EXPECT_EQ(index.m_Items.capacity(), capacity) << c.name;
    EXPECT_EQ(index.m_pSweepStarts, nullptr) << c.name;
    EXPECT_EQ(index.m_pSweepEnds, nullptr) << c.name;
  }
}

// The 280-character path is longer than the 257 characters the header keeps, so the stored name is
// cut and has no terminator. That is why it is compared with memcmp further down.
TEST(MIndex1, WritesTheChunksTheFormatDescribesAndReadsThemBack) {
  CMIndex1 index;
  for (const IndexEntry& e : kEntries) index.Add(e.time, e.position);
  setSweeps(index, kSweeps);
  std::string longPath(280, 'q');
  longPath.replace(0, 5, "/mnt/");

  TempDir dir;
  const std::string path = dir.file("written");
  {
    // The inner block closes the file, which flushes it, before its bytes are read back.
    File f = openFile(path, "wb");
    EXPECT_EQ(index.WriteHeaders(f.get(), &longPath[0], 12), 1);
    EXPECT_EQ(index.WriteItems(f.get()), 1);
  }
  EXPECT_EQ(zevatest::readFile(path), zevawriter::indexBlocks(longPath, 12, kEntries, kSweeps).bytes());
  // Nothing in the test sets these fields: the writers derive them from the tables, here 4 entries
  // and the end of the third sweep.
  EXPECT_EQ(index.m_dwItemCount, 4u);
  EXPECT_EQ(index.m_qwLastSweepEnd, kT0 + 2500000);

  CMIndex1 back;
  ReadResult r = readIndex(path, back);
  ASSERT_EQ(r.headers, 1);
  ASSERT_EQ(r.items, 1);
  EXPECT_EQ(std::memcmp(back.m_szFileName, longPath.data(), 257), 0);
  EXPECT_EQ(back.m_dwStreamCount, 12u);
  EXPECT_EQ(entriesOf(back), kEntries);
  EXPECT_EQ(sweepsOf(back), kSweeps);
}

TEST(MIndex1, EmptyIndexWritesEmptyTablesAndPassesTheCheck) {
  // With no entries and no sweep lists at all: sizes 303, 0 and 0, first and last times 0.
  CMIndex1 index;
  // The header fields must be reset when the tables are empty. If they were written as they stand,
  // 77 would turn up in the file and the byte comparison would fail.
  index.m_qwFirstItemTime = index.m_qwLastItemTime = 77;  // left over from earlier use
  index.m_qwFirstSweepStart = index.m_qwLastSweepEnd = 77;
  char name[] = "short";
  TempDir dir;
  const std::string path = dir.file("empty");
  {
    File f = openFile(path, "wb");
    EXPECT_EQ(index.WriteHeaders(f.get(), name, 2), 1);
    EXPECT_EQ(index.WriteItems(f.get()), 1);
  }
  const Bytes expected = zevawriter::indexBlocks("short", 2, {}, {}).bytes();
  ASSERT_EQ(zevatest::readFile(path), expected);
  ASSERT_EQ(expected.size(), kHeaderChunk + 16 + 16);

  CMIndex1 back;
  ReadResult r = readIndex(path, back);
  ASSERT_EQ(r.items, 1);
  EXPECT_EQ(back.m_qwFirstItemTime, 0u);
  EXPECT_EQ(back.m_qwLastItemTime, 0u);
  EXPECT_EQ(back.m_qwFirstSweepStart, 0u);
  EXPECT_EQ(back.m_qwLastSweepEnd, 0u);
  EXPECT_EQ(back.HasIndexes(), 0);
  EXPECT_EQ(back.HasSweeps(), 0);
  // The index file itself stands in for the data file. With no entries there is no position to
  // look up, and the expected answer is 1.
  File data = openFile(path, "rb");
  EXPECT_EQ(back.CheckIndex(data.get()), 1);
}

TEST(MIndex1, WritersReportAFailedWrite) {
  TempDir dir;
  // The file has to exist for mode "rb" to open it; its eight bytes are not looked at.
  const std::string path = dir.write("readonly", Bytes(8, 0));
  File f = openFile(path, "rb");  // a stream that cannot be written
  CMIndex1 index;
  index.Add(1, 2);
  char name[] = "x";
  EXPECT_EQ(index.WriteHeaders(f.get(), name, 1), 0);
  EXPECT_EQ(index.WriteItems(f.get()), 0);
}

// The entry's time must equal the start time stored in the chunk at its position. For example, kT0
// + 100 matches the second chunk, while kT0 + 101 does not.
TEST(MIndex1, CheckIndexComparesTheLastEntryWithTheChunkInTheDataFile) {
  // A small data area: two data chunks of one stream after a 40-byte lead-in.
  ByteWriter data;
  data.zeros(40);
  const std::uint64_t first = data.size();
  data.append(zevawriter::chunk("elec0001", ByteWriter().u64(kT0).u64(kT0 + 100).zeros(24)));
  const std::uint64_t second = data.size();
  data.append(zevawriter::chunk("elec0001", ByteWriter().u64(kT0 + 100).u64(kT0 + 200).zeros(8)));
  TempDir dir;
  const std::string path = dir.write("data", data.bytes());

  struct Case {
    const char* name;
    std::vector<IndexEntry> entries;
    int expected;
  };
  // The last three positions probe the arithmetic: the end of the file leaves nothing to read,
  // UINT64_MAX - 3 wraps as soon as more than 3 is added, and 2^63 does not fit a signed 64-bit
  // offset.
  const std::vector<Case> cases = {
      {"last entry matches", {{kT0, first}, {kT0 + 100, second}}, 1},
      {"only the last entry is looked at", {{kT0 + 5, first}, {kT0 + 100, second}}, 1},
      {"another recording's chunk", {{kT0, first}, {kT0 + 101, second}}, 0},
      {"position of a different chunk", {{kT0 + 100, first}}, 0},
      {"position past the end", {{kT0, data.size()}}, 0},
      {"position that overflows", {{kT0, UINT64_MAX - 3}}, 0},
      {"position beyond any seek", {{kT0, std::uint64_t(1) << 63}}, 0},
  };
  for (const Case& c : cases) {
    CMIndex1 index;
    for (const IndexEntry& e : c.entries) index.Add(e.time, e.position);
    File f = openFile(path, "rb");
    EXPECT_EQ(index.CheckIndex(f.get()), c.expected) << c.name;
  }
}

// Times and sweeps move by the offset, while positions are rebased on the other's first entry: 700
// becomes 9000 and 900 becomes 9000 + (900 - 700) = 9200.
TEST(MIndex1, AddIndexShiftsEntriesAndJoinsTouchingSweeps) {
  CMIndex1 a;
  a.Add(100, 1000);
  a.Add(200, 5000);
  setSweeps(a, {{100, 150}, {160, 300}});

  CMIndex1 b;
  b.Add(0, 700);
  b.Add(50, 900);
  const unsigned long long offset = 1000;

  struct Case {
    const char* name;
    std::vector<IndexSweep> other;
    std::vector<IndexSweep> expected;
  };
  // In the touching case a's last sweep {160, 300} is extended to the other's first end, 400 +
  // 1000 = 1400, and {500, 600} follows as {1500, 1600}. A start of 301 is enough to keep the
  // sweeps apart.
  const std::vector<Case> cases = {
      // The other's first sweep starts (before the shift) where a's last one ends.
      {"touching", {{300, 400}, {500, 600}}, {{100, 150}, {160, 1400}, {1500, 1600}}},
      {"apart", {{301, 400}}, {{100, 150}, {160, 300}, {1301, 1400}}},
      {"other has empty lists", {}, {{100, 150}, {160, 300}}},
  };
  for (const Case& c : cases) {
    // AddIndex changes its target, so each case works on its own copy and a stays as it was.
    CMIndex1 into(a);
    setSweeps(b, c.other);
    into.AddIndex(b, offset, 9000);
    EXPECT_EQ(sweepsOf(into), c.expected) << c.name;
    EXPECT_EQ(entriesOf(into), (std::vector<IndexEntry>{{100, 1000}, {200, 5000}, {1000, 9000}, {1050, 9200}}))
        << c.name;
  }
}

TEST(MIndex1, AddIndexWithMissingListsOrEntries) {
  // The other has no sweep lists: only entries are appended, and no lists appear.
  CMIndex1 plain;
  plain.Add(10, 100);
  CMIndex1 other;
  other.Add(20, 300);
  plain.AddIndex(other, 5, 400);
  EXPECT_EQ(plain.m_pSweepStarts, nullptr);
  EXPECT_EQ(entriesOf(plain), (std::vector<IndexEntry>{{10, 100}, {25, 400}}));

  // This index has no lists and the other has sweeps but no entries.
  CMIndex1 fresh;
  CMIndex1 sweepsOnly;
  // With no entries in the other index there is no first position to rebase on; the sweeps must
  // still be shifted and appended, to lists created for them.
  setSweeps(sweepsOnly, {{1, 2}, {3, 4}});
  fresh.AddIndex(sweepsOnly, 10, 0);
  EXPECT_EQ(sweepsOf(fresh), (std::vector<IndexSweep>{{11, 12}, {13, 14}}));
  EXPECT_EQ(fresh.HasIndexes(), 0);

  // Adding an index to itself doubles it.
  CMIndex1 self;
  self.Add(1, 50);
  self.Add(2, 80);
  setSweeps(self, {{1, 2}});
  // Source and target are the same vectors here, so the loop must not follow the growing end or
  // use references that a reallocation invalidates. The second position becomes 100 + (80 - 50) =
  // 130.
  self.AddIndex(self, 10, 100);
  EXPECT_EQ(entriesOf(self), (std::vector<IndexEntry>{{1, 50}, {2, 80}, {11, 100}, {12, 130}}));
  EXPECT_EQ(sweepsOf(self), (std::vector<IndexSweep>{{1, 2}, {11, 12}}));
}

TEST(MIndex1, CopiesAreDeepAndDestroyKeepsTheHeader) {
  CMIndex1 src;
  src.Add(1, 10);
  setSweeps(src, {{1, 5}});
  char name[] = "rec.zev";
  TempDir dir;
  {
    // Writing the header is what fills in the name, stream count and sweep values that the copies
    // are compared on; the file is not read.
    File f = openFile(dir.file("h"), "wb");
    ASSERT_EQ(src.WriteHeaders(f.get(), name, 3), 1);
  }

  CMIndex1 copy(src);
  CMIndex1 assigned;
  // The target starts with two sweeps of its own, so the assignment has to replace them and not
  // append to them.
  setSweeps(assigned, {{7, 8}, {9, 10}});
  assigned = src;
  // The list holds pointers because a list of CMIndex1 values would copy the objects again and
  // test those copies.
  for (CMIndex1* c : {&copy, &assigned}) {
    EXPECT_EQ(entriesOf(*c), entriesOf(src));
    EXPECT_EQ(sweepsOf(*c), (std::vector<IndexSweep>{{1, 5}}));
    EXPECT_NE(c->m_pSweepStarts.get(), src.m_pSweepStarts.get());
    EXPECT_STREQ(c->m_szFileName, "rec.zev");
    EXPECT_EQ(c->m_dwStreamCount, 3u);
    EXPECT_EQ(c->m_dwSweepCount, 1u);
    EXPECT_EQ(c->m_qwLastSweepEnd, 5u);
  }
  // Changing the copy and then looking at the source shows that neither the entries nor the sweep
  // lists are shared.
  copy.m_Items[0].m_qwTime = 99;
  (*copy.m_pSweepEnds)[0] = 99;
  EXPECT_EQ(src.m_Items[0].m_qwTime, 1u);
  EXPECT_EQ((*src.m_pSweepEnds)[0], 5u);

  // A source without sweep lists leaves none in the target.
  CMIndex1 bare;
  assigned = bare;
  EXPECT_EQ(assigned.m_pSweepStarts, nullptr);
  EXPECT_EQ(assigned.m_pSweepEnds, nullptr);
  EXPECT_EQ(assigned.HasIndexes(), 0);

  // Destroy drops the entries and both lists but leaves the header fields, so m_dwItemCount still
  // says 1 while the index is empty. HasIndexes and HasSweeps tell what is really held.
  src.Destroy();
  EXPECT_EQ(src.HasIndexes(), 0);
  EXPECT_EQ(src.HasSweeps(), 0);
  EXPECT_EQ(src.m_pSweepStarts, nullptr);
  EXPECT_EQ(src.m_pSweepEnds, nullptr);
  EXPECT_EQ(src.m_dwItemCount, 1u);
  EXPECT_STREQ(src.m_szFileName, "rec.zev");
}

TEST(MIndex1, NewIndexReservesRoomAndHasNothing) {
  CMIndex1 index;
  // reserve may give more room than asked for, hence a lower bound and not an exact value.
  EXPECT_GE(index.m_Items.capacity(), 4001u);
  EXPECT_EQ(index.HasIndexes(), 0);
  EXPECT_EQ(index.HasSweeps(), 0);
  setSweeps(index, {});
  EXPECT_EQ(index.HasSweeps(), 0);  // lists that exist but are empty
}

TEST(MIndex1DeathTest, GetAtPastTheEntriesIsACallerError) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  CMIndex1 index;
  index.Add(1, 2);
  EXPECT_EQ(index.GetAt(0).m_qwTime, 1u);
  // Index 1 is the first one past a single entry. The pattern is the text of the failed condition,
  // so rewording the check in GetAt breaks this test.
  EXPECT_DEATH(index.GetAt(1), "i < m_Items.size\\(\\)");
}
