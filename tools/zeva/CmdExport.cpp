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
#include "RangeNotes.h"
#include "TextOut.h"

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

// The chunks of the stream that overlap [from, to), clipped to it; `end` receives the end
// of the stream's last chunk.
std::vector<Piece> piecesOf(CZEVAStream& s, std::uint64_t from, std::uint64_t to, std::uint64_t& end) {
  std::vector<Piece> pieces;
  end = 0;
  CZEVAChunk* c = s.GetFirstChunk();
  while (c) {
    const std::uint64_t cf = c->GetTimeStampFrom()->GetTimeStamp();
    const std::uint64_t ct = c->GetTimeStampTo()->GetTimeStamp();
    end = std::max(end, ct);
    const std::uint64_t lo = std::max(from, cf), hi = std::min(to, ct);
    if (lo < hi) pieces.push_back({cf, lo, hi, c->GetSize() / 2});
    CZEVAChunk* n = s.GetNextChunk(c);
    if (!n) break;
    c = n;
  }
  delete c;
  return pieces;
}

bool littleEndianHost() {
  const std::uint16_t one = 1;
  unsigned char first = 0;
  std::memcpy(&first, &one, 1);
  return first == 1;
}

// The channels an export writes: slots of the stream's frames, in output order.
struct Selection {
  std::vector<long> slots;
  std::size_t stride = 0;  // values per frame of the stream
  // Every channel in stream order: frames go out as they are.
  bool whole() const {
    if (slots.size() != stride) return false;
    for (std::size_t i = 0; i < slots.size(); ++i)
      if (slots[i] != static_cast<long>(i)) return false;
    return true;
  }
};

// Output formats. Each gets blocks of frames of all channels, frame after frame, with the
// time of the block's first frame and the frame period (ns), and writes the selection.
class Sink {
 public:
  explicit Sink(FILE* f) : m_f(f) {}
  virtual ~Sink() = default;
  virtual void begin() {}
  virtual void block(const std::int16_t* frames, std::size_t count, std::int64_t firstNs, std::uint64_t periodNs) = 0;
  virtual void finish() {}
  std::uint64_t frames() const { return m_frames; }

 protected:
  void put(const void* p, std::size_t n) {
    if (n && std::fwrite(p, 1, n, m_f) != n) fileError("write failed");
  }
  FILE* m_f;
  std::uint64_t m_frames = 0;
};

// Frame-interleaved little-endian values: int16 as stored, or float64 physical values.
class RawSink : public Sink {
 public:
  RawSink(FILE* f, Selection sel, bool physical, int adZero, double unitsPerAD)
      : Sink(f), m_sel(std::move(sel)), m_physical(physical), m_direct(!physical && m_sel.whole() && littleEndianHost()) {
    // The physical value of every possible sample, so that converting is a look-up.
    if (m_physical) {
      m_table.resize(65536);
      for (std::size_t u = 0; u < 65536; ++u)
        m_table[u] = physicalValue(static_cast<std::int16_t>(static_cast<std::uint16_t>(u)), adZero, unitsPerAD);
    }
  }
  void block(const std::int16_t* frames, std::size_t count, std::int64_t, std::uint64_t) override {
    m_frames += count;
    if (m_direct) return put(frames, count * m_sel.stride * 2);
    const std::size_t k = m_sel.slots.size();
    if (m_physical) {
      m_doubles.resize(count * k);
      double* out = m_doubles.data();
      for (std::size_t fr = 0; fr < count; ++fr) {
        const std::int16_t* v = frames + fr * m_sel.stride;
        for (long slot : m_sel.slots) *out++ = m_table[static_cast<std::uint16_t>(v[slot])];
      }
      if (!littleEndianHost())
        for (double& d : m_doubles) {
          unsigned char b[8];
          std::memcpy(b, &d, 8);
          std::reverse(b, b + 8);
          std::memcpy(&d, b, 8);
        }
      return put(m_doubles.data(), m_doubles.size() * 8);
    }
    m_values.resize(count * k);
    std::uint16_t* out = m_values.data();
    const bool swap = !littleEndianHost();
    for (std::size_t fr = 0; fr < count; ++fr) {
      const std::int16_t* v = frames + fr * m_sel.stride;
      for (long slot : m_sel.slots) {
        const auto u = static_cast<std::uint16_t>(v[slot]);
        *out++ = swap ? static_cast<std::uint16_t>((u >> 8) | (u << 8)) : u;
      }
    }
    put(m_values.data(), m_values.size() * 2);
  }

 protected:
  Selection m_sel;
  bool m_physical;
  bool m_direct;
  std::vector<double> m_table;
  std::vector<double> m_doubles;
  std::vector<std::uint16_t> m_values;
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
    std::string d = std::string("{'descr': '") + (m_physical ? "<f8" : "<i2") + "', 'fortran_order': False, 'shape': (" +
                    std::to_string(frames) + ", " + std::to_string(m_sel.slots.size()) + "), }";
    d.resize(sizeof dict - 1, ' ');
    d += '\n';
    unsigned char head[10] = {0x93, 'N', 'U', 'M', 'P', 'Y', 1, 0, static_cast<unsigned char>(d.size() & 0xFF),
                              static_cast<unsigned char>(d.size() >> 8)};
    put(head, sizeof head);
    put(d.data(), d.size());
  }
};

// CSV: the time in seconds, then one column per channel; integers, or physical values with
// nine significant digits.
class CsvSink : public Sink {
 public:
  CsvSink(FILE* f, Selection sel, std::vector<std::string> names, bool physical, int adZero, double unitsPerAD)
      : Sink(f), m_sel(std::move(sel)), m_names(std::move(names)), m_out(f), m_cells(65536) {
    // The text of every possible sample, so that a value is one copy.
    for (std::size_t u = 0; u < 65536; ++u) {
      const auto v = static_cast<std::int16_t>(static_cast<std::uint16_t>(u));
      Cell& c = m_cells[u];
      c.text[0] = ',';
      char* end = physical ? putG9(c.text + 1, physicalValue(v, adZero, unitsPerAD)) : putInt(c.text + 1, v);
      c.size = static_cast<unsigned char>(end - c.text);
    }
  }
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
    m_out.append(line);
  }
  void block(const std::int16_t* frames, std::size_t count, std::int64_t firstNs, std::uint64_t periodNs) override {
    const std::size_t k = m_sel.slots.size();
    for (std::size_t fr = 0; fr < count; ++fr) {
      char* p = m_out.room(32 + k * sizeof(Cell::text) + 1);
      p = putSeconds9(p, firstNs + static_cast<std::int64_t>(fr * periodNs));
      const std::int16_t* v = frames + fr * m_sel.stride;
      for (long slot : m_sel.slots) {
        const Cell& c = m_cells[static_cast<std::uint16_t>(v[slot])];
        std::memcpy(p, c.text, sizeof c.text);  // whole cells: a fixed-size copy is the fast one
        p += c.size;
      }
      *p++ = '\n';
      m_out.done(p);
      m_out.rowDone();
    }
    m_frames += count;
  }
  void finish() override { m_out.flush(); }

 private:
  struct Cell {
    char text[23];
    unsigned char size;
  };
  Selection m_sel;
  std::vector<std::string> m_names;
  TextOut m_out;
  std::vector<Cell> m_cells;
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
  Selection sel;
  sel.slots = parseChannelList(s, o.channels);
  sel.stride = static_cast<std::size_t>(nch);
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

  std::uint64_t end = 0;
  const std::vector<Piece> pieces = piecesOf(s, from, to, end);
  const std::string fromArg = o.from.empty() ? "" : "--from " + o.from, toArg = o.to.empty() ? "" : "--to " + o.to;
  noteRangePastEnd(from - std::min(from, start), fromArg, to - std::min(to, start), toArg, end - std::min(end, start),
                   "stream");
  std::uint64_t total = 0;
  for (const Piece& p : pieces) total += std::max<std::uint64_t>(p.payloadValues, 1);

  std::vector<std::string> names;
  for (long slot : sel.slots) {
    std::string n = utf8(channelName(s.GetChannel(static_cast<short>(slot))));
    names.push_back(n.empty() ? "ch" + std::to_string(slot) : n);
  }

  const int adZero = s.GetADZero();
  const double upa = s.GetUnitsPerAD();
  AtomicOutput out(o.out);
  std::unique_ptr<Sink> sink;
  if (o.format == "csv") sink.reset(new CsvSink(out.file(), sel, names, o.physical, adZero, upa));
  else if (o.format == "npy") sink.reset(new NpySink(out.file(), sel, o.physical, adZero, upa));
  else sink.reset(new RawSink(out.file(), sel, o.physical, adZero, upa));
  sink->begin();

  const long msps = s.GetMilliSamplesPerSecond();
  const std::uint64_t period = msps > 0 ? (1000000000ULL / static_cast<std::uint64_t>(msps)) * 1000 : 0;
  Progress progress("export " + o.out);
  std::vector<short> buf;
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
    buf.resize(static_cast<std::size_t>(cap));
    const long got = s.GetRawData(buf.data(), static_cast<long>(cap), &a, &b);
    const long frames = got > 0 ? got / nch : 0;
    // The first frame of the piece: the frames of the chunk before p.from are skipped.
    CZEVATimeStamp cf = stampAt(start, 0);
    cf.SetTimeStamp(p.chunkFrom);
    const long skipped = p.from > p.chunkFrom ? s.GetRawDataBufferSize(&cf, &a) / nch : 0;
    const std::uint64_t t = p.chunkFrom + static_cast<std::uint64_t>(skipped) * period;
    sink->block(reinterpret_cast<const std::int16_t*>(buf.data()), static_cast<std::size_t>(frames), nanosecondsFrom(start, t),
                period);
    done += std::max<std::uint64_t>(p.payloadValues, 1);
    progress.update(total ? static_cast<int>(done * 100 / total) : 100);
  }
  sink->finish();
  progress.done();
  out.commit();
  if (sink->frames() == 0) noteEmpty("samples", fromArg, toArg);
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
