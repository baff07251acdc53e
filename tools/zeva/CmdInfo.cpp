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

json stampJson(std::uint64_t t, std::uint64_t start) {
  return json{{"calendar", calendarText(t)}, {"timestamp_ns", t}, {"seconds_from_start", secondsFrom(start, t)}};
}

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
  const std::uint64_t stop = f.GetStopTime() ? f.GetStopTime()->GetTimeStamp() : start;
  const std::uint64_t pressed = f.GetTimeStampStartPressed() ? f.GetTimeStampStartPressed()->GetTimeStamp() : start;
  const unsigned long sw = static_cast<unsigned long>(f.GetSoftwareVersionMajor()) & 0xFFFFFFFFUL;

  json doc;
  doc["file"] = rec.path();
  doc["header_version"] = f.GetHeaderVersion();
  doc["application_version"] = {{"text", std::to_string(sw >> 16) + "." + std::to_string(sw & 0xFFFF)},
                                {"major_word", sw},
                                {"minor_word", f.GetSoftwareVersionMinor()}};
  doc["driver_version"] = {{"text", std::to_string(f.GetDriverVersionMajor()) + "." + std::to_string(f.GetDriverVersionMinor())},
                           {"major", f.GetDriverVersionMajor()},
                           {"minor", f.GetDriverVersionMinor()}};
  doc["start_pressed"] = stampJson(pressed, start);
  doc["start"] = stampJson(start, start);
  doc["stop"] = stampJson(stop, start);
  doc["duration_s"] = secondsFrom(start, stop);
  const long mode = f.GetRecordingMode();
  doc["recording_mode"] = {{"code", mode}, {"name", modeName(mode)}};
  if (mode != 0) {
    doc["recording_mode"]["pre_trigger_ms"] = f.GetPreTriggerTime();
    doc["recording_mode"]["sweep_length_ms"] = f.GetSweepLength();
  }
  doc["sample_rate_hz"] = f.GetMillisamplesPerSecond() / 1000.0;
  doc["channels"] = {{"electrode", f.GetElectrodeChannels()},
                     {"analog", f.GetAnalogChannels()},
                     {"digital", f.GetDigitalChannels()},
                     {"total", f.GetTotalChannels()},
                     {"electrode_2", f.GetElectrodeChannels2()},
                     {"analog_2", f.GetAnalogChannels2()}};
  doc["hardware"] = {{"data_source_type", f.Tavrix_DataSourceType()},
                     {"data_source", text(f.GetDataSourceName())},
                     {"serial_number", text(f.GetSerialNumber())},
                     {"bus_type", f.GetBusType()},
                     {"vendor_id", f.GetVendorId()},
                     {"product_id", f.GetProductId()},
                     {"voltage_range", f.GetVoltageRange()}};
  doc["comment"] = text(f.GetComment());

  json streams = json::array();
  for (long i = 0; i < f.GetStreamCount(); ++i) {
    CZEVAStream* s = f.GetStream(i);
    if (s) streams.push_back(streamJson(*s, i));
  }
  doc["streams"] = streams;
  doc["layout"] = layoutSummaryJson(f);
  if (f.GetZEVHDR() && f.GetZEVHDR()->bStimulator != 0 && f.m_pStimulatorProperty)
    doc["stimulator"] = stimulatorJson(*f.m_pStimulatorProperty);
  return doc;
}

// "2010-06-15 12:00:00.000000000 UTC" from the JSON calendar text.
std::string calendarLine(const json& stamp) {
  std::string c = stamp["calendar"].get<std::string>();
  if (c.size() > 11 && c[10] == 'T') c[10] = ' ';
  if (!c.empty() && c.back() == 'Z') c.replace(c.size() - 1, 1, " UTC");
  return c;
}

void printInfo(const json& d, CZEVAStreamFile& f) {
  const auto line = [](const std::string& k, const std::string& v) {
    std::cout << k << std::string(k.size() < 22 ? 23 - k.size() : 1, ' ') << v << '\n';
  };
  line("file", d["file"]);
  line("header version", cellText(d["header_version"]));
  line("application version", d["application_version"]["text"].get<std::string>() + " (version words " +
                                  cellText(d["application_version"]["major_word"]) + ", " +
                                  cellText(d["application_version"]["minor_word"]) + ")");
  line("driver version", d["driver_version"]["text"]);
  line("start pressed", calendarLine(d["start_pressed"]));
  line("start", calendarLine(d["start"]));
  line("stop", calendarLine(d["stop"]));
  line("duration", cellText(d["duration_s"]) + " s");
  std::string mode = cellText(d["recording_mode"]["code"]) + " " + d["recording_mode"]["name"].get<std::string>();
  if (d["recording_mode"].contains("pre_trigger_ms"))
    mode += ", " + cellText(d["recording_mode"]["pre_trigger_ms"]) + " ms pre-trigger, " +
            cellText(d["recording_mode"]["sweep_length_ms"]) + " ms sweeps";
  line("recording mode", mode);
  line("sample rate", cellText(d["sample_rate_hz"]) + " Hz");
  const json& c = d["channels"];
  std::string ch = "electrode " + cellText(c["electrode"]) + ", analog " + cellText(c["analog"]) + ", digital " +
                   cellText(c["digital"]) + ", total " + cellText(c["total"]);
  if (c["electrode_2"].get<int>() || c["analog_2"].get<int>())
    ch += "; second array: electrode " + cellText(c["electrode_2"]) + ", analog " + cellText(c["analog_2"]);
  line("channels", ch);
  const json& h = d["hardware"];
  line("data source", h["data_source"].get<std::string>() + " (type " + cellText(h["data_source_type"]) + ")");
  line("serial number", h["serial_number"]);
  char ids[96];
  std::snprintf(ids, sizeof ids, "bus %u, vendor 0x%04x, product 0x%04x", h["bus_type"].get<unsigned>(),
                h["vendor_id"].get<unsigned>(), h["product_id"].get<unsigned>());
  line("hardware", ids);
  if (!d["comment"].get<std::string>().empty()) line("comment", d["comment"]);
  line("streams", std::to_string(d["streams"].size()));

  for (const json& s : d["streams"]) {
    const std::string unit = s["unit"].get<std::string>();
    std::cout << "\nstream " << cellText(s["index"]) << ": " << s["data_type"].get<std::string>() << " \""
              << s["name"].get<std::string>() << "\" buffer id " << s["buffer_id"].get<std::string>() << ", "
              << cellText(s["channels"]) << " channels, " << cellText(s["sample_rate_hz"]) << " Hz, unit "
              << (unit.empty() ? "-" : unit) << ", A/D " << cellText(s["ad_bits"]) << " bits, zero "
              << cellText(s["ad_zero"]) << ", " << cellText(s["units_per_ad"]) << " " << unit << " per step\n";
    CZEVAStream* st = f.GetStream(s["index"].get<long>());
    if (!st) continue;
    for (long i = 0; i < channelSlots(*st); ++i) {
      CZEVAChannel* c = st->GetChannel(static_cast<short>(i));
      if (!c) continue;
      char head[64];
      std::snprintf(head, sizeof head, "  channel %3ld: id %ld hwid %ld \"", i, c->GetID(), c->GetHWID());
      std::cout << head << utf8(channelName(c)) << "\"\n";
    }
  }

  const json& l = d["layout"];
  std::cout << "\nlayout\n";
  std::cout << "  source type  " << cellText(l["source_type"]) << " " << l["source_name"].get<std::string>() << '\n';
  std::cout << "  channels     " << cellText(l["channels"]) << '\n';
  if (!l["meas"].empty()) {
    std::cout << "  MEAs\n";
    for (const json& m : l["meas"])
      std::cout << "    " << cellText(m["number"]) << "  " << m["name"].get<std::string>() << "  "
                << cellText(m["electrodes"]) << " electrodes, amplifier "
                << (m["amplifier"].get<std::string>().empty() ? "-" : m["amplifier"].get<std::string>()) << '\n';
  }
  std::cout << "  amplifiers   " << cellText(l["amplifiers"]) << '\n';
  if (d.contains("stimulator")) {
    std::cout << "\nstimulator\n";
    printKeyValues(d["stimulator"], 2);
  }
}

void runInfo(const std::string& path, bool asJson) {
  OpenRecording rec(path);
  const json doc = infoJson(rec);
  if (asJson) printJson(doc);
  else printInfo(doc, rec.file());
}

void runChannels(const std::string& path, const std::string& streamArg, bool asJson) {
  OpenRecording rec(path);
  CZEVAStreamFile& f = rec.file();
  json doc;
  doc["file"] = path;
  const long only = streamArg.empty() ? -1 : findStream(f, streamArg);
  json streams = json::array();
  for (long i = 0; i < f.GetStreamCount(); ++i) {
    if (only >= 0 && i != only) continue;
    CZEVAStream* s = f.GetStream(i);
    if (!s) continue;
    json sj = streamJson(*s, i);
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
    printTable(s["channel_list"], {"slot", "id", "hwid", "name", "decorated_name", "group", "gain", "pos_x", "pos_y",
                                   "display_x", "display_y", "low_hz", "high_hz", "references"});
  }
}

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
  if (doc["settings"].is_null()) {
    std::cout << "no module settings\n";
    return;
  }
  printKeyValues(doc["settings"], 2);
}

}  // namespace

void addInfoCommands(CLI::App& app) {
  {
    auto* cmd = app.add_subcommand("info", "The recording at a glance: header, streams, layout, stimulator");
    auto path = std::make_shared<std::string>();
    auto asJson = std::make_shared<bool>(false);
    cmd->add_option("FILE", *path, "Data file")->required();
    cmd->add_flag("--json", *asJson, "Print one JSON document");
    cmd->callback([=] { runInfo(*path, *asJson); });
  }
  {
    auto* cmd = app.add_subcommand("channels", "The channels of every stream (or of one stream)");
    auto path = std::make_shared<std::string>();
    auto stream = std::make_shared<std::string>();
    auto asJson = std::make_shared<bool>(false);
    cmd->add_option("FILE", *path, "Data file")->required();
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
