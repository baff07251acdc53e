// Walking the records of a stream through its chunks: interleaved streams, empty chunks,
// gaps, the end of the stream, positioning by time and counting.
#include "EventFixture.h"

using namespace evtest;

namespace {

zw::TriggerRecord trig(std::uint64_t t, std::int16_t ad) {
  zw::TriggerRecord r;
  r.time = t;
  r.adValue = ad;
  r.trialNumber = static_cast<std::uint32_t>(ad);
  return r;
}

zw::SpikeRecord spike(std::uint64_t t, std::int16_t channel, int samples = 4) {
  zw::SpikeRecord r;
  r.time = t;
  r.channel = channel;
  r.hwid = static_cast<std::int16_t>(channel + 100);
  r.samples.assign(static_cast<std::size_t>(samples), static_cast<std::int16_t>(channel));
  return r;
}

// Four streams whose chunks lie interleaved: raw data (0), triggers (1), spikes (2) and
// averages (3). The trigger stream has an empty chunk between two chunks with records and an
// empty chunk at its very start; the raw stream has a gap and an empty chunk.
struct Interleaved {
  zw::Recording rec;
  std::vector<zw::TriggerRecord> triggers;
  Interleaved() {
    rec.addStream(makeStream("analog", 1, 2, "elec0001", 10000000));  // 10 kHz
    rec.addStream(makeStream("trigger", 6, 1, "trig0001"));
    rec.addStream(makeStream("spikes", 6, 3, "spks0001"));
    rec.addStream(makeStream("average", 5, 3, "mean0001"));
    triggers = {trig(ms(12), 1), trig(ms(15), 2), trig(ms(31), 3), trig(ms(55), 4), trig(ms(56), 5)};
    auto frames = [](int n, int base) {
      return zw::rawFrames(2, static_cast<std::size_t>(n), [base](std::size_t c, std::size_t f) {
        return static_cast<std::int16_t>(base + static_cast<int>(f) * 2 + static_cast<int>(c));
      });
    };
    rec.addChunk(1, ms(0), ms(10), {});  // empty trigger chunk first
    rec.addChunk(0, ms(0), ms(10), frames(3, 0));
    rec.addChunk(2, ms(0), ms(20), zw::spikePayload({spike(ms(5), 0), spike(ms(9), 2)}, 6));
    rec.addChunk(1, ms(10), ms(20), zw::triggerPayload({triggers[0], triggers[1]}, 6));
    rec.addChunk(3, ms(0), ms(20), {});
    rec.addChunk(0, ms(10), ms(20), {});              // empty raw chunk
    rec.addChunk(1, ms(20), ms(30), {});              // empty trigger chunk between records
    rec.addChunk(0, ms(50), ms(60), frames(2, 100));  // after a gap of 30 ms
    rec.addChunk(2, ms(20), ms(40), zw::spikePayload({spike(ms(25), 2), spike(ms(33), 1)}, 6));
    rec.addChunk(1, ms(30), ms(40), zw::triggerPayload({triggers[2]}, 6));
    rec.addChunk(1, ms(50), ms(60), zw::triggerPayload({triggers[3], triggers[4]}, 6));
    rec.addChunk(1, ms(60), ms(70), {});  // empty chunk at the end
  }
};

}  // namespace

TEST(EventWalk, TriggerEventVisitsEveryRecordAcrossChunksInOrder) {
  Interleaved d;
  OpenRecording f(d.rec);
  ASSERT_TRUE(f.ok);
  auto e = as<CZEVAEvtTrigger>(f.stream(1)->GetFirstEvent());
  ASSERT_TRUE(e);  // the leading empty chunk is passed over
  for (std::size_t i = 0; i < d.triggers.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(e->GetRawTimeStamp(), d.triggers[i].time);
    EXPECT_EQ(e->GetADData(), d.triggers[i].adValue);
    EXPECT_EQ(e->GetTrialNumber(), d.triggers[i].trialNumber);
    ASSERT_NE(e->Get_Chunk(), nullptr);
    EXPECT_EQ(e->Next(), i + 1 < d.triggers.size());
  }
  // Past the end: the chunk is released, the last record's values stay.
  EXPECT_EQ(e->Get_Chunk(), nullptr);
  EXPECT_EQ(e->GetRawTimeStamp(), ms(56));
  EXPECT_EQ(e->GetADData(), 5);
  EXPECT_EQ(e->GetTrialNumber(), 5u);
  EXPECT_FALSE(e->Next());
  EXPECT_EQ(e->GetRawTimeStamp(), ms(56));
}

TEST(EventWalk, SpikeEventCrossesChunksAndStopsAtTheEnd) {
  Interleaved d;
  OpenRecording f(d.rec);
  ASSERT_TRUE(f.ok);
  auto e = as<CZEVAEvtSpike>(f.stream(2)->GetFirstEvent());
  ASSERT_TRUE(e);
  // Once a calendar getter has split the time stamp, the split follows every later record,
  // also as read straight from the time stamp's fields.
  EXPECT_EQ(e->GetMillisecond(), 5);
  std::vector<std::pair<std::uint64_t, short>> seen;
  std::vector<int> split;
  do {
    seen.emplace_back(e->GetRawTimeStamp(), e->GetChannel());
    split.push_back(e->Get_TimeStamp()->m_SysTime.wMilliseconds);
    EXPECT_EQ(e->GetHWID(), e->GetChannel() + 100);
  } while (e->Next());
  std::vector<std::pair<std::uint64_t, short>> want = {{ms(5), 0}, {ms(9), 2}, {ms(25), 2}, {ms(33), 1}};
  EXPECT_EQ(seen, want);
  EXPECT_EQ(split, (std::vector<int>{5, 9, 25, 33}));
  EXPECT_FALSE(e->Next());
  EXPECT_EQ(e->GetChannel(), 1);
  EXPECT_EQ(e->GetCount(), 4);
}

TEST(EventWalk, RawEventJumpsOverGapsAndEmptyChunks) {
  Interleaved d;
  OpenRecording f(d.rec);
  ASSERT_TRUE(f.ok);
  auto e = as<CZEVAEvtRaw>(f.stream(0)->GetFirstEvent());
  ASSERT_TRUE(e);
  std::vector<std::uint64_t> times;
  std::vector<short> ch1;
  do {
    times.push_back(e->GetRawTimeStamp());
    ch1.push_back(e->GetADData(1));
  } while (e->Next());
  // 10 kHz: 100 µs per frame; the first frame after the gap has its chunk's "from".
  std::vector<std::uint64_t> wantTimes = {ms(0), ms(0) + 100000, ms(0) + 200000, ms(50), ms(50) + 100000};
  EXPECT_EQ(times, wantTimes);
  EXPECT_EQ(ch1, (std::vector<short>{1, 3, 5, 101, 103}));
  // A raw event keeps its chunk and its last frame at the end of the stream.
  EXPECT_NE(e->Get_Chunk(), nullptr);
  EXPECT_EQ(e->GetADData(0), 102);
  EXPECT_FALSE(e->Next());
  EXPECT_EQ(e->GetADData(0), 102);
}

TEST(EventWalk, StreamsWithoutRecordsGiveNoEvent) {
  Interleaved d;
  OpenRecording f(d.rec);
  ASSERT_TRUE(f.ok);
  EXPECT_EQ(f.stream(3)->GetFirstEvent(), nullptr);  // only an empty chunk
  EXPECT_EQ(f.stream(1)->GetNextEvent(nullptr), nullptr);

  zw::Recording none;
  none.addStream(makeStream("trigger", 6, 1, "trig0001"));
  none.addStream(makeStream("spikes", 6, 1, "spks0001"));
  none.addChunk(1, ms(0), ms(10), zw::spikePayload({spike(ms(1), 0)}, 6));
  OpenRecording g(none);
  ASSERT_TRUE(g.ok);
  EXPECT_EQ(g.stream(0)->GetFirstEvent(), nullptr);  // no chunk of its own at all
  CZEVATimeStamp t = stampAt(ms(0));
  EXPECT_EQ(g.stream(0)->GetEventNextTo(&t), nullptr);
}

TEST(EventWalk, TimeGettersCountFromTheRecordingStart) {
  zw::Recording rec;
  rec.addStream(makeStream("trigger", 6, 1, "trig0001"));
  const std::uint64_t t = kStart + 5ULL * 1000000000ULL + 123456789ULL;
  rec.addChunk(0, kStart + 4000000000ULL, kStart + 6000000000ULL, zw::triggerPayload({trig(t, 1)}, 6));
  OpenRecording f(rec);
  ASSERT_TRUE(f.ok);
  auto e = as<CZEVAEvtTrigger>(f.stream(0)->GetFirstEvent());
  ASSERT_TRUE(e);
  EXPECT_EQ(e->Get_TimeStamp()->GetStart(), kStart);
  EXPECT_EQ(e->GetSecondFromStart(), 5);
  EXPECT_EQ(e->GetMillisecondFromStart(), 123);
  EXPECT_EQ(e->GetMicrosecondFromStart(), 456);
  EXPECT_EQ(e->GetNanosecondFromStart(), 789);
  // 2010-06-15 12:00:05.123456789 UTC
  EXPECT_EQ(e->GetYear(), 2010);
  EXPECT_EQ(e->GetMonth(), 6);
  EXPECT_EQ(e->GetDay(), 15);
  EXPECT_EQ(e->GetHour(), 12);
  EXPECT_EQ(e->GetMinute(), 0);
  EXPECT_EQ(e->GetSecond(), 5);
  EXPECT_EQ(e->GetMillisecond(), 123);
  EXPECT_EQ(e->GetMicrosecond(), 456);
  EXPECT_EQ(e->GetNanosecond(), 789);
}

struct NextToCase {
  std::uint64_t t;
  std::uint64_t want;  // time stamp of the record the event stands on; 0: no event
};

class TriggerNextTo : public ::testing::TestWithParam<NextToCase> {};

TEST_P(TriggerNextTo, PositionsOnTheFirstRecordAtOrAfter) {
  Interleaved d;
  OpenRecording f(d.rec);
  ASSERT_TRUE(f.ok);
  CZEVATimeStamp t = stampAt(GetParam().t);
  auto e = as<CZEVAEvtTrigger>(f.stream(1)->GetEventNextTo(&t));
  if (GetParam().want == 0) {
    EXPECT_FALSE(e);
    return;
  }
  ASSERT_TRUE(e);
  EXPECT_EQ(e->GetRawTimeStamp(), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(Times, TriggerNextTo,
                         ::testing::Values(NextToCase{ms(0), ms(12)},       // before the first record
                                           NextToCase{ms(12), ms(12)},      // exactly on a record
                                           NextToCase{ms(12) + 1, ms(15)},  // just after it
                                           NextToCase{ms(20), ms(31)},      // over the empty chunk
                                           NextToCase{ms(45), ms(55)},      // in a gap between chunks
                                           NextToCase{ms(56), ms(56)},      // the last record
                                           NextToCase{ms(58), ms(56)},      // after it: stays on the last
                                           NextToCase{ms(65), 0},           // only an empty chunk ends after t
                                           NextToCase{ms(500), 0}));        // after the last chunk

TEST(RawNextTo, GivesUpWhenTheChunkFoundAndTheNextHoldNoFrame) {
  zw::Recording rec;
  rec.addStream(makeStream("analog", 1, 1, "elec0001", 10000000));
  rec.addChunk(0, ms(0), ms(10), zw::rawFrames({1, 2}));
  rec.addChunk(0, ms(10), ms(20), {});
  rec.addChunk(0, ms(20), ms(30), {});
  rec.addChunk(0, ms(30), ms(40), zw::rawFrames({7, 8}));
  OpenRecording f(rec);
  ASSERT_TRUE(f.ok);
  CZEVATimeStamp t = stampAt(ms(12));
  EXPECT_EQ(f.stream(0)->GetEventNextTo(&t), nullptr);
  // A single empty chunk is passed over.
  t = stampAt(ms(25));
  auto e = as<CZEVAEvtRaw>(f.stream(0)->GetEventNextTo(&t));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->GetADData(0), 7);
  EXPECT_EQ(e->GetRawTimeStamp(), ms(30));
  // Inside a chunk: the first frame at or after t.
  t = stampAt(ms(30) + 50000);
  e = as<CZEVAEvtRaw>(f.stream(0)->GetEventNextTo(&t));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->GetADData(0), 8);
  EXPECT_EQ(e->GetRawTimeStamp(), ms(30) + 100000);
}

TEST(EventCount, SpikesCountPerChannelOthersInEntryZero) {
  Interleaved d;
  OpenRecording f(d.rec);
  ASSERT_TRUE(f.ok);
  CZEVATimeStamp from = stampAt(ms(0)), to = stampAt(ms(30));
  std::vector<long> counts(3, 0);
  f.stream(2)->EventCountFromTo(&from, &to, counts.data());
  EXPECT_EQ(counts, (std::vector<long>{1, 0, 2}));  // channels 0, 2 and 2; ms(33) excluded

  struct Case {
    std::uint64_t from, to;
    long want;
  };
  for (Case c : {Case{ms(0), ms(100), 5}, Case{ms(12), ms(55), 3}, Case{ms(13), ms(56), 3},
                 Case{ms(57), ms(90), 1},  // the last record lies before "from": counted
                 Case{ms(20), ms(20), 0}}) {
    SCOPED_TRACE(c.from - kStart);
    CZEVATimeStamp a = stampAt(c.from), b = stampAt(c.to);
    long n = 0;
    f.stream(1)->EventCountFromTo(&a, &b, &n);
    EXPECT_EQ(n, c.want);
  }
}

TEST(EventCount, SpikeChannelOutsideTheStreamIsNotCounted) {
  zw::Recording rec;
  rec.addStream(makeStream("spikes", 6, 2, "spks0001"));
  rec.addChunk(
      0, ms(0), ms(10),
      zw::spikePayload({spike(ms(1), 1), spike(ms(2), 2), spike(ms(3), -1), spike(ms(4), 0x7FFF), spike(ms(5), 0)}, 6));
  OpenRecording f(rec);
  ASSERT_TRUE(f.ok);
  CZEVATimeStamp from = stampAt(ms(0)), to = stampAt(ms(10));
  std::vector<long> counts(3, 0);  // one guard entry after the stream's two channels
  f.stream(0)->EventCountFromTo(&from, &to, counts.data());
  EXPECT_EQ(counts, (std::vector<long>{1, 1, 0}));
}
