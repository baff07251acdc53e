// zeva layout: the channel layout as a table, or drawn as SVG. zeva plot: the traces of a
// raw-data stream's channels drawn at their electrode positions.
#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <map>
#include <sstream>

#include "AtomicOutput.h"
#include "Commands.h"
#include "DataFile.h"
#include "Describe.h"
#include "RangeNotes.h"
#include "Errors.h"
#include "Output.h"
#include "Times.h"

namespace zevatool {

namespace {

// A short count from fwrite is treated as a failure, so a full disk noticed at this point stops
// the command before it reaches commit. An empty string passes, as zero bytes are wanted and zero
// are written.
void writeText(AtomicOutput& out, const std::string& s) {
  if (std::fwrite(s.data(), 1, s.size(), out.file()) != s.size()) writeFailed();
}

// One decimal is enough for pixel coordinates and keeps the drawing small: 12.34 becomes "12.3".
// It is meant for screen values, since anything finer than a tenth is lost.
std::string fmt(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

// A box on screen: display position and extent of one channel.
struct Box {
  // x and y are the top left corner. The unit changes on the way: callers fill in display units,
  // and arrange returns the same boxes in pixels.
  double x, y, w, h;
  std::string name;
};

// Boxes for a list of channels: their display positions when the recording gives distinct
// ones, otherwise a grid in channel order. Coordinates are scaled to fit `width` pixels.
std::vector<Box> arrange(std::vector<Box> boxes, double width, double& outW, double& outH) {
  // One box or none cannot overlap anything, so it keeps its own position. For more, the map
  // counts different corners by exact comparison, and a single shared corner sends the whole set
  // to the grid, not just the two boxes that clash.
  bool distinct = boxes.size() <= 1;
  {
    std::map<std::pair<double, double>, int> seen;
    for (const Box& b : boxes) ++seen[{b.x, b.y}];
    if (seen.size() == boxes.size()) distinct = true;
  }
  if (!distinct) {
    // Rounding the square root up gives a nearly square grid with room for all boxes. Ten boxes
    // get 4 columns, so box 9 lands in column 1, row 2, at x = 60 and y = 120. A pitch of 60 with
    // boxes of 50 leaves a gap of 10.
    const std::size_t cols = static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(boxes.size()))));
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      boxes[i].x = static_cast<double>(i % cols) * 60;
      boxes[i].y = static_cast<double>(i / cols) * 60;
      boxes[i].w = boxes[i].h = 50;
    }
  }
  // The limits start at the opposite extremes, so the first box replaces all four. max is negated
  // for the upper limits because a double's min is its smallest positive value, not its lowest.
  double minX = std::numeric_limits<double>::max(), minY = minX, maxX = -minX, maxY = -minX;
  for (Box& b : boxes) {
    // A missing extent becomes 50 before the right and lower edges are measured. Done later, the
    // box would reach beyond the area that the scale was computed for.
    if (b.w <= 0) b.w = 50;
    if (b.h <= 0) b.h = 50;
    minX = std::min(minX, b.x);
    minY = std::min(minY, b.y);
    maxX = std::max(maxX, b.x + b.w);
    maxY = std::max(maxY, b.y + b.h);
  }
  // Without boxes the starting extremes would remain and the height would not be a usable number.
  // The range 0 to 1 gives finite sizes instead.
  if (boxes.empty()) minX = minY = 0, maxX = maxY = 1;
  const double margin = 20;
  // One factor serves both axes, so the layout keeps its proportions: the width is filled and the
  // height follows. With 800 pixels and a span of 1520 units the factor is 760 / 1520 = 0.5, and a
  // box of 50 units is drawn 25 pixels wide. The lower bound of 1 keeps a tiny span from inflating
  // the scale.
  const double scale = (width - 2 * margin) / std::max(1.0, maxX - minX);
  for (Box& b : boxes) {
    b.x = margin + (b.x - minX) * scale;
    b.y = margin + (b.y - minY) * scale;
    b.w *= scale;
    b.h *= scale;
  }
  outW = width;
  outH = 2 * margin + (maxY - minY) * scale;
  return boxes;
}

// The canvas is 20 pixels taller than the arranged boxes, which leaves a strip for the caption
// that runPlot puts at h + 12. The root element stays open, so each caller has to write the
// closing svg tag after its own content.
std::string svgHeader(double w, double h, const std::string& title) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + fmt(w) +
         "\" height=\"" + fmt(h + 20) + "\" viewBox=\"0 0 " + fmt(w) + " " + fmt(h + 20) + "\">\n<title>" +
         svgEscape(title) + "</title>\n<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
}

// The probe file and the drawing are independent, and one call can produce both. The probe file is
// finished first, so a later failure while drawing does not undo it.
void runLayout(const std::string& path, const std::string& svg, const std::string& probe, bool asJson) {
  OpenRecording rec(path);
  CKXLayout* l = rec->GetLayout();
  if (!l) fileError(path + ": no layout");
  if (!probe.empty()) {
    AtomicOutput out(probe);
    writeText(out, zeva::probeDocument(rec.file()));
    out.commit();
  }
  json rows = layoutChannelsJson(*l);
  if (!svg.empty()) {
    std::vector<Box> boxes;
    for (const json& r : rows) {
      // Other kinds of channel are left out of the drawing, but they stay in rows and so still
      // appear in the table and the JSON.
      if (r["kind"] != "electrode") continue;
      boxes.push_back({r["display_x"].get<double>(), r["display_y"].get<double>(), r["display_extent_x"].get<double>(),
                       r["display_extent_y"].get<double>(), r["name"].get<std::string>()});
    }
    double w = 0, h = 0;
    boxes = arrange(boxes, 800, w, h);
    AtomicOutput out(svg);
    writeText(out, svgHeader(w, h, "Layout of " + path));
    for (const Box& b : boxes) {
      // The radius is 30 percent of the shorter side: a box of 25 by 25 pixels gives 7.5. Very
      // small boxes still get a visible circle of radius 3. The label's baseline lies 11 pixels
      // below the circle's edge, so it follows the radius.
      const double r = std::max(3.0, std::min(b.w, b.h) * 0.3);
      writeText(out, "<g class=\"electrode\"><circle cx=\"" + fmt(b.x + b.w / 2) + "\" cy=\"" + fmt(b.y + b.h / 2) +
                         "\" r=\"" + fmt(r) + "\" fill=\"#c8d8f0\" stroke=\"#335\"/><text x=\"" + fmt(b.x + b.w / 2) +
                         "\" y=\"" + fmt(b.y + b.h / 2 + r + 11) +
                         "\" font-family=\"sans-serif\" font-size=\"10\" text-anchor=\"middle\">" + svgEscape(b.name) +
                         "</text></g>\n");
    }
    writeText(out, "</svg>\n");
    out.commit();
  }
  // Writing a file replaces the table as the command's output. With --json the document is printed
  // as well.
  if ((!svg.empty() || !probe.empty()) && !asJson) return;
  // Positions and extents in micrometres, as the probe document reads them.
  json doc{{"file", path}, {"layout", layoutSummaryJson(rec.file())}, {"position_unit", "um"}, {"channels", rows}};
  if (asJson) return printJson(doc);
  printTable(rows, {"hwid", "kind", "name", "mea", "mea_name", "amplifier", "gain", "low_hz", "high_hz", "pos_x",
                    "pos_y", "display_x", "display_y"});
}

// The times stay as typed because runPlot needs them twice: parsed as durations, and word for word
// in its notes about the range.
struct PlotOptions {
  std::string path;
  std::string stream;
  std::string from;
  std::string to;
  std::string out;
  double width = 1200;
};

void runPlot(const PlotOptions& o) {
  // The condition is written as a negated "in range" so that NaN is refused too. Every comparison
  // with NaN is false, and a test for "below 100 or above 20000" would let it through.
  if (!(o.width >= 100 && o.width <= 20000)) usageError("--width must be 100 to 20000");
  OpenRecording rec(o.path);
  CZEVAStreamFile& f = rec.file();
  const long index = findStream(f, o.stream);
  CZEVAStream& s = *f.GetStream(index);
  if (!s.HasRawData())
    usageError("stream " + std::to_string(index) + " (\"" + text(s.GetDataType()) + "\") holds no raw samples");
  const std::uint64_t start = rec.start();
  // Both values are offsets from the recording start in nanoseconds. They become absolute times
  // when start is added for the frame reader, and the caption later shows them as seconds.
  const std::uint64_t from = parseDuration(o.from, "--from"), to = parseDuration(o.to, "--to");
  if (to <= from) usageError("--to must lie after --from");
  const long nch = s.GetChannelCount();
  // The upper limit is the largest 16-bit signed number, as GetChannel below is called with a
  // short. Zero must be refused here too, because the size check divides by nch.
  if (nch <= 0 || nch > 32767) fileError(o.path + ": stream has " + std::to_string(nch) + " channels");

  // The frames of the range by the library's rule, read through its frame reader.
  zeva::FrameReader reader(s);
  if (!reader.ok()) fileError(o.path + ": stream " + std::to_string(index) + " cannot be read");
  const zeva::FrameRange range = reader.range(addClamped(start, from), addClamped(start, to));
  // A plot is for a view of the data, not a whole recording: a few million values at most.
  const std::uint64_t limit = 64ULL * 1024 * 1024;
  // Dividing the limit avoids a product that could overflow before it is compared. For 60
  // channels, 67108864 / 60 allows 1118481 frames. Once this test has passed, count times nch is
  // known to fit the buffer size.
  if (range.count > limit / static_cast<std::uint64_t>(nch))
    usageError("range too long to plot (" + std::to_string(range.count * static_cast<std::uint64_t>(nch)) +
               " values); choose a shorter one");
  // Samples are interleaved by frame: channel c of frame fr is at fr * nch + c, the index used
  // when drawing.
  std::vector<std::int16_t> buf(static_cast<std::size_t>(range.count * static_cast<std::uint64_t>(nch)));
  const zeva::ReadResult read = reader.read(range.first, range.count, buf.data());
  if (read.status == zeva::ReadStatus::Error) fileError(o.path + ": a chunk of the stream cannot be read");
  // The number of frames read, not the number asked for, bounds everything below. If fewer arrive,
  // the rest of the buffer is left out of the plot.
  const long frames = static_cast<long>(read.frames);
  const std::vector<zeva::FrameChunk> chunks = reader.chunks();
  // The end of the last chunk, as an offset from start. The times are unsigned, so a chunk ending
  // before start would wrap to a huge value; taking the smaller of the two yields 0.
  const std::uint64_t end = chunks.empty() ? 0 : chunks.back().to - std::min(chunks.back().to, start);
  noteRangePastEnd(from, "--from " + o.from, to, "--to " + o.to, end, "stream");
  // An empty range is reported but is not an error: the drawing is still written, with boxes and
  // names but no traces.
  if (frames == 0) noteEmpty("samples", "--from " + o.from, "--to " + o.to);

  // Boxes at the channels' display positions: the channel header's when it stores one (a
  // display extent), else the layout's for the channel's hardware id.
  CKXLayout* l = f.GetLayout();
  std::vector<Box> boxes;
  for (long c = 0; c < nch; ++c) {
    CZEVAChannel* ch = s.GetChannel(static_cast<short>(c));
    Box box{0, 0, 0, 0, utf8(channelName(ch))};
    if (ch && ch->GetDisplayExtendX() > 0 && ch->GetDisplayExtendY() > 0) {
      box = {static_cast<double>(ch->GetDisplayX()), static_cast<double>(ch->GetDisplayY()),
             static_cast<double>(ch->GetDisplayExtendX()), static_cast<double>(ch->GetDisplayExtendY()), box.name};
    } else if (ch && l && ch->GetHWID() >= 0 && ch->GetHWID() < l->GetCount()) {
      const auto hw = static_cast<unsigned>(ch->GetHWID());
      int x = 0, y = 0, w = 0, h = 0;
      l->GetElectrodeDisplayPoint(hw, x, y);
      l->GetElectrodeDisplayExtend(hw, w, h);
      box = {double(x), double(y), double(w), double(h), box.name};
    }
    // A channel with no position from either source keeps all zeros. Two of them share a corner,
    // so arrange then puts every channel on the grid.
    boxes.push_back(box);
  }
  double w = 0, h = 0;
  boxes = arrange(boxes, o.width, w, h);

  // One scale for all traces (as a recording application shows them): the largest
  // deviation from zero among all channels.
  const int adZero = s.GetADZero();
  const double upa = s.GetUnitsPerAD();
  double peak = 0;
  for (long i = 0; i < frames * nch; ++i)
    peak = std::max(peak, std::fabs(physicalValue(buf[static_cast<std::size_t>(i)], adZero, upa)));
  // Reached when all samples are zero or no frame was read. Traces are divided by peak, so it must
  // not be 0.
  if (peak <= 0) peak = 1;

  AtomicOutput out(o.out);
  writeText(out, svgHeader(w, h, "Stream " + std::to_string(index) + " of " + o.path));
  for (long c = 0; c < nch; ++c) {
    // arrange keeps the order of its input, so box c still belongs to channel c.
    const Box& bx = boxes[static_cast<std::size_t>(c)];
    std::ostringstream g;
    g << "<g class=\"channel\"><rect x=\"" << fmt(bx.x) << "\" y=\"" << fmt(bx.y) << "\" width=\"" << fmt(bx.w)
      << "\" height=\"" << fmt(bx.h) << "\" fill=\"none\" stroke=\"#bbb\"/>";
    g << "<text x=\"" << fmt(bx.x + 2) << "\" y=\"" << fmt(bx.y + 10)
      << "\" font-family=\"sans-serif\" font-size=\"9\">" << svgEscape(bx.name) << "</text>";
    if (frames > 0) {
      // At most two points per horizontal pixel: the minimum and maximum of its frames.
      const long columns = std::max(1L, static_cast<long>(bx.w));
      g << "<polyline fill=\"none\" stroke=\"#036\" stroke-width=\"0.7\" points=\"";
      for (long px = 0; px < columns; ++px) {
        // Splits the frames evenly over the columns. With 1000 frames and 300 columns, column 1
        // covers frames 3 to 5. With fewer frames than columns both bounds can coincide, and f1 is
        // then raised to f0 + 1 so that each column has a frame; neighbouring columns repeat it
        // and draw a step.
        const long f0 = px * frames / columns, f1 = std::max(f0 + 1, (px + 1) * frames / columns);
        if (f0 >= frames) break;
        double lo = std::numeric_limits<double>::max(), hi = -lo;
        for (long fr = f0; fr < std::min(f1, frames); ++fr) {
          const double v = physicalValue(buf[static_cast<std::size_t>(fr * nch + c)], adZero, upa);
          lo = std::min(lo, v);
          hi = std::max(hi, v);
        }
        const double x = bx.x + static_cast<double>(px) * bx.w / static_cast<double>(columns);
        // Zero lies at half the box height, and the value is subtracted because SVG's y axis
        // points down. The factor 0.9 leaves a rim: in a box 100 pixels high, a sample equal to
        // peak is drawn 45 pixels above the middle.
        const auto yOf = [&](double v) { return bx.y + bx.h / 2 - v / peak * (bx.h / 2) * 0.9; };
        g << fmt(x) << "," << fmt(yOf(hi)) << " ";
        // When all frames of a column share one value, the second point would coincide with the
        // first and is dropped.
        if (hi != lo) g << fmt(x) << "," << fmt(yOf(lo)) << " ";
      }
      g << "\"/>";
    }
    g << "</g>\n";
    writeText(out, g.str());
  }
  char scale[160];
  // The caption gives the requested range, even if fewer frames were read, and peak as the full
  // scale. The unit sign is escaped like any other text, since it comes from the file.
  std::snprintf(scale, sizeof scale,
                "<text x=\"10\" y=\"%.1f\" font-family=\"sans-serif\" font-size=\"11\">%.6g s to %.6g s, full scale "
                "&#177;%.4g %s</text>\n",
                h + 12, from / 1e9, to / 1e9, peak,
                svgEscape(std::string(1, static_cast<char>(s.GetUnitSign()))).c_str());
  writeText(out, scale);
  writeText(out, "</svg>\n");
  out.commit();
}

}  // namespace

// An option that isn't given leaves its string empty, and runLayout takes that as "do not write
// this file". The shared pointers keep the strings alive until the callback runs.
void addLayoutCommand(CLI::App& app) {
  auto* cmd =
      app.add_subcommand("layout", "The channel layout as a table, drawn as SVG, or as a probe file for spike sorters");
  auto path = std::make_shared<std::string>();
  auto svg = std::make_shared<std::string>();
  auto probe = std::make_shared<std::string>();
  auto asJson = std::make_shared<bool>(false);
  cmd->add_option("FILE", *path, "Data file")->required();
  cmd->add_option("--svg", *svg, "Draw the electrodes at their display positions into this SVG file");
  cmd->add_option("--probe", *probe,
                  "Write the electrodes as a probeinterface JSON file (positions in um, device channel indices of the "
                  "electrode stream)");
  cmd->add_flag("--json", *asJson, "Print one JSON document");
  cmd->callback([=] { runLayout(*path, *svg, *probe, *asJson); });
}

// All options bind to fields of one shared PlotOptions, and the callback's copy of the pointer
// keeps it alive through parsing. Without --width, the default in the struct applies.
void addPlotCommand(CLI::App& app) {
  auto o = std::make_shared<PlotOptions>();
  auto* cmd = app.add_subcommand("plot", "Draw a raw-data stream's traces at their electrode positions (SVG)");
  cmd->add_option("FILE", o->path, "Data file")->required();
  cmd->add_option("--stream,-s", o->stream, "Stream: index, buffer id or name")->required();
  cmd->add_option("--from", o->from, "Start time, from the recording start (1.5, 1500ms, 250us)")->required();
  cmd->add_option("--to", o->to, "End time")->required();
  cmd->add_option("--width", o->width, "Width of the drawing in pixels (default 1200)");
  cmd->add_option("-o,--output", o->out, "SVG file")->required();
  cmd->callback([o] { runPlot(*o); });
}

}  // namespace zevatool
