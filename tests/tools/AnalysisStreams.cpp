// zeva events and zeva settings on the analysis streams (analyzer parameters, averages,
// spike and burst parameters) and on filter and channel-tool streams, in a recording put
// together record by record with the recording writer.
#include "Records.h"
#include "SettingsBlocks.h"
#include "ToolRunner.h"

using namespace zevatest;
using nlohmann::json;
namespace zw = zevawriter;

namespace {

// Start of the recording in nanoseconds. Chunk and record times are stored as absolute values
// counted from here, while the tool reports event times relative to it, so ms(10) is stored and
// 10000000 is expected in time_ns.
constexpr std::uint64_t kStart = zw::kDefaultStartTime;
// Absolute time stamp v milliseconds into the recording: v times 1000000 nanoseconds on top of
// kStart.
std::uint64_t ms(std::uint64_t v) { return kStart + v * 1000000ULL; }

// Sets the header version after makeStream. For the params and filter streams the same version (3)
// is also passed to the builder of the private block, so change both together.
zw::Stream stream(const char* type, const char* name, const char* id, int number, std::size_t channels, int version) {
  zw::Stream s = zw::makeStream(type, name, id, static_cast<std::int16_t>(number), channels);
  s.headerVersion = static_cast<std::uint16_t>(version);
  return s;
}

// Analyzer record r, channel c: Min 100 + c + r (2 bytes), T-Min (c + 1 + r) ms, Number c + 7 r.
zw::ParamRecord paramRecord(std::uint64_t t, int r) {
  zw::ParamRecord rec;
  rec.time = t;
  // Each channel block is 2 + 8 + 2 = 12 bytes, the size given to paramPayload and expected back
  // as channel_size_bytes. The order Min, T-Min, Number must agree with the positions 0, 1, 2 set
  // in analysisRecording. Record 1, channel 0 holds 101, 2000000 ns and 7.
  for (int c = 0; c < 3; ++c) {
    zw::ByteWriter w;
    w.u16(static_cast<std::uint16_t>(100 + c + r))
        .i64((c + 1 + r) * 1000000LL)
        .u16(static_cast<std::uint16_t>(c + 7 * r));
    rec.channelBlocks.push_back(w.bytes());
  }
  return rec;
}

// Builds one stream of each kind first and keeps the index addStream returns, then uses these
// indices to add the chunks. The expected numbers in the tests below are taken from here, so a
// changed value has to be changed there too.
zw::Recording analysisRecording() {
  zw::Recording rec;
  rec.header.comment = "analysis";

  zw::Stream params = stream("params", "Analyzer 1", "para0001", 1, 3, 3);
  // Not 1, so that a missing scaling shows: Min stored as 101 must be reported as 50.5, while
  // Number 7 stays 7.
  params.unitsPerAD = 0.5;
  zw::AnalyzerSettings a;
  // Byte sizes of the 15 parameters. Only entries 0, 2 and 8 are chosen below; their sizes 2, 8
  // and 2 are those paramRecord writes.
  a.sizes = {2, 4, 8, 8, 4, 8, 4, 4, 2, 4, 4, 4, 4, 4, 0};
  // -1 marks a parameter that is not computed. The settings test expects it for max, and the
  // events test expects no max key at all.
  a.positions.assign(15, -1);
  // Positions are ordinal places among the computed parameters, not byte offsets: T-Min has
  // position 1 although it starts at byte 2 of the block, and Number has position 2 although it
  // starts at byte 10.
  a.positions[0] = 0, a.positions[2] = 1, a.positions[8] = 2;
  a.choices.assign(15, 0);
  // Must select the same entries that have a position above.
  a.choices[0] = a.choices[2] = a.choices[8] = 1;
  a.inputBufferName = "filt0001";
  params.privateBlock = zw::analyzerBlock(a, 3).bytes();
  const std::size_t p = rec.addStream(params);

  zw::Stream avg = stream("average", "Average 1", "avrg0001", 2, 2, 5);
  zw::EvokedSettings ev;
  // The count, start and extent are set here and read back in the settings test. The trigger
  // buffer id expected there, trig0001, is not set here and comes from the defaults of
  // EvokedSettings.
  ev.maxCount = 7;
  ev.startTime = 0.01f;
  ev.extent = 0.05f;
  avg.privateBlock = zw::evokedBlock(ev).bytes();
  const std::size_t v = rec.addStream(avg);

  zw::Stream spp = stream("spkparam", "Spike Analyzer 1", "sppa0001", 3, 2, 2);
  zw::ParamAnalyzerSettings sa;
  sa.inputBufferName = "spks0001";
  // A mixed pattern, so that inverted or shifted flags are noticed; it comes back as true, false,
  // true, false.
  sa.unitFlags = {1, 0, 1, 0};
  spp.privateBlock = zw::spikeParameterBlock(sa).bytes();
  const std::size_t sp = rec.addStream(spp);

  zw::Stream bsp = stream("bstparam", "Burst Analyzer 1", "bspa0001", 4, 2, 1);
  // Starts as a copy of the spike settings; only the burst criterion at index 4 is changed, and
  // the settings test looks at just that entry.
  zw::ParamAnalyzerSettings ba = sa;
  ba.burstCriteria[4] = 6;
  bsp.privateBlock = zw::burstParameterBlock(ba).bytes();
  const std::size_t bp = rec.addStream(bsp);

  zw::Stream flt = stream("filter", "Filter 1", "filt0001", 5, 2, 3);
  zw::FilterSettings fs;
  // The single value is the cutoff frequency. The filter name and pass type that the settings test
  // expects come from the defaults of FilterSettings.
  fs.paramValues = {250.0f};
  flt.privateBlock = zw::filterBlock(fs, 3).bytes();
  const std::size_t f = rec.addStream(flt);

  // This stream gets no chunk: only its settings are read.
  zw::Stream cht = stream("chat", "Channel Tool 1", "chat0001", 6, 2, 1);
  cht.privateBlock = zw::channelToolBlock({0, "elec0001", "47"}).bytes();
  rec.addStream(cht);

  // The three records are spread over two chunks, so reading all events has to cross a chunk
  // boundary. The last one is at 40 ms, not 30 ms, which leaves an uneven gap.
  rec.addChunk(p, ms(0), ms(30), zw::paramPayload({paramRecord(ms(10), 0), paramRecord(ms(20), 1)}, 12));
  rec.addChunk(p, ms(30), ms(60), zw::paramPayload({paramRecord(ms(40), 2)}, 12));
  // The two waveforms differ in length (4 and 3 values), so the length has to be taken from each
  // record rather than assumed equal for the stream.
  zw::AverageRecord r1{ms(15), 1, 61, 3, {5, -6, 7, -8}, {}};
  zw::AverageRecord r2{ms(45), 0, 60, 4, {1, 2, 3}, {}};
  rec.addChunk(v, ms(0), ms(30), zw::averagePayload({r1}, 5));
  rec.addChunk(v, ms(30), ms(60), zw::averagePayload({r2}, 5));
  rec.addChunk(sp, ms(0), ms(60), zw::spikeParamPayload({{ms(12), 1, 11, 2, 4000000, 12.5f, ms(12)}}, 2));
  // The record time (22 ms) and the burst time (21 ms) differ on purpose, so that mixing them up
  // fails. The -3 checks that the spike number is read as signed.
  rec.addChunk(bp, ms(0), ms(60), zw::burstParamPayload({{ms(22), 0, 10, 1, ms(21), 3000000, -3, 48.0f}}));
  // 100 frames over 4 ms make 40 microseconds per frame, the step expected in the CSV export.
  // Channel 1 is offset by 1000, so swapped channels show at once.
  rec.addChunk(f, ms(0), ms(4), zw::rawFrames(2, 100, [](std::size_t c, std::size_t fr) {
                 return static_cast<std::int16_t>(c * 1000 + fr);
               }));
  return rec;
}

class ToolAnalysis : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_TOOL();
    path = dir.write("analysis.zev", analysisRecording().build());
  }
  // Runs the events command on one stream and returns its list of events. EXPECT is used because
  // the ASSERT macros need a function returning void; after a failed exit code the output is still
  // parsed.
  json events(const std::string& s, std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"events", path, "-s", s, "--json"};
    args.insert(args.end(), extra.begin(), extra.end());
    const ToolResult r = runTool(dir, args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.json()["events"];
  }
  json settings(const std::string& s) {
    const ToolResult r = runTool(dir, {"settings", path, "-s", s, "--json"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.json()["settings"];
  }
  TempDir dir;
  std::string path;
};

TEST_F(ToolAnalysis, AnalyzerEventsGiveEveryChannelsParameters) {
  const json ev = events("para0001");
  ASSERT_EQ(ev.size(), 3u);  // across the two chunks
  for (int r = 0; r < 3; ++r) {
    SCOPED_TRACE(r);
    // Gives 10, 20 and 40 ms for the three records; the extra 10 ms applies only to the record in
    // the second chunk.
    EXPECT_EQ(ev[r]["time_ns"], (r + 1) * 10000000LL + (r == 2 ? 10000000LL : 0));
    ASSERT_EQ(ev[r]["channels"].size(), 3u);
    for (int c = 0; c < 3; ++c) {
      const json& ch = ev[r]["channels"][c];
      EXPECT_FLOAT_EQ(ch["min"].get<float>(), 0.5f * static_cast<float>(100 + c + r));
      // T-Min is stored in nanoseconds and reported in milliseconds.
      EXPECT_FLOAT_EQ(ch["tmin"].get<float>(), static_cast<float>(c + 1 + r));
      EXPECT_FLOAT_EQ(ch["number"].get<float>(), static_cast<float>(c + 7 * r));
      EXPECT_FALSE(ch.contains("max"));  // not computed
      // One entry per computed parameter, not one for each of the 15.
      EXPECT_EQ(ch["values"].size(), 3u);
    }
  }
  // --from and --to select by record time; the text form has one row per event.
  const ToolResult t = runTool(dir, {"events", path, "-s", "para0001", "--from", "15ms", "--to", "40ms"});
  // The records at 20 and 40 ms are left, so the end of the window is inclusive. Exactly two line
  // breaks also mean that no heading row is printed.
  ASSERT_EQ(t.exitCode, 0) << t.err;
  EXPECT_EQ(std::count(t.out.begin(), t.out.end(), '\n'), 2) << t.out;
  EXPECT_NE(t.out.find("0: min=50.5 tmin=2 number=7"), std::string::npos) << t.out;  // record 1, channel 0
}

TEST_F(ToolAnalysis, AverageSpikeAndBurstParameterEvents) {
  const json avg = events("avrg0001", {"--waveforms"});
  ASSERT_EQ(avg.size(), 2u);
  EXPECT_EQ(avg[0]["time_ns"], 15000000);
  EXPECT_EQ(avg[0]["channel"], 1);
  EXPECT_EQ(avg[0]["hwid"], 61);
  EXPECT_EQ(avg[0]["time_windows"], 3);
  // Samples come back as the stored integers, negative ones included.
  EXPECT_EQ(avg[0]["waveform"], json({5, -6, 7, -8}));
  EXPECT_EQ(avg[1]["waveform"], json({1, 2, 3}));

  const json spp = events("sppa0001");
  ASSERT_EQ(spp.size(), 1u);
  EXPECT_EQ(spp[0]["channel"], 1);
  EXPECT_EQ(spp[0]["hwid"], 11);
  EXPECT_EQ(spp[0]["unit_id"], 2);
  // Reported in nanoseconds as stored, unlike tmin of the analyzer events.
  EXPECT_FLOAT_EQ(spp[0]["isi"].get<float>(), 4000000.0f);
  EXPECT_FLOAT_EQ(spp[0]["rate"].get<float>(), 12.5f);

  const json bsp = events("bspa0001");
  ASSERT_EQ(bsp.size(), 1u);
  EXPECT_EQ(bsp[0]["hwid"], 10);
  // An absolute stamp in the record, reported in seconds from the start of the recording: ms(21)
  // becomes 0.021.
  EXPECT_DOUBLE_EQ(bsp[0]["burst_time_s"].get<double>(), 0.021);
  EXPECT_FLOAT_EQ(bsp[0]["marker"].get<float>(), 3000000.0f);
  EXPECT_FLOAT_EQ(bsp[0]["spike_frequency"].get<float>(), 48.0f);
  EXPECT_FLOAT_EQ(bsp[0]["spike_number"].get<float>(), -3.0f);
}

TEST_F(ToolAnalysis, SettingsOfEveryModuleKind) {
  const json a = settings("para0001");
  EXPECT_EQ(a["module"], "params");
  EXPECT_EQ(a["values"]["input_buffer_name"], "filt0001");
  EXPECT_EQ(a["values"]["channel_size_bytes"], 12);
  EXPECT_EQ(a["values"]["positions"]["min"], 0);
  EXPECT_EQ(a["values"]["positions"]["tmin"], 1);
  EXPECT_EQ(a["values"]["positions"]["number"], 2);
  EXPECT_EQ(a["values"]["positions"]["max"], -1);
  // The settings list all 15 parameters, computed or not.
  EXPECT_EQ(a["values"]["parameters"].size(), 15u);

  const json v = settings("avrg0001");
  EXPECT_EQ(v["values"]["trigger_buffer_id"], "trig0001");
  EXPECT_EQ(v["values"]["max_time_window_count"], 7);
  EXPECT_FLOAT_EQ(v["values"]["time_window_start"].get<float>(), 0.01f);
  EXPECT_FLOAT_EQ(v["values"]["time_window_extent"].get<float>(), 0.05f);

  const json s = settings("sppa0001");
  EXPECT_EQ(s["values"]["input_buffer_name"], "spks0001");
  EXPECT_EQ(s["values"]["units_selected"], json({true, false, true, false}));
  EXPECT_EQ(s["values"]["parameters"].size(), 3u);

  const json b = settings("bspa0001");
  EXPECT_EQ(b["values"]["burst_criteria"][4], 6);

  const json f = settings("filt0001");
  EXPECT_EQ(f["values"]["filter_name"], "Butterworth 2nd order");
  EXPECT_EQ(f["values"]["pass_type"], 1);
  EXPECT_EQ(f["values"]["lower_cutoff_hz"], 250);
  EXPECT_EQ(f["values"]["parameters"][0]["name"], "Cutoff Frequency");

  const json c = settings("chat0001");
  EXPECT_EQ(c["values"]["input_buffer_name"], "elec0001");
  EXPECT_EQ(c["values"]["reference_channel_name"], "47");

  // Text form of a nested settings document.
  const ToolResult t = runTool(dir, {"settings", path, "-s", "para0001"});
  ASSERT_EQ(t.exitCode, 0) << t.err;
  EXPECT_NE(t.out.find("input_buffer_name"), std::string::npos);
  EXPECT_NE(t.out.find("filt0001"), std::string::npos);
}

TEST_F(ToolAnalysis, FilterStreamsExportLikeRawStreams) {
  // The output name is relative, and the file is then read from the temporary folder, so the tool
  // has to run with that folder as its working directory.
  const ToolResult r = runTool(dir, {"export", path, "-s", "filt0001", "-f", "csv", "-o", "f.csv"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::istringstream lines(slurp(dir.file("f.csv")));
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "time_s,1,2");
  for (int fr = 0; fr < 100; ++fr) {
    ASSERT_TRUE(std::getline(lines, line));
    char want[64];
    // Time with nine decimals, then the raw values of both channels; frame 99 gives
    // 0.003960000,99,1099.
    std::snprintf(want, sizeof want, "%.9f,%d,%d", fr * 40e-6, fr, 1000 + fr);
    ASSERT_EQ(line, want);
  }
  // The file must end after the 100th frame, with no further row.
  EXPECT_FALSE(std::getline(lines, line));
}

}  // namespace
