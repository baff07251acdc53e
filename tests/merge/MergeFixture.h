// Shared set-up of the merge tests: small synthetic recordings written with the recording
// writer into a temporary folder and opened, and readers that list what a data file holds
// (its data chunks in file order, the records of each stream) for comparison.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Recording.h"
#include "Records.h"
#include "Synth.h"
#include "TempDir.h"
#include "zeva.h"

namespace mergetest {

namespace zw = zevawriter;

constexpr std::uint64_t kMs = 1000000ULL;
constexpr std::uint64_t kSecond = 1000000000ULL;

// 100 ms of 4 electrodes and 1 analog input at 25 kHz in chunks of 10 ms, with a trigger
// every 20 ms and two spikes per chunk: 10 blocks of 4 chunks.
inline zw::SynthOptions smallRecording(std::uint64_t start, bool triggered = false) {
  zw::SynthOptions o;
  o.startTime = start;
  o.electrodeChannels = 4;
  o.analogChannels = 1;
  o.framesPerChunk = 250;
  o.totalFrames = 2500;
  o.triggerIntervalFrames = 500;
  o.preTriggerFrames = 100;
  o.spikesPerChunk = 2;
  o.spikePreFrames = 10;
  o.spikePostFrames = 20;
  if (triggered) {
    o.triggered = true;
    o.sweepFrames = 750;  // 30 ms sweeps, the last one shorter
    o.gapNs = 50 * kMs;
  }
  return o;
}

// An opened input file of a merge.
struct Input {
  std::string path;
  std::unique_ptr<CZEVAStreamFile> file = std::make_unique<CZEVAStreamFile>();
  bool ok = false;
};

inline Input writeAndOpen(const zevatest::TempDir& dir, const std::string& name, const zw::Recording& rec) {
  Input in;
  in.path = dir.file(name);
  in.ok = rec.writeTo(in.path) && in.file->OpenFile(in.path.c_str()) == 0;
  return in;
}

inline Input writeAndOpen(const zevatest::TempDir& dir, const std::string& name, const zw::Synth& synth) {
  Input in;
  in.path = dir.file(name);
  in.ok = synth.writeTo(in.path) && in.file->OpenFile(in.path.c_str()) == 0;
  return in;
}

// One data chunk as stored: id, times and payload.
struct ChunkImage {
  std::string id;
  std::uint64_t from = 0;
  std::uint64_t to = 0;
  std::vector<unsigned char> payload;
  bool operator==(const ChunkImage& o) const {
    return id == o.id && from == o.from && to == o.to && payload == o.payload;
  }
};

inline std::ostream& operator<<(std::ostream& os, const ChunkImage& c) {
  return os << c.id << " [" << c.from << ", " << c.to << "] " << c.payload.size() << " bytes";
}

// Every data chunk of an open file, read with the file-level cursor.
inline std::vector<ChunkImage> chunksOf(CZEVAStreamFile& f) {
  std::vector<ChunkImage> out;
  CZEVAChunk* c = f.GetFirstChunk();
  while (c) {
    ChunkImage img;
    img.id.assign(c->m_szID, 8);
    img.from = c->GetTimeStampFrom()->GetTimeStamp();
    img.to = c->GetTimeStampTo()->GetTimeStamp();
    img.payload.resize(c->m_qwSize);
    if (!img.payload.empty()) {
      std::vector<short> buf((img.payload.size() + 1) / 2);
      EXPECT_EQ(c->ReadData(buf.data()), c->m_qwSize);
      std::memcpy(img.payload.data(), buf.data(), img.payload.size());
    }
    out.push_back(std::move(img));
    CZEVAChunk* next = f.GetNextChunk(c);
    if (!next) break;
    c = next;
  }
  delete c;
  return out;
}

template <class R>
std::vector<R> shifted(std::vector<R> records, std::uint64_t shift) {
  for (R& r : records) r.time += shift;
  return records;
}

// The chunks the writer made for a synthetic recording, with every time (chunk times and
// the time of each trigger and spike record) moved by `shift` (modulo 2^64).
inline std::vector<ChunkImage> expectedChunks(const zw::Synth& s, std::uint64_t shift) {
  std::vector<ChunkImage> out;
  s.forEachChunk([&](std::size_t stream, const zw::SynthBlock& b, const zw::Bytes& payload) {
    ChunkImage img;
    img.id = s.description().chunkIdOf(stream);
    img.id.resize(8, ' ');
    img.from = b.from + shift;
    img.to = b.to + shift;
    if (static_cast<int>(stream) == s.triggerStream())
      img.payload = zw::triggerPayload(shifted(s.triggersIn(b), shift), s.options().triggerHeaderVersion);
    else if (static_cast<int>(stream) == s.spikeStream())
      img.payload = zw::spikePayload(shifted(s.spikesIn(b), shift), s.options().spikeHeaderVersion);
    else img.payload = payload;
    out.push_back(std::move(img));
  });
  return out;
}

// One record of a stream as the library decodes it: its time and its values.
struct Record {
  std::uint64_t time = 0;
  std::vector<long> values;
  bool operator==(const Record& o) const { return time == o.time && values == o.values; }
};

inline std::ostream& operator<<(std::ostream& os, const Record& r) {
  os << r.time << ":";
  for (long v : r.values) os << " " << v;
  return os;
}

// Every record of stream `index`, read with the stream's event cursor.
inline std::vector<Record> recordsOf(CZEVAStreamFile& f, long index) {
  std::vector<Record> out;
  CZEVAStream* s = f.GetStream(index);
  if (!s) return out;
  CZEVAEvent* e = s->GetFirstEvent();
  while (e) {
    Record r;
    r.time = e->GetRawTimeStamp();
    if (auto* raw = dynamic_cast<CZEVAEvtRaw*>(e)) {
      for (long c = 0; c < s->GetChannelCount(); ++c) r.values.push_back(raw->GetADData(static_cast<short>(c)));
    } else if (auto* trg = dynamic_cast<CZEVAEvtTrigger*>(e)) {
      r.values = {trg->GetADData(), static_cast<long>(trg->GetManualTriggerCount()),
                  static_cast<long>(trg->GetTrialNumber()), static_cast<long>(trg->GetStimulusNumber())};
    } else if (auto* spk = dynamic_cast<CZEVAEvtSpike*>(e)) {
      r.values = {spk->GetChannel(), spk->GetPreEvent(), spk->GetUnitID(), spk->GetHWID(), spk->GetCount()};
      for (long i = 0; i < spk->GetCount(); ++i) r.values.push_back(spk->GetADData(static_cast<int>(i)));
    }
    out.push_back(std::move(r));
    if (!e->Next()) break;
  }
  delete e;
  return out;
}

// A progress callback that records every report it gets and asks to stop once a report's
// text contains `stopAt` (when set).
struct Reports {
  std::vector<std::pair<std::string, int>> seen;
  std::string stopAt;
};
inline Reports* g_reports = nullptr;
inline int recordReport(const char* message, int percent) {
  if (!g_reports) return 0;
  g_reports->seen.emplace_back(message ? message : "", percent);
  return !g_reports->stopAt.empty() && g_reports->seen.back().first.find(g_reports->stopAt) != std::string::npos;
}

// Installs a Reports for the life of a test.
struct ReportScope {
  Reports reports;
  ReportScope() { g_reports = &reports; }
  ~ReportScope() { g_reports = nullptr; }
};

inline std::string lastMergeError() {
  char buf[257] = {};
  CZEVAStreamFile::GetLastMergeError(buf, 256);
  return buf;
}

inline bool fileExists(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f) std::fclose(f);
  return f != nullptr;
}

}  // namespace mergetest
