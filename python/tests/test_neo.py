"""Neo's raw reader (zeva.neo.ZevaRawIO) and object reader (zeva.neo.ZevaIO): Neo's own
compliance checks on every kind of recording, and the values against zeva's reading."""

import os

import numpy as np
import pytest
import quantities as pq
from neo.test.rawiotest import rawio_compliance as compliance
from neo.test.tools import assert_neo_object_is_compliant, assert_sub_schema_is_lazy_loaded

import zeva
import zeva.neo

KINDS = ["continuous.zev", "triggered.zev", "rate3k.zev", "events.zev", "setup.zev",
         "longspike.zev", "digital.zev", "part1.zev", "rate2500500.zev", "v2.zev"]


def parsed(path):
    reader = zeva.neo.ZevaRawIO(filename=path)
    reader.parse_header()
    return reader


def check_compliance(path):
    reader = parsed(path)
    for check in (compliance.header_is_total, compliance.count_element,
                  compliance.read_analogsignals, compliance.read_spike_times,
                  compliance.read_spike_waveforms, compliance.read_events,
                  compliance.has_annotations):
        check(reader)
    block = zeva.neo.ZevaIO(path).read_block(lazy=False, load_waveforms=True)
    assert_neo_object_is_compliant(block)
    lazy = zeva.neo.ZevaIO(path).read_block(lazy=True)
    assert_sub_schema_is_lazy_loaded(lazy)


@pytest.mark.parametrize("name", KINDS)
def test_neo_compliance(recordings, name):
    check_compliance(recordings / name)


def test_demo_recording_is_compliant():
    path = os.environ.get("ZEVA_DEMO")
    if not path or not os.path.exists(path):
        pytest.skip("the demo recording is built with the tools (ZEVA_BUILD_TOOLS)")
    check_compliance(path)


def test_signals_carry_units_positions_and_hardware_ids(recordings):
    path = recordings / "digital.zev"
    reader = parsed(path)
    with zeva.open(path) as rec:
        raw = [s for s in rec.streams if s.has_raw_data]
        assert reader.signal_streams_count() == len(raw) == 3
        chans = reader.header["signal_channels"]
        by_stream = {k: chans[chans["stream_id"] == str(k)] for k in range(len(raw))}
        elec, anlg, digi = raw
        assert set(by_stream[0]["units"]) == {"V"} and set(by_stream[2]["units"]) == {"dimensionless"}
        assert by_stream[2]["dtype"][0] == "uint16" and by_stream[1]["dtype"][0] == "uint16"
        assert (by_stream[1]["offset"] == -32768 * anlg.units_per_ad).all()
        block = zeva.neo.ZevaIO(path).read_block(lazy=False)
        signals = block.segments[0].analogsignals
        sig = [a for a in signals if a.annotations["buffer_id"] == "elec0001"][0]
        ann = sig.array_annotations
        assert list(ann["hardware_id"]) == [c.hwid for c in elec.channels]
        np.testing.assert_array_equal(ann["position_x_um"], [c.position[0] for c in elec.channels])
        np.testing.assert_array_equal(ann["position_y_um"], [c.position[1] for c in elec.channels])
        np.testing.assert_allclose(sig.magnitude, elec.read(physical=True), rtol=1e-6)
        assert sig.units == pq.V
        words = [a for a in signals if a.annotations["buffer_id"] == "digi0001"][0]
        np.testing.assert_array_equal(words.magnitude[:, 0], digi.read()[:, 0])
        offset = [a for a in signals if a.annotations["buffer_id"] == "anlg0001"][0]
        np.testing.assert_allclose(offset.magnitude, anlg.read(physical=True), rtol=1e-6)


def test_spike_trains_by_sorted_unit(recordings):
    path = recordings / "continuous.zev"
    reader = parsed(path)
    with zeva.open(path) as rec:
        spikes = rec.stream("spks0001").events()
        pairs = sorted({(int(c), int(u)) for c, u in zip(spikes["channel"], spikes["unit"])})
        assert len({u for _, u in pairs}) > 1  # the writer sorts into units 0 and 1
        ids = list(reader.header["spike_channels"]["id"])
        assert ids == [f"spks0001#{c}.{u}" for c, u in pairs]
        block = zeva.neo.ZevaIO(path).read_block(lazy=False, load_waveforms=True)
        trains = block.segments[0].spiketrains
        assert len(trains) == len(pairs)
        elec = rec.stream("elec0001")
        for train, (channel, unit) in zip(trains, pairs):
            mine = spikes[(spikes["channel"] == channel) & (spikes["unit"] == unit)]
            assert train.annotations["unit_id"] == unit
            assert train.annotations["channel_name"] == elec.channels[channel].name
            assert train.annotations["position_x_um"] == elec.channels[channel].position[0]
            assert train.annotations["hardware_id"] == elec.channels[channel].hwid
            np.testing.assert_array_equal(train.times.rescale("s").magnitude, mine["time_s"])
            np.testing.assert_allclose(train.waveforms.magnitude[:, 0, :],
                                       mine["waveform"] * elec.units_per_ad, rtol=1e-6)
        assert sum(len(t) for t in trains) == len(spikes)


def test_spike_times_without_waveforms_of_one_length(recordings):
    # Channel 1 holds a spike of 20000 samples and one of 3: the times read as any others,
    # the waveforms are padded to the longest with NaN, not with values that look measured.
    reader = parsed(recordings / "longspike.zev")
    index = list(reader.header["spike_channels"]["id"]).index("spks0001#1.0")
    times = reader.rescale_spike_timestamp(reader.get_spike_timestamps(0, 0, index, None, None))
    np.testing.assert_allclose(times, [3.1, 3.2])
    wf = reader.get_spike_raw_waveforms(0, 0, index, None, None)
    assert wf.shape == (2, 1, 20000)
    assert (wf[0, 0] == 5).all() and list(wf[1, 0, :3]) == [7, 8, 9]
    assert np.isnan(wf[1, 0, 3:]).all()
    other = list(reader.header["spike_channels"]["id"]).index("spks0001#0.0")
    assert reader.get_spike_raw_waveforms(0, 0, other, None, None).dtype == np.int16


def test_segments_of_a_triggered_recording(recordings):
    path = recordings / "triggered.zev"
    reader = parsed(path)
    with zeva.open(path) as rec:
        sweeps = rec.sweeps
        assert reader.segment_count(0) == len(sweeps) == 4
        elec = rec.streams[0]
        triggers = rec.stream("trig0001").events()
        for seg in range(4):
            start = (int(sweeps[seg, 0]) - rec.start_time_ns) / 1e9
            assert reader.segment_t_start(0, seg) == pytest.approx(start)
            assert reader.get_signal_t_start(0, seg, 0) == pytest.approx(start)
            assert reader.get_signal_size(0, seg, 0) == 2500
            np.testing.assert_array_equal(reader.get_analogsignal_chunk(0, seg, stream_index=0),
                                          elec.sweep(seg))
            np.testing.assert_array_equal(
                reader.get_analogsignal_chunk(0, seg, 100, 300, 0, [2, 5]),
                elec.sweep(seg)[100:300, [2, 5]])
            ts = reader.get_event_timestamps(0, seg, 0)[0]
            inside = (triggers["time"] >= sweeps[seg, 0]) & (triggers["time"] <= sweeps[seg, 1])
            assert list(ts) == list(triggers["time_ns"][inside]) and len(ts) == 1
    block = zeva.neo.ZevaIO(path).read_block(load_waveforms=True)
    assert sum(len(st) for seg in block.segments for st in seg.spiketrains) == len(
        zeva.open(path).stream("spks0001").events())
    assert any(len(st) == 0 for seg in block.segments for st in seg.spiketrains)


def test_get_io_by_file_name(recordings):
    io = zeva.neo.get_io(str(recordings / "continuous.zev"))
    assert isinstance(io, zeva.neo.ZevaIO)
    assert len(io.read_block(lazy=True).segments) == 1
    # Every other file goes to Neo's own choice, which knows no such extension.
    with pytest.raises(IOError, match="not registered"):
        zeva.neo.get_io("x.unknown-extension")
