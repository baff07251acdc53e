// Recordings for the MATLAB/Octave tests, made by the recording writer, and the C++
// library's own reading of their samples for comparison.
//
//   zeva_matfixture write DIR                       the recordings below into DIR
//   zeva_matfixture raw FILE STREAM T0 T1 OUT       GetRawData of stream STREAM (from 0) from
//                                                   T0 to T1 ns after the start
//   zeva_matfixture sweep FILE STREAM SWEEP OUT     the samples of sweep SWEEP (from 0)
//
// The readings are written to OUT as int16 values, frame after frame.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Recording.h"
#include "Records.h"
#include "SettingsBlocks.h"
#include "Synth.h"
#include "zeva.h"

using namespace zevawriter;

namespace {

constexpr std::uint64_t kMs = 1000000;

bool writeFile(const std::string& path, const void* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

// Average, analyzer, spike-parameter and burst-parameter streams beside a small electrode
// stream: three blocks of 10 ms at 10 kHz.
bool writeEvents(const std::string& path) {
  Recording r;
  r.header.millisamplesPerSecond = 10000000;
  r.header.electrodeChannels = 4;
  r.header.totalChannels = 4;
  r.header.sourceType = 0;
  const std::uint64_t t0 = r.header.startTime;
  auto add = [&](const char* type, const char* name, const char* buffer, int number, int headerVersion,
                 Bytes settings) {
    Stream s = makeStream(type, name, buffer, static_cast<std::int16_t>(number), 4);
    s.headerVersion = static_cast<std::uint16_t>(headerVersion);
    s.millisamplesPerSecond = 10000000;
    s.privateBlock = std::move(settings);
    return r.addStream(std::move(s));
  };
  // The analyzer computes Min and Max (4 bytes each) and Number (2 bytes) per channel.
  AnalyzerSettings analyzer;
  analyzer.choices[0] = analyzer.choices[1] = analyzer.choices[8] = 1;
  analyzer.positions[0] = 0;
  analyzer.positions[1] = 1;
  analyzer.positions[8] = 2;
  analyzer.windowChoice = 1;
  analyzer.time1 = 2.5f;
  analyzer.time2 = 20.0f;
  const auto elec = add("analog", "Electrode Raw Data", "elec0001", 1, 1, {});
  const auto mean = add("average", "Average 1", "mean0001", 2, 5, {});
  const auto para = add("params", "Analyzer 1", "para0001", 3, 5, analyzerBlock(analyzer, 5).bytes());
  const auto spp = add("spkparam", "Spike Parameter 1", "sppa0001", 4, 2, {});
  const auto bsp = add("bstparam", "Burst Parameter 1", "bspa0001", 5, 1, {});
  for (int b = 0; b < 3; ++b) {
    const std::uint64_t from = t0 + b * 10 * kMs, to = from + 10 * kMs;
    r.addChunk(elec, from, to, rawFrames(4, 100, [b](std::size_t c, std::size_t f) {
                 return static_cast<std::int16_t>((b * 100 + f) * 5 + c * 1000) - 2000;
               }));
    // Averages in blocks 0 and 2, of different lengths.
    std::vector<AverageRecord> avgs;
    if (b != 1) {
      std::vector<std::int16_t> samples;
      for (int i = 0; i < 4 + b; ++i) samples.push_back(static_cast<std::int16_t>(i * 100 - 250 + b));
      avgs.push_back({from + 9 * kMs,
                      static_cast<std::int16_t>(b),
                      static_cast<std::int16_t>(b + 1),
                      static_cast<std::uint16_t>(b == 0 ? 4 : 65535),
                      samples,
                      {}});
    }
    r.addChunk(mean, from, to, averagePayload(avgs, 5));
    // Analyzer results: two records in block 0, one in block 1, none in block 2; one Min is
    // the marker of a missing value.
    std::vector<ParamRecord> params;
    for (int k = 0; k < (b == 0 ? 2 : b == 1 ? 1 : 0); ++k) {
      ParamRecord p;
      p.time = from + (3 + k) * kMs;
      for (int c = 0; c < 4; ++c) {
        ByteWriter w;
        w.u32((b == 1 && c == 3) ? 0xFFFFFFFFu : 1000u + c + 10 * k)
            .u32(2000u + 10 * b + c)
            .u16(static_cast<std::uint16_t>(3 + c + k));
        p.channelBlocks.push_back(w.bytes());
      }
      params.push_back(p);
    }
    r.addChunk(para, from, to, paramPayload(params, 10));
    r.addChunk(spp, from, to,
               spikeParamPayload(
                   {{from + 3 * kMs, static_cast<std::int16_t>(b), 5, 1, 12345u + b, 1.5f + b, from + 2 * kMs}}, 2));
    std::vector<BurstParamRecord> bursts;
    if (b == 1) {
      bursts.push_back({from + 1 * kMs, 2, 2, 0, from, 99, -3, 12.5f});
      bursts.push_back({from + 2 * kMs, 3, 3, 1, from + kMs, 100, 40, 80.0f});
    }
    r.addChunk(bsp, from, to, burstParamPayload(bursts));
  }
  return r.writeTo(path);
}

int write(const std::string& dir) {
  SynthOptions o;
  o.electrodeChannels = 8;
  o.analogChannels = 2;
  o.framesPerChunk = 1000;
  o.totalFrames = 10000;
  o.triggerIntervalFrames = 2500;
  SynthOptions withDigital = o;
  withDigital.withDigital = true;
  bool ok = Synth(withDigital).writeTo(dir + "/continuous.zev");
  SynthOptions tr = o;
  tr.triggered = true;
  tr.sweepFrames = 2500;
  tr.preTriggerFrames = 500;
  tr.gapNs = 100 * kMs;
  ok = ok && Synth(tr).writeTo(dir + "/triggered.zev");
  // A rate whose period is no whole number of microseconds.
  SynthOptions odd;
  odd.sampleRate = 3000;
  odd.electrodeChannels = 3;
  odd.analogChannels = 0;
  odd.framesPerChunk = 700;
  odd.totalFrames = 3000;
  odd.withTrigger = false;
  odd.withSpikes = false;
  ok = ok && Synth(odd).writeTo(dir + "/rate3k.zev");
  // Two parts of one experiment: the second starts 10 s after the first one stops.
  SynthOptions p1 = o;
  p1.totalFrames = 5000;
  const Synth first(p1);
  ok = ok && first.writeTo(dir + "/part1.zev");
  SynthOptions p2 = p1;
  p2.startTime = first.sweeps().back().to + 10000 * kMs;
  ok = ok && Synth(p2).writeTo(dir + "/part2.zev");
  ok = ok && writeEvents(dir + "/events.zev");
  // A recording cut inside its data, one cut inside its headers, and a file that is none.
  Bytes whole = Synth(o).build();
  ok = ok && writeFile(dir + "/cut.zev", whole.data(), whole.size() * 3 / 5);
  ok = ok && writeFile(dir + "/damaged.zev", whole.data(), 600);
  const std::string text = "not a recording\n";
  ok = ok && writeFile(dir + "/text.zev", text.data(), text.size());
  return ok ? 0 : 1;
}

int read(int argc, char** argv) {
  const bool sweep = std::strcmp(argv[1], "sweep") == 0;
  if (argc != (sweep ? 6 : 7)) return 2;
  CZEVAStreamFile file;
  if (file.OpenFile(argv[2]) != 0) return 1;
  CZEVAStream* s = file.GetStream(std::atol(argv[3]));
  if (!s || !s->HasRawData()) return 1;
  std::vector<short> values;
  long got = 0;
  if (sweep) {
    const long i = std::atol(argv[4]);
    if (i < 0 || i >= file.GetSweepCount()) return 1;
    if (s->HasContinuousData()) {
      CZEVATimeStamp* a = file.GetSweepStartTimeAt(i);
      CZEVATimeStamp* b = file.GetSweepEndTimeAt(i);
      values.resize(static_cast<std::size_t>(s->GetRawDataBufferSize(a, b)));
      got = s->GetRawData(values.data(), static_cast<long>(values.size()), a, b);
      delete a;
      delete b;
    } else {
      values.resize(static_cast<std::size_t>(s->GetSweepRawDataBufferSize(i)));
      got = s->GetSweepRawData(values.data(), static_cast<long>(values.size()), i);
    }
  } else {
    CZEVATimeStamp from = *file.GetStartTime(), to = from;
    from.SetTimeStamp(from.GetTimeStamp() + std::strtoull(argv[4], nullptr, 10));
    to.SetTimeStamp(to.GetTimeStamp() + std::strtoull(argv[5], nullptr, 10));
    // GetRawDataBufferSize counts the whole frames in the span; a range that starts and ends
    // inside frames holds one more, which GetRawData stores when the buffer has room.
    values.resize(static_cast<std::size_t>(s->GetRawDataBufferSize(&from, &to) + 2 * s->GetChannelCount()));
    got = s->GetRawData(values.data(), static_cast<long>(values.size()), &from, &to);
  }
  return got >= 0 && writeFile(argv[argc - 1], values.data(), static_cast<std::size_t>(got) * sizeof(short)) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "write") == 0) return write(argv[2]);
  if (argc >= 2 && (std::strcmp(argv[1], "raw") == 0 || std::strcmp(argv[1], "sweep") == 0)) return read(argc, argv);
  std::fprintf(stderr, "usage: zeva_matfixture write DIR | raw FILE STREAM T0 T1 OUT | sweep FILE STREAM SWEEP OUT\n");
  return 2;
}
