"""Recordings for the tests, written by the recording writer (zeva_pyfixture), and the C++
library's own reading of them."""

import json
import os
import subprocess

import numpy as np
import pytest

FIXTURE = os.environ.get("ZEVA_FIXTURE")


@pytest.fixture(scope="session")
def recordings(tmp_path_factory):
    """Folder with events.zev, setup.zev, longspike.zev, continuous.zev, triggered.zev,
    rate3k.zev, part1.zev, part2.zev and events.json (the event records written)."""
    if not FIXTURE:
        pytest.fail("ZEVA_FIXTURE names no fixture program (CTest sets it; for an installed "
                    "package, scripts/check-wheel.sh does)")
    folder = tmp_path_factory.mktemp("recordings")
    subprocess.run([FIXTURE, "write", str(folder)], check=True)
    return folder


@pytest.fixture(scope="session")
def written_events(recordings):
    with open(recordings / "events.json") as f:
        return json.load(f)


def library_reading(path):
    """What the C++ library reads from a file (header values, streams, each raw channel read
    on its own from sample index 0, sweeps)."""
    out = subprocess.run([FIXTURE, "dump", str(path)], check=True, capture_output=True, text=True)
    return json.loads(out.stdout)


def synth_value(stream, channel, frame):
    """The writer's synthetic signal at a recorded frame (frames count over all chunks)."""
    frame = np.asarray(frame, dtype=np.uint64)
    v = frame * np.uint64(2 * channel + 3) + np.uint64(channel * 977 + stream * 4099)
    return ((v & np.uint64(2047)).astype(np.int64) - 1024).astype(np.int16)


def synth_frames(stream, channels, frames):
    """Every channel of a synthetic raw stream, shape (frames, channels)."""
    f = np.arange(frames)
    return np.stack([synth_value(stream, c, f) for c in range(channels)], axis=1)
