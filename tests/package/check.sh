#!/usr/bin/env bash
# Installs the library into a temporary prefix and builds a consumer against it twice:
# with find_package(zeva) and with add_subdirectory.
set -euo pipefail
src="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cmake -S "$src" -B "$work/lib" -DCMAKE_BUILD_TYPE=Debug -DZEVA_BUILD_TESTS=OFF -DZEVA_BUILD_TOOLS=OFF -DZEVA_BUILD_PYTHON=OFF \
  -DZEVA_BUILD_BENCH=OFF -DCMAKE_INSTALL_PREFIX="$work/prefix" --no-warn-unused-cli >/dev/null
cmake --build "$work/lib" -j "$(nproc)" >/dev/null
cmake --install "$work/lib" >/dev/null
test -f "$work/prefix/include/zeva/zeva.h"
test ! -e "$work/prefix/include/zeva/detail"
cmake -S "$src/tests/package/consumer" -B "$work/installed" -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/installed" >/dev/null
LD_LIBRARY_PATH="$work/prefix/lib:$work/prefix/lib64:${LD_LIBRARY_PATH:-}" "$work/installed/consumer"
cmake -S "$src/tests/package/consumer" -B "$work/sub" -DCMAKE_BUILD_TYPE=Debug -DZEVA_SOURCE_DIR="$src" >/dev/null
cmake --build "$work/sub" -j "$(nproc)" >/dev/null
"$work/sub/consumer"
echo "package: installed and subfolder consumers built and ran"
