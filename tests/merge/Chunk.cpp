// Copying a data chunk into memory and writing it out again, shifted in time.
#include "MergeFixture.h"

#include <cstring>

using namespace mergetest;

namespace {

// Builds one small recording with the writer library, opens it with the reader and checks what
// Clone and WriteChunk make of its chunks. A chunk goes from the file cursor through Clone, which
// brings the payload into memory, then through WriteChunk into a scratch file whose bytes are
// compared. Unshifted output must equal the input file's own bytes; shifted output must equal what
// the writer encodes from shifted records. A shifted write comes after the copy is bound to its
// stream.
constexpr std::uint64_t kStart = zw::kDefaultStartTime;
constexpr std::uint64_t kShift = 10 * kSecond;

zw::TriggerRecord trigger(std::uint64_t t, std::int16_t ad) {
  zw::TriggerRecord r;
  r.time = t;
  r.adValue = ad;
  r.trialNumber = 3;
  return r;
}

zw::SpikeRecord spike(std::uint64_t t, std::int16_t channel, std::size_t samples) {
  zw::SpikeRecord r;
  r.time = t;
  r.channel = channel;
  r.preEvent = 400;
  // Sample values tell channel and position apart: seven samples on channel 1 are 100 to 106,
  // three on channel 0 are 0 to 2.
  for (std::size_t i = 0; i < samples; ++i) r.samples.push_back(static_cast<std::int16_t>(100 * channel + i));
  return r;
}

// One chunk per stream: raw frames (an odd byte count), three triggers, three spikes of
// different lengths, and an empty trigger chunk.
struct OneOfEach {
  // Declared before the input, so the open file object is destroyed before the folder object.
  zevatest::TempDir dir;
  std::vector<zw::TriggerRecord> triggers{trigger(kStart + 1 * kMs, 10), trigger(kStart + 4 * kMs, 11),
                                          trigger(kStart + 9 * kMs, 12)};
  std::vector<zw::SpikeRecord> spikes{spike(kStart + 2 * kMs, 0, 3), spike(kStart + 5 * kMs, 1, 0),
                                      spike(kStart + 8 * kMs, 1, 7)};
  zw::Bytes raw;
  Input in;

  OneOfEach() {
    zw::Synth synth(smallRecording(kStart));
    zw::Recording rec = synth.description();
    // Dropping the analog stream leaves the indices 0, 1 and 2 that the addChunk calls below and
    // the tests rely on.
    rec.streams.erase(rec.streams.begin() + 1);  // electrodes, trigger, spikes
    for (int i = 0; i < 41; ++i) raw.push_back(static_cast<unsigned char>(3 * i + 1));
    rec.addChunk(0, kStart, kStart + 10 * kMs, raw);
    rec.addChunk(1, kStart, kStart + 10 * kMs, zw::triggerPayload(triggers, rec.streams[1].headerVersion));
    rec.addChunk(2, kStart, kStart + 10 * kMs, zw::spikePayload(spikes, rec.streams[2].headerVersion));
    rec.addChunk(1, kStart + 10 * kMs, kStart + 20 * kMs, {});
    in = writeAndOpen(dir, "in.zev", rec);
  }

  // The i-th chunk of the file, bound to its stream as the merger binds its copies.
  CZEVAChunk* chunk(std::size_t i) {
    // The caller deletes the returned chunk; it is null when the file has no chunks.
    CZEVAChunk* c = in.file->GetFirstChunk();
    for (std::size_t k = 0; c && k < i; ++k) c = in.file->GetNextChunk(c);
    return c;
  }
};

// The bytes WriteChunk puts into a file.
std::vector<unsigned char> written(CZEVAChunk& c, std::uint64_t shift, const zevatest::TempDir& dir) {
  const std::string path = dir.file("out.bin");
  // Mode "wb" empties the file, so repeated calls in one test don't see the bytes of an earlier
  // chunk.
  std::FILE* f = std::fopen(path.c_str(), "wb");
  EXPECT_NE(f, nullptr);
  EXPECT_EQ(c.WriteChunk(f, shift), 0);
  // Closing flushes the buffered bytes; the file has to be complete before it is read back.
  std::fclose(f);
  return zevatest::readFile(path);
}

std::vector<unsigned char> chunkBytes(const std::string& id, std::uint64_t from, std::uint64_t to,
                                      const zw::Bytes& payload) {
  return zw::encodeDataChunk(id, from, to, payload);
}

TEST(ChunkCopy, CloneHoldsTheWholePayloadAndBelongsToNothing) {
  OneOfEach t;
  ASSERT_TRUE(t.in.ok);
  CZEVAChunk* c = t.chunk(0);
  ASSERT_NE(c, nullptr);
  // The source gets a stream first, so the null check on the copy below shows that Clone does not
  // carry the binding over.
  c->m_pStream = t.in.file->GetStream(0);
  CZEVAChunk* k = c->Clone();
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(std::string(k->m_szID, 8), "elec0001");
  EXPECT_EQ(k->GetSize(), 41u);
  ASSERT_NE(k->m_pData, nullptr);
  EXPECT_EQ(std::vector<unsigned char>(k->m_pData, k->m_pData + 41), t.raw);
  EXPECT_EQ(k->GetTimeStampFrom()->GetTimeStamp(), kStart);
  EXPECT_EQ(k->GetTimeStampTo()->GetTimeStamp(), kStart + 10 * kMs);
  EXPECT_EQ(k->GetTimeStampFrom()->GetStart(), c->GetTimeStampFrom()->GetStart());
  EXPECT_EQ(k->GetTimeStampTo()->GetStart(), c->GetTimeStampTo()->GetStart());
  EXPECT_EQ(k->m_pStream, nullptr);
  EXPECT_EQ(k->m_pFile, nullptr);
  delete k;
  delete c;
}

TEST(ChunkCopy, WriteChunkWithoutShiftWritesTheChunkAsRead) {
  OneOfEach t;
  ASSERT_TRUE(t.in.ok);
  const std::vector<unsigned char> file = zevatest::readFile(t.in.path);
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE("chunk " + std::to_string(i));
    CZEVAChunk* c = t.chunk(i);
    ASSERT_NE(c, nullptr);
    CZEVAChunk* k = c->Clone();
    ASSERT_NE(k, nullptr);
    const std::vector<unsigned char> out = written(*k, 0, t.dir);
    // The chunk's offset points at its payload; the 32 header bytes before it are part of what
    // WriteChunk writes. The first chunk therefore gives 41 + 32 = 73 bytes.
    const std::size_t at = static_cast<std::size_t>(c->m_qwOffset) - 32;
    // Stops the test on a wrong length, since the comparison below walks the input file for as
    // many bytes as were written.
    ASSERT_EQ(out.size(), c->m_qwSize + 32);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), file.begin() + static_cast<std::ptrdiff_t>(at)));
    delete k;
    delete c;
  }
}

TEST(ChunkCopy, WriteChunkShiftsChunkTimesAndTheTimeOfEveryRecord) {
  OneOfEach t;
  ASSERT_TRUE(t.in.ok);
  struct Case {
    std::size_t chunk;
    zw::Bytes payload;  // what the shifted chunk carries
  };
  // The record layout depends on the stream's header version, so the expected payloads are encoded
  // with the versions the opened file reports.
  const int trgH = t.in.file->GetStream(1)->GetHeaderVersion();
  const int spkH = t.in.file->GetStream(2)->GetHeaderVersion();
  const Case cases[] = {
      {0, t.raw},  // frames carry no time of their own
      {1, zw::triggerPayload(shifted(t.triggers, kShift), trgH)},
      {2, zw::spikePayload(shifted(t.spikes, kShift), spkH)},
      {3, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("chunk " + std::to_string(c.chunk));
    CZEVAChunk* chunk = t.chunk(c.chunk);
    ASSERT_NE(chunk, nullptr);
    CZEVAChunk* k = chunk->Clone();
    ASSERT_NE(k, nullptr);
    // Clone leaves the stream null, so it is looked up by the chunk id and set before the shifted
    // write, which has to know what records the payload holds.
    const long stream = t.in.file->GetStreamIndexForStreamID(k->m_szID);
    ASSERT_GE(stream, 0);
    k->m_pStream = t.in.file->GetStream(stream);
    const std::uint64_t from = chunk->GetTimeStampFrom()->GetTimeStamp() + kShift;
    const std::uint64_t to = chunk->GetTimeStampTo()->GetTimeStamp() + kShift;
    EXPECT_EQ(written(*k, kShift, t.dir), chunkBytes(std::string(k->m_szID, 8), from, to, c.payload));
    delete k;
    delete chunk;
  }
}

TEST(ChunkCopy, PayloadsOfHalfAMegabyteAndMoreAreRefused) {
  struct Case {
    std::size_t size;
    bool copied;
  };
  // The two sizes sit on either side of the limit: 499999 bytes are copied, 500000 are not.
  const Case cases[] = {{499999, true}, {500000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " bytes");
    zevatest::TempDir dir;
    zw::Synth synth(smallRecording(kStart));
    zw::Recording rec = synth.description();
    rec.addChunk(0, kStart, kStart + 10 * kMs, zw::Bytes(c.size, 0x5a));
    Input in = writeAndOpen(dir, "in.zev", rec);
    ASSERT_TRUE(in.ok);
    CZEVAChunk* chunk = in.file->GetFirstChunk();
    ASSERT_NE(chunk, nullptr);
    CZEVAChunk* k = chunk->Clone();
    EXPECT_EQ(k != nullptr, c.copied);
    if (k) {
      EXPECT_EQ(written(*k, 0, dir).size(), c.size + 32);
    }
    // A chunk whose payload is not in memory is not written either.
    std::FILE* f = std::fopen(dir.file("other.bin").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // This is the chunk from the cursor, not the copy, so the write returns 1 for both sizes.
    EXPECT_EQ(chunk->WriteChunk(f, 0), 1);
    std::fclose(f);
    delete k;
    delete chunk;
  }
}

TEST(ChunkCopy, WriteChunkReportsAFailedWrite) {
  OneOfEach t;
  ASSERT_TRUE(t.in.ok);
  CZEVAChunk* c = t.chunk(0);
  ASSERT_NE(c, nullptr);
  CZEVAChunk* k = c->Clone();
  ASSERT_NE(k, nullptr);
  // The copy has its payload in memory, so the failure comes from the handle: a stream opened for
  // reading refuses writes, and the input file stays unchanged.
  std::FILE* f = std::fopen(t.in.path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(k->WriteChunk(f, 0), 1);
  std::fclose(f);
  delete k;
  delete c;
}

}  // namespace
