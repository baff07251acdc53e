// Recordings for the Python tests, and the C++ library's own reading of a recording.
//
//   zeva_pyfixture write DIR   writes the test recordings into DIR, with DIR/events.json
//                              holding every event record written (the expected values)
//   zeva_pyfixture dump FILE   prints, as JSON, what the library reads from FILE: header
//                              values, streams, every raw channel's values (read channel by
//                              channel: by sample index, or sweep by sweep) and the sweeps
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Records.h"
#include "Recording.h"
#include "Synth.h"
#include "fixture_blocks.h"
#include "stream/ZEVAChunk.h"
#include "stream/ZEVAStream.h"
#include "stream/ZEVAStreamFile.h"

using nlohmann::json;
using namespace zevawriter;

namespace {

// Time stamps here count nanoseconds, so this is one millisecond. A block of 10 * kMs at 10 kHz
// holds 100 frames.
constexpr std::uint64_t kMs = 1000000;

// For recordings that need nothing from the Synth but the file. write() builds its own Synth where
// it changes the description first or reads the sweeps afterwards.
bool writeSynth(const std::string& path, const SynthOptions& o) {
  Synth s(o);
  return s.writeTo(path);
}

// One stream of every event kind (and older record versions of three kinds) beside a small
// electrode stream: three blocks of 10 ms at 10 kHz; trig0001 has an empty chunk in block 1.
bool writeEvents(const std::string& dir, json& truth) {
  // Each record goes two ways: into a chunk of the recording, and into truth under its stream's
  // buffer id as the values a reader should give back. Change both together, or the tests compare
  // against something that was not written.
  Recording r;
  r.header.millisamplesPerSecond = 10000000;
  r.header.electrodeChannels = 4;
  r.header.totalChannels = 4;
  r.header.sourceType = 0;
  // Every block and record time below is an offset from the header's default start time.
  const std::uint64_t t0 = r.header.startTime;

  // Adds a stream at the file's rate and returns the handle that addChunk needs. The headerVersion
  // given here has to equal the version passed to the payload function of the same stream further
  // down, such as 6 for trig0001 and 4 for trig0002, since it tells a reader which record layout
  // to expect.
  auto add = [&](const char* type, const char* name, const char* buffer, int number, int channels, int headerVersion,
                 Bytes settings) {
    Stream s = makeStream(type, name, buffer, static_cast<std::int16_t>(number), static_cast<std::size_t>(channels));
    s.headerVersion = static_cast<std::uint16_t>(headerVersion);
    s.millisamplesPerSecond = 10000000;
    s.privateBlock = std::move(settings);
    return r.addStream(std::move(s));
  };
  const auto elec = add("analog", "Electrode Raw Data", "elec0001", 1, 4, 1, {});
  const auto trig = add("trigger", "Trigger 1", "trig0001", 2, 1, 6, fixture::triggerSettings(6));
  const auto spks = add("spikes", "Spikes 1", "spks0001", 3, 4, 8, fixture::spikeSettings(8));
  const auto mean = add("average", "Average 1", "mean0001", 4, 4, 5, fixture::evokedSettings());
  const auto spp = add("spkparam", "Spike Parameter 1", "sppa0001", 5, 4, 2, fixture::spikeParameterSettings());
  const auto bsp = add("bstparam", "Burst Parameter 1", "bspa0001", 6, 4, 1, fixture::burstParameterSettings());
  // The three streams with older record versions carry an empty settings block.
  const auto trigOld = add("trigger", "Trigger 2", "trig0002", 7, 1, 4, {});
  const auto spksOld = add("spikes", "Spikes 2", "spks0002", 8, 4, 5, {});
  const auto sppOld = add("spkparam", "Spike Parameter 2", "sppa0002", 9, 4, 1, {});
  // Version 5 is that of the settings. The 10 passed to paramPayload below is the record size per
  // channel in bytes, not a version.
  const auto para = add("params", "Analyzer 1", "para0001", 10, 4, 5, fixture::analyzerSettings(5));

  json& t = truth;
  // H is the stream's header version. Fields that a version does not have are expected as 0, so
  // the 11, 12 and 13 given to the version 4 records of trig0002 must not come back.
  auto trigJson = [](const zevawriter::TriggerRecord& x, int H) {
    return json{{"time", x.time},
                {"ad", x.adValue},
                {"manual_trigger_count", H >= 5 ? x.manualTriggerCount : 0},
                {"trial", H >= 6 ? x.trialNumber : 0},
                {"stimulus", H >= 6 ? x.stimulusNumber : 0}};
  };
  // A version 5 spike keeps its unit, but its hwid is expected as -1, whatever the record holds;
  // from version 6 on the hwid itself is expected.
  auto spikeJson = [](const SpikeRecord& x, int H) {
    return json{{"time", x.time},
                {"channel", x.channel},
                {"pre_event", x.preEvent},
                {"unit", H >= 5 ? x.unitId : 0},
                {"hwid", H >= 6 ? x.hwid : -1},
                {"waveform", x.samples}};
  };
  // Each block ends at the time where the next one starts. Every stream gets a chunk in every
  // block, even when its record list is empty, so readers also meet chunks without events.
  for (int b = 0; b < 3; ++b) {
    const std::uint64_t from = t0 + b * 10 * kMs, to = from + 10 * kMs;
    // The ramp runs on across blocks: block 1, frame 0 of channel 2 is 100 * 5 + 2000 - 2000 =
    // 500. The values go from -2000 to 2495 and fit 16 bits.
    r.addChunk(elec, from, to, rawFrames(4, 100, [b](std::size_t c, std::size_t f) {
                 return static_cast<std::int16_t>((b * 100 + f) * 5 + c * 1000) - 2000;
               }));
    // Triggers: two in block 0, none in block 1, one in block 2.
    std::vector<zevawriter::TriggerRecord> trigs;
    // The A/D values include 32767, the largest of a signed 16-bit number, and negative ones, so a
    // wrong sign or width shows up.
    if (b == 0) {
      trigs.push_back({from + 1 * kMs, -128, 1, 7, 3});
      trigs.push_back({from + 6 * kMs, 300, 2, 8, 4});
    } else if (b == 2) {
      trigs.push_back({from + 2 * kMs, 32767, 3, 9, 5});
    }
    r.addChunk(trig, from, to, triggerPayload(trigs, 6));
    // The first push_back turns the null entry into an array. A stream that never got a record
    // would therefore have no key in events.json at all, not an empty list.
    for (auto& x : trigs) t["trig0001"].push_back(trigJson(x, 6));
    std::vector<zevawriter::TriggerRecord> old = {{from + 3 * kMs, static_cast<std::int16_t>(-5 - b), 11, 12, 13}};
    r.addChunk(trigOld, from, to, triggerPayload(old, 4));
    for (auto& x : old) t["trig0002"].push_back(trigJson(x, 4));

    // Spikes of varying length (one without samples), header version 8.
    std::vector<SpikeRecord> spikes;
    // The waveforms have 5, 0, 8 and 3 samples, so a reader has to step by each record's own
    // length. The 40000 is more than a signed 16-bit number holds, and the -5 needs a sign.
    if (b == 0) {
      spikes.push_back({from + 2 * kMs, 1, 500, 1, 1, {1, -2, 3, -4, 5}, {}});
      spikes.push_back({from + 4 * kMs, 3, 0, 0, 3, {}, {}});
    } else if (b == 1) {
      spikes.push_back({from + 5 * kMs, 0, 40000, 2, 0, {-100, -200, -300, -400, 400, 300, 200, 100}, {}});
    } else {
      spikes.push_back({from + 7 * kMs, 2, -5, 1, 2, {7, 8, 9}, {}});
    }
    r.addChunk(spks, from, to, spikePayload(spikes, 8));
    for (auto& x : spikes) t["spks0001"].push_back(spikeJson(x, 8));
    std::vector<SpikeRecord> oldSpikes = {
        {from + 8 * kMs, static_cast<std::int16_t>(b), -7, 2, 9, {10, 20, 30, 40}, {}}};
    r.addChunk(spksOld, from, to, spikePayload(oldSpikes, 5));
    for (auto& x : oldSpikes) t["spks0002"].push_back(spikeJson(x, 5));

    // Averages in blocks 0 and 2; the second with the largest time window count.
    std::vector<AverageRecord> avgs;
    // Block 1 gets an empty chunk. The samples rise in steps of 100 from -250 to 250 in block 0
    // and from -248 to 252 in block 2; 65535 is the largest unsigned 16-bit count.
    if (b != 1) {
      std::vector<std::int16_t> samples;
      for (int i = 0; i < 6; ++i) samples.push_back(static_cast<std::int16_t>(i * 100 - 250 + b));
      avgs.push_back({from + 9 * kMs,
                      static_cast<std::int16_t>(b),
                      static_cast<std::int16_t>(b + 1),
                      static_cast<std::uint16_t>(b == 0 ? 4 : 65535),
                      samples,
                      {}});
    }
    r.addChunk(mean, from, to, averagePayload(avgs, 5));
    for (auto& x : avgs)
      t["mean0001"].push_back({{"time", x.time},
                               {"channel", x.channel},
                               {"hwid", x.hwid},
                               {"time_windows", x.timeWindowCount},
                               {"samples", x.samples}});

    // Spike and burst parameters.
    std::vector<SpikeParamRecord> spp2 = {
        {from + 3 * kMs, static_cast<std::int16_t>(b), 5, 1, 12345u + b, 1.5f + b, from + 2 * kMs}};
    r.addChunk(spp, from, to, spikeParamPayload(spp2, 2));
    // The expected timestamp is the difference of two values that were each rounded to float
    // first. A float keeps 24 significant bits, so for large time stamps the result can be far
    // from the true 2 ms; subtracting before rounding would give another number.
    for (auto& x : spp2)
      t["sppa0001"].push_back({{"time", x.time},
                               {"channel", x.channel},
                               {"hwid", x.hwid},
                               {"unit", x.unitId},
                               {"isi", static_cast<float>(x.isi)},
                               {"rate", x.rate},
                               {"timestamp", static_cast<float>(x.timestamp) - static_cast<float>(t0)}});
    // Version 1 records are expected without a timestamp, which truth holds as null rather than 0.
    std::vector<SpikeParamRecord> spp1 = {{from + 4 * kMs, 1, 2, 3, 777, -2.25f, 0}};
    r.addChunk(sppOld, from, to, spikeParamPayload(spp1, 1));
    for (auto& x : spp1)
      t["sppa0002"].push_back({{"time", x.time},
                               {"channel", x.channel},
                               {"hwid", x.hwid},
                               {"unit", x.unitId},
                               {"isi", static_cast<float>(x.isi)},
                               {"rate", x.rate},
                               {"timestamp", nullptr}});
    std::vector<BurstParamRecord> bursts;
    // Blocks 0 and 2 stay empty. The expected values are appended at the end of the loop body;
    // that order does not matter, as each stream has its own array.
    if (b == 1) {
      bursts.push_back({from + 1 * kMs, 2, 2, 0, from, 99, -3, 12.5f});
      bursts.push_back({from + 2 * kMs, 3, 3, 1, from + kMs, 100, 40, 80.0f});
    }
    r.addChunk(bsp, from, to, burstParamPayload(bursts));

    // Analyzer results: per channel Min, Max (32-bit A/D values) and Number (16-bit); two
    // records in block 0, one in block 1, none in block 2. One Min is the missing marker.
    std::vector<ParamRecord> params;
    // Gives 2, 1 and 0 records for blocks 0, 1 and 2, at 3 ms and 4 ms after the block's start.
    for (int k = 0; k < (b == 0 ? 2 : b == 1 ? 1 : 0); ++k) {
      ParamRecord p;
      p.time = from + (3 + k) * kMs;
      json min = json::array(), max = json::array(), number = json::array();
      for (int c = 0; c < 4; ++c) {
        // In block 0, the second record (k = 1) has for channel 2 the Min 1012, the Max 2002 and
        // the Number 6. The marker in block 1, channel 3 stays the plain number 4294967295 in
        // truth, not null.
        const std::uint32_t lo = (b == 1 && c == 3) ? 0xFFFFFFFFu : 1000u + c + 10 * k;
        const std::uint32_t hi = 2000u + 10 * b + c;
        const std::uint16_t n = static_cast<std::uint16_t>(3 + c + k);
        // The order Min, Max, Number has to match the positions set in fixture::analyzerSettings,
        // and 4 + 4 + 2 bytes has to match the 10 passed to paramPayload. One block is added per
        // channel, in channel order.
        ByteWriter w;
        w.u32(lo).u32(hi).u16(n);
        p.channelBlocks.push_back(w.bytes());
        min.push_back(lo);
        max.push_back(hi);
        number.push_back(n);
      }
      t["para0001"].push_back({{"time", p.time}, {"min", min}, {"max", max}, {"number", number}});
      params.push_back(p);
    }
    r.addChunk(para, from, to, paramPayload(params, 10));
    for (auto& x : bursts)
      t["bspa0001"].push_back({{"time", x.time},
                               {"channel", x.channel},
                               {"hwid", x.hwid},
                               {"unit", x.unitId},
                               {"burst_time", x.burstTime},
                               {"marker", static_cast<float>(x.marker)},
                               {"spike_frequency", x.spikeFrequency},
                               {"spike_number", static_cast<float>(x.spikeNumber)}});
  }
  return r.writeTo(dir + "/events.zev");
}

// A configured layout and a stimulator block before the stream headers.
bool writeSetup(const std::string& dir) {
  // The layout block is built for 4 channels, the same count as in the header and the stream;
  // change them together.
  Recording r;
  r.header.sourceType = 3;
  r.header.electrodeChannels = 4;
  r.header.totalChannels = 4;
  r.header.stimulatorFlag = 1;
  r.header.softwareVersionMajor = 2u << 16;  // an older application than events.zev's
  r.layoutChunk = fixture::layoutBlock(4);
  r.stimulatorBlock = fixture::stimulatorBlock();
  Stream s = makeStream("analog", "Electrode Raw Data", "elec0001", 1, 4);
  const auto elec = r.addStream(std::move(s));
  const std::uint64_t t0 = r.header.startTime;
  // Four frames of 40000 ns each, the period of 25 kHz. A value names its place: channel 2, frame
  // 3 holds 23.
  r.addChunk(elec, t0, t0 + 4 * 40000,
             rawFrames(4, 4, [](std::size_t c, std::size_t f) { return static_cast<std::int16_t>(c * 10 + f); }));
  return r.writeTo(dir + "/setup.zev");
}

// Two thousand spikes of one sample on channel 0, 1.5 ms apart, and on channel 1 one of twenty thousand
// samples and one of three.
bool writeLongSpike(const std::string& dir) {
  Recording r;
  Stream s = makeStream("spikes", "Spikes 1", "spks0001", 1, 4);
  s.headerVersion = 8;
  const auto spks = r.addStream(std::move(s));
  const std::uint64_t t0 = r.header.startTime;
  std::vector<SpikeRecord> spikes;
  // The ull suffix keeps the product in 64 bits: the last offset, 1999 * 1500000 = 2998500000, is
  // beyond a signed 32-bit number. It lies before the long spike at 3100 ms, so the records stay
  // in time order within the single chunk, which ends at 4000 ms.
  for (int i = 0; i < 2000; ++i) spikes.push_back({t0 + i * 1500000ull, 0, 0, 0, 0, {1}, {}});
  spikes.push_back({t0 + 3100000000ull, 1, 0, 0, 1, std::vector<std::int16_t>(20000, 5), {}});
  spikes.push_back({t0 + 3200000000ull, 1, 0, 0, 1, {7, 8, 9}, {}});
  r.addChunk(spks, t0, t0 + 4000000000ull, spikePayload(spikes, 8));
  return r.writeTo(dir + "/longspike.zev");
}

// One electrode stream per rate, "rate<millisamples>.zev": 2 channels whose values name the
// frame (channel 0 its low 15 bits, channel 1 the rest), six chunks of 1000 frames one after
// another, stamped in whole-microsecond periods as the recording application steps. 25 kHz, 10 kHz, 3 kHz and 2500.5
// Hz: rates whose period is a whole number of microseconds and rates whose period is not.
bool writeRates(const std::string& dir) {
  for (std::uint32_t msps : {25000000u, 10000000u, 3000000u, 2500500u}) {
    Recording r;
    r.header.millisamplesPerSecond = msps;
    r.header.electrodeChannels = 2;
    r.header.totalChannels = 2;
    r.header.sourceType = 0;
    Stream s = makeStream("analog", "Electrode Raw Data", "elec0001", 1, 2);
    s.millisamplesPerSecond = msps;
    const auto elec = r.addStream(std::move(s));
    // The integer division drops the fraction of a microsecond before scaling to nanoseconds. 25
    // kHz gives 40000 and 10 kHz gives 100000 exactly, but 3 kHz gives 333000 instead of 333333
    // and 2500.5 Hz gives 399000 instead of about 399920. In those two files the time stamps run
    // behind the sample count, by 2 ms after 6000 frames at 3 kHz.
    const std::uint64_t period = (1000000000ull / msps) * 1000;
    std::uint64_t t = r.header.startTime;
    for (std::uint64_t k = 0; k < 6; ++k) {
      const std::uint64_t first = k * 1000;
      // Masking with 0x7fff keeps channel 0 from going negative as a 16-bit value. Frame 5 of
      // chunk 3 is stored as 3005. With 6000 frames in all, channel 1 is 0 throughout; it would
      // count up from frame 32768.
      r.addChunk(elec, t, t + 1000 * period, rawFrames(2, 1000, [first](std::size_t c, std::size_t f) {
                   const std::uint64_t frame = first + f;
                   return static_cast<std::int16_t>(c == 0 ? frame & 0x7fff : frame >> 15);
                 }));
      // The next chunk starts exactly where this one ended, so the recording has no gap.
      t += 1000 * period;
    }
    if (!r.writeTo(dir + "/rate" + std::to_string(msps) + ".zev")) return false;
  }
  return true;
}

// Returns 0 only if every recording and events.json could be opened and written as reported by ok.
// The && chains stop at the first failure, so later recordings are then not attempted, while
// events.json is still written.
int write(const std::string& dir) {
  json truth;
  bool ok = writeEvents(dir, truth) && writeSetup(dir) && writeLongSpike(dir);
  {
    SynthOptions o;
    o.electrodeChannels = 8;
    o.analogChannels = 2;
    o.framesPerChunk = 1000;
    o.totalFrames = 10000;
    o.triggerIntervalFrames = 2500;
    ok = ok && writeSynth(dir + "/continuous.zev", o);
    // Copies the options of continuous.zev and changes only the triggering. A sweep of 2500 frames
    // is not a multiple of the 1000 frames per chunk.
    SynthOptions tr = o;
    tr.triggered = true;
    tr.sweepFrames = 2500;
    tr.preTriggerFrames = 500;
    tr.gapNs = 100 * kMs;
    ok = ok && writeSynth(dir + "/triggered.zev", tr);
    // Starts from default options, not from o. 700 does not divide 3000 evenly: four chunks' worth
    // is 2800 frames, with 200 left over.
    SynthOptions odd;
    odd.sampleRate = 3000;
    odd.electrodeChannels = 3;
    odd.analogChannels = 0;
    odd.framesPerChunk = 700;
    odd.totalFrames = 3000;
    odd.withTrigger = false;
    odd.withSpikes = false;
    ok = ok && writeSynth(dir + "/rate3k.zev", odd);
    // Two parts of one experiment: the second starts 10 s after the first one stops.
    SynthOptions p1 = o;
    p1.totalFrames = 5000;
    // Built here rather than through writeSynth, because the start of part 2 is taken from the end
    // of this object's last sweep.
    Synth first(p1);
    ok = ok && first.writeTo(dir + "/part1.zev");
    SynthOptions p2 = p1;
    p2.startTime = first.sweeps().back().to + 10000 * kMs;
    ok = ok && writeSynth(dir + "/part2.zev", p2);
  }
  {
    // A digital input stream beside an analog stream of offset-binary values.
    SynthOptions o;
    o.electrodeChannels = 4;
    o.analogChannels = 2;
    o.framesPerChunk = 500;
    o.totalFrames = 2000;
    o.withDigital = true;
    Synth d(o);
    // The description has to be changed between building the Synth and writing it. 32768 is the
    // middle of the unsigned 16-bit range, so a stored 32768 stands for zero.
    d.description().streams[static_cast<std::size_t>(d.analogStream())].adZero = 32768;
    ok = ok && d.writeTo(dir + "/digital.zev");
  }
  {
    // An old file: header version 2 (no buffer ids, chunk ids from stream numbers, the start
    // time repaired from the first chunk), triggered, with older record versions.
    SynthOptions o;
    o.headerVersion = 2;
    o.electrodeChannels = 4;
    o.analogChannels = 1;
    o.framesPerChunk = 500;
    o.triggered = true;
    o.sweepFrames = 1000;
    o.preTriggerFrames = 200;
    o.totalFrames = 3000;
    o.triggerHeaderVersion = 4;
    o.spikeHeaderVersion = 5;
    ok = ok && writeSynth(dir + "/v2.zev", o);
  }
  ok = ok && writeRates(dir);
  // truth was filled by writeEvents alone, so the expected values cover events.zev and none of the
  // other recordings.
  std::FILE* f = std::fopen((dir + "/events.json").c_str(), "w");
  if (!f) return 1;
  std::string text = truth.dump(1);
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  return ok ? 0 : 1;
}

// Gives the tests a second reading of a file to compare with. The streams from GetStream are left
// alone, while chunks and sweep time stamps are deleted here.
int dump(const std::string& path) {
  auto file = std::make_unique<CZEVAStreamFile>();
  int rc = file->OpenFile(path.c_str());
  json out;
  out["open"] = rc;
  // A file that does not open is a result, not a failure of the tool: the code goes out under
  // "open", with no other keys, and the exit code is still 0.
  if (rc != 0) {
    std::cout << out.dump() << "\n";
    return 0;
  }
  CZEVAStreamFile& f = *file;
  // A null comment is printed as an empty string, since a string cannot be made from a null
  // pointer. Start times go out as whole 64-bit numbers, without rounding.
  out["header"] = {{"header_version", f.GetHeaderVersion()},
                   {"software_version_major", f.GetSoftwareVersionMajor()},
                   {"software_version_minor", f.GetSoftwareVersionMinor()},
                   {"recording_mode", f.GetRecordingMode()},
                   {"source_type", f.GetSourceType()},
                   {"millisamples_per_second", f.GetMillisamplesPerSecond()},
                   {"comment", f.GetComment() ? f.GetComment() : ""},
                   {"stream_count", f.GetStreamCount()},
                   {"sweep_length", f.GetSweepLength()},
                   {"pre_trigger_time", f.GetPreTriggerTime()},
                   {"electrode_channels", f.GetElectrodeChannels()},
                   {"analog_channels", f.GetAnalogChannels()},
                   {"total_channels", f.GetTotalChannels()},
                   {"serial_number", f.GetSerialNumber()},
                   {"data_source_name", f.GetDataSourceName()},
                   {"start_trigger_stream", f.GetStartTriggerStreamID()},
                   {"year", f.GetYear()},
                   {"month", f.GetMonth()},
                   {"day", f.GetDay()},
                   {"hour", f.GetHour()},
                   {"minute", f.GetMinute()},
                   {"second", f.GetSecond()},
                   {"millisecond", f.GetMillisecond()},
                   {"start", f.GetStartTime()->GetTimeStamp()},
                   {"start_pressed", f.GetTimeStampStartPressed()->GetTimeStamp()}};
  for (long i = 0; i < f.GetStreamCount(); ++i) {
    CZEVAStream* s = f.GetStream(i);
    json js = {{"data_type", s->GetDataType()},
               {"buffer_id", s->GetBufferID()},
               {"channel_count", s->GetChannelCount()},
               {"header_version", s->GetHeaderVersion()}};
    // Streams without raw data get no "channels" key. The check for a positive count also keeps
    // the division below from dividing by zero.
    if (s->HasRawData() && s->GetChannelCount() > 0) {
      // Frames over all chunks, then each channel from sample index 0.
      std::uint64_t frames = 0;
      CZEVAChunk* c = s->GetFirstChunk();
      while (c) {
        // A sample takes 2 bytes, so a chunk of 800 bytes with 4 channels counts as 100 frames.
        frames += c->m_qwSize / (2 * static_cast<std::uint64_t>(s->GetChannelCount()));
        CZEVAChunk* n = s->GetNextChunk(c);
        // Leaves before c is overwritten with null, so that the last chunk can still be deleted
        // after the loop. With no chunks at all, c is null and the delete does nothing.
        if (!n) break;
        c = n;
      }
      delete c;
      // Continuous streams by sample index, triggered ones sweep by sweep.
      json channels = json::array();
      // Room for one whole channel, used again for each. Only the first got values are copied out,
      // so a short read does not show values of the channel before it.
      std::vector<short> values(frames);
      const long sweeps = s->HasContinuousData() ? 0 : f.GetSweepCount();
      for (long ch = 0; ch < s->GetChannelCount(); ++ch) {
        long got = 0;
        if (s->HasContinuousData()) {
          // Without frames the call is skipped, as the buffer is then empty.
          got = frames ? s->GetRawDataOfChannelStartCount(values.data(), ch, 0, static_cast<long>(frames)) : 0;
        } else {
          // Each sweep is appended behind the one before, with only the remaining room passed on.
          // With 3000 frames in sweeps of 1000, the second sweep is written at 1000 with room for
          // 2000.
          for (long k = 0; k < sweeps; ++k)
            got += s->GetSweepRawDataOfChannel(values.data() + got, static_cast<long>(frames) - got, k, ch);
        }
        channels.push_back(std::vector<short>(values.begin(), values.begin() + got));
      }
      js["channels"] = channels;
    }
    out["streams"].push_back(js);
  }
  long sweeps = f.GetSweepCount();
  json sw = json::array();
  for (long i = 0; i < sweeps; ++i) {
    CZEVATimeStamp* a = f.GetSweepStartTimeAt(i);
    CZEVATimeStamp* b = f.GetSweepEndTimeAt(i);
    // Adds one [start, end] pair per sweep. A null time stamp becomes 0, and deleting a null
    // pointer does nothing.
    sw.push_back({a ? a->GetTimeStamp() : 0, b ? b->GetTimeStamp() : 0});
    delete a;
    delete b;
  }
  out["sweeps"] = sw;
  std::cout << out.dump() << "\n";
  return 0;
}

}  // namespace

// Exit codes: 0 for success, 1 when writing failed, 2 for a wrong command line.
int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "write") == 0) return write(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "dump") == 0) return dump(argv[2]);
  std::fprintf(stderr, "usage: zeva_pyfixture write DIR | dump FILE\n");
  return 2;
}
