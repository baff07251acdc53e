// Events of a stream as numpy structured arrays: the library's event cursor walks the
// records (with the GIL released) and the decoded values are gathered into columns.
#include <cmath>
#include <cstring>
#include <memory>
#include <limits>
#include <optional>
#include <vector>

#include "binding.h"
#include "stream/FrameReader.h"
#include "stream/StreamKind.h"
#include "stream/ZEVAEvent.h"
#include "stream/ZEVAEvtAverage.h"
#include "stream/ZEVAEvtBurstParameter.h"
#include "stream/ZEVAEvtParam.h"
#include "stream/ZEVAEvtSpike.h"
#include "stream/ZEVAEvtSpikeParameter.h"
#include "stream/ZEVAEvtTrigger.h"
#include "stream/ZEVAInfoParam.h"
#include "stream/ZEVATimeStamp.h"

namespace zevapy {
namespace {

// What becomes of the sample runs of spike and average records.
enum class Waveforms { Matrix, Ragged, None };

// Columns of an event table, one vector per field.
struct Columns {
  Waveforms waveforms = Waveforms::Matrix;
  std::vector<std::uint64_t> time;
  // trigger
  std::vector<std::int16_t> ad;
  std::vector<std::uint32_t> manual, trial, stimulus;
  // spike, average, parameter records
  std::vector<std::int16_t> channel, hwid, unit;
  std::vector<std::int32_t> preEvent;
  std::vector<std::uint16_t> timeWindows;
  std::vector<std::int64_t> count;
  std::vector<std::int16_t> samples;  // every record's samples, one after another
  std::size_t maxCount = 0;
  std::vector<std::uint64_t> burstTime;
  std::vector<float> p0, p1, p2;
  // analyzer results: channels x values per record
  std::size_t paramChannels = 0, paramValues = 0;
  std::vector<float> values;
};

// The analyzer's parameters by name and the choice whose position gives their value.
const std::pair<const char*, int> kAnalyzerNames[] = {{"min", 0},    {"max", 1},   {"tmin", 2},      {"tmax", 3},
                                                      {"height", 4}, {"width", 5}, {"amplitude", 6}, {"area", 7},
                                                      {"number", 8}, {"rate", 9},  {"slope", 10}};

enum class Kind { Trigger, Spike, Average, SpikeParameter, BurstParameter, Analyzer };

// The record kind of a data type, by the library's table of stream kinds; none for the raw
// kinds and for data types the library does not know.
std::optional<Kind> kindOf(const std::string& type) {
  const zeva::StreamKind* k = zeva::streamKind(type.c_str());
  if (!k) return std::nullopt;
  switch (k->eventClass) {
    case zeva::EventClass::Trigger: return Kind::Trigger;
    case zeva::EventClass::Spike: return Kind::Spike;
    case zeva::EventClass::Average: return Kind::Average;
    case zeva::EventClass::SpikeParameter: return Kind::SpikeParameter;
    case zeva::EventClass::BurstParameter: return Kind::BurstParameter;
    case zeva::EventClass::Param: return Kind::Analyzer;
    case zeva::EventClass::Raw: break;
  }
  return std::nullopt;
}

void collect(Kind kind, CZEVAEvent* e, long headerVersion, Columns& c) {
  c.time.push_back(e->GetRawTimeStamp());
  switch (kind) {
    case Kind::Trigger: {
      auto* t = static_cast<CZEVAEvtTrigger*>(e);
      c.ad.push_back(t->GetADData());
      c.manual.push_back(t->GetManualTriggerCount());
      c.trial.push_back(t->GetTrialNumber());
      c.stimulus.push_back(t->GetStimulusNumber());
      break;
    }
    case Kind::Spike: {
      auto* s = static_cast<CZEVAEvtSpike*>(e);
      c.channel.push_back(s->GetChannel());
      c.preEvent.push_back(static_cast<std::int32_t>(s->GetPreEvent()));
      c.unit.push_back(s->GetUnitID());
      c.hwid.push_back(s->GetHWID());
      long n = std::max(s->GetCount(), 0L);
      c.count.push_back(n);
      if (c.waveforms == Waveforms::None) break;
      std::size_t at = c.samples.size();
      c.samples.resize(at + static_cast<std::size_t>(n));
      if (n > 0) s->GetADDataArray(c.samples.data() + at);
      c.maxCount = std::max(c.maxCount, static_cast<std::size_t>(n));
      break;
    }
    case Kind::Average: {
      auto* a = static_cast<CZEVAEvtAverage*>(e);
      c.channel.push_back(a->GetChannel());
      c.hwid.push_back(a->GetHWID());
      c.timeWindows.push_back(a->GetTimeWindowCount());
      std::size_t n = a->GetCount();
      c.count.push_back(static_cast<std::int64_t>(n));
      if (c.waveforms == Waveforms::None) break;
      std::size_t at = c.samples.size();
      c.samples.resize(at + n);
      if (n > 0) a->GetADDataArray(c.samples.data() + at);
      c.maxCount = std::max(c.maxCount, n);
      break;
    }
    case Kind::SpikeParameter: {
      auto* p = static_cast<CZEVAEvtSpikeParameter*>(e);
      c.channel.push_back(p->GetChannel());
      c.hwid.push_back(p->GetHWID());
      c.unit.push_back(p->GetUnitId());
      c.p0.push_back(p->Parameter(0));
      c.p1.push_back(p->Parameter(1));
      // Records of header version 1 and older store no time stamp parameter.
      c.p2.push_back(headerVersion >= 2 ? p->Parameter(2) : std::numeric_limits<float>::quiet_NaN());
      break;
    }
    case Kind::BurstParameter: {
      auto* b = static_cast<CZEVAEvtBurstParameter*>(e);
      c.channel.push_back(b->GetChannel());
      c.hwid.push_back(b->GetHWID());
      c.unit.push_back(b->GetUnitId());
      c.burstTime.push_back(b->GetTimestampOfBurst());
      c.p0.push_back(b->Parameter(0));
      c.p1.push_back(b->Parameter(1));
      c.p2.push_back(b->Parameter(2));
      break;
    }
    case Kind::Analyzer: {
      auto* a = static_cast<CZEVAEvtParam*>(e);
      std::vector<float> v;
      for (std::size_t ch = 0; ch < c.paramChannels; ++ch) {
        v.assign(c.paramValues, std::numeric_limits<float>::quiet_NaN());
        a->GetCArray(static_cast<int>(ch), &v);
        c.values.insert(c.values.end(), v.begin(), v.begin() + static_cast<std::ptrdiff_t>(c.paramValues));
      }
      break;
    }
  }
}

// Builds a structured array from (name, numpy format) fields and fills it column by column.
class Table {
 public:
  void field(const char* name, const std::string& format, py::array column) {
    m_names.append(name);
    m_formats.append(format);
    m_columns.emplace_back(name, std::move(column));
  }
  py::array build(std::size_t rows) {
    py::dict fields;
    fields["names"] = m_names;
    fields["formats"] = m_formats;
    py::module_ np = py::module_::import("numpy");
    py::array out = np.attr("zeros")(rows, np.attr("dtype")(fields));
    for (auto& [name, column] : m_columns)
      if (rows > 0) out[py::str(name)] = column;
    return out;
  }

 private:
  py::list m_names, m_formats;
  std::vector<std::pair<std::string, py::array>> m_columns;
};

template <class T>
py::array column(const std::vector<T>& v) {
  return py::array_t<T>(static_cast<py::ssize_t>(v.size()), v.data());
}

// Whether padding every record's samples to the longest record's length stays within
// reason: records of one stream share their length, and one damaged record claiming a far
// longer run must not blow a padded matrix up beyond any relation to the samples read.
bool matrixFits(const Columns& c) {
  std::size_t rows = c.count.size(), width = c.maxCount;
  return rows == 0 || width <= std::max<std::size_t>(16 * c.samples.size(), std::size_t(1) << 24) / rows;
}

// Samples of every record in rows of the longest record's length, zero-padded.
py::array sampleMatrix(const Columns& c) {
  std::size_t rows = c.count.size(), width = c.maxCount;
  py::array_t<std::int16_t> m({static_cast<py::ssize_t>(rows), static_cast<py::ssize_t>(width)});
  std::int16_t* p = m.mutable_data();
  std::fill(p, p + rows * width, std::int16_t(0));
  std::size_t at = 0;
  for (std::size_t r = 0; r < rows; ++r) {
    std::size_t n = static_cast<std::size_t>(c.count[r]);
    std::copy(c.samples.begin() + static_cast<std::ptrdiff_t>(at),
              c.samples.begin() + static_cast<std::ptrdiff_t>(at + n), p + r * width);
    at += n;
  }
  return std::move(m);
}

// Samples of every record as an object column: one int16 array of the record's own length
// per row.
py::array sampleRuns(const Columns& c) {
  std::size_t rows = c.count.size();
  py::array out(py::dtype("O"), std::vector<py::ssize_t>{static_cast<py::ssize_t>(rows)});
  auto** cells = static_cast<PyObject**>(out.mutable_data());
  std::size_t at = 0;
  for (std::size_t r = 0; r < rows; ++r) {
    std::size_t n = static_cast<std::size_t>(c.count[r]);
    py::array_t<std::int16_t> run(static_cast<py::ssize_t>(n), c.samples.data() + at);
    at += n;
    Py_XDECREF(cells[r]);
    cells[r] = run.release().ptr();
  }
  return out;
}

// The sample column of spike and average records in the form asked for: a zero-padded
// matrix while padding stays within reason, else (or when asked) one run per record.
void sampleField(Table& t, const char* name, const Columns& c) {
  if (c.waveforms == Waveforms::None) return;
  if (c.waveforms == Waveforms::Matrix && matrixFits(c))
    t.field(name, "(" + std::to_string(c.maxCount) + ",)<i2", sampleMatrix(c));
  else t.field(name, "O", sampleRuns(c));
}

// Whole sample periods in dt nanoseconds (dt may be negative: records before the recording
// start), by the frame reader's period.
std::int64_t samplesIn(std::int64_t msps, std::int64_t dt) {
  const std::uint64_t magnitude = dt < 0 ? 0 - static_cast<std::uint64_t>(dt) : static_cast<std::uint64_t>(dt);
  const std::uint64_t n = zeva::FrameReader::framesIn(static_cast<std::uint64_t>(msps), magnitude);
  if (dt >= 0) return static_cast<std::int64_t>(n);
  // Before the start: the period that holds the time, counted down from -1.
  const bool whole = zeva::FrameReader::durationOf(static_cast<std::uint64_t>(msps), n) == magnitude;
  return -static_cast<std::int64_t>(n) - (whole ? 0 : 1);
}

// Times from the recording start: signed nanoseconds, float64 seconds and, for streams with
// a sample rate, whole sample periods.
void timeFields(Table& t, const Columns& c, std::uint64_t start, std::int64_t msps) {
  std::size_t rows = c.time.size();
  py::array_t<std::int64_t> ns(static_cast<py::ssize_t>(rows));
  py::array_t<double> seconds(static_cast<py::ssize_t>(rows));
  std::int64_t* n = ns.mutable_data();
  double* sec = seconds.mutable_data();
  for (std::size_t i = 0; i < rows; ++i) {
    // The difference of two unsigned stamps read as signed: records may precede the start.
    n[i] = static_cast<std::int64_t>(c.time[i] - start);
    sec[i] = static_cast<double>(n[i]) / 1e9;
  }
  t.field("time_ns", "<i8", ns);
  t.field("time_s", "<f8", seconds);
  if (msps <= 0) return;
  py::array_t<std::int64_t> samples(static_cast<py::ssize_t>(rows));
  std::int64_t* k = samples.mutable_data();
  for (std::size_t i = 0; i < rows; ++i) k[i] = samplesIn(msps, n[i]);
  t.field("sample", "<i8", samples);
}

py::array toArray(Kind kind, const Columns& c, const std::vector<int>& positions, std::uint64_t start,
                  std::int64_t msps) {
  Table t;
  std::size_t rows = c.time.size();
  t.field("time", "<u8", column(c.time));
  timeFields(t, c, start, msps);
  switch (kind) {
    case Kind::Trigger:
      t.field("ad", "<i2", column(c.ad));
      t.field("manual_trigger_count", "<u4", column(c.manual));
      t.field("trial", "<u4", column(c.trial));
      t.field("stimulus", "<u4", column(c.stimulus));
      break;
    case Kind::Spike:
      t.field("channel", "<i2", column(c.channel));
      t.field("unit", "<i2", column(c.unit));
      t.field("hwid", "<i2", column(c.hwid));
      t.field("pre_event", "<i4", column(c.preEvent));
      t.field("count", "<i8", column(c.count));
      sampleField(t, "waveform", c);
      break;
    case Kind::Average:
      t.field("channel", "<i2", column(c.channel));
      t.field("hwid", "<i2", column(c.hwid));
      t.field("time_windows", "<u2", column(c.timeWindows));
      t.field("count", "<i8", column(c.count));
      sampleField(t, "samples", c);
      break;
    case Kind::SpikeParameter:
      t.field("channel", "<i2", column(c.channel));
      t.field("hwid", "<i2", column(c.hwid));
      t.field("unit", "<i2", column(c.unit));
      t.field("isi", "<f4", column(c.p0));
      t.field("rate", "<f4", column(c.p1));
      t.field("timestamp", "<f4", column(c.p2));
      break;
    case Kind::BurstParameter:
      t.field("channel", "<i2", column(c.channel));
      t.field("hwid", "<i2", column(c.hwid));
      t.field("unit", "<i2", column(c.unit));
      t.field("burst_time", "<u8", column(c.burstTime));
      t.field("marker", "<f4", column(c.p0));
      t.field("spike_frequency", "<f4", column(c.p1));
      t.field("spike_number", "<f4", column(c.p2));
      break;
    case Kind::Analyzer: {
      const py::ssize_t rows_ = static_cast<py::ssize_t>(rows);
      const py::ssize_t nc = static_cast<py::ssize_t>(c.paramChannels);
      const py::ssize_t nv = static_cast<py::ssize_t>(c.paramValues);
      py::array_t<float> values({rows_, nc, nv});
      if (!c.values.empty()) std::memcpy(values.mutable_data(), c.values.data(), c.values.size() * sizeof(float));
      const std::string shape = "(" + std::to_string(nc) + "," + std::to_string(nv) + ")<f4";
      t.field("values", shape, values);
      // Each computed parameter also by name: one value per channel.
      for (const auto& [name, choice] : kAnalyzerNames) {
        int pos = positions[static_cast<std::size_t>(choice)];
        if (pos < 0 || pos >= nv) continue;
        py::array column = values[py::make_tuple(py::ellipsis(), pos)];
        t.field(name, "(" + std::to_string(nc) + ",)<f4", column);
      }
      break;
    }
  }
  return t.build(rows);
}

// The records of a stream with start <= time < stop (either bound optional), in file order.
py::array events(Handle& h, long index, std::optional<std::uint64_t> start, std::optional<std::uint64_t> stop,
                 const std::string& waveforms) {
  Columns c;
  if (waveforms == "ragged") c.waveforms = Waveforms::Ragged;
  else if (waveforms == "none") c.waveforms = Waveforms::None;
  else if (waveforms != "matrix") throw py::value_error("waveforms is one of 'matrix', 'ragged' and 'none'");
  Kind kind;
  std::uint64_t t0 = 0;
  std::int64_t msps = 0;
  std::vector<int> positions(AN_NCHOICES, -1);
  int err = 0;
  {
    Locked lock(h);
    CZEVAStream& s = streamAt(h, index);
    std::string type = s.GetDataType() ? s.GetDataType() : "";
    if (s.HasRawData()) throw py::type_error("a raw-data stream has samples, not events: use read()");
    std::optional<Kind> k = kindOf(type);
    if (!k) throw py::type_error("no event records for data type '" + type + "'");
    kind = *k;
    long version = s.GetHeaderVersion();
    msps = s.GetMilliSamplesPerSecond();
    if (kind == Kind::Analyzer) {
      // The analyzer settings say which parameters a record holds and where.
      std::unique_ptr<CZEVAInfoParam> info(static_cast<CZEVAInfoParam*>(s.GetInfo()));
      if (info) {
        for (int i = 0; i < AN_NCHOICES; ++i) positions[static_cast<std::size_t>(i)] = info->m_arrPos[i];
        for (int i = 0; i < AN_NCHOICES; ++i)
          if (info->m_arrPos[i] >= 0) ++c.paramValues;
      }
      c.paramChannels = static_cast<std::size_t>(std::max(s.GetChannelCount(), 0L));
    }
    py::gil_scoped_release nogil;
    CZEVAEvent* e = nullptr;
    if (start) {
      CZEVATimeStamp t;
      t.SetStart(h.file.GetStartTime()->GetTimeStamp());
      t.SetTimeStamp(*start);
      e = s.GetEventNextTo(&t);
    } else {
      e = s.GetFirstEvent();
    }
    while (e) {
      std::uint64_t t = e->GetRawTimeStamp();
      // Past the end of the stream the cursor stays on its last record, before `start`.
      if (start && t < *start) break;
      if (stop && t >= *stop) break;
      collect(kind, e, version, c);
      if (!e->Next()) break;
    }
    delete e;
    // After the walk: an old file's start time is repaired by its first chunk read.
    t0 = h.file.GetStartTime()->GetTimeStamp();
    err = takeIOError(h);
  }
  raiseIOError(err, h.path);
  return toArray(kind, c, positions, t0, msps);
}

}  // namespace

void bindEvents(py::module_& m) {
  py::class_<Handle, HandlePtr> file = py::reinterpret_borrow<py::class_<Handle, HandlePtr>>(m.attr("File"));
  file.def("events", &events, py::arg("stream"), py::arg("start") = py::none(), py::arg("stop") = py::none(),
           py::arg("waveforms") = "matrix");
}

}  // namespace zevapy
