"""Opening a recording: header values, times, streams, channels, layout, stimulator."""

import datetime
import json
import os
import subprocess

import pytest

import zeva
from conftest import library_reading

UTC = datetime.timezone.utc


@pytest.mark.parametrize("name", ["continuous.zev", "triggered.zev", "events.zev", "setup.zev"])
def test_header_values_are_the_library_values(recordings, name):
    lib = library_reading(recordings / name)
    with zeva.open(recordings / name) as rec:
        h = lib["header"]
        for key in ("header_version", "software_version_major", "software_version_minor",
                    "recording_mode", "source_type", "millisamples_per_second", "comment",
                    "stream_count", "sweep_length", "pre_trigger_time", "electrode_channels",
                    "analog_channels", "total_channels", "serial_number", "data_source_name",
                    "start_trigger_stream"):
            assert getattr(rec, key) == h[key], key
        assert rec.sample_rate == h["millisamples_per_second"] / 1000
        assert rec.start_time_ns == h["start"]
        assert rec.start_pressed_time_ns == h["start_pressed"]
        # The datetime is the library's calendar split of the same time stamp.
        t = rec.start_time
        assert t.tzinfo == UTC
        assert (t.year, t.month, t.day, t.hour, t.minute, t.second, t.microsecond // 1000) == (
            h["year"], h["month"], h["day"], h["hour"], h["minute"], h["second"], h["millisecond"])
        for s, ls in zip(rec.streams, lib["streams"]):
            assert (s.data_type, s.buffer_id, s.channel_count, s.header_version) == (
                ls["data_type"], ls["buffer_id"], ls["channel_count"], ls["header_version"])


def test_times_as_datetimes_and_nanoseconds(recordings):
    with zeva.open(recordings / "continuous.zev") as rec:
        # The writer's recordings start 2010-06-15 12:00:00 UTC, pressed 250 ms before, and
        # stop after 10000 frames at 25 kHz.
        assert rec.start_time == datetime.datetime(2010, 6, 15, 12, 0, 0, tzinfo=UTC)
        assert rec.start_time_ns == 12921076800000000000
        assert rec.start_time_ns > 2**63  # compared and converted unsigned
        assert rec.start_pressed_time_ns == rec.start_time_ns - 250_000_000
        assert rec.start_pressed_time == datetime.datetime(2010, 6, 15, 11, 59, 59, 750000,
                                                           tzinfo=UTC)
        assert rec.stop_time_ns - rec.start_time_ns == 10000 * 40_000
        assert zeva.datetime_to_ns(rec.stop_time) == rec.stop_time_ns
        assert zeva.ns_to_datetime(0) == zeva.EPOCH


def test_streams_and_channels(recordings):
    with zeva.open(recordings / "continuous.zev") as rec:
        assert [(s.data_type, s.buffer_id) for s in rec.streams] == [
            ("analog", "elec0001"), ("analog", "anlg0001"), ("trigger", "trig0001"),
            ("spikes", "spks0001")]
        elec = rec.stream("elec0001")
        assert rec.stream("Electrode Raw Data") is elec and rec.stream(0) is elec
        assert (elec.sample_rate, elec.unit_sign, elec.ad_zero) == (25000.0, "V", 0)
        assert elec.units_per_ad == pytest.approx(1e-7)
        assert elec.has_raw_data and elec.has_continuous_data
        assert not rec.stream("trig0001").has_raw_data
        assert [c.index for c in elec.channels] == list(range(8))
        assert len({c.name for c in elec.channels}) == 8
        with pytest.raises(KeyError):
            rec.stream("nope0001")
        with pytest.raises(IndexError):
            rec.stream(4)


def test_configured_layout_and_stimulator(recordings):
    with zeva.open(recordings / "setup.zev") as rec:
        layout = rec.layout
        assert (layout.source_type, layout.total) == (3, 4)
        assert [c.name for c in layout.channels] == ["E1", "E2", "E3", "E4"]
        c = layout.channels[2]
        assert (c.hwid, c.decorated_name, c.mea_name, c.amplifier_name) == (
            2, "E3A", "test array", "amp")
        assert c.position == (200, 200, 0)
        assert c.subtype == 0  # electrode, as a plain number
        stim = rec.stimulator
        assert stim["stimuli"][0]["a1"] == -1000 and stim["stimuli"][0]["t1"] == 200
        # A version-7 block keeps the trigger source as stored.
        assert (stim["stimuli"][1]["trigger_type"], stim["stimuli"][1]["trigger_source"]) == (1, 5)
        assert stim["stimuli"][2]["repeat_mode"] == 0
        assert (stim["voltage_range_uV"], stim["mode"]) == (9000000, 1)
        assert stim["use_ascii_file"] and stim["ascii_path"] == "C:\\pulses.txt"
        assert stim["list_mode_entries"] == [("list 1", {"groupA": {1: 10, 2: 20}})]
    with zeva.open(recordings / "continuous.zev") as rec:
        assert rec.stimulator is None
        assert rec.layout.total == 10  # built from the channel counts


def test_closed_recording_refuses_work(recordings):
    rec = zeva.open(recordings / "continuous.zev")
    elec = rec.streams[0]
    with rec:
        assert not rec.closed
    assert rec.closed
    for call in (lambda: elec.read(0, 10), lambda: rec.stream(2).events(), lambda: rec.sweeps,
                 lambda: rec.start_time, lambda: rec.layout, lambda: elec.settings):
        with pytest.raises(ValueError, match="closed"):
            call()
    rec.close()  # closing twice is harmless


@pytest.mark.parametrize("name", ["setup.zev", "digital.zev"])
def test_probe_document_of_the_layout(recordings, tmp_path, name):
    path = recordings / name
    with zeva.open(path) as rec:
        doc = rec.probe(tmp_path / "probe.json")
        assert json.loads((tmp_path / "probe.json").read_text()) == doc
        assert list(doc.values()).count("probeinterface") == 1 and len(doc["probes"]) == 1
        probe = doc["probes"][0]
        assert (probe["ndim"], probe["si_units"]) == (2, "um")
        # One contact per electrode record of the layout, in hardware id order, wired to the
        # column of the electrode stream's channel of that hardware id.
        electrodes = sorted((c for c in rec.layout.channels if c.subtype == 0), key=lambda c: c.hwid)
        assert electrodes
        assert probe["contact_positions"] == [[c.position[0], c.position[1]] for c in electrodes]
        assert probe["contact_annotations"]["hardware_id"] == [c.hwid for c in electrodes]
        slots = {c.hwid: c.index for c in rec.stream("elec0001").channels}
        assert probe["device_channel_indices"] == [slots.get(c.hwid, -1) for c in electrodes]
        assert len(probe["contact_ids"]) == len(electrodes)
    tool = os.environ.get("ZEVA_TOOL")
    if tool:
        out = tmp_path / "tool.json"
        subprocess.run([tool, "layout", str(path), "--probe", str(out)], check=True,
                       capture_output=True)
        assert json.loads(out.read_text()) == doc
