"""One frame for one time: the tool's export, Python's reads and the Neo reader place a time
in the same frame and a frame at the same time, at rates whose sample period is a whole
number of microseconds and at rates whose period is not."""

import csv
import os
import subprocess

import numpy as np
import pytest

import zeva
import zeva.neo

TOOL = os.environ.get("ZEVA_TOOL")

# millisamples per second; the writer stamps frames one whole-microsecond period apart
# (40 us, 100 us, 333 us, 399 us), in six chunks of 1000 frames.
RATES = [25000000, 10000000, 3000000, 2500500]


def period_us(msps):
    return 1_000_000_000 // msps


def frame_of(values):
    """The frame that a row of the test recordings names (channel 0 low 15 bits, 1 the rest)."""
    return int(values[0]) + (int(values[1]) << 15)


def times_us(msps):
    p = period_us(msps)
    return [
        0,                   # the first frame
        p - 1,               # the last microsecond of the first frame
        7 * p + p // 2,      # inside frame 7
        1000 * p,            # the first frame of the second chunk
        1000 * p - 1,        # the last frame of the first chunk
        2999 * p + 1,        # where a period of 1 / rate would place another frame
        5999 * p,            # the last frame
    ]


def tool_export(path, start_us, stop_us, out):
    subprocess.run([TOOL, "export", str(path), "-s", "elec0001", "--from", f"{start_us}us",
                    "--to", f"{stop_us}us", "-f", "csv", "-o", str(out)], check=True,
                   capture_output=True, text=True)
    with open(out) as f:
        rows = list(csv.reader(f))[1:]
    return [(float(r[0]), frame_of(r[1:])) for r in rows]


@pytest.mark.parametrize("msps", RATES)
def test_the_same_frame_for_the_same_time(recordings, tmp_path, msps):
    if not TOOL:
        pytest.skip("the tool is built with ZEVA_BUILD_TOOLS")
    path = recordings / f"rate{msps}.zev"
    p = period_us(msps)
    neo_times = zeva.neo.ZevaIO(path).read_block().segments[0].analogsignals[0].times
    neo_times = neo_times.rescale("s").magnitude
    raw_io = zeva.neo.ZevaRawIO(filename=path)
    raw_io.parse_header()
    with zeva.open(path) as rec:
        s = rec.stream("elec0001")
        assert s.frame_count == 6000 and s.frame_period_ns == p * 1000
        for t in times_us(msps):
            expected = min(t // p, 5999)
            # A range of whole periods and one of a period and a fifth: the same frames.
            for stop in (t + 3 * p, t + p + p // 5):
                tool = tool_export(path, t, stop, tmp_path / "out.csv")
                py = s.read(start_s=t / 1e6, stop_s=stop / 1e6)
                assert [frame_of(v) for v in py] == [f for _, f in tool], (t, stop)
            assert frame_of(py[0]) == tool[0][1] == expected == s.frame_at(t / 1e6), t
            # The frame's time: the tool's time column, Python's and Neo's.
            seconds = (s.frame_time_ns(expected) - rec.start_time_ns) / 1e9
            assert seconds == pytest.approx(expected * p / 1e6, abs=1e-9)
            assert tool[0][0] == pytest.approx(seconds, abs=1e-9)
            assert neo_times[expected] == pytest.approx(seconds, abs=1e-9), t
            assert frame_of(raw_io.get_analogsignal_chunk(0, 0, expected, expected + 1, 0)[0]) \
                == expected
