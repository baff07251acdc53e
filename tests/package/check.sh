#!/usr/bin/env bash
# What an installation gives a user, tried from outside the project:
#   check.sh SOURCE_DIR BUILD_DIR VERSION [--tools] [--python=INTERPRETER]
# installs the build into a temporary prefix and moves the prefix elsewhere, then runs the
# installed zeva (which must find the installed library), a find_package consumer, a
# pkg-config consumer and the installed Python module; installs into the prefixes that an
# interpreter searches (its user site folder, a virtual environment) and imports the module
# there without PYTHONPATH; and builds the consumer with the library as a subfolder.
set -euo pipefail
src="$1" build="$2" version="$3"
shift 3
tools=0 python=""
for arg in "$@"; do
  case "$arg" in
    --tools) tools=1 ;;
    --python=*) python="${arg#--python=}" ;;
    *) echo "check.sh: unknown argument $arg" >&2; exit 2 ;;
  esac
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
unset LD_LIBRARY_PATH PYTHONPATH PKG_CONFIG_PATH
fail() { echo "package: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$work/stage" >"$work/install.log"
mv "$work/stage" "$work/prefix"
prefix="$work/prefix"
test -f "$prefix/include/zeva/zeva.h" || fail "zeva.h is not installed"
test ! -e "$prefix/include/zeva/detail" || fail "the internal headers are installed"

# Consumers print the result of OpenFile and the stream count: "0 4" for the recording that
# zeva synth writes (electrodes, analog inputs, trigger, spikes), "1 0" for a missing file.
recording="$work/missing.zev" expect="1 0"
if [ "$tools" = 1 ]; then
  [ "$("$prefix/bin/zeva" --version)" = "zeva $version" ] || fail "zeva --version is not zeva $version"
  ldd "$prefix/bin/zeva" >"$work/ldd.txt"  # into a file for grep -q, as below
  grep -q "libzevastream.* => $prefix/\(bin/../\)\?lib/" "$work/ldd.txt" ||
    fail "the installed zeva does not load the installed library: $(grep zevastream "$work/ldd.txt")"
  recording="$work/synth.zev" expect="0 4"
  "$prefix/bin/zeva" synth "$recording" --duration 1
  # Into a file first: grep -q ends at the first match, and zeva writing on into the closed
  # pipe would fail the pipeline.
  "$prefix/bin/zeva" info "$recording" >"$work/info.txt"
  grep -q elec0001 "$work/info.txt" || fail "zeva info does not list elec0001"
fi

cmake -S "$src/tests/package/consumer" -B "$work/installed" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/installed" >/dev/null
[ "$("$work/installed/consumer" "$recording")" = "$expect" ] || fail "the find_package consumer does not read $recording"

export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
[ "$(pkg-config --modversion zeva)" = "$version" ] || fail "pkg-config gives version $(pkg-config --modversion zeva)"
# shellcheck disable=SC2046 # pkg-config's flags are separate words
c++ -std=c++17 -o "$work/pc-consumer" "$src/tests/package/consumer/main.cpp" \
  $(pkg-config --cflags --libs zeva) -Wl,-rpath,"$(pkg-config --variable=libdir zeva)"
[ "$("$work/pc-consumer" "$recording")" = "$expect" ] || fail "the pkg-config consumer does not read $recording"
unset PKG_CONFIG_PATH

if [ -n "$python" ]; then
  pyver="$("$python" -c 'import sys; print("%d.%d" % sys.version_info[:2])')"
  # Imports zeva from where the installation put it and reads the recording with it.
  try_python() {  # INTERPRETER EXPECTED_FOLDER [VAR=VALUE...]
    local interpreter="$1" folder="$2"
    shift 2
    (cd "$work" && env "$@" "$interpreter" - "$folder" "$version" "$recording" <<'PY') || fail "the Python module installed in $folder does not work"
import os, sys
folder, version, recording = sys.argv[1:]
import zeva
assert os.path.dirname(zeva.__file__) == os.path.join(folder, "zeva"), zeva.__file__
assert zeva.__version__ == version, zeva.__version__
if os.path.exists(recording):
    with zeva.open(recording) as rec:
        assert [s.buffer_id for s in rec.streams][:1] == ["elec0001"], rec.streams
else:
    try:
        zeva.open(recording)
        raise AssertionError("a missing file opened")
    except zeva.FormatError:
        pass
PY
  }
  # Below any prefix: the folder that PYTHONPATH names.
  site="$prefix/lib/python$pyver/site-packages"
  grep -q "PYTHONPATH=$work/stage/lib/python$pyver/site-packages" "$work/install.log" ||
    fail "the installation does not say which folder PYTHONPATH names: $(cat "$work/install.log")"
  try_python "$python" "$site" PYTHONPATH="$site"

  # The user's site folder (~/.local), which the interpreter searches.
  home="$work/home"
  user_site="$(HOME="$home" "$python" -c 'import site; print(site.getusersitepackages())')"
  case "$user_site" in "$home"/*) ;; *) fail "the user site folder $user_site is not below HOME" ;; esac
  HOME="$home" cmake --install "$build" --prefix "$home/.local" >"$work/install.log"
  grep -q "where $python finds it" "$work/install.log" || fail "no site folder chosen below ~/.local: $(cat "$work/install.log")"
  try_python "$python" "$user_site" HOME="$home"

  # A virtual environment as the prefix: its own interpreter finds the package.
  "$python" -m venv --without-pip --system-site-packages "$work/venv"
  cmake --install "$build" --prefix "$work/venv" >"$work/install.log"
  try_python "$work/venv/bin/python" "$work/venv/lib/python$pyver/site-packages"
fi

cmake -S "$src/tests/package/consumer" -B "$work/sub" -DCMAKE_BUILD_TYPE=Debug -DZEVA_SOURCE_DIR="$src" >/dev/null
cmake --build "$work/sub" -j "$(nproc)" >/dev/null
[ "$("$work/sub/consumer" "$recording")" = "$expect" ] || fail "the subfolder consumer does not read $recording"
echo "package: the installed tool, the find_package, pkg-config and subfolder consumers and the Python module work"
