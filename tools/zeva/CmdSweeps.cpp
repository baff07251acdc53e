// zeva sweeps: the sweep table of a recording. zeva merge: joins data files into one.
#include <iostream>

#include "Commands.h"
#include "DataFile.h"
#include "Errors.h"
#include "Output.h"
#include "Progress.h"
#include "Times.h"

namespace zevatool {

namespace {

void runSweeps(const std::string& path, const std::string& indexDir, bool asJson) {
  OpenRecording rec(path);
  CZEVAStreamFile& f = rec.file();
  setIndexFolder(f, indexDir);
  // This must be read before GetSweepCount, which may build an index in memory. Asked afterwards,
  // an index made just now would look like one that came with the file.
  const bool stored = f.GetIndex() && !f.GetIndex()->m_Items.empty();
  long n = 0;
  {
    // The inner block ends the progress display before any result is printed. reports refers to
    // progress and is declared after it, so it is destroyed first.
    Progress progress("Generating index");
    ProgressReports reports(f, progress);
    n = f.GetSweepCount();
  }
  rec.check();
  const std::uint64_t start = rec.start();
  json rows = json::array();
  for (long i = 0; i < n; ++i) {
    // The returned time stamps belong to the caller, and the unique pointers free them on each
    // pass, also when the loop stops early. A sweep lacking either end closes the table.
    std::unique_ptr<CZEVATimeStamp> a(f.GetSweepStartTimeAt(i)), b(f.GetSweepEndTimeAt(i));
    if (!a || !b) break;
    const std::uint64_t from = a->GetTimeStamp(), to = b->GetTimeStamp();
    // Start and end are offsets from the recording start, whereas the duration is measured from
    // the sweep's own start.
    rows.push_back({{"sweep", i},
                    {"start_s", secondsFrom(start, from)},
                    {"end_s", secondsFrom(start, to)},
                    {"duration_s", secondsFrom(from, to)},
                    {"start_ns", nanosecondsFrom(start, from)},
                    {"end_ns", nanosecondsFrom(start, to)}});
  }
  const long mode = f.GetRecordingMode();
  json doc{{"file", path},
           {"recording_mode", mode},
           {"index_in_file", stored},
           {"index_entries", f.GetIndex() ? f.GetIndex()->m_Items.size() : 0},
           {"count", rows.size()},
           {"sweeps", rows}};
  if (asJson) return printJson(doc);
  std::cout << n << (n == 1 ? " sweep" : " sweeps") << (mode == 0 ? " (continuous recording)" : "") << '\n';
  printTable(doc["sweeps"], {"sweep", "start_s", "end_s", "duration_s"});
}

// All inputs are opened before merging begins, so one that cannot be opened stops the command
// before any output is written. files owns the recordings and must outlive the merge, because ptrs
// holds plain pointers into them.
void runMerge(const std::string& outPath, const std::vector<std::string>& inputs) {
  if (inputs.empty()) usageError("merge needs at least one input file");
  if (outPath.empty()) usageError("empty output name");
  std::vector<std::unique_ptr<OpenRecording>> files;
  for (const std::string& in : inputs) files.emplace_back(new OpenRecording(in));
  std::vector<CZEVAStreamFile*> ptrs;
  for (auto& f : files) ptrs.push_back(&f->file());

  // The library writes the merged file under a temporary name, syncs it and renames it into
  // place; a failure, a cancel or a signal leaves the old output as it was.
  std::vector<char> path(outPath.begin(), outPath.end());
  path.push_back('\0');
  CZEVAStreamFile merged;
  int r = 1;
  {
    // The signal guard encloses the progress block, so it is still active when the display has
    // closed. A stop is raised before r is looked at, and so is not reported as a failed merge.
    StopOnSignal stop;
    {
      Progress progress("Merging");
      ProgressReports reports(merged, progress);
      r = merged.CopyMerge(ptrs.data(), static_cast<int>(ptrs.size()), path.data(), &ProgressReports::callback);
    }
    stop.raiseIfStopped();
  }
  merged.CloseFile();
  if (r != 0) {
    // The buffer is one byte longer than the size passed on and starts out zeroed. Even a message
    // filling all 256 bytes is thus terminated, and an untouched buffer reads as "unknown reason".
    char msg[257] = {};
    CZEVAStreamFile::GetLastMergeError(msg, 256);
    fileError(std::string("merge failed: ") + (msg[0] ? msg : "unknown reason"));
  }
}

}  // namespace

// As in the other commands, shared pointers carry the option values from parsing to the callbacks.
void addSweepsCommands(CLI::App& app) {
  {
    auto* cmd = app.add_subcommand("sweeps", "The sweep table (a continuous recording is one sweep)");
    auto path = std::make_shared<std::string>();
    auto dir = std::make_shared<std::string>();
    auto asJson = std::make_shared<bool>(false);
    cmd->add_option("FILE", *path, "Data file")->required();
    // Without this option an empty name goes to setIndexFolder.
    cmd->add_option("--index-dir", *dir, "Folder where the index file is read and written");
    cmd->add_flag("--json", *asJson, "Print one JSON document");
    cmd->callback([=] { runSweeps(*path, *dir, *asJson); });
  }
  {
    auto* cmd = app.add_subcommand("merge", "Merge data files of one experiment into one data file");
    auto out = std::make_shared<std::string>();
    auto inputs = std::make_shared<std::vector<std::string>>();
    cmd->add_option("-o,--output", *out, "Merged data file")->required();
    cmd->add_option("IN", *inputs, "Input data files")->required();
    cmd->callback([=] { runMerge(*out, *inputs); });
  }
}

}  // namespace zevatool
