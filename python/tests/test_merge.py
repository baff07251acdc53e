"""Merging the files of one experiment, with progress reports and cancelling."""

import numpy as np
import pytest

import zeva


def test_merge_joins_continuous_parts(recordings, tmp_path):
    out = tmp_path / "merged.zev"
    reports = []
    # Handed over in the wrong order: the merge orders the parts by start time.
    zeva.merge(out, [recordings / "part2.zev", zeva.open(recordings / "part1.zev")],
               progress=lambda message, percent: reports.append((message, percent)))
    with zeva.open(recordings / "part1.zev") as a, zeva.open(recordings / "part2.zev") as b, \
            zeva.open(out) as m:
        assert (m.header_version, m.with_index) == (11, 1)
        assert m.start_time_ns == a.start_time_ns
        # The second part follows the first without the 10 s between them.
        assert m.stop_time_ns == b.stop_time_ns - 10 * 10**9
        for i in (0, 1):
            np.testing.assert_array_equal(m.streams[i].read(),
                                          np.concatenate([a.streams[i].read(), b.streams[i].read()]))
        trig = m.stream("trig0001").events()["time"]
        first, second = a.stream("trig0001").events()["time"], b.stream("trig0001").events()["time"]
        np.testing.assert_array_equal(trig, np.concatenate([first, second - np.uint64(10 * 10**9)]))
    files = {msg for msg, _ in reports}
    assert {f"Merging file: {recordings / 'part1.zev'}",
            f"Merging file: {recordings / 'part2.zev'}"} <= files
    assert all(0 <= pct <= 100 for _, pct in reports)


def test_progress_answer_cancels(recordings, tmp_path):
    calls = []

    def cancel_in_second_file(message, percent):
        calls.append(message)
        return "part2" in message

    with pytest.raises(zeva.MergeCanceled, match="Merging canceled."):
        zeva.merge(tmp_path / "c.zev", [recordings / "part1.zev", recordings / "part2.zev"],
                   progress=cancel_in_second_file)
    assert "part2" in calls[-1]


def test_progress_exception_stops_the_merge(recordings, tmp_path):
    def fail(message, percent):
        raise RuntimeError("stop here")

    with pytest.raises(RuntimeError, match="stop here"):
        zeva.merge(tmp_path / "e.zev", [recordings / "part1.zev", recordings / "part2.zev"],
                   progress=fail)


def test_failures_carry_the_reason(recordings, tmp_path):
    with pytest.raises(zeva.MergeError, match="Different"):
        zeva.merge(tmp_path / "x.zev", [recordings / "part1.zev", recordings / "rate3k.zev"])
    with pytest.raises(zeva.MergeError, match="Error opening output file."):
        zeva.merge(tmp_path / "no" / "such" / "x.zev", [recordings / "part1.zev"])
    with pytest.raises(zeva.FormatError):
        zeva.merge(tmp_path / "y.zev", [tmp_path / "missing.zev"])


def test_no_merge_inside_a_progress_callback(recordings, tmp_path):
    def nested(message, percent):
        zeva.merge(tmp_path / "inner.zev", [recordings / "part1.zev"])

    with pytest.raises(RuntimeError, match="inside a merge"):
        zeva.merge(tmp_path / "outer.zev", [recordings / "part1.zev"], progress=nested)


def test_a_failed_merge_keeps_the_old_output(recordings, tmp_path):
    import shutil
    part1 = tmp_path / "part1.zev"
    shutil.copy(recordings / "part1.zev", part1)
    before = part1.read_bytes()
    # The output is an input: refused before anything is written.
    with pytest.raises(zeva.MergeError, match="Output file is one of the input files: .*part1.zev"):
        zeva.merge(part1, [part1, recordings / "part2.zev"])
    assert part1.read_bytes() == before
    # A cancel after the data was written leaves the old output and no temporary file.
    old = tmp_path / "old.zev"
    old.write_bytes(b"old")
    with pytest.raises(zeva.MergeCanceled):
        zeva.merge(old, [part1, recordings / "part2.zev"], progress=lambda m, p: "index" in m)
    assert old.read_bytes() == b"old"
    assert sorted(p.name for p in tmp_path.iterdir()) == ["old.zev", "part1.zev"]
