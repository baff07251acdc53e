#!/usr/bin/env bash
# Cross-builds the library, the zeva tool and the C++ tests for 64-bit Windows with MinGW-w64
# and runs the tests under Wine (no Python module, benchmarks or examples).
#   scripts/windows.sh [BUILD_DIR]      default: build-windows/
# GoogleTest is built for Windows once from Debian's sources into BUILD_DIR/deps; the Wine
# prefix lives in BUILD_DIR/wine.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dir="${1:-$root/build-windows}"
mkdir -p "$dir"
dir="$(cd "$dir" && pwd)"
ZEVA_SETUP_WINDOWS=1 bash "$root/scripts/setup.sh"

jobs=$(nproc)
[ "$jobs" -le 6 ] || jobs=6
triple=x86_64-w64-mingw32
toolchain="$root/cmake/mingw-w64.cmake"
deps="$dir/deps"
export ZEVA_WINDOWS_DEPS="$deps"

# Wine: a prefix of its own, quiet, without the .NET and HTML engines it would offer to
# install, and a search path with the compiler's runtime DLLs and the library.
export WINEPREFIX="$dir/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
winpath() { printf 'Z:%s' "$1" | tr / '\\'; }
runtime="$(dirname "$("$triple-g++-posix" -print-libgcc-file-name)")"
export WINEPATH="$(winpath "$runtime");$(winpath "/usr/$triple/lib");$(winpath "$dir")"
[ -d "$WINEPREFIX" ] || wineboot -i >/dev/null 2>&1

if [ ! -f "$deps/lib/cmake/GTest/GTestConfig.cmake" ]; then
  cmake -S /usr/src/googletest -B "$dir/googletest" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$deps" -DBUILD_GMOCK=OFF >/dev/null
  cmake --build "$dir/googletest" -j "$jobs" >/dev/null
  cmake --install "$dir/googletest" >/dev/null
fi
# The header-only packages of the tool (command line, JSON) serve the cross build as they are.
for pkg in CLI11:CLI nlohmann_json:nlohmann; do
  name="${pkg%%:*}" headers="${pkg##*:}"
  mkdir -p "$deps/share/cmake" "$deps/include"
  [ -e "$deps/share/cmake/$name" ] || cp -r "/usr/share/cmake/$name" "$deps/share/cmake/$name"
  [ -e "$deps/include/$headers" ] || cp -r "/usr/include/$headers" "$deps/include/$headers"
done

cmake -S "$root" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZEVA_BUILD_TESTS=ON -DZEVA_BUILD_TOOLS=ON -DZEVA_BUILD_PYTHON=OFF -DZEVA_BUILD_EXAMPLES=OFF \
  -DZEVA_BUILD_BENCH=OFF -DZEVA_BUILD_MATLAB=OFF >/dev/null
cmake --build "$dir" -j "$jobs"

# One Wine server and its services for the whole run, started here: had a test started them,
# they would hold that test's output open (and CTest would wait for it) to the end.
wineserver -p >/dev/null 2>&1 </dev/null
wine cmd /c exit >/dev/null 2>&1 </dev/null || true
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
ctest --test-dir "$dir" --output-on-failure -j "$jobs"
