"""Damaged files raise FormatError with the library's reason and never end the interpreter."""

import os
import subprocess
import sys
import textwrap
import zlib

import pytest

import zeva


def damaged(folder, name, data):
    path = folder / name
    path.write_bytes(data)
    return path


def test_reasons(recordings, tmp_path):
    good = (recordings / "continuous.zev").read_bytes()
    header_version = good.index(b"ZEVHDR  ") + 16
    v12 = bytearray(good)
    v12[header_version:header_version + 2] = (12).to_bytes(2, "little")
    cases = [
        (tmp_path / "missing.zev", "cannot open", 1),
        (damaged(tmp_path, "empty.zev", b""), "not a data file", 2),
        (damaged(tmp_path, "short.zev", b"ZEVST"), "not a data file", 2),
        (damaged(tmp_path, "magic.zev", b"ZEVSTRN" + good[7:]), "not a data file", 2),
        (damaged(tmp_path, "cut.zev", good[:300]), "header unreadable", 3),
        (damaged(tmp_path, "v12.zev", bytes(v12)), "header unreadable", 3),
    ]
    for path, reason, code in cases:
        with pytest.raises(zeva.FormatError) as e:
            zeva.open(path)
        assert (e.value.reason, e.value.code, e.value.path) == (reason, code, str(path))
        assert str(e.value).startswith(reason)
        assert isinstance(e.value, zeva.Error)


def test_read_errors_raise_oserror(tmp_path):
    # A folder opens for reading, but its first read fails: the system's reason, not a format.
    with pytest.raises(IsADirectoryError) as e:
        zeva.open(tmp_path)
    assert e.value.filename == str(tmp_path)


# Opens each file and uses everything the module offers on it. A file may fail with zeva's
# errors; anything else, or the end of the process, is a fault.
WALK = textwrap.dedent("""
    import sys, zeva
    for path in sys.argv[1:]:
        try:
            rec = zeva.open(path)
        except zeva.FormatError:
            continue
        rec.layout, rec.stimulator, rec.start_time, rec.stop_time
        try:
            rec.sweeps
        except zeva.Error:
            pass
        for s in rec.streams:
            s.settings, s.channels
            try:
                if s.has_raw_data:
                    s.read()
                    s.read(1, 17, channels=["#0"]) if s.channel_count else None
                    s.read(start_s=0.001, stop_s=0.01)
                    for i in range(min(rec.sweep_count, 3)):
                        s.sweep(i)
                else:
                    s.events()
                    s.events(rec.start_time_ns + 5_000_000, waveforms=False)
                    s.events(start_s=0.001, waveforms="ragged")
            except (zeva.Error, TypeError, KeyError):
                pass
        rec.close()
    print("walked", len(sys.argv) - 1)
""")


def variants(data, seed):
    """Truncations at many lengths and copies with single bytes changed."""
    import random
    rng = random.Random(seed)
    for cut in sorted({rng.randrange(len(data)) for _ in range(40)} | {16, 40, 2400}):
        yield data[:cut]
    for _ in range(120):
        b = bytearray(data)
        for _ in range(rng.choice((1, 2, 8))):
            b[rng.randrange(len(b))] = rng.randrange(256)
        yield bytes(b)
    # Sizes and counts set to their largest values, wherever the file holds a chunk header.
    for at in range(0, min(len(data), 6000), 97):
        b = bytearray(data)
        b[at:at + 8] = b"\xff" * 8
        yield bytes(b)


@pytest.mark.parametrize("name", ["events.zev", "triggered.zev", "setup.zev"])
def test_damaged_files_do_not_end_the_interpreter(recordings, tmp_path, name):
    data = (recordings / name).read_bytes()
    paths = []
    for i, v in enumerate(variants(data, zlib.crc32(name.encode()))):
        p = tmp_path / f"{i}.zev"
        p.write_bytes(v)
        paths.append(str(p))
    env = dict(os.environ)
    result = subprocess.run([sys.executable, "-c", WALK, *paths], capture_output=True, text=True,
                            env=env, timeout=240)
    assert result.returncode == 0, result.stderr[-3000:]
    assert result.stdout.strip() == f"walked {len(paths)}"


def test_caller_errors_are_exceptions(recordings):
    with zeva.open(recordings / "triggered.zev") as rec:
        s = rec.streams[0]
        with pytest.raises(IndexError):
            s.sweep(rec.sweep_count)
        with pytest.raises(IndexError):
            s.read(0, 5, channels=[-100])
        with pytest.raises(TypeError):
            rec._file.read(0, 0, 1, None, bytearray(4))  # not an int16 array
        with pytest.raises(IndexError):
            rec._file.stream_header(99)
        with pytest.raises(TypeError):
            zeva.merge(str(recordings / "m.zev"), [], progress=5)


def test_settings_without_a_software_version(recordings, tmp_path):
    # Both version words 0 (no application version known): the trigger settings are read as
    # an old application wrote them, without the parameter fields.
    data = bytearray((recordings / "events.zev").read_bytes())
    record = data.index(b"ZEVHDR  ") + 16
    data[record + 4:record + 12] = bytes(8)
    path = damaged(tmp_path, "noversion.zev", bytes(data))
    code = ("import sys, zeva; r = zeva.open(sys.argv[1]); "
            "t = r.stream('trig0001').settings; "
            "print(t['input_buffer_id'], repr(t['parameter']), len(r.stream('trig0001').events()))")
    result = subprocess.run([sys.executable, "-c", code, str(path)], capture_output=True,
                            text=True, timeout=60)
    assert result.returncode == 0, result.stderr
    assert result.stdout.split() == ["anlg0001", "''", "3"]
