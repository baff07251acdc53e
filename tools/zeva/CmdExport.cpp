// zeva export: the samples of a raw-data stream over a time range or a whole sweep, as CSV,
// .npy (frames x channels) or raw little-endian values, frame-interleaved.
//
// The range becomes frames by the library's one rule (zeva::FrameReader::range, the frames
// that GetRawData gives for the same two times), and the frames are read chunk by chunk
// through the library's frame reader, in blocks of a bounded size, so that an export of any
// length needs little memory and every chunk header is read once.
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

bool littleEndianHost() {
  const std::uint16_t one = 1;
  unsigned char first = 0;
  std::memcpy(&first, &one, 1);
  return first == 1;
}

// Where the frames of a block lie in time: frame i of the block is at `chunkFrom` (ns from
// the recording start) plus the time of `inChunk + i` frames at the stream's rate.
struct BlockTimes {
  std::int64_t chunkFrom = 0;
  std::uint64_t inChunk = 0;
  std::uint64_t msps = 0;
  std::int64_t at(std::uint64_t i) const {
    return chunkFrom + static_cast<std::int64_t>(zeva::FrameReader::durationOf(msps, inChunk + i));
  }
};

// Output formats. Each gets blocks of frames of the chosen channels (`width` values a frame,
// frame after frame) with their times.
class Sink {
 public:
  Sink(FILE* f, std::size_t width) : m_f(f), m_width(width) {}
  virtual ~Sink() = default;
  virtual void begin() {}
  virtual void block(const std::int16_t* values, std::size_t count, const BlockTimes& times) = 0;
  virtual void finish() {}
  std::uint64_t frames() const { return m_frames; }

 protected:
  void put(const void* p, std::size_t n) {
    if (n && std::fwrite(p, 1, n, m_f) != n) writeFailed();
  }
  FILE* m_f;
  std::size_t m_width;
  std::uint64_t m_frames = 0;
};

// Frame-interleaved little-endian values: int16 as stored, or float64 physical values.
class RawSink : public Sink {
 public:
  RawSink(FILE* f, std::size_t width, bool physical, int adZero, double unitsPerAD)
      : Sink(f, width), m_physical(physical) {
    // The physical value of every possible sample, so that converting is a look-up.
    if (m_physical) {
      m_table.resize(65536);
      for (std::size_t u = 0; u < 65536; ++u)
        m_table[u] = physicalValue(static_cast<std::int16_t>(static_cast<std::uint16_t>(u)), adZero, unitsPerAD);
    }
  }
  void block(const std::int16_t* values, std::size_t count, const BlockTimes&) override {
    m_frames += count;
    const std::size_t n = count * m_width;
    const bool swap = !littleEndianHost();
    if (m_physical) {
      m_doubles.resize(n);
      for (std::size_t i = 0; i < n; ++i) m_doubles[i] = m_table[static_cast<std::uint16_t>(values[i])];
      if (swap)
        for (double& d : m_doubles) {
          unsigned char b[8];
          std::memcpy(b, &d, 8);
          std::reverse(b, b + 8);
          std::memcpy(&d, b, 8);
        }
      return put(m_doubles.data(), n * 8);
    }
    if (!swap) return put(values, n * 2);  // the values as they came from the file
    m_swapped.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      const auto u = static_cast<std::uint16_t>(values[i]);
      m_swapped[i] = static_cast<std::uint16_t>((u >> 8) | (u << 8));
    }
    put(m_swapped.data(), n * 2);
  }

 protected:
  bool m_physical;
  std::vector<double> m_table;
  std::vector<double> m_doubles;
  std::vector<std::uint16_t> m_swapped;
};

// .npy version 1.0: a fixed 128-byte header, rewritten with the frame count at the end.
class NpySink : public RawSink {
 public:
  using RawSink::RawSink;
  void begin() override { header(0); }
  void finish() override {
    if (std::fseek(m_f, 0, SEEK_SET) != 0) writeFailed();
    header(m_frames);
  }

 private:
  void header(std::uint64_t frames) {
    char dict[118];
    std::string d = std::string("{'descr': '") + (m_physical ? "<f8" : "<i2") +
                    "', 'fortran_order': False, 'shape': (" + std::to_string(frames) + ", " + std::to_string(m_width) +
                    "), }";
    d.resize(sizeof dict - 1, ' ');
    d += '\n';
    unsigned char head[10] = {0x93,
                              'N',
                              'U',
                              'M',
                              'P',
                              'Y',
                              1,
                              0,
                              static_cast<unsigned char>(d.size() & 0xFF),
                              static_cast<unsigned char>(d.size() >> 8)};
    put(head, sizeof head);
    put(d.data(), d.size());
  }
};

// CSV: the time in seconds, then one column per channel; integers, or physical values with
// nine significant digits.
class CsvSink : public Sink {
 public:
  CsvSink(FILE* f, std::vector<std::string> names, bool physical, int adZero, double unitsPerAD)
      : Sink(f, names.size()), m_names(std::move(names)), m_out(f), m_cells(65536) {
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
  void block(const std::int16_t* values, std::size_t count, const BlockTimes& times) override {
    const std::size_t k = m_width;
    for (std::size_t fr = 0; fr < count; ++fr) {
      char* p = m_out.room(32 + k * sizeof(Cell::text) + 1);
      p = putSeconds9(p, times.at(fr));
      const std::int16_t* v = values + fr * k;
      for (std::size_t i = 0; i < k; ++i) {
        const Cell& c = m_cells[static_cast<std::uint16_t>(v[i])];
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
  const std::vector<int> slots = parseChannelList(s, o.channels);
  bool allChannels = slots.size() == static_cast<std::size_t>(nch);
  for (std::size_t i = 0; i < slots.size() && allChannels; ++i) allChannels = slots[i] == static_cast<int>(i);
  zeva::FrameReader reader(s);
  if (!reader.ok()) fileError(o.path + ": stream " + std::to_string(index) + " cannot be read");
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
    rec.check();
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

  // The frames of the range, and the chunks they lie in (every chunk header read once).
  const zeva::FrameRange range = reader.range(from, to);
  const std::vector<zeva::FrameChunk> chunks = reader.chunks();
  rec.check();  // a walk that a failed read ended is not the end of the stream
  const std::uint64_t end = chunks.empty() ? start : chunks.back().to;
  const std::string fromArg = o.from.empty() ? "" : "--from " + o.from, toArg = o.to.empty() ? "" : "--to " + o.to;
  noteRangePastEnd(from - std::min(from, start), fromArg, to - std::min(to, start), toArg, end - std::min(end, start),
                   "stream");

  std::vector<std::string> names;
  for (int slot : slots) {
    std::string n = utf8(channelName(s.GetChannel(static_cast<short>(slot))));
    names.push_back(n.empty() ? "ch" + std::to_string(slot) : n);
  }

  const int adZero = s.GetADZero();
  const double upa = s.GetUnitsPerAD();
  AtomicOutput out(o.out);
  std::unique_ptr<Sink> sink;
  if (o.format == "csv") sink.reset(new CsvSink(out.file(), names, o.physical, adZero, upa));
  else if (o.format == "npy") sink.reset(new NpySink(out.file(), slots.size(), o.physical, adZero, upa));
  else sink.reset(new RawSink(out.file(), slots.size(), o.physical, adZero, upa));
  sink->begin();

  // Chunk by chunk, in blocks of at most a few megabytes.
  Progress progress("export " + o.out);
  const std::uint64_t last = range.first + range.count;
  const std::uint64_t blockFrames = std::max<std::uint64_t>(1, (4u << 20) / (2 * static_cast<std::uint64_t>(nch)));
  std::vector<std::int16_t> buf;
  std::uint64_t done = 0;
  for (const zeva::FrameChunk& c : chunks) {
    const std::uint64_t lo = std::max(range.first, c.firstFrame), hi = std::min(last, c.firstFrame + c.frames);
    for (std::uint64_t at = lo; at < hi;) {
      const std::uint64_t n = std::min(hi - at, blockFrames);
      buf.resize(static_cast<std::size_t>(n) * (allChannels ? static_cast<std::size_t>(nch) : slots.size()));
      const zeva::ReadResult r = allChannels ? reader.read(at, n, buf.data()) : reader.read(at, n, slots, buf.data());
      rec.check();  // the system's reason for a read that failed
      if (r.status == zeva::ReadStatus::Error) fileError(o.path + ": a chunk of the stream cannot be read");
      if (r.frames != n) fileError(o.path + ": the stream ends before its chunks say");
      BlockTimes times;
      times.chunkFrom = nanosecondsFrom(start, c.from);
      times.inChunk = at - c.firstFrame;
      times.msps = reader.millisamplesPerSecond();
      sink->block(buf.data(), static_cast<std::size_t>(n), times);
      at += n;
      done += n;
      progress.update(range.count ? static_cast<int>(done * 100 / range.count) : 100);
    }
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
  cmd->add_option("--sweep", o->sweep, "Export sweep N (from 0) of a triggered recording")
      ->check(CLI::NonNegativeNumber);
  cmd->add_option("--index-dir", o->indexDir, "Folder for the index file that --sweep uses");
  cmd->add_option("--channels,-c", o->channels, "Channels by name (12,47,A1) or by slot (#3, #5-#8); default all");
  cmd->add_flag("--physical", o->physical,
                "Physical values in the stream's unit ((value - A/D zero) x units per step) as float64");
  cmd->add_option("--format,-f", o->format,
                  "csv (time, then one column per channel), npy (frames x channels) or raw (frame-interleaved "
                  "little-endian int16, float64 with --physical)")
      ->required()
      ->check(CLI::IsMember({"csv", "npy", "raw"}));
  cmd->add_option("-o,--output", o->out, "Output file")->required();
  cmd->callback([o] { runExport(*o); });
}

}  // namespace zevatool
