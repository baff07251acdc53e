// Counts read from a file never size an allocation beyond what the file can hold, and a walk
// over a recording holds at most one chunk payload per cursor. This program replaces the
// global allocation functions to see the largest single request and the bytes held at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>

#include "../../fuzz/Exercise.h"
#include "../../fuzz/SeedRecordings.h"
#include "TempDir.h"
#include "Portable.h"

namespace {
std::atomic<std::size_t> g_largest{0};
std::atomic<long long> g_live{0};
std::atomic<long long> g_peak{0};

void* counted(std::size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  std::size_t prev = g_largest.load();
  while (n > prev && !g_largest.compare_exchange_weak(prev, n)) {
  }
  const long long live = g_live += static_cast<long long>(zevatest::usableSize(p));
  long long peak = g_peak.load();
  while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
  }
  return p;
}
void released(void* p) {
  if (!p) return;
  g_live -= static_cast<long long>(zevatest::usableSize(p));
  std::free(p);
}
}  // namespace

void* operator new(std::size_t n) { return counted(n); }
void* operator new[](std::size_t n) { return counted(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return counted(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p, const std::nothrow_t&) noexcept { released(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { released(p); }
void operator delete(void* p) noexcept { released(p); }
void operator delete[](void* p) noexcept { released(p); }
void operator delete(void* p, std::size_t) noexcept { released(p); }
void operator delete[](void* p, std::size_t) noexcept { released(p); }

namespace {

namespace zw = zevawriter;
using zevaseeds::Bytes;

// Largest single request and the most bytes held at once (above what was held before)
// while f runs.
struct Usage {
  std::size_t largest;
  long long peakAbove;
};
template <typename F>
Usage measure(F f) {
  g_largest = 0;
  const long long before = g_live.load();
  g_peak = before;
  f();
  return {g_largest.load(), g_peak.load() - before};
}

constexpr std::uint32_t kHuge = 50000000;   // far more than any of these files could hold
constexpr std::size_t kAllowed = 1u << 20;  // no request of a hostile open comes near this

std::uint64_t put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
  return at;
}

std::size_t find(const Bytes& hay, const std::string& needle, std::size_t from = 0) {
  auto it = std::search(hay.begin() + static_cast<std::ptrdiff_t>(from), hay.end(), needle.begin(), needle.end());
  return it == hay.end() ? std::string::npos : static_cast<std::size_t>(it - hay.begin());
}

// A small recording of two streams, with the declared count set by `damage`.
struct CountCase {
  const char* what;
  int expectedOpen;
  std::function<Bytes()> make;
};

Bytes twoStreams(const std::function<void(zw::Recording&)>& edit) {
  zw::Recording r;
  r.header.electrodeChannels = r.header.totalChannels = 2;
  const std::size_t s = r.addStream(zw::makeStream("analog", "Electrode Raw Data", "elec0001", 1, 2));
  zw::Stream t = zw::makeStream("trigger", "Trigger 1", "trig0001", 2, 1);
  t.headerVersion = 6;
  t.privateBlock = zw::triggerBlock(zw::TriggerSettingsRecord(), 6, true).bytes();
  const std::size_t ts = r.addStream(t);
  for (int k = 0; k < 3; ++k) {
    const std::uint64_t from = zw::kDefaultStartTime + k * 2000000ull;
    r.addChunk(s, from, from + 2000000,
               zw::rawFrames(2, 50, [](std::size_t c, std::size_t f) { return static_cast<std::int16_t>(c + f); }));
    zw::TriggerRecord tr;
    tr.time = from + 100;
    r.addChunk(ts, from, from + 2000000, zw::triggerPayload({tr}, 6));
  }
  edit(r);
  return r.build();
}

Bytes withIndex(std::uint32_t items, std::uint32_t sweeps) {
  zw::Recording r;
  const std::size_t s = r.addStream(zw::makeStream("analog", "Electrode Raw Data", "elec0001", 1, 2));
  r.addChunk(s, zw::kDefaultStartTime, zw::kDefaultStartTime + 2000000,
             zw::rawFrames(2, 50, [](std::size_t, std::size_t f) { return static_cast<std::int16_t>(f); }));
  const zw::FileOffsets off = r.offsets();
  std::vector<zw::IndexEntry> entries = {{zw::kDefaultStartTime, off.chunks[0]}};
  std::vector<zw::IndexSweep> sw = {{zw::kDefaultStartTime, zw::kDefaultStartTime + 2000000}};
  zw::IndexHeader h = zw::indexHeaderFor("x.zev", 1, entries, sw);
  if (items) h.itemCount = items;
  if (sweeps) h.sweepCount = sweeps;
  zw::ByteWriter tail;
  tail.append(zw::indexHeaderChunk(h)).append(zw::indexEntriesChunk(entries)).append(zw::indexSweepsChunk(sw));
  r.header.withIndex = 1;
  r.appendTail(tail.bytes(), true);
  return r.build();
}

Bytes stimulatorWith(int which, std::uint32_t value) {
  zw::Recording r = zevaseeds::setupRecording(3, 7);
  Bytes b = r.build();
  // The list-mode table of the block: entry count, name length, "list", group count,
  // 8-byte key, pair count, pairs.
  const std::size_t name = find(b, "list", static_cast<std::size_t>(r.offsets().stimulator));
  const std::size_t at[] = {name - 8, name - 4, name + 4, name + 16};
  put32(b, at[which], value);
  return b;
}

// On Windows the library is a DLL with its own binding of operator new: the replacement
// above sees only this program's allocations, not the library's.
#if defined(_WIN32)
#define REQUIRE_ALLOCATIONS_SEEN() GTEST_SKIP() << "allocations inside the library DLL are not seen from here"
#else
#define REQUIRE_ALLOCATIONS_SEEN() (void)0
#endif

TEST(DeclaredCounts, FailWithoutAllocatingForTheCount) {
  REQUIRE_ALLOCATIONS_SEEN();
  const CountCase cases[] = {
      {"stream count", 3, [] { return twoStreams([](zw::Recording& r) { r.header.streamCount = kHuge; }); }},
      {"channel count", 3, [] { return twoStreams([](zw::Recording& r) { r.streams[0].channelCount = kHuge; }); }},
      // The channel's read stops at the count; the stream's header goes on after it.
      {"reference count", 0,
       [] { return twoStreams([](zw::Recording& r) { r.streams[0].channels[1].referenceCount = kHuge; }); }},
      {"layout records", 3,
       [] {
         zw::Recording r = zevaseeds::setupRecording(3, 7);
         zw::LayoutChunk l;
         l.records.resize(2);
         l.recordCount = static_cast<int>(kHuge);
         r.layoutChunk = zw::layoutChunk(l).bytes();
         return r.build();
       }},
      {"list-mode entries", 3, [] { return stimulatorWith(0, kHuge); }},
      {"list-mode name length", 3, [] { return stimulatorWith(1, kHuge); }},
      {"list-mode groups", 3, [] { return stimulatorWith(2, kHuge); }},
      {"list-mode pairs", 3, [] { return stimulatorWith(3, kHuge); }},
      {"index entries", 0, [] { return withIndex(kHuge, 0); }},
      {"index sweeps", 0, [] { return withIndex(0, kHuge); }},
  };
  zevatest::TempDir dir;
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.write("counts.zev", c.make());
    CZEVAStreamFile f;
    int rc = -1;
    const Usage u = measure([&] { rc = f.OpenFile(path.c_str()); });
    EXPECT_EQ(rc, c.expectedOpen);
    EXPECT_LT(u.largest, kAllowed);
    if (rc == 0) {
      // A damaged in-file index is not taken.
      EXPECT_FALSE(f.GetIndex()->HasIndexes());
      EXPECT_EQ(f.GetWithIndex(), 0);
    }
  }
}

// The same counts inside settings blocks and records: the info object or the record is
// refused, nothing is sized by the count.
TEST(DeclaredCounts, SettingsAndRecordsWithImpossibleCounts) {
  REQUIRE_ALLOCATIONS_SEEN();
  zevatest::TempDir dir;
  zw::Recording r;
  r.header.electrodeChannels = r.header.totalChannels = 2;
  zw::Stream spk = zw::makeStream("spikes", "Spikes 1", "spks0001", 1, 2);
  spk.headerVersion = 8;
  zw::SpikeSettings ss;
  ss.channels.resize(1);
  Bytes block = zw::spikeBlock(ss, 8).bytes();
  spk.privateBlock = block;
  const std::size_t s = r.addStream(spk);
  zw::SpikeRecord rec;
  rec.time = zw::kDefaultStartTime + 10;
  rec.samples = {1, 2, 3};
  zw::SpikeRecord liar = rec;
  liar.sampleCount = static_cast<std::int32_t>(kHuge);
  r.addChunk(s, zw::kDefaultStartTime, zw::kDefaultStartTime + 1000000, zw::spikePayload({rec, liar, rec}, 8));
  Bytes bytes = r.build();
  const std::string path = dir.write("records.zev", bytes);
  CZEVAStreamFile f;
  ASSERT_EQ(f.OpenFile(path.c_str()), 0);
  CZEVAStream* stream = f.GetStream(0);
  CZEVAEvent* e = nullptr;
  long events = 0;
  const Usage u = measure([&] {
    e = stream->GetFirstEvent();
    if (e) {
      do ++events;
      while (e->Next());
    }
  });
  delete e;
  EXPECT_EQ(events, 1);  // the record that claims more samples than the chunk holds ends it
  EXPECT_LT(u.largest, kAllowed);

  // Every 32-bit position of the spike block set to a huge count: the reader refuses or reads
  // something, and never sizes a table by it.
  for (std::size_t at = 8; at + 4 <= block.size(); ++at) {
    SCOPED_TRACE("count at block offset " + std::to_string(at));
    Bytes b = block;
    put32(b, at, kHuge);
    zw::Recording q = r;
    q.streams[0].privateBlock = b;
    CZEVAStreamFile g;
    ASSERT_EQ(g.OpenFile(dir.write("block.zev", q.build()).c_str()), 0);
    void* info = nullptr;
    const Usage w = measure([&] { info = g.GetStream(0)->GetInfo(); });
    delete static_cast<CZEVAInfoSpike*>(info);
    EXPECT_LT(w.largest, kAllowed);
  }
}

// A separate index file that declares more entries than it holds is not taken: the index is
// built again from the data and the sweeps come out right.
TEST(DeclaredCounts, SeparateIndexFileWithImpossibleCount) {
  REQUIRE_ALLOCATIONS_SEEN();
  zevatest::TempDir dir;
  zw::Synth synth(zevaseeds::indexFixtureOptions());
  const std::string path = dir.file("data.zev");
  ASSERT_TRUE(synth.writeTo(path));
  const zw::Recording r = synth.recording();
  std::vector<zw::IndexEntry> entries = {{synth.blocks()[0].from, r.offsets().chunks[0]}};
  std::vector<zw::IndexSweep> sweeps;
  for (const auto& s : synth.sweeps()) sweeps.push_back({s.from, s.to});
  zw::IndexHeader h = zw::indexHeaderFor("data.zev", 4, entries, sweeps);
  h.itemCount = kHuge;
  zw::ByteWriter idx;
  idx.append(zw::indexHeaderChunk(h)).append(zw::indexEntriesChunk(entries)).append(zw::indexSweepsChunk(sweeps));
  const std::string folder = dir.path() + "/";
  zw::writeBytes(folder + "zevidx" + std::to_string(synth.description().header.startPressed), idx.bytes());

  CZEVAStreamFile f;
  ASSERT_EQ(f.OpenFile(path.c_str()), 0);
  std::vector<char> text(folder.begin(), folder.end());
  text.push_back('\0');
  f.SetTempDir(text.data());
  long n = 0;
  const Usage u = measure([&] { n = f.GetSweepCount(); });
  EXPECT_EQ(n, static_cast<long>(synth.sweeps().size()));
  EXPECT_LT(u.largest, kAllowed);
}

// Walking a recording of large chunks holds one payload per cursor, whatever the length.
TEST(WalkMemory, OnePayloadPerCursor) {
  REQUIRE_ALLOCATIONS_SEEN();
  zevatest::TempDir dir;
  zw::Recording r;
  r.header.electrodeChannels = r.header.totalChannels = 4;
  const std::size_t s = r.addStream(zw::makeStream("analog", "Electrode Raw Data", "elec0001", 1, 4));
  const std::size_t frames = 25000;  // 200000 bytes per chunk
  const long long payload = static_cast<long long>(frames) * 4 * 2;
  const int chunks = 24;
  for (int k = 0; k < chunks; ++k) {
    const std::uint64_t from = zw::kDefaultStartTime + k * 1000000000ull;
    r.addChunk(s, from, from + 1000000000ull,
               zw::rawFrames(4, frames, [](std::size_t c, std::size_t f) { return static_cast<std::int16_t>(c * f); }));
  }
  const std::string path = dir.write("large.zev", r.build());
  CZEVAStreamFile f;
  ASSERT_EQ(f.OpenFile(path.c_str()), 0);
  CZEVAStream* stream = f.GetStream(0);

  long walked = 0;
  Usage u = measure([&] {
    CZEVAChunk* c = f.GetFirstChunk();
    while (c) {
      ++walked;
      CZEVAChunk* next = f.GetNextChunk(c);
      if (!next) break;
      c = next;
    }
    delete c;
  });
  EXPECT_EQ(walked, chunks);
  EXPECT_LT(u.peakAbove, payload / 4);  // chunk headers only

  long events = 0;
  u = measure([&] {
    CZEVAEvent* e = stream->GetFirstEvent();
    if (e) {
      do ++events;
      while (e->Next());
    }
    delete e;
  });
  EXPECT_EQ(events, static_cast<long>(frames) * chunks);
  EXPECT_LT(u.peakAbove, 2 * payload + payload / 2);  // the payload held and the one coming in
  EXPECT_GE(u.peakAbove, payload);                    // (the measure sees payloads at all)
}

}  // namespace
