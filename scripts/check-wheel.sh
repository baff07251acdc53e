#!/usr/bin/env bash
# Builds the source distribution and, from it, the wheel (so that a file the build needs but
# the source distribution lacks is found), installs the wheel into a fresh virtual
# environment (which sees the system's numpy, Neo and dask) and runs the Python tests against
# the installed package, from outside the source tree.
#   scripts/check-wheel.sh [BUILD_DIR]
# BUILD_DIR (default build/) is a CMake build of the project with the tests; the Python tests
# get the environment that CTest gives them there (the fixture program that writes their
# recordings, the zeva tool, the version, ...), but the package from the virtual environment.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
python=/usr/bin/python3
bash "$root/scripts/setup.sh"
[ -f "$build/CMakeCache.txt" ] || bash "$root/scripts/build.sh" "$build"
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
cmake --build "$build" >/dev/null
test_env=()
while IFS= read -r line; do
  case "$line" in PYTHONPATH=* | ZEVA_PACKAGE_DIR=*) ;; *) test_env+=("$line") ;; esac
done < <(ctest --test-dir "$build" --show-only=json-v1 | "$python" -c '
import json, sys
tests = [t for t in json.load(sys.stdin)["tests"] if t["name"].startswith("python_")]
if not tests:
    sys.exit("check-wheel: the build has no Python tests")
for p in tests[0].get("properties", []):
    if p["name"] == "ENVIRONMENT":
        print("\n".join(p["value"]))
')
[ ${#test_env[@]} -gt 0 ] || { echo "check-wheel: no test environment from CTest" >&2; exit 1; }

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

cd "$work"
env -u PYTHONPATH "${test_env[@]}" ZEVA_PACKAGE_DIR="$package" \
  "$work/venv/bin/python" -m pytest -q -p no:cacheprovider "$root/python/tests"
