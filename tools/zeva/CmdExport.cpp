// zeva export: the samples of a raw-data stream over a time range or a whole sweep, as CSV,
// .npy (frames x channels) or raw little-endian values, frame-interleaved.
//
// The range is read chunk by chunk with the library's raw-data reader (one GetRawData call
// per chunk piece, in time order, which gives the same values as one call over the whole
// range), so that an export of any length needs the memory of one chunk only.
#include <algorithm>
#include <cinttypes>
#include <cstring>

#include "AtomicOutput.h"
#include "Commands.h"
#include "DataFile.h"
#include "Describe.h"
#include "Errors.h"
#include "Progress.h"
#include "Times.h"

namespace zevatool {

namespace {

struct ExportOptions {
  std::string path;
  std::string stream;
  std::string from;
  std::string to;
  long sweep = -1;
  std::string channels;
  bool physical = false;
  std::string format;
  std::string out;
  std::string indexDir;
};

// A part of the range inside one chunk.
struct Piece {
  std::uint64_t chunkFrom;
  std::uint64_t from;
  std::uint64_t to;
  std::uint64_t payloadValues;
};

// The chunks of the stream that overlap [from, to), clipped to it.
std::vector<Piece> piecesOf(CZEVAStream& s, std::uint64_t from, std::uint64_t to) {
  std::vector<Piece> pieces;
  CZEVAChunk* c = s.GetFirstChunk();
  while (c) {
    const std::uint64_t cf = c->GetTimeStampFrom()->GetTimeStamp();
    const std::uint64_t ct = c->GetTimeStampTo()->GetTimeStamp();
    const std::uint64_t lo = std::max(from, cf), hi = std::min(to, ct);
    if (lo < hi) pieces.push_back({cf, lo, hi, c->GetSize() / 2});
    if (cf >= to) break;  // chunks of a stream follow each other in time
    CZEVAChunk* n = s.GetNextChunk(c);
    if (!n) break;
    c = n;
  }
  delete c;
  return pieces;
}

// Output formats.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual void begin() {}
  // One frame: the time of the frame (ns from the start) and the selected values.
  virtual void frame(std::int64_t timeNs, const std::int16_t* raw, const double* phys) = 0;
  virtual void finish() {}
};

class RawSink : public Sink {
 public:
  RawSink(FILE* f, std::size_t channels, bool physical) : m_f(f), m_n(channels), m_physical(physical) {}
  void frame(std::int64_t, const std::int16_t* raw, const double* phys) override {
    m_buf.clear();
    for (std::size_t i = 0; i < m_n; ++i) {
      if (m_physical) {
        std::uint64_t bits;
        std::memcpy(&bits, &phys[i], 8);
        for (int b = 0; b < 8; ++b) m_buf.push_back(static_cast<unsigned char>(bits >> (8 * b)));
      } else {
        const auto u = static_cast<std::uint16_t>(raw[i]);
        m_buf.push_back(static_cast<unsigned char>(u & 0xFF));
        m_buf.push_back(static_cast<unsigned char>(u >> 8));
      }
    }
    if (!m_buf.empty() && std::fwrite(m_buf.data(), 1, m_buf.size(), m_f) != m_buf.size())
      fileError("write failed");
    ++m_frames;
  }
  std::uint64_t frames() const { return m_frames; }

 protected:
  FILE* m_f;
  std::size_t m_n;
  bool m_physical;
  std::vector<unsigned char> m_buf;
  std::uint64_t m_frames = 0;
};

// .npy version 1.0: a fixed 128-byte header, rewritten with the frame count at the end.
class NpySink : public RawSink {
 public:
  using RawSink::RawSink;
  void begin() override { header(0); }
  void finish() override {
    if (std::fseek(m_f, 0, SEEK_SET) != 0) fileError("write failed");
    header(m_frames);
  }

 private:
  void header(std::uint64_t frames) {
    char dict[118];
    std::string d = std::string("{'descr': '") + (m_physical ? "<f8" : "<i2") +
                    "', 'fortran_order': False, 'shape': (" + std::to_string(frames) + ", " + std::to_string(m_n) + "), }";
    d.resize(sizeof dict - 1, ' ');
    d += '\n';
    unsigned char head[10] = {0x93, 'N', 'U', 'M', 'P', 'Y', 1, 0, static_cast<unsigned char>(d.size() & 0xFF),
                              static_cast<unsigned char>(d.size() >> 8)};
    if (std::fwrite(head, 1, sizeof head, m_f) != sizeof head || std::fwrite(d.data(), 1, d.size(), m_f) != d.size())
      fileError("write failed");
  }
};

class CsvSink : public Sink {
 public:
  CsvSink(FILE* f, std::vector<std::string> names, bool physical)
      : m_f(f), m_names(std::move(names)), m_physical(physical) {}
  void begin() override {
    std::string line = "time_s";
    for (const std::string& n : m_names) {
      std::string q = n;
      const bool quote = q.find_first_of(",\"\n") != std::string::npos;
      if (quote) {
        std::string e;
        for (char c : q) e += c == '"' ? std::string("\"\"") : std::string(1, c);
        q = "\"" + e + "\"";
      }
      line += "," + q;
    }
    line += '\n';
    put(line);
  }
  void frame(std::int64_t timeNs, const std::int16_t* raw, const double* phys) override {
    char buf[48];
    std::string line;
    std::snprintf(buf, sizeof buf, "%.9f", static_cast<double>(timeNs) / 1e9);
    line = buf;
    for (std::size_t i = 0; i < m_names.size(); ++i) {
      if (m_physical) std::snprintf(buf, sizeof buf, ",%.9g", phys[i]);
      else std::snprintf(buf, sizeof buf, ",%d", raw[i]);
      line += buf;
    }
    line += '\n';
    put(line);
  }

 private:
  void put(const std::string& s) {
    if (std::fwrite(s.data(), 1, s.size(), m_f) != s.size()) fileError("write failed");
  }
  FILE* m_f;
  std::vector<std::string> m_names;
  bool m_physical;
};

void runExport(const ExportOptions& o) {
  if (o.format != "csv" && o.format != "npy" && o.format != "raw") usageError("--format must be csv, npy or raw");
  if (o.sweep >= 0 && (!o.from.empty() || !o.to.empty())) usageError("--sweep takes no --from or --to");
  OpenRecording rec(o.path);
  CZEVAStreamFile& f = rec.file();
  const long index = findStream(f, o.stream);
  CZEVAStream& s = *f.GetStream(index);
  if (!s.HasRawData())
    usageError("stream " + std::to_string(index) + " (\"" + text(s.GetDataType()) + "\") holds no raw samples");
  const long nch = s.GetChannelCount();
  if (nch <= 0 || nch > 32767)
    fileError(o.path + ": stream " + std::to_string(index) + " has " + std::to_string(nch) + " channels");
  const std::vector<long> slots = parseChannelList(s, o.channels);
  const std::uint64_t start = rec.start();

  std::uint64_t from = 0, to = 0;
  if (o.sweep >= 0) {
    setIndexFolder(f, o.indexDir);
    long sweeps = 0;
    {
      Progress progress("Generating index");
      ProgressReports reports(f, progress);
      sweeps = f.GetSweepCount();
    }
    if (o.sweep >= sweeps)
      usageError("no sweep " + std::to_string(o.sweep) + " (the recording has " + std::to_string(sweeps) + ")");
    std::unique_ptr<CZEVATimeStamp> a(f.GetSweepStartTimeAt(o.sweep)), b(f.GetSweepEndTimeAt(o.sweep));
    if (!a || !b) fileError(o.path + ": sweep times unavailable");
    from = a->GetTimeStamp();
    to = b->GetTimeStamp();
  } else {
    from = addClamped(start, o.from.empty() ? 0 : parseDuration(o.from, "--from"));
    // Without --to: to the end of the stream's last chunk (the header's stop time may fall
    // short of it in a damaged or unfinished file).
    to = o.to.empty() ? UINT64_MAX : addClamped(start, parseDuration(o.to, "--to"));
    if (to < from) usageError("--to lies before --from");
  }

  const std::vector<Piece> pieces = piecesOf(s, from, to);
  std::uint64_t total = 0;
  for (const Piece& p : pieces) total += std::max<std::uint64_t>(p.payloadValues, 1);

  std::vector<std::string> names;
  for (long slot : slots) {
    std::string n = utf8(channelName(s.GetChannel(static_cast<short>(slot))));
    names.push_back(n.empty() ? "ch" + std::to_string(slot) : n);
  }

  AtomicOutput out(o.out);
  std::unique_ptr<Sink> sink;
  if (o.format == "csv") sink.reset(new CsvSink(out.file(), names, o.physical));
  else if (o.format == "npy") sink.reset(new NpySink(out.file(), slots.size(), o.physical));
  else sink.reset(new RawSink(out.file(), slots.size(), o.physical));
  sink->begin();

  const long msps = s.GetMilliSamplesPerSecond();
  const std::uint64_t period = msps > 0 ? (1000000000ULL / static_cast<std::uint64_t>(msps)) * 1000 : 0;
  const int adZero = s.GetADZero();
  const double upa = s.GetUnitsPerAD();
  Progress progress("export " + o.out);
  std::vector<short> buf;
  std::vector<std::int16_t> raw(slots.size());
  std::vector<double> phys(slots.size());
  std::uint64_t done = 0;
  for (const Piece& p : pieces) {
    CZEVATimeStamp a = stampAt(start, 0), b = stampAt(start, 0);
    a.SetTimeStamp(p.from);
    b.SetTimeStamp(p.to);
    const long want = s.GetRawDataBufferSize(&a, &b);
    // A whole chunk is copied by its payload; a piece by the time it spans.
    const std::uint64_t cap = std::max<std::uint64_t>(static_cast<std::uint64_t>(std::max(want, 0L)), p.payloadValues);
    if (cap == 0) continue;
    if (cap > 0x7FFFFFFFULL) fileError(o.path + ": chunk too large");
    buf.assign(static_cast<std::size_t>(cap), 0);
    const long got = s.GetRawData(buf.data(), static_cast<long>(cap), &a, &b);
    const long frames = got > 0 ? got / nch : 0;
    // The first frame of the piece: the frames of the chunk before p.from are skipped.
    CZEVATimeStamp cf = stampAt(start, 0);
    cf.SetTimeStamp(p.chunkFrom);
    const long skipped = p.from > p.chunkFrom ? s.GetRawDataBufferSize(&cf, &a) / nch : 0;
    for (long fr = 0; fr < frames; ++fr) {
      const short* v = buf.data() + static_cast<std::size_t>(fr) * static_cast<std::size_t>(nch);
      for (std::size_t k = 0; k < slots.size(); ++k) {
        raw[k] = v[slots[k]];
        phys[k] = physicalValue(raw[k], adZero, upa);
      }
      const std::uint64_t t = p.chunkFrom + static_cast<std::uint64_t>(skipped + fr) * period;
      sink->frame(nanosecondsFrom(start, t), raw.data(), phys.data());
    }
    done += std::max<std::uint64_t>(p.payloadValues, 1);
    progress.update(total ? static_cast<int>(done * 100 / total) : 100);
  }
  sink->finish();
  progress.done();
  out.commit();
}

}  // namespace

void addExportCommand(CLI::App& app) {
  auto o = std::make_shared<ExportOptions>();
  auto* cmd = app.add_subcommand("export", "Samples of a raw-data stream by time range or sweep, as csv, npy or raw");
  cmd->add_option("FILE", o->path, "Data file")->required();
  cmd->add_option("--stream,-s", o->stream, "Stream: index, buffer id or name")->required();
  cmd->add_option("--from", o->from, "Start time, from the recording start (1.5, 1500ms, 250us); default 0");
  cmd->add_option("--to", o->to, "End time (exclusive); default the end of the stream");
  cmd->add_option("--sweep", o->sweep, "Export sweep N (from 0) of a triggered recording")->check(CLI::NonNegativeNumber);
  cmd->add_option("--index-dir", o->indexDir, "Folder for the index file that --sweep uses");
  cmd->add_option("--channels,-c", o->channels, "Channel slots or names, e.g. 0,2-5,A1; default all");
  cmd->add_flag("--physical", o->physical, "Physical values in the stream's unit ((value - A/D zero) x units per step) as float64");
  cmd->add_option("--format,-f", o->format, "csv (time, then one column per channel), npy (frames x channels) or raw (frame-interleaved little-endian int16, float64 with --physical)")->required()->check(CLI::IsMember({"csv", "npy", "raw"}));
  cmd->add_option("-o,--output", o->out, "Output file")->required();
  cmd->callback([o] { runExport(*o); });
}

}  // namespace zevatool
