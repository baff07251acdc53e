// Synthetic recordings read back with a local chunk walker: stream order per block, chunk
// times and gaps, the deterministic signal in every raw frame, triggers, spike waveforms,
// and the streamed file equal to the one built in memory.
#include "Synth.h"
#include "TempDir.h"
#include "zeva.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace zevawriter;

namespace {

std::uint64_t le(const Bytes& b, std::size_t at, int width) {
  if (at + width > b.size()) {
    ADD_FAILURE() << "read past the end at " << at;
    return 0;
  }
  std::uint64_t v = 0;
  for (int i = width - 1; i >= 0; --i) v = (v << 8) | b[at + i];
  return v;
}

struct ChunkView {
  std::string id;
  std::uint64_t from, to;
  Bytes payload;
};

// Walks the data area from `first` to `end` by the chunk size fields.
std::vector<ChunkView> walk(const Bytes& b, std::size_t first, std::size_t end) {
  std::vector<ChunkView> out;
  std::size_t at = first;
  while (at + 32 <= end) {
    ChunkView c;
    c.id.assign(reinterpret_cast<const char*>(b.data() + at), 8);
    const std::uint64_t size = le(b, at + 8, 8);
    c.from = le(b, at + 16, 8);
    c.to = le(b, at + 24, 8);
    if (size < 16 || at + 16 + size > end) {
      ADD_FAILURE() << "bad chunk size at " << at;
      break;
    }
    c.payload.assign(b.begin() + at + 32, b.begin() + at + 16 + size);
    out.push_back(std::move(c));
    at += 16 + size;
  }
  EXPECT_EQ(at, end);
  return out;
}

std::int16_t sample(const Bytes& p, std::size_t channels, std::size_t frame, std::size_t ch) {
  return static_cast<std::int16_t>(le(p, 2 * (frame * channels + ch), 2));
}

SynthOptions small(bool triggered) {
  SynthOptions o;
  o.electrodeChannels = 5;
  o.analogChannels = 2;
  o.framesPerChunk = 100;
  o.totalFrames = 400;
  o.triggered = triggered;
  o.sweepFrames = 150;
  o.gapNs = 7000000;
  o.preTriggerFrames = 20;
  o.triggerIntervalFrames = 120;
  o.spikesPerChunk = 2;
  o.spikePreFrames = 5;
  o.spikePostFrames = 10;
  return o;
}

}  // namespace

TEST(Synth, SignalTimesAndRecordsAreConsistentInEveryChunk) {
  for (bool triggered : {false, true}) {
    SCOPED_TRACE(triggered ? "triggered" : "continuous");
    const Synth synth(small(triggered));
    const Recording& d = synth.description();
    ASSERT_EQ(d.streams.size(), 4u);
    EXPECT_EQ(synth.framePeriodNs(), 40000u);
    const Bytes b = synth.build();
    const std::size_t first = d.offsets().firstChunk;
    const std::vector<ChunkView> chunks = walk(b, first, b.size());

    // Sweeps: continuous is one sweep of 400 frames; triggered is 150, 150, 100 frames, each
    // later sweep starting one gap after the previous one ended.
    const std::vector<std::uint64_t> sweepFrames =
        triggered ? std::vector<std::uint64_t>{150, 150, 100} : std::vector<std::uint64_t>{400};
    ASSERT_EQ(synth.sweeps().size(), sweepFrames.size());
    std::uint64_t expectFrom = kDefaultStartTime;
    for (std::size_t s = 0; s < sweepFrames.size(); ++s) {
      EXPECT_EQ(synth.sweeps()[s].from, expectFrom);
      EXPECT_EQ(synth.sweeps()[s].frames, sweepFrames[s]);
      expectFrom += sweepFrames[s] * 40000 + 7000000;
    }

    // One chunk per stream per block, in stream order, all with the block's times; raw
    // frames carry the signal of consecutive recorded frames.
    const char* ids[] = {"elec0001", "anlg0001", "trig0001", "spks0001"};
    const std::size_t channels[] = {5, 2};
    std::uint64_t frame = 0, lastTo = 0;
    std::size_t gaps = 0;
    std::vector<std::uint64_t> triggerTimes;
    std::size_t spikeCount = 0;
    ASSERT_EQ(chunks.size() % 4, 0u);
    for (std::size_t i = 0; i < chunks.size(); i += 4) {
      const ChunkView& e = chunks[i];
      const std::size_t frames = e.payload.size() / (2 * channels[0]);
      EXPECT_EQ(e.to - e.from, frames * 40000);
      if (i > 0 && e.from != lastTo) {
        ++gaps;
        EXPECT_EQ(e.from, lastTo + 7000000);
      }
      lastTo = e.to;
      for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(chunks[i + k].id, ids[k]);
        EXPECT_EQ(chunks[i + k].from, e.from);
        EXPECT_EQ(chunks[i + k].to, e.to);
      }
      for (std::size_t s = 0; s < 2; ++s) {
        const Bytes& p = chunks[i + s].payload;
        ASSERT_EQ(p.size(), frames * channels[s] * 2);
        for (std::size_t f = 0; f < frames; ++f)
          for (std::size_t c = 0; c < channels[s]; ++c)
            ASSERT_EQ(sample(p, channels[s], f, c), sampleValue(s, c, frame + f))
                << "stream " << s << " channel " << c << " frame " << frame + f;
      }
      // Triggers: 22-byte records (header version 6) inside the chunk's time range.
      const Bytes& t = chunks[i + 2].payload;
      ASSERT_EQ(t.size() % 22, 0u);
      for (std::size_t r = 0; r < t.size(); r += 22) {
        const std::uint64_t when = le(t, r, 8);
        EXPECT_GE(when, e.from);
        EXPECT_LT(when, e.to);
        triggerTimes.push_back(when);
      }
      // Spikes (header version 8: 22-byte fixed part): the waveform is the electrode's raw
      // signal around the spike time.
      const Bytes& sp = chunks[i + 3].payload;
      for (std::size_t r = 0; r < sp.size();) {
        const std::uint64_t when = le(sp, r, 8);
        const std::size_t ch = le(sp, r + 8, 2);
        EXPECT_EQ(le(sp, r + 10, 4), 200u);  // 5 frames of 40 µs before the spike
        const std::size_t n = le(sp, r + 18, 4);
        ASSERT_EQ(n, 15u);
        ASSERT_LT(ch, 5u);
        ASSERT_EQ((when - e.from) % 40000, 0u);
        const std::size_t at = (when - e.from) / 40000;
        ASSERT_GE(at, 5u);
        for (std::size_t j = 0; j < n; ++j)
          EXPECT_EQ(static_cast<std::int16_t>(le(sp, r + 22 + 2 * j, 2)), sample(e.payload, 5, at - 5 + j, ch));
        r += 22 + 2 * n;
        ++spikeCount;
      }
      frame += frames;
    }
    EXPECT_EQ(frame, 400u);
    EXPECT_EQ(gaps, triggered ? 2u : 0u);
    EXPECT_EQ(spikeCount, synth.spikes().size());
    EXPECT_GT(spikeCount, 0u);

    // Triggers: one per sweep 20 frames in (triggered), or every 120 frames from frame 20.
    std::vector<std::uint64_t> wantTriggers;
    if (triggered) {
      for (const SynthSweep& s : synth.sweeps()) wantTriggers.push_back(s.from + 20 * 40000);
    } else {
      for (std::uint64_t f = 20; f < 400; f += 120) wantTriggers.push_back(kDefaultStartTime + f * 40000);
    }
    EXPECT_EQ(triggerTimes, wantTriggers);

    // Header: recording mode, trigger buffer id, sweep fields, stop time, chunk count.
    EXPECT_EQ(le(b, 48 + 808, 4), triggered ? 1u : 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[48 + 888])), triggered ? "trig0001" : "");
    EXPECT_EQ(le(b, 48 + 848, 8), chunks.back().to);
    EXPECT_EQ(le(b, 48 + 856, 8), chunks.size());
    EXPECT_EQ(le(b, 48 + 828, 2), 5u);
    EXPECT_EQ(le(b, 48 + 840, 2), 7u);
  }
}

TEST(Synth, StreamedFileEqualsTheBuiltOneInEveryHeaderVersion) {
  zevatest::TempDir dir;
  for (int v = 0; v <= 11; ++v) {
    SCOPED_TRACE(v);
    SynthOptions o = small(v % 2 == 1);
    o.headerVersion = v;
    const Synth synth(o);
    const std::string path = dir.file("synth" + std::to_string(v) + ".zev");
    ASSERT_TRUE(synth.writeTo(path));
    const Bytes b = zevatest::readFile(path);
    EXPECT_EQ(b, synth.build());
    const std::size_t first = synth.description().offsets().firstChunk;
    const std::vector<ChunkView> chunks = walk(b, first, b.size());
    ASSERT_FALSE(chunks.empty());
    const FileOffsets at = synth.recording().offsets();
    ASSERT_EQ(at.chunks.size(), chunks.size());
    EXPECT_EQ(at.chunks.front(), first);
    EXPECT_EQ(at.end, b.size());
    EXPECT_EQ(chunks[0].id, v >= 5 ? "elec0001" : "00001raw");
    EXPECT_EQ(chunks[2].id, v >= 5 ? "trig0001" : "00003trg");
  }
}

TEST(Synth, SixtyElectrodeArrayAtTwentyFiveKilohertz) {
  SynthOptions o;  // 60 electrodes, 4 analog inputs, 25 kHz, 2500-frame chunks
  o.durationSeconds(0.25);
  const Synth synth(o);
  const Recording& d = synth.description();
  ASSERT_EQ(d.streams[0].channels.size(), 60u);
  EXPECT_EQ(d.streams[0].channels[0].name, "12");
  EXPECT_EQ(d.streams[0].channels[59].name, "87");
  EXPECT_EQ(d.header.sourceType, 3);  // the layout of its channels follows the header
  EXPECT_EQ(d.header.millisamplesPerSecond, 25000000u);
  ASSERT_EQ(synth.blocks().size(), 3u);  // 2500 + 2500 + 1250 frames
  EXPECT_EQ(synth.blocks()[2].frames, 1250u);
  EXPECT_EQ(synth.blocks()[1].from, kDefaultStartTime + 100000000u);
  const Bytes p = synth.payload(0, synth.blocks()[1]);
  ASSERT_EQ(p.size(), 2500u * 60 * 2);
  EXPECT_EQ(sample(p, 60, 2499, 59), sampleValue(0, 59, 2500 + 2499));
  EXPECT_EQ(synth.frameTime(6249), kDefaultStartTime + 6249ull * 40000);

  // With a digital input and without analog inputs the streams shift; old files give the
  // digital stream its kind word "raw" and its stream number.
  o.analogChannels = 0;
  o.withDigital = true;
  o.headerVersion = 4;
  const Synth d2(o);
  EXPECT_EQ(d2.analogStream(), -1);
  EXPECT_EQ(d2.digitalStream(), 1);
  EXPECT_EQ(d2.triggerStream(), 2);
  EXPECT_EQ(d2.spikeStream(), 3);
  EXPECT_EQ(d2.description().header.totalChannels, 61);
  EXPECT_EQ(d2.description().chunkIdOf(1), "00005raw");
  const Bytes dp = d2.payload(1, d2.blocks()[0]);
  ASSERT_EQ(dp.size(), 2500u * 2);
  EXPECT_EQ(sample(dp, 1, 17, 0), sampleValue(1, 0, 17));
}

// Each channel's hardware id names the layout record of that channel, as the library reads
// the file: the same name, kind, position and display place. Joining spikes or channels to
// the layout by hardware id then gives the right electrode.
TEST(Synth, ChannelsAndLayoutAgreeAsTheLibraryReadsThem) {
  zevatest::TempDir dir;
  struct Case {
    int headerVersion;
    std::size_t electrodes, analog;
    bool digital;
  };
  // Version 0 files always have the built-in 64-channel layout (3 analog inputs, 1 digital).
  const Case cases[] = {{11, 60, 4, true}, {11, 60, 0, false}, {6, 5, 2, true},
                        {1, 60, 3, false}, {0, 60, 3, false},  {11, 300, 4, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("version " + std::to_string(c.headerVersion) + ", " + std::to_string(c.electrodes) + " electrodes");
    SynthOptions o;
    o.headerVersion = c.headerVersion;
    o.electrodeChannels = c.electrodes;
    o.analogChannels = c.analog;
    o.withDigital = c.digital;
    o.durationSeconds(0.2);
    const Synth synth(o);
    const std::string path = dir.file("layout.zev");
    ASSERT_TRUE(synth.writeTo(path));
    CZEVAStreamFile f;
    ASSERT_EQ(f.OpenFile(path.c_str()), 0);
    const CKXLayout& l = *f.GetLayout();
    if (c.electrodes == 300) {
      // A layout holds at most 261 channels: this recording has none to join.
      EXPECT_EQ(l.GetCount(), 0);
      f.CloseFile();
      continue;
    }
    const int kinds[] = {MeaSubTypeElectrode, MeaSubTypeAnalog, MeaSubTypeDigital};
    const int streams[] = {synth.electrodeStream(), synth.analogStream(), synth.digitalStream()};
    std::size_t checked = 0;
    for (int k = 0; k < 3; ++k) {
      if (streams[k] < 0) continue;
      CZEVAStream* s = f.GetStream(streams[k]);
      ASSERT_NE(s, nullptr);
      for (short i = 0; i < s->GetChannelCount(); ++i) {
        CZEVAChannel* ch = s->GetChannel(i);
        ASSERT_NE(ch, nullptr);
        const long hw = ch->GetHWID();
        ASSERT_GE(hw, 0);
        ASSERT_LT(hw, l.GetCount()) << ch->GetName();
        const CKXLayout::CChannelLayout r = l.GetChannelLayout(static_cast<unsigned short>(hw));
        EXPECT_STREQ(r.m_szName, ch->GetName()) << "slot " << i;
        EXPECT_EQ(r.m_SubType, kinds[k]) << ch->GetName();
        if (k == 0 && c.headerVersion >= 6) {  // older channel headers store no position
          EXPECT_EQ(r.m_iPosX, ch->GetPosX()) << ch->GetName();
          EXPECT_EQ(r.m_iPosY, ch->GetPosY()) << ch->GetName();
          EXPECT_EQ(r.m_iDisplayX, ch->GetDisplayX()) << ch->GetName();
          EXPECT_EQ(r.m_iDisplayY, ch->GetDisplayY()) << ch->GetName();
        }
        ++checked;
      }
    }
    EXPECT_EQ(checked, c.electrodes + c.analog + (c.digital ? 1 : 0));
    // The spike records carry the hardware id of their channel (version 0 records carry none).
    if (c.headerVersion == 0) {
      f.CloseFile();
      continue;
    }
    CZEVAStream* spikes = synth.spikeStream() >= 0 ? f.GetStream(synth.spikeStream()) : nullptr;
    ASSERT_NE(spikes, nullptr);
    std::unique_ptr<CZEVAEvent> ev(spikes->GetFirstEvent());
    auto* spike = dynamic_cast<CZEVAEvtSpike*>(ev.get());
    ASSERT_NE(spike, nullptr);
    for (int n = 0; n < 20; ++n) {
      CZEVAChannel* ch = spikes->GetChannel(static_cast<short>(spike->GetChannel()));
      ASSERT_NE(ch, nullptr);
      EXPECT_EQ(spike->GetHWID(), ch->GetHWID());
      if (!spike->Next()) break;
    }
    f.CloseFile();
  }
  // The 60-electrode array is wired as the built-in single-MEA layout: "47" is hardware id 0
  // at (3000, 6000).
  EXPECT_EQ(singleMeaHardwareId("47"), 0);
  EXPECT_EQ(singleMeaHardwareId("57"), 59);
  EXPECT_EQ(singleMeaHardwareId("11"), -1);
  const Synth synth{SynthOptions()};
  const std::vector<std::string> names = electrodeNames60();
  const std::size_t slot47 = static_cast<std::size_t>(std::find(names.begin(), names.end(), "47") - names.begin());
  const Channel& c47 = synth.description().streams[0].channels[slot47];
  EXPECT_EQ(c47.hwid, 0u);
  EXPECT_EQ(c47.posX, 3000);
  EXPECT_EQ(c47.posY, 6000);
}

// The start time and the seed make different parts of one experiment: the start moves every
// time stamp, the seed every sample and the spike electrodes; seed 0 is the default signal.
TEST(Synth, StartTimeAndSeedVaryTheRecording) {
  SynthOptions o = small(false);
  const Synth base(o);
  o.startTime = kDefaultStartTime + 3600000000000ULL;
  o.seed = 3;
  const Synth other(o);
  EXPECT_EQ(other.description().header.startTime, o.startTime);
  EXPECT_EQ(other.blocks()[1].from - o.startTime, base.blocks()[1].from - kDefaultStartTime);
  EXPECT_EQ(other.frameTime(10), o.startTime + 10 * 40000);
  const Bytes p0 = base.payload(0, base.blocks()[0]), p5 = other.payload(0, other.blocks()[0]);
  std::size_t same = 0;
  for (std::size_t f = 0; f < 100; ++f)
    for (std::size_t c = 0; c < 5; ++c) {
      EXPECT_EQ(sample(p0, 5, f, c), sampleValue(0, c, f));
      EXPECT_EQ(sample(p5, 5, f, c), sampleValue(0, c, f, 3));
      same += sample(p0, 5, f, c) == sample(p5, 5, f, c);
    }
  EXPECT_EQ(same, 0u);
  EXPECT_NE(base.spikes().front().channel, other.spikes().front().channel);
  EXPECT_EQ(other.spikes().front().time - o.startTime, base.spikes().front().time - kDefaultStartTime);
}
