// Analyzer parameter events: records sized by the stream's analyzer settings, values decoded
// per channel with those settings, settings carried across chunks and copies.
#include <cmath>

#include "EventFixture.h"
#include "SettingsBlocks.h"

using namespace evtest;

namespace {

constexpr int kChannels = 60;
constexpr std::size_t kBlock = 12;  // Min (2 bytes), T-Min (8), Number (2)

// Analyzer settings that choose Min, T-Min and Number with a 2-byte Min.
zw::Bytes analyzerSettings() {
  zw::AnalyzerSettings s;
  s.sizes = {2, 4, 8, 8, 4, 8, 4, 4, 2, 4, 4, 4, 4, 4, 0};
  s.positions.assign(15, -1);
  s.positions[0] = 0, s.positions[2] = 1, s.positions[8] = 2;
  s.choices.assign(15, 0);
  s.choices[0] = s.choices[2] = s.choices[8] = 1;
  return zw::analyzerBlock(s, 3).bytes();
}

// Channel c of record r: Min 100 + c + r, T-Min (c + 1 + r) ms in ns, Number c + 7 r.
zw::ParamRecord record(std::uint64_t t, int r) {
  zw::ParamRecord rec;
  rec.time = t;
  for (int c = 0; c < kChannels; ++c) {
    zw::ByteWriter w;
    w.u16(static_cast<std::uint16_t>(100 + c + r))
        .i64((c + 1 + r) * 1000000LL)
        .u16(static_cast<std::uint16_t>(c + 7 * r));
    rec.channelBlocks.push_back(w.bytes());
  }
  return rec;
}

std::vector<float> expected(int c, int r) {
  return {0.5f * static_cast<float>(100 + c + r), static_cast<float>(c + 1 + r), static_cast<float>(c + 7 * r)};
}

zw::Recording paramRecording(const zw::Bytes& settings) {
  zw::Recording rec;
  zw::Stream s = makeStream("params", 3, kChannels, "para0001");
  s.unitsPerAD = 0.5;
  s.adZero = 0;
  s.privateBlock = settings;
  rec.addStream(s);
  rec.addChunk(0, ms(0), ms(30), zw::paramPayload({record(ms(10), 0), record(ms(20), 1), record(ms(30), 2)}, kBlock));
  rec.addChunk(0, ms(30), ms(40), zw::paramPayload({record(ms(40), 3)}, kBlock));
  return rec;
}

}  // namespace

TEST(ParamEvents, RecordsSizedByTheSettingsAndDecodedPerChannel) {
  zw::Recording rec = paramRecording(analyzerSettings());
  OpenRecording f(rec);
  ASSERT_TRUE(f.ok);
  CZEVAChunk* chunk = f.stream(0)->GetFirstChunk();
  ASSERT_NE(chunk, nullptr);
  EXPECT_EQ(chunk->GetSize(), 3u * (8 + 720));
  delete chunk;

  auto e = as<CZEVAEvtParam>(f.stream(0)->GetFirstEvent());
  ASSERT_TRUE(e);
  EXPECT_EQ(e->GetSize(), 720);
  EXPECT_TRUE(e->HasEventTimeData());
  for (int r = 0; r < 4; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(e->GetRawTimeStamp(), ms(10 * (r + 1)));
    EXPECT_EQ(e->Get_Offset(), r < 3 ? r * 728 : 0);
    for (int c : {0, 1, 59}) {
      std::vector<float> v;
      ASSERT_TRUE(e->GetCArray(c, &v));
      EXPECT_EQ(v, expected(c, r));
      std::vector<float> out(4, -1.0f);
      ASSERT_TRUE(e->GetDataArray(static_cast<short>(c), out.data()));
      EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 3), v);
      EXPECT_EQ(out[3], -1.0f);  // no more than GetCArray delivers
      EXPECT_EQ(e->GetMin(static_cast<short>(c)), v[0]);
      EXPECT_EQ(e->GetTmin(static_cast<short>(c)), v[1]);
      EXPECT_EQ(e->GetNumber(static_cast<short>(c)), v[2]);
    }
    // Parameters the analyzer did not compute, and channels the stream does not have.
    for (float x : {e->GetMax(0), e->GetTmax(0), e->GetHeight(0), e->GetWidth(0), e->GetAmplitude(0), e->GetArea(0),
                    e->GetRate(0), e->GetSlope(0), e->GetMin(kChannels), e->GetMin(-1)})
      EXPECT_TRUE(std::isnan(x));
    std::vector<float> none;
    EXPECT_FALSE(e->GetCArray(kChannels, &none));
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(e->Next(), r < 3);
  }
  // Past the end the last record's values stay readable.
  EXPECT_EQ(e->GetNumber(2), 2 + 21);
}

TEST(ParamEvents, CopiesAndCallerBuffersKeepTheirSettings) {
  zw::Recording rec = paramRecording(analyzerSettings());
  OpenRecording f(rec);
  ASSERT_TRUE(f.ok);
  std::unique_ptr<CZEVAEvtParam> e = as<CZEVAEvtParam>(f.stream(0)->GetFirstEvent());
  ASSERT_TRUE(e);
  ASSERT_TRUE(e->Next());

  CZEVAEvtParam deep;
  deep = *e;
  CZEVAEvtParam shared;
  shared.Set_DeepCopy(0);
  shared = *e;
  for (CZEVAEvtParam* copy : {&deep, &shared}) {
    EXPECT_EQ(copy->GetRawTimeStamp(), ms(20));
    std::vector<float> v;
    ASSERT_TRUE(copy->GetCArray(5, &v));
    EXPECT_EQ(v, expected(5, 1));
  }
  e.reset();  // the deep copy goes on alone, into the next chunk
  ASSERT_TRUE(deep.Next());
  ASSERT_TRUE(deep.Next());
  EXPECT_EQ(deep.GetRawTimeStamp(), ms(40));
  EXPECT_EQ(deep.GetMin(3), expected(3, 3)[0]);

  // On a caller's buffer, walked by the chunk: settings fetched once and released.
  CZEVAChunk* chunk = f.stream(0)->GetFirstChunk();
  ASSERT_NE(chunk, nullptr);
  std::vector<char> buf(chunk->GetSize());
  ASSERT_EQ(chunk->ReadData(reinterpret_cast<short*>(buf.data())), buf.size());
  CZEVAEvent* w = chunk->GetFirstEvent(buf.data());
  ASSERT_NE(w, nullptr);
  int n = 1;
  while (chunk->ReadNextEvent(w)) {
    EXPECT_EQ(static_cast<CZEVAEvtParam*>(w)->GetNumber(1), expected(1, n)[2]);
    ++n;
  }
  EXPECT_EQ(n, 3);
  delete w;
  delete chunk;
}

TEST(ParamEvents, NoEventsWithoutReadableSettingsOrWholeRecords) {
  // A block that does not start with its table tag: no settings, so no events.
  zw::Bytes broken = analyzerSettings();
  broken[0] = 'X';
  OpenRecording f(paramRecording(broken));
  ASSERT_TRUE(f.ok);
  EXPECT_EQ(f.stream(0)->GetFirstEvent(), nullptr);

  // Records cut short: the whole records before the cut, then the next chunk.
  zw::Recording rec;
  zw::Stream s = makeStream("params", 3, kChannels, "para0001");
  s.unitsPerAD = 0.5;
  s.privateBlock = analyzerSettings();
  rec.addStream(s);
  zw::Bytes cut = zw::paramPayload({record(ms(10), 0), record(ms(20), 1)}, kBlock);
  cut.resize(cut.size() - 1);
  rec.addChunk(0, ms(0), ms(30), cut);
  rec.addChunk(0, ms(30), ms(40), zw::paramPayload({record(ms(40), 3)}, kBlock));
  OpenRecording g(rec);
  ASSERT_TRUE(g.ok);
  auto e = as<CZEVAEvtParam>(g.stream(0)->GetFirstEvent());
  ASSERT_TRUE(e);
  EXPECT_EQ(e->GetRawTimeStamp(), ms(10));
  ASSERT_TRUE(e->Next());
  EXPECT_EQ(e->GetRawTimeStamp(), ms(40));
  EXPECT_FALSE(e->Next());
}
