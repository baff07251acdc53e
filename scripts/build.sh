#!/usr/bin/env bash
# Configures and builds the project into a build folder.
#   scripts/build.sh [BUILD_DIR] [extra cmake arguments...]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dir="${1:-$root/build}"
shift || true
bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPython3_EXECUTABLE=/usr/bin/python3 "$@" >/dev/null
# One compiler job per core, but no more than the memory holds (about 1.5 GiB a job).
jobs=$(nproc)
mem_kib=$(awk '/MemAvailable/ {print $2}' /proc/meminfo 2>/dev/null || echo 0)
by_mem=$(( mem_kib / 1572864 ))
[ "$by_mem" -ge 1 ] || by_mem=1
[ "$by_mem" -lt "$jobs" ] && jobs=$by_mem
cmake --build "$dir" -j "$jobs"
