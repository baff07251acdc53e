#!/usr/bin/env bash
# Measures how fast the library reads recordings, next to the limits of this machine measured
# in the same run, and writes the table to bench/RESULTS.md.
#
#   bench/run.sh [BUILD_DIR]
#
# It builds the benchmark programs (in BUILD_DIR, default build/), makes the recordings with the recording
# writer in a temporary folder (ZEVA_BENCH_TMP, default $TMPDIR or /tmp; about 7 GB), warms
# the page cache (each recording is written to the disk and dropped from the cache, then read
# in once, as a recording read from the disk), measures `cat FILE > /dev/null` for each recording and `cp` of the two merge
# inputs, runs the Google Benchmark cases (bench/Benchmarks.cpp), measures the peak resident
# memory of each operation in a child process of its own, prints the table and removes the
# recordings.
#
# Recordings:
#   continuous.zev  60 electrodes + 4 analog inputs at 25 kHz, 2500-frame chunks, trigger and
#                   spike streams, 340 s: 1.09 GB in 13,600 chunks
#   sparse.zev      as many chunks (3400 blocks of 250 frames), a tenth of the bytes: shows
#                   whether the chunk walks cost per chunk or per byte
#   triggered.zev   1,000 sweeps of 5000 frames (two chunks each)
#   spikes.zev      10,000,000 spikes (1000 per 10-ms chunk, 75-sample waveforms)
#   part1.zev, part2.zev  two consecutive parts of one recording, 513 MiB each, merged
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
# Only the benchmark programs (and what they link) are built.
bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPython3_EXECUTABLE=/usr/bin/python3 >/dev/null
cmake --build "$build" --target zeva-bench zeva-bench-tool zeva zeva_python -j "$(nproc)" >/dev/null
bench="$build/bench/zeva-bench"
tool="$build/bench/zeva-bench-tool"
zeva="$build/tools/zeva/zeva"

base="${ZEVA_BENCH_TMP:-${TMPDIR:-/tmp}}"
need_kb=$((16 * 1024 * 1024))
avail_kb=$(df -Pk "$base" | awk 'NR == 2 { print $4 }')
if [ "$avail_kb" -lt "$need_kb" ]; then
  echo "bench/run.sh: $base has $((avail_kb / 1024)) MiB free; the recordings and exports need 16 GiB" >&2
  exit 1
fi
dir="$(mktemp -d "$base/zeva-bench.XXXXXX")"
trap 'rm -rf "$dir"' EXIT

echo "Making recordings in $dir ..."
"$tool" synth "$dir/continuous.zev" seconds=340
"$tool" synth "$dir/sparse.zev" seconds=34 frames-per-chunk=250
"$tool" synth "$dir/triggered.zev" sweeps=1000 sweep-frames=5000
"$tool" synth "$dir/spikes.zev" seconds=100 frames-per-chunk=250 spikes-per-chunk=1000 analog=0
"$tool" synth "$dir/part1.zev" seconds=168
"$tool" synth "$dir/part2.zev" seconds=168 start-offset-s=178
recordings="continuous sparse triggered spikes part1 part2"

now() { date +%s.%N; }
# Best of five: seconds of `cat FILE > /dev/null` on a warm page cache.
cat_time() {
  local best="" t0 t1
  cat "$1" >/dev/null
  for _ in 1 2 3 4 5; do
    t0=$(now); cat "$1" >/dev/null; t1=$(now)
    best=$(awk -v a="$t0" -v b="$t1" -v best="$best" 'BEGIN { t = b - a; print (best == "" || t < best) ? t : best }')
  done
  echo "$best"
}

echo "Measuring the limits ..."
limits="$dir/limits.txt"
: >"$limits"
for r in $recordings; do
  echo "cat $r $(stat -c %s "$dir/$r.zev") $(cat_time "$dir/$r.zev")" >>"$limits"
done
# Best of three: `cp` of both merge inputs into a fresh folder.
best=""
for _ in 1 2 3; do
  cat "$dir/part1.zev" "$dir/part2.zev" >/dev/null
  mkdir -p "$dir/cp"
  t0=$(now); cp "$dir/part1.zev" "$dir/part2.zev" "$dir/cp/"; t1=$(now)
  rm -rf "$dir/cp"
  best=$(awk -v a="$t0" -v b="$t1" -v best="$best" 'BEGIN { t = b - a; print (best == "" || t < best) ? t : best }')
done
echo "cp parts $(($(stat -c %s "$dir/part1.zev") + $(stat -c %s "$dir/part2.zev"))) $best" >>"$limits"
# The same copy synced to the disk before it counts as done, as a merge syncs its output
# before the rename: the limit of an output that survives a crash.
best=""
for _ in 1 2 3; do
  cat "$dir/part1.zev" "$dir/part2.zev" >/dev/null
  mkdir -p "$dir/cp"
  t0=$(now); cp "$dir/part1.zev" "$dir/part2.zev" "$dir/cp/"; sync "$dir/cp/part1.zev" "$dir/cp/part2.zev"; t1=$(now)
  rm -rf "$dir/cp"
  best=$(awk -v a="$t0" -v b="$t1" -v best="$best" 'BEGIN { t = b - a; print (best == "" || t < best) ? t : best }')
done
echo "cpsync parts $(($(stat -c %s "$dir/part1.zev") + $(stat -c %s "$dir/part2.zev"))) $best" >>"$limits"
# For reference: reading with the block size of one second of electrode data (25,000 frames
# of 60 values), the size of the caller's buffer in the 1-s windows of GetRawData.
best=""
for _ in 1 2 3; do
  t0=$(now); dd if="$dir/continuous.zev" of=/dev/null bs=3000000 status=none; t1=$(now)
  best=$(awk -v a="$t0" -v b="$t1" -v best="$best" 'BEGIN { t = b - a; print (best == "" || t < best) ? t : best }')
done
echo "dd 3000000 $(stat -c %s "$dir/continuous.zev") $best" >>"$limits"

echo "Running the benchmarks ..."
ZEVA_BENCH_DIR="$dir" ZEVA_BENCH_SWEEPS=1000 ZEVA_BENCH_SPIKES=10000000 \
  "$bench" --benchmark_repetitions=10 --benchmark_min_time=0.3 \
  --benchmark_out="$dir/bench.json" --benchmark_out_format=json >"$dir/bench.txt"

echo "Measuring peak memory ..."
peaks="$dir/peaks.txt"
: >"$peaks"
mkdir -p "$dir/peak-index"
peak() {  # NAME OP ARGS...: one child process per operation
  local name="$1"
  shift
  cat "$2" >/dev/null
  echo "$name $("$tool" peak "$@")" >>"$peaks"
}
peak OpenFile/continuous open "$dir/continuous.zev"
peak ChunkWalk/continuous chunk-walk "$dir/continuous.zev"
peak FileChunkWalk/continuous file-chunk-walk "$dir/continuous.zev"
peak ChunkWalk/sparse chunk-walk "$dir/sparse.zev"
peak FileChunkWalk/sparse file-chunk-walk "$dir/sparse.zev"
peak GetRawData1s/continuous raw-1s "$dir/continuous.zev"
peak FrameReader1s/continuous frames-1s "$dir/continuous.zev"
peak GetRawDataAll/continuous raw-all "$dir/continuous.zev"
peak GetRawDataOfChannel/continuous channel "$dir/continuous.zev"
peak GetRawDataOfChannelStartCount/continuous channel-start-count "$dir/continuous.zev"
peak GetSweepCount/continuous sweep-count "$dir/continuous.zev" "$dir/peak-index/"
peak GetSweepCountIndexFile/continuous sweep-count-file "$dir/continuous.zev" "$dir/peak-index/"
rm -f "$dir"/peak-index/*
peak GetSweepCount/sparse sweep-count "$dir/sparse.zev" "$dir/peak-index/"
rm -f "$dir"/peak-index/*
peak GetSweepCount/triggered sweep-count "$dir/triggered.zev" "$dir/peak-index/"
peak GetSweepCountIndexFile/triggered sweep-count-file "$dir/triggered.zev" "$dir/peak-index/"
peak SpikeWalk/spikes spikes "$dir/spikes.zev"
peak TriggerWalk/continuous triggers "$dir/continuous.zev"
peak TriggerWalk/triggered triggers "$dir/triggered.zev"
peak CopyMerge/parts merge "$dir/part1.zev" "$dir/part2.zev" "$dir/peak-merged.zev"
rm -f "$dir/peak-merged.zev"

echo "Measuring the zeva tool ..."
# Each command and its peer, best of five, interleaved, each writing a fresh file (the
# previous output is removed first, outside the timing). Lines: "tool NAME SECONDS
# OUTPUT_BYTES PEAK_KIB" and "peer NAME SECONDS BYTES".
tools="$dir/tools.txt"
: >"$tools"
mkdir -p "$dir/out"
best_of() {  # KIND NAME OUTPUT COMMAND...: best wall time of five runs, the output's size and the peak memory
  local kind="$1" name="$2" output="$3" best="" peak=0 t0 t1 kib
  shift 3
  for _ in 1 2 3 4 5; do
    rm -f "$output"
    t0=$(now)
    kib=$(/usr/bin/time -f %M -o "$dir/out/time.txt" "$@" 2>/dev/null && cat "$dir/out/time.txt")
    t1=$(now)
    [ "$kib" -gt "$peak" ] && peak=$kib
    best=$(awk -v a="$t0" -v b="$t1" -v best="$best" 'BEGIN { t = b - a; print (best == "" || t < best) ? t : best }')
  done
  echo "$kind $name $best $(stat -c %s "$output") $peak" >>"$tools"
}
cont="$dir/continuous.zev"
best_of peer cat-continuous "$dir/out/cat.bin" sh -c 'cat "$0" > "$1"' "$cont" "$dir/out/cat.bin"
# zeva syncs every output before it renames it into place: the peer that gives the same
# guarantee is cat into a file synced to the disk.
best_of peer cat-continuous-synced "$dir/out/cat.bin" sh -c 'cat "$0" > "$1" && sync "$1"' "$cont" "$dir/out/cat.bin"
best_of tool export-raw "$dir/out/all.raw" "$zeva" export "$cont" -s 0 -f raw -o "$dir/out/all.raw"
best_of tool export-npy "$dir/out/all.npy" "$zeva" export "$cont" -s 0 -f npy -o "$dir/out/all.npy"
rm -f "$dir/out/all.raw" "$dir/out/all.npy"
best_of tool export-raw-physical "$dir/out/all.f64" "$zeva" export "$cont" -s 0 -f raw --physical -o "$dir/out/all.f64"
# The peer of the physical export: cat of as many bytes as it writes.
best_of peer cat-physical "$dir/out/cat.f64" sh -c 'cat "$0" > "$1"' "$dir/out/all.f64" "$dir/out/cat.f64"
best_of peer cat-physical-synced "$dir/out/cat.f64" sh -c 'cat "$0" > "$1" && sync "$1"' "$dir/out/all.f64" "$dir/out/cat.f64"
rm -f "$dir/out/all.f64" "$dir/out/cat.f64" "$dir/out/cat.bin"
# CSV of one tenth of the stream (34 s): integers and physical values.
best_of tool export-csv "$dir/out/tenth.csv" "$zeva" export "$cont" -s 0 --to 34 -f csv -o "$dir/out/tenth.csv"
best_of tool export-csv-physical "$dir/out/tenth.csv" "$zeva" export "$cont" -s 0 --to 34 --physical -f csv -o "$dir/out/tenth.csv"
rm -f "$dir/out/tenth.csv"
# The spike walk itself, timed the same way (open, walk, close in a process of its own).
best_of peer spike-walk "$dir/out/walk.txt" sh -c '"$0" peak spikes "$1" > "$2"' "$tool" "$dir/spikes.zev" "$dir/out/walk.txt"
best_of tool events-table "$dir/out/events.txt" sh -c '"$0" events "$1" -s spks0001 > "$2"' "$zeva" "$dir/spikes.zev" "$dir/out/events.txt"
best_of tool events-json "$dir/out/events.json" sh -c '"$0" events "$1" -s spks0001 --json > "$2"' "$zeva" "$dir/spikes.zev" "$dir/out/events.json"
rm -rf "$dir/out"

python3 "$root/bench/report.py" --bench "$dir/bench.json" --limits "$limits" --peaks "$peaks" --tools "$tools" \
  --load "$(cut -d' ' -f1-3 /proc/loadavg)" --out "$root/bench/RESULTS.md"

echo "Measuring Python, Neo and dask ..."
PYTHONPATH="$build/python" /usr/bin/python3 "$root/bench/python_bench.py" "$dir" "$dir/python.md"
{ echo; cat "$dir/python.md"; } >>"$root/bench/RESULTS.md"
cat "$root/bench/RESULTS.md"
