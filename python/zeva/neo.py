"""Neo reader of zeva recordings.

``ZevaRawIO`` implements Neo's raw level (neo.rawio.BaseRawIO): the header is parsed from the
file's headers, its chunk table, its sweeps and its spike times, and samples, spike waveforms
and triggers are read only when asked for. ``ZevaIO`` is the same reader at Neo's object level:

    block = zeva.neo.ZevaIO("recording.zev").read_block(lazy=True)
    signal = block.segments[0].analogsignals[0].load(time_slice=None)

Mapping: one block; one segment per sweep (a continuous recording is one sweep); one signal
stream per raw-data stream (electrode, analog, digital, filtered, channel tool) whose array
annotations carry each channel's hardware id and electrode position (``position_x_um``,
``position_y_um``, ``position_z_um``: micrometres, as the channel headers store them); one
spike channel per channel and sorted unit of each spike stream (unit 0: not sorted), annotated
with its unit id, channel and position; one event channel per trigger stream. Times are seconds
from the recording start. Frames lie where the library places them: one sample period of whole
microseconds after another (the signal's sampling rate is the inverse of that period; the
stream's nominal rate is annotated as ``nominal_sampling_rate``).

Neo's ``neo.io.get_io`` chooses among a fixed list of Neo's own readers, which other packages
cannot extend; ``zeva.neo.get_io(filename)`` gives ZevaIO for ``.zev`` files and Neo's choice
for every other file.
"""

import numpy as np
import quantities as pq
from neo.io.basefromrawio import BaseFromRaw
from neo.rawio.baserawio import (BaseRawIO, _event_channel_dtype, _signal_channel_dtype,
                                 _signal_stream_dtype, _spike_channel_dtype)

import zeva

# Units that Neo's quantities know; other unit signs are given without a unit.
_UNITS = {"V": "V", "A": "A"}


def _units(stream):
    if stream.data_type == "digital":
        return "dimensionless"
    return _UNITS.get(stream.unit, "dimensionless")


def _scaling(stream):
    """Neo's gain and offset of a stream's raw values: physical = raw x gain + offset."""
    if stream.data_type == "digital":
        return 1.0, 0.0
    return stream.units_per_ad, -stream.ad_zero * stream.units_per_ad


def _unique_ids(values):
    values = [str(v) for v in values]
    return values if len(set(values)) == len(values) else [str(i) for i in range(len(values))]


def _positions(channels):
    """Annotations of a list of channels: hardware ids, and positions in micrometres under
    names that say so (Neo keeps array annotations as plain numbers)."""
    xyz = np.array([c.position for c in channels], dtype=np.float64).reshape(-1, 3)
    return {
        "hardware_id": np.array([c.hwid for c in channels], dtype=np.int64),
        "position_x_um": xyz[:, 0],
        "position_y_um": xyz[:, 1],
        "position_z_um": xyz[:, 2],
    }


def get_io(filename, *args, **kwargs):
    """ZevaIO for a ``.zev`` file, else the reader that ``neo.io.get_io`` chooses."""
    if str(filename).lower().endswith(".zev"):
        return ZevaIO(filename, *args, **kwargs)
    import neo.io
    return neo.io.get_io(filename, *args, **kwargs)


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
        self._frames = []  # per signal stream, per segment: (first frame, end frame, t_first)
        for k, s in enumerate(self._signal):
            sid = str(k)
            signal_streams.append((s.name or s.buffer_id, sid))
            gain, offset = _scaling(s)
            # Above 1 MHz no whole-microsecond period exists: the rate itself.
            rate = 1e9 / s.frame_period_ns if s.frame_period_ns else s.sample_rate
            for c, cid in zip(s.channels, _unique_ids(c.id for c in s.channels)):
                signal_channels.append((c.name, cid, rate, s.dtype.name, _units(s), gain, offset,
                                        sid))
            self._frames.append([self._frames_of(s, a, b) for a, b in self._segments])

        # Spike channels: every (channel, unit) pair that the records of a stream hold.
        self._spike_streams = [s for s in rec.streams if s.data_type == "spikes"]
        spike_channels, self._spike_map = [], []
        for s in self._spike_streams:
            settings = s.settings or {}
            left = int(round(settings.get("pre_trigger_us", 0) * s.sample_rate / 1e6))
            records = s.events(waveforms=False)
            gain, offset = _scaling(s)
            pairs = np.unique(np.stack([records["channel"], records["unit"]], axis=1), axis=0) \
                if len(records) else np.zeros((0, 2), dtype=np.int16)
            names = {c.index: c.name for c in s.channels}
            for channel, unit in pairs:
                channel, unit = int(channel), int(unit)
                label = names.get(channel, f"#{channel}")
                spike_channels.append((f"{s.name} {label} unit {unit}",
                                       f"{s.buffer_id}#{channel}.{unit}", _units(s), gain, offset,
                                       left, s.sample_rate))
                self._spike_map.append((s, channel, unit))

        self._event_streams = [s for s in rec.streams if s.data_type == "trigger"]
        event_channels = [(s.name, s.buffer_id, "event") for s in self._event_streams]

        self._records_cache = {}
        self.header = {
            "nb_block": 1,
            "nb_segment": [len(self._segments)],
            "signal_streams": np.array(signal_streams, dtype=_signal_stream_dtype),
            "signal_channels": np.array(signal_channels, dtype=_signal_channel_dtype),
            "spike_channels": np.array(spike_channels, dtype=_spike_channel_dtype),
            "event_channels": np.array(event_channels, dtype=_event_channel_dtype),
        }
        self._generate_minimal_annotations()
        self._annotate(rec)

    def _annotate(self, rec):
        block = self.raw_annotations["blocks"][0]
        block["rec_datetime"] = rec.start_time
        block["comment"] = rec.comment
        for seg in block["segments"]:
            for k, s in enumerate(self._signal):
                ann = seg["signals"][k]
                ann["buffer_id"] = s.buffer_id
                ann["data_type"] = s.data_type
                ann["nominal_sampling_rate"] = pq.Quantity(s.sample_rate, "Hz")
                ann["__array_annotations__"].update(_positions(s.channels))
            for k, (s, channel, unit) in enumerate(self._spike_map):
                ann = seg["spikes"][k]
                ann["buffer_id"] = s.buffer_id
                ann["unit_id"] = unit
                ann["channel_index"] = channel
                c = s.channels[channel] if 0 <= channel < len(s.channels) else None
                if c is not None:
                    ann["channel_name"] = c.name
                    for key, value in _positions([c]).items():
                        ann[key] = value[0].item()
            for k, s in enumerate(self._event_streams):
                seg["events"][k]["buffer_id"] = s.buffer_id

    def _frames_of(self, stream, start_ns, stop_ns):
        """Frames of a stream whose time lies in [start_ns, stop_ns): (first, end, t_first)."""
        first, end = stream.frames_between(start_ns, stop_ns)
        t_first = stream.frame_time_ns(first) if end > first else start_ns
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
        elif channel_indexes is not None:
            channel_indexes = np.arange(stream.channel_count)[channel_indexes]
        return stream._read_slots(first + i_start, first + i_stop,
                                  None if channel_indexes is None else list(channel_indexes))

    # spikes
    def _records(self, stream, seg_index, waveforms):
        key = (stream.index, seg_index, waveforms)
        if key not in self._records_cache:
            a, b = self._segments[seg_index]
            self._records_cache[key] = stream.events(a, b + 1, waveforms=waveforms)
        return self._records_cache[key]

    def _select(self, records, t_start, t_stop):
        times = records["time_ns"] / 1e9
        keep = np.ones(len(records), dtype=bool)
        if t_start is not None:
            keep &= times >= t_start
        if t_stop is not None:
            keep &= times <= t_stop
        return records[keep]

    def _spikes(self, seg_index, spike_channel_index, t_start=None, t_stop=None, waveforms=False):
        stream, channel, unit = self._spike_map[spike_channel_index]
        records = self._records(stream, seg_index, "ragged" if waveforms else False)
        mine = records[(records["channel"] == channel) & (records["unit"] == unit)]
        return self._select(mine, t_start, t_stop)

    def _spike_count(self, block_index, seg_index, spike_channel_index):
        return len(self._spikes(seg_index, spike_channel_index))

    def _get_spike_timestamps(self, block_index, seg_index, spike_channel_index, t_start, t_stop):
        return self._spikes(seg_index, spike_channel_index, t_start, t_stop)["time_ns"].copy()

    def _rescale_spike_timestamp(self, spike_timestamps, dtype):
        return (np.asarray(spike_timestamps, dtype=np.int64) / 1e9).astype(dtype)

    def _get_spike_raw_waveforms(self, block_index, seg_index, spike_channel_index, t_start,
                                 t_stop):
        # Records of one length give their raw values; records of differing lengths are
        # padded to the longest with NaN (no sample), never with values that look measured.
        stream, _, _ = self._spike_map[spike_channel_index]
        runs = self._spikes(seg_index, spike_channel_index, t_start, t_stop, True)["waveform"]
        lengths = {len(r) for r in runs}
        width = max(lengths, default=0)
        if len(lengths) <= 1:
            out = np.zeros((len(runs), 1, width), dtype=np.int16)
            for i, r in enumerate(runs):
                out[i, 0] = r
            return out.view(stream.dtype)
        out = np.full((len(runs), 1, width), np.nan, dtype=np.float32)
        for i, r in enumerate(runs):
            out[i, 0, :len(r)] = r.view(stream.dtype)
        return out

    # events
    def _triggers(self, seg_index, event_channel_index, t_start=None, t_stop=None):
        records = self._records(self._event_streams[event_channel_index], seg_index, False)
        return self._select(records, t_start, t_stop)

    def _event_count(self, block_index, seg_index, event_channel_index):
        return len(self._triggers(seg_index, event_channel_index))

    def _get_event_timestamps(self, block_index, seg_index, event_channel_index, t_start, t_stop):
        records = self._triggers(seg_index, event_channel_index, t_start, t_stop)
        labels = np.array([str(v) for v in records["ad"]], dtype="U")
        return records["time_ns"].copy(), None, labels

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
