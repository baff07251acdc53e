"""Read the data files of a multichannel electrophysiology recording application.

    rec = zeva.open("recording.zev")
    rec.start_time, rec.sample_rate, rec.streams
    elec = rec.streams[0]
    samples = elec.read(0, 25000)              # int16, shape (frames, channels)
    volts = elec.read(0, 25000, physical=True)  # float32 in the stream's unit
    triggers = rec.stream("trig0001").events()  # numpy structured array

Times are given both as timezone-aware ``datetime`` values (UTC) and as the file's own
integers, nanoseconds since 1601-01-01 00:00:00 UTC (attributes ending in ``_ns``; event
records carry the same integers in their ``time`` field).
"""

import datetime as _datetime
import os as _os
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
    "Error", "FormatError", "MergeError", "MergeCanceled", "Recording", "Stream", "open",
    "merge", "EPOCH", "ns_to_datetime", "datetime_to_ns",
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
    Raises FormatError (reason "cannot open", "not a data file" or "header unreadable").
    """
    return Recording(_zeva.File.open(_os.fspath(path), index_dir and _os.fspath(index_dir)))


def merge(output, inputs, progress=None, index_dir=None):
    """Merges the data files of one experiment into the new data file ``output``.

    The inputs (paths or recordings) are ordered by start time and must have been recorded
    with the same settings. ``progress(message, percent)`` is called as the merge goes on;
    a true answer cancels it (MergeCanceled). A failure raises MergeError with the reason.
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
        """A stream by index, buffer id ("elec0001") or name."""
        if isinstance(key, int):
            return self.streams[key]
        for s in self.streams:
            if key in (s.buffer_id, s.name):
                return s
        raise KeyError(key)

    @property
    def layout(self):
        """The channel layout: counts and one record per hardware channel."""
        if self._layout is None:
            d = self._file.layout()
            d["channels"] = [_types.SimpleNamespace(**c) for c in d["channels"]]
            self._layout = _types.SimpleNamespace(**d)
        return self._layout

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


def _frame_period_ns(millisamples):
    """Nanoseconds per frame when that is a whole number for the stream's rate, else None."""
    if millisamples <= 0 or millisamples % 1000:
        return None
    rate = millisamples // 1000
    return 1_000_000_000 // rate if 1_000_000_000 % rate == 0 else None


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

    def __repr__(self):
        return (f"<zeva.Stream {self.index} {self.data_type!r} {self.buffer_id!r} "
                f"{self.channel_count} channels>")

    @property
    def sample_rate(self):
        """Samples per second."""
        return self.millisamples_per_second / 1000.0

    @property
    def settings(self):
        """Every setting of the module that produced the stream, as a dict (None for
        streams without settings, such as electrode, analog and digital raw data)."""
        return self._file.settings(self.index)

    @property
    def chunks(self):
        """The stream's data chunks: from and to time stamps, payload size and position."""
        if self._chunks is None:
            self._chunks = self._file.chunks(self.index)
        return self._chunks

    def _frames_per_chunk(self):
        frame = 2 * self.channel_count
        if frame <= 0:
            return _np.zeros(len(self.chunks), dtype=_np.int64)
        return (self.chunks["size"] // frame).astype(_np.int64)

    @property
    def frame_count(self):
        """Frames (one value per channel) of a raw-data stream, over all its chunks."""
        if not self.has_raw_data:
            return 0
        return int(self._frames_per_chunk().sum())

    def __len__(self):
        return self.frame_count

    def _regular_period(self):
        """The frame period when every chunk's time span matches its whole frames, so that
        time stamps name frames exactly; else None."""
        period = _frame_period_ns(self.millisamples_per_second)
        if period is None or self.channel_count <= 0 or len(self.chunks) == 0:
            return None
        c = self.chunks
        frames = self._frames_per_chunk()
        if (c["size"] % (2 * self.channel_count)).any() or (frames <= 0).any():
            return None
        if (c["to"] < c["from"]).any() or ((c["to"] - c["from"]) != frames * period).any():
            return None
        if (c["from"][1:] < c["to"][:-1]).any():
            return None
        return period

    def _require_raw(self):
        if not self.has_raw_data:
            raise TypeError(f"a {self.data_type!r} stream holds events, not samples: use events()")

    def read(self, start=None, stop=None, channels=None, physical=False):
        """Frames [start, stop) (counted over the stream's chunks; gaps between sweeps do not
        count; negative values count from the end, as in slicing) as an int16 array of shape
        (frames, channels). ``channels`` selects columns (an index, a list or a slice).
        ``physical=True`` gives float32 values in the stream's unit."""
        self._require_raw()
        start, stop, _ = slice(start, stop).indices(self.frame_count)
        stop = max(start, stop)
        nch = self.channel_count
        out = _np.empty((stop - start, nch), dtype=_np.int16)
        if stop > start:
            period = self._regular_period()
            if period is not None:
                self._read_by_time(start, stop, period, out)
            else:
                got = self._file.read_frames(self.index, start, stop, out)
                if got != stop - start:
                    raise FormatError(f"data unreadable: {got} of {stop - start} frames read")
        if channels is not None:
            if isinstance(channels, (int, _np.integer)):
                channels = [channels]
            out = _np.ascontiguousarray(out[:, channels])
        return self.to_physical(out) if physical else out

    def _read_by_time(self, start, stop, period, out):
        # The block reader takes a time range: frame f of a chunk lies at its "from" time plus
        # f periods, and the chunk that holds the last frame wanted ends the range.
        c = self.chunks
        ends = _np.cumsum(self._frames_per_chunk())
        firsts = ends - self._frames_per_chunk()
        k = int(_np.searchsorted(ends, start, side="right"))
        j = int(_np.searchsorted(ends, stop, side="left"))
        t_from = int(c["from"][k]) + (start - int(firsts[k])) * period
        t_to = int(c["from"][j]) + (stop - int(firsts[j])) * period
        got = self._file.read_raw(self.index, t_from, t_to, out)
        if got != out.size:
            raise FormatError(f"data unreadable: {got} of {out.size} values read")

    def to_physical(self, raw):
        """Raw A/D values as float32 in the stream's unit: (v - A/D zero) x units per A/D step.
        v is the signed 16-bit value when the A/D zero is 0 and the unsigned 16-bit word
        (offset binary) otherwise."""
        raw = _np.asarray(raw, dtype=_np.int16)
        values = raw.view(_np.uint16) if self.ad_zero else raw
        return ((values.astype(_np.float64) - self.ad_zero) * self.units_per_ad).astype(_np.float32)

    def sweep(self, i, physical=False):
        """The frames of sweep i, every channel, shape (frames, channels)."""
        self._require_raw()
        count = self.recording.sweep_count
        if not -count <= i < count:
            raise IndexError("sweep index out of range")
        out = self._file.read_sweep(self.index, i % count)
        return self.to_physical(out) if physical else out

    def events(self, start=None, stop=None):
        """The stream's records with start <= time < stop (time stamps as nanoseconds since
        1601 or datetimes; either bound may be None) as a numpy structured array."""
        return self._file.events(self.index, _time_arg(start), _time_arg(stop))


def __getattr__(name):
    # The Neo reader and the dask arrays need their optional packages; they are imported on
    # first use (zeva.neo, zeva.dask) or explicitly (import zeva.neo).
    if name in ("neo", "dask"):
        import importlib
        return importlib.import_module("." + name, __name__)
    raise AttributeError(f"module 'zeva' has no attribute {name!r}")
