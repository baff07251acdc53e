/*
 * Does the shared groundwork of the commands: it opens recordings, turns stream, channel and time
 * arguments into indices and nanoseconds, and prints JSON values as text. It also draws progress
 * on stderr and writes output under a temporary name. Absolute times are unsigned nanoseconds
 * since 1601, and user-given times are offsets from the recording start. Failures leave as
 * exceptions from usageError or fileError, so cleanup rests on destructors. The progress callback
 * and the signal handler receive no object and work through globals, which hold one progress bar
 * and one temporary path at a time.
 */
#include "Common.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

namespace zevatool {

const char* openFailureText(int code) {
  switch (code) {
    case 1: return "cannot open";
    case 2: return "not a data file";
    case 3: return "header unreadable";
    default: return "cannot be read";
  }
}

OpenRecording::OpenRecording(const std::string& path) : m_path(path), m_file(new CZEVAStreamFile) {
  const int r = m_file->OpenFile(path.c_str());
  // A throw here skips the destructor, since construction has not finished; the unique_ptr member
  // still deletes the file object.
  if (r != 0) fileError(path + ": " + openFailureText(r));
}

OpenRecording::~OpenRecording() {
  if (m_file) m_file->CloseFile();
}

// Without a start stamp the result is 0, so offsets from it equal absolute times.
std::uint64_t OpenRecording::start() {
  CZEVATimeStamp* t = m_file->GetStartTime();
  return t ? t->GetTimeStamp() : 0;
}

// Text made only of digits is always an index and never falls back to a name. Otherwise buffer ids
// of all streams are tried before any name, so a matching id wins over an earlier stream with that
// name; among equals the first stream wins.
long findStream(CZEVAStreamFile& file, const std::string& which) {
  const long n = file.GetStreamCount();
  if (!which.empty() && std::all_of(which.begin(), which.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    // strtol reports a number too large for long through errno, which must be cleared beforehand.
    errno = 0;
    const long i = std::strtol(which.c_str(), nullptr, 10);
    if (errno == 0 && i < n && file.GetStream(i)) return i;
    usageError("no stream " + which + " (the file has " + std::to_string(n) + ")");
  }
  for (long i = 0; i < n; ++i) {
    CZEVAStream* s = file.GetStream(i);
    if (s && text(s->GetBufferID()) == which) return i;
  }
  for (long i = 0; i < n; ++i) {
    CZEVAStream* s = file.GetStream(i);
    if (s && text(s->GetName()) == which) return i;
  }
  usageError("no stream named " + which);
}

// Strips the unit, parses the rest as a floating-point number and scales it: "1500ms" becomes 1500
// x 1e6 = 1500000000. A number without a unit is in seconds.
std::uint64_t parseDuration(const std::string& textIn, const std::string& option) {
  std::string t = textIn;
  double scale = 1e9;
  struct Suffix {
    const char* s;
    double scale;
  };
  // "s" has to come last, because the other suffixes end in it too: tried first, it would cut
  // "1500ms" to "1500m".
  static const Suffix suffixes[] = {{"ms", 1e6}, {"us", 1e3}, {"ns", 1.0}, {"s", 1e9}};
  for (const Suffix& sfx : suffixes) {
    const std::size_t n = std::strlen(sfx.s);
    if (t.size() > n && t.compare(t.size() - n, n, sfx.s) == 0) {
      t.resize(t.size() - n);
      scale = sfx.scale;
      break;
    }
  }
  const auto bad = [&]() -> std::uint64_t {
    usageError(option + ": not a time: \"" + textIn + "\" (use seconds from the start, e.g. 1.5, 1500ms, 250us)");
  };
  // strtod would skip leading white space and take a sign, so both are refused beforehand.
  if (t.empty() || t[0] == '-' || t[0] == '+' || std::isspace(static_cast<unsigned char>(t[0]))) return bad();
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(t.c_str(), &end);
  // Rejects values out of range, text without a number, leftover characters, and the "inf" and
  // "nan" that strtod accepts.
  if (errno != 0 || end == t.c_str() || *end != '\0' || !std::isfinite(v) || v < 0) return bad();
  const double ns = std::round(v * scale);
  // The limit lies just below 2^64 (about 1.845e19); converting a larger double to the integer
  // type would be undefined.
  if (ns >= 1.8e19) return bad();
  return static_cast<std::uint64_t>(ns);
}

// The unsigned subtraction wraps and the cast gives the sign back: start 100 and t 40 give -60.
// This holds for distances below 2^63 ns, about 292 years.
std::int64_t nanosecondsFrom(std::uint64_t start, std::uint64_t t) {
  return static_cast<std::int64_t>(t - start);  // two's complement difference
}

double secondsFrom(std::uint64_t start, std::uint64_t t) { return static_cast<double>(nanosecondsFrom(start, t)) / 1e9; }

CZEVATimeStamp stampAt(std::uint64_t start, std::uint64_t offsetNs) {
  CZEVATimeStamp ts;
  ts.SetStart(start);
  ts.SetTimeStamp(addClamped(start, offsetNs));
  return ts;
}

std::string calendarText(std::uint64_t t) {
  // Days since 1601-01-01 to a civil date (proleptic Gregorian).
  const std::uint64_t ns = t % 1000000000ULL;
  std::uint64_t secs = t / 1000000000ULL;
  const int sec = static_cast<int>(secs % 60);
  secs /= 60;
  const int min = static_cast<int>(secs % 60);
  secs /= 60;
  const int hour = static_cast<int>(secs % 24);
  // 1601-01-01 is day 584389 after 0000-03-01 in the shifted-era algorithm; use days from
  // 1970 and the usual conversion.
  const long long days = static_cast<long long>(secs / 24) - 134774;  // 1601 -> 1970
  // Inverse of the day count used for parsing a start time, with years beginning in March. For t =
  // 0, z is 584694, era 4, doe 306, yoe 0 and doy 306; mp is then 10, which gives day 1 of month
  // 1, and y goes from 1600 to 1601.
  long long z = days + 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  // Takes the leap days out of the day within the 400-year era, so that dividing by 365 gives the
  // year of the era, 0 to 399.
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long long y = yoe + era * 400;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  const long long d = doy - (153 * mp + 2) / 5 + 1;
  const long long m = mp < 10 ? mp + 3 : mp - 9;
  // January and February close the March-based year, so they belong to the next civil year.
  if (m <= 2) ++y;
  char buf[128];  // room for any value the compiler cannot bound
  std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lldT%02d:%02d:%02d.%09lluZ", y, m, d, hour, min, sec,
                static_cast<unsigned long long>(ns));
  return buf;
}

std::string channelName(CZEVAChannel* ch) { return ch ? text(ch->GetName()) : std::string(); }

// The result keeps the order of the list and any repeats: "3,1-2,1" gives 3, 1, 2, 1.
std::vector<long> parseChannelList(CZEVAStream& stream, const std::string& list) {
  const long n = channelSlots(stream);
  std::vector<long> out;
  if (list.empty()) {
    for (long i = 0; i < n; ++i) out.push_back(i);
    return out;
  }
  const auto isNumber = [](const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  const auto slot = [&](const std::string& s) -> long {
    if (isNumber(s)) {
      // More than nine digits are treated as out of range without converting them, so strtol
      // cannot overflow.
      const long v = s.size() > 9 ? n : std::strtol(s.c_str(), nullptr, 10);
      if (v >= n) usageError("--channels: no channel slot " + s + " (the stream has " + std::to_string(n) + ")");
      return v;
    }
    // Names need not be unique; the first slot with the name is taken.
    for (long i = 0; i < n; ++i)
      if (channelName(stream.GetChannel(static_cast<short>(i))) == s) return i;
    usageError("--channels: no channel named " + s);
  };
  std::stringstream ss(list);
  std::string item;
  while (std::getline(ss, item, ',')) {
    if (item.empty()) usageError("--channels: empty item in \"" + list + "\"");
    const std::size_t dash = item.find('-');
    // Only digits on both sides of the first dash make a range, so a name such as "A-1" is still
    // looked up as a name. "3-5" gives 3, 4 and 5.
    if (dash != std::string::npos && dash > 0 && isNumber(item.substr(0, dash)) && isNumber(item.substr(dash + 1))) {
      const long a = slot(item.substr(0, dash)), b = slot(item.substr(dash + 1));
      if (b < a) usageError("--channels: empty range " + item);
      for (long i = a; i <= b; ++i) out.push_back(i);
    } else {
      out.push_back(slot(item));
    }
  }
  return out;
}

// The type text is stored because the destructor needs it to choose the class to delete.
StreamInfo::StreamInfo(CZEVAStream& stream) : m_type(text(stream.GetDataType())), m_info(stream.GetInfo()) {}

StreamInfo::~StreamInfo() {
  if (!m_info) return;
  // Deleting through void* would be undefined and run no destructor, so the data type selects the
  // real class. These pairs must match what GetInfo creates for each type.
  if (m_type == "params") delete as<CZEVAInfoParam>();
  else if (m_type == "trigger") delete as<CZEVAInfoTrigger>();
  else if (m_type == "chat") delete as<CZEVAInfoChannelTool>();
  else if (m_type == "filter") delete as<CZEVAInfoFilter>();
  else if (m_type == "spikes") delete as<CZEVAInfoSpike>();
  else if (m_type == "average") delete as<CZEVAInfoAverage>();
  else if (m_type == "spkparam") delete as<CZEVAInfoSpikeParameter>();
  else if (m_type == "bstparam") delete as<CZEVAInfoBurstParameter>();
}

void printJson(const json& doc) {
  // Invalid UTF-8 from a file's text fields is replaced rather than failing the output.
  std::cout << doc.dump(2, ' ', false, json::error_handler_t::replace) << '\n';
}

// Strings appear without quotes, null as "-" and floating-point numbers with up to nine
// significant digits, so 0.30000000000000004 prints as 0.3. Anything else becomes compact JSON on
// one line.
std::string cellText(const json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return "-";
  if (v.is_number_float()) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.9g", v.get<double>());
    return buf;
  }
  return v.dump(-1, ' ', false, json::error_handler_t::replace);
}

void printKeyValues(const json& obj, int indent) {
  // All keys count towards the width, including those that open a nested block, so the plain
  // values of one level line up two spaces after the longest key.
  std::size_t width = 0;
  for (auto it = obj.begin(); it != obj.end(); ++it) width = std::max(width, it.key().size());
  const std::string pad(static_cast<std::size_t>(indent), ' ');
  for (auto it = obj.begin(); it != obj.end(); ++it) {
    const json& v = it.value();
    if (v.is_object()) {
      std::cout << pad << it.key() << ":\n";
      printKeyValues(v, indent + 2);
    } else if (v.is_array() && !v.empty() && v.front().is_object()) {
      std::cout << pad << it.key() << ":\n";
      std::vector<std::string> cols;
      // The first element decides the columns; a key that appears only in later elements is not
      // shown.
      for (auto c = v.front().begin(); c != v.front().end(); ++c) cols.push_back(c.key());
      // printTable writes to std::cout, so the stream's buffer is exchanged for this one to catch
      // the text.
      std::ostringstream dummy;
      // Indent the table by printing it with the pad as a prefix of each line.
      std::streambuf* old = std::cout.rdbuf(dummy.rdbuf());
      printTable(v, cols);
      // The real buffer must be back before the loop below prints, or the indented lines would
      // land in the capture as well.
      std::cout.rdbuf(old);
      std::istringstream lines(dummy.str());
      std::string line;
      while (std::getline(lines, line)) std::cout << pad << "  " << line << '\n';
    } else {
      std::cout << pad << it.key() << std::string(width - it.key().size() + 2, ' ') << cellText(v) << '\n';
    }
  }
}

// All cells are converted before anything is printed, since a column's width depends on its
// longest cell. Without rows, only the header appears.
void printTable(const json& rows, const std::vector<std::string>& columns) {
  std::vector<std::vector<std::string>> cells;
  std::vector<std::size_t> width;
  for (const std::string& c : columns) width.push_back(c.size());
  for (const json& r : rows) {
    std::vector<std::string> line;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      const auto it = r.find(columns[i]);
      // A missing key leaves the cell blank, while a null value shows as "-".
      line.push_back(it == r.end() ? "" : cellText(*it));
      width[i] = std::max(width[i], line.back().size());
    }
    cells.push_back(std::move(line));
  }
  const auto emit = [&](const std::vector<std::string>& line) {
    std::string out;
    for (std::size_t i = 0; i < line.size(); ++i) {
      out += line[i];
      // The width is at least the size of each cell in its column, so the unsigned subtraction
      // cannot wrap.
      if (i + 1 < line.size()) out += std::string(width[i] - line[i].size() + 2, ' ');
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    std::cout << out << '\n';
  };
  emit(columns);
  for (const auto& line : cells) emit(line);
}

std::string dumpJson(const json& v) { return v.dump(-1, ' ', false, json::error_handler_t::replace); }

TableStream::TableStream(std::vector<std::string> columns) : m_columns(std::move(columns)) {
  for (const std::string& c : m_columns)
    m_width.push_back(std::max<std::size_t>(c.size(), c.size() > 2 && c.compare(c.size() - 2, 2, "_s") == 0 ? 12 : 8));
  // The header goes through emit(), which reads m_width, so the widths have to be complete by now.
  emit(m_columns);
}

void TableStream::row(const json& r) {
  std::vector<std::string> cells;
  for (const std::string& c : m_columns) {
    const auto it = r.find(c);
    cells.push_back(it == r.end() ? "" : cellText(*it));
  }
  emit(cells);
}

void TableStream::emit(const std::vector<std::string>& cells) {
  std::string out;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    out += cells[i];
    // Rows are not known in advance, so a cell may exceed its column. It then gets two spaces and
    // pushes the rest of its line right; subtracting would wrap. At width 8, a 5-character cell
    // gets 5 spaces and a 10-character cell gets 2.
    if (i + 1 < cells.size()) out += std::string(cells[i].size() < m_width[i] ? m_width[i] - cells[i].size() + 2 : 2, ' ');
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  std::cout << out << '\n';
}

Progress::Progress(std::string label) : m_label(std::move(label)), m_tty(isatty(STDERR_FILENO) == 1) {}

Progress::~Progress() { done(); }

void Progress::update(int percent) {
  percent = std::max(0, std::min(100, percent));
  // Frequent reports with an unchanged percentage cause no redraw.
  if (percent == m_percent) return;
  m_percent = percent;
  draw();
}

void Progress::label(const std::string& label) {
  if (label == m_label) return;
  m_label = label;
  // -1 matches no clamped percentage, so the next update() draws under the new label even if its
  // number is the same as before.
  m_percent = -1;
  if (m_tty) std::fputs("\r\033[K", stderr);
}

void Progress::draw() {
  if (!m_tty || m_done) return;
  const int width = 30;
  // m_percent is 0 to 100 here, because update() clamps it before drawing: 50 fills 15 of the 30
  // cells, 99 fills 29.
  const int filled = m_percent * width / 100;
  // Long labels (file paths) keep their start and their end.
  std::string label = m_label.size() > 44 ? m_label.substr(0, 18) + "..." + m_label.substr(m_label.size() - 23) : m_label;
  // The carriage return and the erase sequence redraw the bar on the same line, with no remains of
  // a longer label.
  std::fprintf(stderr, "\r\033[K%s [%s%s] %3d%%", label.c_str(), std::string(static_cast<std::size_t>(filled), '#').c_str(),
               std::string(static_cast<std::size_t>(width - filled), ' ').c_str(), m_percent);
  std::fflush(stderr);
}

// May be called early and again by the destructor. Afterwards draw() does nothing, so late updates
// cannot bring the bar back.
void Progress::done() {
  if (m_done) return;
  m_done = true;
  // A negative percentage means that nothing has been drawn since the start or since label()
  // cleared the line.
  if (m_tty && m_percent >= 0) {
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
  }
}

namespace {
// The callback has no parameter for an object, so it finds the bar here; null while no
// ProgressReports exists.
Progress* g_progress = nullptr;
}  // namespace

// The bar is registered before the callback is installed, so the first report already finds it.
// Both `file` and `progress` must outlive this object.
ProgressReports::ProgressReports(CZEVAStreamFile& file, Progress& progress) : m_file(file) {
  g_progress = &progress;
  // The index build reports through the same callback as the merger when one is set.
  m_file.m_pCallback = &ProgressReports::callback;
}

ProgressReports::~ProgressReports() {
  m_file.m_pCallback = nullptr;
  g_progress = nullptr;
}

int ProgressReports::callback(const char* message, int percent) {
  // Without a registered bar the report is dropped, so the callback may also run when no
  // ProgressReports is alive.
  if (g_progress) {
    g_progress->label(message && *message ? message : "working");
    g_progress->update(percent);
  }
  return 0;  // never cancel
}

void setIndexFolder(CZEVAStreamFile& file, const std::string& folder) {
  // Must come before dir.back(), which is undefined for an empty string.
  if (folder.empty()) return;
  std::string dir = folder;
  if (dir.back() != '/') dir += '/';
  std::vector<char> buf(dir.begin(), dir.end());
  buf.push_back('\0');
  file.SetTempDir(buf.data());  // the file keeps its own copy
}

namespace {

// The temporary file of the output being written, removed by the signal handler.
char g_tempPath[4096];
// This type may be shared with a signal handler. The flag is nonzero only while g_tempPath holds a
// complete path.
volatile std::sig_atomic_t g_haveTemp = 0;

extern "C" void removeTempAndExit(int sig) {
  if (g_haveTemp) unlink(g_tempPath);
  // With the default action restored, raising the signal again ends the process by that signal, so
  // its parent sees the true cause.
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void armSignals(const std::string& path) {
  // A path that does not fit is not registered at all; a shortened one could name a different
  // file.
  if (path.size() >= sizeof g_tempPath) return;
  std::memcpy(g_tempPath, path.c_str(), path.size() + 1);
  // Set after the copy and before the handlers are installed, so a handler never sees half a path.
  g_haveTemp = 1;
  std::signal(SIGINT, removeTempAndExit);
  std::signal(SIGTERM, removeTempAndExit);
  std::signal(SIGHUP, removeTempAndExit);
}

// The handlers stay installed; with the flag cleared they just end the process.
void disarmSignals() { g_haveTemp = 0; }

}  // namespace

AtomicOutput::AtomicOutput(const std::string& requested) : m_target(requested) {
  if (requested.empty()) usageError("empty output name");
  struct stat st;
  // Needed besides the file type check: /dev/stdout redirected to a regular file looks regular,
  // yet has to be written in place.
  const bool special = requested.rfind("/dev/", 0) == 0 || requested.rfind("/proc/", 0) == 0;
  if (stat(requested.c_str(), &st) == 0 && (special || !S_ISREG(st.st_mode))) {
    if (S_ISDIR(st.st_mode)) usageError("output is a folder: " + requested);
    // A device, a pipe or a descriptor such as /dev/stdout cannot be replaced by renaming;
    // it is written as it is.
    m_file = std::fopen(requested.c_str(), "wb");
    if (!m_file) fileError(requested + ": cannot open (" + std::strerror(errno) + ")");
    // tempPath() then names the device itself, so a writer that opens by name works here too, and
    // m_direct keeps the destructor from unlinking it.
    m_temp = requested;
    m_direct = true;
    return;
  }
  struct stat lst;
  // lstat examines the link itself, where stat above followed it. For a link whose target does not
  // exist, realpath gives null and the requested name is kept.
  if (lstat(requested.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
    // Replace the file the link names, not the link.
    if (char* real = realpath(requested.c_str(), nullptr)) {
      m_target = real;
      std::free(real);
    }
  }
  const std::string& target = m_target;
  const std::size_t slash = target.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  if (base.empty() || base == "." || base == "..") usageError("output is not a file name: " + target);
  // The temporary file shares the target's folder because rename cannot cross file systems:
  // "out/a.dat" gives "out/.a.dat.part-XXXXXX".
  std::string pattern = dir + "." + base + ".part-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  // mkstemp replaces the X characters in the buffer, so it needs a writable copy, and creates the
  // file under a name not yet in use.
  const int fd = mkstemp(buf.data());
  if (fd < 0) fileError(target + ": cannot create (" + std::strerror(errno) + ")");
  m_temp = buf.data();
  armSignals(m_temp);
  m_file = fdopen(fd, "w+b");
  if (!m_file) {
    // The destructor does not run when the constructor throws, so the descriptor, the file and the
    // signal registration are undone by hand.
    close(fd);
    unlink(m_temp.c_str());
    disarmSignals();
    fileError(target + ": cannot create");
  }
}

AtomicOutput::~AtomicOutput() {
  if (m_file) std::fclose(m_file);
  if (m_direct) return;
  // Unlinking comes before disarming, so a signal in between still finds the path registered.
  if (!m_committed) unlink(m_temp.c_str());
  disarmSignals();
}

// After this, commit() has no stream to check, so the other writer's errors must be handled before
// calling it.
void AtomicOutput::closeForOthers() {
  if (m_file) std::fclose(m_file);
  m_file = nullptr;
}

void AtomicOutput::commit() {
  if (m_file) {
    const bool ok = std::fflush(m_file) == 0 && !std::ferror(m_file);
    // The stream is closed even if the flush failed, and m_file is cleared before the throw, so
    // the destructor does not close it twice. The old target is still intact then.
    const bool closed = std::fclose(m_file) == 0;
    m_file = nullptr;
    if (!ok || !closed) fileError(m_target + ": write failed");
  }
  if (m_direct) {
    m_committed = true;
    return;
  }
  // mkstemp creates the file readable by its owner only; give it the usual permissions.
  const mode_t mask = umask(0);
  // The mask can be read only by setting it, so the old value is put back at once. With mask 022
  // the file gets 0644.
  umask(mask);
  chmod(m_temp.c_str(), 0666 & ~mask);
  // The rename replaces an existing target in one step. If it fails, m_committed is still false
  // and the destructor removes the temporary file.
  if (std::rename(m_temp.c_str(), m_target.c_str()) != 0)
    fileError(m_target + ": cannot rename into place (" + std::strerror(errno) + ")");
  m_committed = true;
  disarmSignals();
}

// Works character by character and never rescans its output, so the "&" of an inserted entity is
// not escaped again. Apostrophes pass unchanged, so attribute values using this text need double
// quotes.
std::string svgEscape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      // Tabs and line breaks become spaces too. The unsigned comparison lets UTF-8 bytes from 0x80
      // up through, even where char is signed.
      default:
        // Control characters are not allowed in XML 1.0.
        if (static_cast<unsigned char>(c) < 0x20) out += ' ';
        else out += c;
    }
  }
  return out;
}

}  // namespace zevatool
