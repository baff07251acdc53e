// Runs the built zeva program for the tool tests: arguments as given (no shell), standard
// output and error captured, the exit status or the signal that ended it.
#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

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
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Starts the tool with its output going to files in `dir`; `whileRunning` (optional) is
// called with the child's pid before waiting for it.
inline ToolResult runTool(const TempDir& dir, const std::vector<std::string>& args,
                          const std::function<void(pid_t)>& whileRunning = nullptr) {
  ToolResult r;
  const std::string outPath = dir.file(".tool-stdout"), errPath = dir.file(".tool-stderr");
  std::vector<std::string> argv{toolPath()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  for (std::string& a : argv) cargv.push_back(&a[0]);
  cargv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int o = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in = open("/dev/null", O_RDONLY);
    if (o < 0 || e < 0 || in < 0) _exit(127);
    dup2(o, 1);
    dup2(e, 2);
    dup2(in, 0);
    if (chdir(dir.path().c_str()) != 0) _exit(127);
    execv(cargv[0], cargv.data());
    _exit(127);
  }
  if (pid < 0) {
    ADD_FAILURE() << "fork failed";
    return r;
  }
  if (whileRunning) whileRunning(pid);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
  r.out = slurp(outPath);
  r.err = slurp(errPath);
  unlink(outPath.c_str());
  unlink(errPath.c_str());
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
  if (DIR* d = opendir(path.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != ".." && n.rfind(".tool-", 0) != 0) names.push_back(n);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}
}  // namespace zevatest

#define REQUIRE_TOOL()                                                   \
  do {                                                                   \
    if (zevatest::toolPath().empty()) GTEST_SKIP() << "zeva not built"; \
  } while (0)
