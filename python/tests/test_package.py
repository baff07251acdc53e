"""The package itself: where it is imported from, its version, and what its import says when
the interpreter lacks what it needs."""

import importlib.metadata
import os
import subprocess
import sys

import pytest

import zeva


def test_imported_from_the_package_under_test():
    # CTest names the build tree's package, the wheel check the virtual environment's.
    folder = os.environ.get("ZEVA_PACKAGE_DIR")
    if not folder:
        pytest.skip("ZEVA_PACKAGE_DIR names no package folder")
    assert os.path.realpath(os.path.dirname(zeva.__file__)) == os.path.realpath(folder)


def test_version_is_the_projects():
    expected = os.environ.get("ZEVA_VERSION")
    if not expected:
        pytest.skip("ZEVA_VERSION gives no project version")
    assert zeva.__version__ == expected
    # An installed package's metadata says the same.
    try:
        dist = importlib.metadata.distribution("zeva")
    except importlib.metadata.PackageNotFoundError:
        return
    if os.path.realpath(dist.locate_file("zeva/__init__.py")) == os.path.realpath(zeva.__file__):
        assert dist.version == expected


@pytest.mark.parametrize("blocked, words", [
    ("numpy", ["zeva needs numpy", sys.executable, "-m pip install numpy"]),
    ("zeva._zeva", ["extension does not load", f"built for Python {zeva._built_for}"]),
])
def test_import_names_what_is_missing(blocked, words):
    # A module set to None in sys.modules fails to import, as a missing one does.
    code = f"import sys; sys.modules[{blocked!r}] = None; import zeva"
    run = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True)
    assert run.returncode != 0
    last = run.stderr.strip().splitlines()[-1]
    assert last.startswith("ImportError: ")
    for w in words:
        assert w in last
