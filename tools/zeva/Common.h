// Shared pieces of the zeva command-line tool: errors and exit codes, opening a data file,
// picking streams and channels, time arguments, JSON and text output, the progress bar and
// output files that appear under their final name only when complete.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "zeva.h"

namespace zevatool {

using json = nlohmann::ordered_json;

// Exit codes.
constexpr int kExitOk = 0;
constexpr int kExitFile = 1;   // the file cannot be used, or writing the output failed
constexpr int kExitUsage = 2;  // bad arguments

// A failure that ends the command with an exit code and a message on stderr.
class ToolError : public std::runtime_error {
 public:
  ToolError(int code, const std::string& message) : std::runtime_error(message), m_code(code) {}
  int code() const { return m_code; }

 private:
  int m_code;
};

[[noreturn]] inline void usageError(const std::string& message) { throw ToolError(kExitUsage, message); }
[[noreturn]] inline void fileError(const std::string& message) { throw ToolError(kExitFile, message); }

// The reason OpenFile gives for a result code, in words.
const char* openFailureText(int code);

// An open data file; the constructor fails with a file error (exit 1) and the library's reason.
class OpenRecording {
 public:
  explicit OpenRecording(const std::string& path);
  ~OpenRecording();
  OpenRecording(const OpenRecording&) = delete;
  OpenRecording& operator=(const OpenRecording&) = delete;

  CZEVAStreamFile& file() { return *m_file; }
  CZEVAStreamFile* operator->() { return m_file.get(); }
  const std::string& path() const { return m_path; }
  // The recording start (the start time stamp) in nanoseconds since 1601.
  std::uint64_t start();

 private:
  std::string m_path;
  std::unique_ptr<CZEVAStreamFile> m_file;
};

// A text field from the library: empty for a null pointer.
inline std::string text(const char* s) { return s ? std::string(s) : std::string(); }

// The stream that `which` names: its index, its buffer id or its name. Usage error otherwise.
long findStream(CZEVAStreamFile& file, const std::string& which);

// Time arguments: seconds from the recording start, "1.5", "1.5s", "1500ms", "250us", "40ns".
// Returns nanoseconds; usage error for anything else (negative values included).
std::uint64_t parseDuration(const std::string& text, const std::string& option);

// Seconds from the recording start of an absolute time stamp (negative before the start).
double secondsFrom(std::uint64_t start, std::uint64_t t);
std::int64_t nanosecondsFrom(std::uint64_t start, std::uint64_t t);

// start + offset, held at the largest time stamp instead of wrapping around.
inline std::uint64_t addClamped(std::uint64_t start, std::uint64_t offset) {
  return offset > UINT64_MAX - start ? UINT64_MAX : start + offset;
}

// A time stamp at an offset from the recording start.
CZEVATimeStamp stampAt(std::uint64_t start, std::uint64_t offsetNs);

// "2010-06-15T12:00:00.000000000Z" for an absolute time stamp.
std::string calendarText(std::uint64_t t);

// Channel slots from a list such as "0,3-5,A1" (slot numbers, ranges and channel names).
// Empty text gives every channel. Usage error for an unknown name or a slot out of range.
std::vector<long> parseChannelList(CZEVAStream& stream, const std::string& list);

// Number of channel slots that can be addressed (slot numbers are 16-bit): the stream's
// channel count, bounded so that a damaged count cannot make a loop run for billions of slots.
inline long channelSlots(CZEVAStream& s) {
  const long n = s.GetChannelCount();
  return n < 0 ? 0 : n > 32767 ? 32767 : n;
}

// The channel's name (copied out of the library's shared buffer).
std::string channelName(CZEVAChannel* ch);

// The settings object that GetInfo gives for a stream, deleted with its real type.
class StreamInfo {
 public:
  explicit StreamInfo(CZEVAStream& stream);
  ~StreamInfo();
  StreamInfo(const StreamInfo&) = delete;
  StreamInfo& operator=(const StreamInfo&) = delete;
  const std::string& type() const { return m_type; }
  template <class T>
  T* as() const {
    return static_cast<T*>(m_info);
  }
  explicit operator bool() const { return m_info != nullptr; }

 private:
  std::string m_type;
  void* m_info;
};

// Physical value of a raw 16-bit sample: (v - A/D zero) x units per A/D step, the
// difference taken as a signed 16-bit value so that signed samples with A/D zero 0 and
// offset-binary samples with A/D zero 32768 both come out right.
inline double physicalValue(std::int16_t v, int adZero, double unitsPerAD) {
  const auto d = static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint16_t>(v) -
                                                                       static_cast<std::uint16_t>(adZero)));
  return d * unitsPerAD;
}

// Output: one JSON document, or text.
void printJson(const json& doc);
// Text form of a JSON object: one "key  value" line per member, nested objects indented.
void printKeyValues(const json& obj, int indent = 0);
// Text table of an array of objects with the given columns (keys); values printed compactly.
void printTable(const json& rows, const std::vector<std::string>& columns);
std::string cellText(const json& v);
// Compact JSON text (invalid UTF-8 replaced).
std::string dumpJson(const json& v);

// A text table printed row by row: fixed column widths from the column names (at least 8,
// 12 for times), the last column unpadded; the header is printed at construction.
class TableStream {
 public:
  explicit TableStream(std::vector<std::string> columns);
  void row(const json& r);

 private:
  void emit(const std::vector<std::string>& cells);
  std::vector<std::string> m_columns;
  std::vector<std::size_t> m_width;
};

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

// Sets the index folder of an open file (a trailing '/' is added); nothing for an empty text.
void setIndexFolder(CZEVAStreamFile& file, const std::string& folder);

// An output file written under a temporary name in the target's folder and renamed into
// place by commit(). Removed when the object goes without commit, and on SIGINT/SIGTERM.
class AtomicOutput {
 public:
  // A target that is a device or a pipe (/dev/stdout, say) is written directly; a symbolic
  // link is followed, so the link stays and the file it names is replaced.
  explicit AtomicOutput(const std::string& target);
  ~AtomicOutput();
  AtomicOutput(const AtomicOutput&) = delete;
  AtomicOutput& operator=(const AtomicOutput&) = delete;

  // The open temporary file (null after closeForOthers()).
  FILE* file() { return m_file; }
  const std::string& tempPath() const { return m_temp; }
  // Closes the temporary file so that another writer (the merger) can open it by name.
  void closeForOthers();
  // Flushes, closes and renames into place; file error on failure.
  void commit();

 private:
  std::string m_target;
  std::string m_temp;
  FILE* m_file = nullptr;
  bool m_committed = false;
  bool m_direct = false;  // the target is a device or pipe: written in place, never renamed
};

// Commands. Each adds its subcommand to the application; the callback runs the command and
// reports failures by throwing ToolError.
void addInfoCommands(CLI::App& app);      // info, channels, settings
void addLayoutCommand(CLI::App& app);     // layout
void addEventsCommand(CLI::App& app);     // events
void addExportCommand(CLI::App& app);     // export
void addSweepsCommands(CLI::App& app);    // sweeps, merge
void addPlotCommand(CLI::App& app);       // plot
void addSynthCommand(CLI::App& app);      // synth

// Shared SVG helpers.
std::string svgEscape(const std::string& s);

}  // namespace zevatool
