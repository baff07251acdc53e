// zeva merge and zeva synth end to end, and the progress bar on a terminal.
#include "ToolRunner.h"

#if !defined(_WIN32)
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace zevatest;

namespace {

class ToolMergeSynth : public ::testing::Test {
 protected:
  void SetUp() override { REQUIRE_TOOL(); }
  TempDir dir;
};

TEST_F(ToolMergeSynth, SynthWritesTheWritersRecording) {
  struct Case {
    std::vector<std::string> args;
    zevawriter::SynthOptions options;
  };
  std::vector<Case> cases;
  {
    Case c{{"synth", "a.zev"}, {}};
    c.options.durationSeconds(2.0);
    cases.push_back(c);
  }
  {
    Case c{{"synth", "b.zev", "--header-version", "4", "--duration", "1500ms", "--triggered"}, {}};
    c.options.headerVersion = 4;
    c.options.triggered = true;
    c.options.durationSeconds(1.5);
    cases.push_back(c);
  }
  {
    Case c{{"synth", "c.zev", "--electrodes", "8", "--analog", "0", "--no-spikes", "--digital", "--chunk-frames", "300",
            "--duration", "0.1"},
           {}};
    c.options.electrodeChannels = 8;
    c.options.analogChannels = 0;
    c.options.withSpikes = false;
    c.options.withDigital = true;
    c.options.framesPerChunk = 300;
    c.options.durationSeconds(0.1);
    cases.push_back(c);
  }
  {
    // A later part of one experiment: its own start (UTC) and signal.
    Case c{{"synth", "d.zev", "--start", "2024-03-01T10:00:00.5Z", "--seed", "7", "--duration", "0.2"}, {}};
    c.options.startTime = 13353760800500000000ULL;
    c.options.seed = 7;
    c.options.durationSeconds(0.2);
    cases.push_back(c);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    const ToolResult r = runTool(dir, c.args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const zevawriter::Bytes want = zevawriter::Synth(c.options).build();
    const std::string got = slurp(dir.file(c.args[1]));
    ASSERT_EQ(got.size(), want.size());
    EXPECT_TRUE(std::equal(want.begin(), want.end(), reinterpret_cast<const unsigned char*>(got.data())));
  }
  // The file the tool wrote is readable by the tool.
  const ToolResult info = runTool(dir, {"info", "b.zev", "--json"});
  ASSERT_EQ(info.exitCode, 0) << info.err;
  EXPECT_EQ(info.json()["header_version"], 4);
  EXPECT_EQ(info.json()["recording_mode"]["code"], 1);
  const ToolResult later = runTool(dir, {"info", "d.zev", "--json"});
  ASSERT_EQ(later.exitCode, 0) << later.err;
  EXPECT_EQ(later.json()["start"]["calendar"], "2024-03-01T10:00:00.500000000Z");
}

TEST_F(ToolMergeSynth, MergeJoinsContinuousFilesAndReportsMismatches) {
  zevawriter::SynthOptions o;
  o.durationSeconds(0.4);
  const std::string a = writeSynth(dir, "a.zev", zevawriter::Synth(o));
  o.startTime += 10000000000ULL;  // recorded 10 s later
  const std::string b = writeSynth(dir, "b.zev", zevawriter::Synth(o));

  // Inputs in reverse order: the merge orders them by start time.
  const ToolResult r = runTool(dir, {"merge", "-o", "m.zev", b, a});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");  // no progress bar without a terminal
  const ToolResult info = runTool(dir, {"info", "m.zev", "--json"});
  ASSERT_EQ(info.exitCode, 0) << info.err;
  EXPECT_DOUBLE_EQ(info.json()["duration_s"].get<double>(), 0.8);  // joined without the gap

  // The merged samples: the first file's frames, then the second's.
  const ToolResult ex = runTool(dir, {"export", "m.zev", "-s", "0", "-c", "#5", "-f", "raw", "-o", "m.raw"});
  ASSERT_EQ(ex.exitCode, 0) << ex.err;
  const std::string raw = slurp(dir.file("m.raw"));
  ASSERT_EQ(raw.size(), 2u * 20000);
  for (std::size_t fr = 0; fr < 20000; fr += 111) {
    std::int16_t v;
    std::memcpy(&v, raw.data() + 2 * fr, 2);
    ASSERT_EQ(v, zevawriter::sampleValue(0, 5, fr % 10000)) << fr;
  }

  // A triggered file does not merge with a continuous one: exit 1, the merge's message, and
  // no output file.
  zevawriter::SynthOptions t;
  t.triggered = true;
  t.durationSeconds(1.0);
  const std::string trig = writeSynth(dir, "t.zev", zevawriter::Synth(t));
  const auto before = listDir(dir.path());
  const ToolResult bad = runTool(dir, {"merge", "-o", "bad.zev", a, trig});
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_NE(bad.err.find("Different recording modes."), std::string::npos) << bad.err;
  EXPECT_EQ(listDir(dir.path()), before);
}

// A merge never writes into one of its inputs: run twice with a glob that now takes in its
// own output, or with an input as the output, it refuses and every file stays as it was.
TEST_F(ToolMergeSynth, MergeNeverWritesIntoItsInputs) {
  zevawriter::SynthOptions o;
  o.durationSeconds(0.2);
  const std::string a = writeSynth(dir, "a.zev", zevawriter::Synth(o));
  o.startTime += 10000000000ULL;
  const std::string b = writeSynth(dir, "b.zev", zevawriter::Synth(o));
  ASSERT_EQ(runTool(dir, {"merge", "-o", "all.zev", a, b}).exitCode, 0);
  const std::string all = dir.file("all.zev");

  const std::vector<std::vector<std::string>> refused = {{"merge", "-o", all, a, all, b}, {"merge", "-o", a, a, b}};
  for (const std::vector<std::string>& args : refused) {
    SCOPED_TRACE(args[2]);
    const auto names = listDir(dir.path());
    const std::string before = slurp(args[2]);
    const ToolResult r = runTool(dir, args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Output file is one of the input files: " + args[2]), std::string::npos) << r.err;
    EXPECT_EQ(slurp(args[2]), before);
    EXPECT_EQ(listDir(dir.path()), names);
  }
}

#if !defined(_WIN32)
// Runs the tool on a pseudo-terminal and returns what it printed there.
std::string runOnTerminal(const TempDir& dir, const std::vector<std::string>& args, int& exitCode) {
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    std::vector<std::string> argv{toolPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> c;
    for (std::string& a : argv) c.push_back(&a[0]);
    c.push_back(nullptr);
    if (chdir(dir.path().c_str()) != 0) _exit(127);
    execv(c[0], c.data());
    _exit(127);
  }
  std::string out;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

#endif

TEST_F(ToolMergeSynth, ProgressBarOnlyOnATerminal) {
#if defined(_WIN32)
  GTEST_SKIP() << "a console of its own for the tool would need a pseudo console, which Wine lacks";
#else
  zevawriter::SynthOptions o;
  o.durationSeconds(2.0);
  const std::string a = writeSynth(dir, "a.zev", zevawriter::Synth(o));
  int code = -1;
  const std::string tty = runOnTerminal(dir, {"export", a, "-s", "0", "-f", "npy", "-o", "x.npy"}, code);
  EXPECT_EQ(code, 0) << tty;
  EXPECT_NE(tty.find("100%"), std::string::npos) << tty;
  EXPECT_NE(tty.find("#"), std::string::npos) << tty;
  const std::string b = writeSynth(dir, "b.zev", zevawriter::Synth(o));
  const std::string merge = runOnTerminal(dir, {"merge", "-o", "m.zev", a, b}, code);
  EXPECT_EQ(code, 0) << merge;
  EXPECT_NE(merge.find("Merging file"), std::string::npos) << merge;
  zevawriter::SynthOptions t;
  t.triggered = true;
  t.durationSeconds(1.0);
  const std::string trig = writeSynth(dir, "t.zev", zevawriter::Synth(t));
  const std::string sweeps = runOnTerminal(dir, {"sweeps", trig}, code);
  EXPECT_EQ(code, 0) << sweeps;
  EXPECT_NE(sweeps.find("Generating index"), std::string::npos) << sweeps;
  EXPECT_NE(sweeps.find("2 sweeps"), std::string::npos) << sweeps;
  // The same commands without a terminal print nothing.
  const ToolResult quiet = runTool(dir, {"export", a, "-s", "0", "-f", "npy", "-o", "y.npy"});
  EXPECT_EQ(quiet.exitCode, 0);
  EXPECT_EQ(quiet.err + quiet.out, "");
  const ToolResult quietSweeps = runTool(dir, {"sweeps", trig});
  EXPECT_EQ(quietSweeps.err, "");
#endif
}

}  // namespace
