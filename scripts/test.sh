#!/usr/bin/env bash
# Builds and runs every test.
#   scripts/test.sh              the ordinary build (build/)
#   scripts/test.sh --sanitize   the same tests built with AddressSanitizer and UBSan (build-asan/)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [ "${1:-}" = "--sanitize" ]; then
  bash "$root/scripts/build.sh" "$root/build-asan" -DZEVA_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:halt_on_error=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  ctest --test-dir "$root/build-asan" --output-on-failure -j "$(nproc)"
else
  bash "$root/scripts/build.sh" "$root/build"
  ctest --test-dir "$root/build" --output-on-failure -j "$(nproc)"
fi
