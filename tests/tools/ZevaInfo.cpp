// zeva info: prints a data file's header and streams, and names the reason when a file
// cannot be read.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "Recording.h"
#include "TempDir.h"

namespace zw = zevawriter;

namespace {

// The tool lies next to the tests in the build tree (tests run in <build>/tests).
const char* kTool = "../tools/zeva/zeva";

struct ToolRun {
  int exitCode;
  std::string output;  // stdout and stderr
};

ToolRun run(const std::string& args) {
  std::string cmd = std::string(kTool) + " " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  ToolRun r{-1, ""};
  if (!p) return r;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  int status = pclose(p);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

bool toolBuilt() {
  FILE* f = std::fopen(kTool, "rb");
  if (f) std::fclose(f);
  return f != nullptr;
}

TEST(ZevaInfo, PrintsHeaderStreamsAndChannels) {
  if (!toolBuilt()) GTEST_SKIP() << "the zeva tool is not built";
  zevatest::TempDir dir;
  zw::Recording r;
  r.header.version = 9;
  r.header.recordingMode = 1;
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
  s.dataType = "trigger";
  s.name = "Trigger 1";
  s.bufferId = "trig0001";
  r.addStream(s);
  ToolRun out = run(dir.write("rec.zev", r.build()));
  EXPECT_EQ(out.exitCode, 2);  // no command

  out = run("info " + dir.file("rec.zev"));
  ASSERT_EQ(out.exitCode, 0) << out.output;
  EXPECT_NE(out.output.find("file header 9"), std::string::npos) << out.output;
  EXPECT_NE(out.output.find("2010-06-15 12:00:00.000"), std::string::npos);
  EXPECT_NE(out.output.find("triggered"), std::string::npos);
  EXPECT_NE(out.output.find("\n1       trigger  Trigger 1           trig0001   1"), std::string::npos) << out.output;
  EXPECT_EQ(out.output.find("E17"), std::string::npos);  // the channels only on request

  out = run("info --channels " + dir.file("rec.zev"));
  ASSERT_EQ(out.exitCode, 0) << out.output;
  EXPECT_NE(out.output.find("\n0     0   17    E17 "), std::string::npos) << out.output;
}

TEST(ZevaInfo, NamesWhyAFileCannotBeRead) {
  if (!toolBuilt()) GTEST_SKIP() << "the zeva tool is not built";
  zevatest::TempDir dir;
  zw::Recording bad;
  bad.header.version = 12;
  struct Case {
    std::string path;
    const char* message;
  };
  const Case cases[] = {{dir.file("missing.zev"), "cannot open"},
                        {dir.write("foreign.zev", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 0}), "not a data file"},
                        {dir.write("bad.zev", bad.build()), "header unreadable"}};
  for (const Case& c : cases) {
    ToolRun out = run("info " + c.path);
    EXPECT_EQ(out.exitCode, 1) << c.message;
    EXPECT_NE(out.output.find(c.message), std::string::npos) << out.output;
  }
}

}  // namespace
