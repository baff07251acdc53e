"""Neo reader of zeva recordings.

``ZevaRawIO`` implements Neo's raw level (neo.rawio.BaseRawIO): the header is parsed from the
file's headers, its chunk table and its sweeps, and samples, spikes and triggers are read only
when asked for. ``ZevaIO`` is the same reader at Neo's object level:

    block = zeva.neo.ZevaIO("recording.zev").read_block(lazy=True)
    signal = block.segments[0].analogsignals[0].load(time_slice=None)

Mapping: one block; one segment per sweep (a continuous recording is one sweep); one signal
stream per raw-data stream (electrode, analog, digital, filtered, channel tool); one spike
channel per channel of each spike stream; one event channel per trigger stream. Times are
seconds from the recording start.
"""

import numpy as np
from neo.io.basefromrawio import BaseFromRaw
from neo.rawio.baserawio import (BaseRawIO, _event_channel_dtype, _signal_channel_dtype,
                                 _signal_stream_dtype, _spike_channel_dtype)

import zeva

# Units that Neo's quantities know; other unit signs are given without a unit.
_UNITS = {"V": "V", "A": "A"}


def _units(stream):
    return _UNITS.get(stream.unit_sign, "dimensionless")


def _raw_dtype(stream):
    # Offset-binary samples (A/D zero not 0) are unsigned words, as zeva.Stream.to_physical.
    return np.dtype("uint16") if stream.ad_zero else np.dtype("int16")


def _unique_ids(values):
    values = [str(v) for v in values]
    return values if len(set(values)) == len(values) else [str(i) for i in range(len(values))]


class ZevaRawIO(BaseRawIO):
    """Neo raw reader of one zeva data file (``filename``); ``index_dir`` as in zeva.open."""

    name = "zeva raw IO"
    description = "Data files of the multichannel electrophysiology recording application"
    extensions = ["zev"]
    rawmode = "one-file"

    def __init__(self, filename="", index_dir=None):
        BaseRawIO.__init__(self)
        self.filename = str(filename)
        self.index_dir = index_dir
        self._rec = None

    def _source_name(self):
        return self.filename

    # header
    def _parse_header(self):
        rec = self._rec = zeva.open(self.filename, self.index_dir)
        self._t0 = rec.start_time_ns
        sweeps = rec.sweeps
        if len(sweeps) == 0:
            sweeps = np.array([[self._t0, max(self._t0, rec.stop_time_ns)]], dtype=np.uint64)
        self._segments = [(int(a), int(b)) for a, b in sweeps]

        self._signal = [s for s in rec.streams
                        if s.has_raw_data and s.channel_count > 0 and s.frame_count > 0]
        signal_streams, signal_channels = [], []
        self._frames = []  # per signal stream, per segment: (first frame, end frame, t_start)
        for k, s in enumerate(self._signal):
            sid = str(k)
            signal_streams.append((s.name or s.buffer_id, sid))
            gain, offset = s.units_per_ad, -s.ad_zero * s.units_per_ad
            ids = _unique_ids(c.id for c in s.channels)
            for c, cid in zip(s.channels, ids):
                signal_channels.append((c.name, cid, s.sample_rate, _raw_dtype(s).name, _units(s),
                                        gain, offset, sid))
            self._frames.append([self._frames_of(s, a, b) for a, b in self._segments])

        self._spike_streams = [s for s in rec.streams if s.data_type == "spikes"]
        spike_channels, self._spike_map = [], []
        for s in self._spike_streams:
            settings = s.settings or {}
            left = int(round(settings.get("pre_trigger_us", 0) * s.sample_rate / 1e6))
            for c in s.channels:
                spike_channels.append((f"{s.name} {c.name}", f"{s.buffer_id}#{c.index}", _units(s),
                                       s.units_per_ad, -s.ad_zero * s.units_per_ad, left,
                                       s.sample_rate))
                self._spike_map.append((s, c.index))

        self._event_streams = [s for s in rec.streams if s.data_type == "trigger"]
        event_channels = [(s.name, s.buffer_id, "event") for s in self._event_streams]

        self._event_cache = {}
        self.header = {
            "nb_block": 1,
            "nb_segment": [len(self._segments)],
            "signal_streams": np.array(signal_streams, dtype=_signal_stream_dtype),
            "signal_channels": np.array(signal_channels, dtype=_signal_channel_dtype),
            "spike_channels": np.array(spike_channels, dtype=_spike_channel_dtype),
            "event_channels": np.array(event_channels, dtype=_event_channel_dtype),
        }
        self._generate_minimal_annotations()
        ann = self.raw_annotations["blocks"][0]
        ann["rec_datetime"] = rec.start_time
        ann["comment"] = rec.comment

    def _frames_of(self, stream, start_ns, stop_ns):
        """Frames of a stream whose time lies in [start_ns, stop_ns): (first, end, first time)."""
        c = stream.chunks
        n = stream._frames_per_chunk()
        firsts = np.cumsum(n) - n
        period = 1e12 / stream.millisamples_per_second
        # Times relative to the segment start, signed (the stamps themselves exceed 2**63).
        rel = (c["from"] - np.uint64(start_ns)).view(np.int64).astype(np.float64)
        span = float(stop_ns - start_ns)
        eps = 1e-6  # frames that fall on a bound within rounding belong to the later side
        lo = np.clip(np.ceil(-rel / period - eps), 0, n).astype(np.int64)
        hi = np.clip(np.ceil((span - rel) / period - eps), 0, n).astype(np.int64)
        inside = hi > lo
        if not inside.any():
            return 0, 0, start_ns
        k = int(np.argmax(inside))
        first = int(firsts[k] + lo[k])
        end = int((firsts + hi)[inside].max())
        t_first = int(c["from"][k]) + int(round(lo[k] * period))
        return first, end, t_first

    def _seconds(self, ns):
        return (ns - self._t0) / 1e9

    def _segment_t_start(self, block_index, seg_index):
        return self._seconds(self._segments[seg_index][0])

    def _segment_t_stop(self, block_index, seg_index):
        return self._seconds(self._segments[seg_index][1])

    # signals
    def _get_signal_size(self, block_index, seg_index, stream_index):
        first, end, _ = self._frames[stream_index][seg_index]
        return end - first

    def _get_signal_t_start(self, block_index, seg_index, stream_index):
        return self._seconds(self._frames[stream_index][seg_index][2])

    def _get_analogsignal_chunk(self, block_index, seg_index, i_start, i_stop, stream_index,
                                channel_indexes):
        first, end, _ = self._frames[stream_index][seg_index]
        size = end - first
        i_start = 0 if i_start is None else i_start
        i_stop = size if i_stop is None else i_stop
        if not 0 <= i_start <= i_stop <= size:
            raise IndexError("samples outside the segment")
        stream = self._signal[stream_index]
        if isinstance(channel_indexes, slice) and channel_indexes == slice(None):
            channel_indexes = None
        data = stream.read(first + i_start, first + i_stop, channels=channel_indexes)
        return data.view(_raw_dtype(stream))

    # spikes
    def _records(self, stream, seg_index):
        key = (stream.index, seg_index)
        if key not in self._event_cache:
            a, b = self._segments[seg_index]
            self._event_cache[key] = stream.events(a, b + 1)
        return self._event_cache[key]

    def _select(self, records, t_start, t_stop):
        times = (records["time"] - np.uint64(self._t0)).view(np.int64) / 1e9
        keep = np.ones(len(records), dtype=bool)
        if t_start is not None:
            keep &= times >= t_start
        if t_stop is not None:
            keep &= times <= t_stop
        return records[keep]

    def _spikes(self, seg_index, spike_channel_index, t_start=None, t_stop=None):
        stream, channel = self._spike_map[spike_channel_index]
        records = self._records(stream, seg_index)
        return self._select(records[records["channel"] == channel], t_start, t_stop)

    def _spike_count(self, block_index, seg_index, spike_channel_index):
        return len(self._spikes(seg_index, spike_channel_index))

    def _get_spike_timestamps(self, block_index, seg_index, spike_channel_index, t_start, t_stop):
        return self._spikes(seg_index, spike_channel_index, t_start, t_stop)["time"].copy()

    def _rescale_spike_timestamp(self, spike_timestamps, dtype):
        rel = (np.asarray(spike_timestamps, dtype=np.uint64) - np.uint64(self._t0)).view(np.int64)
        return (rel / 1e9).astype(dtype)

    def _get_spike_raw_waveforms(self, block_index, seg_index, spike_channel_index, t_start,
                                 t_stop):
        stream, _ = self._spike_map[spike_channel_index]
        wf = self._spikes(seg_index, spike_channel_index, t_start, t_stop)["waveform"]
        return wf.reshape(wf.shape[0], 1, wf.shape[1]).view(_raw_dtype(stream))

    # events
    def _triggers(self, seg_index, event_channel_index, t_start=None, t_stop=None):
        records = self._records(self._event_streams[event_channel_index], seg_index)
        return self._select(records, t_start, t_stop)

    def _event_count(self, block_index, seg_index, event_channel_index):
        return len(self._triggers(seg_index, event_channel_index))

    def _get_event_timestamps(self, block_index, seg_index, event_channel_index, t_start, t_stop):
        records = self._triggers(seg_index, event_channel_index, t_start, t_stop)
        labels = np.array([str(v) for v in records["ad"]], dtype="U")
        return records["time"].copy(), None, labels

    def _rescale_event_timestamp(self, event_timestamps, dtype, event_channel_index=0):
        return self._rescale_spike_timestamp(event_timestamps, dtype)

    def _rescale_epoch_duration(self, raw_duration, dtype, event_channel_index=0):
        return (np.asarray(raw_duration) / 1e9).astype(dtype)


class ZevaIO(ZevaRawIO, BaseFromRaw):
    """Neo object-level reader of one zeva data file (lazy reading supported)."""

    name = "zeva IO"
    _prefered_signal_group_mode = "group-by-same-units"

    def __init__(self, filename, index_dir=None):
        ZevaRawIO.__init__(self, filename=filename, index_dir=index_dir)
        BaseFromRaw.__init__(self, filename)
