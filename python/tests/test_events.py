"""Event records of every kind as structured arrays, time ranges, and module settings."""

import math

import numpy as np
import pytest

import zeva

# Fields of each kind of record as the writer stored them (events.json), beside the stream's
# buffer id in events.zev.
KINDS = [
    ("trig0001", ["time", "ad", "manual_trigger_count", "trial", "stimulus"]),
    ("trig0002", ["time", "ad", "manual_trigger_count", "trial", "stimulus"]),
    ("spks0001", ["time", "channel", "unit", "hwid", "pre_event"]),
    ("spks0002", ["time", "channel", "unit", "hwid", "pre_event"]),
    ("mean0001", ["time", "channel", "hwid", "time_windows"]),
    ("sppa0001", ["time", "channel", "hwid", "unit", "isi", "rate", "timestamp"]),
    ("sppa0002", ["time", "channel", "hwid", "unit", "isi", "rate"]),
    ("bspa0001", ["time", "channel", "hwid", "unit", "burst_time", "marker", "spike_frequency",
                  "spike_number"]),
]


@pytest.fixture(scope="module")
def rec(recordings):
    with zeva.open(recordings / "events.zev") as r:
        yield r


@pytest.mark.parametrize("buffer_id,fields", KINDS)
def test_records_are_those_written(rec, written_events, buffer_id, fields):
    written = written_events[buffer_id]
    ev = rec.stream(buffer_id).events()
    assert isinstance(ev, np.ndarray) and ev.dtype.names is not None
    assert len(ev) == len(written)
    for row, w in zip(ev, written):
        for f in fields:
            assert row[f] == w[f], f
    assert ev["time"].dtype == np.uint64
    assert ev.dtype.names[:3] == ("time", "time_ns", "time_s")


@pytest.mark.parametrize("buffer_id,column", [("spks0001", "waveform"), ("spks0002", "waveform"),
                                              ("mean0001", "samples")])
def test_waveforms_form_a_matrix(rec, written_events, buffer_id, column):
    written = written_events[buffer_id]
    ev = rec.stream(buffer_id).events()
    samples = ev[column]
    width = max(len(w[column]) for w in written)
    assert samples.shape == (len(written), width) and samples.dtype == np.int16
    for row, counted, w in zip(samples, ev["count"], written):
        n = len(w[column])
        assert counted == n
        assert list(row[:n]) == w[column]
        assert not row[n:].any()  # shorter records are padded with zeros


def test_old_record_versions(rec):
    # Trigger records of header version 4 carry no counters; spike records of version 5 no
    # hardware id; spike parameters of version 1 no time stamp parameter.
    old = rec.stream("trig0002").events()
    assert not old["manual_trigger_count"].any() and not old["trial"].any()
    assert (rec.stream("spks0002").events()["hwid"] == -1).all()
    assert all(math.isnan(v) for v in rec.stream("sppa0002").events()["timestamp"])
    assert rec.stream("trig0001").events()["ad"][0] == -128  # signed


def test_time_ranges(rec, written_events):
    s = rec.stream("spks0001")
    times = [w["time"] for w in written_events["spks0001"]]
    t0 = rec.start_time_ns
    for start, stop in [(None, None), (times[1], None), (None, times[2]), (times[1], times[2]),
                        (times[1] + 1, times[3] + 1), (t0 + 10**9, None), (None, t0)]:
        got = list(s.events(start, stop)["time"])
        assert got == [t for t in times
                       if (start is None or t >= start) and (stop is None or t < stop)]
    # Bounds as datetimes (whole microseconds), and a range over the empty chunk of trig0001.
    assert list(s.events(zeva.ns_to_datetime(times[2]))["time"]) == times[2:]
    trig = rec.stream("trig0001").events(t0 + 8_000_000, t0 + 25_000_000)
    assert list(trig["time"]) == [w["time"] for w in written_events["trig0001"][2:]]
    with pytest.raises(ValueError):
        s.events(-1)


def test_raw_streams_have_no_events(rec):
    with pytest.raises(TypeError, match="read"):
        rec.stream("elec0001").events()


def test_settings_of_each_module(rec):
    assert rec.stream("elec0001").settings is None
    trig = rec.stream("trig0001").settings
    assert trig["input_buffer_id"] == "anlg0001"
    assert (trig["parameter"], trig["parameter_unit"], trig["trial_synchronization"]) == (
        "Min", "V", True)
    spikes = rec.stream("spks0001").settings
    assert (spikes["input_buffer_id"], spikes["pre_trigger_us"], spikes["post_trigger_us"],
            spikes["dead_time_us"]) == ("elec0001", 1000, 2000, 1500)
    assert [c["hwid"] for c in spikes["channels"]] == [0, 2]
    assert spikes["channels"][0]["threshold_level"] == pytest.approx(-0.0002)
    assert [u["unit"] for u in spikes["channels"][0]["units"]] == [1]
    # The names the zeva tool prints, and the earlier names beside them for one release.
    assert [u["unit_id"] for u in spikes["channels"][0]["units"]] == [1]
    analyzer = rec.stream("para0001").settings
    assert analyzer["channel_size_bytes"] == analyzer["channel_size"] > 0
    first = analyzer["parameters"][0]
    assert first["range"] == (first["range_min"], first["range_max"])
    assert first["size"] == first["size_bytes"]
    avg = rec.stream("mean0001").settings
    assert (avg["trigger_buffer_id"], avg["max_time_window_count"]) == ("trig0001", 12)
    assert (avg["time_window_start"], avg["time_window_extent"]) == (5.0, 50.0)
    spp = rec.stream("sppa0001").settings
    assert [p["name"] for p in spp["parameters"]] == ["ISI", "Rate", "Timestamp"]
    assert spp["units_selected"] == [True, False, True, False]  # always four units
    assert spp["input_buffer_name"] == "spks0001"
    bsp = rec.stream("bspa0001").settings
    assert [p["name"] for p in bsp["parameters"]] == ["Marker", "Spike Frequency", "Spike Number"]
    # Streams whose format block holds no settings have none.
    assert rec.stream("trig0002").settings is None
    # Every call reads the block anew: equal values, distinct objects.
    assert rec.stream("trig0001").settings == trig and rec.stream("trig0001").settings is not trig


def test_analyzer_results(rec, written_events):
    written = written_events["para0001"]
    ev = rec.stream("para0001").events()
    assert len(ev) == len(written) == 3
    step = np.float32(rec.stream("para0001").units_per_ad)
    assert ev["values"].shape == (3, 4, 3)  # records, channels, chosen parameters
    for row, w in zip(ev, written):
        assert row["time"] == w["time"]
        # Min and Max are A/D values (A/D zero 0) times the step, Number is a count;
        # 0xFFFFFFFF marks a missing value, given as the largest float.
        expected_min = [np.finfo(np.float32).max if v == 0xFFFFFFFF else step * np.float32(v)
                        for v in w["min"]]
        np.testing.assert_allclose(row["min"], expected_min, rtol=1e-6)
        np.testing.assert_allclose(row["max"], step * np.array(w["max"], dtype=np.float32),
                                   rtol=1e-6)
        np.testing.assert_array_equal(row["number"], w["number"])
        np.testing.assert_array_equal(row["values"][:, 0], row["min"])
    assert "tmin" not in ev.dtype.names  # not computed
    settings = rec.stream("para0001").settings
    chosen = [p["name"] for p in settings["parameters"] if p["selected"]]
    assert chosen == ["Min", "Max", "Number"]
    assert [p["position"] for p in settings["parameters"] if p["selected"]] == [0, 1, 2]
    assert (settings["channel_size"], settings["time_window"]["time2"]) == (10, 20.0)


def test_settings_follow_their_own_recording(recordings, rec):
    # The trigger settings depend on the application version that wrote the file; opening a
    # recording of an older version in between does not change how this one's are read.
    before = rec.stream("trig0001").settings
    with zeva.open(recordings / "setup.zev") as older:
        assert older.software_version_major >> 16 == 2
        assert rec.stream("trig0001").settings == before
    assert before["parameter"] == "Min"


def test_times_from_the_start(rec, recordings):
    # At 10 kHz a sample period is 100 us; the triggers of the synthetic recording lie on
    # frames 0, 2500, 5000 and 7500 of 40 us.
    t0 = rec.start_time_ns
    for buffer_id in ("spks0001", "trig0001", "mean0001", "sppa0001", "bspa0001"):
        ev = rec.stream(buffer_id).events()
        assert ev["time_ns"].dtype == np.int64 and ev["time_s"].dtype == np.float64
        expected = [int(t) - t0 for t in ev["time"]]
        assert list(ev["time_ns"]) == expected
        np.testing.assert_allclose(ev["time_s"], np.array(expected) / 1e9, rtol=0, atol=1e-12)
        assert list(ev["sample"]) == [t // 100_000 for t in expected]
    with zeva.open(recordings / "continuous.zev") as r:
        trig = r.stream("trig0001").events()
        assert list(trig["sample"]) == [0, 2500, 5000, 7500]
        assert list(trig["time_ns"]) == [0, 100_000_000, 200_000_000, 300_000_000]
        # Bounds in seconds from the start.
        assert list(r.stream("trig0001").events(start_s=0.1, stop_s=0.3)["sample"]) == [2500, 5000]


def test_waveforms_left_out_or_ragged(rec, written_events):
    written = written_events["spks0001"]
    bare = rec.stream("spks0001").events(waveforms=False)
    assert "waveform" not in bare.dtype.names
    assert list(bare["time"]) == [w["time"] for w in written]
    assert list(bare["count"]) == [len(w["waveform"]) for w in written]
    ragged = rec.stream("spks0001").events(waveforms="ragged")
    assert ragged["waveform"].dtype == object
    assert [list(w) for w in ragged["waveform"]] == [w["waveform"] for w in written]
    assert all(w.dtype == np.int16 for w in ragged["waveform"])
    with pytest.raises(ValueError):
        rec.stream("spks0001").events(waveforms="padded")


def test_one_outsized_record_does_not_inflate_the_matrix(recordings):
    # 2000 spikes of one sample and one of 20000: padding all to 20000 would take 80 MB for
    # 22000 samples, so each record keeps its own run; the times never depend on them.
    with zeva.open(recordings / "longspike.zev") as r:
        s = r.stream("spks0001")
        ev = s.events()
        assert len(ev) == 2002 and ev["waveform"].dtype == object
        assert [len(w) for w in ev["waveform"]] == [1] * 2000 + [20000, 3]
        assert (ev["waveform"][-2] == 5).all() and list(ev["waveform"][-1]) == [7, 8, 9]
        assert list(ev["time_ns"]) == [i * 1_500_000 for i in range(2000)] + [3_100_000_000,
                                                                             3_200_000_000]
        np.testing.assert_array_equal(s.events(waveforms=False)["time"], ev["time"])
        # Records of one length still form a matrix.
        assert s.events(stop_s=3.0)["waveform"].shape == (2000, 1)
