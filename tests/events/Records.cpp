// Decoding of every record layout by stream header version: sizes, signedness, fields that
// a version lacks and their defaults.
#include <cmath>
#include <cstring>

#include "EventFixture.h"

using namespace evtest;

namespace {

// A recording with one stream of the given kind and one data chunk holding `payload`.
zw::Recording oneChunk(const zw::Stream& s, const zw::Bytes& payload) {
  zw::Recording rec;
  rec.addStream(s);
  // The stream just added has index 0. The chunk spans 0 to 100 ms, and the tests here place their
  // records' time stamps inside that span; raw frames carry no time and count theirs from its
  // start.
  rec.addChunk(0, ms(0), ms(100), payload);
  return rec;
}

}  // namespace

// One header version H with what it must yield. The size leaves out the 8-byte time stamp, so
// payloadBytes equals 3 * (8 + size): 42 bytes for size 6.
struct TriggerCase {
  int H;
  std::size_t payloadBytes;  // three records
  long size;
  bool hasManual, hasTrial;
};

class TriggerLayout : public ::testing::TestWithParam<TriggerCase> {};

TEST_P(TriggerLayout, DecodesThreeRecordsWithTheFieldsOfTheVersion) {
  const TriggerCase c = GetParam();
  std::vector<zw::TriggerRecord> recs;
  for (int i = 0; i < 3; ++i) {
    zw::TriggerRecord r;
    r.time = ms(10 + i);
    r.adValue = static_cast<std::int16_t>(i == 1 ? -128 : 1000 + i);
    r.manualTriggerCount = 7 + i;
    r.trialNumber = 0xFFFFFFF0u + i;
    r.stimulusNumber = 40 + i;
    recs.push_back(r);
  }
  zw::Bytes payload = zw::triggerPayload(recs, c.H);
  ASSERT_EQ(payload.size(), c.payloadBytes);
  OpenRecording f(oneChunk(makeStream("trigger", c.H, 1, "trig0001"), payload));
  ASSERT_TRUE(f.ok);

  auto e = as<CZEVAEvtTrigger>(f.stream(0)->GetFirstEvent());
  ASSERT_TRUE(e);
  EXPECT_EQ(e->GetSize(), c.size);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(e->Get_Offset(), i * (8 + c.size));
    // The time stamp is the record's own, not the chunk's "from".
    EXPECT_EQ(e->GetRawTimeStamp(), ms(10 + i));
    EXPECT_EQ(e->GetADData(), recs[i].adValue);
    EXPECT_EQ(e->GetManualTriggerCount(), c.hasManual ? recs[i].manualTriggerCount : 0u);
    EXPECT_EQ(e->GetTrialNumber(), c.hasTrial ? recs[i].trialNumber : 0u);
    EXPECT_EQ(e->GetStimulusNumber(), c.hasTrial ? recs[i].stimulusNumber : 0u);
    EXPECT_EQ(e->Next(), i < 2);
  }
}

// The record grows from 10 to 14 bytes at H 5, with the manual count, and to 22 at H 6, with trial
// and stimulus number. H 4 and 9 pin the layout just before the first step and well after the
// last.
INSTANTIATE_TEST_SUITE_P(ByHeaderVersion, TriggerLayout,
                         ::testing::Values(TriggerCase{0, 30, 2, false, false}, TriggerCase{4, 30, 2, false, false},
                                           TriggerCase{5, 42, 6, true, false}, TriggerCase{6, 66, 14, true, true},
                                           TriggerCase{9, 66, 14, true, true}));

// The fixed part is the length of a spike record without its samples, time stamp included. Unlike
// a trigger's size it is not what GetSize returns.
struct SpikeCase {
  int H;
  long fixed;
  bool hasUnit, hasHwid;
};

class SpikeLayout : public ::testing::TestWithParam<SpikeCase> {};

TEST_P(SpikeLayout, DecodesFieldsAndSamples) {
  const SpikeCase c = GetParam();
  zw::SpikeRecord a;
  a.time = ms(3);
  a.channel = 2;
  a.preEvent = -5;
  a.unitId = 3;
  a.hwid = 17;
  for (int i = 0; i < 32; ++i) a.samples.push_back(static_cast<std::int16_t>(i * 100 - 1600));
  zw::SpikeRecord empty;  // no samples: the next record follows its fixed part
  empty.time = ms(4);
  empty.channel = 0;
  zw::SpikeRecord b = a;
  b.time = ms(5);
  b.channel = 5;
  // 70000 does not fit 16 bits, so it is used only from H 8 on, where the pre-event is wider; the
  // older layouts get 1234.
  b.preEvent = c.H >= 8 ? 70000 : 1234;
  b.samples.resize(3);
  zw::Bytes payload = zw::spikePayload({a, empty, b}, c.H);
  ASSERT_EQ(static_cast<long>(payload.size()), 3 * c.fixed + 64 + 6);
  OpenRecording f(oneChunk(makeStream("spikes", c.H, 6, "spks0001"), payload));
  ASSERT_TRUE(f.ok);

  auto e = as<CZEVAEvtSpike>(f.stream(0)->GetFirstEvent());
  ASSERT_TRUE(e);
  EXPECT_EQ(e->GetRawTimeStamp(), ms(3));
  EXPECT_EQ(e->GetChannel(), 2);
  EXPECT_EQ(e->GetPreEvent(), -5);
  EXPECT_EQ(e->GetUnitID(), c.hasUnit ? 3 : 0);
  EXPECT_EQ(e->GetHWID(), c.hasHwid ? 17 : -1);
  EXPECT_EQ(e->GetCount(), 32);
  // For spikes the size is that of the samples alone, 32 * 2 bytes; the fixed part shows only in
  // the offset of the next record.
  EXPECT_EQ(e->GetSize(), 64);
  EXPECT_EQ(e->Get_OffsetNext(), c.fixed + 64);
  EXPECT_EQ(e->GetADData(0), -1600);
  EXPECT_EQ(e->GetADData(31), 1500);
  // An index outside the samples yields 0 on both sides. The nearest samples are 1500 and -1600,
  // so a clamped index would not pass for it.
  EXPECT_EQ(e->GetADData(32), 0);
  EXPECT_EQ(e->GetADData(-1), 0);
  std::vector<short> out(33, 99);
  EXPECT_TRUE(e->GetADDataArray(out.data()));
  for (int i = 0; i < 32; ++i) EXPECT_EQ(out[i], a.samples[i]);
  EXPECT_EQ(out[32], 99);  // nothing beyond the count

  ASSERT_TRUE(e->Next());
  EXPECT_EQ(e->Get_Offset(), c.fixed + 64);
  EXPECT_EQ(e->GetCount(), 0);
  EXPECT_EQ(e->GetADData(0), 0);
  // The empty record moves the offset on by its fixed part only: for H 8 from 86 to 108.
  EXPECT_EQ(e->Get_OffsetNext(), 2 * c.fixed + 64);

  ASSERT_TRUE(e->Next());
  EXPECT_EQ(e->GetRawTimeStamp(), ms(5));
  EXPECT_EQ(e->GetChannel(), 5);
  EXPECT_EQ(e->GetPreEvent(), c.H >= 8 ? 70000 : 1234);
  EXPECT_EQ(e->GetCount(), 3);
  EXPECT_FALSE(e->Next());
}

// The fixed part grows by 2 bytes each at H 5 (unit id), H 6 (hwid) and H 8 (wider pre-event); H 7
// repeats the layout of H 6.
INSTANTIATE_TEST_SUITE_P(ByHeaderVersion, SpikeLayout,
                         ::testing::Values(SpikeCase{4, 16, false, false}, SpikeCase{5, 18, true, false},
                                           SpikeCase{6, 20, true, true}, SpikeCase{7, 20, true, true},
                                           SpikeCase{8, 22, true, true}));

TEST(SpikeLayout, SixteenBitPreEventIsNotWidenedIntoTheUnitId) {
  // With H 7 the pre-event is 16 bits wide: -5 stays -5 whatever unit id follows it.
  zw::SpikeRecord r;
  r.time = ms(1);
  r.preEvent = -5;
  // The value has to differ from the sign extension of -5. With a unit id of -1 in the upper half,
  // a 32-bit read would give 0xFFFFFFFB, which is -5 again, and hide the mistake; 0x7FFF there
  // gives 2147483643.
  r.unitId = 0x7FFF;
  OpenRecording f(oneChunk(makeStream("spikes", 7, 1, "spks0001"), zw::spikePayload({r}, 7)));
  ASSERT_TRUE(f.ok);
  auto e = as<CZEVAEvtSpike>(f.stream(0)->GetFirstEvent());
  ASSERT_TRUE(e);
  EXPECT_EQ(e->GetPreEvent(), -5);
  EXPECT_EQ(e->GetUnitID(), 0x7FFF);
}

// The payload is two records of 250 samples, so each has 500 bytes of samples plus a fixed part of
// 16 bytes, or 18 with the hwid.
struct AverageCase {
  int H;
  std::size_t payloadBytes;
  bool hasHwid;
};

class AverageLayout : public ::testing::TestWithParam<AverageCase> {};

TEST_P(AverageLayout, TwoAveragesOf250Samples) {
  const AverageCase c = GetParam();
  zw::AverageRecord a;
  a.time = ms(20);
  a.channel = 4;
  a.hwid = 12;
  // The top of the unsigned 16-bit range: a signed read would give -1, not 65535.
  a.timeWindowCount = 0xFFFF;
  for (int i = 0; i < 250; ++i) a.samples.push_back(static_cast<std::int16_t>(-i));
  zw::AverageRecord b = a;
  b.time = ms(40);
  b.channel = 5;
  b.timeWindowCount = 3;
  zw::Bytes payload = zw::averagePayload({a, b}, c.H);
  ASSERT_EQ(payload.size(), c.payloadBytes);
  OpenRecording f(oneChunk(makeStream("average", c.H, 6, "mean0001"), payload));
  ASSERT_TRUE(f.ok);

  auto e = as<CZEVAEvtAverage>(f.stream(0)->GetFirstEvent());
  ASSERT_TRUE(e);
  EXPECT_EQ(e->GetRawTimeStamp(), ms(20));
  EXPECT_EQ(e->GetChannel(), 4);
  EXPECT_EQ(e->GetHWID(), c.hasHwid ? 12 : -1);
  EXPECT_EQ(e->GetTimeWindowCount(), 65535);
  EXPECT_EQ(e->GetCount(), 250u);
  EXPECT_EQ(e->GetSize(), 500);
  EXPECT_EQ(e->GetADData(249), -249);
  EXPECT_EQ(e->GetADData(250), 0);
  EXPECT_EQ(e->GetADData(-1), 0);
  std::vector<short> out(250);
  EXPECT_TRUE(e->GetADDataArray(out.data()));
  EXPECT_EQ(out[100], -100);

  ASSERT_TRUE(e->Next());
  EXPECT_EQ(e->Get_Offset(), static_cast<long>(c.payloadBytes / 2));
  EXPECT_EQ(e->GetRawTimeStamp(), ms(40));
  EXPECT_EQ(e->GetChannel(), 5);
  EXPECT_EQ(e->GetTimeWindowCount(), 3);
  EXPECT_FALSE(e->Next());
}

INSTANTIATE_TEST_SUITE_P(ByHeaderVersion, AverageLayout,
                         ::testing::Values(AverageCase{4, 1032, false}, AverageCase{5, 1036, true}));

TEST(SpikeParameterLayout, VersionOneHasNoThirdParameter) {
  // The versions 0, 1 and 2, 3 lie on either side of the step: from H 2 on a record also carries
  // the 8-byte timestamp behind the third parameter, 34 bytes instead of 26.
  for (int H : {0, 1, 2, 3}) {
    SCOPED_TRACE(H);
    zw::SpikeParamRecord a;
    a.time = ms(7);
    a.channel = 3;
    a.hwid = 40;
    a.unitId = 2;
    // Below 2 to the power 24, so the conversion to float in Parameter(0) is exact and can be
    // compared for equality. 12.375 is exact as well.
    a.isi = 1234567;
    a.rate = 12.375f;
    a.timestamp = ms(1500);
    zw::SpikeParamRecord b = a;
    b.time = ms(8);
    b.rate = -0.1f;
    b.timestamp = ms(2500);
    zw::Bytes payload = zw::spikeParamPayload({a, b}, H);
    const long record = H >= 2 ? 34 : 26;
    ASSERT_EQ(static_cast<long>(payload.size()), 2 * record);
    OpenRecording f(oneChunk(makeStream("spkparam", H, 4, "sppa0001"), payload));
    ASSERT_TRUE(f.ok);

    auto e = as<CZEVAEvtSpikeParameter>(f.stream(0)->GetFirstEvent());
    ASSERT_TRUE(e);
    EXPECT_EQ(e->GetSize(), record - 14);
    EXPECT_EQ(e->GetRawTimeStamp(), ms(7));
    EXPECT_EQ(e->GetChannel(), 3);
    EXPECT_EQ(e->GetHWID(), 40);
    EXPECT_EQ(e->GetUnitId(), 2);
    EXPECT_EQ(e->Parameter(0), 1234567.0f);
    EXPECT_EQ(e->Parameter(1), 12.375f);
    if (H >= 2) {
      // Both times are rounded to float before the subtraction, and the expected value repeats
      // that. Subtracting the integers first would keep more digits and could give a different
      // float.
      EXPECT_EQ(e->Parameter(2), static_cast<float>(ms(1500)) - static_cast<float>(kStart));
    } else {
      EXPECT_TRUE(std::isnan(e->Parameter(2)));
    }
    EXPECT_TRUE(std::isnan(e->Parameter(3)));
    // The largest 32-bit index would be -1 if taken as a signed int, so this covers a bounds check
    // that looks only at the upper end.
    EXPECT_TRUE(std::isnan(e->Parameter(0xFFFFFFFFul)));

    ASSERT_TRUE(e->Next());
    EXPECT_EQ(e->Get_Offset(), record);
    EXPECT_EQ(e->GetRawTimeStamp(), ms(8));
    // The stored float comes back bit for bit.
    float p1 = e->Parameter(1), want = -0.1f;
    EXPECT_EQ(std::memcmp(&p1, &want, sizeof p1), 0);
    EXPECT_FALSE(e->Next());
  }
}

TEST(BurstParameterLayout, ThreeRecordsOf38Bytes) {
  std::vector<zw::BurstParamRecord> recs;
  for (int i = 0; i < 3; ++i) {
    zw::BurstParamRecord r;
    r.time = ms(30 + i);
    r.channel = static_cast<std::int16_t>(i);
    r.hwid = static_cast<std::int16_t>(20 + i);
    r.unitId = static_cast<std::int16_t>(-1 - i);
    r.burstTime = ms(29) + static_cast<std::uint64_t>(i);
    r.marker = 5u + static_cast<std::uint64_t>(i);
    r.spikeNumber = i == 1 ? -3 : 11;
    r.spikeFrequency = 80.5f + static_cast<float>(i);
    recs.push_back(r);
  }
  zw::Bytes payload = zw::burstParamPayload(recs);
  ASSERT_EQ(payload.size(), 114u);
  OpenRecording f(oneChunk(makeStream("bstparam", 1, 4, "bspa0001"), payload));
  ASSERT_TRUE(f.ok);

  auto e = as<CZEVAEvtBurstParameter>(f.stream(0)->GetFirstEvent());
  ASSERT_TRUE(e);
  EXPECT_EQ(e->GetSize(), 24);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(e->Get_Offset(), 38 * i);
    EXPECT_EQ(e->GetRawTimeStamp(), recs[i].time);
    EXPECT_EQ(e->GetChannel(), recs[i].channel);
    EXPECT_EQ(e->GetHWID(), recs[i].hwid);
    EXPECT_EQ(e->GetUnitId(), recs[i].unitId);
    EXPECT_EQ(e->GetTimestampOfBurst(), recs[i].burstTime);
    // The parameters are numbered marker, frequency, spike number, and the integer ones are
    // converted to float. A fourth does not exist and gives NaN.
    EXPECT_EQ(e->Parameter(0), static_cast<float>(recs[i].marker));
    EXPECT_EQ(e->Parameter(1), recs[i].spikeFrequency);
    EXPECT_EQ(e->Parameter(2), static_cast<float>(recs[i].spikeNumber));
    EXPECT_TRUE(std::isnan(e->Parameter(3)));
    EXPECT_EQ(e->Next(), i < 2);
  }
  EXPECT_EQ(e->Parameter(2), 11.0f);  // the last record's values stay after the end
}

// The rate is in thousandths of a sample per second: 10000000 is 10 kHz, which gives a step of
// 100000 ns between frames.
struct RawCase {
  std::uint32_t msps;
  std::uint64_t stepNs;
};

class RawFrames : public ::testing::TestWithParam<RawCase> {};

TEST_P(RawFrames, FrameValuesAndTimeStep) {
  const RawCase c = GetParam();
  const int channels = 3, frames = 4;
  zw::Bytes payload = zw::rawFrames(channels, frames, [](std::size_t ch, std::size_t fr) {
    // The values differ between all channels and frames: frame 0 holds -1, -2, -3 and frame 1
    // holds 9, 8, 7, so a wrong stride or channel order shows.
    return static_cast<std::int16_t>(static_cast<int>(fr) * 10 - static_cast<int>(ch) - 1);
  });
  OpenRecording f(oneChunk(makeStream("analog", 1, channels, "elec0001", c.msps), payload));
  ASSERT_TRUE(f.ok);

  auto e = as<CZEVAEvtRaw>(f.stream(0)->GetFirstEvent());
  ASSERT_TRUE(e);
  EXPECT_EQ(e->GetSize(), 2 * channels);
  EXPECT_FALSE(e->HasEventTimeData());
  for (int fr = 0; fr < frames; ++fr) {
    SCOPED_TRACE(fr);
    // The time is the chunk's start plus a whole number of steps. At 3 kHz the exact 333333 ns are
    // cut to 333000, so the fourth frame lies at 999000 ns, not 1000000; without a rate each frame
    // keeps the chunk's start.
    EXPECT_EQ(e->GetRawTimeStamp(), ms(0) + fr * c.stepNs);
    std::vector<short> out(channels);
    EXPECT_TRUE(e->GetADDataArray(out.data()));
    for (short ch = 0; ch < channels; ++ch) {
      EXPECT_EQ(e->GetADData(ch), fr * 10 - ch - 1);
      EXPECT_EQ(out[ch], fr * 10 - ch - 1);
    }
    EXPECT_EQ(e->Next(), fr < frames - 1);
  }
}

INSTANTIATE_TEST_SUITE_P(BySampleRate, RawFrames,
                         ::testing::Values(RawCase{10000000, 100000},  // 10 kHz
                                           RawCase{25000000, 40000},   // 25 kHz
                                           RawCase{3000000, 333000},   // 3 kHz: whole µs
                                           RawCase{0, 0}));            // no rate: no step

TEST(RawFrames, EveryRawDataTypeGetsRawEvents) {
  for (const char* type : {"analog", "digital", "filter", "chat"}) {
    SCOPED_TRACE(type);
    // Two channels make two frames of the four values, (1, 2) and (3, 4); only the stream's type
    // changes between the passes.
    zw::Bytes payload = zw::rawFrames({1, 2, 3, 4});
    OpenRecording f(oneChunk(makeStream(type, 1, 2, "filt0001"), payload));
    ASSERT_TRUE(f.ok);
    auto e = as<CZEVAEvtRaw>(f.stream(0)->GetFirstEvent());
    ASSERT_TRUE(e);
    EXPECT_EQ(e->GetADData(1), 2);
    ASSERT_TRUE(e->Next());
    EXPECT_EQ(e->GetADData(0), 3);
  }
}
