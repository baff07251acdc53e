// zeva: the command-line tool over the library. Each command lives in its own source file;
// this one builds the command line, runs the chosen command and turns failures into exit
// codes: 0 success, 1 a file that cannot be used (or an output that cannot be written),
// 2 a usage error.
#include <exception>
#include <iostream>

#include "Commands.h"
#include "Errors.h"
#include "zeva_version.h"

int main(int argc, char** argv) {
  using namespace zevatool;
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
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);
    return code == 0 ? kExitOk : kExitUsage;
  } catch (const ToolError& e) {
    std::cerr << "zeva: " << e.what() << '\n';
    return e.code();
  } catch (const std::bad_alloc&) {
    std::cerr << "zeva: out of memory\n";
    return kExitFile;
  } catch (const std::exception& e) {
    std::cerr << "zeva: " << e.what() << '\n';
    return kExitFile;
  }
  return kExitOk;
}
