// Shared pieces of the Python bindings: the open-file handle that recordings and streams
// share, its lock, text conversion and the module's exceptions.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "stream/ZEVAStream.h"
#include "stream/ZEVAStreamFile.h"

namespace zevapy {

namespace py = pybind11;

// One opened data file. Everything that moves the file position (chunk walks, events, raw
// reads, sweeps) holds `mutex`; the lock is taken with the GIL released, so a thread waiting
// for a read in progress never blocks the interpreter.
struct Handle {
  CZEVAStreamFile file;
  std::mutex mutex;
  std::string path;
  bool open = false;
};
using HandlePtr = std::shared_ptr<Handle>;

// Holds a handle's lock while the GIL is held: the lock is acquired without the GIL.
class Locked {
 public:
  explicit Locked(Handle& h) : m_lock(h.mutex, std::defer_lock) {
    py::gil_scoped_release nogil;
    m_lock.lock();
  }
  std::unique_lock<std::mutex>& lock() { return m_lock; }

 private:
  std::unique_lock<std::mutex> m_lock;
};

// Text from a fixed-size field of a file record: up to the first NUL, never beyond the field.
// Decoded as ISO 8859-1, which the recording application writes and which never fails.
inline py::str fieldText(const char* p, std::size_t size) {
  if (!p) return py::str("");
  std::size_t n = strnlen(p, size);
  PyObject* s = PyUnicode_DecodeLatin1(p, static_cast<Py_ssize_t>(n), nullptr);
  if (!s) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(s);
}
// Text that the library hands out terminated (its own result buffers).
inline py::str libText(const char* p) { return p ? fieldText(p, std::strlen(p)) : py::str(""); }

// Exception types of the module (created at import, kept for the life of the interpreter).
struct Exceptions {
  PyObject* error = nullptr;
  PyObject* formatError = nullptr;
  PyObject* mergeError = nullptr;
  PyObject* mergeCanceled = nullptr;
};
Exceptions& exceptions();

// Raised as zeva.Error with the message.
[[noreturn]] void raiseError(const std::string& message);

// The read error that the handle's file met since the last check, cleared; 0 when none. The
// caller holds the handle's lock (the GIL need not be held).
int takeIOError(Handle& h);
// Raises OSError with the errno, its text and the recording's path when err is not 0.
void raiseIOError(int err, const std::string& path);
// Raises OSError when a read of the handle's file failed since the last check; called with
// the handle locked and the GIL released (it takes the GIL to raise).
inline void raiseIfReadFailed(Handle& h) {
  const int err = takeIOError(h);
  if (err == 0) return;
  py::gil_scoped_acquire gil;
  raiseIOError(err, h.path);
}

// The stream `index` of an open handle; raises when the file is closed or the index is out
// of range. The caller holds the handle's lock.
CZEVAStream& streamAt(Handle& h, long index);
// Raises ValueError when the handle's file has been closed.
void requireOpen(const Handle& h);

// float32 physical values of n raw values: (v - zero) x step, v the signed value or, for
// offset-binary streams, the unsigned word.
void convertPhysical(const std::int16_t* in, std::size_t n, bool offsetBinary, double zero, double step, float* out);

// Registration of the parts of the module.
void bindFrames(py::module_& m);
void bindEvents(py::module_& m);
void bindSettings(py::module_& m);
void bindLayout(py::module_& m);

}  // namespace zevapy
