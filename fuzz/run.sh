#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UBSan) into build-fuzz/,
# writes their seed corpora with the recording writer and runs every target for a bounded
# time, all at once. Fails when any target reports a finding.
#   fuzz/run.sh [SECONDS]     seconds per target (default 60)
# The corpora grow in build-fuzz/corpus/<target>/ from run to run; findings are written to
# build-fuzz/findings/ and each target's log to build-fuzz/logs/.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
secs="${1:-60}"
build="$root/build-fuzz"
targets=(fuzz_open fuzz_settings fuzz_layoutfile fuzz_index fuzz_merge)

mkdir -p "$build"
if ! CC=clang CXX=clang++ bash "$root/scripts/build.sh" "$build" -DZEVA_FUZZ=ON -DZEVA_BUILD_TESTS=OFF \
  -DZEVA_BUILD_TOOLS=OFF -DZEVA_BUILD_EXAMPLES=OFF -DZEVA_BUILD_PYTHON=OFF -DZEVA_BUILD_BENCH=OFF \
  >"$build/build.log" 2>&1; then
  tail -40 "$build/build.log"
  echo "fuzz: the build failed"
  exit 1
fi

rm -rf "$build/seeds" "$build/findings" "$build/logs"
mkdir -p "$build/findings" "$build/logs"
"$build/fuzz/make_seeds" "$build/seeds"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
declare -A pids
for t in "${targets[@]}"; do
  seeds="$build/seeds/${t#fuzz_}"
  corpus="$build/corpus/$t"
  mkdir -p "$corpus"
  cp "$seeds"/* "$corpus"/
  # A run of 10 s on one input is a hang; more than 2 GiB of memory, or one allocation of
  # more than 256 MiB, is an exhaustion: both are findings.
  "$build/fuzz/$t" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=256 \
    -max_len=65536 -print_final_stats=1 -artifact_prefix="$build/findings/$t-" "$corpus" \
    >"$build/logs/$t.log" 2>&1 &
  pids[$t]=$!
done

failed=0
for t in "${targets[@]}"; do
  rc=0
  wait "${pids[$t]}" || rc=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/logs/$t.log" | tail -1)
  if [ "$rc" -ne 0 ]; then
    failed=1
    echo "$t: FINDING (exit $rc) after ${runs:-?} runs; log: $build/logs/$t.log"
    grep -E 'ERROR|SUMMARY|runtime error|check failed|assertion failed' "$build/logs/$t.log" | head -5 || true
  else
    echo "$t: ${runs:-?} runs, no finding"
  fi
done
if ls "$build/findings"/* >/dev/null 2>&1; then
  failed=1
  echo "inputs of findings:"
  ls "$build/findings"
fi
exit "$failed"
