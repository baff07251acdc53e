// The extension zeva._zeva: an opened data file with its header, streams, channels, chunk
// table, raw-data block readers and sweeps, and the merger. The Python package (zeva/*.py)
// builds the public objects on top of it.
#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "binding.h"
#include "stream/ZEVAChannel.h"
#include "stream/ZEVAChunk.h"
#include "stream/ZEVATimeStamp.h"

namespace zevapy {

// One instance serves the whole process. The module's initialization fills it, and the raising
// functions read the exception types from it.
Exceptions& exceptions() {
  static Exceptions e;
  return e;
}

// Sets the Python error first, then throws the C++ exception that picks up the pending error and
// carries it to the binding layer. The caller must hold the GIL.
void raiseError(const std::string& message) {
  PyErr_SetString(exceptions().error, message.c_str());
  throw py::error_already_set();
}

// Reads the error and clears it in one step, so a failure is reported once and is not blamed on a
// later call. Call it with the handle still locked, or another thread's error could be taken
// instead.
int takeIOError(Handle& h) {
  const int err = h.file.GetIOError();
  h.file.ClearIOError();
  return err;
}

// Does nothing for 0, so callers can pass the result of takeIOError unconditionally. Otherwise the
// GIL must be held, because a Python exception is built.
void raiseIOError(int err, const std::string& path) {
  if (err == 0) return;
  // PyErr_SetFromErrnoWithFilename reads the global errno, which later calls may have changed, so
  // the saved value is put back first. Python then picks the matching subclass: ENOENT gives
  // FileNotFoundError.
  errno = err;
  PyErr_SetFromErrnoWithFilename(PyExc_OSError, path.c_str());
  throw py::error_already_set();
}

void requireOpen(const Handle& h) {
  if (!h.open) throw py::value_error("the recording is closed");
}

// Checks that the file is open before it asks for the stream count. A negative index is an error
// here and does not count from the end as in a Python list. The reference belongs to the file, so
// callers keep the handle locked while they use it.
CZEVAStream& streamAt(Handle& h, long index) {
  requireOpen(h);
  CZEVAStream* s = nullptr;
  if (index >= 0 && index < h.file.GetStreamCount()) s = h.file.GetStream(index);
  if (!s) throw py::index_error("stream index out of range");
  return *s;
}

void convertPhysical(const std::int16_t* in, std::size_t n, bool offsetBinary, double zero, double step, float* out) {
  // In float: a raw value less the zero is exact in float's 24-bit mantissa, so the one
  // rounding beyond the step's own is the product's, and the loop vectorizes.
  const float z = static_cast<float>(zero), k = static_cast<float>(step);
  // The sign question is settled once, outside the loops. For offset-binary data the same 16 bits
  // are read as unsigned: a stored -32767 is the word 32769, which with zero 32768 and step 0.5
  // gives 0.5. Read as signed, -2 with zero 0 and step 0.5 gives -1.0.
  if (offsetBinary) {
    const auto* words = reinterpret_cast<const std::uint16_t*>(in);
    for (std::size_t i = 0; i < n; ++i) out[i] = (static_cast<float>(words[i]) - z) * k;
  } else {
    for (std::size_t i = 0; i < n; ++i) out[i] = (static_cast<float>(in[i]) - z) * k;
  }
}

namespace {

// Codes 1 to 3 pick their own reason; any other code falls back to "cannot open", while the code
// attribute keeps the number as given. The instance is built by hand, not by PyErr_SetString, so
// that reason, code and path can be attached to it.
[[noreturn]] void raiseFormatError(int code, const std::string& path) {
  static const char* const reasons[] = {"", "cannot open", "not a data file", "header unreadable"};
  const char* reason = (code >= 1 && code <= 3) ? reasons[code] : "cannot open";
  py::object type = py::reinterpret_borrow<py::object>(exceptions().formatError);
  py::object exc = type(py::str(std::string(reason) + ": " + path));
  exc.attr("reason") = reason;
  exc.attr("code") = code;
  exc.attr("path") = path;
  PyErr_SetObject(exceptions().formatError, exc.ptr());
  throw py::error_already_set();
}

// Size of the open file, or UINT64_MAX when it cannot be told.
std::uint64_t openFileSize(Handle& h) {
  // The size is taken from the open file pointer, not from the path, so it describes the file
  // being read even if the path now names another. The UINT64_MAX fallback makes the bounds test
  // in chunkRows let chunks through instead of cutting the table short.
  FILE* f = h.file.GetFilePointer();
  struct stat st;
  if (!f || fstat(fileno(f), &st) != 0) return UINT64_MAX;
  return static_cast<std::uint64_t>(st.st_size);
}

// Returns a handle only after a successful open; each failure leaves by an exception, and the
// shared pointer then destroys the handle.
HandlePtr openFile(const std::string& path, std::optional<std::string> indexDir) {
  auto h = std::make_shared<Handle>();
  h->path = path;
  int rc = h->file.OpenFile(path.c_str());
  // A read that failed is the system's reason, not a fault of the file.
  if (rc > 1) raiseIOError(h->file.GetIOError(), path);
  // Reached with code 1, or with a higher code for which no read error was recorded, since
  // raiseIOError returns on 0.
  if (rc != 0) raiseFormatError(rc, path);
  h->open = true;
  // An absent or empty directory leaves the library's setting alone. Otherwise a closing slash is
  // ensured, so "/data/idx" becomes "/data/idx/", and the text is copied into a vector because
  // SetTempDir is given a writable, zero-terminated buffer.
  if (indexDir && !indexDir->empty()) {
    std::string dir = *indexDir;
    if (dir.back() != '/') dir += '/';
    std::vector<char> buf(dir.begin(), dir.end());
    buf.push_back('\0');
    h->file.SetTempDir(buf.data());
  }
  return h;
}

// A second close finds open false and skips CloseFile. Once the flag is cleared, requireOpen turns
// later calls into a ValueError.
void closeFile(Handle& h) {
  Locked lock(h);
  if (h.open) h.file.CloseFile();
  h.open = false;
}

// Numbers come from the file's getters, while texts, image paths and the stimulator flag come
// straight from the header struct. When that struct is null, the texts are empty and the flag is
// false, so the dict has the same keys either way.
py::dict header(Handle& h) {
  Locked lock(h);
  requireOpen(h);
  CZEVAStreamFile& f = h.file;
  const ZEVHDR* r = f.GetZEVHDR();
  py::dict d;
  d["header_version"] = f.GetHeaderVersion();
  d["software_version_major"] = f.GetSoftwareVersionMajor();
  d["software_version_minor"] = f.GetSoftwareVersionMinor();
  d["recording_mode"] = f.GetRecordingMode();
  d["source_type"] = f.GetSourceType();
  d["millisamples_per_second"] = f.GetMillisamplesPerSecond();
  d["comment"] = r ? fieldText(r->szComment, sizeof r->szComment) : py::str("");
  d["stream_count"] = f.GetStreamCount();
  d["sweep_length"] = f.GetSweepLength();
  d["pre_trigger_time"] = f.GetPreTriggerTime();
  d["post_trigger_time"] = f.GetPostTriggerTime();
  d["start_trigger_stream"] = f.GetStartTriggerStreamID();
  d["stop_trigger_stream"] = f.GetStopTriggerStreamID();
  d["with_index"] = f.GetWithIndex();
  d["segment_time"] = f.GetSegmentTime();
  d["electrode_channels"] = f.GetElectrodeChannels();
  d["analog_channels"] = f.GetAnalogChannels();
  d["digital_channels"] = f.GetDigitalChannels();
  d["total_channels"] = f.GetTotalChannels();
  d["electrode_channels2"] = f.GetElectrodeChannels2();
  d["analog_channels2"] = f.GetAnalogChannels2();
  d["electrode_channel_offset1"] = f.GetElectrodeChannelOffset1();
  d["electrode_channel_offset2"] = f.GetElectrodeChannelOffset2();
  d["analog_channel_offset1"] = f.GetAnalogChannelOffset1();
  d["analog_channel_offset2"] = f.GetAnalogChannelOffset2();
  d["driver_version_major"] = f.GetDriverVersionMajor();
  d["driver_version_minor"] = f.GetDriverVersionMinor();
  d["voltage_range"] = f.GetVoltageRange();
  d["data_source_type"] = f.Tavrix_DataSourceType();
  d["data_source_name"] = r ? fieldText(r->szDataSourceName, sizeof r->szDataSourceName) : py::str("");
  d["serial_number"] = r ? fieldText(r->szSerialNumber, sizeof r->szSerialNumber) : py::str("");
  d["bus_type"] = f.GetBusType();
  d["vendor_id"] = f.GetVendorId();
  d["product_id"] = f.GetProductId();
  d["has_stimulator"] = r ? r->bStimulator != 0 : false;
  py::list images;
  for (long i = 0; i < wNumberOfImages; ++i) {
    // Zeroed for each image, so values that GetImageData leaves unset come out as 0 and not as
    // those of the image before.
    long l[6] = {0, 0, 0, 0, 0, 0};
    double v[4] = {0, 0, 0, 0};
    f.GetImageData(i, &l[0], &l[1], &l[2], &l[3], &l[4], &l[5], &v[0], &v[1], &v[2], &v[3]);
    py::dict img;
    img["values"] = py::make_tuple(l[0], l[1], l[2], l[3], l[4], l[5]);
    img["doubles"] = py::make_tuple(v[0], v[1], v[2], v[3]);
    img["path"] = r ? fieldText(r->Images[i].szFilePathName, sizeof r->Images[i].szFilePathName) : py::str("");
    images.append(img);
  }
  d["images"] = images;
  return d;
}

// The three recording times, nanoseconds since 1601 (they may move: old files repair their
// start with the first chunk read, and the sweep count moves the stop time).
py::dict times(Handle& h) {
  Locked lock(h);
  requireOpen(h);
  py::dict d;
  d["start"] = h.file.GetStartTime()->GetTimeStamp();
  d["start_pressed"] = h.file.GetTimeStampStartPressed()->GetTimeStamp();
  d["stop"] = h.file.GetStopTime()->GetTimeStamp();
  return d;
}

py::dict streamHeader(Handle& h, long index) {
  Locked lock(h);
  CZEVAStream& s = streamAt(h, index);
  const STRMHDR* r = s.m_pStrmHdr;
  py::dict d;
  d["index"] = index;
  d["data_type"] = r ? fieldText(r->szDataType, sizeof r->szDataType) : py::str("");
  d["name"] = r ? fieldText(r->szName, sizeof r->szName) : py::str("");
  d["comment"] = r ? fieldText(r->szComment, sizeof r->szComment) : py::str("");
  d["id"] = s.GetID();
  d["buffer_id"] = r ? fieldText(r->szBufferID, sizeof r->szBufferID) : py::str("");
  d["chunk_id"] = fieldText(s.m_szChunkID, 8);
  d["header_version"] = s.GetHeaderVersion();
  d["millisamples_per_second"] = s.GetMilliSamplesPerSecond();
  d["channel_count"] = s.GetChannelCount();
  d["format_version"] = s.GetFormatVersion();
  // The unit sign is a single character, passed to fieldText by address with length 1 because it
  // has no terminator.
  char unit = static_cast<char>(s.GetUnitSign());
  d["unit_sign"] = fieldText(&unit, 1);
  d["ad_bits"] = s.GetADBits();
  d["ad_zero"] = s.GetADZero();
  d["units_per_ad"] = s.GetUnitsPerAD();
  d["bytes_per_channel"] = s.GetBytesPerChannel();
  d["default_samples_per_segment"] = s.GetDefaultSamplesPerSegment();
  d["default_segment_count"] = s.GetDefaultSegmentCount();
  d["has_raw_data"] = s.HasRawData();
  d["has_continuous_data"] = s.HasContinuousData();
  char* priv = nullptr;
  long n = s.GetStreamFormatPrivate(&priv);
  // py::bytes copies the block, so the result does not depend on the stream's memory. A length of
  // zero or less, or a null pointer, gives empty bytes.
  d["format_private"] = (n > 0 && priv) ? py::bytes(priv, static_cast<std::size_t>(n)) : py::bytes();
  return d;
}

py::list channels(Handle& h, long index) {
  Locked lock(h);
  CZEVAStream& s = streamAt(h, index);
  py::list out;
  long count = s.GetChannelCount();
  // The slot is passed as a short, so the loop stops at 32767, the largest value it holds; 32768
  // would not fit.
  for (long i = 0; i < count && i <= 32767; ++i) {
    CZEVAChannel* c = s.GetChannel(static_cast<short>(i));
    // Slots without a channel or channel header are left out, so a list position can differ from
    // the slot. Callers should use the "index" entry: if slot 1 is missing, the second item has
    // index 2.
    if (!c || !c->m_pChannelHdr) continue;
    py::dict d;
    d["index"] = i;
    d["header_version"] = c->GetHeaderVersion();
    d["id"] = c->GetID();
    d["hwid"] = c->GetHWID();
    d["name"] = libText(c->GetName());
    d["comment"] = libText(c->GetComment());
    d["group_id"] = c->GetGroupID();
    py::list refs;
    long nrefs = c->GetReferenceCount();
    for (long k = 0; k < nrefs; ++k) {
      // A negative buffer ID ends the list even when the count promises more: IDs 3, 5, -1 give
      // two references.
      if (c->GetRefBufferID(k) < 0) break;
      refs.append(py::make_tuple(c->GetRefBufferID(k), c->GetRefChannelID(k)));
    }
    d["references"] = refs;
    d["gain"] = c->GetGain();
    d["position"] = py::make_tuple(c->GetPosX(), c->GetPosY(), c->GetPosZ());
    d["extent"] = py::make_tuple(c->GetExtendX(), c->GetExtendY());
    d["diameter"] = c->GetDiameter();
    d["display_position"] = py::make_tuple(c->GetDisplayX(), c->GetDisplayY());
    d["display_extent"] = py::make_tuple(c->GetDisplayExtendX(), c->GetDisplayExtendY());
    d["low_frequency"] = c->GetLowF();
    d["high_frequency"] = c->GetHighF();
    out.append(d);
  }
  return out;
}

// Four 64-bit fields whose order must match the field names in chunkTable, because the rows are
// copied there as raw bytes.
struct ChunkRow {
  std::uint64_t from, to, size, offset;
};

// The stream's data chunks in file order. A chunk whose payload reaches past the end of the
// file (a truncated recording) ends the table: its data cannot be read.
std::vector<ChunkRow> chunkRows(Handle& h, CZEVAStream& s) {
  std::vector<ChunkRow> rows;
  std::uint64_t fileSize = openFileSize(h);
  CZEVAChunk* c = s.GetFirstChunk();
  while (c) {
    // Written as a subtraction because offset plus size could wrap around in 64 bits; the first
    // test keeps the difference from going below zero. In a file of 1000 bytes, a chunk at 900
    // with size 200 fails, as only 100 bytes remain.
    if (c->m_qwOffset > fileSize || c->m_qwSize > fileSize - c->m_qwOffset) break;
    rows.push_back(
        {c->GetTimeStampFrom()->GetTimeStamp(), c->GetTimeStampTo()->GetTimeStamp(), c->m_qwSize, c->m_qwOffset});
    // After this call the old chunk is not used again unless the result is null. In that case c
    // still holds the last chunk, which is deleted below, as is the chunk at which the bounds test
    // stopped.
    CZEVAChunk* next = s.GetNextChunk(c);
    if (!next) break;
    c = next;
  }
  delete c;
  return rows;
}

// The walk fills plain C++ rows with the GIL released, and the numpy array is made only after the
// GIL is back. A read error discards the rows, so a walk cut short by a failed read is not passed
// off as the full table.
py::array chunkTable(Handle& h, long index) {
  std::vector<ChunkRow> rows;
  int err = 0;
  {
    Locked lock(h);
    CZEVAStream& s = streamAt(h, index);
    py::gil_scoped_release nogil;
    rows = chunkRows(h, s);
    // Taken before the lock is released, so the error belongs to this walk; it is raised further
    // down, where the GIL is held again.
    err = takeIOError(h);
  }
  raiseIOError(err, h.path);
  py::list names, formats;
  // The names follow the member order of ChunkRow, and "<u8" is a little-endian unsigned 64-bit
  // field, so one record takes 32 bytes, the same as one row.
  for (const char* n : {"from", "to", "size", "offset"}) {
    names.append(n);
    formats.append("<u8");
  }
  py::dict fields;
  fields["names"] = names;
  fields["formats"] = formats;
  py::dtype dt = py::dtype::from_args(fields);
  py::array out(dt, std::vector<py::ssize_t>{static_cast<py::ssize_t>(rows.size())});
  if (!rows.empty()) std::memcpy(out.mutable_data(), rows.data(), rows.size() * sizeof(ChunkRow));
  return out;
}

using Int16Array = py::array_t<std::int16_t, py::array::c_style>;

// Raw values as float32 physical values: (v - zero) x step, v the signed value or, for
// offset-binary streams, the unsigned word.
void toPhysical(py::array raw, bool offsetBinary, double zero, double step, py::array out) {
  // Checks the type and layout instead of converting, since the loop walks both buffers as flat,
  // gapless memory.
  if (!py::isinstance<Int16Array>(raw) || !(raw.flags() & py::array::c_style))
    throw py::type_error("the input must be a C-contiguous int16 array");
  // A converted copy of the output would take the results and leave the caller's array unchanged,
  // so a mismatch is refused. Only the total size is compared, not the shape: a 2 x 3 input fits a
  // flat output of 6.
  if (!py::isinstance<py::array_t<float>>(out) || !(out.flags() & py::array::c_style) || !out.writeable() ||
      out.size() != raw.size())
    throw py::type_error("the output must be a writable C-contiguous float32 array of the input's size");
  const std::int16_t* in = static_cast<const std::int16_t*>(raw.data());
  float* dst = static_cast<float*>(out.mutable_data());
  const std::size_t n = static_cast<std::size_t>(raw.size());
  // The raw pointers were fetched before this point, and the two array arguments keep their
  // buffers alive while other Python threads run.
  py::gil_scoped_release nogil;
  convertPhysical(in, n, offsetBinary, zero, step, dst);
}

// Counting may read the file, so it runs without the GIL and its read error is checked before the
// number is returned.
long sweepCount(Handle& h) {
  Locked lock(h);
  requireOpen(h);
  long n = 0;
  int err = 0;
  {
    py::gil_scoped_release nogil;
    n = h.file.GetSweepCount();
    err = takeIOError(h);
  }
  raiseIOError(err, h.path);
  return n;
}

// Collects start and end stamps as one flat run of pairs, then shapes it into rows of two: 3
// sweeps give 6 values and a 3 x 2 array. A sweep with either stamp missing is skipped, so a row
// number equals the sweep number only if none was.
py::array sweepTimes(Handle& h) {
  std::vector<std::uint64_t> values;
  int err = 0;
  {
    Locked lock(h);
    requireOpen(h);
    py::gil_scoped_release nogil;
    long n = h.file.GetSweepCount();
    for (long i = 0; i < n; ++i) {
      CZEVATimeStamp* a = h.file.GetSweepStartTimeAt(i);
      CZEVATimeStamp* b = h.file.GetSweepEndTimeAt(i);
      if (a && b) {
        values.push_back(a->GetTimeStamp());
        values.push_back(b->GetTimeStamp());
      }
      // Both stamps are owned by this loop and freed whether or not the pair was used; deleting a
      // null pointer does nothing.
      delete a;
      delete b;
    }
    err = takeIOError(h);
  }
  raiseIOError(err, h.path);
  py::array_t<std::uint64_t> out({static_cast<py::ssize_t>(values.size() / 2), py::ssize_t(2)});
  if (!values.empty()) std::memcpy(out.mutable_data(), values.data(), values.size() * sizeof(std::uint64_t));
  return std::move(out);
}

// Merging. The library's progress callback is a plain function, so the Python callable of
// the merge in progress on this thread is found through a thread-local pointer.
struct MergeProgress {
  py::object callback;
  // Holds what the callback raised until CopyMerge has returned, so that the exception does not
  // unwind through the library's merge.
  std::optional<py::error_already_set> error;
};
thread_local MergeProgress* currentMerge = nullptr;
std::mutex mergeMutex;  // the merge message is one text for the whole process

// Returns 0 to go on and 1 to cancel. It is called from the merge with the GIL released, so it
// takes the GIL before it calls into Python.
int mergeCallback(const char* message, int percent) {
  MergeProgress* p = currentMerge;
  if (!p || p->callback.is_none()) return 0;
  py::gil_scoped_acquire gil;
  // After the callback has raised once it is not called again; each later report just repeats the
  // cancel answer.
  if (p->error) return 1;
  try {
    py::object answer = p->callback(libText(message), percent);
    // None means go on, so a callback without a return statement does not cancel. Otherwise the
    // answer's truth value decides: True or 1 cancels, False or 0 does not.
    return (!answer.is_none() && py::bool_(answer)) ? 1 : 0;
  } catch (py::error_already_set& e) {
    p->error = std::move(e);
    return 1;
  }
}

void merge(const std::string& output, const std::vector<std::string>& inputs, py::object progress,
           std::optional<std::string> indexDir) {
  // A progress callback that merged again would wait for its own merge to end.
  if (currentMerge) throw std::runtime_error("a merge cannot start inside a merge's progress callback");
  // These handles keep the inputs open until the merge is over, as files below holds only bare
  // pointers into them. An input that cannot be opened raises here, before the merge starts.
  std::vector<HandlePtr> opened;
  for (const std::string& path : inputs) opened.push_back(openFile(path, std::nullopt));
  std::vector<CZEVAStreamFile*> files;
  for (auto& h : opened) files.push_back(&h->file);
  MergeProgress state{progress, std::nullopt};
  CZEVAStreamFile out;
  std::vector<char> path(output.begin(), output.end());
  path.push_back('\0');
  int rc = 0;
  char message[257] = {0};
  {
    // The GIL must be released before the mutex is awaited. A thread that waited for the mutex
    // with the GIL held would block the running merge's callback, which needs the GIL, and neither
    // could go on.
    py::gil_scoped_release nogil;
    std::lock_guard<std::mutex> lock(mergeMutex);
    if (indexDir && !indexDir->empty()) {
      std::string dir = *indexDir;
      if (dir.back() != '/') dir += '/';
      std::vector<char> d(dir.begin(), dir.end());
      d.push_back('\0');
      out.SetTempDir(d.data());
    }
    currentMerge = &state;
    rc = out.CopyMerge(files.data(), static_cast<int>(files.size()), path.data(),
                       progress.is_none() ? nullptr : &mergeCallback);
    currentMerge = nullptr;
    // Read while the mutex is still held, because the next merge may overwrite the shared text.
    // The limit of 256 leaves the last byte of the 257-byte buffer at zero.
    CZEVAStreamFile::GetLastMergeError(message, 256);
    out.CloseFile();
  }
  // Comes before the test of rc, so the caller sees the callback's own exception and not the
  // cancellation it caused.
  if (state.error) throw std::move(*state.error);
  if (rc != 0) {
    std::string text(message, strnlen(message, 256));
    // A cancellation is told from a failure only by this exact text, so the string must stay
    // identical to the library's message.
    PyObject* type = text == "Merging canceled." ? exceptions().mergeCanceled : exceptions().mergeError;
    PyErr_SetString(type, text.empty() ? "merge failed" : text.c_str());
    throw py::error_already_set();
  }
}

// The new type's own reference is not dropped but stays with the returned pointer, which the
// module stores in Exceptions. The module attribute takes a second one, so deleting the attribute
// from Python leaves the stored pointer valid.
PyObject* newException(py::module_& m, const char* name, PyObject* base, const char* doc) {
  std::string qualified = std::string("zeva.") + name;
  PyObject* type = PyErr_NewExceptionWithDoc(qualified.c_str(), doc, base, nullptr);
  if (!type) throw py::error_already_set();
  m.attr(name) = py::reinterpret_borrow<py::object>(type);
  return type;
}

}  // namespace
}  // namespace zevapy

PYBIND11_MODULE(_zeva, m) {
  using namespace zevapy;
  m.doc() = "Bindings of the zeva library (use the package zeva).";
  Exceptions& e = exceptions();
  // Error comes first because FormatError and MergeError take it as their base. MergeCanceled
  // derives from MergeError, so a handler for MergeError catches cancellations too.
  e.error = newException(m, "Error", PyExc_Exception, "A failure reported by the zeva library.");
  e.formatError = newException(m, "FormatError", e.error,
                               "A data file that cannot be opened or read: cannot open, not a "
                               "data file, header unreadable (attribute reason).");
  e.mergeError = newException(m, "MergeError", e.error, "A merge that failed, with its reason.");
  e.mergeCanceled = newException(m, "MergeCanceled", e.mergeError, "A merge canceled by its progress callback.");

  py::class_<Handle, HandlePtr>(m, "File")
      .def_static("open", &openFile, py::arg("path"), py::arg("index_dir") = py::none())
      .def("close", &closeFile)
      .def_property_readonly("closed", [](Handle& h) { return !h.open; })
      .def_property_readonly("path", [](Handle& h) { return h.path; })
      .def("header", &header)
      .def("times", &times)
      .def("stream_header", &streamHeader)
      .def("channels", &channels)
      .def("chunks", &chunkTable)
      .def("sweep_count", &sweepCount)
      .def("sweep_times", &sweepTimes);

  m.def("to_physical", &toPhysical, py::arg("raw"), py::arg("offset_binary"), py::arg("zero"), py::arg("step"),
        py::arg("out"));
  m.def("merge", &merge, py::arg("output"), py::arg("inputs"), py::arg("progress") = py::none(),
        py::arg("index_dir") = py::none());

  // These calls come after the class is registered, since bindFrames and bindLayout fetch File
  // from the module to add their methods.
  bindFrames(m);
  bindEvents(m);
  bindSettings(m);
  bindLayout(m);
}
