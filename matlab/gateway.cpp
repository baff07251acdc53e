// The MEX gateway of the +zeva package, one source for MATLAB and GNU Octave (the MEX API
// that both share: mex.h and the mx* functions). The package's functions call it as
//
//   zeva.gateway('open',   path, ['sweeps', tf], ['index_dir', folder])
//   zeva.gateway('read',   path, stream, [t0, [t1]], ['channels', c], ['physical', tf])
//   zeva.gateway('sweep',  path, stream, i, ['channels', c], ['physical', tf], ['index_dir', folder])
//   zeva.gateway('events', path, stream, [t0, [t1]], ['waveforms', tf])
//   zeva.gateway('merge',  output, {inputs})
//
// with the arguments as the user gave them: they are all checked here. A failure is raised
// as a MATLAB error with the identifier zeva:format (a file the library cannot read as a
// recording), zeva:io (a file that cannot be opened, read or written), zeva:usage (a call
// that names no such stream, channel or sweep) or MATLAB:nomem. The work runs in run(), and
// the error is raised only after run() has returned: every C++ object is gone by then, since
// raising an error leaves the MEX function without unwinding its stack in every interpreter.
// Results are made with mxCreate* alone, so the interpreter frees them when an error comes.
#include "mex.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "detail/Platform.h"
#include "stream/FrameReader.h"
#include "zeva.h"

namespace {

// A failure of a call: the error identifier and the message.
struct Failure {
  const char* id;
  std::string message;
};

const char* const kFormat = "zeva:format";
const char* const kIO = "zeva:io";
const char* const kUsage = "zeva:usage";

[[noreturn]] void fail(const char* id, std::string message) { throw Failure{id, std::move(message)}; }

// A warning of the call in progress, given once the call has returned (a warning that the
// user turned into an error must not leave the gateway from inside it either).
std::string& pendingWarning() {
  static std::string text;
  return text;
}

// ---------------------------------------------------------------------------------------
// Text

// A text of the file as UTF-8: kept when it is UTF-8 already, else read as ISO 8859-1 (which
// the recording application writes).
std::string utf8(const char* p) {
  if (!p) return std::string();
  const std::string s(p);
  bool valid = true;
  for (std::size_t i = 0; i < s.size() && valid;) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) valid = false;
    for (std::size_t k = 1; valid && k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) valid = false;
    i += n ? n : 1;
  }
  if (valid) return s;
  std::string out;
  for (unsigned char c : s) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The text of a char argument (UTF-8).
std::string argText(const mxArray* a, const char* what) {
  if (!a || !mxIsChar(a) || (mxGetM(a) > 1)) fail(kUsage, std::string(what) + " must be a text");
#ifdef HAVE_OCTAVE
  char* s = mxArrayToString(a);  // Octave's characters are the bytes of UTF-8 text
#else
  char* s = mxArrayToUTF8String(a);
#endif
  if (!s) fail(kUsage, std::string(what) + " must be a text");
  std::string out(s);
  mxFree(s);
  return out;
}

bool isEmpty(const mxArray* a) { return !a || mxIsEmpty(a); }

bool argFlag(const mxArray* a, const std::string& what) {
  if (!a || mxGetNumberOfElements(a) != 1 || !(mxIsLogical(a) || mxIsNumeric(a)) || mxIsComplex(a))
    fail(kUsage, what + " must be true or false");
  return mxGetScalar(a) != 0;
}

// A real scalar argument.
double argNumber(const mxArray* a, const std::string& what) {
  if (!a || mxGetNumberOfElements(a) != 1 || !mxIsNumeric(a) || mxIsComplex(a))
    fail(kUsage, what + " must be a number");
  return mxGetScalar(a);
}

// The arguments of a call: positional ones (up to the first text after the fixed ones), then
// name-value pairs of the names a function takes.
class Args {
 public:
  // prhs[1 ...]: `fixed` arguments that must be there, up to `optional` more that are not
  // texts, then the pairs.
  Args(int nrhs, const mxArray* prhs[], const char* function, int fixed, int optional, std::vector<const char*> names)
      : m_function(function), m_names(std::move(names)) {
    int i = 1;
    for (; i < nrhs && i <= fixed; ++i) m_positional.push_back(prhs[i]);
    if (static_cast<int>(m_positional.size()) < fixed)
      fail(kUsage, m_function + " needs " + std::to_string(fixed) + " arguments or more");
    for (; i < nrhs && i <= fixed + optional && !mxIsChar(prhs[i]); ++i) m_positional.push_back(prhs[i]);
    for (; i < nrhs; i += 2) {
      const std::string name = argText(prhs[i], "an option name");
      if (std::find(m_names.begin(), m_names.end(), name) == m_names.end()) {
        std::string known;
        for (const char* n : m_names) known += std::string(known.empty() ? "" : ", ") + "'" + n + "'";
        fail(kUsage, m_function + " has no option '" + name + "'" +
                         (known.empty() ? std::string() : " (it takes " + known + ")"));
      }
      if (i + 1 >= nrhs) fail(kUsage, "option '" + name + "' of " + m_function + " needs a value");
      m_options.emplace_back(name, prhs[i + 1]);
    }
  }
  // Positional argument i (from 0), null when not given.
  const mxArray* at(std::size_t i) const { return i < m_positional.size() ? m_positional[i] : nullptr; }
  // The value of an option, null when not given (the last one counts).
  const mxArray* option(const char* name) const {
    const mxArray* v = nullptr;
    for (const auto& o : m_options)
      if (o.first == name) v = o.second;
    return v;
  }
  bool flag(const char* name, bool fallback) const {
    const mxArray* v = option(name);
    return isEmpty(v) ? fallback : argFlag(v, std::string("option '") + name + "'");
  }
  std::string text(const char* name) const {
    const mxArray* v = option(name);
    return isEmpty(v) ? std::string() : argText(v, (std::string("option '") + name + "'").c_str());
  }
  const std::string& function() const { return m_function; }

 private:
  std::string m_function;
  std::vector<const char*> m_names;
  std::vector<const mxArray*> m_positional;
  std::vector<std::pair<std::string, const mxArray*>> m_options;
};

// ---------------------------------------------------------------------------------------
// Results

mxArray* textValue(const std::string& s) { return mxCreateString(s.c_str()); }
mxArray* number(double v) { return mxCreateDoubleScalar(v); }
mxArray* flag(bool v) { return mxCreateLogicalScalar(v); }

template <class T>
struct ClassOf;
template <>
struct ClassOf<double> {
  static constexpr mxClassID id = mxDOUBLE_CLASS;
};
template <>
struct ClassOf<float> {
  static constexpr mxClassID id = mxSINGLE_CLASS;
};
template <>
struct ClassOf<std::int16_t> {
  static constexpr mxClassID id = mxINT16_CLASS;
};
template <>
struct ClassOf<std::int32_t> {
  static constexpr mxClassID id = mxINT32_CLASS;
};
template <>
struct ClassOf<std::uint32_t> {
  static constexpr mxClassID id = mxUINT32_CLASS;
};
template <>
struct ClassOf<std::int64_t> {
  static constexpr mxClassID id = mxINT64_CLASS;
};

// A column vector of the values.
template <class T>
mxArray* column(const std::vector<T>& v) {
  mxArray* a = mxCreateNumericMatrix(v.size(), 1, ClassOf<T>::id, mxREAL);
  if (!v.empty()) std::memcpy(mxGetData(a), v.data(), v.size() * sizeof(T));
  return a;
}

mxArray* cellOfTexts(const std::vector<std::string>& texts) {
  mxArray* c = mxCreateCellMatrix(1, texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) mxSetCell(c, i, textValue(texts[i]));
  return c;
}

// A 1x1 struct assembled field by field, in the order the fields are added.
class Struct {
 public:
  Struct& add(const char* name, mxArray* value) {
    m_fields.emplace_back(name, value);
    return *this;
  }
  mxArray* build() const {
    std::vector<const char*> names;
    for (const auto& f : m_fields) names.push_back(f.first);
    mxArray* s = mxCreateStructMatrix(1, 1, static_cast<int>(names.size()), names.data());
    for (std::size_t i = 0; i < m_fields.size(); ++i) mxSetFieldByNumber(s, 0, static_cast<int>(i), m_fields[i].second);
    return s;
  }

 private:
  std::vector<std::pair<const char*, mxArray*>> m_fields;
};

// A 1xN struct array from N structs with the same fields (1x0 with those fields when empty).
mxArray* structArray(const std::vector<Struct>& items, const std::vector<const char*>& emptyNames) {
  std::vector<mxArray*> built;
  for (const Struct& s : items) built.push_back(s.build());
  if (built.empty())
    return mxCreateStructMatrix(1, 0, static_cast<int>(emptyNames.size()), const_cast<const char**>(emptyNames.data()));
  const int nfields = mxGetNumberOfFields(built[0]);
  std::vector<const char*> names;
  for (int f = 0; f < nfields; ++f) names.push_back(mxGetFieldNameByNumber(built[0], f));
  mxArray* out = mxCreateStructMatrix(1, built.size(), nfields, names.data());
  for (std::size_t i = 0; i < built.size(); ++i) {
    for (int f = 0; f < nfields; ++f) {
      mxSetFieldByNumber(out, i, f, mxDuplicateArray(mxGetFieldByNumber(built[i], 0, f)));
    }
    mxDestroyArray(built[i]);
  }
  return out;
}

// ---------------------------------------------------------------------------------------
// Recordings

// An open recording, closed when the object goes.
class Recording {
 public:
  explicit Recording(const std::string& path) : m_path(path), m_file(new CZEVAStreamFile) {
    const int rc = m_file->OpenFile(path.c_str());
    const int err = m_file->GetIOError();
    if (rc == 0) return;
    // A read that failed is the reason, whatever the result says; else the file's content.
    if (err != 0 || (rc != 2 && rc != 3))
      fail(kIO, path + ": cannot open" + (err ? std::string(" (") + std::strerror(err) + ")" : std::string()));
    fail(kFormat, path + (rc == 2 ? ": not a data file" : ": header unreadable"));
  }
  ~Recording() { m_file->CloseFile(); }
  Recording(const Recording&) = delete;
  Recording& operator=(const Recording&) = delete;

  CZEVAStreamFile& file() { return *m_file; }
  const std::string& path() const { return m_path; }
  // A read of the file that failed (not the end of the data) fails the call.
  void checkReads() {
    const int err = m_file->GetIOError();
    if (err != 0) fail(kIO, m_path + ": cannot read (" + std::strerror(err) + ")");
  }
  std::uint64_t start() {
    CZEVATimeStamp* t = m_file->GetStartTime();
    return t ? t->GetTimeStamp() : 0;
  }
  void setIndexFolder(const std::string& dir) {
    if (dir.empty()) return;
    std::string d = dir;
    if (d.back() != '/' && d.back() != '\\') d += '/';
    std::vector<char> text(d.begin(), d.end());
    text.push_back('\0');
    m_file->SetTempDir(text.data());
  }

 private:
  std::string m_path;
  std::unique_ptr<CZEVAStreamFile> m_file;
};

// The recordings of the last calls stay open, so that a series of calls on one recording
// (one-second windows of a long one, sweep after sweep) reads its headers, chunk table and
// sweep index once. An entry is used again while its file has the size, modification time
// and identity it had when it was opened; otherwise it is opened anew. `clear zeva.gateway`
// (or the end of the session) closes them all.
struct OpenEntry {
  std::string path;
  std::uintmax_t size = 0;
  std::filesystem::file_time_type written;
  std::shared_ptr<Recording> recording;
};
constexpr std::size_t kKeptOpen = 4;

std::vector<OpenEntry>& openRecordings() {
  static std::vector<OpenEntry> entries;
  return entries;
}

void closeRecordings() { openRecordings().clear(); }

// Size and modification time of a file; false when they cannot be told.
bool fileState(const std::string& path, std::uintmax_t& size, std::filesystem::file_time_type& written) {
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::u8path(path);
  size = std::filesystem::file_size(p, ec);
  if (ec) return false;
  written = std::filesystem::last_write_time(p, ec);
  return !ec;
}

std::shared_ptr<Recording> openRecording(const std::string& path) {
  static bool registered = false;
  if (!registered) registered = mexAtExit(&closeRecordings) == 0;
  std::vector<OpenEntry>& entries = openRecordings();
  OpenEntry entry;
  const bool known = fileState(path, entry.size, entry.written);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].path != path) continue;
    const bool same = known && entries[i].size == entry.size && entries[i].written == entry.written;
    if (same) entry.recording = entries[i].recording;
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
    break;
  }
  if (!entry.recording) entry.recording = std::make_shared<Recording>(path);
  if (!known) return entry.recording;  // a file whose state cannot be told is not kept
  entry.path = path;
  entries.insert(entries.begin(), entry);
  if (entries.size() > kKeptOpen) entries.pop_back();
  return entry.recording;
}

// Number of channel slots that can be addressed (slot numbers are 16-bit).
long channelSlots(CZEVAStream& s) {
  const long n = s.GetChannelCount();
  return n < 0 ? 0 : n > 32767 ? 32767 : n;
}

std::string dataType(CZEVAStream& s) { return s.GetDataType() ? std::string(s.GetDataType()) : std::string(); }

// The stream an argument names: a number counts from 1 (as rec.streams(i)), a text is a
// buffer id ("elec0001") or a stream name.
long findStream(Recording& rec, const mxArray* which) {
  CZEVAStreamFile& f = rec.file();
  const long n = f.GetStreamCount();
  if (which && mxIsNumeric(which)) {
    const double i = argNumber(which, "the stream");
    if (i >= 1 && i <= static_cast<double>(n) && i == std::floor(i) && f.GetStream(static_cast<long>(i) - 1))
      return static_cast<long>(i) - 1;
    char shown[32];
    std::snprintf(shown, sizeof shown, "%.10g", i);
    fail(kUsage, std::string("no stream ") + shown + " in " + rec.path() + " (it has " + std::to_string(n) +
                     (n == 1 ? " stream)" : " streams)"));
  }
  const std::string key = argText(which, "the stream");
  for (long i = 0; i < n; ++i) {
    CZEVAStream* s = f.GetStream(i);
    if (s && s->GetBufferID() && key == s->GetBufferID()) return i;
  }
  for (long i = 0; i < n; ++i) {
    CZEVAStream* s = f.GetStream(i);
    if (s && s->GetName() && key == s->GetName()) return i;
  }
  std::string known;
  for (long i = 0; i < n; ++i) {
    CZEVAStream* s = f.GetStream(i);
    if (!s) continue;
    known += (known.empty() ? "" : ", ") + utf8(s->GetBufferID()) + " (" + utf8(s->GetName()) + ")";
  }
  fail(kUsage, "no stream \"" + key + "\" in " + rec.path() + "; it has " + (known.empty() ? "none" : known));
}

// Seconds from the recording start of an absolute time stamp.
std::int64_t nanosecondsFrom(std::uint64_t start, std::uint64_t t) {
  return t >= start ? static_cast<std::int64_t>(std::min<std::uint64_t>(t - start, INT64_MAX))
                    : -static_cast<std::int64_t>(std::min<std::uint64_t>(start - t, INT64_MAX));
}
double secondsFrom(std::uint64_t start, std::uint64_t t) {
  return static_cast<double>(nanosecondsFrom(start, t)) / 1e9;
}

// A time argument, seconds from the recording start, as nanoseconds (Inf: no bound).
struct TimeBound {
  bool given = false;
  std::uint64_t ns = 0;
};
TimeBound argTime(const mxArray* a, const char* what) {
  TimeBound b;
  if (isEmpty(a)) return b;
  const double t = argNumber(a, what);
  if (std::isnan(t) || t < 0) fail(kUsage, std::string(what) + " must be seconds from the recording start, 0 or more");
  if (std::isinf(t)) return b;
  b.given = true;
  const double ns = std::round(t * 1e9);
  b.ns = ns >= 1.8e19 ? UINT64_MAX : static_cast<std::uint64_t>(ns);
  return b;
}

// The calendar split of a time stamp, by the library's own rule: [y m d h mi s] with the
// seconds' fraction, and ISO 8601 text to the nanosecond ("2010-06-15T12:00:00.000000000Z").
struct Calendar {
  double vec[6];
  std::string iso;
};
Calendar calendarOf(std::uint64_t t) {
  CZEVATimeStamp s;
  s.SetTimeStamp(t);
  Calendar c;
  const long subsecond = s.GetMillisecond() * 1000000L + s.GetMicrosecond() * 1000L + s.GetNanosecond();
  c.vec[0] = s.GetYear();
  c.vec[1] = s.GetMonth();
  c.vec[2] = s.GetDay();
  c.vec[3] = s.GetHour();
  c.vec[4] = s.GetMinute();
  c.vec[5] = s.GetSecond() + subsecond / 1e9;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%09ldZ", static_cast<int>(s.GetYear()),
                static_cast<int>(s.GetMonth()), static_cast<int>(s.GetDay()), static_cast<int>(s.GetHour()),
                static_cast<int>(s.GetMinute()), static_cast<int>(s.GetSecond()), subsecond);
  c.iso = buf;
  return c;
}

mxArray* rowVector(const double* v, std::size_t n) {
  mxArray* a = mxCreateDoubleMatrix(1, n, mxREAL);
  std::copy(v, v + n, mxGetPr(a));
  return a;
}

std::string unitText(CZEVAStream& s) {
  const char c = static_cast<char>(s.GetUnitSign());
  if (c == '\0' || c == ' ') return std::string();
  const char text[2] = {c, '\0'};
  return utf8(text);
}

// ---------------------------------------------------------------------------------------
// Sweeps

// The sweeps' [start end] in seconds from the start, one row per sweep.
mxArray* sweepTable(Recording& rec) {
  CZEVAStreamFile& f = rec.file();
  const long n = std::max(f.GetSweepCount(), 0L);
  const std::uint64_t start = rec.start();
  std::vector<double> from, to;
  for (long i = 0; i < n; ++i) {
    std::unique_ptr<CZEVATimeStamp> a(f.GetSweepStartTimeAt(i)), b(f.GetSweepEndTimeAt(i));
    if (!a || !b) fail(kFormat, rec.path() + ": the sweep index has no times for sweep " + std::to_string(i + 1));
    from.push_back(secondsFrom(start, a->GetTimeStamp()));
    to.push_back(secondsFrom(start, b->GetTimeStamp()));
  }
  mxArray* m = mxCreateDoubleMatrix(from.size(), 2, mxREAL);
  std::copy(from.begin(), from.end(), mxGetPr(m));
  std::copy(to.begin(), to.end(), mxGetPr(m) + from.size());
  return m;
}

// ---------------------------------------------------------------------------------------
// open

// The stream's channels, by slot: names, hardware ids, channel ids and positions (an empty
// slot has an empty name and NaN numbers).
void addChannels(CZEVAStream& s, Struct& out) {
  std::vector<std::string> names;
  std::vector<double> hwid, id, pos;
  const long n = channelSlots(s);
  for (long i = 0; i < n; ++i) {
    CZEVAChannel* c = s.GetChannel(static_cast<short>(i));
    if (!c || !c->m_pChannelHdr) {
      names.emplace_back();
      hwid.push_back(NAN);
      id.push_back(NAN);
      pos.insert(pos.end(), {NAN, NAN, NAN});
      continue;
    }
    names.push_back(utf8(c->GetName()));
    hwid.push_back(static_cast<double>(c->GetHWID()));
    id.push_back(static_cast<double>(c->GetID()));
    pos.insert(pos.end(), {static_cast<double>(c->GetPosX()), static_cast<double>(c->GetPosY()),
                           static_cast<double>(c->GetPosZ())});
  }
  mxArray* position = mxCreateDoubleMatrix(names.size(), 3, mxREAL);
  double* p = mxGetPr(position);
  for (std::size_t i = 0; i < names.size(); ++i)
    for (std::size_t k = 0; k < 3; ++k) p[k * names.size() + i] = pos[3 * i + k];
  out.add("channels", cellOfTexts(names))
      .add("hwid", column(hwid))
      .add("channel_id", column(id))
      .add("position", position)
      .add("position_unit", textValue("um"));
}

mxArray* cmdOpen(const Args& args) {
  const std::string path = argText(args.at(0), "the path");
  const bool withSweeps = args.flag("sweeps", false);
  const std::shared_ptr<Recording> held = openRecording(path);
  Recording& rec = *held;
  rec.setIndexFolder(args.text("index_dir"));
  CZEVAStreamFile& f = rec.file();

  // Sweeps are known when the file carries its index, or asked for (one pass over the chunk
  // headers, or the index file in index_dir).
  mxArray* sweeps = nullptr;
  if (withSweeps || !f.GetIndex()->m_Items.empty()) sweeps = sweepTable(rec);

  const std::uint64_t start = rec.start();
  const std::uint64_t stop = f.GetStopTime() ? f.GetStopTime()->GetTimeStamp() : start;
  const std::uint64_t pressed = f.GetTimeStampStartPressed() ? f.GetTimeStampStartPressed()->GetTimeStamp() : start;
  const Calendar cs = calendarOf(start), cp = calendarOf(pressed);

  std::vector<Struct> streams;
  for (long i = 0; i < f.GetStreamCount(); ++i) {
    CZEVAStream* s = f.GetStream(i);
    if (!s) continue;
    Struct st;
    st.add("index", number(static_cast<double>(i + 1)))
        .add("buffer_id", textValue(utf8(s->GetBufferID())))
        .add("name", textValue(utf8(s->GetName())))
        .add("kind", textValue(utf8(s->GetDataType())))
        .add("raw", flag(s->HasRawData()))
        .add("sample_rate", number(s->GetMilliSamplesPerSecond() / 1000.0))
        .add("unit", textValue(unitText(*s)))
        .add("ad_zero", number(s->GetADZero()))
        .add("units_per_ad", number(s->GetUnitsPerAD()))
        .add("ad_bits", number(s->GetADBits()))
        .add("channel_count", number(static_cast<double>(s->GetChannelCount())));
    addChannels(*s, st);
    streams.push_back(std::move(st));
  }

  rec.checkReads();
  Struct r;
  r.add("path", textValue(path))
      .add("start", rowVector(cs.vec, 6))
      .add("start_text", textValue(cs.iso))
      .add("start_pressed", rowVector(cp.vec, 6))
      .add("start_pressed_text", textValue(cp.iso))
      .add("duration", number(secondsFrom(start, stop)))
      .add("sample_rate", number(f.GetMillisamplesPerSecond() / 1000.0))
      .add("continuous", flag(f.GetRecordingMode() == 0))
      .add("header_version", number(f.GetHeaderVersion()))
      .add("comment", textValue(utf8(f.GetComment())))
      .add("serial_number", textValue(utf8(f.GetSerialNumber())))
      .add("data_source", textValue(utf8(f.GetDataSourceName())))
      .add("electrode_channels", number(f.GetElectrodeChannels()))
      .add("analog_channels", number(f.GetAnalogChannels()))
      .add("digital_channels", number(f.GetDigitalChannels()))
      .add("streams", structArray(streams, {"index", "buffer_id", "name", "kind", "raw"}))
      .add("sweeps", sweeps ? sweeps : mxCreateDoubleMatrix(0, 2, mxREAL))
      .add("sweeps_known", flag(sweeps != nullptr));
  return r.build();
}

// ---------------------------------------------------------------------------------------
// read, sweep

// The channel slots an argument selects: all (empty), a vector of slots counted from 1, or
// a text or a cell of texts read by the library's channel rule (names first, "#12" for the
// slot the tool shows as 12).
std::vector<int> channelSlotsOf(CZEVAStream& s, const mxArray* a) {
  std::vector<int> slots;
  const long n = channelSlots(s);
  if (isEmpty(a)) {
    for (long i = 0; i < n; ++i) slots.push_back(static_cast<int>(i));
    return slots;
  }
  if (mxIsNumeric(a) && !mxIsComplex(a)) {
    const std::size_t count = mxGetNumberOfElements(a);
    std::vector<double> v(count);
    if (mxIsDouble(a)) {
      std::copy(mxGetPr(a), mxGetPr(a) + count, v.begin());
    } else {
      // Numbers of another class, as doubles.
      mxArray* converted = nullptr;
      mxArray* in[] = {const_cast<mxArray*>(a)};
      if (mexCallMATLAB(1, &converted, 1, in, "double") != 0 || !converted)
        fail(kUsage, "option 'channels' must hold channel numbers");
      std::copy(mxGetPr(converted), mxGetPr(converted) + count, v.begin());
      mxDestroyArray(converted);
    }
    for (double x : v) {
      if (!(x >= 1 && x <= static_cast<double>(n) && x == std::floor(x))) {
        char shown[32];
        std::snprintf(shown, sizeof shown, "%.10g", x);
        fail(kUsage, std::string("no channel ") + shown + " in stream " + utf8(s.GetBufferID()) + " (channels 1 to " +
                         std::to_string(n) + ")");
      }
      slots.push_back(static_cast<int>(x) - 1);
    }
    return slots;
  }
  std::vector<std::string> items;
  if (mxIsChar(a)) {
    items.push_back(argText(a, "option 'channels'"));
  } else if (mxIsCell(a)) {
    for (std::size_t k = 0; k < mxGetNumberOfElements(a); ++k)
      items.push_back(argText(mxGetCell(a, k), "each channel of option 'channels'"));
  } else {
    fail(kUsage, "option 'channels' must be channel numbers, a channel name or a cell of names");
  }
  std::string error;
  if (!zeva::selectChannels(s, items, slots, error)) fail(kUsage, error);
  return slots;
}

// The stream's file, size and the chunk where a read stopped, to tell a file cut short (the
// data damaged) from a read the system failed.
[[noreturn]] void failedRead(Recording& rec, CZEVAStream& s, zeva::FrameReader& reader, std::uint64_t frame) {
  rec.checkReads();
  const std::uint64_t size = zeva::platform::fileSize(rec.file().GetFilePointer());
  for (const zeva::FrameChunk& c : reader.chunks()) {
    if (frame < c.firstFrame || frame >= c.firstFrame + c.frames) continue;
    if (size != UINT64_MAX && (c.payloadPos > size || c.payloadSize > size - c.payloadPos))
      fail(kFormat, rec.path() + ": the data of stream " + utf8(s.GetBufferID()) +
                        " end inside a chunk (the file is cut short)");
    break;
  }
  fail(kIO, rec.path() + ": cannot read the data of stream " + utf8(s.GetBufferID()));
}

// Frames [first, first + count) of the slots as a frames x slots matrix: int16 A/D values
// (uint16 for a digital stream, whose values are bit words), or with `physical` doubles in
// the stream's unit. Read in blocks into a small buffer and turned into columns.
mxArray* frameMatrix(Recording& rec, CZEVAStream& s, zeva::FrameReader& reader, std::uint64_t first,
                     std::uint64_t count, const std::vector<int>& slots, bool physical) {
  const std::size_t width = slots.size();
  if (count > static_cast<std::uint64_t>(SIZE_MAX / 8) / std::max<std::size_t>(width, 1))
    fail("MATLAB:nomem",
         "out of memory: " + std::to_string(count) + " frames of " + std::to_string(width) + " channels");
  const std::size_t rows = static_cast<std::size_t>(count);
  const bool digital = dataType(s) == "digital";
  if (physical && digital)
    fail(kUsage, "stream " + utf8(s.GetBufferID()) +
                     " holds digital input words, which have no physical unit: "
                     "read them without 'physical'");
  mxArray* out = mxCreateNumericMatrix(rows, width,
                                       physical  ? mxDOUBLE_CLASS
                                       : digital ? mxUINT16_CLASS
                                                 : mxINT16_CLASS,
                                       mxREAL);
  const std::uint16_t zero = static_cast<std::uint16_t>(s.GetADZero());
  const double step = s.GetUnitsPerAD();
  std::vector<std::int16_t> block;
  const std::size_t perBlock = std::max<std::size_t>(1, (std::size_t(1) << 16) / std::max<std::size_t>(width, 1));
  for (std::size_t at = 0; at < rows && width > 0;) {
    const std::size_t n = std::min(perBlock, rows - at);
    block.resize(n * width);
    const zeva::ReadResult r = reader.read(first + at, n, slots, block.data());
    if (r.status == zeva::ReadStatus::Error) failedRead(rec, s, reader, first + at + r.frames);
    if (r.frames != n)
      fail(kFormat, rec.path() + ": the data of stream " + utf8(s.GetBufferID()) + " end before frame " +
                        std::to_string(first + at + n));
    for (std::size_t c = 0; c < width; ++c) {
      if (physical) {
        // (v - A/D zero) x units per step, the difference taken as a signed 16-bit value: right
        // for signed samples (A/D zero 0) and for offset-binary ones (A/D zero 32768).
        double* column = mxGetPr(out) + c * rows + at;
        for (std::size_t f = 0; f < n; ++f) {
          const auto d = static_cast<std::int16_t>(
              static_cast<std::uint16_t>(static_cast<std::uint16_t>(block[f * width + c]) - zero));
          column[f] = d * step;
        }
      } else {
        auto* column = static_cast<std::int16_t*>(mxGetData(out)) + c * rows + at;
        for (std::size_t f = 0; f < n; ++f) column[f] = block[f * width + c];
      }
    }
    at += n;
  }
  return out;
}

// The time of each frame in seconds from the recording start, a column.
mxArray* frameTimes(zeva::FrameReader& reader, std::uint64_t start, std::uint64_t first, std::uint64_t count) {
  mxArray* t = mxCreateDoubleMatrix(static_cast<std::size_t>(count), 1, mxREAL);
  double* p = mxGetPr(t);
  for (std::uint64_t f = 0; f < count; ++f) {
    std::uint64_t ns = 0;
    p[f] = reader.timeOf(first + f, ns) ? secondsFrom(start, ns) : NAN;
  }
  return t;
}

// A stream whose data end more than a chunk before the recording's stop: the file may have
// been cut short (the chunk walk ends at a chunk that the file does not hold whole). Said
// once the call has returned, as a zeva:format warning.
void warnIfCutShort(Recording& rec, CZEVAStream& s, const std::vector<zeva::FrameChunk>& chunks) {
  if (chunks.empty()) return;
  const std::uint64_t start = rec.start(), end = chunks.back().to;
  const std::uint64_t stop = rec.file().GetStopTime() ? rec.file().GetStopTime()->GetTimeStamp() : 0;
  const std::uint64_t last = end - std::min(end, chunks.back().from);
  if (stop <= end || stop - end <= last) return;
  char text[512];
  std::snprintf(
      text, sizeof text,
      "%s: the data of stream %s end at %.9g s, before the recording's stop at %.9g s: the file may be cut short",
      rec.path().c_str(), utf8(s.GetBufferID()).c_str(), secondsFrom(start, end), secondsFrom(start, stop));
  pendingWarning() = text;
}

zeva::FrameReader& rawReader(Recording& rec, CZEVAStream& s, long index, std::unique_ptr<zeva::FrameReader>& holder) {
  if (!s.HasRawData())
    fail(kUsage, "stream " + std::to_string(index + 1) + " (" + utf8(s.GetBufferID()) + ") holds \"" + dataType(s) +
                     "\" records, not samples: zeva.events reads them");
  holder.reset(new zeva::FrameReader(s));
  if (!holder->ok()) fail(kFormat, rec.path() + ": stream " + utf8(s.GetBufferID()) + " has no channels to read");
  return *holder;
}

void cmdRead(const Args& args, int nlhs, mxArray* plhs[]) {
  const std::string path = argText(args.at(0), "the path");
  const TimeBound from = argTime(args.at(2), "t0");
  const TimeBound to = argTime(args.at(3), "t1");
  if (from.given && to.given && to.ns < from.ns) fail(kUsage, "t1 lies before t0");
  const bool physical = args.flag("physical", false);
  const std::shared_ptr<Recording> held = openRecording(path);
  Recording& rec = *held;
  const long index = findStream(rec, args.at(1));
  CZEVAStream& s = *rec.file().GetStream(index);
  std::unique_ptr<zeva::FrameReader> holder;
  zeva::FrameReader& reader = rawReader(rec, s, index, holder);
  const std::vector<int> slots = channelSlotsOf(s, args.option("channels"));
  // The frames GetRawData gives between the two times (no bound: from the first frame on, or
  // to the last).
  const std::uint64_t start = rec.start();
  const std::uint64_t a = from.given ? (from.ns > UINT64_MAX - start ? UINT64_MAX : start + from.ns) : 0;
  const std::uint64_t b = to.given ? (to.ns > UINT64_MAX - start ? UINT64_MAX : start + to.ns) : UINT64_MAX;
  // A range reaching past the data is reported, not cut; a stream whose data end well before
  // the recording's stop is worth a word, since the file may have been cut short.
  const std::vector<zeva::FrameChunk> chunks = reader.chunks();
  const std::uint64_t end = chunks.empty() ? start : chunks.back().to;
  for (const auto& bound : {std::make_pair("t0", from), std::make_pair("t1", to)}) {
    if (!bound.second.given || (end >= start && bound.second.ns <= end - start)) continue;
    char text[160];
    std::snprintf(text, sizeof text, "%s = %.9g s lies past the end of the data of stream %s (%.9g s)", bound.first,
                  bound.second.ns / 1e9, utf8(s.GetBufferID()).c_str(), secondsFrom(start, end));
    fail(kUsage, text);
  }
  const zeva::FrameRange r = reader.range(a, b);
  if (r.first + r.count == reader.frameCount()) warnIfCutShort(rec, s, chunks);
  plhs[0] = frameMatrix(rec, s, reader, r.first, r.count, slots, physical);
  if (nlhs > 1) plhs[1] = frameTimes(reader, start, r.first, r.count);
  rec.checkReads();
}

void cmdSweep(const Args& args, int nlhs, mxArray* plhs[]) {
  const std::string path = argText(args.at(0), "the path");
  const double which = argNumber(args.at(2), "the sweep");
  const bool physical = args.flag("physical", false);
  const std::shared_ptr<Recording> held = openRecording(path);
  Recording& rec = *held;
  rec.setIndexFolder(args.text("index_dir"));
  const long index = findStream(rec, args.at(1));
  CZEVAStream& s = *rec.file().GetStream(index);
  std::unique_ptr<zeva::FrameReader> holder;
  zeva::FrameReader& reader = rawReader(rec, s, index, holder);
  const std::vector<int> slots = channelSlotsOf(s, args.option("channels"));
  CZEVAStreamFile& f = rec.file();
  const long n = std::max(f.GetSweepCount(), 0L);
  if (!(which >= 1 && which <= static_cast<double>(n) && which == std::floor(which))) {
    char shown[32];
    std::snprintf(shown, sizeof shown, "%.10g", which);
    fail(kUsage, std::string("no sweep ") + shown + " in " + path + " (it has " + std::to_string(n) +
                     (n == 1 ? " sweep)" : " sweeps)"));
  }
  const long i = static_cast<long>(which) - 1;
  std::unique_ptr<CZEVATimeStamp> a(f.GetSweepStartTimeAt(i)), b(f.GetSweepEndTimeAt(i));
  if (!a || !b) fail(kFormat, path + ": the sweep index has no times for sweep " + std::to_string(i + 1));
  const zeva::FrameRange r = reader.range(a->GetTimeStamp(), b->GetTimeStamp());
  plhs[0] = frameMatrix(rec, s, reader, r.first, r.count, slots, physical);
  if (nlhs > 1) plhs[1] = frameTimes(reader, rec.start(), r.first, r.count);
  rec.checkReads();
}

// ---------------------------------------------------------------------------------------
// events

// The analyzer's parameters by name with their choice in the analyzer settings.
const std::pair<const char*, int> kAnalyzerNames[] = {{"min", 0},    {"max", 1},   {"tmin", 2},      {"tmax", 3},
                                                      {"height", 4}, {"width", 5}, {"amplitude", 6}, {"area", 7},
                                                      {"number", 8}, {"rate", 9},  {"slope", 10}};
constexpr std::size_t kAnalyzerCount = sizeof kAnalyzerNames / sizeof kAnalyzerNames[0];

float analyzerValue(CZEVAEvtParam& e, std::size_t which, short ch) {
  switch (which) {
    case 0: return e.GetMin(ch);
    case 1: return e.GetMax(ch);
    case 2: return e.GetTmin(ch);
    case 3: return e.GetTmax(ch);
    case 4: return e.GetHeight(ch);
    case 5: return e.GetWidth(ch);
    case 6: return e.GetAmplitude(ch);
    case 7: return e.GetArea(ch);
    case 8: return e.GetNumber(ch);
    case 9: return e.GetRate(ch);
    default: return e.GetSlope(ch);
  }
}

// The decoded records of one stream, one vector per field.
struct EventColumns {
  std::vector<double> time;
  std::vector<std::int64_t> timeNs;
  std::vector<double> a, b, c, d;      // kind-specific integer fields
  std::vector<double> p0, p1, p2, p3;  // kind-specific real fields
  std::vector<std::int64_t> count;     // samples per record
  std::vector<std::int16_t> samples;   // every record's samples, one after another
  std::size_t longest = 0;
  std::vector<std::vector<float>> params;  // analyzer: per chosen parameter, records x channels
};

void addSamples(EventColumns& c, long n, const std::function<void(std::int16_t*)>& copy, bool waveforms) {
  const std::size_t count = static_cast<std::size_t>(std::max(n, 0L));
  c.count.push_back(static_cast<std::int64_t>(count));
  if (!waveforms || count == 0) return;
  const std::size_t at = c.samples.size();
  c.samples.resize(at + count);
  copy(c.samples.data() + at);
  c.longest = std::max(c.longest, count);
}

// The samples of the records: a records x longest int16 matrix padded with zeros, or, when
// one record is far longer than the rest (the padding would dwarf the samples), a column cell
// of one int16 row per record.
mxArray* waveformValue(const EventColumns& c) {
  const std::size_t rows = c.count.size(), width = c.longest;
  const std::size_t limit = std::max<std::size_t>(4 * c.samples.size(), std::size_t(1) << 20);
  if (rows > 0 && width > limit / rows) {
    mxArray* cell = mxCreateCellMatrix(rows, 1);
    std::size_t at = 0;
    for (std::size_t r = 0; r < rows; ++r) {
      const std::size_t n = static_cast<std::size_t>(c.count[r]);
      mxArray* row = mxCreateNumericMatrix(1, n, mxINT16_CLASS, mxREAL);
      if (n) std::memcpy(mxGetData(row), c.samples.data() + at, n * sizeof(std::int16_t));
      mxSetCell(cell, r, row);
      at += n;
    }
    return cell;
  }
  mxArray* m = mxCreateNumericMatrix(rows, width, mxINT16_CLASS, mxREAL);
  auto* p = static_cast<std::int16_t*>(mxGetData(m));
  std::size_t at = 0;
  for (std::size_t r = 0; r < rows; ++r) {
    const std::size_t n = static_cast<std::size_t>(c.count[r]);
    for (std::size_t k = 0; k < n; ++k) p[k * rows + r] = c.samples[at + k];
    at += n;
  }
  return m;
}

mxArray* cmdEvents(const Args& args) {
  const std::string path = argText(args.at(0), "the path");
  const TimeBound from = argTime(args.at(2), "t0");
  const TimeBound to = argTime(args.at(3), "t1");
  const bool waveforms = args.flag("waveforms", true);
  if (from.given && to.given && to.ns < from.ns) fail(kUsage, "t1 lies before t0");
  const std::shared_ptr<Recording> held = openRecording(path);
  Recording& rec = *held;
  const long index = findStream(rec, args.at(1));
  CZEVAStream& s = *rec.file().GetStream(index);
  const std::string type = dataType(s);
  static const char* const kinds[] = {"trigger", "spikes", "average", "params", "spkparam", "bstparam"};
  if (std::find_if(std::begin(kinds), std::end(kinds), [&](const char* k) { return type == k; }) == std::end(kinds))
    fail(kUsage, "stream " + std::to_string(index + 1) + " (" + utf8(s.GetBufferID()) + ") holds " +
                     (type.empty() ? "no events" : "\"" + type + "\" data") +
                     "; events come from trigger, spikes, average, params, spkparam and bstparam streams" +
                     (s.HasRawData() ? " (zeva.read reads samples)" : ""));

  // The analyzer settings say which parameters its records hold.
  std::vector<std::size_t> chosen;
  const long slots = channelSlots(s);
  if (type == "params") {
    std::unique_ptr<CZEVAInfoParam> info(static_cast<CZEVAInfoParam*>(s.GetInfo()));
    if (info)
      for (std::size_t k = 0; k < kAnalyzerCount; ++k)
        if (info->m_arrPos[kAnalyzerNames[k].second] >= 0) chosen.push_back(k);
  }

  const std::uint64_t start = rec.start();
  EventColumns c;
  c.params.resize(chosen.size());
  CZEVATimeStamp fromStamp;
  fromStamp.SetStart(start);
  fromStamp.SetTimeStamp(from.ns > UINT64_MAX - start ? UINT64_MAX : start + from.ns);
  std::unique_ptr<CZEVAEvent> ev(from.given ? s.GetEventNextTo(&fromStamp) : s.GetFirstEvent());
  while (ev) {
    // Records before the start count as lying before any t0; the first chunk found from t0
    // may hold records before it.
    const std::uint64_t t = ev->GetRawTimeStamp();
    const bool beforeStart = t < start;
    const std::uint64_t offset = beforeStart ? 0 : t - start;
    if (to.given && !beforeStart && offset >= to.ns) break;
    if (!from.given || (!beforeStart && offset >= from.ns)) {
      c.time.push_back(secondsFrom(start, t));
      c.timeNs.push_back(nanosecondsFrom(start, t));
      if (auto* e = dynamic_cast<CZEVAEvtTrigger*>(ev.get())) {
        c.a.push_back(e->GetADData());
        c.b.push_back(e->GetManualTriggerCount());
        c.c.push_back(e->GetTrialNumber());
        c.d.push_back(e->GetStimulusNumber());
      } else if (auto* e = dynamic_cast<CZEVAEvtSpike*>(ev.get())) {
        c.a.push_back(e->GetChannel() + 1);
        c.b.push_back(e->GetHWID());
        c.c.push_back(e->GetUnitID());
        c.d.push_back(static_cast<double>(e->GetPreEvent()));
        addSamples(
            c, e->GetCount(), [e](std::int16_t* out) { e->GetADDataArray(out); }, waveforms);
      } else if (auto* e = dynamic_cast<CZEVAEvtAverage*>(ev.get())) {
        c.a.push_back(e->GetChannel() + 1);
        c.b.push_back(e->GetHWID());
        c.c.push_back(e->GetTimeWindowCount());
        addSamples(
            c, static_cast<long>(std::min<unsigned long>(e->GetCount(), LONG_MAX)),
            [e](std::int16_t* out) { e->GetADDataArray(out); }, waveforms);
      } else if (auto* e = dynamic_cast<CZEVAEvtSpikeParameter*>(ev.get())) {
        c.a.push_back(e->GetChannel() + 1);
        c.b.push_back(e->GetHWID());
        c.c.push_back(e->GetUnitId());
        c.p0.push_back(e->Parameter(0));
        c.p1.push_back(e->Parameter(1));
        c.p2.push_back(e->Parameter(2));
      } else if (auto* e = dynamic_cast<CZEVAEvtBurstParameter*>(ev.get())) {
        c.a.push_back(e->GetChannel() + 1);
        c.b.push_back(e->GetHWID());
        c.c.push_back(e->GetUnitId());
        c.p3.push_back(secondsFrom(start, e->GetTimestampOfBurst()));
        c.p0.push_back(e->Parameter(0));
        c.p1.push_back(e->Parameter(1));
        c.p2.push_back(e->Parameter(2));
      } else if (auto* e = dynamic_cast<CZEVAEvtParam*>(ev.get())) {
        for (std::size_t k = 0; k < chosen.size(); ++k)
          for (long ch = 0; ch < slots; ++ch)
            c.params[k].push_back(analyzerValue(*e, chosen[k], static_cast<short>(ch)));
      } else {
        fail(kFormat, path + ": stream " + utf8(s.GetBufferID()) + " gives records of an unexpected kind");
      }
    }
    if (!ev->Next()) break;
  }
  ev.reset();
  rec.checkReads();  // a walk that a failed read ended is no end of the records
  // Records read to the end of the stream: the data area ends where the raw streams' data end.
  if (!to.given) {
    for (long i = 0; i < rec.file().GetStreamCount(); ++i) {
      CZEVAStream* raw = rec.file().GetStream(i);
      if (!raw || !raw->HasRawData()) continue;
      zeva::FrameReader reader(*raw);
      if (reader.ok()) warnIfCutShort(rec, *raw, reader.chunks());
      break;
    }
  }

  Struct out;
  out.add("kind", textValue(type)).add("stream", textValue(utf8(s.GetBufferID())));
  out.add("time", column(c.time)).add("time_ns", column(c.timeNs));
  const auto samplesFields = [&]() {
    out.add("samples", column(c.count));
    if (waveforms) out.add("waveform", waveformValue(c));
  };
  if (type == "trigger") {
    out.add("ad_value", column(c.a))
        .add("manual_count", column(c.b))
        .add("trial", column(c.c))
        .add("stimulus", column(c.d));
  } else if (type == "spikes") {
    out.add("channel", column(c.a))
        .add("hwid", column(c.b))
        .add("unit_id", column(c.c))
        .add("pre_event_us", column(c.d));
    samplesFields();
  } else if (type == "average") {
    out.add("channel", column(c.a)).add("hwid", column(c.b)).add("time_windows", column(c.c));
    samplesFields();
  } else if (type == "spkparam") {
    out.add("channel", column(c.a)).add("hwid", column(c.b)).add("unit_id", column(c.c));
    out.add("isi", column(c.p0)).add("rate", column(c.p1)).add("timestamp", column(c.p2));
  } else if (type == "bstparam") {
    out.add("channel", column(c.a)).add("hwid", column(c.b)).add("unit_id", column(c.c));
    out.add("burst_time", column(c.p3)).add("marker", column(c.p0)).add("spike_frequency", column(c.p1));
    out.add("spike_number", column(c.p2));
  } else {
    // records x channels per parameter the analyzer computed
    const std::size_t rows = c.time.size();
    for (std::size_t k = 0; k < chosen.size(); ++k) {
      mxArray* m = mxCreateNumericMatrix(rows, static_cast<std::size_t>(slots), mxSINGLE_CLASS, mxREAL);
      auto* p = static_cast<float*>(mxGetData(m));
      for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t ch = 0; ch < static_cast<std::size_t>(slots); ++ch)
          p[ch * rows + r] = c.params[k][r * slots + ch];
      out.add(kAnalyzerNames[chosen[k]].first, m);
    }
  }
  return out.build();
}

// ---------------------------------------------------------------------------------------
// merge

mxArray* cmdMerge(const Args& args) {
  const std::string output = argText(args.at(0), "the output path");
  const mxArray* list = args.at(1);
  if (!mxIsCell(list) || mxIsEmpty(list)) fail(kUsage, "the inputs of zeva.merge must be a cell of paths");
  std::vector<std::unique_ptr<Recording>> inputs;
  for (std::size_t i = 0; i < mxGetNumberOfElements(list); ++i)
    inputs.emplace_back(new Recording(argText(mxGetCell(list, i), "each input")));
  std::vector<CZEVAStreamFile*> files;
  for (auto& r : inputs) files.push_back(&r->file());

  // The library writes the merged file under a temporary name and renames it into place
  // when it is complete.
  std::vector<char> target(output.begin(), output.end());
  target.push_back('\0');
  CZEVAStreamFile merged;
  const int rc = merged.CopyMerge(files.data(), static_cast<int>(files.size()), target.data(), nullptr);
  merged.CloseFile();
  if (rc != 0) {
    char message[257] = {};
    CZEVAStreamFile::GetLastMergeError(message, 256);
    const std::string text = message[0] ? message : "merge failed";
    // Failures of the files themselves, and inputs the call should not have named.
    static const char* const io[] = {"Error opening", "Error writing", "Error reading file",
                                     "Error reading a data chunk", "Error reading output file"};
    static const char* const usage[] = {"Output file is one of the input files", "File given twice"};
    const auto startsWith = [&](const char* prefix) { return text.rfind(prefix, 0) == 0; };
    const char* id = std::any_of(std::begin(io), std::end(io), startsWith)         ? kIO
                     : std::any_of(std::begin(usage), std::end(usage), startsWith) ? kUsage
                                                                                   : kFormat;
    fail(id, "merge into " + output + " failed: " + text);
  }
  return textValue(output);
}

// ---------------------------------------------------------------------------------------

// Runs one call; on failure fills id and message and returns false.
bool run(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[], char* id, std::size_t idSize, char* message,
         std::size_t messageSize) {
  try {
    if (nrhs < 1) fail(kUsage, "zeva.gateway needs a command");
    const std::string cmd = argText(prhs[0], "the command");
    if (cmd == "read") {
      cmdRead(Args(nrhs, prhs, "zeva.read", 2, 2, {"channels", "physical"}), nlhs, plhs);
    } else if (cmd == "sweep") {
      cmdSweep(Args(nrhs, prhs, "zeva.sweep", 3, 0, {"channels", "physical", "index_dir"}), nlhs, plhs);
    } else if (cmd == "open") {
      plhs[0] = cmdOpen(Args(nrhs, prhs, "zeva.open", 1, 0, {"sweeps", "index_dir"}));
    } else if (cmd == "events") {
      plhs[0] = cmdEvents(Args(nrhs, prhs, "zeva.events", 2, 2, {"waveforms"}));
    } else if (cmd == "merge") {
      plhs[0] = cmdMerge(Args(nrhs, prhs, "zeva.merge", 2, 0, {}));
    } else {
      fail(kUsage, "zeva.gateway has no command \"" + cmd + "\"");
    }
    return true;
  } catch (const Failure& f) {
    // A recording that failed to read is opened anew by the next call.
    if (f.id != kUsage) closeRecordings();
    std::snprintf(id, idSize, "%s", f.id);
    std::snprintf(message, messageSize, "%s", f.message.c_str());
  } catch (const std::bad_alloc&) {
    closeRecordings();
    std::snprintf(id, idSize, "%s", "MATLAB:nomem");
    std::snprintf(message, messageSize, "%s", "out of memory");
  } catch (const std::exception& e) {
    closeRecordings();
    std::snprintf(id, idSize, "%s", kFormat);
    std::snprintf(message, messageSize, "%s", e.what());
  }
  return false;
}

}  // namespace

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  char id[64];
  char message[2048];
  pendingWarning().clear();
  if (run(nlhs, plhs, nrhs, prhs, id, sizeof id, message, sizeof message)) {
    if (!pendingWarning().empty()) {
      mxArray* args[] = {mxCreateString(kFormat), mxCreateString("%s"), mxCreateString(pendingWarning().c_str())};
      pendingWarning().clear();
      mexCallMATLAB(0, nullptr, 3, args, "warning");
    }
    return;
  }
  // Raised through error(struct(...)) so that the message reads as the library gives it
  // (mexErrMsgIdAndTxt puts the MEX file's name before it in Octave).
  const char* names[] = {"message", "identifier"};
  mxArray* err = mxCreateStructMatrix(1, 1, 2, names);
  mxSetField(err, 0, "message", mxCreateString(message));
  mxSetField(err, 0, "identifier", mxCreateString(id));
  mexCallMATLAB(0, nullptr, 1, &err, "error");
  mexErrMsgIdAndTxt(id, "%s", message);  // not reached: error() does not return
}
