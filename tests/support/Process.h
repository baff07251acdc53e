// Runs a program for the tests, without a shell: the arguments as given, standard input from
// the null device, standard output and error into files, in a working folder of its own.
// One form for POSIX systems (fork and exec) and Windows (CreateProcess).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace zevatest {

// A program that runs; given to the caller's function while the test waits for it.
class RunningProgram {
 public:
  virtual ~RunningProgram() = default;
  // Asks the program to end as a user would (SIGTERM); on Windows, where one program cannot
  // send another a signal, it is ended at once.
  virtual void terminate() = 0;
};

struct ProgramResult {
  bool started = false;
  int exitCode = -1;  // -1 when ended by a signal
  int signal = 0;     // the signal that ended it (POSIX only)
};

// argv[0] is the program's path. `errPath` empty: standard error goes with standard output.
ProgramResult runProgram(const std::vector<std::string>& argv, const std::string& workDir, const std::string& outPath,
                         const std::string& errPath,
                         const std::function<void(RunningProgram&)>& whileRunning = nullptr);

}  // namespace zevatest
