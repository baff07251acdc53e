#!/usr/bin/env bash
# Compares the benchmarks of two builds of the library on this machine, in one run: the two
# builds' benchmark programs take turns (which one goes first alternates from round to
# round), so that the load other processes put on the machine falls on both alike.
#
#   bench/compare.sh BEFORE_BUILD AFTER_BUILD [FILTER] [ROUNDS]
#
# Each build folder must hold bench/zeva-bench (build it with
# `cmake --build DIR --target zeva-bench zeva-bench-tool`). FILTER is a Google Benchmark
# filter (default: the raw-data readers), ROUNDS the number of turns (default 8, each of
# three repetitions). The recording is continuous.zev of bench/run.sh (1.09 GB, made in
# ZEVA_BENCH_TMP, default $TMPDIR or /tmp, and removed afterwards). Prints a table of the best
# and the median time of each case for both builds.
set -euo pipefail
before="$1" after="$2" filter="${3:-GetRawData}" rounds="${4:-8}"
for b in "$before" "$after"; do
  [ -x "$b/bench/zeva-bench" ] || { echo "bench/compare.sh: no $b/bench/zeva-bench" >&2; exit 2; }
done
dir="$(mktemp -d "${ZEVA_BENCH_TMP:-${TMPDIR:-/tmp}}/zeva-compare.XXXXXX")"
trap 'rm -rf "$dir"' EXIT
"$after/bench/zeva-bench-tool" synth "$dir/continuous.zev" seconds=340 >/dev/null
cat "$dir/continuous.zev" >/dev/null
for r in $(seq 1 "$rounds"); do
  if [ $((r % 2)) = 1 ]; then order="before after"; else order="after before"; fi
  for which in $order; do
    if [ "$which" = before ]; then b="$before"; else b="$after"; fi
    ZEVA_BENCH_DIR="$dir" "$b/bench/zeva-bench" --benchmark_filter="$filter" --benchmark_repetitions=3 \
      --benchmark_min_time=0.3 --benchmark_out="$dir/$which.$r.json" --benchmark_out_format=json \
      >/dev/null 2>"$dir/$which.$r.err" || { cat "$dir/$which.$r.err" >&2; exit 1; }
  done
done
python3 - "$dir" <<'PY'
import collections, glob, json, os, statistics, sys
times = collections.defaultdict(list)
for path in glob.glob(os.path.join(sys.argv[1], "*.json")):
    which = os.path.basename(path).split(".")[0]
    for b in json.load(open(path))["benchmarks"]:
        if b.get("run_type") == "iteration" and not b.get("error_occurred"):
            scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
            times[(b["run_name"].replace("/manual_time", ""), which)].append(b["real_time"] * scale)
print("| Case | before: best | before: median | after: best | after: median | after / before (best) |")
print("|---|---|---|---|---|---|")
for name in sorted({k[0] for k in times}):
    b, a = times.get((name, "before"), []), times.get((name, "after"), [])
    cell = lambda v, f: ("%.1f ms" % f(v)) if v else "-"
    ratio = ("%.3f" % (min(a) / min(b))) if a and b else "-"
    print("| %s | %s | %s | %s | %s | %s |" % (name, cell(b, min), cell(b, statistics.median), cell(a, min),
                                               cell(a, statistics.median), ratio))
PY
