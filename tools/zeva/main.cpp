// zeva: the command-line tool over the library. Each command lives in its own source file;
// this one builds the command line, runs the chosen command and turns failures into exit
// codes: 0 success, 1 a file that cannot be used (or an output that cannot be written),
// 2 a usage error.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <new>

#include "Commands.h"
#include "DataFile.h"
#include "Errors.h"
#include "detail/Platform.h"
#include "zeva_version.h"

namespace {

// Memory held back for the way out: the first allocation that fails releases it and is tried
// again, so that the clean-up after an allocation that fails (destructors that themselves
// allocate) can still run. A second failure throws std::bad_alloc as usual.
char* g_reserve = nullptr;

void releaseReserve() {
  delete[] g_reserve;
  g_reserve = nullptr;
  std::set_new_handler(nullptr);
}

// Whether everything printed reached standard output; a message on stderr when not.
bool stdoutWritten() {
  // Nothing waiting to be written: the writes so far have been checked as they went out.
  if (!zeva::platform::hasUnwrittenOutput(stdout) && !std::ferror(stdout) && std::cout.good()) return true;
  std::cout.flush();
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  const int err = errno;
  if (flushed && !std::ferror(stdout) && std::cout.good()) return true;
  std::fprintf(stderr, "zeva: writing standard output failed%s%s%s\n", err != 0 ? " (" : "",
               err != 0 ? std::strerror(err) : "", err != 0 ? ")" : "");
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zevatool;
  // A file-size limit makes a write fail (and the output be dropped) instead of killing the
  // program with its temporary file left behind.
  zeva::platform::ignoreFileSizeLimitSignal();
  // Everything, the command line's own set-up included, runs inside the handlers: out of
  // memory is a message and exit code 1 wherever it happens.
  try {
    g_reserve = new char[1 << 16];
    std::set_new_handler(releaseReserve);
    CLI::App app{"zeva: reads, exports, merges and draws multichannel electrophysiology data files"};
    app.require_subcommand(1);
    app.set_help_all_flag("--help-all", "Show the help of every command");
    app.set_version_flag("--version", "zeva " ZEVA_VERSION, "Show the version of zeva");
    addInfoCommands(app);
    addLayoutCommand(app);
    addEventsCommand(app);
    addExportCommand(app);
    addSweepsCommands(app);
    addPlotCommand(app);
    addSynthCommand(app);
    try {
      // File names arrive as UTF-8 on every system (on Windows from the wide command line).
      // CLI11 takes the arguments after the program name, last first.
      std::vector<std::string> args = zeva::platform::utf8Arguments(argc, argv);
      if (!args.empty()) {
        app.name(args.front());
        args.erase(args.begin());
      }
      std::reverse(args.begin(), args.end());
      zeva::platform::prepareStandardStreams();
      app.parse(args);
      // A command that printed what it read ends with an error when a read failed on the way.
      OpenRecording::checkAll();
    } catch (const CLI::ParseError& e) {
      const int code = app.exit(e);
      if (!stdoutWritten()) return kExitFile;
      return code == 0 ? kExitOk : kExitUsage;
    }
  } catch (const ToolError& e) {
    std::cerr << "zeva: " << e.what() << '\n';
    return e.code();
  } catch (const std::bad_alloc&) {
    std::fputs("zeva: out of memory\n", stderr);
    return kExitFile;
  } catch (const std::exception& e) {
    std::cerr << "zeva: " << e.what() << '\n';
    return kExitFile;
  }
  return stdoutWritten() ? kExitOk : kExitFile;
}
