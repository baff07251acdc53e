// zeva info: prints a data file's header and streams, and names the reason when a file
// cannot be read.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Process.h"
#include "Recording.h"
#include "TempDir.h"

namespace zw = zevawriter;

namespace {

#ifndef ZEVA_TOOL_PATH
// Without a path from the build the file still compiles, and the tests skip themselves.
#define ZEVA_TOOL_PATH ""
#endif

struct ToolRun {
  int exitCode;
  std::string output;  // stdout and stderr
};

// Runs the tool inside the test folder and collects its output through a file there, which is read
// before it is removed. An exit code of -1 stands for a tool that did not start.
ToolRun run(const zevatest::TempDir& dir, const std::vector<std::string>& args) {
  std::vector<std::string> argv{ZEVA_TOOL_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  const std::string outPath = dir.file(".tool-output");
  const zevatest::ProgramResult p = zevatest::runProgram(argv, dir.path(), outPath, "");
  ToolRun r{p.started ? p.exitCode : -1, zevatest::readText(outPath)};
  std::remove(outPath.c_str());
  return r;
}

bool toolBuilt() { return std::string(ZEVA_TOOL_PATH) != ""; }

TEST(ZevaInfo, PrintsHeaderStreamsAndChannels) {
  if (!toolBuilt()) GTEST_SKIP() << "the zeva tool is not built";
  zevatest::TempDir dir;
  zw::Recording r;
  r.header.version = 9;
  r.header.recordingMode = 1;
  // Names the buffer of the trigger stream added below.
  r.header.startTriggerBufferId = "trig0001";
  zw::Stream s;
  s.dataType = "analog";
  s.name = "Electrode Raw Data";
  s.bufferId = "elec0001";
  zw::Channel c;
  c.hwid = 17;
  c.name = "E17";
  s.channels = {c};
  r.addStream(s);
  // The same object is changed and added again, so the trigger stream also carries the channel
  // E17.
  s.dataType = "trigger";
  s.name = "Trigger 1";
  s.bufferId = "trig0001";
  r.addStream(s);
  // write creates the file and returns its path; the later runs read the same file.
  ToolRun out = run(dir, {dir.write("rec.zev", r.build())});
  EXPECT_EQ(out.exitCode, 2);  // no command

  out = run(dir, {"info", dir.file("rec.zev")});
  ASSERT_EQ(out.exitCode, 0) << out.output;
  EXPECT_NE(out.output.find("file header 9"), std::string::npos) << out.output;
  EXPECT_NE(out.output.find("2010-06-15 12:00:00.000"), std::string::npos);
  EXPECT_NE(out.output.find("triggered"), std::string::npos);
  // The leading line break ties the match to the start of a row, here that of the second stream,
  // index 1.
  EXPECT_NE(out.output.find("\n1       trigger  Trigger 1           trig0001   1"), std::string::npos) << out.output;
  EXPECT_EQ(out.output.find("E17"), std::string::npos);  // the channels only on request

  out = run(dir, {"info", "--channels", dir.file("rec.zev")});
  ASSERT_EQ(out.exitCode, 0) << out.output;
  EXPECT_NE(out.output.find("\n0     0   17    E17 "), std::string::npos) << out.output;
}

TEST(ZevaInfo, NamesWhyAFileCannotBeRead) {
  if (!toolBuilt()) GTEST_SKIP() << "the zeva tool is not built";
  zevatest::TempDir dir;
  zw::Recording bad;
  // One past version 11, the highest that the writer's header tests list with a size of its own.
  bad.header.version = 12;
  struct Case {
    std::string path;
    const char* message;
  };
  // The three cases fail at successive stages: opening the file, recognising its first bytes, and
  // reading the header of a file that starts correctly.
  const Case cases[] = {{dir.file("missing.zev"), "cannot open"},
                        {dir.write("foreign.zev", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 0}), "not a data file"},
                        {dir.write("bad.zev", bad.build()), "header unreadable"}};
  for (const Case& c : cases) {
    ToolRun out = run(dir, {"info", c.path});
    // A file that cannot be read gives 1, while a call without a command gives 2.
    EXPECT_EQ(out.exitCode, 1) << c.message;
    EXPECT_NE(out.output.find(c.message), std::string::npos) << out.output;
  }
}

}  // namespace
