#!/usr/bin/env bash
# Builds the source distribution and, from it, the wheel (so that a file the build needs but
# the source distribution lacks is found), installs the wheel into a fresh virtual
# environment (which sees the system's numpy, Neo and dask) and runs the Python tests against
# the installed package, from outside the source tree.
#   scripts/check-wheel.sh [BUILD_DIR]
# BUILD_DIR (default build/) is a CMake build of the project with the tests: the tests'
# recordings are written by its fixture program, which this script builds there if needed.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
python=/usr/bin/python3
bash "$root/scripts/setup.sh"
[ -f "$build/CMakeCache.txt" ] || bash "$root/scripts/build.sh" "$build"
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
cmake --build "$build" --target zeva_pyfixture >/dev/null
fixture="$(find "$build/python" -maxdepth 1 -name 'zeva_pyfixture*' -type f | head -n 1)"
[ -n "$fixture" ] || { echo "check-wheel: $build has no zeva_pyfixture" >&2; exit 1; }
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
(cd "$root" && "$python" -m build --no-isolation --outdir "$work/dist" >"$work/build.log") ||
  { cat "$work/build.log" >&2; exit 1; }
wheel="$(ls "$work"/dist/zeva-*.whl)"
echo "check-wheel: built $(basename "$wheel")"

"$python" -m venv --system-site-packages "$work/venv"
# No index: every dependency, extras included, must be satisfied by what is installed.
"$work/venv/bin/python" -m pip install -q --no-index "$wheel[neo,dask]"
package="$(cd "$work" && "$work/venv/bin/python" -c 'import os, zeva; print(os.path.dirname(zeva.__file__))')"
case "$package" in
  "$work/venv/"*) ;;
  *) echo "check-wheel: zeva is imported from $package, not from the virtual environment" >&2; exit 1 ;;
esac

demo="$build/demo/demo.zev"
cd "$work"
env -u PYTHONPATH ZEVA_FIXTURE="$fixture" ZEVA_PACKAGE_DIR="$package" ZEVA_VERSION="$version" \
  ZEVA_DEMO="$demo" PYTHONDONTWRITEBYTECODE=1 \
  "$work/venv/bin/python" -m pytest -q -p no:cacheprovider "$root/python/tests"
