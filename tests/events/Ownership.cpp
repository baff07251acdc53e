// Who owns payload and chunk: events on a caller's buffer, the chunk's in-memory walk,
// time stamp shifting, and assignment between events that own or share what they hold.
// The sanitizer build turns any double free, leak or stray read here into a failure.
#include <cstring>

#include "EventFixture.h"

using namespace evtest;

namespace {

// Sample i holds channel * 10 + i, so a decoded value tells which record it came from:
// spike(ms(3), 2, 5) holds 20 to 24. A count of 0 is allowed and gives a record with no samples,
// which the walks below must step over correctly.
zw::SpikeRecord spike(std::uint64_t t, std::int16_t channel, int samples) {
  zw::SpikeRecord r;
  r.time = t;
  r.channel = channel;
  for (int i = 0; i < samples; ++i) r.samples.push_back(static_cast<std::int16_t>(channel * 10 + i));
  return r;
}

// Reads eight bytes as a little-endian number, starting from the highest byte: 02 01 followed by
// six zero bytes gives 0x0102. The cast to unsigned char keeps a byte of 0x80 or more from being
// sign-extended into the upper bits. There is no bounds check, so b must hold at least at + 8
// bytes.
std::uint64_t u64At(const std::vector<char>& b, std::size_t at) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}

}  // namespace

TEST(CallerBuffer, EventDecodesInPlaceAndReleasesNothing) {
  zw::Recording rec;
  rec.addStream(makeStream("spikes", 6, 4, "spks0001"));
  // The sample counts 3, 0 and 5 give records of unequal length, so a walk that assumed one fixed
  // record size would land on the wrong bytes.
  rec.addChunk(0, ms(0), ms(10), zw::spikePayload({spike(ms(1), 0, 3), spike(ms(2), 1, 0), spike(ms(3), 2, 5)}, 6));
  OpenRecording f(rec);
  ASSERT_TRUE(f.ok);
  CZEVAChunk* chunk = f.stream(0)->GetFirstChunk();
  ASSERT_NE(chunk, nullptr);
  // The buffer is sized in bytes and must outlive the events placed on it. ReadData takes a short
  // pointer but returns a byte count, which is why the result is compared with GetSize directly.
  std::vector<char> buf(chunk->GetSize());
  ASSERT_EQ(chunk->ReadData(reinterpret_cast<short*>(buf.data())), chunk->GetSize());

  CZEVAEvent* e = chunk->GetFirstEvent(buf.data());
  ASSERT_NE(e, nullptr);
  // A flag of 0 marks the event as a borrower. The payload pointer is the caller's buffer itself
  // and the chunk is the very object that made the event, so deleting the event must leave both
  // alone.
  EXPECT_EQ(e->Get_DeepCopy(), 0);
  EXPECT_EQ(e->Get_pData(), buf.data());
  EXPECT_EQ(e->Get_Chunk(), chunk);
  EXPECT_EQ(e->Get_StreamImp(), f.stream(0));
  EXPECT_TRUE(e->HasEventTimeData());

  // The in-memory walk shifts every record's time stamp in the buffer.
  std::vector<std::uint64_t> times;
  // Each record is shifted while it is current, before ReadNextEvent moves on. That call re-bases
  // the event on the next record, so ChangeTimestamp reaches a different stamp each time.
  e->ChangeTimestamp(1000);
  times.push_back(e->GetRawTimeStamp());
  while (chunk->ReadNextEvent(e)) {
    e->ChangeTimestamp(1000);
    times.push_back(e->GetRawTimeStamp());
  }
  EXPECT_EQ(times, (std::vector<std::uint64_t>{ms(1), ms(2), ms(3)}));  // values as decoded
  // The stamp is the first field of a record, and a record takes 20 bytes plus 2 per sample. The
  // first has 3 samples, so the second starts at 26. The second has none, so the third starts at
  // 46.
  EXPECT_EQ(u64At(buf, 0), ms(1) + 1000);
  EXPECT_EQ(u64At(buf, 20 + 6), ms(2) + 1000);
  EXPECT_EQ(u64At(buf, 20 + 6 + 20), ms(3) + 1000);
  EXPECT_EQ(static_cast<CZEVAEvtSpike*>(e)->GetCount(), 5);
  delete e;  // neither the buffer nor the chunk goes with it

  EXPECT_EQ(chunk->GetSize(), buf.size());
  // A caller's-buffer event stays within its payload: it does not hand the chunk it does
  // not own back to the stream.
  e = chunk->GetFirstEvent(buf.data());
  // The same buffer is walked again, this time through the event's own Next. Three records allow
  // two successful steps, and the third call fails although the event still knows its chunk.
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(e->Next());
  EXPECT_TRUE(e->Next());
  EXPECT_FALSE(e->Next());
  EXPECT_EQ(e->Get_Chunk(), chunk);
  delete e;
  // The caller got this chunk from GetFirstChunk and has to delete it, since neither of the
  // borrowing events did so.
  delete chunk;
}

TEST(CallerBuffer, RawEventsCarryNoTimeStamps) {
  zw::Recording rec;
  rec.addStream(makeStream("analog", 1, 2, "elec0001"));
  zw::Bytes payload = zw::rawFrames({1, 2, 3, 4, 5, 6, 7, 8});
  rec.addChunk(0, ms(0), ms(10), payload);
  OpenRecording f(rec);
  ASSERT_TRUE(f.ok);
  // Unlike the buffer case above, an event fetched from the stream owns its payload and chunk, so
  // deleting the event is the whole cleanup.
  CZEVAEvent* e = f.stream(0)->GetFirstEvent();
  ASSERT_NE(e, nullptr);
  EXPECT_FALSE(e->HasEventTimeData());
  // Raw frames hold samples and no stamps, so this call must write nothing. Adding 1000 to the
  // first eight bytes would change sample values, which the memcmp over the whole payload would
  // show.
  e->ChangeTimestamp(1000);
  EXPECT_EQ(std::memcmp(e->Get_pData(), payload.data(), payload.size()), 0);
  // With no stamp in the data, the time of the first frame comes from the start of the chunk.
  EXPECT_EQ(e->GetRawTimeStamp(), ms(0));
  delete e;
}

TEST(ChangeTimestamp, AddsToTheStampAtTheStartOfTheBuffer) {
  zw::Recording rec;
  rec.addStream(makeStream("spikes", 8, 2, "spks0001"));
  rec.addChunk(0, ms(0), ms(10), zw::spikePayload({spike(ms(1), 0, 2), spike(ms(2), 1, 2)}, 8));
  OpenRecording f(rec);
  ASSERT_TRUE(f.ok);
  auto e = as<CZEVAEvtSpike>(f.stream(0)->GetFirstEvent());
  ASSERT_TRUE(e);
  // Next moves the event to the second record but leaves its payload pointer at the start of the
  // buffer. The shifts below therefore land on the first record's stamp, whereas after
  // ReadNextEvent they would land on the current one.
  ASSERT_TRUE(e->Next());
  e->ChangeTimestamp(1000);
  e->ChangeTimestamp(~0ULL);  // wraps around in unsigned arithmetic: net +999
  std::vector<char> head(e->Get_pData(), e->Get_pData() + 8);
  EXPECT_EQ(u64At(head, 0), ms(1) + 999);
  EXPECT_EQ(e->GetRawTimeStamp(), ms(2));  // the current record's decoded time stays
}

TEST(ChunkWalk, OwnedPayloadSurvivesTheInMemoryWalk) {
  // An event that owns its payload can be walked by the chunk as well; the payload is still
  // released from where it was allocated.
  zw::Recording rec;
  rec.addStream(makeStream("trigger", 5, 1, "trig0001"));
  std::vector<zw::TriggerRecord> recs(4);
  for (int i = 0; i < 4; ++i) recs[i].time = ms(i + 1), recs[i].adValue = static_cast<std::int16_t>(i);
  rec.addChunk(0, ms(0), ms(10), zw::triggerPayload(recs, 5));
  OpenRecording f(rec);
  ASSERT_TRUE(f.ok);
  CZEVAEvent* e = f.stream(0)->GetFirstEvent();
  ASSERT_NE(e, nullptr);
  // This chunk belongs to e. It is borrowed for the walk and must not be deleted separately.
  CZEVAChunk* chunk = e->Get_Chunk();
  std::vector<int> ad = {static_cast<CZEVAEvtTrigger*>(e)->GetADData()};
  std::vector<long> left = {e->Get_ChunkSize()};
  // Four records of 14 bytes make 56. Each successful step takes 14 off the remaining size, and
  // the call that returns false takes off the last 14, leaving 0.
  while (chunk->ReadNextEvent(e)) {
    ad.push_back(static_cast<CZEVAEvtTrigger*>(e)->GetADData());
    left.push_back(e->Get_ChunkSize());
  }
  EXPECT_EQ(ad, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(left, (std::vector<long>{56, 42, 28, 14}));  // re-based on each record
  EXPECT_EQ(e->Get_ChunkSize(), 0);                      // and finally past the last one
  delete e;                                              // also deletes the chunk
}

// Assignment for every event class: a typed test over a small two-chunk stream per class.
// Each traits type writes the stream and gives a value signature of the current record.
struct TriggerTraits {
  using Event = CZEVAEvtTrigger;
  // The typed tests rely on one layout in every build: two chunks of two records each, at 1 and 2
  // ms and then at 11 and 12 ms. They check for these times and for a total of four records, so a
  // changed build must keep both.
  static void build(zw::Recording& rec) {
    rec.addStream(makeStream("trigger", 6, 1, "trig0001"));
    std::vector<zw::TriggerRecord> a(2), b(2);
    for (int i = 0; i < 2; ++i) {
      a[i].time = ms(1 + i), a[i].adValue = static_cast<std::int16_t>(10 + i), a[i].trialNumber = 7u + i;
      b[i].time = ms(11 + i), b[i].adValue = static_cast<std::int16_t>(20 + i), b[i].stimulusNumber = 9u + i;
    }
    rec.addChunk(0, ms(0), ms(10), zw::triggerPayload(a, 6));
    rec.addChunk(0, ms(10), ms(20), zw::triggerPayload(b, 6));
  }
  // The signature leaves out the record time, which the tests compare separately. Turning every
  // field into a double lets the same vector comparison serve all event classes.
  static std::vector<double> values(Event& e) {
    return {double(e.GetADData()), double(e.GetManualTriggerCount()), double(e.GetTrialNumber()),
            double(e.GetStimulusNumber())};
  }
};

struct SpikeTraits {
  using Event = CZEVAEvtSpike;
  static void build(zw::Recording& rec) {
    rec.addStream(makeStream("spikes", 8, 4, "spks0001"));
    // The sample counts across the stream are 2, 5, 1 and 0, so stepping depends on each record's
    // own count, and the last record checks the empty case.
    rec.addChunk(0, ms(0), ms(10), zw::spikePayload({spike(ms(1), 0, 2), spike(ms(2), 1, 5)}, 8));
    rec.addChunk(0, ms(10), ms(20), zw::spikePayload({spike(ms(11), 2, 1), spike(ms(12), 3, 0)}, 8));
  }
  static std::vector<double> values(Event& e) {
    std::vector<double> v = {double(e.GetChannel()), double(e.GetCount()), double(e.GetPreEvent()),
                             double(e.GetUnitID()), double(e.GetHWID())};
    // The signature's length follows the sample count, so a wrong count fails the comparison even
    // where the leading samples agree.
    for (int i = 0; i < e.GetCount(); ++i) v.push_back(e.GetADData(i));
    return v;
  }
};

struct AverageTraits {
  using Event = CZEVAEvtAverage;
  static void build(zw::Recording& rec) {
    rec.addStream(makeStream("average", 5, 4, "mean0001"));
    auto avg = [](std::uint64_t t, std::int16_t ch, int n) {
      zw::AverageRecord r;
      r.time = t, r.channel = ch, r.hwid = static_cast<std::int16_t>(ch + 50);
      r.timeWindowCount = static_cast<std::uint16_t>(n);
      // Samples count down from the channel number, so negative values occur too: channel 1 with 4
      // samples gives 1, 0, -1, -2.
      for (int i = 0; i < n; ++i) r.samples.push_back(static_cast<std::int16_t>(ch - i));
      return r;
    };
    rec.addChunk(0, ms(0), ms(10), zw::averagePayload({avg(ms(1), 0, 3), avg(ms(2), 1, 4)}, 5));
    rec.addChunk(0, ms(10), ms(20), zw::averagePayload({avg(ms(11), 2, 2), avg(ms(12), 3, 1)}, 5));
  }
  static std::vector<double> values(Event& e) {
    std::vector<double> v = {double(e.GetChannel()), double(e.GetHWID()), double(e.GetTimeWindowCount()),
                             double(e.GetCount())};
    for (unsigned i = 0; i < e.GetCount(); ++i) v.push_back(e.GetADData(static_cast<int>(i)));
    return v;
  }
};

struct SpikeParameterTraits {
  using Event = CZEVAEvtSpikeParameter;
  static void build(zw::Recording& rec) {
    rec.addStream(makeStream("spkparam", 2, 4, "sppa0001"));
    auto sp = [](std::uint64_t t, std::int16_t ch) {
      zw::SpikeParamRecord r;
      // The fields depend on the channel, which differs in all four records, so no two records
      // share a signature.
      r.time = t, r.channel = ch, r.hwid = 3, r.unitId = 1, r.isi = 100u + ch, r.rate = 1.5f * ch;
      r.timestamp = t + 5;
      return r;
    };
    rec.addChunk(0, ms(0), ms(10), zw::spikeParamPayload({sp(ms(1), 0), sp(ms(2), 1)}, 2));
    rec.addChunk(0, ms(10), ms(20), zw::spikeParamPayload({sp(ms(11), 2), sp(ms(12), 3)}, 2));
  }
  static std::vector<double> values(Event& e) {
    return {double(e.GetChannel()), double(e.GetHWID()), double(e.GetUnitId()),
            e.Parameter(0),         e.Parameter(1),      e.Parameter(2)};
  }
};

struct BurstParameterTraits {
  using Event = CZEVAEvtBurstParameter;
  static void build(zw::Recording& rec) {
    rec.addStream(makeStream("bstparam", 1, 4, "bspa0001"));
    auto bp = [](std::uint64_t t, std::int16_t ch) {
      zw::BurstParamRecord r;
      r.time = t, r.channel = ch, r.burstTime = t - 3, r.marker = 4u + ch, r.spikeNumber = -ch;
      r.spikeFrequency = 2.25f * ch;
      return r;
    };
    rec.addChunk(0, ms(0), ms(10), zw::burstParamPayload({bp(ms(1), 0), bp(ms(2), 1)}));
    rec.addChunk(0, ms(10), ms(20), zw::burstParamPayload({bp(ms(11), 2), bp(ms(12), 3)}));
  }
  static std::vector<double> values(Event& e) {
    // kStart is subtracted while the value is still an integer. A double holds whole numbers
    // exactly only up to 2^53, so converting a large absolute time first could round away the 3 ns
    // offset set in build.
    return {double(e.GetChannel()), double(e.GetTimestampOfBurst() - kStart), e.Parameter(0), e.Parameter(1),
            e.Parameter(2)};
  }
};

struct RawTraits {
  using Event = CZEVAEvtRaw;
  static void build(zw::Recording& rec) {
    rec.addStream(makeStream("analog", 1, 2, "elec0001", 1000000));  // 1 kHz: 1 ms per frame
    // Two channels and four values make two frames. Starting the chunk at 1 ms puts them at 1 and
    // 2 ms, and the next chunk's at 11 and 12 ms, matching the times of the other classes.
    rec.addChunk(0, ms(1), ms(3), zw::rawFrames({1, 2, 3, 4}));
    rec.addChunk(0, ms(11), ms(13), zw::rawFrames({5, 6, 7, 8}));
  }
  static std::vector<double> values(Event& e) { return {double(e.GetADData(0)), double(e.GetADData(1))}; }
};

template <class T>
class Assignment : public ::testing::Test {};
using AllKinds =
    ::testing::Types<TriggerTraits, SpikeTraits, AverageTraits, SpikeParameterTraits, BurstParameterTraits, RawTraits>;
// Each typed test below runs once per traits type. A new event class needs a traits type with
// Event, build and values, added to AllKinds.
TYPED_TEST_SUITE(Assignment, AllKinds);

TYPED_TEST(Assignment, DeepCopyIsIndependentOfItsSource) {
  using E = typename TypeParam::Event;
  zw::Recording rec;
  TypeParam::build(rec);
  OpenRecording f(rec);
  ASSERT_TRUE(f.ok);
  // The cast yields null if the stream hands out another event class. The source is a plain
  // pointer because it is deleted by hand halfway through, while the copies live on.
  E* src = dynamic_cast<E*>(f.stream(0)->GetFirstEvent());
  ASSERT_NE(src, nullptr);
  ASSERT_TRUE(src->Next());  // the second record of the first chunk
  const std::vector<double> second = TypeParam::values(*src);

  E copy;
  // No mode is set beforehand, so the assignment makes a deep copy: same record, offset and
  // values, but a payload and chunk of its own.
  copy = *src;
  EXPECT_EQ(copy.Get_DeepCopy(), 1);
  EXPECT_NE(copy.Get_pData(), src->Get_pData());
  EXPECT_NE(copy.Get_Chunk(), src->Get_Chunk());
  EXPECT_EQ(copy.GetRawTimeStamp(), ms(2));
  EXPECT_EQ(copy.Get_TimeStamp()->GetStart(), kStart);
  EXPECT_EQ(copy.Get_Offset(), src->Get_Offset());
  EXPECT_EQ(TypeParam::values(copy), second);

  E constructed(*src);
  EXPECT_EQ(TypeParam::values(constructed), second);

  // The source goes; the copy walks on into the next chunk on its own.
  delete src;
  // The copy stands on the last record of its chunk, so this step has to fetch the next chunk from
  // the stream. That works without the source, but f must stay open.
  ASSERT_TRUE(copy.Next());
  EXPECT_EQ(copy.GetRawTimeStamp(), ms(11));
  const std::vector<double> third = TypeParam::values(copy);
  ASSERT_TRUE(constructed.Next());
  EXPECT_EQ(TypeParam::values(constructed), third);
  // Guards against a Next that returns true without decoding the new record.
  EXPECT_NE(TypeParam::values(copy), second);

  // Self-assignment changes nothing.
  char* data = copy.Get_pData();
  // An assignment that released the old payload before copying would read freed memory here.
  // Writing *&copy avoids the warning compilers give for a plain self-assignment.
  copy = *&copy;
  EXPECT_EQ(copy.Get_pData(), data);
  EXPECT_EQ(TypeParam::values(copy), third);
}

TYPED_TEST(Assignment, SharedCopyBorrowsAndReleasesNothing) {
  using E = typename TypeParam::Event;
  zw::Recording rec;
  TypeParam::build(rec);
  OpenRecording f(rec);
  ASSERT_TRUE(f.ok);
  std::unique_ptr<E> src(dynamic_cast<E*>(f.stream(0)->GetFirstEvent()));
  ASSERT_TRUE(src);
  {
    E view;
    // The mode must be set before the assignment, because the target's own flag decides between
    // copying and borrowing. It is not taken over from the source, as the check after the
    // assignment shows.
    view.Set_DeepCopy(0);
    view = *src;
    EXPECT_EQ(view.Get_DeepCopy(), 0);
    EXPECT_EQ(view.Get_pData(), src->Get_pData());
    EXPECT_EQ(view.Get_Chunk(), src->Get_Chunk());
    EXPECT_EQ(TypeParam::values(view), TypeParam::values(*src));
    // Moves the view alone. The source stays on its first record, which is why the count further
    // down still reaches 4. The view is destroyed at the end of this block, before the source
    // reads its payload again.
    EXPECT_TRUE(view.Next());  // within the shared payload
    EXPECT_EQ(view.GetRawTimeStamp(), ms(2));
  }
  // The source still owns its payload and chunk and walks the whole stream.
  int n = 1;
  while (src->Next()) ++n;
  EXPECT_EQ(n, 4);
}

TYPED_TEST(Assignment, OwnedTargetReleasesWhatItHeld) {
  using E = typename TypeParam::Event;
  zw::Recording rec;
  TypeParam::build(rec);
  OpenRecording f(rec);
  ASSERT_TRUE(f.ok);
  std::unique_ptr<E> a(dynamic_cast<E*>(f.stream(0)->GetFirstEvent()));
  ASSERT_TRUE(a);
  CZEVATimeStamp t = stampAt(ms(11));
  // Asking for 11 ms places b in the second chunk, so before the assignment the two events hold
  // different payloads and chunks.
  std::unique_ptr<E> b(dynamic_cast<E*>(f.stream(0)->GetEventNextTo(&t)));
  ASSERT_TRUE(b);
  EXPECT_EQ(b->GetRawTimeStamp(), ms(11));
  const std::vector<double> first = TypeParam::values(*a);
  *b = *a;  // b's own payload and chunk go; the leak checker holds us to it
  EXPECT_EQ(TypeParam::values(*b), first);
  EXPECT_EQ(b->GetRawTimeStamp(), a->GetRawTimeStamp());
  int n = 1;
  while (b->Next()) ++n;
  // From a's position, b walks all four records, crossing into the second chunk by itself. The
  // check after it shows that a did not move along.
  EXPECT_EQ(n, 4);
  EXPECT_EQ(TypeParam::values(*a), first);
}

// Shifting the record times of an in-memory payload, as the chunk writer does for a merge:
// the result equals the payload written with shifted times, for every kind of record.
TEST(ShiftRecordTimes, EveryRecordOfEveryKindMovesByTheSameAmount) {
  // In hex this is 0x075BCD15, so the shift touches several bytes of a stamp and a mistake in byte
  // order or carry would show.
  const std::uint64_t d = 123456789;
  auto trig = [](std::uint64_t t) {
    zw::TriggerRecord r;
    r.time = t, r.adValue = -7, r.trialNumber = 3;
    return r;
  };
  auto sp = [](std::uint64_t t) {
    zw::SpikeParamRecord r;
    // The second time lies 9 ns after the record time, so mixing up the two fields changes the
    // bytes.
    r.time = t, r.channel = 1, r.timestamp = t + 9;
    return r;
  };
  auto bp = [](std::uint64_t t) {
    zw::BurstParamRecord r;
    r.time = t, r.burstTime = t - 4, r.spikeNumber = 2;
    return r;
  };
  auto av = [](std::uint64_t t) {
    zw::AverageRecord r;
    r.time = t, r.samples = {1, -2, 3};
    return r;
  };
  // The stream entry supplies the data type and version that fix the record layout. The before
  // bytes go into the file, and the after bytes are what the shifted buffer must equal.
  struct Case {
    const char* name;
    zw::Stream stream;
    zw::Bytes before, after;
  };
  const zw::Bytes frames = zw::rawFrames({1, 2, 3, 4, 5, 6});
  std::vector<Case> cases = {
      {"trigger", makeStream("trigger", 6, 1, "trig0001"),
       zw::triggerPayload({trig(ms(1)), trig(ms(2)), trig(ms(3))}, 6),
       zw::triggerPayload({trig(ms(1) + d), trig(ms(2) + d), trig(ms(3) + d)}, 6)},
      {"spikes", makeStream("spikes", 8, 4, "spks0001"),
       zw::spikePayload({spike(ms(1), 0, 3), spike(ms(2), 1, 0), spike(ms(3), 2, 1)}, 8),
       zw::spikePayload({spike(ms(1) + d, 0, 3), spike(ms(2) + d, 1, 0), spike(ms(3) + d, 2, 1)}, 8)},
      {"average", makeStream("average", 4, 1, "mean0001"), zw::averagePayload({av(ms(1)), av(ms(2))}, 4),
       zw::averagePayload({av(ms(1) + d), av(ms(2) + d)}, 4)},
      // The time stamps among the parameters move with the record's own time stamp.
      {"spkparam", makeStream("spkparam", 2, 2, "sppa0001"), zw::spikeParamPayload({sp(ms(1)), sp(ms(2))}, 2),
       [&] {
         zw::SpikeParamRecord a = sp(ms(1)), b = sp(ms(2));
         a.time += d, b.time += d;
         // In version 2 the parameter time is stored as well, so both fields must move by d to
         // keep their distance of 9 ns.
         a.timestamp += d, b.timestamp += d;
         return zw::spikeParamPayload({a, b}, 2);
       }()},
      {"bstparam", makeStream("bstparam", 1, 2, "bspa0001"), zw::burstParamPayload({bp(ms(1)), bp(ms(2))}),
       [&] {
         zw::BurstParamRecord a = bp(ms(1)), b = bp(ms(2));
         a.time += d, b.time += d;
         a.burstTime += d, b.burstTime += d;
         return zw::burstParamPayload({a, b});
       }()},
      // Version 1 records store no parameter-2 time: the next record is left alone.
      {"spkparam v1", makeStream("spkparam", 1, 2, "sppa0001"), zw::spikeParamPayload({sp(ms(1)), sp(ms(2))}, 1),
       [&] {
         zw::SpikeParamRecord a = sp(ms(1)), b = sp(ms(2));
         a.time += d, b.time += d;
         return zw::spikeParamPayload({a, b}, 1);
       }()},
      {"analog", makeStream("analog", 1, 2, "elec0001"), frames, frames},
  };
  for (const Case& c : cases) {
    // Adds the case name to any failure message, since all kinds share the checks in this loop.
    SCOPED_TRACE(c.name);
    zw::Recording rec;
    rec.addStream(c.stream);
    rec.addChunk(0, ms(0), ms(10), c.before);
    OpenRecording f(rec);
    ASSERT_TRUE(f.ok);
    CZEVAChunk* chunk = f.stream(0)->GetFirstChunk();
    ASSERT_NE(chunk, nullptr);
    std::vector<char> buf(chunk->GetSize());
    ASSERT_EQ(chunk->ReadData(reinterpret_cast<short*>(buf.data())), buf.size());
    // Changes the buffer in place. Comparing the entire payload afterwards checks both that every
    // stamp moved and that no other byte did.
    zeva::detail::ShiftRecordTimes(chunk, buf.data(), d);
    EXPECT_EQ(zw::Bytes(buf.begin(), buf.end()), c.after);
    zeva::detail::ShiftRecordTimes(chunk, buf.data(), 0);  // no shift: nothing changes
    EXPECT_EQ(zw::Bytes(buf.begin(), buf.end()), c.after);
    // The chunk came straight from the stream and no event took it over, so each pass deletes its
    // own.
    delete chunk;
  }
}
