// Events over whole synthetic recordings of realistic size: every frame, trigger and spike
// that the writer put into the file comes back, in order, with its time, across sweeps,
// gaps and empty chunks.
#include <algorithm>

#include "EventFixture.h"
#include "Synth.h"

using namespace evtest;

namespace {

// The name becomes the end of the test's name, so it has to be unique and made of letters, digits
// or underscores.
struct SynthCase {
  const char* name;
  bool triggered;
};

class SyntheticRecording : public ::testing::TestWithParam<SynthCase> {
 protected:
  zw::SynthOptions options() const {
    zw::SynthOptions o;
    o.triggered = GetParam().triggered;
    // The 60 is repeated in the per-channel spike counts of the test, which must change with it.
    o.electrodeChannels = 60;
    o.analogChannels = 4;
    o.totalFrames = 37500;  // 1.5 s at 25 kHz, 15 chunks of 2500 frames per raw stream
    o.sweepFrames = 7500;
    o.triggerIntervalFrames = 10000;  // continuous: most chunks carry no trigger
    return o;
  }
};

}  // namespace

TEST_P(SyntheticRecording, EveryRecordComesBackInOrder) {
  zw::Synth synth(options());
  zevatest::TempDir dir;
  const std::string path = dir.file("synth.zev");
  ASSERT_TRUE(synth.writeTo(path));
  CZEVAStreamFile file;
  ASSERT_EQ(file.OpenFile(path.c_str()), 0);

  // Raw frames of the electrode and the analog stream.
  for (int s : {synth.electrodeStream(), synth.analogStream()}) {
    SCOPED_TRACE(s);
    CZEVAStream* stream = file.GetStream(s);
    const long channels = stream->GetChannelCount();
    auto e = as<CZEVAEvtRaw>(stream->GetFirstEvent());
    ASSERT_TRUE(e);
    // Mismatches are counted and checked once after the walk: the electrode stream alone has 37500
    // * 60 = 2250000 samples, and one shifted frame could otherwise report a failure for nearly
    // each of them.
    std::uint64_t frame = 0, wrongTimes = 0, wrongValues = 0;
    do {
      if (e->GetRawTimeStamp() != synth.frameTime(frame)) ++wrongTimes;
      for (short c = 0; c < channels; ++c)
        if (e->GetADData(c) != zw::sampleValue(static_cast<std::size_t>(s), c, frame)) ++wrongValues;
      ++frame;
    } while (e->Next());
    EXPECT_EQ(frame, options().totalFrames);
    EXPECT_EQ(wrongTimes, 0u);
    EXPECT_EQ(wrongValues, 0u);
  }

  // Triggers.
  const std::vector<zw::TriggerRecord> triggers = synth.triggers();
  ASSERT_FALSE(triggers.empty());
  {
    auto e = as<CZEVAEvtTrigger>(file.GetStream(synth.triggerStream())->GetFirstEvent());
    ASSERT_TRUE(e);
    std::size_t i = 0;
    do {
      // Stops before triggers[i] would be read past its end if the reader gives too many events;
      // the check after the loop catches too few.
      ASSERT_LT(i, triggers.size());
      EXPECT_EQ(e->GetRawTimeStamp(), triggers[i].time);
      EXPECT_EQ(e->GetADData(), triggers[i].adValue);
      EXPECT_EQ(e->GetTrialNumber(), triggers[i].trialNumber);
      ++i;
    } while (e->Next());
    EXPECT_EQ(i, triggers.size());
  }

  // Spikes, with their waveforms, and their count per channel.
  const std::vector<zw::SpikeRecord> spikes = synth.spikes();
  // Also guards the positioning below, where spikes[spikes.size() / 2] needs at least one element.
  ASSERT_FALSE(spikes.empty());
  std::vector<long> want(60, 0);
  {
    auto e = as<CZEVAEvtSpike>(file.GetStream(synth.spikeStream())->GetFirstEvent());
    ASSERT_TRUE(e);
    std::size_t i = 0;
    do {
      ASSERT_LT(i, spikes.size());
      const zw::SpikeRecord& r = spikes[i];
      EXPECT_EQ(e->GetRawTimeStamp(), r.time);
      EXPECT_EQ(e->GetChannel(), r.channel);
      EXPECT_EQ(e->GetPreEvent(), r.preEvent);
      EXPECT_EQ(e->GetUnitID(), r.unitId);
      // Has to hold before the copy: the array is sized from the writer's record, while
      // GetADDataArray fills in as many samples as the event has.
      ASSERT_EQ(e->GetCount(), static_cast<long>(r.samples.size()));
      std::vector<short> w(r.samples.size());
      e->GetADDataArray(w.data());
      EXPECT_TRUE(std::equal(w.begin(), w.end(), r.samples.begin()));
      ++want[static_cast<std::size_t>(r.channel)];
      ++i;
    } while (e->Next());
    EXPECT_EQ(i, spikes.size());
  }
  // The two ends of the 64-bit time range, so no spike falls outside. One counter per channel is
  // filled and compared with the tally of the walk.
  CZEVATimeStamp from = stampAt(0), to = stampAt(~0ULL);
  std::vector<long> counts(60, 0);
  file.GetStream(synth.spikeStream())->EventCountFromTo(&from, &to, counts.data());
  EXPECT_EQ(counts, want);

  // Positioning by time on the middle spike and the middle frame.
  const zw::SpikeRecord& mid = spikes[spikes.size() / 2];
  CZEVATimeStamp t = stampAt(mid.time);
  auto s = as<CZEVAEvtSpike>(file.GetStream(synth.spikeStream())->GetEventNextTo(&t));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->GetRawTimeStamp(), mid.time);
  EXPECT_EQ(s->GetChannel(), mid.channel);
  // Frame 18767, which is frame 1267 of its 2500-frame chunk, so the search has to land inside a
  // chunk and not at its edge.
  const std::uint64_t k = options().totalFrames / 2 + 17;
  // One unit before the frame: the search must go forward to frame k, not back to k - 1. The spike
  // above was searched by its exact time and must be found itself.
  t = stampAt(synth.frameTime(k) - 1);
  auto r = as<CZEVAEvtRaw>(file.GetStream(synth.electrodeStream())->GetEventNextTo(&t));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->GetRawTimeStamp(), synth.frameTime(k));
  EXPECT_EQ(r->GetADData(5), zw::sampleValue(static_cast<std::size_t>(synth.electrodeStream()), 5, k));
}

INSTANTIATE_TEST_SUITE_P(Modes, SyntheticRecording,
                         ::testing::Values(SynthCase{"continuous", false}, SynthCase{"triggered", true}),
                         [](const ::testing::TestParamInfo<SynthCase>& i) { return std::string(i.param.name); });
