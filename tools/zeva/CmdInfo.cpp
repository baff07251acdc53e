// zeva info, zeva channels, zeva settings.
#include <cstring>
#include <iostream>

#include "Commands.h"
#include "DataFile.h"
#include "Describe.h"
#include "Output.h"
#include "Times.h"

namespace zevatool {

namespace {

// Positions and extents of channels and layout records, as the probe document reads them.
constexpr const char* kPositionUnit = "um";

// The same instant goes out in three forms, so a reader can take the exact integer or the offset
// in seconds. The offset is measured against start, and infoJson passes start as both arguments
// for the start stamp itself.
json stampJson(std::uint64_t t, std::uint64_t start) {
  return json{{"calendar", calendarText(t)}, {"timestamp_ns", t}, {"seconds_from_start", secondsFrom(start, t)}};
}

// A code outside 0 to 2 yields "unknown" instead of an error, so the name is a string for any
// file. infoJson stores the raw code next to it, which keeps an unlisted mode identifiable.
const char* modeName(long mode) {
  switch (mode) {
    case 0: return "continuous";
    case 1: return "triggered (start trigger)";
    case 2: return "triggered (start and stop triggers)";
    default: return "unknown";
  }
}

json infoJson(OpenRecording& rec) {
  CZEVAStreamFile& f = rec.file();
  const std::uint64_t start = rec.start();
  // A file without a stop time falls back to start, so the duration is then measured from start to
  // itself. The next line treats a missing start-pressed time the same way, and the JSON keeps all
  // its stamp keys.
  const std::uint64_t stop = f.GetStopTime() ? f.GetStopTime()->GetTimeStamp() : start;
  const std::uint64_t pressed = f.GetTimeStampStartPressed() ? f.GetTimeStampStartPressed()->GetTimeStamp() : start;
  // Where unsigned long has 64 bits, a negative value would carry its sign into the upper half.
  // The mask keeps 32 bits, so sw >> 16 cannot exceed 65535.
  const unsigned long sw = static_cast<unsigned long>(f.GetSoftwareVersionMajor()) & 0xFFFFFFFFUL;

  json doc;
  doc["file"] = rec.path();
  doc["header_version"] = f.GetHeaderVersion();
  // One word packs both parts of the version text: the upper 16 bits come before the dot, the
  // lower 16 after it. For example 131078 is 2 * 65536 + 6 and prints as "2.6". The unsplit word
  // is kept as major_word.
  doc["application_version"] = {{"text", std::to_string(sw >> 16) + "." + std::to_string(sw & 0xFFFF)},
                                {"major_word", sw},
                                {"minor_word", f.GetSoftwareVersionMinor()}};
  doc["driver_version"] = {
      {"text", std::to_string(f.GetDriverVersionMajor()) + "." + std::to_string(f.GetDriverVersionMinor())},
      {"major", f.GetDriverVersionMajor()},
      {"minor", f.GetDriverVersionMinor()}};
  doc["start_pressed"] = stampJson(pressed, start);
  doc["start"] = stampJson(start, start);
  doc["stop"] = stampJson(stop, start);
  doc["duration_s"] = secondsFrom(start, stop);
  const long mode = f.GetRecordingMode();
  doc["recording_mode"] = {{"code", mode}, {"name", modeName(mode)}};
  // These two keys exist for every nonzero mode, including one that modeName calls unknown.
  // printSummary tests for pre_trigger_ms, not for the mode, so both keys must be set together.
  if (mode != 0) {
    doc["recording_mode"]["pre_trigger_ms"] = f.GetPreTriggerTime();
    doc["recording_mode"]["sweep_length_ms"] = f.GetSweepLength();
  }
  // Dividing by a floating-point 1000.0 keeps fractional rates: 25000500 millisamples per second
  // become 25000.5 Hz, where an integer division would give 25000.
  doc["sample_rate_hz"] = f.GetMillisamplesPerSecond() / 1000.0;
  doc["channels"] = {{"electrode", f.GetElectrodeChannels()},    {"analog", f.GetAnalogChannels()},
                     {"digital", f.GetDigitalChannels()},        {"total", f.GetTotalChannels()},
                     {"electrode_2", f.GetElectrodeChannels2()}, {"analog_2", f.GetAnalogChannels2()}};
  doc["hardware"] = {{"data_source_type", f.Tavrix_DataSourceType()},
                     {"data_source", text(f.GetDataSourceName())},
                     {"serial_number", text(f.GetSerialNumber())},
                     {"bus_type", f.GetBusType()},
                     {"vendor_id", f.GetVendorId()},
                     {"product_id", f.GetProductId()},
                     {"voltage_range", f.GetVoltageRange()}};
  doc["comment"] = text(f.GetComment());

  json streams = json::array();
  // An empty stream slot is skipped, so a stream's place in the array can be lower than its number
  // in the file. streamJson is therefore given i, and later code must look streams up by their
  // "index" value.
  for (long i = 0; i < f.GetStreamCount(); ++i) {
    CZEVAStream* s = f.GetStream(i);
    if (s) streams.push_back(streamJson(*s, i));
  }
  doc["streams"] = streams;
  doc["layout"] = layoutSummaryJson(f);
  // The header flag and the property object must both be present before the pointer is followed.
  // Otherwise the key is left out altogether, and printSummary takes its absence to mean there is
  // nothing to report.
  if (f.GetZEVHDR() && f.GetZEVHDR()->bStimulator != 0 && f.m_pStimulatorProperty)
    doc["stimulator"] = stimulatorJson(*f.m_pStimulatorProperty);
  return doc;
}

// "2010-06-15 12:00:00.000000000 UTC" from the JSON calendar text.
std::string calendarLine(const json& stamp) {
  std::string c = stamp["calendar"].get<std::string>();
  // The date takes ten characters, so the separator sits at index 10. The length test comes first
  // because the text could be shorter, and text in some other shape passes through unchanged.
  if (c.size() > 11 && c[10] == 'T') c[10] = ' ';
  if (!c.empty() && c.back() == 'Z') c.replace(c.size() - 1, 1, " UTC");
  return c;
}

// The number of sweeps: one for a continuous recording; a triggered one is counted from the
// index the file carries, or by a pass over the chunk headers (no index file is written,
// since no index folder is set).
long sweepCount(CZEVAStreamFile& f) { return f.GetRecordingMode() == 0 ? 1 : f.GetSweepCount(); }

// The channel table of one stream, as zeva channels prints it.
void printChannelTable(const json& streamDoc) {
  printTable(streamDoc["channel_list"], {"slot", "id", "hwid", "name", "decorated_name", "group", "gain", "pos_x",
                                         "pos_y", "display_x", "display_y", "low_hz", "high_hz", "references"});
}

// The summary: when, how long, how, which streams with how many channels, the layout.
void printSummary(const json& d, bool channels) {
  // Pads the label so that values start in one column, 15 characters in: "file" gets 11 spaces and
  // "sample rate" gets 4. A label of 14 or more characters still gets one space, which also keeps
  // the unsigned subtraction from wrapping.
  const auto line = [](const std::string& k, const std::string& v) {
    std::cout << k << std::string(k.size() < 14 ? 15 - k.size() : 1, ' ') << v << '\n';
  };
  line("file", d["file"]);
  line("start", calendarLine(d["start"]));
  line("duration", cellText(d["duration_s"]) + " s");
  std::string mode = d["recording_mode"]["name"].get<std::string>();
  if (d["recording_mode"].contains("pre_trigger_ms"))
    mode += ", " + cellText(d["recording_mode"]["sweep_length_ms"]) + " ms sweeps, " +
            cellText(d["recording_mode"]["pre_trigger_ms"]) + " ms before the trigger";
  line("mode", mode);
  // infoJson does not set "sweeps"; runInfo adds it before calling here. d is const, so a key read
  // this way must already exist, unlike on a mutable json, where the lookup would create it.
  line("sweeps", cellText(d["sweeps"]));
  line("sample rate", cellText(d["sample_rate_hz"]) + " Hz");
  const json& h = d["hardware"];
  std::string source = h["data_source"].get<std::string>();
  if (!h["serial_number"].get<std::string>().empty()) source += ", serial " + h["serial_number"].get<std::string>();
  line("source", source);
  line("versions", "file header " + cellText(d["header_version"]) + ", application " +
                       d["application_version"]["text"].get<std::string>());
  if (!d["comment"].get<std::string>().empty()) line("comment", d["comment"]);
  const json& l = d["layout"];
  std::string layout = l["source_name"].get<std::string>() + ", " + cellText(l["channels"]) + " channels";
  // Each MEA adds its own clause to the one layout line. An unnamed one is shown by number alone,
  // without the extra space that would precede a name.
  for (const json& m : l["meas"])
    layout += "; MEA " + cellText(m["number"]) +
              (m["name"].get<std::string>().empty() ? "" : " " + m["name"].get<std::string>()) + ": " +
              cellText(m["electrodes"]) + " electrodes";
  line("layout", layout);
  if (d.contains("stimulator")) line("stimulator", "settings stored (zeva info --json shows them)");

  std::cout << '\n';
  // A second, flatter set of rows is built for the table because its column names differ from the
  // document's keys, such as "stream" for "index". An empty unit becomes "-" so that the column
  // doesn't look as if a value were lost.
  json rows = json::array();
  for (const json& s : d["streams"]) {
    const std::string unit = s["unit"].get<std::string>();
    rows.push_back({{"stream", s["index"]},
                    {"type", s["data_type"]},
                    {"name", s["name"]},
                    {"buffer_id", s["buffer_id"]},
                    {"channels", s["channels"]},
                    {"rate_hz", s["sample_rate_hz"]},
                    {"unit", unit.empty() ? "-" : unit}});
  }
  printTable(rows, {"stream", "type", "name", "buffer_id", "channels", "rate_hz", "unit"});
  // The tables below need "channel_list" in each stream, which runInfo adds under this same flag.
  // Passing true with a document that lacks it would break printChannelTable.
  if (!channels) return;
  for (const json& s : d["streams"]) {
    std::cout << "\nstream " << cellText(s["index"]) << ": " << s["data_type"].get<std::string>() << " \""
              << s["name"].get<std::string>() << "\" (" << s["buffer_id"].get<std::string>() << ")\n";
    printChannelTable(s);
  }
}

// Files are opened one at a time, and each recording is released at the end of its loop pass.
// Summaries are printed as they are made, while JSON is gathered and printed at the end. An
// exception on the second file thus leaves the first summary on screen, but no JSON at all.
void runInfo(const std::vector<std::string>& paths, bool asJson, bool channels) {
  json all = json::array();
  bool first = true;
  for (const std::string& path : paths) {
    OpenRecording rec(path);
    json doc = infoJson(rec);
    doc["sweeps"] = sweepCount(rec.file());
    // The loop takes the streams by reference, so the added keys land in doc itself; a copy would
    // lose them. The stream is fetched by its stored index because skipped slots can shift array
    // positions.
    if (channels)
      for (json& s : doc["streams"]) {
        s["position_unit"] = kPositionUnit;
        s["channel_list"] = channelsJson(*rec->GetStream(s["index"].get<long>()));
      }
    if (asJson) {
      all.push_back(std::move(doc));
      continue;
    }
    // The blank line separates summaries, so it goes before each one except the first and none
    // trails the output.
    if (!first) std::cout << '\n';
    first = false;
    printSummary(doc, channels);
  }
  // One file gives its document, several an array of them.
  if (asJson) printJson(all.size() == 1 ? all[0] : all);
}

// Builds one document for the chosen stream, or for all of them, and prints it as JSON or as
// tables. The tables read the same document, so both outputs show the same values.
void runChannels(const std::string& path, const std::string& streamArg, bool asJson) {
  OpenRecording rec(path);
  CZEVAStreamFile& f = rec.file();
  json doc;
  doc["file"] = path;
  // -1 stands for "no stream chosen", which works because real stream numbers start at 0. The loop
  // then filters by number, and a single chosen stream still comes out as an array of one.
  const long only = streamArg.empty() ? -1 : findStream(f, streamArg);
  json streams = json::array();
  for (long i = 0; i < f.GetStreamCount(); ++i) {
    if (only >= 0 && i != only) continue;
    CZEVAStream* s = f.GetStream(i);
    if (!s) continue;
    json sj = streamJson(*s, i);
    sj["position_unit"] = kPositionUnit;
    sj["channel_list"] = channelsJson(*s);
    streams.push_back(sj);
  }
  doc["streams"] = streams;
  if (asJson) return printJson(doc);
  bool first = true;
  for (const json& s : doc["streams"]) {
    if (!first) std::cout << '\n';
    first = false;
    std::cout << "stream " << cellText(s["index"]) << ": " << s["data_type"].get<std::string>() << " \""
              << s["name"].get<std::string>() << "\" (" << s["buffer_id"].get<std::string>() << ")\n";
    printChannelTable(s);
  }
}

// Shows the settings of exactly one stream. The JSON form returns before any heading is written,
// so standard output then holds nothing but the document.
void runSettings(const std::string& path, const std::string& streamArg, bool asJson) {
  OpenRecording rec(path);
  CZEVAStreamFile& f = rec.file();
  const long i = findStream(f, streamArg);
  CZEVAStream* s = f.GetStream(i);
  json doc;
  doc["file"] = path;
  doc["stream"] = streamJson(*s, i);
  doc["settings"] = settingsJson(*s);
  if (asJson) return printJson(doc);
  std::cout << "stream " << i << ": " << text(s->GetDataType()) << " \"" << text(s->GetName()) << "\" ("
            << text(s->GetBufferID()) << ")\n";
  // A stream without settings is a normal result and not an error. The JSON output shows it as a
  // null "settings" value, the text output as this sentence.
  if (doc["settings"].is_null()) {
    std::cout << "no module settings\n";
    return;
  }
  printKeyValues(doc["settings"], 2);
}

}  // namespace

// Registers three subcommands. The option variables live in shared pointers because parsing
// happens after this function has returned: the parser writes through the references it was given,
// and the callbacks then read the values. Each callback captures the pointers by value, which
// keeps the storage alive. Binding a plain local variable here would leave a dangling reference.
void addInfoCommands(CLI::App& app) {
  {
    auto* cmd = app.add_subcommand("info", "The recording at a glance: when, how long, its streams and layout");
    auto paths = std::make_shared<std::vector<std::string>>();
    auto asJson = std::make_shared<bool>(false);
    auto channels = std::make_shared<bool>(false);
    cmd->add_option("FILE", *paths, "Data files")->required();
    cmd->add_flag("--channels", *channels, "Add the channel table of every stream");
    cmd->add_flag("--json", *asJson, "Print every value as JSON: one document, an array of them for several files");
    cmd->callback([=] { runInfo(*paths, *asJson, *channels); });
  }
  {
    auto* cmd = app.add_subcommand("channels", "The channels of every stream (or of one stream)");
    auto path = std::make_shared<std::string>();
    auto stream = std::make_shared<std::string>();
    auto asJson = std::make_shared<bool>(false);
    cmd->add_option("FILE", *path, "Data file")->required();
    // Optional here, unlike in the settings command: an empty string reaches runChannels as "every
    // stream".
    cmd->add_option("--stream,-s", *stream, "Stream: index, buffer id or name");
    cmd->add_flag("--json", *asJson, "Print one JSON document");
    cmd->callback([=] { runChannels(*path, *stream, *asJson); });
  }
  {
    auto* cmd = app.add_subcommand("settings", "Every value of a stream's module settings");
    auto path = std::make_shared<std::string>();
    auto stream = std::make_shared<std::string>();
    auto asJson = std::make_shared<bool>(false);
    cmd->add_option("FILE", *path, "Data file")->required();
    cmd->add_option("--stream,-s", *stream, "Stream: index, buffer id or name")->required();
    cmd->add_flag("--json", *asJson, "Print one JSON document");
    cmd->callback([=] { runSettings(*path, *stream, *asJson); });
  }
}

}  // namespace zevatool
