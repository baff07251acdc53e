"""Neo's raw reader (zeva.neo.ZevaRawIO) and object reader on the demo recording and a
triggered recording."""

import os

import numpy as np
import pytest

import zeva
import zeva.neo


@pytest.fixture(scope="module")
def demo():
    path = os.environ.get("ZEVA_DEMO")
    if not path or not os.path.exists(path):
        pytest.skip("the demo recording is built with the tools (ZEVA_BUILD_TOOLS)")
    return path


def test_header_of_the_demo(demo):
    reader = zeva.neo.ZevaRawIO(filename=demo)
    reader.parse_header()
    with zeva.open(demo) as rec:
        raw = [s for s in rec.streams if s.has_raw_data]
        spikes = [s for s in rec.streams if s.data_type == "spikes"]
        triggers = [s for s in rec.streams if s.data_type == "trigger"]
        assert reader.block_count() == 1 and reader.segment_count(0) == 1
        assert reader.signal_streams_count() == len(raw)
        for k, s in enumerate(raw):
            assert reader.signal_channels_count(k) == s.channel_count
            assert reader.get_signal_sampling_rate(k) == s.sample_rate
            assert reader.get_signal_size(0, 0, k) == s.frame_count
            assert reader.get_signal_t_start(0, 0, k) == 0.0
        assert reader.spike_channels_count() == sum(s.channel_count for s in spikes)
        assert reader.event_channels_count() == len(triggers)
        assert reader.segment_t_stop(0, 0) == pytest.approx(
            (rec.stop_time_ns - rec.start_time_ns) / 1e9)


def test_signals_spikes_and_events_of_the_demo(demo):
    reader = zeva.neo.ZevaRawIO(filename=demo)
    reader.parse_header()
    with zeva.open(demo) as rec:
        elec = rec.streams[0]
        chunk = reader.get_analogsignal_chunk(0, 0, 1000, 3500, stream_index=0,
                                              channel_indexes=[0, 5])
        np.testing.assert_array_equal(chunk, elec.read(1000, 3500, channels=[0, 5]))
        volts = reader.rescale_signal_raw_to_float(chunk, dtype="float32", stream_index=0,
                                                   channel_indexes=[0, 5])
        np.testing.assert_allclose(volts, elec.read(1000, 3500, channels=[0, 5], physical=True),
                                   rtol=1e-6)

        spikes = rec.stream("spks0001").events()
        channel = int(spikes["channel"][0])
        mine = spikes[spikes["channel"] == channel]
        index = [i for i, sc in enumerate(reader.header["spike_channels"])
                 if sc["id"] == f"spks0001#{channel}"][0]
        ts = reader.get_spike_timestamps(0, 0, index)
        np.testing.assert_array_equal(ts, mine["time"])
        seconds = reader.rescale_spike_timestamp(ts)
        np.testing.assert_allclose(seconds, (mine["time"] - np.uint64(rec.start_time_ns)) / 1e9)
        wf = reader.get_spike_raw_waveforms(0, 0, index)
        assert wf.shape == (len(mine), 1, mine["waveform"].shape[1])
        np.testing.assert_array_equal(wf[:, 0, :], mine["waveform"])
        assert reader.spike_count(0, 0, index) == len(mine)
        # A time window keeps the spikes inside it.
        window = reader.get_spike_timestamps(0, 0, index, t_start=seconds[0] + 1e-6)
        assert len(window) == len(mine) - 1

        triggers = rec.stream("trig0001").events()
        ts, durations, labels = reader.get_event_timestamps(0, 0, 0)
        np.testing.assert_array_equal(ts, triggers["time"])
        assert durations is None and list(labels) == [str(v) for v in triggers["ad"]]


def test_lazy_blocks_through_neo_io(demo):
    block = zeva.neo.ZevaIO(demo).read_block(lazy=True)
    seg = block.segments[0]
    with zeva.open(demo) as rec:
        elec = rec.streams[0]
        proxy = [p for p in seg.analogsignals if p.shape[1] == elec.channel_count][0]
        signal = proxy.load(time_slice=None)
        np.testing.assert_allclose(signal.magnitude, elec.read(physical=True), rtol=1e-6)
        assert float(signal.sampling_rate.rescale("Hz").magnitude) == elec.sample_rate
        assert signal.shape == (elec.frame_count, elec.channel_count)
        trains = [st.load() for st in seg.spiketrains]
        assert sum(len(t) for t in trains) == len(rec.stream("spks0001").events())
        events = seg.events[0].load()
        assert len(events) == len(rec.stream("trig0001").events())


def test_segments_of_a_triggered_recording(recordings):
    path = recordings / "triggered.zev"
    reader = zeva.neo.ZevaRawIO(filename=path)
    reader.parse_header()
    with zeva.open(path) as rec:
        sweeps = rec.sweeps
        assert reader.segment_count(0) == len(sweeps) == 4
        elec = rec.streams[0]
        for seg in range(4):
            start = (int(sweeps[seg, 0]) - rec.start_time_ns) / 1e9
            assert reader.segment_t_start(0, seg) == pytest.approx(start)
            assert reader.get_signal_t_start(0, seg, 0) == pytest.approx(start)
            assert reader.get_signal_size(0, seg, 0) == 2500
            np.testing.assert_array_equal(reader.get_analogsignal_chunk(0, seg, stream_index=0),
                                          elec.sweep(seg))
            triggers = reader.get_event_timestamps(0, seg, 0)[0]
            inside = (triggers >= sweeps[seg, 0]) & (triggers <= sweeps[seg, 1])
            assert len(triggers) >= 1 and inside.all()


def test_whole_blocks_with_waveforms(recordings):
    # Every segment read at once, spike channels without spikes in a sweep included.
    path = recordings / "triggered.zev"
    block = zeva.neo.ZevaIO(path).read_block(load_waveforms=True)
    with zeva.open(path) as rec:
        spikes = rec.stream("spks0001").events()
        assert len(block.segments) == rec.sweep_count
        assert sum(len(st) for seg in block.segments for st in seg.spiketrains) == len(spikes)
        assert any(len(st) == 0 for seg in block.segments for st in seg.spiketrains)
        for seg in block.segments:
            for st in seg.spiketrains:
                assert st.waveforms.shape[:2] == (len(st), 1)
        elec = [a for a in block.segments[2].analogsignals if a.shape[1] == 8][0]
        np.testing.assert_allclose(elec.magnitude, rec.streams[0].sweep(2, physical=True),
                                   rtol=1e-6)
