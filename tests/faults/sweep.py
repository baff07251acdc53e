"""Runs the zeva tool and the Python module on small recordings while the system fails one
call at a time (the interposed library inject.cpp), and checks how every run ends.

Each run either succeeds with the output of the run without faults, byte for byte, or exits
with an error code and a message, leaving the old output as it was and no temporary file. A
run without faults afterwards gives the result without faults again: nothing stale was kept.

    sweep.py --zeva ZEVA --inject LIBRARY --python PYTHON --python-path DIR --work DIR
"""

import argparse
import concurrent.futures
import errno
import os
import resource
import shutil
import subprocess
import sys

FUNCTIONS = ["pread", "fread", "fseeko", "fwrite", "fflush", "fclose", "rename", "fsync", "malloc"]
OLD = b"old output\n"

# The Python operations, with faults only while the operation runs.
PY_DRIVER = r"""
import ctypes, hashlib, sys
import numpy, zeva
faults = ctypes.CDLL(None)
op, out = sys.argv[1], sys.argv[2]
faults.zeva_fault_arm()
if op == "read":
    a = zeva.open(sys.argv[3]).stream(0).read()
else:
    zeva.merge(out, sys.argv[3:])
faults.zeva_fault_disarm()
if op == "read":
    with open(out, "wb") as f:
        f.write(repr(a.shape).encode() + b" " + hashlib.sha256(a.tobytes()).hexdigest().encode())
"""


def samples(count, k):
    """At most k call numbers from 1 to count, spread evenly, the first and last included."""
    if count <= k:
        return list(range(1, count + 1))
    return sorted({1 + round(i * (count - 1) / (k - 1)) for i in range(k)})


class Scenario:
    """One command on fixed inputs. `output` is a file in the scenario's folder, or None when
    the result is what the command prints. `index` names a folder whose index file the
    command may write; `keep_index` starts every run with the index of the run without
    faults instead of an empty folder."""

    def __init__(self, name, argv, output=None, index=False, keep_index=False, python=False):
        self.name, self.argv, self.output = name, argv, output
        self.index, self.keep_index, self.python = index, keep_index, python


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--zeva", required=True)
    ap.add_argument("--inject", required=True)
    ap.add_argument("--python", required=True)
    ap.add_argument("--python-path", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--samples", type=int, default=12)
    args = ap.parse_args()

    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    inputs = os.path.join(work, "in")
    os.makedirs(inputs)
    small = ["--electrodes", "8", "--analog", "2", "--chunk-frames", "250"]
    for name, extra in [("a.zev", ["--duration", "200ms"]), ("b.zev", ["--duration", "200ms"]),
                        ("t.zev", ["--triggered", "--duration", "400ms"])]:
        subprocess.run([args.zeva, "synth", *small, *extra, os.path.join(inputs, name)], check=True,
                       stdout=subprocess.DEVNULL)
    a, b, t = (os.path.join(inputs, n) for n in ("a.zev", "b.zev", "t.zev"))

    scenarios = [
        Scenario("export-csv", ["export", a, "-s", "0", "-f", "csv", "-o", "{out}"], output="out.csv"),
        Scenario("export-npy", ["export", a, "-s", "0", "-f", "npy", "-o", "{out}"], output="out.npy"),
        Scenario("events", ["events", a, "-s", "trig0001", "--json"]),
        Scenario("sweeps-build", ["sweeps", t, "--index-dir", "{index}", "--json"], index=True),
        Scenario("sweeps-read", ["sweeps", t, "--index-dir", "{index}", "--json"], index=True, keep_index=True),
        Scenario("merge", ["merge", "-o", "{out}", a, b], output="merged.zev"),
        Scenario("python-read", ["read", "{out}", a], output="read.txt", python=True),
        Scenario("python-merge", ["merge", "{out}", a, b], output="merged.zev", python=True),
    ]

    env = dict(os.environ, PYTHONPATH=args.python_path, PYTHONDONTWRITEBYTECODE="1")

    def run(sc, folder, fault=None, log=None, fault_errno=None, size_limit=None):
        out = os.path.join(folder, "out", sc.output) if sc.output else ""
        index = os.path.join(folder, "index")
        argv = [x.replace("{out}", out).replace("{index}", index) for x in sc.argv]
        cmd = [args.python, "-c", PY_DRIVER, *argv] if sc.python else [args.zeva, *argv]
        e = dict(env)
        if fault or log:
            e["LD_PRELOAD"] = args.inject
            e["ZEVA_FAULT_ARMED"] = "0" if sc.python else "main"
            if sc.python:  # the calls of the library and the module, not the interpreter's
                e["ZEVA_FAULT_ONLY"] = "libzevastream,_zeva."
            if fault:
                e["ZEVA_FAULT"] = fault
            if log:
                e["ZEVA_FAULT_LOG"] = log
            if fault_errno:
                e["ZEVA_FAULT_ERRNO"] = str(fault_errno)

        def limit():
            if size_limit is not None:
                resource.setrlimit(resource.RLIMIT_FSIZE, (size_limit, size_limit))

        p = subprocess.run(cmd, env=e, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120,
                           preexec_fn=limit if size_limit is not None else None)
        result = open(out, "rb").read() if sc.output and os.path.exists(out) else p.stdout
        return p, result

    def listing(folder):
        return sorted(os.listdir(folder)) if os.path.isdir(folder) else []

    def reset(sc, folder, good_index):
        out = os.path.join(folder, "out")
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(out)
        if sc.output:
            with open(os.path.join(out, sc.output), "wb") as f:
                f.write(OLD)
        index = os.path.join(folder, "index")
        shutil.rmtree(index, ignore_errors=True)
        os.makedirs(index)
        if sc.keep_index:
            for name, data in good_index.items():
                with open(os.path.join(index, name), "wb") as f:
                    f.write(data)

    def sweep(sc):
        folder = os.path.join(work, sc.name)
        problems = []
        reset(sc, folder, {})
        log = os.path.join(folder, "calls.log")
        p, expected = run(sc, folder, log=log)
        if p.returncode != 0:
            return sc.name, 0, [f"fails without faults: {p.stderr.decode(errors='replace')}"], {}
        good_index = {n: open(os.path.join(folder, "index", n), "rb").read() for n in listing(os.path.join(folder, "index"))}
        if sc.keep_index:  # the calls of a run that finds the index file
            reset(sc, folder, good_index)
            p, again = run(sc, folder, log=log)
            if p.returncode != 0 or again != expected:
                return sc.name, 0, ["a run that reads the index file gives another result"], {}
        out_names = listing(os.path.join(folder, "out"))
        calls = {}
        for line in open(log):
            name, count = line.split()
            calls[name] = int(count)
        runs = 0
        for fn in FUNCTIONS:
            for n in samples(calls.get(fn, 0), args.samples):
                fault = f"{fn}:{n}"
                reset(sc, folder, good_index)
                p, got = run(sc, folder, fault=fault)
                runs += 1
                where = f"{sc.name} with {fault}"
                message = p.stderr.decode(errors="replace").strip()
                if p.returncode == 0:
                    if got != expected:
                        problems.append(f"{where}: success with another result")
                else:
                    if p.returncode < 0:
                        problems.append(f"{where}: killed by signal {-p.returncode}: {message[-300:]}")
                    elif not message:
                        problems.append(f"{where}: exit {p.returncode} without a message")
                    if sc.output and got != OLD:
                        problems.append(f"{where}: the old output was not kept")
                if listing(os.path.join(folder, "out")) != out_names:
                    problems.append(f"{where}: left {listing(os.path.join(folder, 'out'))}")
                stray = [n for n in listing(os.path.join(folder, "index")) if n not in good_index]
                if stray:
                    problems.append(f"{where}: left {stray} in the index folder")
                # Whatever the run kept must not change the result of a run without faults.
                if sc.index or not sc.python:
                    p, got = run(sc, folder)
                    if p.returncode != 0 or got != expected:
                        problems.append(f"{where}: a later run without faults gives another result")
        # A signal that interrupts a read makes the read be made again: the same result.
        for fn in ("pread", "fread"):
            for n in samples(calls.get(fn, 0), 4):
                reset(sc, folder, good_index)
                p, got = run(sc, folder, fault=f"{fn}:{n}", fault_errno=errno.EINTR)
                runs += 1
                if p.returncode != 0 or got != expected:
                    problems.append(f"{sc.name} with {fn}:{n} interrupted: exit {p.returncode}, "
                                    f"{'the same' if got == expected else 'another'} result")
        # A file-size limit below the output's size: an error, not a silent end of the program.
        if sc.output and not sc.python and len(expected) > 2 * len(OLD):
            reset(sc, folder, good_index)
            p, got = run(sc, folder, size_limit=len(expected) // 2)
            runs += 1
            if p.returncode <= 0 or not p.stderr.strip() or got != OLD or listing(os.path.join(folder, "out")) != out_names:
                problems.append(f"{sc.name} under a file-size limit: exit {p.returncode}, "
                                f"{listing(os.path.join(folder, 'out'))}")
        return sc.name, runs, problems, calls

    workers = max(1, min(len(scenarios), os.cpu_count() or 1))
    failed = False
    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        for name, runs, problems, calls in pool.map(sweep, scenarios):
            counted = ", ".join(f"{fn} {calls.get(fn, 0)}" for fn in FUNCTIONS)
            print(f"{name}: {runs} runs with a fault ({counted}), {len(problems)} problems")
            for line in problems:
                print("  " + line)
            failed = failed or bool(problems)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
