// The chunk ids and table tags that the public headers name are the bytes that stand at the
// matching places of a data file. The file is assembled by the recording writer, which knows
// the format from its own tables, so a constant with a wrong letter or a missing blank shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "IndexBlocks.h"
#include "LayoutBlocks.h"
#include "Recording.h"
#include "SettingsBlocks.h"
#include "TempDir.h"
#include "zeva.h"

using namespace zevawriter;

namespace {

std::uint64_t sizeFieldAt(const Bytes& b, std::uint64_t chunk) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | b[chunk + 8 + static_cast<std::uint64_t>(i)];
  return v;
}

TEST(FormatIds, EveryNamedIdStandsWhereTheFormatPutsIt) {
  // A version-11 recording with a configured layout, a stimulator block, one analyzer
  // stream, one data chunk and an in-file index: every kind of chunk the format knows.
  Recording r;
  r.header.sourceType = 3;
  r.header.stimulatorFlag = 1;
  r.header.withIndex = 1;
  LayoutChunk layout;
  layout.total = 1;
  layout.electrodes = 1;
  layout.records.push_back(LayoutRecord{});
  r.layoutChunk = layoutChunk(layout).bytes();
  r.stimulatorBlock = stimulatorBlock(StimulatorBlock{}).bytes();

  AnalyzerSettings analyzer;  // 15 sizes, 15 positions, 15 parameter records
  Stream s = makeStream("params", "Analyzer", "para0001", 0, 1);
  s.privateBlock = analyzerBlock(analyzer, 1).bytes();
  r.addStream(s);
  const std::uint64_t from = kDefaultStartTime, to = kDefaultStartTime + 1000000;
  r.addChunk(0, from, to, Bytes(8 + 60, 0));
  const FileOffsets before = r.offsets();
  r.appendTail(indexBlocks("x", 1, {{from, before.chunks[0]}}, {{from, to}}).bytes());

  const Bytes file = r.build();
  const FileOffsets off = r.offsets();
  const std::uint64_t strmFmt = off.streams[0] + 16 + sizeFieldAt(file, off.streams[0]);
  const std::uint64_t privateBlock = strmFmt + 16 + 32;
  const std::uint64_t tableBytes = 8 + 2 + 4 * 15;  // tag, count, 15 int32 entries
  const std::uint64_t indexItems = off.tail + 16 + 303;

  struct Case {
    const char* name;
    const char* id;
    std::uint64_t offset;
  };
  const Case cases[] = {
      {"idZEVSTRM", idZEVSTRM, 0},
      {"idLISThdr", idLISThdr, 16},
      {"idZEVHDR", idZEVHDR, 32},
      {"idLAYOUTHDR", idLAYOUTHDR, off.layout},
      {"idMEAQ5STIMULATORHDR", idMEAQ5STIMULATORHDR, off.stimulator},
      {"idSTRMHDR", idSTRMHDR, off.streams[0]},
      {"idSTRMFMT", idSTRMFMT, strmFmt},
      {"idFMTBLPAR", idFMTBLPAR, privateBlock},
      {"idPSTBLPAR", idPSTBLPAR, privateBlock + tableBytes},
      {"idPRTBLPAR", idPRTBLPAR, privateBlock + 2 * tableBytes},
      {"idINDEX1POS", idINDEX1POS, off.streamListEnd},
      {"idINDEX1ZEVHDR", idINDEX1ZEVHDR, off.tail},
      {"idINDEX1", idINDEX1, indexItems},
      {"idINDEX1SWEEPS", idINDEX1SWEEPS, indexItems + 16 + 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(std::strlen(c.id), 8u);
    ASSERT_LE(c.offset + 8, file.size());
    EXPECT_EQ(std::string(c.id),
              std::string(file.begin() + static_cast<long>(c.offset), file.begin() + static_cast<long>(c.offset) + 8));
  }

  // The library walks the same file with these ids: it opens, keeps the in-file index and
  // reads the analyzer settings whose tables the three tags start.
  zevatest::TempDir dir;
  CZEVAStreamFile f;
  ASSERT_EQ(f.OpenFile(dir.write("ids.zev", file).c_str()), 0);
  EXPECT_EQ(f.GetWithIndex(), 1);
  EXPECT_EQ(f.GetIndex()->m_Items.size(), 1u);
  void* info = f.GetStream(0)->GetInfo();
  EXPECT_NE(info, nullptr);
  delete static_cast<CZEVAInfoParam*>(info);
}

}  // namespace
