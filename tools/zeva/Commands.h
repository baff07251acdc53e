// The commands of the zeva tool.
#pragma once

#include <CLI/CLI.hpp>

namespace zevatool {

// Commands. Each adds its subcommand to the application; the callback runs the command and
// reports failures by throwing ToolError.
void addInfoCommands(CLI::App& app);    // info, channels, settings
void addLayoutCommand(CLI::App& app);   // layout
void addEventsCommand(CLI::App& app);   // events
void addExportCommand(CLI::App& app);   // export
void addSweepsCommands(CLI::App& app);  // sweeps, merge
void addPlotCommand(CLI::App& app);     // plot
void addSynthCommand(CLI::App& app);    // synth

}  // namespace zevatool
