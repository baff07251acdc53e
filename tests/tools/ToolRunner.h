// Runs the built zeva program for the tool tests: arguments as given (no shell), standard
// output and error captured, the exit status or the signal that ended it.
#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "Process.h"
#include "Synth.h"
#include "TempDir.h"
#include "zeva.h"

#ifndef ZEVA_TOOL_PATH
#define ZEVA_TOOL_PATH ""
#endif

namespace zevatest {

struct ToolResult {
  int exitCode = -1;  // -1 when ended by a signal
  int signal = 0;
  std::string out;
  std::string err;
  nlohmann::json json() const {
    try {
      return nlohmann::json::parse(out);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "output is no JSON document: " << e.what() << "\n" << out.substr(0, 400);
      return nlohmann::json();
    }
  }
};

inline std::string toolPath() { return ZEVA_TOOL_PATH; }

inline std::string slurp(const std::string& path) {
  std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Starts the tool with its output going to files in `dir`; `whileRunning` (optional) is
// called with the running tool before waiting for it.
inline ToolResult runTool(const TempDir& dir, const std::vector<std::string>& args,
                          const std::function<void(RunningProgram&)>& whileRunning = nullptr) {
  ToolResult r;
  const std::string outPath = dir.file(".tool-stdout"), errPath = dir.file(".tool-stderr");
  std::vector<std::string> argv{toolPath()};
  argv.insert(argv.end(), args.begin(), args.end());
  const ProgramResult p = runProgram(argv, dir.path(), outPath, errPath, whileRunning);
  if (!p.started) {
    ADD_FAILURE() << "the tool could not be started";
    return r;
  }
  r.exitCode = p.exitCode;
  r.signal = p.signal;
  r.out = slurp(outPath);
  r.err = slurp(errPath);
  std::remove(outPath.c_str());
  std::remove(errPath.c_str());
  return r;
}

// Writes a synthetic recording into the folder and returns its path.
inline std::string writeSynth(const TempDir& dir, const std::string& name, const zevawriter::Synth& synth) {
  const std::string path = dir.file(name);
  EXPECT_TRUE(synth.writeTo(path));
  return path;
}

// Names in the folder (hidden ones included, the tool's captured output excluded).
inline std::vector<std::string> listDir(const std::string& path) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::u8path(path), ec)) {
    const std::string n = e.path().filename().u8string();
    if (n.rfind(".tool-", 0) != 0) names.push_back(n);
  }
  std::sort(names.begin(), names.end());
  return names;
}
}  // namespace zevatest

#define REQUIRE_TOOL()                                                  \
  do {                                                                  \
    if (zevatest::toolPath().empty()) GTEST_SKIP() << "zeva not built"; \
  } while (0)
