// zeva events: the records of a trigger, spike, average, analyzer, spike- or burst-parameter
// stream, one row per event.
#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>

#include "Commands.h"
#include "DataFile.h"
#include "Describe.h"
#include "Errors.h"
#include "Output.h"
#include "Times.h"

namespace zevatool {

namespace {

json num(double v) { return std::isfinite(v) ? json(v) : json(nullptr); }

struct EventsOptions {
  std::string path;
  std::string stream;
  std::string from;
  std::string to;
  long long limit = -1;
  bool waveforms = false;
  bool asJson = false;
};

// The row of the event's current record; columns lists the text columns in order.
json eventRow(const std::string& type, CZEVAEvent& ev, std::uint64_t start, bool waveforms, CZEVAStream& s) {
  const std::uint64_t t = ev.GetRawTimeStamp();
  json row{{"time_s", secondsFrom(start, t)}, {"time_ns", nanosecondsFrom(start, t)}};
  if (type == "trigger") {
    auto* ep = dynamic_cast<CZEVAEvtTrigger*>(&ev);
    if (!ep) return row;
    auto& e = *ep;
    row["ad_value"] = e.GetADData();
    row["manual_count"] = e.GetManualTriggerCount();
    row["trial"] = e.GetTrialNumber();
    row["stimulus"] = e.GetStimulusNumber();
  } else if (type == "spikes") {
    auto* ep = dynamic_cast<CZEVAEvtSpike*>(&ev);
    if (!ep) return row;
    auto& e = *ep;
    row["channel"] = e.GetChannel();
    row["hwid"] = e.GetHWID();
    CZEVAChannel* ch = e.GetChannel() >= 0 && e.GetChannel() < s.GetChannelCount() ? s.GetChannel(e.GetChannel()) : nullptr;
    row["name"] = utf8(channelName(ch));
    row["unit_id"] = e.GetUnitID();
    row["pre_event_us"] = e.GetPreEvent();
    row["samples"] = e.GetCount();
    if (waveforms) {
      json w = json::array();
      for (long i = 0; i < e.GetCount(); ++i) w.push_back(e.GetADData(static_cast<int>(i)));
      row["waveform"] = w;
    }
  } else if (type == "average") {
    auto* ep = dynamic_cast<CZEVAEvtAverage*>(&ev);
    if (!ep) return row;
    auto& e = *ep;
    row["channel"] = e.GetChannel();
    row["hwid"] = e.GetHWID();
    row["time_windows"] = e.GetTimeWindowCount();
    row["samples"] = e.GetCount();
    if (waveforms) {
      json w = json::array();
      for (unsigned i = 0; i < e.GetCount(); ++i) w.push_back(e.GetADData(static_cast<int>(i)));
      row["waveform"] = w;
    }
  } else if (type == "params") {
    auto* ep = dynamic_cast<CZEVAEvtParam*>(&ev);
    if (!ep) return row;
    auto& e = *ep;
    json channels = json::array();
    for (long c = 0; c < channelSlots(s); ++c) {
      const auto ch = static_cast<short>(c);
      json vals{{"slot", c}};
      const std::pair<const char*, float> values[] = {
          {"min", e.GetMin(ch)},       {"max", e.GetMax(ch)},       {"tmin", e.GetTmin(ch)},
          {"tmax", e.GetTmax(ch)},     {"height", e.GetHeight(ch)}, {"width", e.GetWidth(ch)},
          {"amplitude", e.GetAmplitude(ch)}, {"area", e.GetArea(ch)}, {"number", e.GetNumber(ch)},
          {"rate", e.GetRate(ch)},     {"slope", e.GetSlope(ch)}};
      for (const auto& v : values)
        if (!std::isnan(v.second)) vals[v.first] = num(v.second);
      std::vector<float> all;
      if (e.GetCArray(static_cast<int>(c), &all)) {
        json arr = json::array();
        for (float f : all) arr.push_back(num(f));
        vals["values"] = arr;
      }
      channels.push_back(vals);
    }
    row["channels"] = channels;
  } else if (type == "spkparam") {
    auto* ep = dynamic_cast<CZEVAEvtSpikeParameter*>(&ev);
    if (!ep) return row;
    auto& e = *ep;
    row["channel"] = e.GetChannel();
    row["hwid"] = e.GetHWID();
    row["unit_id"] = e.GetUnitId();
    row["isi"] = num(e.Parameter(0));
    row["rate"] = num(e.Parameter(1));
    row["timestamp"] = num(e.Parameter(2));
  } else if (type == "bstparam") {
    auto* ep = dynamic_cast<CZEVAEvtBurstParameter*>(&ev);
    if (!ep) return row;
    auto& e = *ep;
    row["channel"] = e.GetChannel();
    row["hwid"] = e.GetHWID();
    row["unit_id"] = e.GetUnitId();
    row["burst_time_s"] = secondsFrom(start, e.GetTimestampOfBurst());
    row["marker"] = num(e.Parameter(0));
    row["spike_frequency"] = num(e.Parameter(1));
    row["spike_number"] = num(e.Parameter(2));
  }
  return row;
}

std::vector<std::string> columnsFor(const std::string& type) {
  if (type == "trigger") return {"time_s", "ad_value", "manual_count", "trial", "stimulus"};
  if (type == "spikes") return {"time_s", "channel", "hwid", "name", "unit_id", "pre_event_us", "samples", "waveform"};
  if (type == "average") return {"time_s", "channel", "hwid", "time_windows", "samples", "waveform"};
  if (type == "spkparam") return {"time_s", "channel", "hwid", "unit_id", "isi", "rate", "timestamp"};
  if (type == "bstparam")
    return {"time_s", "channel", "hwid", "unit_id", "burst_time_s", "marker", "spike_frequency", "spike_number"};
  return {"time_s", "channels"};
}

// Text of the per-channel values of an analyzer event: "slot: name=value ...; ...".
std::string paramText(const json& channels) {
  std::string out;
  for (const json& c : channels) {
    if (!out.empty()) out += "; ";
    out += cellText(c["slot"]) + ":";
    for (auto it = c.begin(); it != c.end(); ++it)
      if (it.key() != "slot" && it.key() != "values") out += " " + it.key() + "=" + cellText(it.value());
  }
  return out;
}

void runEvents(const EventsOptions& o) {
  OpenRecording rec(o.path);
  CZEVAStreamFile& f = rec.file();
  const long index = findStream(f, o.stream);
  CZEVAStream& s = *f.GetStream(index);
  const std::string type = text(s.GetDataType());
  static const char* const kinds[] = {"trigger", "spikes", "average", "params", "spkparam", "bstparam"};
  bool known = false;
  for (const char* k : kinds) known = known || type == k;
  if (!known)
    usageError("stream " + std::to_string(index) + " holds " + (type.empty() ? "no events" : "\"" + type + "\" data") +
               "; events come from trigger, spikes, average, params, spkparam and bstparam streams (use export for raw data)");
  if (o.waveforms && type != "spikes" && type != "average") usageError("--waveforms needs a spikes or average stream");

  const std::uint64_t start = rec.start();
  const std::uint64_t from = o.from.empty() ? 0 : parseDuration(o.from, "--from");
  const bool haveTo = !o.to.empty();
  const std::uint64_t to = haveTo ? parseDuration(o.to, "--to") : 0;
  if (haveTo && to < from) usageError("--to lies before --from");
  if (o.limit < -1) usageError("--limit must not be negative");

  CZEVATimeStamp fromStamp = stampAt(start, from);
  std::unique_ptr<CZEVAEvent> ev(o.from.empty() ? s.GetFirstEvent() : s.GetEventNextTo(&fromStamp));
  // Rows are printed as they are read, so that a long stream needs no memory for them.
  std::vector<std::string> cols = columnsFor(type);
  if (!o.waveforms) cols.erase(std::remove(cols.begin(), cols.end(), "waveform"), cols.end());
  std::unique_ptr<TableStream> table;
  if (o.asJson) {
    std::cout << "{\n  \"file\": " << dumpJson(json(o.path)) << ",\n  \"stream\": " << dumpJson(streamJson(s, index))
              << ",\n  \"type\": " << dumpJson(json(type)) << ",\n  \"events\": [";
  } else {
    table.reset(new TableStream(cols));
  }
  long long count = 0;
  while (ev && (o.limit < 0 || count < o.limit)) {
    // Offsets from the start in unsigned arithmetic; records before the start count as
    // lying before any --from.
    const std::uint64_t t = ev->GetRawTimeStamp();
    const bool beforeStart = t < start;
    const std::uint64_t offset = beforeStart ? 0 : t - start;
    if (haveTo && !beforeStart && offset >= to) break;
    // The first chunk found may hold records before --from; they are skipped.
    if (o.from.empty() || (!beforeStart && offset >= from)) {
      json row = eventRow(type, *ev, start, o.waveforms, s);
      if (o.asJson) {
        std::cout << (count ? ",\n    " : "\n    ") << dumpJson(row);
      } else {
        if (type == "params") row["channels"] = paramText(row["channels"]);
        table->row(row);
      }
      ++count;
    }
    if (!ev->Next()) break;
  }
  if (o.asJson) std::cout << (count ? "\n  ],\n" : "],\n") << "  \"count\": " << count << "\n}\n";
}

}  // namespace

void addEventsCommand(CLI::App& app) {
  auto o = std::make_shared<EventsOptions>();
  auto* cmd = app.add_subcommand("events", "The records of an event stream, one row per event");
  cmd->add_option("FILE", o->path, "Data file")->required();
  cmd->add_option("--stream,-s", o->stream, "Stream: index, buffer id or name")->required();
  cmd->add_option("--from", o->from, "First time, from the recording start (1.5, 1500ms, 250us)");
  cmd->add_option("--to", o->to, "End time (exclusive), from the recording start");
  cmd->add_option("--limit,-n", o->limit, "At most this many events");
  cmd->add_flag("--waveforms", o->waveforms, "Include the samples of spikes and averages");
  cmd->add_flag("--json", o->asJson, "Print one JSON document");
  cmd->callback([o] { runEvents(*o); });
}

}  // namespace zevatool
