"""Read the data files of a multichannel electrophysiology recording application.

    rec = zeva.open("recording.zev")
    rec.start_time, rec.sample_rate, rec.streams
    elec = rec.streams[0]
    samples = elec.read(0, 25000)              # int16, shape (frames, channels)
    part = elec.read(start_s=1.5, stop_s=2.0, channels=["12", "13"])
    uv = elec.read(0, 25000, unit="uV")        # float32 Samples in microvolts (uv.unit)
    triggers = rec.stream("trig0001").events()  # numpy structured array
    triggers["time_s"]                          # seconds from the recording start

Times are given as timezone-aware ``datetime`` values (UTC) and as the file's own integers,
nanoseconds since 1601-01-01 00:00:00 UTC (attributes ending in ``_ns``; event records carry
the same integers in their ``time`` field, beside ``time_ns`` and ``time_s``, counted from the
recording start).
"""

import datetime as _datetime
import json as _json
import os as _os
import tempfile as _tempfile
import types as _types

import sys as _sys

from ._version import __version__, python_version as _built_for

try:
    import numpy as _np
except ImportError as _e:
    raise ImportError(
        f"zeva needs numpy, which {_sys.executable} cannot import ({_e}): install it for this "
        f"interpreter ({_sys.executable} -m pip install numpy, or Debian's python3-numpy)") from _e
try:
    from . import _zeva
except ImportError as _e:
    _running = f"{_sys.version_info[0]}.{_sys.version_info[1]}"
    raise ImportError(
        f"zeva's extension does not load ({_e}): this package was built for Python "
        f"{_built_for}" + ("" if _running == _built_for else f", this is {_running} "
                           f"({_sys.executable}); use that interpreter or build zeva for this one")
    ) from _e
from ._zeva import Error, FormatError, MergeCanceled, MergeError

__all__ = [
    "Error", "FormatError", "MergeError", "MergeCanceled", "Recording", "Stream", "Samples",
    "open", "merge", "EPOCH", "ns_to_datetime", "datetime_to_ns",
]

#: The origin of the file's time stamps.
EPOCH = _datetime.datetime(1601, 1, 1, tzinfo=_datetime.timezone.utc)


def ns_to_datetime(ns):
    """A time stamp (nanoseconds since 1601, UTC) as an aware datetime (whole microseconds)."""
    return EPOCH + _datetime.timedelta(microseconds=int(ns) // 1000)


def datetime_to_ns(value):
    """An aware datetime (naive ones are taken as UTC) as nanoseconds since 1601."""
    if value.tzinfo is None:
        value = value.replace(tzinfo=_datetime.timezone.utc)
    delta = value - EPOCH
    return (delta.days * 86400 + delta.seconds) * 1_000_000_000 + delta.microseconds * 1000


def _time_arg(value):
    if value is None:
        return None
    if isinstance(value, _datetime.datetime):
        return datetime_to_ns(value)
    value = int(value)
    if value < 0:
        raise ValueError("time stamps are not negative")
    return value


def open(path, index_dir=None):  # noqa: A001 - the module's entry point, like io.open
    """Opens a data file and reads its headers.

    ``index_dir`` names a folder where the sweep index of the recording is kept between
    openings (it is built by one pass over the file the first time sweeps are asked for).
    Raises FormatError (reason "cannot open", "not a data file" or "header unreadable"), and
    OSError with the system's reason when a read of the file fails; so do the reads, event
    walks and sweep queries of the recording later on.
    """
    return Recording(_zeva.File.open(_os.fspath(path), index_dir and _os.fspath(index_dir)))


def merge(output, inputs, progress=None, index_dir=None):
    """Merges the data files of one experiment into the new data file ``output``.

    The inputs (paths or recordings) are ordered by start time and must have been recorded
    with the same settings. ``progress(message, percent)`` is called as the merge goes on;
    a true answer cancels it (MergeCanceled). A failure raises MergeError with the reason.
    The merged file is written under a temporary name beside ``output``, synced and renamed
    into place when complete: a failure or a cancel leaves the old ``output`` as it was. An
    output that is one of the inputs, an input given twice and triggered recordings that
    overlap in time are refused.
    """
    paths = [p.path if isinstance(p, Recording) else _os.fspath(p) for p in inputs]
    if progress is not None and not callable(progress):
        raise TypeError("progress must be callable")
    _zeva.merge(_os.fspath(output), paths, progress, index_dir and _os.fspath(index_dir))


class Recording:
    """One opened data file: its header values as attributes, its streams, its channel
    layout, its stimulator settings and its sweeps."""

    def __init__(self, handle):
        self._file = handle
        self._header = handle.header()
        self.__dict__.update({k: v for k, v in self._header.items() if k != "images"})
        self.images = [_types.SimpleNamespace(**i) for i in self._header["images"]]
        self.streams = [Stream(self, i) for i in range(self._header["stream_count"])]
        self._layout = None
        self._sweeps = None

    # life cycle
    @property
    def path(self):
        return self._file.path

    @property
    def closed(self):
        return self._file.closed

    def close(self):
        self._file.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __repr__(self):
        state = "closed" if self.closed else f"{len(self.streams)} streams"
        return f"<zeva.Recording {self.path!r} {state}>"

    # header
    @property
    def sample_rate(self):
        """Sample rate of the recording in samples per second."""
        return self.millisamples_per_second / 1000.0

    @property
    def start_time_ns(self):
        return self._file.times()["start"]

    @property
    def start_pressed_time_ns(self):
        return self._file.times()["start_pressed"]

    @property
    def stop_time_ns(self):
        return self._file.times()["stop"]

    @property
    def start_time(self):
        return ns_to_datetime(self.start_time_ns)

    @property
    def start_pressed_time(self):
        return ns_to_datetime(self.start_pressed_time_ns)

    @property
    def stop_time(self):
        return ns_to_datetime(self.stop_time_ns)

    # streams, layout, stimulator
    def stream(self, key):
        """A stream by index, buffer id ("elec0001") or name ("Electrode Raw Data")."""
        if isinstance(key, (int, _np.integer)):
            return self.streams[key]
        for s in self.streams:
            if key in (s.buffer_id, s.name):
                return s
        known = ", ".join(f"{s.buffer_id} ({s.name})" for s in self.streams) or "none"
        raise KeyError(f"no stream {key!r}; the recording has: {known}")

    @property
    def layout(self):
        """The channel layout: counts and one record per hardware channel."""
        if self._layout is None:
            d = self._file.layout()
            d["channels"] = [_types.SimpleNamespace(**c) for c in d["channels"]]
            self._layout = _types.SimpleNamespace(**d)
        return self._layout

    def probe(self, path=None):
        """The electrodes as a probeinterface document (a dict): positions in micrometres,
        contact shapes, ids and the device channel indices, the columns of the electrode
        stream's samples. The same document as ``zeva layout FILE --probe OUT.json``; with
        ``path`` it is also written there (whole or not at all), for a spike sorter to read."""
        text = self._file.probe()
        if path is not None:
            path = _os.fspath(path)
            folder = _os.path.dirname(_os.path.abspath(path))
            fd, tmp = _tempfile.mkstemp(prefix=".probe-", dir=folder)
            try:
                with _os.fdopen(fd, "w") as f:
                    f.write(text)
                    f.flush()
                    _os.fsync(f.fileno())
                _os.replace(tmp, path)
            except BaseException:
                if _os.path.exists(tmp):
                    _os.unlink(tmp)
                raise
        return _json.loads(text)

    @property
    def stimulator(self):
        """The stimulator settings (a dict), or None when the recording has none."""
        return self._file.stimulator()

    # sweeps
    @property
    def sweeps(self):
        """Start and end time stamp (ns since 1601) of every sweep, shape (sweeps, 2). A
        continuous recording has one sweep spanning it."""
        if self._sweeps is None:
            self._sweeps = self._file.sweep_times()
        return self._sweeps.copy()

    @property
    def sweep_count(self):
        return len(self.sweeps)


class Samples(_np.ndarray):
    """Physical values of a raw stream: a float32 numpy array that states its unit.

    ``unit`` is the unit of the values ("V", "uV", "A", ...; "" where the stream gives
    none). Slices and copies keep it; the results of arithmetic are plain arrays, since
    the unit of a computed value is for the caller to know (an array changed in place
    loses its unit: it becomes None)."""

    def __new__(cls, values, unit):
        obj = _np.asarray(values).view(cls)
        obj.unit = unit
        return obj

    def __array_finalize__(self, obj):
        self.unit = getattr(obj, "unit", None)

    def __array_ufunc__(self, ufunc, method, *inputs, out=None, **kwargs):
        plain = tuple(x.view(_np.ndarray) if isinstance(x, Samples) else x for x in inputs)
        if out is None:
            return getattr(ufunc, method)(*plain, **kwargs)
        for x in out:
            if isinstance(x, Samples):
                x.unit = None
        kwargs["out"] = tuple(x.view(_np.ndarray) if isinstance(x, Samples) else x for x in out)
        getattr(ufunc, method)(*plain, **kwargs)
        return out[0] if len(out) == 1 else out

    def __reduce__(self):
        # Pickled (as dask and multiprocessing do) with the unit.
        return (Samples, (_np.asarray(self), self.unit))

    def __repr__(self):
        return f"{_np.asarray(self)!r} {self.unit!r}"


# Decimal prefixes of the units that a physical read may be scaled to ("u" and "µ" alike).
_PREFIXES = {"": 1.0, "k": 1e3, "m": 1e-3, "u": 1e-6, "\u00b5": 1e-6, "n": 1e-9, "p": 1e-12}


def _unit_scale(base, unit):
    """How many of ``base`` one ``unit`` is: "uV" of "V" gives 1e-6."""
    if unit is None or unit == base:
        return 1.0
    if base and unit.endswith(base) and unit[:-len(base)] in _PREFIXES:
        return _PREFIXES[unit[:-len(base)]]
    choices = ", ".join(p + base for p in ("", "k", "m", "u", "n", "p")) if base else "none"
    raise ValueError(f"unit {unit!r} does not measure this stream's values ({base!r}); "
                     f"choose one of {choices}")


class Stream:
    """One stream of a recording: its header values as attributes, its channels and settings,
    and its data (read() and sweep() for raw data, events() for every other kind)."""

    def __init__(self, recording, index):
        self.recording = recording
        self.index = index
        self._file = recording._file
        info = self._file.stream_header(index)
        self.__dict__.update(info)
        self.channels = [_types.SimpleNamespace(**c) for c in self._file.channels(index)]
        self._chunks = None
        self._frame_count = None

    def __repr__(self):
        return (f"<zeva.Stream {self.index} {self.data_type!r} {self.buffer_id!r} "
                f"{self.channel_count} channels>")

    @property
    def sample_rate(self):
        """Samples per second."""
        return self.millisamples_per_second / 1000.0

    @property
    def unit(self):
        """The unit of the stream's physical values ("V", "A", ...; "" when the file names
        none)."""
        return self.unit_sign.strip()

    @property
    def dtype(self):
        """The type of the raw values that read() gives: uint16 words for digital streams,
        unsigned offset-binary values when the A/D zero is not 0, else int16."""
        return _np.dtype(_np.uint16 if self.data_type == "digital" or self.ad_zero else _np.int16)

    @property
    def settings(self):
        """Every setting of the module that produced the stream, as a dict (None for
        streams without settings, such as electrode, analog and digital raw data)."""
        return self._file.settings(self.index)

    @property
    def chunks(self):
        """The stream's data chunks: payload position ("offset") and size, the "from" and
        "to" time stamps and, for raw-data streams, each chunk's first frame and frames."""
        if self._chunks is None:
            self._chunks = (self._file.frame_table(self.index) if self.has_raw_data
                            else self._file.chunks(self.index))
        return self._chunks

    @property
    def frame_count(self):
        """Frames (one value per channel) of a raw-data stream, over all its chunks."""
        if not self.has_raw_data:
            return 0
        if self._frame_count is None:
            self._frame_count = self._file.frame_count(self.index)
        return self._frame_count

    def __len__(self):
        return self.frame_count

    @property
    def frame_period_ns(self):
        """Nanoseconds from one frame to the next as the library places frames: the sample
        period in whole microseconds (40 us at 25 kHz, 333 us at 3 kHz)."""
        return _zeva.frame_period_ns(self.millisamples_per_second)

    def frame_time_ns(self, frame):
        """Time stamp (ns since 1601) of frame ``frame``: its chunk's "from" time plus its
        place in the chunk in whole sample periods."""
        self._require_raw()
        return self._file.time_of(self.index, int(frame))

    def frame_at(self, seconds=None, ns=None):
        """The frame that holds a time, given in seconds from the recording start or as a
        time stamp ``ns`` (nanoseconds since 1601); frame_count when the stream ends before
        it. A time before the stream's first chunk gives frame 0, a time in a gap between
        chunks the next chunk's first frame."""
        self._require_raw()
        if (seconds is None) == (ns is None):
            raise TypeError("give seconds or ns")
        t = self._seconds_to_stamp(seconds) if ns is None else _time_arg(ns)
        return self._file.frame_at(self.index, t)

    def frames_between(self, start_ns, stop_ns):
        """The frames that the library's block reader gives for the time stamps
        [start_ns, stop_ns]: (first, end)."""
        self._require_raw()
        first, count = self._file.frame_range(self.index, int(start_ns), int(stop_ns))
        return first, first + count

    def _require_raw(self):
        if not self.has_raw_data:
            raise TypeError(f"a {self.data_type!r} stream holds events, not samples: use events()")

    def _slots(self, channels):
        """Channel slots of a selection (None: every channel).

        A text item is a channel's name, or a slot written "#12", by the rule of every zeva
        front end; an integer (or an integer array, or a slice) is a slot, as numpy indexes
        columns, unless a channel of another slot has that number as its name: that could be
        read both ways, and is refused."""
        if channels is None:
            return None
        if isinstance(channels, slice):
            return list(range(self.channel_count))[channels]
        items = [channels] if isinstance(channels, (str, int, _np.integer)) else list(channels)
        names = {c.name: c.index for c in self.channels}
        slots, texts = [], []
        for item in items:
            if isinstance(item, (str, _np.str_)):
                texts.append((len(slots), str(item)))
                slots.append(None)
            elif isinstance(item, (int, _np.integer)) and not isinstance(item, bool):
                slot = int(item)
                slot = slot + self.channel_count if slot < 0 else slot
                named = names.get(str(int(item)))
                if named is not None and named != slot:
                    raise KeyError(f"channel {item} could be slot #{item} or the channel named "
                                   f"\"{item}\" (slot #{named}): write '#{item}' or '{item}'")
                if not 0 <= slot < self.channel_count:
                    raise IndexError(f"channel slot {item} outside the stream's "
                                     f"{self.channel_count} channels")
                slots.append(slot)
            else:
                raise TypeError(f"a channel is a name, a '#slot' text or a slot number, not "
                                f"{item!r}")
        if texts:
            found = self._file.select_channels(self.index, [t for _, t in texts])
            for (at, _), slot in zip(texts, found):
                slots[at] = slot
        return slots

    def _frames(self, start, stop, start_s, stop_s):
        """[first, end) of a read: frames as in slicing, or seconds from the start."""
        if start_s is not None or stop_s is not None:
            if start is not None or stop is not None:
                raise TypeError("give frames (start, stop) or seconds (start_s, stop_s), not both")
            a = self.recording.start_time_ns if start_s is None else self._seconds_to_stamp(start_s)
            if stop_s is None:
                return min(self.frame_at(ns=a), self.frame_count), self.frame_count
            return self.frames_between(a, self._seconds_to_stamp(stop_s))
        for v in (start, stop):
            if v is not None and not isinstance(v, (int, _np.integer)):
                raise TypeError(f"frames are whole numbers, not {v!r}: a time in seconds is "
                                f"given as start_s= and stop_s=")
        first, end, _ = slice(start, stop).indices(self.frame_count)
        return first, max(first, end)

    def read(self, start=None, stop=None, channels=None, physical=False, unit=None,
             start_s=None, stop_s=None):
        """Frames [start, stop) (counted over the stream's chunks; gaps between sweeps do not
        count; negative values count from the end, as in slicing), or the frames of the times
        [start_s, stop_s) in seconds from the recording start as the library's block reader
        takes them (from the frame whose sample period holds start_s, the whole sample
        periods up to stop_s), shape (frames, channels).

        ``channels`` selects and orders columns: channel names ("12", "A1"), slots written
        "#12", or slot numbers (a number that is also another channel's name is refused as
        ambiguous); None gives every channel.

        Raw values are int16 (uint16 for digital input words and offset-binary values).
        ``physical=True`` gives float32 Samples in the stream's unit (``.unit``, e.g. "V");
        ``unit="uV"`` (or another prefix of the stream's unit) in that unit."""
        self._require_raw()
        first, end = self._frames(start, stop, start_s, stop_s)
        return self._read_slots(first, end, self._slots(channels), physical or unit is not None,
                                unit)

    def _read_slots(self, first, end, slots=None, physical=False, unit=None):
        """Frames [first, end) of the channel slots ``slots`` (None: every channel): raw, or
        physical in ``unit`` (None: the stream's unit)."""
        width = self.channel_count if slots is None else len(slots)
        if physical:
            self._require_physical()
            scale = _unit_scale(self.unit, unit)
            out = _np.empty((end - first, width), dtype=_np.float32)
            self._file.read_physical(self.index, first, end - first, slots, bool(self.ad_zero),
                                     float(self.ad_zero), self.units_per_ad / scale, out)
            return Samples(out, self.unit if unit is None else unit)
        out = _np.empty((end - first, width), dtype=_np.int16)
        self._file.read(self.index, first, end - first, slots, out)
        return out.view(self.dtype)

    def to_physical(self, raw, unit=None):
        """Raw A/D values as float32 Samples in the stream's unit (or in ``unit``, e.g. "uV"):
        (v - A/D zero) x units per A/D step. v is the signed 16-bit value when the A/D zero is
        0 and the unsigned 16-bit word (offset binary) otherwise."""
        self._require_physical()
        base = self.unit
        scale = _unit_scale(base, unit)
        raw = _np.ascontiguousarray(raw)
        if raw.dtype.itemsize != 2 or raw.dtype.kind not in "iu":
            raw = raw.astype(_np.int16)
        out = _np.empty(raw.shape, dtype=_np.float32)
        _zeva.to_physical(raw.view(_np.int16).reshape(-1), bool(self.ad_zero),
                          float(self.ad_zero), self.units_per_ad / scale, out.reshape(-1))
        return Samples(out, base if unit is None else unit)

    def _require_physical(self):
        if self.data_type == "digital":
            raise TypeError("a digital stream holds input words, which have no physical unit: "
                            "read() gives them as uint16")

    def sweep(self, i, physical=False, unit=None, channels=None):
        """The frames of sweep i, shape (frames, channels): those that the library's block
        reader gives for the sweep's time range. ``channels``, ``physical`` and ``unit`` as in
        read()."""
        self._require_raw()
        count = self.recording.sweep_count
        if not -count <= i < count:
            raise IndexError(f"sweep index {i} out of range: the recording has {count} sweeps")
        slots = self._slots(channels)
        if physical or unit is not None:
            self._require_physical()
            _unit_scale(self.unit, unit)
        out = self._file.read_sweep(self.index, i % count, slots)
        if physical or unit is not None:
            return self.to_physical(out, unit)
        return out.view(self.dtype)

    def events(self, start=None, stop=None, waveforms=True, start_s=None, stop_s=None):
        """The stream's records with start <= time < stop as a numpy structured array.

        Bounds are time stamps (nanoseconds since 1601, or datetimes) or, with ``start_s``
        and ``stop_s``, seconds from the recording start; any bound may be None. Every record
        has ``time`` (the file's stamp), ``time_ns`` (int64 nanoseconds from the recording
        start), ``time_s`` (float64 seconds from the start) and, for streams with a sample
        rate, ``sample`` (whole sample periods from the start: the frame index of a
        continuous recording's raw data).

        Spike and average records carry their samples (``waveform``, ``samples``) with their
        ``count``: ``waveforms=True`` gives a zero-padded (records, longest) int16 matrix, or,
        when records differ too much in length for one matrix, an object column of one
        int16 array per record; ``waveforms="ragged"`` always gives that column and
        ``waveforms=False`` leaves the samples out (times and the other fields need none)."""
        if start_s is not None:
            if start is not None:
                raise TypeError("give start or start_s, not both")
            start = self._seconds_to_stamp(start_s)
        if stop_s is not None:
            if stop is not None:
                raise TypeError("give stop or stop_s, not both")
            stop = self._seconds_to_stamp(stop_s)
        mode = {True: "matrix", False: "none", "ragged": "ragged", "matrix": "matrix"}.get(
            waveforms if isinstance(waveforms, (bool, str)) else None)
        if mode is None:
            raise ValueError("waveforms is True, False or 'ragged'")
        return self._file.events(self.index, _time_arg(start), _time_arg(stop), mode)

    def _seconds_to_stamp(self, seconds):
        ns = int(round(float(seconds) * 1e9))
        return max(0, self.recording.start_time_ns + ns)


def __getattr__(name):
    # The Neo reader and the dask arrays need their optional packages; they are imported on
    # first use (zeva.neo, zeva.dask) or explicitly (import zeva.neo).
    if name in ("neo", "dask"):
        import importlib
        return importlib.import_module("." + name, __name__)
    raise AttributeError(f"module 'zeva' has no attribute {name!r}")
