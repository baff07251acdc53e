// Payloads that break the record layout: truncated records, sample counts that overrun the
// payload, payloads shorter than one record. Reading stops at the damage without touching
// memory outside the payload (the sanitizer build checks that), and the event goes on with
// the stream's next chunk.
#include "EventFixture.h"

using namespace evtest;

namespace {

// Drops the last n bytes. n must not exceed the size, or the unsigned subtraction wraps to a huge
// length.
zw::Bytes cut(zw::Bytes b, std::size_t n) {
  b.resize(b.size() - n);
  return b;
}

zw::Bytes join(zw::Bytes a, const zw::Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The count is set apart from the samples, so a record can claim a number it does not hold:
// spike(ms(2), 2, 1000) carries 2 samples and claims 1000. Without the argument sampleCount stays
// empty.
zw::SpikeRecord spike(std::uint64_t t, int samples, std::optional<std::int32_t> count = {}) {
  zw::SpikeRecord r;
  r.time = t;
  r.samples.assign(static_cast<std::size_t>(samples), 5);
  r.sampleCount = count;
  return r;
}

zw::AverageRecord average(std::uint64_t t, int samples, std::optional<std::uint32_t> count = {}) {
  zw::AverageRecord r;
  r.time = t;
  r.samples.assign(static_cast<std::size_t>(samples), 6);
  r.sampleCount = count;
  return r;
}

zw::TriggerRecord trigger(std::uint64_t t) {
  zw::TriggerRecord r;
  r.time = t;
  return r;
}

zw::SpikeParamRecord spikeParam(std::uint64_t t) {
  zw::SpikeParamRecord r;
  r.time = t;
  return r;
}

zw::BurstParamRecord burst(std::uint64_t t) {
  zw::BurstParamRecord r;
  r.time = t;
  return r;
}

// `want` lists the first chunk's records up to the damage and then ms(20), which shows that the
// walk reached the second chunk. A single entry means that the first chunk yields nothing.
struct DamageCase {
  const char* name;
  zw::Stream stream;
  zw::Bytes damaged;                // first chunk: good records, then damage
  zw::Bytes next;                   // second chunk: one good record at ms(20)
  std::vector<std::uint64_t> want;  // time stamps of the records the walk yields
};

std::vector<DamageCase> cases() {
  std::vector<DamageCase> v;
  auto add = [&v](const char* name, zw::Stream s, zw::Bytes damaged, zw::Bytes next, std::vector<std::uint64_t> want) {
    v.push_back(DamageCase{name, std::move(s), std::move(damaged), std::move(next), std::move(want)});
  };
  add("trigger cut by one byte", makeStream("trigger", 6, 1, "trig0001"),
      cut(zw::triggerPayload({trigger(ms(1)), trigger(ms(2))}, 6), 1), zw::triggerPayload({trigger(ms(20))}, 6),
      {ms(1), ms(20)});
  // The only record lacks 3 bytes, so the first chunk has no whole record and the walk must begin
  // in the second.
  add("trigger payload shorter than a record", makeStream("trigger", 4, 1, "trig0001"),
      cut(zw::triggerPayload({trigger(ms(1))}, 4), 3), zw::triggerPayload({trigger(ms(20))}, 4), {ms(20)});
  add("spike count beyond the payload", makeStream("spikes", 6, 1, "spks0001"),
      zw::spikePayload({spike(ms(1), 2), spike(ms(2), 2, 1000)}, 6), zw::spikePayload({spike(ms(20), 1)}, 6),
      {ms(1), ms(20)});
  // A record's length depends on its count, so after a bad count the start of the next record is
  // unknown: the intact one at ms(2) is lost too.
  add("negative spike count", makeStream("spikes", 8, 1, "spks0001"),
      zw::spikePayload({spike(ms(1), 0, -1), spike(ms(2), 0)}, 8), zw::spikePayload({spike(ms(20), 1)}, 8), {ms(20)});
  // At two bytes a sample, 0x7FFFFFFF samples take 0xFFFFFFFE bytes. As a signed 32-bit number
  // that is -2, which would slip past a plain size comparison in that width.
  add("huge spike count", makeStream("spikes", 4, 1, "spks0001"),
      zw::spikePayload({spike(ms(1), 1), spike(ms(2), 1, 0x7FFFFFFF)}, 4), zw::spikePayload({spike(ms(20), 1)}, 4),
      {ms(1), ms(20)});
  add("spike cut inside its samples", makeStream("spikes", 5, 1, "spks0001"),
      cut(zw::spikePayload({spike(ms(1), 3), spike(ms(2), 3)}, 5), 1), zw::spikePayload({spike(ms(20), 0)}, 5),
      {ms(1), ms(20)});
  add("spike cut inside its fixed part", makeStream("spikes", 6, 1, "spks0001"),
      join(zw::spikePayload({spike(ms(1), 2)}, 6), zw::Bytes(12, 0)), zw::spikePayload({spike(ms(20), 0)}, 6),
      {ms(1), ms(20)});
  add("average count of 2^32 - 1", makeStream("average", 5, 1, "mean0001"),
      zw::averagePayload({average(ms(1), 2), average(ms(2), 2, 0xFFFFFFFFu)}, 5),
      zw::averagePayload({average(ms(20), 1)}, 5), {ms(1), ms(20)});
  // 2^31 times an even sample size is a multiple of 2^32, so a 32-bit product would be 0 and the
  // record would seem to fit.
  add("average count of 2^31", makeStream("average", 4, 1, "mean0001"),
      zw::averagePayload({average(ms(1), 1, 0x80000000u)}, 4), zw::averagePayload({average(ms(20), 1)}, 4), {ms(20)});
  add("spike parameter cut", makeStream("spkparam", 2, 1, "sppa0001"),
      cut(zw::spikeParamPayload({spikeParam(ms(1)), spikeParam(ms(2))}, 2), 8),
      zw::spikeParamPayload({spikeParam(ms(20))}, 2), {ms(1), ms(20)});
  add("burst parameter cut", makeStream("bstparam", 1, 1, "bspa0001"),
      cut(zw::burstParamPayload({burst(ms(1)), burst(ms(2))}), 37), zw::burstParamPayload({burst(ms(20))}),
      {ms(1), ms(20)});
  // Three channels make a frame of three values, so five values are one frame and a remainder that
  // is dropped. The payload holds sample values only; a chunk's first frame takes the chunk's
  // start time, hence ms(0) and ms(20).
  add("raw payload not a whole number of frames", makeStream("analog", 1, 3, "elec0001", 1000000),
      zw::rawFrames({1, 2, 3, 4, 5}), zw::rawFrames({7, 8, 9}), {ms(0), ms(20)});
  add("raw payload shorter than a frame", makeStream("analog", 1, 3, "elec0001", 1000000), zw::rawFrames({1, 2}),
      zw::rawFrames({7, 8, 9}), {ms(20)});
  return v;
}

}  // namespace

TEST(DamagedPayload, ReadingStopsAtTheDamageAndGoesOnWithTheNextChunk) {
  for (const DamageCase& c : cases()) {
    SCOPED_TRACE(c.name);
    zw::Recording rec;
    rec.addStream(c.stream);
    rec.addChunk(0, ms(0), ms(10), c.damaged);
    rec.addChunk(0, ms(20), ms(30), c.next);
    OpenRecording f(rec);
    ASSERT_TRUE(f.ok);

    CZEVAEvent* e = f.stream(0)->GetFirstEvent();
    ASSERT_NE(e, nullptr);
    std::vector<std::uint64_t> times;
    do {
      times.push_back(e->GetRawTimeStamp());
      EXPECT_LE(e->Get_OffsetNext(), e->Get_ChunkSize());
    } while (e->Next());
    EXPECT_EQ(times, c.want);
    delete e;

    // The damaged chunk on its own: a first event only when a whole record is there.
    CZEVAChunk* chunk = f.stream(0)->GetFirstChunk();
    ASSERT_NE(chunk, nullptr);
    CZEVAEvent* first = chunk->GetFirstEvent();
    // `want` ends with the second chunk's record in each case, so more than one entry means that
    // the damaged chunk gave a record itself.
    EXPECT_EQ(first != nullptr, c.want.size() > 1);
    if (first) {
      delete first;  // owns the chunk
    } else {
      delete chunk;  // stays with us
    }
  }
}

TEST(DamagedPayload, InMemoryWalkStopsAtATruncatedRecord) {
  zw::Recording rec;
  rec.addStream(makeStream("spikes", 6, 1, "spks0001"));
  rec.addChunk(0, ms(0), ms(10), cut(zw::spikePayload({spike(ms(1), 2), spike(ms(2), 2), spike(ms(3), 2)}, 6), 2));
  OpenRecording f(rec);
  ASSERT_TRUE(f.ok);
  CZEVAChunk* chunk = f.stream(0)->GetFirstChunk();
  ASSERT_NE(chunk, nullptr);
  // GetSize and the result of ReadData count bytes, although ReadData takes a pointer to short.
  std::vector<char> buf(chunk->GetSize());
  ASSERT_EQ(chunk->ReadData(reinterpret_cast<short*>(buf.data())), buf.size());
  CZEVAEvent* e = chunk->GetFirstEvent(buf.data());
  ASSERT_NE(e, nullptr);
  // Starts at 1 for the record GetFirstEvent has already decoded; ReadNextEvent then moves the
  // same event on.
  int n = 1;
  while (chunk->ReadNextEvent(e)) ++n;
  EXPECT_EQ(n, 2);
  EXPECT_FALSE(chunk->ReadNextEvent(e));
  // An event decoded from the caller's buffer does not own the chunk, unlike one from
  // GetFirstEvent() without an argument, so both are deleted here.
  delete e;
  delete chunk;
}

TEST(ChunkEvents, NoEventWithoutStreamPayloadOrKnownType) {
  CZEVAChunk unbound;
  EXPECT_EQ(unbound.GetFirstEvent(), nullptr);

  zw::Recording rec;
  rec.addStream(makeStream("trigger", 6, 1, "trig0001"));
  rec.addStream(makeStream("unknown", 1, 1, "unkn0001"));
  rec.addChunk(0, ms(0), ms(10), {});  // size field 16: empty payload
  // The payload is a valid trigger record, so the missing event below is due to the stream's data
  // type and not to its bytes.
  rec.addChunk(1, ms(0), ms(10), zw::triggerPayload({trigger(ms(1))}, 6));
  rec.addChunk(0, ms(10), ms(20), zw::triggerPayload({trigger(ms(11))}, 6));
  OpenRecording f(rec);
  ASSERT_TRUE(f.ok);

  CZEVAChunk* empty = f.stream(0)->GetFirstChunk();
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->GetSize(), 0u);
  EXPECT_EQ(empty->GetFirstEvent(), nullptr);
  // One byte ensures a non-null pointer; data() of an empty vector may be null.
  std::vector<char> none(1);
  EXPECT_EQ(empty->GetFirstEvent(none.data()), nullptr);  // nothing to decode in place either
  CZEVAChunk* full = f.stream(0)->GetNextChunk(empty);    // releases the empty chunk
  ASSERT_NE(full, nullptr);
  CZEVAEvent* e = full->GetFirstEvent();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->GetRawTimeStamp(), ms(11));
  delete e;

  CZEVAChunk* other = f.stream(1)->GetFirstChunk();
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->GetFirstEvent(), nullptr);  // no event class for this data type
  EXPECT_EQ(f.stream(1)->GetFirstEvent(), nullptr);
  // No event took this chunk over, so it is still the test's to delete.
  delete other;
}

TEST(DamagedPayload, FileEndingInsideTheLastPayload) {
  zw::Recording rec;
  rec.addStream(makeStream("trigger", 6, 1, "trig0001"));
  rec.addChunk(0, ms(0), ms(10), zw::triggerPayload({trigger(ms(1)), trigger(ms(2))}, 6));
  rec.addChunk(0, ms(10), ms(20), zw::triggerPayload({trigger(ms(11)), trigger(ms(12))}, 6));
  zw::Bytes bytes = rec.build();
  // The record at ms(11) is still complete in the file, yet the walk yields neither record of this
  // chunk. A payload the file cannot supply in full is dropped whole, while one that is merely
  // damaged inside keeps its leading good records.
  bytes.resize(bytes.size() - 5);  // the file breaks off inside the second chunk's payload
  zevatest::TempDir dir;
  const std::string path = dir.write("cut.zev", bytes);
  CZEVAStreamFile file;
  ASSERT_EQ(file.OpenFile(path.c_str()), 0);
  CZEVAEvent* e = file.GetStream(0)->GetFirstEvent();
  ASSERT_NE(e, nullptr);
  std::vector<std::uint64_t> times;
  do {
    times.push_back(e->GetRawTimeStamp());
  } while (e->Next());
  EXPECT_EQ(times, (std::vector<std::uint64_t>{ms(1), ms(2)}));
  delete e;
}
