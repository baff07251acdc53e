"""Raw-data streams of zeva recordings as dask arrays.

    arr = zeva.dask.from_stream("recording.zev", "elec0001")
    means = arr.mean(axis=0).compute()

The graph holds only the path, the file's size and modification time, and frame ranges, so it
runs on any scheduler, dask.distributed included (the workers must see the file under the same
path). A task reads its block through a recording that its worker thread keeps open: the file
is opened and its chunk table walked once per worker thread, not once per task.
"""

import collections
import os
import threading

import dask.array as da
import numpy as np
from dask.base import tokenize

import zeva

#: Default block size in bytes of raw data.
DEFAULT_BLOCK_BYTES = 8 * 1024 * 1024

# Recordings kept open by the worker thread, by (path, size, modification time): a few, the
# least recently used closed first.
_OPEN_PER_THREAD = 4
_local = threading.local()


def _recording(path, size, mtime_ns):
    cache = getattr(_local, "recordings", None)
    if cache is None:
        cache = _local.recordings = collections.OrderedDict()
    key = (path, size, mtime_ns)
    rec = cache.get(key)
    if rec is None or rec.closed:
        rec = cache[key] = zeva.open(path)
        while len(cache) > _OPEN_PER_THREAD:
            cache.popitem(last=False)[1].close()
    cache.move_to_end(key)
    return rec


def _read_block(path, size, mtime_ns, stream_index, start, stop, slots, unit):
    s = _recording(path, size, mtime_ns).streams[stream_index]
    if unit is None:
        return s._read_slots(start, stop, slots)
    # dask's blocks are plain arrays: the unit is the one that from_stream was given.
    return _np_plain(s._read_slots(start, stop, slots, True, unit))


def _np_plain(values):
    return values.view(np.ndarray)


def from_stream(path, stream, frames_per_block=None, channels=None, physical=False, unit=None):
    """A dask array of shape (frames, channels) over a raw-data stream of the recording at
    ``path``. ``stream`` is a stream index, buffer id or name; ``frames_per_block`` sets the
    block length (default: about 8 MiB of raw data per block); ``channels`` selects channels
    as in Stream.read (names, "#slot" items or slot numbers). ``physical=True`` gives float32
    values in the stream's unit (``Stream.unit``), ``unit="uV"`` (or another prefix of it)
    in that unit. Otherwise the values are the stream's raw values (int16, or uint16 for
    digital words and offset-binary values)."""
    path = os.path.abspath(os.fspath(path))
    stat = os.stat(path)
    with zeva.open(path) as rec:
        s = rec.stream(stream)
        if not s.has_raw_data:
            raise TypeError(f"a {s.data_type!r} stream holds events, not samples")
        frames = s.frame_count
        index = s.index
        slots = s._slots(channels)
        columns = s.channel_count if slots is None else len(slots)
        raw_dtype = s.dtype
        if physical or unit is not None:
            s._require_physical()
            zeva._unit_scale(s.unit, unit)  # an unknown unit fails here, not in a task
            unit = s.unit if unit is None else unit
    if frames_per_block is None:
        frames_per_block = max(1, DEFAULT_BLOCK_BYTES // (2 * max(columns, 1)))
    frames_per_block = int(frames_per_block)
    if frames_per_block <= 0:
        raise ValueError("frames_per_block must be positive")
    dtype = np.dtype(np.float32) if unit is not None else raw_dtype

    name = "zeva-" + tokenize(path, stat.st_size, stat.st_mtime_ns, index, frames_per_block,
                              slots, unit)
    starts = list(range(0, frames, frames_per_block)) or [0]
    sizes = tuple(min(frames_per_block, frames - a) for a in starts) if frames else (0,)
    graph = {(name, i, 0): (_read_block, path, stat.st_size, stat.st_mtime_ns, index, a, a + n,
                            slots, unit)
             for i, (a, n) in enumerate(zip(starts, sizes))}
    return da.Array(graph, name, chunks=(sizes, (columns,)), dtype=dtype)
