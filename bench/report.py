#!/usr/bin/env python3
"""Turns the results of bench/run.sh into the table of bench/RESULTS.md.

Inputs: the Google Benchmark JSON output (best repetition of each case is used), the limits
measured in the same run (lines "cat NAME BYTES SECONDS", "cp parts BYTES SECONDS" and "cpsync parts BYTES SECONDS") and the
peak memory of each operation (lines "CASE OP OK PEAK_KIB BUFFER_KIB BASE_KIB", peak apart
from the caller's buffer).
"""
import argparse
import datetime
import json
import os
import platform

MIB = 1024 * 1024
PEAK_LIMIT_MIB = 32


def load_bench(path):
    with open(path) as f:
        data = json.load(f)
    best = {}
    for b in data["benchmarks"]:
        if b.get("run_type") != "iteration" or b.get("error_occurred"):
            continue
        name = b["run_name"].replace("/manual_time", "")
        scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
        b["seconds"] = b["real_time"] * scale
        if name not in best or b["seconds"] < best[name]["seconds"]:
            best[name] = b
    errors = sorted({b["run_name"].replace("/manual_time", "") + ": " + b.get("error_message", "")
                     for b in data["benchmarks"] if b.get("error_occurred")})
    return data.get("context", {}), best, errors


def load_limits(path):
    cat, cp, dd = {}, {}, None
    with open(path) as f:
        for line in f:
            kind, name, size, secs = line.split()
            if kind == "cat":
                cat[name] = (int(size), float(secs))
            elif kind in ("cp", "cpsync"):
                cp[kind] = (int(size), float(secs))
            elif kind == "dd":
                dd = (int(name), int(size), float(secs))
    return cat, cp, dd


def load_peaks(path):
    peaks = {}
    with open(path) as f:
        for line in f:
            parts = line.split()
            if len(parts) == 6:
                name, _op, ok, peak, buf, _base = parts
                peaks[name] = (ok == "1", int(peak) / 1024.0, int(buf) / 1024.0)
    return peaks


def load_tools(path):
    """Lines "tool|peer NAME SECONDS OUTPUT_BYTES PEAK_KIB" of the tool measurements."""
    tools, peers = {}, {}
    if not path:
        return tools, peers
    with open(path) as f:
        for line in f:
            parts = line.split()
            if len(parts) == 5:
                kind, name, secs, size, kib = parts
                (tools if kind == "tool" else peers)[name] = (float(secs), int(size), int(kib))
    return tools, peers


def gbps(x):
    return "%.2f GB/s" % (x / 1e9)


def ms(s):
    return "%.1f ms" % (s * 1e3) if s >= 0.001 else "%.3f ms" % (s * 1e3)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bench", required=True)
    ap.add_argument("--limits", required=True)
    ap.add_argument("--peaks", required=True)
    ap.add_argument("--tools", default="")
    ap.add_argument("--load", default="")
    ap.add_argument("--out", required=True)
    a = ap.parse_args()

    context, best, errors = load_bench(a.bench)
    cat, cp, dd = load_limits(a.limits)
    peaks = load_peaks(a.peaks)
    tools, peers = load_tools(a.tools)

    rows = []
    verdicts = []

    def peak_of(name):
        p = peaks.get(name)
        if not p:
            return "-"
        ok, mib, buf = p
        text = "%.1f" % mib
        if buf > 0:
            text += " (+%.0f buffer)" % buf
        return text if ok else text + " (failed)"

    def row(name, work, throughput, limit, ratio, target, met, time=None):
        b = best.get(name)
        t = time if time is not None else (ms(b["seconds"]) if b else "failed")
        rows.append((name, t, work, throughput, limit, ratio, target, met, peak_of(name)))
        if met in ("yes", "no"):
            verdicts.append((name, target, met))

    def yes(cond):
        return "yes" if cond else "no"

    def cat_bps(rec):
        size, secs = cat[rec]
        return size / secs

    # Copying references.
    for name in ("Memcpy/parts", "Memcpy/continuous"):
        if name in best:
            m = best[name]
            row(name, "%.2f GB" % (m["bytes_per_second"] * m["seconds"] / 1e9), gbps(m["bytes_per_second"]),
                "-", "-", "limit for copying", "-")

    if "OpenFile/continuous" in best:
        row("OpenFile/continuous", "open + close", "-", "-", "-", "-", "-")

    # Chunk walks and index builds: time per chunk on the 1 GiB recording against the recording
    # with as many chunks and a tenth of the bytes.
    for walk in ("ChunkWalk", "FileChunkWalk", "GetSweepCount"):
        big, small = best.get(walk + "/continuous"), best.get(walk + "/sparse")
        if not big:
            continue
        if walk == "GetSweepCount":
            chunks_big = best.get("FileChunkWalk/continuous", {}).get("items", 0)
            chunks_small = best.get("FileChunkWalk/sparse", {}).get("items", 0)
        else:
            chunks_big, chunks_small = big.get("items", 0), (small or {}).get("items", 0)
        per_big = big["seconds"] / chunks_big * 1e6 if chunks_big else 0
        share = big["seconds"] / cat["continuous"][1]
        limit = "cat %s" % ms(cat["continuous"][1])
        if small and chunks_small:
            per_small = small["seconds"] / chunks_small * 1e6
            grows = per_big / per_small if per_small else 0
            bytes_ratio = cat["continuous"][0] / cat["sparse"][0]
            target = "per chunk: %.2f us on 1 GiB vs %.2f us on %.0fx fewer bytes" % (per_big, per_small, bytes_ratio)
            met = yes(grows < 1.5)
        else:
            target, met = "-", "-"
        if walk == "GetSweepCount":
            row(walk + "/continuous", "%d chunk headers" % chunks_big, "-", limit, "%.3f of cat's time" % share,
                "< 0.1 of cat's time", yes(share < 0.1))
            row(walk + "/continuous (per chunk)", "", "", "", "", target, met, time="-")
        else:
            row(walk + "/continuous", "%d chunks" % chunks_big, "%.0f k chunks/s" % (chunks_big / big["seconds"] / 1e3),
                limit, "%.3f of cat's time" % share, target, met)
        if small:
            row(walk + "/sparse", "%d chunks" % (small.get("items", 0) if walk != "GetSweepCount" else chunks_small),
                "-" if walk == "GetSweepCount" else "%.0f k chunks/s" % (small["items"] / small["seconds"] / 1e3),
                "cat %s" % ms(cat["sparse"][1]), "%.3f of cat's time" % (small["seconds"] / cat["sparse"][1]), "-", "-")

    for name in ("GetSweepCountIndexFile/continuous", "GetSweepCount/triggered", "GetSweepCountIndexFile/triggered"):
        b = best.get(name)
        if not b:
            continue
        rec = name.split("/")[1]
        row(name, "%d sweeps" % b.get("items", 0), "-", "cat %s" % ms(cat[rec][1]),
            "%.3f of cat's time" % (b["seconds"] / cat[rec][1]), "-", "-")

    # Raw data against cat of the whole recording.
    targets = {"GetRawData1s/continuous": 0.85, "FrameReader1s/continuous": 0.85,
               "FrameReader1sFourChannels/continuous": 0.5, "GetRawDataAll/continuous": 0.85,
               "GetRawDataOfChannel/continuous": 0.5, "GetRawDataOfChannelStartCount/continuous": None}
    for name, goal in targets.items():
        b = best.get(name)
        if not b:
            continue
        r = b["bytes_per_second"] / cat_bps("continuous")
        limit = "cat " + gbps(cat_bps("continuous"))
        if name == "GetRawData1s/continuous" and dd:
            limit += "; dd bs=%d: %s" % (dd[0], gbps(dd[1] / dd[2]))
        if name == "GetRawDataAll/continuous" and "Memcpy/continuous" in best:
            limit += "; memcpy " + gbps(best["Memcpy/continuous"]["bytes_per_second"])
        row(name, "%.2f GB of payload" % (b["bytes_per_second"] * b["seconds"] / 1e9), gbps(b["bytes_per_second"]),
            limit, "%.2f" % r,
            (">= %.2f of cat" % goal) if goal else "-", yes(r >= goal) if goal else "-")

    # The two reads measured against their true limits: the one-call read against a plain
    # positioned read of the same payloads (both into new buffers, page faults included), the
    # 1-s windows against dd reading the file in blocks of one window (its destination leaves
    # the caches as the window's does).
    fresh, pr = best.get("GetRawDataAllFresh/continuous"), best.get("PreadPayloadsFresh/continuous")
    if pr:
        row("PreadPayloadsFresh/continuous", "%.2f GB of payload" % (pr["bytes_per_second"] * pr["seconds"] / 1e9),
            gbps(pr["bytes_per_second"]), "-", "-", "limit of the one-call read", "-")
    if fresh and pr:
        r = fresh["bytes_per_second"] / pr["bytes_per_second"]
        row("GetRawDataAllFresh/continuous", "%.2f GB of payload" % (fresh["bytes_per_second"] * fresh["seconds"] / 1e9),
            gbps(fresh["bytes_per_second"]), "pread of the same payloads into a new buffer " + gbps(pr["bytes_per_second"]),
            "%.2f" % r, ">= 0.90 of the pread", yes(r >= 0.9))
    r1 = best.get("GetRawData1s/continuous")
    if r1 and dd:
        r = r1["bytes_per_second"] / (dd[1] / dd[2])
        row("GetRawData1s/continuous (against dd)", "%.2f GB of payload" % (r1["bytes_per_second"] * r1["seconds"] / 1e9),
            gbps(r1["bytes_per_second"]), "dd bs=%d: %s" % (dd[0], gbps(dd[1] / dd[2])), "%.2f" % r,
            ">= 0.90 of dd", yes(r >= 0.9), time=ms(r1["seconds"]))

    # Event walks.
    for name in ("SpikeWalk/spikes", "TriggerWalk/continuous", "TriggerWalk/triggered"):
        b = best.get(name)
        if not b:
            continue
        rec = name.split("/")[1]
        eps = b["items_per_second"]
        is_spikes = name.startswith("Spike")
        row(name, "%d events" % b.get("items", 0), "%.2f M events/s" % (eps / 1e6), "cat %s" % ms(cat[rec][1]),
            "%.2f of cat's time" % (b["seconds"] / cat[rec][1]),
            ">= 20 M events/s on one core" if is_spikes else "-", yes(eps >= 20e6) if is_spikes else "-")

    b = best.get("CopyMerge/parts")
    # The merge syncs its output before the rename, so its peer is cp synced to the disk; plain
    # cp is shown beside it.
    plain, synced = cp.get("cp"), cp.get("cpsync")
    if b and plain:
        peer = synced or plain
        r = b["bytes_per_second"] / (peer[0] / peer[1])
        mc = best.get("Memcpy/parts")
        row("CopyMerge/parts", "%.2f GB in" % (plain[0] / 1e9), gbps(b["bytes_per_second"]),
            "cp %s%s%s" % (gbps(plain[0] / plain[1]), ("; cp + sync %s" % gbps(synced[0] / synced[1])) if synced else "",
                           (", memcpy " + gbps(mc["bytes_per_second"])) if mc else ""),
            "%.2f of cp%s" % (r, " + sync" if synced else ""), ">= 0.5 of cp%s" % (" + sync" if synced else ""),
            yes(r >= 0.5))

    # The zeva tool, each command beside its peer of the same run (whole processes, wall time).
    def tool_row(name, work, throughput, limit, ratio, target, met, secs, kib):
        rows.append((name, ms(secs), work, throughput, limit, ratio, target, met, "%.1f" % (kib / 1024.0)))
        if met in ("yes", "no"):
            verdicts.append((name, target, met))

    # zeva syncs an output before it renames it into place; its peer is cat into a file synced
    # to the disk (the same guarantee), plain cat into a file is shown beside it.
    catc, catcs = peers.get("cat-continuous"), peers.get("cat-continuous-synced")
    for cmd, label in (("export-raw", "zeva export -f raw (whole stream)"), ("export-npy", "zeva export -f npy (whole stream)")):
        t, goal = tools.get(cmd), 1.25
        peer = catcs or catc
        if t and peer:
            r = t[0] / peer[0]
            tool_row(label,
                     "%.2f GB out" % (t[1] / 1e9), gbps(t[1] / t[0]),
                     "cat into a file %s%s" % (ms(catc[0]), ("; synced %s" % ms(catcs[0])) if catcs else ""),
                     "%.2f of %s's time%s" % (r, "synced cat" if catcs else "cat",
                                              (", %.2f of plain cat" % (t[0] / catc[0])) if catcs else ""),
                     "<= %.2f of %s's time" % (goal, "synced cat" if catcs else "cat"), yes(r <= goal), t[0], t[2])
    t, catp, catps = tools.get("export-raw-physical"), peers.get("cat-physical"), peers.get("cat-physical-synced")
    if t and catp:
        peer = catps or catp
        r = t[0] / peer[0]
        extra = (", %.2f of cat of the recording" % (t[0] / catc[0])) if catc else ""
        tool_row("zeva export -f raw --physical (whole stream)", "%.2f GB out (float64)" % (t[1] / 1e9),
                 gbps(t[1] / t[0]),
                 "cat of as many bytes %s%s" % (ms(catp[0]), ("; synced %s" % ms(catps[0])) if catps else ""),
                 "%.2f of %s's time%s" % (r, "synced cat" if catps else "cat", extra),
                 "<= 2 of %s's time" % ("synced cat" if catps else "cat"), yes(r <= 2), t[0], t[2])
    for cmd, label in (("export-csv", "zeva export -f csv (a tenth of the stream)"),
                       ("export-csv-physical", "zeva export -f csv --physical (a tenth)")):
        t = tools.get(cmd)
        if t:
            mbps = t[1] / t[0] / 1e6
            tool_row(label, "%.2f GB out" % (t[1] / 1e9), "%.0f MB/s" % mbps, "-", "-",
                     ">= 150 MB/s of output", yes(mbps >= 150), t[0], t[2])
    walk = peers.get("spike-walk")
    for cmd, label in (("events-table", "zeva events (table, 10 M spikes)"),
                       ("events-json", "zeva events --json (10 M spikes)")):
        t = tools.get(cmd)
        if t and walk:
            r = t[0] / walk[0]
            flat = t[2] < walk[2] + 32 * 1024
            tool_row(label, "%.2f GB out" % (t[1] / 1e9), "%.1f M events/s" % (10.0 / t[0]),
                     "spike walk %s, %.1f MiB" % (ms(walk[0]), walk[2] / 1024.0), "%.2f of the walk's time" % r,
                     "<= 4 of the walk's time, memory flat", yes(r <= 4 and flat), t[0], t[2])

    # Peak memory of every walk and read.
    worst = max((p[1] for p in peaks.values()), default=0)
    all_ok = all(p[0] for p in peaks.values())
    verdicts.append(("every walk and read", "peak resident memory apart from the caller's buffers < %d MiB"
                     % PEAK_LIMIT_MIB, yes(all_ok and worst < PEAK_LIMIT_MIB)))

    lines = []
    lines.append("# Benchmark results")
    lines.append("")
    lines.append("Made by `bench/run.sh` on %s: %s cores (%s), %s, load average %s while it ran." % (
        datetime.date.today().isoformat(), context.get("num_cpus", os.cpu_count()),
        platform.processor() or platform.machine(), platform.platform(), a.load or "unknown"))
    lines.append("Warm page cache (every recording is written to the disk, dropped from the cache and read in"
                 " once, as a recording read from the disk); every figure is the best of its repetitions (the benchmarks: 10 repetitions;"
                 " `cat`: best of 5, `cp`: best of 3). Times cover the library calls only; opening the file is"
                 " timed on its own. Peak memory: VmHWM of a child process that runs the operation once, less"
                 " the caller's buffer (shown in brackets, in MiB), including the process's own baseline.")
    lines.append("")
    lines.append("| Operation | Time | Work | Throughput | Limit (same run) | Ratio | Target | Met | Peak MiB |")
    lines.append("|---|---|---|---|---|---|---|---|---|")
    for r in rows:
        lines.append("| " + " | ".join(r) + " |")
    lines.append("")
    lines.append("## Targets")
    lines.append("")
    for name, target, met in verdicts:
        lines.append("- %s: %s: **%s**" % (name, target, "met" if met == "yes" else "not met"))
    notes = []
    try:
        load1, cores = float(a.load.split()[0]), int(context.get("num_cpus", os.cpu_count()))
    except (ValueError, IndexError, TypeError):
        load1, cores = 0.0, 1
    if load1 > cores / 2:
        notes.append("The machine was busy while this ran (load average %.0f on %d cores): the one-core walks and"
                     " reads share the memory bandwidth and caches with that load, so their absolute figures and the"
                     " per-chunk comparisons vary from run to run more than the ratios measured side by side." % (
                         load1, cores))
    r1, ra = best.get("GetRawData1s/continuous"), best.get("GetRawDataAll/continuous")
    if r1 and dd and r1["bytes_per_second"] / cat_bps("continuous") < 0.85:
        notes.append("GetRawData in 1-s windows reaches %.2f of cat and %.2f of `dd bs=%d` (reading with the size of"
                     " its own 3 MB destination): the kernel's copy into a destination larger than the L2 cache is"
                     " slower than into cat's 128 KiB buffer." % (
                         r1["bytes_per_second"] / cat_bps("continuous"), r1["bytes_per_second"] / (dd[1] / dd[2]), dd[0]))
    mc = best.get("Memcpy/continuous")
    if ra and mc:
        notes.append("GetRawData in one call stores %.2f GB into one buffer, which only main memory holds: one core"
                     " fills such a buffer at most at the speed of a plain memcpy of the same bytes (%s here, %.2f of"
                     " cat), and the call reaches %.2f of that memcpy." % (
                         ra["bytes_per_second"] * ra["seconds"] / 1e9, gbps(mc["bytes_per_second"]),
                         mc["bytes_per_second"] / cat_bps("continuous"), ra["bytes_per_second"] / mc["bytes_per_second"]))
    sw = best.get("SpikeWalk/spikes")
    if sw:
        spike_bytes = 10_000_000 * (22 + 2 * 75)
        notes.append("The spike walk copies each chunk's payload into the event (%.2f GB of records for 10 M spikes);"
                     " at cat's speed that copy alone takes %s, a ceiling of %.1f M events/s before any decoding." % (
                         spike_bytes / 1e9, ms(spike_bytes / cat_bps("spikes")),
                         10e6 / (spike_bytes / cat_bps("spikes")) / 1e6))
    if notes:
        lines.append("")
        lines.append("## Notes")
        lines.append("")
        for n in notes:
            lines.append("- " + n)
    if errors:
        lines.append("")
        lines.append("## Failed cases")
        lines.append("")
        for e in errors:
            lines.append("- " + e)
    lines.append("")
    lines.append("Recordings: continuous.zev (60 electrodes + 4 analog inputs at 25 kHz, 2500-frame chunks, trigger"
                 " and spike streams, %.2f GB), sparse.zev (as many chunks with 250 frames, %.2f GB), triggered.zev"
                 " (1,000 sweeps of 5000 frames, %.2f GB), spikes.zev (10,000,000 spikes with 75-sample waveforms,"
                 " %.2f GB), part1.zev and part2.zev (%.2f GB each, merged)." % (
                     cat["continuous"][0] / 1e9, cat["sparse"][0] / 1e9, cat["triggered"][0] / 1e9,
                     cat["spikes"][0] / 1e9, cat["part1"][0] / 1e9))
    with open(a.out, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
