// Exit codes and messages of the tool: files that cannot be used (1, with the library's
// reason), usage errors (2), help (0), and damaged files that must never crash it.
#include "ToolRunner.h"

using namespace zevatest;

namespace {

// Writes a good half-second recording for each test and keeps its bytes in memory too, so that the
// tests can cut or overwrite copies without touching the good file.
class ToolErrors : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_TOOL();
    zevawriter::SynthOptions o;
    o.durationSeconds(0.5);
    const zevawriter::Synth synth(o);
    bytes = synth.build();
    good = dir.write("good.zev", bytes);
    // Offset of the first data chunk, which is also the length of the header area. The damage
    // below is placed relative to it.
    headerEnd = synth.recording().offsets().firstChunk;
  }
  TempDir dir;
  zevawriter::Bytes bytes;
  std::string good;
  std::uint64_t headerEnd = 0;
};

TEST_F(ToolErrors, FilesThatCannotBeUsedGiveOneAndTheReason) {
  // Begins like a ZIP archive and is readable, so it must be refused for its content and not for
  // failing to open.
  const std::string foreign = dir.write("foreign.zev", {'P', 'K', 3, 4, 'n', 'o', 't', ' ', 'a', ' ', 'r', 'e', 'c'});
  // Keeps the correct beginning of the file, so it gets past the check that refuses the foreign
  // file and fails later, with a different reason.
  const std::string truncated =
      dir.write("truncated.zev", zevawriter::Bytes(bytes.begin(), bytes.begin() + 200));  // inside the header
  struct Case {
    std::string file;
    const char* reason;
  };
  const Case cases[] = {
      {dir.file("missing.zev"), "cannot open"}, {foreign, "not a data file"}, {truncated, "header unreadable"}};
  for (const Case& c : cases) {
    // Only the first list names its type: the compiler deduces the element type from it, and the
    // other braced lists convert to that type. The merge case puts the good file first, so the
    // failure comes from a later input and must still leave no output file.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"info", c.file},
                                                 {"info", c.file, "--json"},
                                                 {"channels", c.file},
                                                 {"events", c.file, "-s", "0"},
                                                 {"export", c.file, "-s", "0", "-f", "npy", "-o", "x.npy"},
                                                 {"sweeps", c.file},
                                                 {"layout", c.file},
                                                 {"plot", c.file, "-s", "0", "--from", "0", "--to", "1", "-o", "p.svg"},
                                                 {"merge", "-o", "m.zev", good, c.file}}) {
      SCOPED_TRACE(args[0] + " " + c.file);
      const ToolResult r = runTool(dir, args);
      EXPECT_EQ(r.exitCode, 1);
      EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
      // Holds for the --json form as well: the reason goes to stderr and stdout stays empty.
      EXPECT_EQ(r.out, "");  // no half document on stdout
    }
  }
  // Nothing was created under the output names.
  for (const char* n : {"x.npy", "p.svg", "m.zev"}) EXPECT_EQ(slurp(dir.file(n)), "") << n;
}

TEST_F(ToolErrors, BadArgumentsGiveTwo) {
  // Apart from the cases without a file and the synth ones, each names the good recording, so the
  // file itself cannot be the cause of the failure. The ranges cover a reversed window (2 to 1),
  // an empty one (1 to 1) and reversed channels (#5-#2). Of the start times, 2023-02-29 does not
  // exist, one has no time of day and one has an offset in place of Z.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate", good},
      {"info"},
      {"info", good, "--no-such-option"},
      {"settings", good},  // --stream is required
      {"channels", good, "--stream", "9"},
      {"channels", good, "--stream", "nonesuch"},
      {"events", good, "-s", "0"},  // raw stream: no events
      {"events", good, "-s", "spks0001", "--from", "abc"},
      {"events", good, "-s", "spks0001", "--from", "-1"},
      {"events", good, "-s", "spks0001", "--from", "2", "--to", "1"},
      {"events", good, "-s", "spks0001", "--limit", "x"},
      {"events", good, "-s", "trig0001", "--waveforms"},
      {"export", good, "-s", "0", "-f", "xls", "-o", "x"},
      {"export", good, "-s", "0", "-f", "npy"},  // no output
      {"export", good, "-s", "0", "-f", "npy", "-o", "x", "--channels", "#60"},
      {"export", good, "-s", "0", "-f", "npy", "-o", "x", "--channels", "60"},  // no electrode has that name
      {"export", good, "-s", "0", "-f", "npy", "-o", "x", "--channels", "#5-#2"},
      {"export", good, "-s", "0", "-f", "npy", "-o", "x", "--channels", "nonesuch"},
      {"export", good, "-s", "0", "-f", "npy", "-o", "x", "--from", "1.5xs"},
      {"export", good, "-s", "0", "-f", "npy", "-o", "x", "--sweep", "1"},  // continuous: one sweep
      {"export", good, "-s", "0", "-f", "npy", "-o", "x", "--sweep", "0", "--from", "0"},
      {"export", good, "-s", "spks0001", "-f", "npy", "-o", "x"},
      {"plot", good, "-s", "0", "--from", "1", "--to", "1", "-o", "p.svg"},
      {"merge", "-o", "m.zev"},
      {"synth", "s.zev", "--header-version", "12"},
      {"synth", "s.zev", "--duration", "forever"},
      {"synth", "s.zev", "--start", "2023-02-29T00:00:00Z"},
      {"synth", "s.zev", "--start", "2024-03-01"},
      {"synth", "s.zev", "--start", "2024-03-01T10:00:00+01:00"},
      {"synth", "s.zev", "--seed", "-1"},
  };
  for (const auto& args : cases) {
    // The joined arguments label a failure; for the first case, with no arguments at all, the
    // label is empty.
    std::string line;
    for (const std::string& a : args) line += a + " ";
    SCOPED_TRACE(line);
    const ToolResult r = runTool(dir, args);
    // EXPECT rather than ASSERT, so one wrong case does not hide the ones after it.
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_FALSE(r.err.empty());
  }
  // x and s.zev are the output names used above; a refused command must not have written to them.
  EXPECT_EQ(slurp(dir.file("x")), "");
  EXPECT_EQ(slurp(dir.file("s.zev")), "");
}

TEST_F(ToolErrors, EveryCommandHasHelp) {
  for (const char* cmd :
       {"info", "channels", "settings", "layout", "events", "export", "sweeps", "merge", "plot", "synth"}) {
    SCOPED_TRACE(cmd);
    // No file or required option is given: help has to win over the check for missing arguments,
    // which would otherwise end with 2 as in the test above.
    const ToolResult r = runTool(dir, {cmd, "--help"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("Usage:"), std::string::npos);
    EXPECT_NE(r.out.find(cmd), std::string::npos);
  }
  const ToolResult top = runTool(dir, {"--help"});
  EXPECT_EQ(top.exitCode, 0);
  EXPECT_NE(top.out.find("export"), std::string::npos);
}

// Damaged copies of a good file: cut at many places and with garbage over the data area.
// Every command must end normally (0 or 1), never by a signal or an assertion.
TEST_F(ToolErrors, DamagedFilesNeverCrashTheTool) {
  std::vector<std::string> files;
  // The cuts fall on the last header byte, inside the size field of the first chunk (bytes 8 to 15
  // of its 32-byte header), 8 bytes into its payload, at two places further on, and 3 bytes before
  // the end of the file. The cast gives all entries one type, which the braced list needs.
  for (std::uint64_t cut : {headerEnd - 1, headerEnd + 10, headerEnd + 40, headerEnd + 4000, headerEnd + 300017,
                            static_cast<std::uint64_t>(bytes.size()) - 3}) {
    // Keeps begin() + cut inside the vector should the recording be shorter than a cut.
    if (cut >= bytes.size()) continue;
    files.push_back(dir.write("cut" + std::to_string(cut) + ".zev",
                              zevawriter::Bytes(bytes.begin(), bytes.begin() + static_cast<long>(cut))));
  }
  {
    // Size fields and records overwritten with 0xFF and with a pattern.
    zevawriter::Bytes b = bytes;
    // Only the size of the first chunk changes; its id and times stay valid. The size becomes the
    // largest 64-bit value, so adding the 16 bytes before it wraps round to 15 instead of moving
    // past the end of the file.
    for (std::size_t i = headerEnd + 8; i < headerEnd + 16 && i < b.size(); ++i) b[i] = 0xFF;
    files.push_back(dir.write("hugechunk.zev", b));
    zevawriter::Bytes c = bytes;
    // Starts with the first byte of the chunk id. As 7 shares no factor with 8, the step reaches
    // every byte position of the 8-byte fields in turn. The values depend only on the offset, so a
    // failure can be repeated.
    for (std::size_t i = headerEnd; i < c.size(); i += 7) c[i] = static_cast<unsigned char>(i * 131);
    files.push_back(dir.write("scrambled.zev", c));
    zevawriter::Bytes h = bytes;
    // Also hits byte 0, which becomes 0xA5, and then every 53rd byte up to the first chunk; the
    // data area stays as it was.
    for (std::size_t i = 0; i < headerEnd; i += 53) h[i] = static_cast<unsigned char>(0xA5 ^ i);
    files.push_back(dir.write("scrambledheader.zev", h));
  }
  {
    // Stream headers whose channel counts do not match the channel headers they store.
    for (std::uint32_t count : {0u, 3u, 40000u, 0xFFFFFFF0u}) {
      zevawriter::Recording rec;
      zevawriter::Stream s = zevawriter::makeStream("analog", "Electrode Raw Data", "elec0001", 1, 2);
      // Set after makeStream has created two channel headers, so only the count is wrong: too
      // small (0), one too many (3), or far too large (40000 and 4294967280). The chunk below
      // still holds frames of two channels.
      s.channelCount = count;
      rec.addStream(s);
      rec.addChunk(
          0, zevawriter::kDefaultStartTime, zevawriter::kDefaultStartTime + 4000000,
          zevawriter::rawFrames(2, 100, [](std::size_t c, std::size_t f) { return static_cast<std::int16_t>(c + f); }));
      files.push_back(dir.write("count" + std::to_string(count) + ".zev", rec.build()));
    }
  }
  for (const std::string& f : files) {
    // Keep --json as the last argument where it is used: the check at the end of the loop
    // recognises it by its place.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"info", f, "--json"},
                                                 {"channels", f, "--json"},
                                                 {"layout", f, "--json"},
                                                 {"settings", f, "-s", "0", "--json"},
                                                 {"events", f, "-s", "3", "--waveforms", "--json"},
                                                 {"events", f, "-s", "2", "--from", "0.1"},
                                                 {"sweeps", f, "--json"},
                                                 {"export", f, "-s", "0", "-f", "npy", "-o", "d.npy"},
                                                 {"plot", f, "-s", "0", "--from", "0", "--to", "0.5", "-o", "d.svg"}}) {
      SCOPED_TRACE(args[0] + " " + f);
      const ToolResult r = runTool(dir, args);
      // A crash shows up as a signal and not as an exit code, so it is checked separately.
      EXPECT_EQ(r.signal, 0) << r.err;
      // 2 is accepted as well: the recordings with a wrong channel count have a single stream, so
      // asking them for stream 2 or 3 is a usage error.
      EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 1 || r.exitCode == 2) << r.exitCode << " " << r.err;
      // Called only to parse the output. After a failure stdout need not hold a document, so this
      // is limited to exit code 0.
      if (r.exitCode == 0 && args.back() == "--json") r.json();  // a complete document
    }
  }
}

}  // namespace
