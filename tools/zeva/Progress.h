// The progress bar, and the library's progress reports routed to it.
#pragma once

#include <string>

class CZEVAStreamFile;

namespace zevatool {

// Progress bar on stderr when stderr is a terminal; nothing otherwise.
class Progress {
 public:
  explicit Progress(std::string label);
  ~Progress();
  // Percentage 0 to 100.
  void update(int percent);
  // Replaces the label (a new stage of the work).
  void label(const std::string& label);
  void done();
  bool active() const { return m_tty; }

 private:
  void draw();
  std::string m_label;
  int m_percent = -1;
  bool m_tty;
  bool m_done = false;
};

// Routes the library's progress reports (merge and index building) to `progress` while the
// object lives: the callback is set on `file` and removed again at the end.
class ProgressReports {
 public:
  ProgressReports(CZEVAStreamFile& file, Progress& progress);
  ~ProgressReports();
  ProgressReports(const ProgressReports&) = delete;
  ProgressReports& operator=(const ProgressReports&) = delete;
  // The callback to hand to the merger.
  static int callback(const char* message, int percent);

 private:
  CZEVAStreamFile& m_file;
};

// While it lives, the termination signals (SIGINT, SIGTERM, and SIGHUP where there is one) do
// not end the program at once: the library's progress callback (ProgressReports) asks the work in progress to stop, so
// that the library removes what it was writing. The signal then ends the program as usual (raise()).
class StopOnSignal {
 public:
  StopOnSignal();
  ~StopOnSignal();
  StopOnSignal(const StopOnSignal&) = delete;
  StopOnSignal& operator=(const StopOnSignal&) = delete;
  // Ends the program by the signal that came, if one did.
  void raiseIfStopped();
};

}  // namespace zevatool
