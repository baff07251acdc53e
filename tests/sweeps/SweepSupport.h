// Helpers of the raw-data and sweep tests: synthetic recordings opened from a temporary
// folder, and a plain walk over the chunk headers of a file's bytes, independent of the
// library, to tell where each chunk lies.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Synth.h"
#include "TempDir.h"
#include "stream/ZEVAStream.h"
#include "stream/ZEVAStreamFile.h"

namespace sweepstest {

// A synthetic recording written to a folder and opened.
struct Opened {
  explicit Opened(const zevawriter::SynthOptions& o, const std::string& name = "rec.zev")
      : synth(o), path(dir.file(name)) {
    if (!synth.writeTo(path)) throw std::runtime_error("cannot write " + path);
    open();
  }
  void open() {
    file = std::make_unique<CZEVAStreamFile>();
    if (file->OpenFile(path.c_str()) != 0) throw std::runtime_error("cannot open " + path);
  }
  CZEVAStream* elec() { return file->GetStream(synth.electrodeStream()); }
  // The folder as the index folder (with its trailing separator).
  void useIndexFolder() {
    std::string d = dir.path() + "/";
    file->SetTempDir(&d[0]);
  }
  std::string indexFile() const {
    return dir.path() + "/zevidx" + std::to_string(synth.description().header.startPressed);
  }

  zevatest::TempDir dir;
  zevawriter::Synth synth;
  std::string path;
  std::unique_ptr<CZEVAStreamFile> file;
};

// Expected frame-interleaved values of raw stream `stream` (with `channels` channels) for
// recorded frames [first, first + count).
inline std::vector<short> expectedFrames(std::size_t stream, std::size_t channels, std::uint64_t first,
                                         std::uint64_t count) {
  std::vector<short> v;
  v.reserve(static_cast<std::size_t>(count * channels));
  for (std::uint64_t f = first; f < first + count; ++f)
    for (std::size_t c = 0; c < channels; ++c) v.push_back(zevawriter::sampleValue(stream, c, f));
  return v;
}

// Expected values of one channel for recorded frames [first, first + count).
inline std::vector<short> expectedChannel(std::size_t stream, std::size_t channel, std::uint64_t first,
                                          std::uint64_t count) {
  std::vector<short> v;
  for (std::uint64_t f = first; f < first + count; ++f) v.push_back(zevawriter::sampleValue(stream, channel, f));
  return v;
}

inline CZEVATimeStamp stamp(std::uint64_t t) {
  CZEVATimeStamp s;
  s.SetTimeStamp(t);
  return s;
}

struct ChunkAt {
  std::uint64_t offset;  // of the chunk header
  std::string id;
  std::uint64_t from, to;
};

// Every data chunk of a file in file order, read from its bytes with the layout of the
// format (id, size, from, to, payload), from the first data chunk on.
inline std::vector<ChunkAt> chunkHeaders(const std::string& path, std::uint64_t firstChunk) {
  std::vector<unsigned char> b = zevatest::readFile(path);
  auto u64 = [&](std::uint64_t at) {
    std::uint64_t v;
    std::memcpy(&v, &b[static_cast<std::size_t>(at)], 8);
    return v;
  };
  std::vector<ChunkAt> out;
  for (std::uint64_t p = firstChunk; p + 32 <= b.size();) {
    ChunkAt c{p, std::string(reinterpret_cast<const char*>(&b[static_cast<std::size_t>(p)]), 8), u64(p + 16),
              u64(p + 24)};
    out.push_back(c);
    p += 16 + u64(p + 8);
  }
  return out;
}

// Start and end of a sweep.
struct Sweep {
  std::uint64_t start, end;
  bool operator==(const Sweep& o) const { return start == o.start && end == o.end; }
};

inline std::vector<Sweep> sweepsOf(CZEVAStreamFile& f, long n) {
  std::vector<Sweep> out;
  for (long k = 0; k < n; ++k) {
    CZEVATimeStamp* s = f.GetSweepStartTimeAt(k);
    CZEVATimeStamp* e = f.GetSweepEndTimeAt(k);
    EXPECT_TRUE(s && e);
    if (!s || !e) break;
    EXPECT_EQ(s->GetStart(), f.GetStartTime()->GetTimeStamp()) << "start value of sweep " << k;
    EXPECT_EQ(f.GetSweepRawStartTimeAt(k), s->GetTimeStamp());
    out.push_back({s->GetTimeStamp(), e->GetTimeStamp()});
    delete s;
    delete e;
  }
  return out;
}

inline std::vector<Sweep> expectedSweeps(const zevawriter::Synth& sy) {
  std::vector<Sweep> out;
  for (const auto& s : sy.sweeps()) out.push_back({s.from, s.to});
  return out;
}

// The index file read back with the index reader.
inline bool readIndexFile(const std::string& path, CMIndex1& index) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  const bool ok = index.ReadHeaders(f) && index.ReadItems(f);
  std::fclose(f);
  return ok;
}

}  // namespace sweepstest
