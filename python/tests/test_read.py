"""Raw samples: block reads by frame range, channel selection, physical values, sweeps."""

import os
import pickle
import threading

import numpy as np
import pytest

import zeva
from conftest import library_reading, synth_frames


@pytest.mark.parametrize("name", ["continuous.zev", "triggered.zev", "rate3k.zev", "v2.zev"])
def test_whole_streams_match_the_library_and_the_written_signal(recordings, name):
    lib = library_reading(recordings / name)
    with zeva.open(recordings / name) as rec:
        raw = [s for s in rec.streams if s.has_raw_data]
        assert raw
        for s in raw:
            data = s.read()
            assert data.dtype == np.int16 and data.flags.c_contiguous
            expected = np.array(lib["streams"][s.index]["channels"], dtype=np.int16).T
            assert data.shape == expected.shape == (s.frame_count, s.channel_count)
            np.testing.assert_array_equal(data, expected)
            np.testing.assert_array_equal(data, synth_frames(s.index, s.channel_count,
                                                             s.frame_count))


# (start, stop) in frames; chunks hold 1000 frames (700 at 3 kHz), the triggered recording's
# sweeps 2500 frames each.
RANGES = [
    (0, 1), (0, 1000), (1000, 2000), (999, 1001), (250, 260), (1, 9999), (3500, 7321),
    (2499, 2501), (9999, 10000), (-10, None), (None, 5), (-3000, -2000), (5000, 5000),
    (7000, 6000), (9990, 20000),
]


@pytest.mark.parametrize("name", ["continuous.zev", "triggered.zev", "rate3k.zev"])
def test_frame_ranges_are_slices_of_the_stream(recordings, name):
    with zeva.open(recordings / name) as rec:
        s = rec.streams[0]
        whole = synth_frames(s.index, s.channel_count, s.frame_count)
        for start, stop in RANGES:
            part = s.read(start, stop)
            np.testing.assert_array_equal(part, whole[start:stop], err_msg=f"{start}:{stop}")
        # Consecutive and repeated reads (the library keeps its place between them).
        pieces = [s.read(a, a + 333) for a in range(0, s.frame_count, 333)]
        np.testing.assert_array_equal(np.concatenate(pieces), whole)
        np.testing.assert_array_equal(s.read(100, 200), whole[100:200])


def test_channel_selection(recordings):
    with zeva.open(recordings / "continuous.zev") as rec:
        s = rec.streams[0]
        whole = s.read(1200, 1300)
        for channels in (3, [0, 7], [5, 1, 5], slice(2, 6), np.array([6])):
            sel = s.read(1200, 1300, channels=channels)
            expected = whole[:, [channels] if isinstance(channels, int) else channels]
            np.testing.assert_array_equal(sel, expected)
            assert sel.flags.c_contiguous
        with pytest.raises(IndexError):
            s.read(0, 10, channels=[8])


def test_channels_by_name_slot_or_number(recordings):
    # The 60 electrodes of the demo layout are named by numbers ("12" ... "87"): a text item is
    # a name, "#n" a slot, and a number that is another channel's name is refused.
    with zeva.open(recordings / "digital.zev") as rec:
        s = rec.stream("elec0001")
        names = [c.name for c in s.channels]
        whole = s.read(0, 50)
        np.testing.assert_array_equal(s.read(0, 50, channels=[names[2], "#0", 3]),
                                      whole[:, [2, 0, 3]])
        with pytest.raises(KeyError, match=", ".join(names)):
            s.read(0, 5, channels=["nosuch"])
    demo = os.environ.get("ZEVA_DEMO")
    if demo and os.path.exists(demo):
        with zeva.open(demo) as rec:
            s = rec.stream("elec0001")
            slot = [c.name for c in s.channels].index("13")
            np.testing.assert_array_equal(s.read(0, 10, channels="13"),
                                          s.read(0, 10)[:, [slot]])
            np.testing.assert_array_equal(s.read(0, 10, channels=["#13"]), s.read(0, 10)[:, [13]])
            with pytest.raises(KeyError, match="could be"):
                s.read(0, 10, channels=[13])
            np.testing.assert_array_equal(s.sweep(0, channels=["13"])[:10], s.read(0, 10, channels=["13"]))


def test_reads_by_time(recordings):
    # 25 kHz: frame f holds the times [40 f, 40 (f + 1)) us from the start; 1000-frame chunks.
    # A range starts with the frame that holds its start and takes the whole sample periods
    # up to its end, in each chunk it reaches.
    with zeva.open(recordings / "continuous.zev") as rec:
        s = rec.streams[0]
        whole = s.read()
        for (a, b), (first, end) in [((0.0, 0.001), (0, 25)), ((0.00001, 0.00103), (0, 25)),
                                     ((0.03999, 0.04001), (999, 1000)), ((0.0399, 0.0401), (997, 1002)),
                                     ((0.1, None), (2500, 10000)), ((None, 0.0000399), (0, 0)),
                                     ((None, 0.00004), (0, 1)), ((0.2, 0.2), (5000, 5000)),
                                     ((0.39, 5.0), (9750, 10000)), ((1.5, 2.0), (10000, 10000))]:
            part = s.read(start_s=a, stop_s=b)
            np.testing.assert_array_equal(part, whole[first:end], err_msg=f"{a}:{b}")
        np.testing.assert_allclose(s.read(start_s=0.1, stop_s=0.2, unit="uV"),
                                   s.read(2500, 5000, unit="uV"))
        with pytest.raises(TypeError, match="start_s"):
            s.read(1.5, 2.0)
        with pytest.raises(TypeError):
            s.read(0, 10, start_s=0.1)


def test_physical_values_state_their_unit(recordings):
    with zeva.open(recordings / "continuous.zev") as rec:
        elec, anlg = rec.streams[0], rec.streams[1]
        for s, step in ((elec, 1e-7), (anlg, 1e-4)):
            raw = s.read(0, 500)
            volts = s.read(0, 500, physical=True)
            assert isinstance(volts, zeva.Samples) and volts.unit == "V"
            assert volts.dtype == np.float32 and volts.shape == raw.shape
            np.testing.assert_allclose(volts, raw.astype(np.float64) * step, rtol=1e-6)
            assert volts[10:20, 1:].unit == "V"
            back = pickle.loads(pickle.dumps(volts))
            assert back.unit == "V" and np.array_equal(back, volts)
            uv = s.read(0, 500, unit="uV")
            assert uv.unit == "uV"
            np.testing.assert_allclose(uv, raw.astype(np.float64) * step * 1e6, rtol=1e-6)
            np.testing.assert_allclose(s.read(0, 500, unit="mV"), volts * 1e3, rtol=1e-6)
        # Computed values carry no unit: the array's label never outlives its values.
        assert type(volts * 1e6) is np.ndarray and type(volts.mean()) is not zeva.Samples
        volts *= 2
        assert volts.unit is None
        with pytest.raises(ValueError, match="uV"):
            elec.read(0, 10, unit="uA")


def test_digital_words_and_offset_binary_values(recordings):
    with zeva.open(recordings / "digital.zev") as rec:
        digital = rec.stream("digi0001")
        words = digital.read()
        assert words.dtype == np.uint16 and words.shape == (2000, 1)
        expected = synth_frames(digital.index, 1, 2000).view(np.uint16)
        np.testing.assert_array_equal(words, expected)
        assert (words > 0x7FFF).any()  # bit 15 set: a word, never a negative number
        with pytest.raises(TypeError, match="uint16"):
            digital.read(physical=True)
        # Offset binary: A/D zero 32768, the stored word less the zero, times the step.
        anlg = rec.stream("anlg0001")
        assert anlg.ad_zero == 32768 and anlg.read().dtype == np.uint16
        stored = synth_frames(anlg.index, 2, 2000).view(np.uint16)
        np.testing.assert_array_equal(anlg.read(), stored)
        np.testing.assert_allclose(anlg.read(physical=True),
                                   (stored.astype(np.float64) - 32768) * 1e-4, rtol=1e-6)
        np.testing.assert_allclose(anlg.sweep(0, unit="mV"), anlg.read(unit="mV"))


def test_sweeps_of_a_triggered_recording(recordings):
    lib = library_reading(recordings / "triggered.zev")
    with zeva.open(recordings / "triggered.zev") as rec:
        assert rec.recording_mode != 0
        sweeps = rec.sweeps
        assert sweeps.dtype == np.uint64 and sweeps.shape == (4, 2)
        np.testing.assert_array_equal(sweeps, np.array(lib["sweeps"], dtype=np.uint64))
        # 2500 frames of 40 us per sweep, 100 ms between sweeps.
        assert (sweeps[:, 1] - sweeps[:, 0] == 2500 * 40_000).all()
        assert (sweeps[1:, 0] - sweeps[:-1, 1] == 100_000_000).all()
        s = rec.streams[0]
        whole = s.read()
        for i in range(4):
            np.testing.assert_array_equal(s.sweep(i), whole[2500 * i:2500 * (i + 1)])
        np.testing.assert_array_equal(s.sweep(-1), s.sweep(3))
        np.testing.assert_allclose(s.sweep(1, physical=True), s.read(2500, 5000, physical=True))
        with pytest.raises(IndexError):
            s.sweep(4)


def test_continuous_recording_is_one_sweep(recordings):
    with zeva.open(recordings / "continuous.zev") as rec:
        assert rec.sweep_count == 1
        s = rec.streams[1]
        np.testing.assert_array_equal(s.sweep(0), s.read())
        assert tuple(rec.sweeps[0]) == (rec.start_time_ns, rec.start_time_ns + 10000 * 40_000)


def test_event_streams_have_no_samples(recordings):
    with zeva.open(recordings / "continuous.zev") as rec:
        for s in rec.streams[2:]:
            with pytest.raises(TypeError):
                s.read(0, 10)
            with pytest.raises(TypeError):
                s.sweep(0)


def test_threads_share_a_recording(recordings):
    # Reads release the interpreter lock; the recording's own lock keeps the file position of
    # concurrent reads apart.
    with zeva.open(recordings / "continuous.zev") as rec:
        s = rec.streams[0]
        whole = s.read()
        errors = []

        def work(offset):
            try:
                for k in range(40):
                    a = (offset * 977 + k * 131) % 9000
                    np.testing.assert_array_equal(s.read(a, a + 700), whole[a:a + 700])
            except Exception as e:  # noqa: BLE001 - reported below
                errors.append(e)

        threads = [threading.Thread(target=work, args=(i,)) for i in range(6)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        assert not errors


def test_sweep_index_is_kept_in_the_index_folder(recordings, tmp_path):
    with zeva.open(recordings / "triggered.zev", index_dir=tmp_path) as rec:
        sweeps = rec.sweeps
        index = tmp_path / f"zevidx{rec.start_pressed_time_ns}"
    assert index.exists()
    with zeva.open(recordings / "triggered.zev", index_dir=str(tmp_path)) as rec:
        np.testing.assert_array_equal(rec.sweeps, sweeps)
