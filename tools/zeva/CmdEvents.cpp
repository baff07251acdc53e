// zeva events: the records of a trigger, spike, average, analyzer, spike- or burst-parameter
// stream, one row per event.
#include <algorithm>
#include <cstring>
#include <cmath>
#include <iostream>
#include <limits>

#include "Commands.h"
#include "DataFile.h"
#include "Describe.h"
#include "Errors.h"
#include "Output.h"
#include "Times.h"
#include "RangeNotes.h"
#include "TextOut.h"
#include "stream/StreamKind.h"

namespace zevatool {

namespace {

// JSON has no notation for NaN or infinity, so both are written as null.
json num(double v) { return std::isfinite(v) ? json(v) : json(nullptr); }

// The times stay as text until runEvents parses them, since an empty string means the option was
// not given, which differs from a time of 0. A limit of -1 means no limit.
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
json eventRow(zeva::EventClass kind, CZEVAEvent& ev, std::uint64_t start, bool waveforms, CZEVAStream& s) {
  const std::uint64_t t = ev.GetRawTimeStamp();
  json row{{"time_s", secondsFrom(start, t)}, {"time_ns", nanosecondsFrom(start, t)}};
  if (kind == zeva::EventClass::Trigger) {
    auto* ep = dynamic_cast<CZEVAEvtTrigger*>(&ev);
    // An event of another class than the stream's kind keeps a row with its times alone; the table
    // then shows empty cells for the other columns.
    if (!ep) return row;
    auto& e = *ep;
    row["ad_value"] = e.GetADData();
    row["manual_count"] = e.GetManualTriggerCount();
    row["trial"] = e.GetTrialNumber();
    row["stimulus"] = e.GetStimulusNumber();
  } else if (kind == zeva::EventClass::Average) {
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
  } else if (kind == zeva::EventClass::Param) {
    auto* ep = dynamic_cast<CZEVAEvtParam*>(&ev);
    if (!ep) return row;
    auto& e = *ep;
    json channels = json::array();
    for (long c = 0; c < channelSlots(s); ++c) {
      const auto ch = static_cast<short>(c);
      json vals{{"slot", c}};
      const std::pair<const char*, float> values[] = {{"min", e.GetMin(ch)},
                                                      {"max", e.GetMax(ch)},
                                                      {"tmin", e.GetTmin(ch)},
                                                      {"tmax", e.GetTmax(ch)},
                                                      {"height", e.GetHeight(ch)},
                                                      {"width", e.GetWidth(ch)},
                                                      {"amplitude", e.GetAmplitude(ch)},
                                                      {"area", e.GetArea(ch)},
                                                      {"number", e.GetNumber(ch)},
                                                      {"rate", e.GetRate(ch)},
                                                      {"slope", e.GetSlope(ch)}};
      // NaN marks a value as absent here and its key is left out, while an infinite value keeps
      // its key and becomes null.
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
  } else if (kind == zeva::EventClass::SpikeParameter) {
    auto* ep = dynamic_cast<CZEVAEvtSpikeParameter*>(&ev);
    if (!ep) return row;
    auto& e = *ep;
    row["channel"] = e.GetChannel();
    row["hwid"] = e.GetHWID();
    row["unit_id"] = e.GetUnitId();
    // The position in the record decides the meaning: 0, 1 and 2 go to fixed keys, and these keys
    // must stay equal to the names in columnsFor.
    row["isi"] = num(e.Parameter(0));
    row["rate"] = num(e.Parameter(1));
    row["timestamp"] = num(e.Parameter(2));
  } else if (kind == zeva::EventClass::BurstParameter) {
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

// These names are both the table's headings and the keys runEvents looks up in the row, so a name
// that eventRow does not set gives an empty column. For spikes the order must also match the cells
// written by SpikeRows::table, which does no look-up.
std::vector<std::string> columnsFor(zeva::EventClass kind) {
  using K = zeva::EventClass;
  if (kind == K::Trigger) return {"time_s", "ad_value", "manual_count", "trial", "stimulus"};
  if (kind == K::Spike) return {"time_s", "channel", "hwid", "name", "unit_id", "pre_event_us", "samples", "waveform"};
  if (kind == K::Average) return {"time_s", "channel", "hwid", "time_windows", "samples", "waveform"};
  if (kind == K::SpikeParameter) return {"time_s", "channel", "hwid", "unit_id", "isi", "rate", "timestamp"};
  if (kind == K::BurstParameter)
    return {"time_s", "channel", "hwid", "unit_id", "burst_time_s", "marker", "spike_frequency", "spike_number"};
  return {"time_s", "channels"};
}

// Text of the per-channel values of an analyzer event: "slot: name=value ...; ...".
std::string paramText(const json& channels) {
  std::string out;
  for (const json& c : channels) {
    if (!out.empty()) out += "; ";
    out += cellText(c["slot"]) + ":";
    // The slot already leads the group and the values array is left to the JSON output, so two
    // slots with only a rate give "0: rate=2.5; 1: rate=4.5".
    for (auto it = c.begin(); it != c.end(); ++it)
      if (it.key() != "slot" && it.key() != "values") out += " " + it.key() + "=" + cellText(it.value());
  }
  return out;
}

// Spike rows, formatted straight into the output: the hot path of a stream with millions of
// spikes. The columns and values are those of the other kinds' rows.
class SpikeRows {
 public:
  // Each channel name is converted once, plain for the table and quoted for JSON, so that a row
  // only copies it. Both lists are indexed by slot.
  SpikeRows(CZEVAStream& s, std::uint64_t start, bool waveforms) : m_start(start), m_waveforms(waveforms) {
    for (long c = 0; c < channelSlots(s); ++c) {
      const std::string name = utf8(channelName(s.GetChannel(static_cast<short>(c))));
      m_names.push_back(name);
      std::string quoted;
      appendJsonString(quoted, name);
      m_jsonNames.push_back(quoted);
    }
  }
  void table(TextOut& out, TableText& t, CZEVAEvtSpike& e) {
    const std::string& name = nameOf(m_names, e.GetChannel());
    // A negative count is taken as no samples, which keeps the size computed below from wrapping
    // to a huge unsigned number.
    const long n = m_waveforms ? std::max(e.GetCount(), 0L) : 0;
    // The put functions receive no end of the buffer, so this request must cover the whole row.
    // Eight bytes a sample hold a value such as -32768 with its comma, seven characters. A new
    // column needs its width added here.
    char* const row = out.room(t.padding() + 200 + name.size() + 8 * static_cast<std::size_t>(n));
    char* p = t.start(row);
    p = t.pad(row, putSeconds(row, nanosecondsFrom(m_start, e.GetRawTimeStamp())));
    char* c = p;
    p = t.pad(c, putInt(c, e.GetChannel()));
    // The first argument marks where the cell begins and the second writes it and returns its end.
    // Both read p, which changes only after the call, so the order in which they are evaluated
    // does not matter.
    p = t.pad(c = p, putInt(p, e.GetHWID()));
    p = t.pad(c = p, putText(p, name));
    p = t.pad(c = p, putInt(p, e.GetUnitID()));
    p = t.pad(c = p, putInt(p, e.GetPreEvent()));
    p = t.pad(c = p, putInt(p, e.GetCount()));
    if (m_waveforms) p = t.pad(c = p, waveform(p, e, n));
    out.done(TableText::finish(row, p));
  }
  void json(TextOut& out, CZEVAEvtSpike& e) {
    const std::string& name = nameOf(m_jsonNames, e.GetChannel());
    const long n = m_waveforms ? std::max(e.GetCount(), 0L) : 0;
    // The 300 bytes stand for the fixed keys and the numbers; a key added below has to fit in them
    // or raise the figure.
    char* p = out.room(300 + name.size() + 8 * static_cast<std::size_t>(n));
    const std::uint64_t t = e.GetRawTimeStamp();
    p = put(p, "{\"time_s\":");
    // The exact decimal of the nanoseconds reads back as the same double as their quotient.
    char* const secs = p;
    p = putSeconds(p, nanosecondsFrom(m_start, t));
    // A whole number of seconds comes without a point, so 2 is completed to 2.0 and time_s keeps
    // the form of a floating-point number on each row.
    if (std::find(secs, p, '.') == p) p = put(p, ".0");
    p = putInt(put(p, ",\"time_ns\":"), nanosecondsFrom(m_start, t));
    p = putInt(put(p, ",\"channel\":"), e.GetChannel());
    p = putInt(put(p, ",\"hwid\":"), e.GetHWID());
    // The stored names carry their quotes, so an empty string here means that the channel has no
    // slot, and the quotes must be supplied to keep the JSON valid.
    p = putText(put(p, ",\"name\":"), name.empty() ? std::string("\"\"") : name);
    p = putInt(put(p, ",\"unit_id\":"), e.GetUnitID());
    p = putInt(put(p, ",\"pre_event_us\":"), e.GetPreEvent());
    p = putInt(put(p, ",\"samples\":"), e.GetCount());
    if (m_waveforms) p = waveform(put(p, ",\"waveform\":"), e, n);
    *p++ = '}';
    out.done(p);
  }

 private:
  template <std::size_t N>
  static char* put(char* p, const char (&s)[N]) {
    // N counts the literal's terminating zero, which is not copied: ,"hwid": has N = 9 and adds 8
    // characters.
    std::memcpy(p, s, N - 1);
    return p + N - 1;
  }
  static const std::string& nameOf(const std::vector<std::string>& names, long ch) {
    // Static, because a reference to it is returned and must outlive the call.
    static const std::string none;
    return ch >= 0 && ch < static_cast<long>(names.size()) ? names[static_cast<std::size_t>(ch)] : none;
  }
  static char* waveform(char* p, CZEVAEvtSpike& e, long n) {
    *p++ = '[';
    // The caller must pass the same n that it used to size the buffer.
    for (long i = 0; i < n; ++i) {
      if (i) *p++ = ',';
      p = putInt(p, e.GetADData(static_cast<int>(i)));
    }
    *p++ = ']';
    return p;
  }
  std::uint64_t m_start;
  bool m_waveforms;
  std::vector<std::string> m_names, m_jsonNames;
};

void runEvents(const EventsOptions& o) {
  OpenRecording rec(o.path);
  CZEVAStreamFile& f = rec.file();
  const long index = findStream(f, o.stream);
  CZEVAStream& s = *f.GetStream(index);
  const std::string type = text(s.GetDataType());
  const zeva::StreamKind* sk = zeva::streamKind(s.GetDataType());
  // Checked before any output, so that a refused stream leaves stdout empty.
  if (!sk || sk->raw)
    usageError(
        "stream " + std::to_string(index) + " holds " + (type.empty() ? "no events" : "\"" + type + "\" data") +
        "; events come from trigger, spikes, average, params, spkparam and bstparam streams (use export for raw data)");
  const zeva::EventClass kind = sk->eventClass;
  if (o.waveforms && kind != zeva::EventClass::Spike && kind != zeva::EventClass::Average)
    usageError("--waveforms needs a spikes or average stream");

  const std::uint64_t start = rec.start();
  const std::uint64_t from = o.from.empty() ? 0 : parseDuration(o.from, "--from");
  const bool haveTo = !o.to.empty();
  const std::uint64_t to = haveTo ? parseDuration(o.to, "--to") : 0;
  // Equal times are accepted and give an empty range, as --to is exclusive.
  if (haveTo && to < from) usageError("--to lies before --from");
  if (o.limit < -1) usageError("--limit must not be negative");
  // Without a stop time the recording counts as having length 0; the test on the next line also
  // keeps a stop before the start from wrapping in the unsigned subtraction.
  const std::uint64_t stop = f.GetStopTime() ? f.GetStopTime()->GetTimeStamp() : start;
  const std::uint64_t end = stop > start ? stop - start : 0;
  noteRangePastEnd(o.from.empty() ? 0 : from, o.from.empty() ? "" : "--from " + o.from, haveTo ? to : 0,
                   haveTo ? "--to " + o.to : "", end, "recording");

  CZEVATimeStamp fromStamp = stampAt(start, from);
  // One event object serves the whole loop: Next() moves it to the following record. It is null
  // when there is nothing to read, and the loop is then skipped.
  std::unique_ptr<CZEVAEvent> ev(o.from.empty() ? s.GetFirstEvent() : s.GetEventNextTo(&fromStamp));
  // Rows go out as they are read, so that a long stream needs no memory for them.
  std::vector<std::string> cols = columnsFor(kind);
  // The spike writer leaves out its waveform cell under the same condition, so headings and cells
  // stay aligned.
  if (!o.waveforms) cols.erase(std::remove(cols.begin(), cols.end(), "waveform"), cols.end());
  TableText table(cols);
  TextOut out(stdout);
  // From here on the name text means this buffer and hides the function used above for the data
  // type.
  std::string text;
  if (o.asJson) {
    // The document is put together by hand, because building it as one json value would hold all
    // the events in memory. The bracket opened here is closed after the loop.
    out.append("{\n  \"file\": " + dumpJson(json(o.path)) + ",\n  \"stream\": " + dumpJson(streamJson(s, index)) +
               ",\n  \"type\": " + dumpJson(json(type)) + ",\n  \"events\": [");
  } else {
    table.header(text);
    out.append(text);
  }
  // One cast is enough, as ev keeps the same object to the end. For other kinds the pointer is
  // null, which sends each record through eventRow.
  CZEVAEvtSpike* spike = kind == zeva::EventClass::Spike ? dynamic_cast<CZEVAEvtSpike*>(ev.get()) : nullptr;
  SpikeRows spikes(s, start, o.waveforms);
  long long count = 0;
  while (ev && (o.limit < 0 || count < o.limit)) {
    // Offsets from the start in unsigned arithmetic; records before the start count as
    // lying before any --from.
    const std::uint64_t t = ev->GetRawTimeStamp();
    const bool beforeStart = t < start;
    const std::uint64_t offset = beforeStart ? 0 : t - start;
    // Stopping at the first record at or after --to relies on the records being in time order.
    // With --to 2, a record exactly 2 s after the start is not printed.
    if (haveTo && !beforeStart && offset >= to) break;
    // The first chunk found may hold records before --from; they are skipped.
    if (o.from.empty() || (!beforeStart && offset >= from)) {
      // The numbers are the lengths of the two literals, 6 with the comma and 5 without, and must
      // change with them.
      if (o.asJson) out.append(count ? ",\n    " : "\n    ", count ? 6 : 5);
      if (spike) {
        if (o.asJson) spikes.json(out, *spike);
        else spikes.table(out, table, *spike);
      } else {
        json row = eventRow(kind, *ev, start, o.waveforms, s);
        text.clear();
        if (o.asJson) {
          text = dumpJson(row);
        } else {
          // The table needs one cell, so the nested values are flattened to text in place; the
          // JSON branch above keeps them as an array.
          if (kind == zeva::EventClass::Param) row["channels"] = paramText(row["channels"]);
          table.begin(text);
          for (const std::string& c : cols) {
            const auto it = row.find(c);
            if (c == "time_s") {  // exactly, from the nanoseconds
              char buf[32];
              table.cell(text, buf,
                         static_cast<std::size_t>(putSeconds(buf, row["time_ns"].get<std::int64_t>()) - buf));
            } else {
              table.cell(text, it == row.end() ? std::string() : cellText(*it));
            }
          }
          table.end(text);
        }
        out.append(text);
      }
      out.rowDone();
      // Only printed events count, so records skipped before --from do not use up --limit.
      ++count;
    }
    if (!ev->Next()) break;
  }
  if (o.asJson) {
    // With no events the bracket closes at once and gives []; otherwise it goes on a line of its
    // own after the last row.
    text = count ? "\n  ],\n" : "],\n";
    text += "  \"count\": ";
    appendInt(text, count);
    text += "\n}\n";
    out.append(text);
  }
  out.flush();
  if (count == 0) noteEmpty("events", o.from.empty() ? "" : "--from " + o.from, haveTo ? "--to " + o.to : "");
}

}  // namespace

void addEventsCommand(CLI::App& app) {
  // Shared with the callback, which runs after this function has returned; the options bound below
  // write into the same object.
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
