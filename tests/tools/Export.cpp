// zeva export end to end: the exported samples read back against the library's raw-data
// readers on the same file, in every format, for time ranges, channel subsets, physical
// values and sweeps; and output files that appear only when complete.
#include "ToolRunner.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

using namespace zevatest;

namespace {

// An .npy file read back: its dtype, shape and the values as doubles.
struct Npy {
  std::string descr;
  std::size_t rows = 0, cols = 0;
  std::vector<double> values;
};

Npy readNpy(const std::string& path) {
  Npy n;
  const std::string bytes = slurp(path);
  if (bytes.size() < 10 || bytes.compare(0, 6, "\x93NUMPY") != 0) {
    ADD_FAILURE() << "no .npy magic in " << path;
    return n;
  }
  EXPECT_EQ(bytes[6], 1);
  const std::size_t headerLen = static_cast<unsigned char>(bytes[8]) | (static_cast<unsigned char>(bytes[9]) << 8);
  EXPECT_EQ((10 + headerLen) % 64, 0u) << "data must start aligned";
  const std::string header = bytes.substr(10, headerLen);
  const std::size_t d = header.find("'descr': '");
  n.descr = header.substr(d + 10, 3);
  EXPECT_NE(header.find("'fortran_order': False"), std::string::npos);
  const std::size_t s = header.find("'shape': (");
  if (d == std::string::npos || s == std::string::npos || header.back() != '\n') {
    ADD_FAILURE() << "bad .npy header: " << header;
    return n;
  }
  n.rows = std::stoul(header.substr(s + 10));
  n.cols = std::stoul(header.substr(header.find(',', s) + 1));
  const std::size_t width = n.descr == "<i2" ? 2 : 8;
  const std::size_t count = n.rows * n.cols;
  EXPECT_EQ(bytes.size(), 10 + headerLen + count * width);
  const char* p = bytes.data() + 10 + headerLen;
  for (std::size_t i = 0; i < count && 10 + headerLen + (i + 1) * width <= bytes.size(); ++i) {
    if (width == 2) {
      std::int16_t v;
      std::memcpy(&v, p + 2 * i, 2);
      n.values.push_back(v);
    } else {
      double v;
      std::memcpy(&v, p + 8 * i, 8);
      n.values.push_back(v);
    }
  }
  return n;
}

// The library's own answer: GetRawData of the stream over [from, to) (ns from the start).
std::vector<short> libraryRange(const std::string& path, long stream, std::uint64_t from, std::uint64_t to) {
  CZEVAStreamFile f;
  EXPECT_EQ(f.OpenFile(path.c_str()), 0);
  CZEVAStream* s = f.GetStream(stream);
  const std::uint64_t t0 = f.GetStartTime()->GetTimeStamp();
  CZEVATimeStamp a, b;
  a.SetStart(t0);
  b.SetStart(t0);
  a.SetTimeStamp(t0 + from);
  b.SetTimeStamp(t0 + to);
  std::vector<short> v(static_cast<std::size_t>(s->GetRawDataBufferSize(&a, &b)));
  v.resize(static_cast<std::size_t>(s->GetRawData(v.data(), static_cast<long>(v.size()), &a, &b)));
  return v;
}

std::vector<short> librarySweep(const std::string& path, long stream, long sweep) {
  CZEVAStreamFile f;
  EXPECT_EQ(f.OpenFile(path.c_str()), 0);
  EXPECT_GT(f.GetSweepCount(), sweep);
  CZEVAStream* s = f.GetStream(stream);
  std::vector<short> v(static_cast<std::size_t>(s->GetSweepRawDataBufferSize(sweep)));
  v.resize(static_cast<std::size_t>(s->GetSweepRawData(v.data(), static_cast<long>(v.size()), sweep)));
  return v;
}

class ToolExport : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_TOOL();
    zevawriter::SynthOptions o;
    o.durationSeconds(1.0);
    o.framesPerChunk = 1000;  // 40 ms chunks: ranges cross several chunk borders
    continuous = writeSynth(dir, "c.zev", zevawriter::Synth(o));
    o.triggered = true;
    o.sweepFrames = 5000;  // 0.2 s sweeps, 400 ms gaps
    o.durationSeconds(1.0);
    triggered = writeSynth(dir, "t.zev", zevawriter::Synth(o));
  }
  TempDir dir;
  std::string continuous, triggered;
};

TEST_F(ToolExport, NpyEqualsTheLibrarySamplesForTimeRanges) {
  struct Case {
    const char* from;
    const char* to;
    std::uint64_t fromNs, toNs;
  };
  // Inside one chunk, across chunk borders, on borders, one sample, the whole stream.
  const Case cases[] = {{"0.010", "0.020", 10000000, 20000000},
                        {"35ms", "125ms", 35000000, 125000000},
                        {"40ms", "80ms", 40000000, 80000000},
                        {"500000us", "500040us", 500000000, 500040000},
                        {"0", "1", 0, 1000000000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " to " + c.to);
    const ToolResult r = runTool(
        dir, {"export", continuous, "-s", "0", "--from", c.from, "--to", c.to, "--format", "npy", "-o", "x.npy"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Npy n = readNpy(dir.file("x.npy"));
    const std::vector<short> want = libraryRange(continuous, 0, c.fromNs, c.toNs);
    EXPECT_EQ(n.descr, "<i2");
    EXPECT_EQ(n.cols, 60u);
    ASSERT_EQ(n.rows * n.cols, want.size());
    for (std::size_t i = 0; i < want.size(); ++i) ASSERT_EQ(n.values[i], want[i]) << "value " << i;
    // And the values are the writer's signal (frame-interleaved, frames from the range start).
    const std::uint64_t firstFrame = c.fromNs / 40000;
    for (std::size_t fr = 0; fr < n.rows; fr += 97)
      for (std::size_t ch = 0; ch < 60; ch += 7)
        ASSERT_EQ(n.values[fr * 60 + ch], zevawriter::sampleValue(0, ch, firstFrame + fr));
  }
  // Without --from and --to: the whole stream.
  const ToolResult all = runTool(dir, {"export", continuous, "-s", "elec0001", "-f", "npy", "-o", "all.npy"});
  ASSERT_EQ(all.exitCode, 0) << all.err;
  EXPECT_EQ(readNpy(dir.file("all.npy")).rows, 25000u);
  // An end far beyond the recording (the time stamp would wrap) ends at the last chunk.
  const ToolResult beyond = runTool(
      dir, {"export", continuous, "-s", "0", "--from", "0.5", "--to", "10000000000", "-f", "npy", "-o", "far.npy"});
  ASSERT_EQ(beyond.exitCode, 0) << beyond.err;
  EXPECT_EQ(readNpy(dir.file("far.npy")).rows, 12500u);
  // The cut is reported, as is a range that holds nothing (the gap between two sweeps).
  EXPECT_NE(beyond.err.find("note: --to 10000000000 lies past the end of the stream (1 s)"), std::string::npos)
      << beyond.err;
  EXPECT_EQ(all.err, "");
  const ToolResult gap =
      runTool(dir, {"export", triggered, "-s", "0", "--from", "0.25", "--to", "0.35", "-f", "npy", "-o", "gap.npy"});
  ASSERT_EQ(gap.exitCode, 0) << gap.err;
  EXPECT_EQ(readNpy(dir.file("gap.npy")).rows, 0u);
  EXPECT_NE(gap.err.find("note: no samples in the range --from 0.25 --to 0.35"), std::string::npos) << gap.err;
  const ToolResult late = runTool(dir, {"export", continuous, "-s", "0", "--from", "2", "-f", "csv", "-o", "late.csv"});
  ASSERT_EQ(late.exitCode, 0) << late.err;
  EXPECT_NE(late.err.find("note: --from 2 lies at or past the end of the stream (1 s)"), std::string::npos) << late.err;
}

TEST_F(ToolExport, ChannelSubsetPhysicalValuesAndFormatsAgree) {
  const ToolResult npy = runTool(dir, {"export", continuous, "-s", "anlg0001", "--from", "0.2", "--to", "0.25",
                                       "--channels", "A4,#0-#1,A3", "--physical", "-f", "npy", "-o", "p.npy"});
  ASSERT_EQ(npy.exitCode, 0) << npy.err;
  const Npy n = readNpy(dir.file("p.npy"));
  EXPECT_EQ(n.descr, "<f8");
  ASSERT_EQ(n.cols, 4u);
  const std::vector<short> want = libraryRange(continuous, 1, 200000000, 250000000);
  ASSERT_EQ(n.rows, want.size() / 4);
  const std::vector<long> order = {3, 0, 1, 2};
  for (std::size_t fr = 0; fr < n.rows; ++fr)
    for (std::size_t k = 0; k < 4; ++k)
      ASSERT_DOUBLE_EQ(n.values[fr * 4 + k], want[fr * 4 + static_cast<std::size_t>(order[k])] * 1e-4);

  // The same selection as raw int16 and as CSV.
  const ToolResult raw = runTool(dir, {"export", continuous, "-s", "1", "--from", "0.2", "--to", "0.25", "-c",
                                       "A4,A1,#1-2", "-f", "raw", "-o", "p.raw"});
  ASSERT_EQ(raw.exitCode, 0) << raw.err;
  const std::string rb = slurp(dir.file("p.raw"));
  ASSERT_EQ(rb.size(), n.rows * 4 * 2);
  for (std::size_t i = 0; i < n.rows * 4; ++i) {
    std::int16_t v;
    std::memcpy(&v, rb.data() + 2 * i, 2);
    ASSERT_DOUBLE_EQ(v * 1e-4, n.values[i]);
  }
  const ToolResult csv = runTool(dir, {"export", continuous, "-s", "1", "--from", "0.2", "--to", "0.25", "-c",
                                       "#3,#0,A2,A3", "-f", "csv", "-o", "p.csv"});
  ASSERT_EQ(csv.exitCode, 0) << csv.err;
  std::istringstream lines(slurp(dir.file("p.csv")));
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, "time_s,A4,A1,A2,A3");
  std::size_t rows = 0;
  while (std::getline(lines, line)) {
    std::istringstream cells(line);
    std::string cell;
    std::getline(cells, cell, ',');
    EXPECT_NEAR(std::stod(cell), 0.2 + rows * 40e-6, 1e-9);
    for (std::size_t k = 0; k < 4; ++k) {
      std::getline(cells, cell, ',');
      ASSERT_EQ(std::stoi(cell) * 1e-4, n.values[rows * 4 + k]) << line;
    }
    ++rows;
  }
  EXPECT_EQ(rows, n.rows);
}

// On a 60-electrode array the electrode names are numbers: an item is a name first, "#12" a
// slot, and an item that is neither is refused with the names listed.
TEST_F(ToolExport, ChannelsAreChosenByNameOrBySlotNeverByAccident) {
  const ToolResult r =
      runTool(dir, {"export", continuous, "-s", "0", "--to", "200us", "-c", "12,13,#12", "-f", "csv", "-o", "n.csv"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::istringstream lines(slurp(dir.file("n.csv")));
  std::string line;
  std::getline(lines, line);
  const std::vector<std::string>& names = zevawriter::electrodeNames60();
  EXPECT_EQ(line, "time_s,12,13," + names[12]);
  const std::size_t want[] = {0, 1, 12};  // the slots of "12", "13" and #12
  std::size_t frame = 0;
  while (std::getline(lines, line)) {
    std::istringstream cells(line);
    std::string cell;
    std::getline(cells, cell, ',');
    for (std::size_t k = 0; k < 3; ++k) {
      std::getline(cells, cell, ',');
      EXPECT_EQ(std::stoi(cell), zevawriter::sampleValue(0, want[k], frame)) << line;
    }
    ++frame;
  }
  EXPECT_EQ(frame, 5u);
  for (const char* item : {"99", "#60", "12,", "E1"}) {
    SCOPED_TRACE(item);
    const ToolResult bad = runTool(dir, {"export", continuous, "-s", "0", "-c", item, "-f", "csv", "-o", "bad.csv"});
    EXPECT_EQ(bad.exitCode, 2);
    if (std::string(item) != "12,") {
      EXPECT_NE(bad.err.find("the channels are: 12, 13, 14"), std::string::npos) << bad.err;
    }
  }
}

TEST_F(ToolExport, WholeSweepsEqualTheLibrarySweepReader) {
  for (long sweep : {0L, 2L, 4L}) {
    SCOPED_TRACE("sweep " + std::to_string(sweep));
    const ToolResult r =
        runTool(dir, {"export", triggered, "-s", "0", "--sweep", std::to_string(sweep), "-f", "npy", "-o", "s.npy"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Npy n = readNpy(dir.file("s.npy"));
    const std::vector<short> want = librarySweep(triggered, 0, sweep);
    ASSERT_EQ(n.rows, 5000u);
    ASSERT_EQ(n.rows * n.cols, want.size());
    for (std::size_t i = 0; i < want.size(); ++i) ASSERT_EQ(n.values[i], want[i]) << "value " << i;
    EXPECT_EQ(n.values[0], zevawriter::sampleValue(0, 0, static_cast<std::uint64_t>(sweep) * 5000));
  }
  const ToolResult past = runTool(dir, {"export", triggered, "-s", "0", "--sweep", "5", "-f", "npy", "-o", "s5.npy"});
  EXPECT_EQ(past.exitCode, 2);
  EXPECT_NE(past.err.find("has 5"), std::string::npos) << past.err;
}

TEST_F(ToolExport, DevicesAreWrittenThroughAndLinksKept) {
#if defined(_WIN32)
  // The null device is written as it is, not replaced by a renamed file.
  const auto quiet = listDir(dir.path());
  const ToolResult toNull = runTool(dir, {"export", continuous, "-s", "0", "--to", "80us", "-f", "csv", "-o", "NUL"});
  ASSERT_EQ(toNull.exitCode, 0) << toNull.err;
  EXPECT_EQ(listDir(dir.path()), quiet);
#else
  // /dev/stdout is written as it is (here it is the tool's redirected standard output), not
  // replaced by a renamed file.
  const ToolResult toStdout = runTool(
      dir, {"export", continuous, "-s", "0", "--to", "80us", "--channels", "#0", "-f", "csv", "-o", "/dev/stdout"});
  ASSERT_EQ(toStdout.exitCode, 0) << toStdout.err;
  EXPECT_EQ(toStdout.out.rfind("time_s,", 0), 0u) << toStdout.out;
  EXPECT_EQ(std::count(toStdout.out.begin(), toStdout.out.end(), '\n'), 3);  // header and two frames
#endif

  // A symbolic link stays a link; the file it names receives the export.
  namespace fs = std::filesystem;
  {
    std::ofstream(fs::u8path(dir.file("real.csv"))) << "old";
  }
  std::error_code ec;
  fs::create_symlink(fs::u8path(dir.file("real.csv")), fs::u8path(dir.file("link.csv")), ec);
#if defined(_WIN32)
  if (ec)
    GTEST_SKIP() << "no symbolic link can be made here (Wine makes none; Windows lets few users): " << ec.message();
#endif
  ASSERT_FALSE(ec) << ec.message();
  const ToolResult viaLink =
      runTool(dir, {"export", continuous, "-s", "0", "--to", "80us", "-f", "csv", "-o", dir.file("link.csv")});
  ASSERT_EQ(viaLink.exitCode, 0) << viaLink.err;
  EXPECT_TRUE(fs::is_symlink(fs::u8path(dir.file("link.csv"))));
  EXPECT_EQ(slurp(dir.file("real.csv")).rfind("time_s,", 0), 0u);
}

TEST_F(ToolExport, OutputAppearsOnlyWhenComplete) {
  // A finished export leaves exactly the target; no temporary file stays behind, and the
  // progress bar stays off when stderr is not a terminal.
  const auto before = listDir(dir.path());
  const ToolResult ok = runTool(dir, {"export", continuous, "-s", "0", "-f", "raw", "-o", "done.raw"});
  ASSERT_EQ(ok.exitCode, 0) << ok.err;
  EXPECT_EQ(ok.err, "");
  EXPECT_EQ(ok.out, "");
  auto after = listDir(dir.path());
  after.erase(std::find(after.begin(), after.end(), "done.raw"));
  EXPECT_EQ(after, before);

  // An export that fails keeps an existing target untouched.
  { std::ofstream(dir.file("keep.npy")) << "old"; }
  const ToolResult bad = runTool(dir, {"export", continuous, "-s", "trig0001", "-f", "npy", "-o", "keep.npy"});
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_EQ(slurp(dir.file("keep.npy")), "old");
}

// An export interrupted while it writes leaves neither the target nor its temporary file.
TEST_F(ToolExport, InterruptedExportLeavesNothing) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows has no signal that one program sends another: ending the tool from here "
                  "is a hard stop that runs no handler";
#endif
  zevawriter::SynthOptions big;
  big.durationSeconds(30.0);
  big.withSpikes = false;
  const std::string bigPath = writeSynth(dir, "big.zev", zevawriter::Synth(big));
  const auto quiet = listDir(dir.path());
  bool sawTemp = false;
  const ToolResult killed = runTool(dir, {"export", bigPath, "-s", "0", "--physical", "-f", "csv", "-o", "big.csv"},
                                    [&](zevatest::RunningProgram& tool) {
                                      // Wait for the temporary file to appear, then stop the tool.
                                      for (int i = 0; i < 2000 && !sawTemp; ++i) {
                                        for (const std::string& n : listDir(dir.path()))
                                          if (n.find("big.csv") != std::string::npos && n != "big.csv") sawTemp = true;
                                        if (!sawTemp) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                      }
                                      tool.terminate();
                                    });
  ASSERT_TRUE(sawTemp) << "the export never showed its temporary file";
  EXPECT_EQ(killed.signal, SIGTERM);
  EXPECT_EQ(listDir(dir.path()), quiet);
}

}  // namespace
