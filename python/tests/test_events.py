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


def test_one_outsized_record_does_not_inflate_the_matrix(recordings):
    # 2000 spikes of one sample and one of 20000: padding all to 20000 would take 80 MB for
    # 22000 samples.
    with zeva.open(recordings / "longspike.zev") as r:
        s = r.stream("spks0001")
        with pytest.raises(zeva.Error, match="differ too much"):
            s.events()
        assert len(s.events(stop=r.start_time_ns + 2_000_000)) == 2000
