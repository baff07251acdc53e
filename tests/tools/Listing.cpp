// The listing commands end to end on recordings made with the recording writer: their JSON
// documents against what the writer put into the file, and the text forms.
#include "LayoutBlocks.h"
#include "SettingsBlocks.h"
#include "ToolRunner.h"

#include <cmath>

using namespace zevatest;
using nlohmann::json;

namespace {

// A triggered recording with hardware fields, a stimulator block, a digital stream and
// trigger and spike settings blocks.
zevawriter::Synth richSynth() {
  zevawriter::SynthOptions o;
  o.triggered = true;
  o.withDigital = true;
  // Two seconds of data span 3.2 s of recording time, because 0.4 s pass between sweeps: they run
  // from 0 to 0.5, 0.9 to 1.4, 1.8 to 2.3 and 2.7 to 3.2 s. The time ranges in the events and plot
  // tests are picked from this timetable, so a change here means choosing them again.
  o.durationSeconds(2.0);  // 4 sweeps of 0.5 s
  zevawriter::Synth synth(o);
  // The reference matters: the edits below go into the description held by synth, and a copy would
  // leave the written file without them. They must therefore be made before writeSynth turns synth
  // into a file.
  zevawriter::Recording& d = synth.description();
  d.header.comment = "rat slice 3";
  d.header.dataSourceType = 7;
  d.header.dataSourceName = "bench rig";
  d.header.serialNumber = "SN-42";
  d.header.busType = 2;
  d.header.vendorId = 0x1234;
  d.header.productId = 0x5678;
  d.header.driverVersionMajor = 4;
  d.header.driverVersionMinor = 2;
  d.header.stimulatorFlag = 1;
  // Entry 1 is changed rather than entry 0, so a reader that starts at the wrong entry cannot pass
  // the stimulator checks in the info test.
  zevawriter::StimulatorBlock stim;
  stim.stimuli[1].a1 = 750;
  stim.stimuli[1].pulseRepeat = 5;
  stim.voltageRange = 9000000;
  d.stimulatorBlock = zevawriter::stimulatorBlock(stim).bytes();

  zevawriter::TriggerSettingsRecord trg;
  trg.fixed[0] = 7;      // dead time
  trg.fixed[4] = -1234;  // level in tenths
  trg.fixed[7] = 3;      // channel
  trg.inputBufferID = "anlg0001";
  // The stream index comes from synth because the trigger stream's position depends on which other
  // streams the options switch on. The block is built with the header version from the same
  // options, so that block and stream header agree on the format.
  d.streams[static_cast<std::size_t>(synth.triggerStream())].privateBlock =
      zevawriter::triggerBlock(trg, static_cast<std::uint16_t>(o.triggerHeaderVersion), true).bytes();

  zevawriter::SpikeSettings spk;
  spk.pre_us = 1100;
  spk.post_us = 2200;
  zevawriter::SpikeChannel ch;
  ch.hwid = 5;
  ch.level = -0.0002f;
  // The first two values are the hardware id, equal to ch.hwid above, and the unit id; the
  // settings test looks for both under this channel.
  ch.units.push_back({5, 1, -0.0001f, 0.0001f, 0.0005f, 255, 255});
  spk.channels.push_back(ch);
  d.streams[static_cast<std::size_t>(synth.spikeStream())].privateBlock =
      zevawriter::spikeBlock(spk, static_cast<std::uint16_t>(o.spikeHeaderVersion)).bytes();
  return synth;
}

// Google Test builds a new fixture for each test, so each one gets its own folder and its own copy
// of the recording. The synth member is initialised before SetUp runs and stays available
// afterwards: the tests take their expected triggers, spikes and sweeps from it instead of from
// constants.
class ToolListing : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_TOOL();
    path = writeSynth(dir, "rich.zev", synth);
  }
  TempDir dir;
  zevawriter::Synth synth = richSynth();
  std::string path;
};

// Compares the info document with the values set in richSynth and with the writer's defaults, such
// as application version 3.6 and the start time, which richSynth leaves alone. A change of those
// defaults in the writer would fail here too.
TEST_F(ToolListing, InfoJsonCarriesHeaderStreamsLayoutAndStimulator) {
  const ToolResult r = runTool(dir, {"info", path, "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const json d = r.json();
  EXPECT_EQ(d["header_version"], 11);
  EXPECT_EQ(d["application_version"]["text"], "3.6");
  EXPECT_EQ(d["driver_version"]["text"], "4.2");
  EXPECT_EQ(d["start"]["calendar"], "2010-06-15T12:00:00.000000000Z");
  // The value is relative to the start of the recording, so a negative number means that start was
  // pressed earlier, here by a quarter of a second.
  EXPECT_EQ(d["start_pressed"]["seconds_from_start"], -0.25);
  EXPECT_EQ(d["recording_mode"]["code"], 1);
  EXPECT_EQ(d["sample_rate_hz"], 25000.0);
  EXPECT_EQ(d["channels"]["electrode"], 60);
  EXPECT_EQ(d["channels"]["analog"], 4);
  EXPECT_EQ(d["channels"]["digital"], 1);
  EXPECT_EQ(d["comment"], "rat slice 3");
  EXPECT_EQ(d["hardware"]["data_source"], "bench rig");
  EXPECT_EQ(d["hardware"]["data_source_type"], 7);
  EXPECT_EQ(d["hardware"]["serial_number"], "SN-42");
  EXPECT_EQ(d["hardware"]["bus_type"], 2);
  EXPECT_EQ(d["hardware"]["vendor_id"], 0x1234);
  EXPECT_EQ(d["hardware"]["product_id"], 0x5678);

  // Stream table: order, kinds, buffer ids, channel counts, units and conversion.
  const json& s = d["streams"];
  // This has to be fatal, since the loop below indexes five entries. The order of the arrays is
  // the stream index order that other tests rely on when they select a stream as "0".
  ASSERT_EQ(s.size(), 5u);
  const char* ids[] = {"elec0001", "anlg0001", "digi0001", "trig0001", "spks0001"};
  const char* types[] = {"analog", "analog", "digital", "trigger", "spikes"};
  const int channels[] = {60, 4, 1, 1, 60};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(s[i]["index"], i);
    EXPECT_EQ(s[i]["buffer_id"], ids[i]);
    EXPECT_EQ(s[i]["data_type"], types[i]);
    EXPECT_EQ(s[i]["channels"], channels[i]);
    EXPECT_EQ(s[i]["sample_rate_hz"], 25000.0);
  }
  EXPECT_EQ(s[0]["name"], "Electrode Raw Data");
  EXPECT_EQ(s[0]["unit"], "V");
  // One AD step is 1e-7 V on the electrode stream and 1e-4 V on the analog stream, so an AD value
  // of 1000 stands for 100 microvolts on the first and 0.1 V on the second.
  EXPECT_DOUBLE_EQ(s[0]["units_per_ad"].get<double>(), 1e-7);
  EXPECT_DOUBLE_EQ(s[1]["units_per_ad"].get<double>(), 1e-4);
  EXPECT_EQ(s[2]["unit"], "");  // blank unit sign

  EXPECT_EQ(d["layout"]["source_type"], 3);  // the writer stores the layout of its channels
  EXPECT_EQ(d["sweeps"], 4);
  EXPECT_FALSE(d["layout"]["meas"].empty());
  ASSERT_TRUE(d.contains("stimulator"));
  EXPECT_EQ(d["stimulator"]["voltage_range_uv"], 9000000);
  EXPECT_EQ(d["stimulator"]["stimuli"][1]["a1"], 750);
  EXPECT_EQ(d["stimulator"]["stimuli"][1]["pulse_repeat"], 5);

  // The duration is the stop time in the header: the end of the last sweep.
  EXPECT_DOUBLE_EQ(d["duration_s"].get<double>(), (synth.sweeps().back().to - synth.options().startTime) / 1e9);
}

TEST_F(ToolListing, InfoTextIsASummaryOfEachFile) {
  const ToolResult r = runTool(dir, {"info", path});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The strings that begin and end with a newline pin a complete line, column padding included, so
  // a change of column width fails here. The others may appear anywhere in the summary.
  for (const char* want : {"file header 11", "2010-06-15 12:00:00.000000000 UTC", "bench rig", "SN-42", "triggered",
                           "\nsweeps         4\n", "\nduration       3.2 s\n", "stimulator", "rat slice 3",
                           "\n0       analog   Electrode Raw Data  elec0001   60        25000    V\n",
                           "\n4       spikes   Spikes 1            spks0001   60        25000    V\n"})
    EXPECT_NE(r.out.find(want), std::string::npos) << want << "\n" << r.out;
  // One line per stream, none per channel: the whole summary fits on a screen.
  EXPECT_LT(std::count(r.out.begin(), r.out.end(), '\n'), 24) << r.out;

  // --channels adds every stream's channel table: 60 + 4 + 1 + 1 + 60 channel rows.
  const ToolResult ch = runTool(dir, {"info", path, "--channels"});
  ASSERT_EQ(ch.exitCode, 0) << ch.err;
  // The extra lines are 126 channel rows plus three more for each of the five streams, 141 in
  // total. Two of those three are the stream's title and its column header, as the next check
  // shows.
  EXPECT_EQ(std::count(ch.out.begin(), ch.out.end(), '\n'), std::count(r.out.begin(), r.out.end(), '\n') + 126 + 5 * 3);
  EXPECT_NE(ch.out.find("\nstream 1: analog \"Analog Raw Data\" (anlg0001)\nslot  id"), std::string::npos) << ch.out;

  // Several files: one summary after the other; in JSON an array of their documents.
  zevawriter::SynthOptions o;
  // This second recording is continuous and half a second long, so its sweep count of 1 and
  // duration of 0.5 s tell it apart from the rich one in the array below.
  o.durationSeconds(0.5);
  const std::string other = writeSynth(dir, "other.zev", zevawriter::Synth(o));
  const ToolResult two = runTool(dir, {"info", path, other});
  ASSERT_EQ(two.exitCode, 0) << two.err;
  // The first summary must match the single-file output byte for byte, followed by one blank line.
  // Any text that depends on the number of files would break this.
  EXPECT_EQ(two.out.substr(0, r.out.size() + 1), r.out + "\n");
  EXPECT_NE(two.out.find("file           " + other + "\n"), std::string::npos);
  // The files are passed in the opposite order to the text run, which shows that the array follows
  // the order of the arguments.
  const ToolResult both = runTool(dir, {"info", other, path, "--json"});
  ASSERT_EQ(both.exitCode, 0) << both.err;
  const json docs = both.json();
  ASSERT_TRUE(docs.is_array());
  ASSERT_EQ(docs.size(), 2u);
  EXPECT_EQ(docs[0]["sweeps"], 1);
  EXPECT_EQ(docs[1]["sweeps"], 4);
  EXPECT_DOUBLE_EQ(docs[0]["duration_s"].get<double>(), 0.5);
  // A file that cannot be read ends the command with its reason.
  const ToolResult bad = runTool(dir, {"info", path, dir.file("missing.zev")});
  // The readable file comes first on purpose: one good file does not make the command succeed. The
  // exit code is 1 here, whereas the export tests expect 2 for a stream or channel selection that
  // is refused.
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_NE(bad.err.find("missing.zev: cannot open"), std::string::npos) << bad.err;
}

TEST_F(ToolListing, ChannelsListEverySlotOfTheChosenStream) {
  const ToolResult r = runTool(dir, {"channels", path, "--stream", "anlg0001", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const json d = r.json();
  ASSERT_EQ(d["streams"].size(), 1u);
  EXPECT_EQ(d["streams"][0]["position_unit"], "um");
  const json& list = d["streams"][0]["channel_list"];
  ASSERT_EQ(list.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    // Slots count from 0 while names count from 1, so slot 0 is A1. The hardware ids continue
    // after the 60 electrodes, which gives 60 to 63.
    EXPECT_EQ(list[i]["slot"], i);
    EXPECT_EQ(list[i]["name"], "A" + std::to_string(i + 1));
    EXPECT_EQ(list[i]["hwid"], 60 + i);
    EXPECT_EQ(list[i]["high_hz"], 12500);
  }
  // Without --stream every stream is listed; the electrode names come from the headers.
  const ToolResult all = runTool(dir, {"channels", path, "--json"});
  ASSERT_EQ(all.exitCode, 0);
  const json a = all.json();
  ASSERT_EQ(a["streams"].size(), 5u);
  EXPECT_EQ(a["streams"][0]["channel_list"][0]["name"], zevawriter::electrodeNames60()[0]);
  EXPECT_EQ(a["streams"][0]["channel_list"][59]["name"], zevawriter::electrodeNames60()[59]);
}

TEST_F(ToolListing, SettingsShowTheModuleValues) {
  {
    const ToolResult r = runTool(dir, {"settings", path, "--stream", "trig0001", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // v is a json value of its own and not a reference, so it stays valid however long the parsed
    // document lives.
    const json v = r.json()["settings"]["values"];
    EXPECT_EQ(r.json()["settings"]["module"], "trigger");
    EXPECT_EQ(v["dead_time"], 7);
    EXPECT_EQ(v["level_tenths"], -1234);
    // -1234 tenths are -123.4. Truncation gives -123 where rounding down would give -124, so a
    // negative level is needed to tell the two apart.
    EXPECT_EQ(v["level"], -123);  // truncated toward zero
    EXPECT_EQ(v["channel"], 3);
    EXPECT_EQ(v["input_buffer_id"], "anlg0001");
  }
  {
    // Here the stream is chosen by its name, which contains a space and is passed as one argument.
    // The neighbouring blocks choose by buffer id and by index, so the three ways are covered
    // together.
    const ToolResult r = runTool(dir, {"settings", path, "--stream", "Spikes 1", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const json v = r.json()["settings"]["values"];
    EXPECT_EQ(v["pre_trigger_us"], 1100);
    EXPECT_EQ(v["post_trigger_us"], 2200);
    ASSERT_EQ(v["channels"].size(), 1u);
    EXPECT_EQ(v["channels"][0]["hwid"], 5);
    // The level was stored as a float, so it is read back and compared as a float; as a double,
    // the literal and the printed number could differ in their last digits.
    EXPECT_FLOAT_EQ(v["channels"][0]["threshold_level"].get<float>(), -0.0002f);
    ASSERT_EQ(v["channels"][0]["units"].size(), 1u);
    EXPECT_EQ(v["channels"][0]["units"][0]["unit_id"], 1);
  }
  {
    // A raw stream has no module settings: null in JSON, said so in text.
    const ToolResult j = runTool(dir, {"settings", path, "--stream", "0", "--json"});
    // Asking for settings that do not exist is not an error: the exit code stays 0, and a caller
    // has to look at the null.
    ASSERT_EQ(j.exitCode, 0);
    EXPECT_TRUE(j.json()["settings"].is_null());
    const ToolResult t = runTool(dir, {"settings", path, "--stream", "0"});
    EXPECT_NE(t.out.find("no module settings"), std::string::npos);
  }
}

TEST_F(ToolListing, EventsListTriggersAndSpikesWithinTheRange) {
  const std::uint64_t t0 = synth.options().startTime;
  {
    const ToolResult r = runTool(dir, {"events", path, "--stream", "trig0001", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const json ev = r.json()["events"];
    const auto triggers = synth.triggers();
    ASSERT_EQ(ev.size(), triggers.size());
    for (std::size_t i = 0; i < triggers.size(); ++i) {
      // Event times are nanoseconds from the start of the recording, so the writer's absolute
      // times are reduced by t0. The difference is unsigned and is cast to the signed type read
      // from the JSON.
      EXPECT_EQ(ev[i]["time_ns"].get<std::int64_t>(), static_cast<std::int64_t>(triggers[i].time - t0));
      EXPECT_EQ(ev[i]["ad_value"], triggers[i].adValue);
    }
  }
  {
    // Spikes from 0.9 s (sweep 1) to 1.4 s, at most 3, with their waveforms.
    const ToolResult r = runTool(dir, {"events", path, "-s", "spks0001", "--from", "900ms", "--to", "1.4", "--limit",
                                       "3", "--waveforms", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const json ev = r.json()["events"];
    std::vector<zevawriter::SpikeRecord> want;
    // Builds the expected list independently of the tool. The range is half open, so a spike at
    // exactly 1.4 s would not count. The cap keeps the first three in the writer's order, which
    // must therefore be the order in which the tool lists them.
    for (const auto& s : synth.spikes())
      if (s.time >= t0 + 900000000ULL && s.time < t0 + 1400000000ULL && want.size() < 3) want.push_back(s);
    // Fails if the synthetic signal has fewer than three spikes in the range, because then neither
    // the limit nor the waveforms would be tested properly.
    ASSERT_EQ(want.size(), 3u);
    ASSERT_EQ(ev.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(ev[i]["time_ns"].get<std::int64_t>(), static_cast<std::int64_t>(want[i].time - t0));
      EXPECT_EQ(ev[i]["channel"], want[i].channel);
      EXPECT_EQ(ev[i]["unit_id"], want[i].unitId);
      ASSERT_EQ(ev[i]["waveform"].size(), want[i].samples.size());
      for (std::size_t k = 0; k < want[i].samples.size(); ++k) EXPECT_EQ(ev[i]["waveform"][k], want[i].samples[k]);
    }
  }
  {
    // An end far beyond the recording (past 2^63 ns from the start) keeps every record.
    const ToolResult r = runTool(dir, {"events", path, "-s", "trig0001", "--to", "10000000000", "--json"});
    // Ten billion seconds are 1e19 ns, more than the signed 64-bit maximum of about 9.22e18 but
    // less than the unsigned one of about 1.84e19. An end held as a signed number would turn
    // negative and drop the events.
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.json()["events"].size(), synth.triggers().size());
    // The note is looked for in standard error, apart from the JSON document, so a script that
    // parses the output is not disturbed by it.
    EXPECT_NE(r.err.find("note: --to 10000000000 lies past the end of the recording (3.2 s)"), std::string::npos)
        << r.err;
  }
  {
    // A range with no record gives an empty list; the text form has a header row.
    const ToolResult r = runTool(dir, {"events", path, "-s", "trig0001", "--from", "1.91", "--to", "1.92"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The one newline belongs to the header row, so no event row was printed. The range lies
    // inside sweep 2, which runs from 1.8 to 2.3 s: samples exist there, but no trigger.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
    EXPECT_EQ(r.out.rfind("time_s ", 0), 0u) << r.out;
    // The newline straight after the word makes this the last column of the header.
    EXPECT_NE(r.out.find(" stimulus\n"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("note: no events in the range --from 1.91 --to 1.92"), std::string::npos) << r.err;
  }
}

// Start and end are checked against the writer's sweeps in nanoseconds from the start; sweep 1,
// for example, runs from 900000000 to 1400000000. The index folder is the test's own temporary
// folder, so the index file goes away with it and cannot affect another test.
TEST_F(ToolListing, SweepsMatchTheWrittenSweepsAndUseTheIndexFolder) {
  const ToolResult r = runTool(dir, {"sweeps", path, "--index-dir", dir.path(), "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const json d = r.json();
  const auto& sweeps = synth.sweeps();
  ASSERT_EQ(d["count"], sweeps.size());
  const std::uint64_t t0 = synth.options().startTime;
  for (std::size_t i = 0; i < sweeps.size(); ++i) {
    EXPECT_EQ(d["sweeps"][i]["start_ns"].get<std::int64_t>(), static_cast<std::int64_t>(sweeps[i].from - t0));
    EXPECT_EQ(d["sweeps"][i]["end_ns"].get<std::int64_t>(), static_cast<std::int64_t>(sweeps[i].to - t0));
  }
  // The index file was written into the folder, named after the start-pressed time.
  const std::string indexName = "zevidx" + std::to_string(synth.description().header.startPressed);
  const auto names = listDir(dir.path());
  EXPECT_NE(std::find(names.begin(), names.end(), indexName), names.end());
}

TEST_F(ToolListing, LayoutTableAndDrawing) {
  const ToolResult r = runTool(dir, {"layout", path, "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const json d = r.json();
  // The trigger and spike streams add no entries to the layout, although the stream table gives
  // them 1 and 60 channels.
  ASSERT_EQ(d["channels"].size(), 65u);  // 60 electrodes, 4 analog, 1 digital
  EXPECT_EQ(d["position_unit"], "um");
  int electrodes = 0;
  // The comparison yields a bool that is added as 0 or 1, which makes the sum a count of the
  // electrodes.
  for (const json& c : d["channels"]) electrodes += c["kind"] == "electrode";
  EXPECT_EQ(electrodes, 60);

  const ToolResult svg = runTool(dir, {"layout", path, "--svg", "layout.svg"});
  ASSERT_EQ(svg.exitCode, 0) << svg.err;
  const std::string text = slurp(dir.file("layout.svg"));
  EXPECT_EQ(text.rfind("<?xml", 0), 0u);
  EXPECT_NE(text.find("</svg>"), std::string::npos);
  std::size_t circles = 0;
  for (std::size_t at = text.find("<circle"); at != std::string::npos; at = text.find("<circle", at + 1)) ++circles;
  // There are 60 circles and not 65, so the analog and digital channels get none.
  EXPECT_EQ(circles, 60u);
  // Every electrode name of the layout is drawn.
  for (const json& c : d["channels"]) {
    if (c["kind"] == "electrode") {
      // The search includes the closing bracket before the name and the end tag after it, so a
      // short name cannot match inside a longer one, as "12" would in "112".
      EXPECT_NE(text.find(">" + c["name"].get<std::string>() + "</text>"), std::string::npos) << c["name"];
    }
  }
}

TEST_F(ToolListing, PlotDrawsOneTraceBoxPerChannel) {
  const ToolResult r = runTool(dir, {"plot", path, "-s", "elec0001", "--from", "0.1", "--to", "0.2", "-o", "p.svg"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string text = slurp(dir.file("p.svg"));
  std::size_t traces = 0;
  for (std::size_t at = text.find("<polyline"); at != std::string::npos; at = text.find("<polyline", at + 1)) ++traces;
  // The range from 0.1 to 0.2 s lies within sweep 0, so each of the 60 channels has samples and
  // gets a single polyline.
  EXPECT_EQ(traces, 60u);
  for (const std::string& name : zevawriter::electrodeNames60())
    EXPECT_NE(text.find(">" + name + "</text>"), std::string::npos) << name;
  // A range with no data still draws the boxes, without traces.
  const ToolResult empty = runTool(dir, {"plot", path, "-s", "0", "--from", "0.6", "--to", "0.7", "-o", "e.svg"});
  // Sweep 0 ends at 0.5 s and sweep 1 begins at 0.9 s, so 0.6 to 0.7 s falls into the gap. The
  // command still succeeds and writes its file.
  ASSERT_EQ(empty.exitCode, 0) << empty.err;
  EXPECT_EQ(slurp(dir.file("e.svg")).find("<polyline"), std::string::npos);
  EXPECT_NE(empty.err.find("note: no samples in the range --from 0.6 --to 0.7"), std::string::npos) << empty.err;
  // A range past the end is drawn to the end, and said so.
  const ToolResult late = runTool(dir, {"plot", path, "-s", "0", "--from", "3.1", "--to", "5", "-o", "l.svg"});
  // Only 3.1 to 3.2 s, the tail of the last sweep, holds data in this range, and that is enough
  // for traces to appear.
  ASSERT_EQ(late.exitCode, 0) << late.err;
  EXPECT_NE(slurp(dir.file("l.svg")).find("<polyline"), std::string::npos);
  EXPECT_NE(late.err.find("note: --to 5 lies past the end of the stream (3.2 s)"), std::string::npos) << late.err;
}

}  // namespace

namespace {

// A recording with a configured layout: four electrodes on two MEAs with two amplifiers.
TEST(ToolLayout, ConfiguredLayoutShowsItsMeasAmplifiersAndPositions) {
  // This test does not use the fixture, since it needs a different recording, so it checks for the
  // tool and makes its folder itself.
  REQUIRE_TOOL();
  TempDir dir;
  zevawriter::SynthOptions o;
  // With four electrodes, no analog channels and no spikes, the four layout records below describe
  // the electrode channels completely.
  o.electrodeChannels = 4;
  o.analogChannels = 0;
  o.withSpikes = false;
  o.durationSeconds(0.2);
  zevawriter::Synth synth(o);
  zevawriter::Recording& d = synth.description();
  d.header.sourceType = 3;
  zevawriter::LayoutChunk chunk;
  // Both counts must equal the number of records added in the loop, since each record describes an
  // electrode.
  chunk.total = chunk.electrodes = 4;
  for (int i = 0; i < 4; ++i) {
    zevawriter::LayoutRecord r;
    r.hwid = i;
    r.subType = 0;
    r.gain = 1100;
    // i / 2 selects the MEA and i % 2 the place on it, giving P1, P2, Q1 and Q2. For i = 3 the
    // name is Q2, the MEA number 1 and the display x 200 + 1000 = 1200, which are the values
    // expected of channel 3 below.
    r.name = std::string(1, i < 2 ? 'P' : 'Q') + std::to_string(i % 2 + 1);
    r.decoratedName = r.name;
    r.meaNumber = i / 2;
    r.meaName = i < 2 ? "MeaP" : "MeaQ";
    r.amplifierName = i < 2 ? "AmpX" : "AmpY";
    r.displayX = 200 * (i % 2) + 1000 * (i / 2);
    r.displayY = 300;
    r.mapHWID = i;
    r.mapTotal = 4;
    chunk.records.push_back(r);
  }
  // The chunk must be in the description before writeSynth is called, or the file would be written
  // without this layout.
  d.layoutChunk = zevawriter::layoutChunk(chunk).bytes();
  const std::string path = writeSynth(dir, "configured.zev", synth);

  const ToolResult info = runTool(dir, {"info", path, "--json"});
  ASSERT_EQ(info.exitCode, 0) << info.err;
  const json l = info.json()["layout"];
  EXPECT_EQ(l["source_type"], 3);
  ASSERT_EQ(l["meas"].size(), 2u);
  EXPECT_EQ(l["meas"][0]["name"], "MeaP");
  EXPECT_EQ(l["meas"][1]["name"], "MeaQ");
  EXPECT_EQ(l["meas"][0]["amplifier"], "AmpX");
  EXPECT_EQ(l["meas"][1]["amplifier"], "AmpY");
  EXPECT_EQ(l["meas"][1]["electrodes"], 2);
  EXPECT_EQ(l["amplifiers"], 2);

  const ToolResult table = runTool(dir, {"layout", path, "--json"});
  ASSERT_EQ(table.exitCode, 0) << table.err;
  const json ch = table.json()["channels"];
  ASSERT_EQ(ch.size(), 4u);
  EXPECT_EQ(ch[3]["name"], "Q2");
  EXPECT_EQ(ch[3]["mea"], 1);
  EXPECT_EQ(ch[3]["display_x"], 1200);
  EXPECT_EQ(ch[2]["amplifier"], "AmpY");

  // The drawing keeps the display geometry: Q2 lies right of Q1, which lies right of P2.
  const ToolResult svg = runTool(dir, {"layout", path, "--svg", "l.svg"});
  ASSERT_EQ(svg.exitCode, 0) << svg.err;
  const std::string text = slurp(dir.file("l.svg"));
  // Finds the x coordinate of the circle that belongs to a name: it locates the label, then
  // searches backwards for the nearest circle. This relies on the drawing putting a circle before
  // its label, with cx as the first attribute. The 12 skipped characters are the length of the
  // search text, and stod stops at the closing quote.
  const auto cx = [&](const std::string& name) {
    const std::size_t label = text.find(">" + name + "</text>");
    const std::size_t circle = text.rfind("<circle cx=\"", label);
    EXPECT_NE(label, std::string::npos) << name;
    return circle == std::string::npos ? 0.0 : std::stod(text.substr(circle + 12));
  };
  EXPECT_LT(cx("P1"), cx("P2"));
  EXPECT_LT(cx("P2"), cx("Q1"));
  EXPECT_LT(cx("Q1"), cx("Q2"));
  // Ratios of distances cancel the scale and offset of the drawing. The display x values are 0,
  // 200, 1000 and 1200, so Q1 to Q2 over P1 to P2 is 200 / 200 = 1, and P1 to Q1 over P1 to P2 is
  // 1000 / 200 = 5. The tolerance leaves room for rounded coordinates.
  EXPECT_NEAR((cx("Q2") - cx("Q1")) / (cx("P2") - cx("P1")), 1.0, 0.01);
  EXPECT_NEAR((cx("Q1") - cx("P1")) / (cx("P2") - cx("P1")), 5.0, 0.01);
}

}  // namespace
