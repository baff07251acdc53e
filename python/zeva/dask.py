"""Raw-data streams of zeva recordings as dask arrays.

    arr = zeva.dask.from_stream("recording.zev", "elec0001")
    means = arr.mean(axis=0).compute()

Each block of the array is read on demand by a task that opens the file itself, so the graph
holds only the path and frame ranges and runs on any scheduler, dask.distributed included
(the workers must see the file under the same path).
"""

import os

import dask.array as da
import numpy as np
from dask.base import tokenize

import zeva

#: Default block size in bytes of raw data.
DEFAULT_BLOCK_BYTES = 8 * 1024 * 1024


def _read_block(path, stream_index, start, stop, channels, physical):
    with zeva.open(path) as rec:
        return rec.streams[stream_index].read(start, stop, channels=channels, physical=physical)


def from_stream(path, stream, frames_per_block=None, channels=None, physical=False):
    """A dask array of shape (frames, channels) over a raw-data stream of the recording at
    ``path``. ``stream`` is a stream index, buffer id or name; ``frames_per_block`` sets the
    block length (default: about 8 MiB of raw data per block); ``channels`` a list of channel
    indexes; ``physical`` gives float32 values in the stream's unit instead of int16."""
    path = os.path.abspath(os.fspath(path))
    with zeva.open(path) as rec:
        s = rec.stream(stream)
        if not s.has_raw_data:
            raise TypeError(f"a {s.data_type!r} stream holds events, not samples")
        frames = s.frame_count
        index = s.index
        columns = s.channel_count
    if channels is not None:
        channels = [int(c) for c in np.atleast_1d(channels)]
        for c in channels:
            if not 0 <= c < columns:
                raise IndexError("channel index out of range")
        columns = len(channels)
    if frames_per_block is None:
        frames_per_block = max(1, DEFAULT_BLOCK_BYTES // (2 * max(columns, 1)))
    frames_per_block = int(frames_per_block)
    if frames_per_block <= 0:
        raise ValueError("frames_per_block must be positive")
    dtype = np.dtype(np.float32 if physical else np.int16)

    stat = os.stat(path)
    name = "zeva-" + tokenize(path, stat.st_size, stat.st_mtime_ns, index, frames_per_block,
                              channels, physical)
    starts = list(range(0, frames, frames_per_block)) or [0]
    sizes = tuple(min(frames_per_block, frames - a) for a in starts) if frames else (0,)
    graph = {(name, i, 0): (_read_block, path, index, a, a + n, channels, physical)
             for i, (a, n) in enumerate(zip(starts, sizes))}
    return da.Array(graph, name, chunks=(sizes, (columns,)), dtype=dtype)
