// Small, valid recordings made by the recording writer: several file header versions, every
// stream type with its settings block and records, a configured layout with a stimulator
// block, and an in-file index. They seed the fuzz corpora and are the originals that the
// hostile-input tests damage.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "IndexBlocks.h"
#include "LayoutBlocks.h"
#include "Records.h"
#include "Recording.h"
#include "SettingsBlocks.h"
#include "Synth.h"

namespace zevaseeds {

using zevawriter::Bytes;

// One finished recording. The offsets are positions in these bytes as built, so they hold for
// copies damaged in place; inserting or removing bytes shifts whatever lies behind the change.
struct Seed {
  std::string name;
  Bytes bytes;
  zevawriter::FileOffsets offsets;  // where the parts of the file lie
};

// Takes the bytes and the offsets from the same recording, which must be complete by then:
// streams, chunks or a tail added to it afterwards do not reach the seed.
inline Seed seedOf(const std::string& name, const zevawriter::Recording& r) { return {name, r.build(), r.offsets()}; }

// Sets the shape shared by the synthetic seeds, small enough to damage and reread many times: 300
// frames at 50 per chunk make 6 chunk lengths. The sweep fields are filled in even when triggered
// is false.
inline zevawriter::SynthOptions smallSynth(int headerVersion, bool triggered) {
  zevawriter::SynthOptions o;
  o.headerVersion = headerVersion;
  o.electrodeChannels = 4;
  o.analogChannels = 1;
  o.framesPerChunk = 50;
  o.totalFrames = 300;
  o.triggered = triggered;
  o.sweepFrames = 100;
  o.preTriggerFrames = 20;
  o.triggerIntervalFrames = 100;
  o.spikesPerChunk = 1;
  o.spikePreFrames = 3;
  o.spikePostFrames = 5;
  // Depends on the header version: of the versions used below, 7, 9 and 11 ask for digital data,
  // while 0 to 6 do not.
  o.withDigital = headerVersion >= 7;
  return o;
}

// The triggered recording that the index-file target reads its fuzzed index files with.
inline zevawriter::SynthOptions indexFixtureOptions() {
  zevawriter::SynthOptions o = smallSynth(11, true);
  // The new lengths divide evenly: 1200 frames are 12 chunk lengths of 100 and 4 sweep lengths of
  // 300. The 20 pre-trigger frames and the trigger interval of 100 stay as smallSynth set them.
  o.framesPerChunk = 100;
  o.totalFrames = 1200;
  o.sweepFrames = 300;
  return o;
}

// The index chunks that describe a recording's chunks (one entry per chunk) and sweeps.
inline Bytes indexFor(const zevawriter::Recording& r, const std::vector<zevawriter::SynthSweep>& sweeps,
                      std::uint64_t firstFrom) {
  // The offsets are those of the recording as passed in, so its chunks must already be added.
  const zevawriter::FileOffsets off = r.offsets();
  std::vector<zevawriter::IndexEntry> entries;
  // A single entry pairs firstFrom with the offset of the first chunk, so the caller must pass
  // that chunk's start time. A recording without chunks gets no entry, and the index then carries
  // just the sweeps.
  if (!off.chunks.empty()) entries.push_back({firstFrom, off.chunks.front()});
  std::vector<zevawriter::IndexSweep> sw;
  for (const auto& s : sweeps) sw.push_back({s.from, s.to});
  return zevawriter::indexBlocks("recording.zev", static_cast<std::uint32_t>(r.streams.size()), entries, sw).bytes();
}

// One stream of each module kind with its settings block and two chunks of records.
inline zevawriter::Recording moduleRecording(int fileVersion) {
  namespace zw = zevawriter;
  zw::Recording r;
  r.header.version = static_cast<std::int16_t>(fileVersion);
  r.header.electrodeChannels = 2;
  r.header.totalChannels = 2;
  const std::uint64_t t0 = zw::kDefaultStartTime;
  const std::uint64_t step = 2000000;
  // File versions below 5 select the older stream header versions and, for spikes, a different
  // settings block. Where a builder takes a version, settings and records are given the same
  // stream version; changing one alone would make them disagree about the layout.
  const bool old = fileVersion < 5;

  zw::Stream filter = zw::makeStream("filter", "Filter 1", "flt0001", 1, 2);
  filter.headerVersion = old ? 1 : 3;
  filter.privateBlock = zw::filterBlock(zw::FilterSettings(), filter.headerVersion).bytes();
  // The index that addStream returns is what ties the chunks added in the loop below to this
  // stream.
  const std::size_t sf = r.addStream(filter);

  zw::Stream trig = zw::makeStream("trigger", "Trigger 1", "trig0001", 2, 1);
  trig.headerVersion = old ? 3 : 6;
  trig.privateBlock = zw::triggerBlock(zw::TriggerSettingsRecord(), trig.headerVersion, true).bytes();
  const std::size_t st = r.addStream(trig);

  zw::Stream spk = zw::makeStream("spikes", "Spikes 1", "spks0001", 3, 2);
  zw::SpikeSettings ss;
  zw::SpikeChannel ch;
  ch.units.push_back(zw::SpikeUnit());
  // One settings entry for each of the stream's two channels, both with one unit.
  ss.channels = {ch, ch};
  if (old) {
    spk.headerVersion = 4;
    spk.privateBlock =
        zw::oldSpikeBlock({zw::TriggerSettingsRecord()}, 1000, 2000, 3000, spk.headerVersion, true).bytes();
  } else {
    spk.headerVersion = 8;
    spk.privateBlock = zw::spikeBlock(ss, spk.headerVersion).bytes();
  }
  const std::size_t ssp = r.addStream(spk);

  zw::Stream par = zw::makeStream("params", "Analyzer 1", "prm0001", 4, 2);
  par.headerVersion = old ? 1 : 5;
  zw::AnalyzerSettings as;
  as.choices[0] = as.choices[1] = 1;  // two 4-byte parameters: 8 bytes per channel
  par.privateBlock = zw::analyzerBlock(as, par.headerVersion).bytes();
  const std::size_t sp = r.addStream(par);

  zw::Stream avg = zw::makeStream("average", "Average 1", "avg0001", 5, 2);
  avg.headerVersion = old ? 4 : 5;
  avg.privateBlock = zw::evokedBlock(zw::EvokedSettings()).bytes();
  const std::size_t sa = r.addStream(avg);

  // These settings serve both the spike parameter and the burst parameter stream; their input name
  // is the buffer ID of the spike stream added above.
  zw::ParamAnalyzerSettings pa;
  pa.params.resize(3);
  pa.unitFlags = {1, 0};
  pa.inputBufferName = "spks0001";
  zw::Stream spp = zw::makeStream("spkparam", "Spike Parameter 1", "spp0001", 6, 2);
  spp.headerVersion = old ? 1 : 2;
  spp.privateBlock = zw::spikeParameterBlock(pa).bytes();
  const std::size_t sspp = r.addStream(spp);

  zw::Stream bsp = zw::makeStream("bstparam", "Burst Parameter 1", "bsp0001", 7, 2);
  bsp.privateBlock = zw::burstParameterBlock(pa).bytes();
  const std::size_t sb = r.addStream(bsp);

  zw::Stream cht = zw::makeStream("chat", "Channel Tool 1", "cht0001", 8, 2);
  zw::ChannelToolSettings cs;
  cs.inputBufferName = "elec0001";
  cs.refChannelName = "12";
  cht.privateBlock = zw::channelToolBlock(cs).bytes();
  const std::size_t sc = r.addStream(cht);

  // Two adjoining chunks per stream: the first covers t0 to t0 + 2000000 ns, the second starts
  // where it ends. 50 frames in these 2 ms correspond to 25 kHz. Record times lie 1000 to 11000 ns
  // after the chunk start, so they stay inside its range.
  for (int k = 0; k < 2; ++k) {
    const std::uint64_t from = t0 + k * step, to = from + step;
    r.addChunk(sf, from, to, zw::rawFrames(2, 50, [](std::size_t c, std::size_t f) {
                 return static_cast<std::int16_t>(c * 100 + f);
               }));
    zw::TriggerRecord tr;
    tr.time = from + 1000;
    tr.adValue = 7;
    // The same record goes in twice, so a reader meets two events with equal time stamps in one
    // chunk.
    r.addChunk(st, from, to, zw::triggerPayload({tr, tr}, trig.headerVersion));
    zw::SpikeRecord sr;
    sr.time = from + 3000;
    sr.channel = 1;
    sr.samples = {1, 2, 3, 4, 5, 6};
    r.addChunk(ssp, from, to, zw::spikePayload({sr, sr}, spk.headerVersion));
    zw::ParamRecord pr;
    pr.time = from + 5000;
    // Each channel's block must be 8 bytes long, matching the two 4-byte parameters chosen in the
    // analyzer settings and the size passed to paramPayload.
    pr.channelBlocks = {Bytes(8, 1), Bytes(8, 2)};
    r.addChunk(sp, from, to, zw::paramPayload({pr}, 8));
    zw::AverageRecord ar;
    ar.time = from + 7000;
    ar.channel = 0;
    ar.samples = {9, 8, 7};
    r.addChunk(sa, from, to, zw::averagePayload({ar}, avg.headerVersion));
    zw::SpikeParamRecord spr;
    spr.time = from + 9000;
    spr.isi = 1000;
    spr.rate = 3.5f;
    r.addChunk(sspp, from, to, zw::spikeParamPayload({spr, spr}, spp.headerVersion));
    zw::BurstParamRecord br;
    br.time = from + 11000;
    br.spikeNumber = 4;
    r.addChunk(sb, from, to, zw::burstParamPayload({br}));
    // The unsigned difference wraps when f exceeds c, and the cast to 16 bits turns it into a
    // small negative value: channel 0, frame 49 gives -49.
    r.addChunk(sc, from, to,
               zw::rawFrames(2, 50, [](std::size_t c, std::size_t f) { return static_cast<std::int16_t>(c - f); }));
  }
  return r;
}

// A recording with a configured layout chunk and a stimulator block.
inline zevawriter::Recording setupRecording(int layoutVersion, int stimulatorVersion) {
  namespace zw = zevawriter;
  // The file header version stays at 11; just the layout and stimulator block versions vary with
  // the arguments.
  zw::Synth synth(smallSynth(11, false));
  zw::Recording r = synth.recording();
  r.header.sourceType = 3;
  r.header.stimulatorFlag = 1;
  zw::LayoutChunk layout;
  layout.version = layoutVersion;
  // The total must equal electrodes plus analogs and the number of records the loop appends.
  layout.total = 6;
  layout.electrodes = 4;
  layout.analogs = 2;
  for (int i = 0; i < 6; ++i) {
    zw::LayoutRecord rec;
    rec.hwid = i;
    // Records 0 to 3 are electrodes on array 1; records 4 and 5 are analog inputs with array
    // number -1. For example, record 5 is named E5, has subtype 1 and lies at x = 1000.
    rec.subType = i < 4 ? 0 : 1;
    rec.name = "E" + std::to_string(i);
    rec.meaNumber = i < 4 ? 1 : -1;
    rec.meaName = "MEA60";
    rec.amplifierName = "AMP";
    rec.posX = i * 200;
    layout.records.push_back(rec);
  }
  r.layoutChunk = zw::layoutChunk(layout).bytes();
  zw::StimulatorBlock stim;
  stim.version = stimulatorVersion;
  zw::ListModeEntry entry;
  entry.name = "list";
  entry.groups.push_back({"grp1", {{1, 2}, {3, 4}}});
  stim.entries.push_back(entry);
  r.stimulatorBlock = zw::stimulatorBlock(stim).bytes();
  return r;
}

// Returns 15 seeds: nine untriggered ones across the header versions, two triggered ones with an
// index, two with module streams and two with a layout and stimulator block. Names include the
// versions, which keeps them distinct.
inline std::vector<Seed> recordings() {
  namespace zw = zevawriter;
  std::vector<Seed> out;
  for (int v : {0, 1, 3, 4, 5, 6, 7, 9, 11}) {
    zw::Synth synth(smallSynth(v, false));
    out.push_back(seedOf("synth-v" + std::to_string(v), synth.recording()));
  }
  for (int v : {4, 11}) {
    zw::Synth synth(smallSynth(v, true));
    zw::Recording r = synth.recording();
    // Start time for the index entry of the first chunk; 0 stands in when the synth has no blocks.
    const std::uint64_t first = synth.blocks().empty() ? 0 : synth.blocks().front().from;
    r.header.withIndex = 1;
    // The index is computed from the chunk offsets before it is appended, and seedOf runs last so
    // that the seed's bytes include both the index and the header flag.
    r.appendTail(indexFor(r, synth.sweeps(), first), true);
    out.push_back(seedOf("triggered-index-v" + std::to_string(v), r));
  }
  out.push_back(seedOf("modules-v11", moduleRecording(11)));
  // Version 3 takes the older branch throughout moduleRecording, version 11 the newer one.
  out.push_back(seedOf("modules-v3", moduleRecording(3)));
  out.push_back(seedOf("setup-l3-s7", setupRecording(3, 7)));
  out.push_back(seedOf("setup-l1-s4", setupRecording(1, 4)));
  return out;
}

}  // namespace zevaseeds
