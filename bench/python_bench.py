#!/usr/bin/env python3
"""Python, Neo and dask beside their peers, on the benchmark recording continuous.zev.

    python_bench.py DIR OUT.md

DIR holds the recordings of bench/run.sh; the zeva package must be importable (PYTHONPATH).
The peers read the same samples from a plain file of the electrode stream's payloads laid end
to end (DIR/elec.raw, made here and read in once): numpy.fromfile, a memory map, and Neo's own
reader of raw binary signals. Writes the section "Python, Neo and dask" of bench/RESULTS.md
to OUT.md.
"""
import concurrent.futures
import multiprocessing
import os
import subprocess
import sys
import time

import numpy as np

import zeva
import zeva.dask
import zeva.neo

REPEAT = 7
CHANNELS = 60
RATE = 25000


def best(fn, repeat=REPEAT):
    """Best wall time of `repeat` calls (after one call that warms everything up)."""
    return pair(fn, None, repeat)[0]


def pair(fn, peer, repeat=REPEAT):
    """Best wall times of an operation and its peer, their calls taking turns, so that a
    busy spell of the machine falls on both alike."""
    fns = [f for f in (fn, peer) if f is not None]
    for f in fns:
        f()
    times = [[] for _ in fns]
    for _ in range(repeat):
        for f, t in zip(fns, times):
            t0 = time.perf_counter()
            f()
            t.append(time.perf_counter() - t0)
    return [min(t) for t in times] + [None] * (2 - len(fns))


def payload_file(rec, path):
    """The electrode stream's payloads end to end, as numpy's peers read them."""
    elec = rec.stream("elec0001")
    if not os.path.exists(path):
        with open(rec.path, "rb") as src, open(path + ".tmp", "wb") as dst:
            for offset, size in zip(elec.chunks["offset"], elec.chunks["size"]):
                src.seek(int(offset))
                dst.write(src.read(int(size)))
        os.replace(path + ".tmp", path)
    read_in(path)
    return path


def read_in(path):
    """On the disk, dropped from the page cache and read in once, as bench/run.sh lays out
    every recording: how a file was written (in pieces of which size) otherwise shows in
    how fast the kernel copies it out of the cache."""
    fd = os.open(path, os.O_RDONLY)
    try:
        os.fdatasync(fd)
        os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
        while os.read(fd, 1 << 24):
            pass
    finally:
        os.close(fd)


PEAK = """
import resource, sys, numpy as np, zeva
path, raw, op = sys.argv[1:4]
rec = zeva.open(path)
s = rec.stream("elec0001")
s.frame_count
step = np.float32(s.units_per_ad)
def rss():
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
base = rss()
if op == "zeva":
    out = s.read(physical=True)
else:
    out = np.fromfile(raw, dtype=np.int16).reshape(-1, 60).astype(np.float32)
    out *= step
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
print(base, peak, out.nbytes)
"""


def peak_memory(path, raw, op):
    """KiB above the process's size before the call at its peak, and the result's bytes."""
    out = subprocess.run([sys.executable, "-c", PEAK, path, raw, op], check=True,
                         capture_output=True, text=True).stdout.split()
    base, peak, nbytes = (int(v) for v in out)
    return (peak - base) * 1024, nbytes


def _warm(_):
    return os.getpid()


def _numpy_block_sum(raw, start, count):
    return int(np.fromfile(raw, dtype=np.int16, count=count, offset=2 * start).sum(dtype=np.int64))


def main():
    folder, out_md = sys.argv[1], sys.argv[2]
    path = os.path.join(folder, "continuous.zev")
    rec = zeva.open(path)
    elec = rec.stream("elec0001")
    raw = payload_file(rec, os.path.join(folder, "elec.raw"))
    read_in(path)
    frames = elec.frame_count
    step = np.float32(elec.units_per_ad)
    chunk_bytes = int(elec.chunks["size"].max())
    rows, verdicts, notes = [], [], []

    def row(name, t, peer_name, t_peer, goal, extra=""):
        ratio = t / t_peer
        met = "-" if goal is None else ("yes" if ratio <= goal else "no")
        rows.append((name, "%.1f ms" % (t * 1e3), peer_name, "%.1f ms" % (t_peer * 1e3),
                     "%.2f" % ratio, "-" if goal is None else "<= %.2f" % goal, met, extra))
        if goal is not None:
            verdicts.append((name, "at most %.2f times %s" % (goal, peer_name), met))

    # Whole stream, raw and physical.
    t, t_peer = pair(lambda: elec.read(),
                     lambda: np.fromfile(raw, dtype=np.int16).reshape(-1, CHANNELS))
    row("read()", t, "numpy.fromfile", t_peer, None)

    def numpy_physical():
        v = np.fromfile(raw, dtype=np.int16).reshape(-1, CHANNELS).astype(np.float32)
        v *= step
        return v

    extra, nbytes = peak_memory(path, raw, "zeva")
    peer_extra, _ = peak_memory(path, raw, "numpy")
    t, t_peer = pair(lambda: elec.read(physical=True), numpy_physical)
    row("read(physical=True)", t, "fromfile + astype(float32) + scale", t_peer, 1.3,
        "peak %.0f MiB above the start for a %.0f MiB result (numpy: %.0f MiB)" % (
            extra / 2**20, nbytes / 2**20, peer_extra / 2**20))
    met = "yes" if extra <= nbytes + chunk_bytes else "no"
    verdicts.append(("read(physical=True) memory", "peak at most the result plus one chunk "
                     "(%.0f MiB + %.2f MiB): %.1f MiB" % (nbytes / 2**20, chunk_bytes / 2**20,
                                                         extra / 2**20), met))

    # One-second windows.
    windows = [(a, min(a + RATE, frames)) for a in range(0, frames, RATE)]
    frame_bytes = 2 * CHANNELS

    def zeva_windows():
        for a, b in windows:
            elec.read(a, b)

    def numpy_windows():
        for a, b in windows:
            np.fromfile(raw, dtype=np.int16, count=(b - a) * CHANNELS,
                        offset=a * frame_bytes).reshape(-1, CHANNELS)

    t, t_peer = pair(zeva_windows, numpy_windows)
    row("read() in 1-s windows", t, "numpy.fromfile per window", t_peer, 1.1,
        "%d windows" % len(windows))

    mm = np.memmap(raw, dtype=np.int16, mode="r").reshape(-1, CHANNELS)

    def zeva_physical_windows():
        for a, b in windows:
            elec.read(a, b, physical=True)

    def memmap_physical_windows():
        for a, b in windows:
            v = mm[a:b].astype(np.float32)
            v *= step

    t, t_peer = pair(zeva_physical_windows, memmap_physical_windows)
    row("read(physical=True) in 1-s windows", t, "memmap slice converted", t_peer, None)

    from neo.rawio.rawbinarysignalrawio import RawBinarySignalRawIO
    mine = zeva.neo.ZevaRawIO(filename=path)
    mine.parse_header()
    peer = RawBinarySignalRawIO(filename=raw, dtype="int16", sampling_rate=RATE,
                                nb_channel=CHANNELS)
    peer.parse_header()
    index = [k for k, s in enumerate(mine._signal) if s.buffer_id == "elec0001"][0]

    def neo_windows():
        for a, b in windows:
            mine.get_analogsignal_chunk(0, 0, a, b, index, None)

    def peer_windows():
        for a, b in windows:
            np.array(peer.get_analogsignal_chunk(0, 0, a, b, 0, None))

    # What a reader that reads with positioned reads, as the library does, can reach: the
    # windows' payload pieces read with pread into a fresh array.
    table = elec.chunks
    fd = os.open(path, os.O_RDONLY)

    def pread_windows():
        k = 0
        for a, b in windows:
            out = np.empty((b - a) * frame_bytes, dtype=np.uint8)
            done = 0
            while done < len(out):
                first, n = int(table["first_frame"][k]), int(table["frames"][k])
                lo, hi = max(a, first), min(b, first + n)
                piece = (hi - lo) * frame_bytes
                os.preadv(fd, [out[done:done + piece]], int(table["offset"][k]) + (lo - first) * frame_bytes)
                done += piece
                if hi == first + n:
                    k += 1

    t, t_peer = pair(neo_windows, peer_windows)
    t_pread = pair(pread_windows, None)[0]
    os.close(fd)
    row("ZevaRawIO.get_analogsignal_chunk in 1-s windows", t, "RawBinarySignalRawIO view + copy",
        t_peer, 1.1, "pread of the same payloads into a fresh array: %.1f ms (%.2f of the peer's "
        "copy out of a memory map)" % (t_pread * 1e3, t_pread / t_peer))
    if t > 1.1 * t_peer:
        notes.append("The Neo reader's windows take %.2f of the time of Neo's reader of a plain "
                     "file, which copies out of a memory map; the library reads with positioned "
                     "reads, and a bare pread of the same payloads into a fresh array takes %.2f "
                     "of that peer's time (the reader: %.2f of the bare pread).%s" % (
                         t / t_peer, t_pread / t_peer, t / t_pread,
                         " The kernel's copy out of the page cache is the difference."
                         if t <= 1.05 * t_pread else ""))

    # dask: the sum of the stream on one process and on four worker processes.
    arr = zeva.dask.from_stream(path, "elec0001")
    total = arr.sum(dtype=np.int64)
    expected = None

    def one():
        return total.compute(scheduler="synchronous")

    ctx = multiprocessing.get_context("fork")
    with concurrent.futures.ProcessPoolExecutor(4, mp_context=ctx) as pool:
        list(pool.map(_warm, range(16)))

        def four():
            return total.compute(scheduler="processes", pool=pool)

        expected = one()
        assert four() == expected
        t1, t4 = pair(one, four)
        # The machine's own gain from four processes: numpy reading and summing the same
        # blocks from the plain file.
        values = os.path.getsize(raw) // 2
        per = zeva.dask.DEFAULT_BLOCK_BYTES // 2
        blocks = [(raw, a, min(per, values - a)) for a in range(0, values, per)]

        def numpy_one():
            return sum(_numpy_block_sum(*b) for b in blocks)

        def numpy_four():
            return sum(pool.map(_numpy_block_sum, *zip(*blocks)))

        assert numpy_one() == numpy_four() == int(expected)
        n1, n4 = pair(numpy_one, numpy_four)
    speedup = t1 / t4
    rows.append(("dask sum, 4 worker processes", "%.1f ms" % (t4 * 1e3), "one process",
                 "%.1f ms" % (t1 * 1e3), "%.2f faster" % speedup, ">= 2 faster",
                 "yes" if speedup >= 2 else "no", "%d blocks of %.0f MiB; numpy reading and "
                 "summing the same blocks of the plain file: %.2f faster on 4 processes "
                 "(%.1f ms against %.1f ms)" % (arr.numblocks[0], zeva.dask.DEFAULT_BLOCK_BYTES / 2**20,
                                                n1 / n4, n4 * 1e3, n1 * 1e3)))
    verdicts.append(("dask sum on 4 worker processes", "at least 2 times faster than one process",
                     "yes" if speedup >= 2 else "no"))
    if speedup < 2:
        load = " ".join(open("/proc/loadavg").read().split()[:3])
        text = ("dask on 4 worker processes ran %.2f times faster than one process; numpy reading "
                "and summing the same blocks of a plain file ran %.2f times faster on 4 processes "
                "than on one (load average %s), and dask reached %.2f of numpy's gain. " % (
                    speedup, n1 / n4, load, speedup / (n1 / n4)))
        if n1 / n4 < 2:
            text += "The machine gave four processes no more in this run."
        else:
            text += ("On one process the two take %.1f and %.1f ms: the difference lies in "
                     "handing the %d tasks to the worker processes and their results back." % (
                         t1 * 1e3, n1 * 1e3, arr.numblocks[0]))
        notes.append(text)

    # A task's fixed cost: the recording of its worker thread (opened, chunk table walked, on
    # the thread's first task; looked up on every later one) against its read.
    st = os.stat(path)
    block = arr.chunks[0][0]

    def first_open():
        zeva.dask._local.recordings = None
        r = zeva.dask._recording(path, st.st_size, st.st_mtime_ns)
        r.streams[elec.index].frame_count

    def lookup():
        zeva.dask._recording(path, st.st_size, st.st_mtime_ns)

    def read_block():
        zeva.dask._read_block(path, st.st_size, st.st_mtime_ns, elec.index, 0, block, None, None)

    t_open, t_lookup, t_read = best(first_open), best(lookup), best(read_block)
    tasks_per_worker = arr.numblocks[0] / 4
    share = t_lookup / t_read
    amortized = (t_lookup + t_open / tasks_per_worker) / t_read
    rows.append(("dask task fixed cost", "%.3f ms" % (t_lookup * 1e3), "its read of %.0f MiB" % (
        block * frame_bytes / 2**20), "%.1f ms" % (t_read * 1e3), "%.4f" % share, "< 0.05",
        "yes" if share < 0.05 else "no",
        "the recording of the worker thread looked up; the thread's first task opens it and walks "
        "the chunk table (%.1f ms), %.1f%% of the reads of a worker's %.0f tasks" % (
            t_open * 1e3, 100 * (amortized - share), tasks_per_worker)))
    verdicts.append(("dask task fixed cost", "below 5%% of its read: %.2f%% (with the first open "
                     "shared out over a worker's tasks: %.1f%%)" % (share * 100, amortized * 100),
                     "yes" if share < 0.05 else "no"))

    lines = ["## Python, Neo and dask", "",
             "The same run, warm page cache, best of %d; the peers read the electrode stream's payloads "
             "laid end to end in a plain file (%.2f GB, 60 channels at 25 kHz). Peak memory: the "
             "child process's peak resident size above its size before the call." % (
                 REPEAT, os.path.getsize(raw) / 1e9), "",
             "| Operation | Time | Peer | Peer's time | Ratio | Target | Met | Notes |",
             "|---|---|---|---|---|---|---|---|"]
    lines += ["| " + " | ".join(r) + " |" for r in rows]
    lines += ["", "### Targets", ""]
    lines += ["- %s: %s: **%s**" % (n, t, "met" if m == "yes" else "not met") for n, t, m in verdicts]
    if notes:
        lines += ["", "### Notes", ""] + ["- " + n for n in notes]
    with open(out_md, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
