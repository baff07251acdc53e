// Raw samples by frame through the library's frame reader (zeva::FrameReader): the chunk
// table, time <-> frame, reads of chosen channels (raw or physical) into numpy arrays, sweeps,
// and the channel selection rule that every front end shares (zeva::selectChannels).
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "binding.h"
#include "stream/FrameReader.h"
#include "stream/ZEVATimeStamp.h"

namespace zevapy {
namespace {

using Int16Array = py::array_t<std::int16_t, py::array::c_style>;

CZEVAStream& rawStream(Handle& h, long index) {
  CZEVAStream& s = streamAt(h, index);
  if (!s.HasRawData()) throw py::type_error("the stream holds no raw data");
  return s;
}

// Channel slots from Python (None: every channel), checked against the stream.
std::vector<int> slotsOf(const std::optional<std::vector<long>>& given, std::size_t channels) {
  std::vector<int> slots;
  if (!given) return slots;
  for (long c : *given) {
    if (c < 0 || static_cast<std::size_t>(c) >= channels)
      throw py::index_error("channel slot " + std::to_string(c) + " outside the stream's " + std::to_string(channels) +
                            " channels");
    slots.push_back(static_cast<int>(c));
  }
  return slots;
}

[[noreturn]] void raiseUnreadable(std::uint64_t got, std::uint64_t wanted) {
  py::object type = py::reinterpret_borrow<py::object>(exceptions().formatError);
  const std::string reason = "data unreadable";
  py::object exc =
      type(py::str(reason + ": " + std::to_string(got) + " of " + std::to_string(wanted) + " frames read"));
  exc.attr("reason") = reason;
  PyErr_SetObject(exceptions().formatError, exc.ptr());
  throw py::error_already_set();
}

// Frames [first, first + count) of the chosen slots (all when empty) into out.
void readInto(Handle& h, zeva::FrameReader& r, std::uint64_t first, std::uint64_t count, const std::vector<int>& slots,
              std::int16_t* out) {
  zeva::ReadResult got = slots.empty() ? r.read(first, count, out) : r.read(first, count, slots, out);
  raiseIfReadFailed(h);
  if (!got.ok() || got.frames != count) {
    py::gil_scoped_acquire gil;
    raiseUnreadable(got.frames, count);
  }
}

std::uint64_t frameCount(Handle& h, long index) {
  Locked lock(h);
  CZEVAStream& s = rawStream(h, index);
  py::gil_scoped_release nogil;
  zeva::FrameReader r(s);
  const std::uint64_t n = r.ok() ? r.frameCount() : 0;
  raiseIfReadFailed(h);  // a walk that a failed read ended counts too few frames
  return n;
}

// The chunk table: one row per data chunk of the stream.
py::array frameTable(Handle& h, long index) {
  std::vector<zeva::FrameChunk> rows;
  {
    Locked lock(h);
    CZEVAStream& s = rawStream(h, index);
    py::gil_scoped_release nogil;
    zeva::FrameReader r(s);
    if (r.ok()) rows = r.chunks();
    raiseIfReadFailed(h);
  }
  static_assert(sizeof(zeva::FrameChunk) == 6 * sizeof(std::uint64_t), "six 64-bit fields");
  py::list names, formats;
  for (const char* n : {"offset", "size", "from", "to", "first_frame", "frames"}) {
    names.append(n);
    formats.append("<u8");
  }
  py::dict fields;
  fields["names"] = names;
  fields["formats"] = formats;
  py::array out(py::dtype::from_args(fields), std::vector<py::ssize_t>{static_cast<py::ssize_t>(rows.size())});
  auto* p = static_cast<std::uint64_t*>(out.mutable_data());
  for (const zeva::FrameChunk& c : rows) {
    *p++ = c.payloadPos;
    *p++ = c.payloadSize;
    *p++ = c.from;
    *p++ = c.to;
    *p++ = c.firstFrame;
    *p++ = c.frames;
  }
  return out;
}

// The frame that holds time stamp t (frame_count when the stream ends before t).
std::uint64_t frameAt(Handle& h, long index, std::uint64_t t) {
  Locked lock(h);
  CZEVAStream& s = rawStream(h, index);
  py::gil_scoped_release nogil;
  zeva::FrameReader r(s);
  const std::uint64_t frame = r.ok() ? r.frameAt(t) : 0;
  raiseIfReadFailed(h);
  return frame;
}

std::uint64_t timeOf(Handle& h, long index, std::uint64_t frame) {
  std::uint64_t t = 0;
  bool found = false;
  {
    Locked lock(h);
    CZEVAStream& s = rawStream(h, index);
    py::gil_scoped_release nogil;
    zeva::FrameReader r(s);
    found = r.ok() && r.timeOf(frame, t);
    raiseIfReadFailed(h);
  }
  if (!found) throw py::index_error("frame " + std::to_string(frame) + " outside the stream");
  return t;
}

// The frames that the block reader stores for the time range [from, to].
py::tuple frameRange(Handle& h, long index, std::uint64_t from, std::uint64_t to) {
  zeva::FrameRange range;
  {
    Locked lock(h);
    CZEVAStream& s = rawStream(h, index);
    py::gil_scoped_release nogil;
    zeva::FrameReader r(s);
    if (r.ok()) range = r.range(from, to);
    raiseIfReadFailed(h);
  }
  return py::make_tuple(range.first, range.count);
}

// Frames [first, first + count) of the chosen channels (None: all) into out, a writable
// C-contiguous array of T holding count x channels values: copy(reader, slots, width, dst)
// stores them, with the GIL released and the handle locked.
template <class T, class Copy>
void readFrames(Handle& h, long index, std::uint64_t count, const std::optional<std::vector<long>>& channels,
                py::array& out, const char* type, Copy copy) {
  if (!py::isinstance<py::array_t<T, py::array::c_style>>(out) || !(out.flags() & py::array::c_style) ||
      !out.writeable())
    throw py::type_error(std::string("the output must be a writable C-contiguous ") + type + " array");
  Locked lock(h);
  CZEVAStream& s = rawStream(h, index);
  const std::size_t nch = static_cast<std::size_t>(std::max(s.GetChannelCount(), 0L));
  const std::vector<int> slots = slotsOf(channels, nch);
  const std::size_t width = channels ? slots.size() : nch;
  if (static_cast<std::uint64_t>(out.size()) != count * width)
    throw py::value_error("the output array does not hold count x channels values");
  if (count == 0 || width == 0) return;
  T* dst = static_cast<T*>(out.mutable_data());
  py::gil_scoped_release nogil;
  zeva::FrameReader r(s);
  if (!r.ok()) {
    raiseIfReadFailed(h);
    py::gil_scoped_acquire gil;
    raiseUnreadable(0, count);
  }
  copy(r, slots, width, dst);
}

// Raw values.
void readRaw(Handle& h, long index, std::uint64_t first, std::uint64_t count, std::optional<std::vector<long>> channels,
             py::array out) {
  readFrames<std::int16_t>(h, index, count, channels, out, "int16",
                           [&](zeva::FrameReader& r, const std::vector<int>& slots, std::size_t, std::int16_t* dst) {
                             readInto(h, r, first, count, slots, dst);
                           });
}

// Physical values, float32: piece by piece through a small buffer, so that nothing but the
// result grows with the range.
void readPhysical(Handle& h, long index, std::uint64_t first, std::uint64_t count,
                  std::optional<std::vector<long>> channels, bool offsetBinary, double zero, double step,
                  py::array out) {
  readFrames<float>(h, index, count, channels, out, "float32",
                    [&](zeva::FrameReader& r, const std::vector<int>& slots, std::size_t width, float* dst) {
                      // About 256 KiB of raw values a piece: the buffer stays in the caches between the read
                      // and the conversion.
                      const std::uint64_t perPiece = std::max<std::uint64_t>(1, (std::uint64_t(1) << 17) / width);
                      std::vector<std::int16_t> piece(static_cast<std::size_t>(std::min(perPiece, count) * width));
                      for (std::uint64_t done = 0; done < count;) {
                        const std::uint64_t k = std::min(perPiece, count - done);
                        readInto(h, r, first + done, k, slots, piece.data());
                        convertPhysical(piece.data(), static_cast<std::size_t>(k * width), offsetBinary, zero, step,
                                        dst + done * width);
                        done += k;
                      }
                    });
}

// The frames of sweep `sweep`: those that the block reader stores for the sweep's time range.
py::array readSweep(Handle& h, long index, long sweep, std::optional<std::vector<long>> channels) {
  std::uint64_t first = 0, count = 0;
  std::size_t width = 0;
  bool inRange = false;
  std::vector<int> slots;
  {
    Locked lock(h);
    CZEVAStream& s = rawStream(h, index);
    const std::size_t nch = static_cast<std::size_t>(std::max(s.GetChannelCount(), 0L));
    slots = slotsOf(channels, nch);
    width = channels ? slots.size() : nch;
    py::gil_scoped_release nogil;
    const long sweeps = h.file.GetSweepCount();
    inRange = sweep >= 0 && sweep < sweeps;
    if (inRange) {
      CZEVATimeStamp* a = h.file.GetSweepStartTimeAt(sweep);
      CZEVATimeStamp* b = h.file.GetSweepEndTimeAt(sweep);
      zeva::FrameReader r(s);
      if (a && b && r.ok()) {
        zeva::FrameRange range = r.range(a->GetTimeStamp(), b->GetTimeStamp());
        first = range.first;
        count = range.count;
      }
      delete a;
      delete b;
    }
    raiseIfReadFailed(h);
  }
  if (!inRange) throw py::index_error("sweep index out of range");
  Int16Array out({static_cast<py::ssize_t>(count), static_cast<py::ssize_t>(width)});
  if (count > 0 && width > 0) {
    readRaw(h, index, first, count, channels, out);
  }
  return std::move(out);
}

// Channel items (names, or slots written "#12") as slots, by the rule of every front end.
std::vector<int> selectChannels(Handle& h, long index, const std::vector<std::string>& items) {
  std::vector<int> slots;
  std::string error;
  bool ok = false;
  {
    Locked lock(h);
    CZEVAStream& s = streamAt(h, index);
    ok = zeva::selectChannels(s, items, slots, error);
  }
  if (!ok) throw py::key_error(error);
  return slots;
}

}  // namespace

void bindFrames(py::module_& m) {
  auto file = py::reinterpret_borrow<py::class_<Handle, HandlePtr>>(m.attr("File"));
  file.def("frame_count", &frameCount);
  file.def("frame_table", &frameTable);
  file.def("frame_at", &frameAt);
  file.def("time_of", &timeOf);
  file.def("frame_range", &frameRange);
  file.def("read", &readRaw, py::arg("stream"), py::arg("first"), py::arg("count"), py::arg("channels"),
           py::arg("out"));
  file.def("read_physical", &readPhysical, py::arg("stream"), py::arg("first"), py::arg("count"), py::arg("channels"),
           py::arg("offset_binary"), py::arg("zero"), py::arg("step"), py::arg("out"));
  file.def("read_sweep", &readSweep, py::arg("stream"), py::arg("sweep"), py::arg("channels") = py::none());
  file.def("select_channels", &selectChannels);
  m.def("frame_period_ns", [](std::uint64_t msps) { return zeva::FrameReader::periodNs(msps); });
}

}  // namespace zevapy
