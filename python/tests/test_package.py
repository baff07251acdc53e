"""The package itself: where it is imported from, its version, and what its import says when
the interpreter lacks what it needs."""

import importlib.metadata
import os
import shutil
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


def import_error(code, path=None):
    """The last line of what `import zeva` after `code` writes to stderr, `zeva` coming from
    the folder `path` if given; the import must fail."""
    env = dict(os.environ)
    if path is not None:  # -c puts the current folder first on sys.path
        env["PYTHONPATH"] = str(path)
    run = subprocess.run([sys.executable, "-c", code + "; import zeva"], capture_output=True,
                         text=True, env=env, cwd=path)
    assert run.returncode != 0
    last = run.stderr.strip().splitlines()[-1]
    assert last.startswith("ImportError: ")
    return last


# A module set to None in sys.modules fails to import, as a missing one does.
@pytest.mark.parametrize("blocked, words", [
    ("numpy", ["zeva needs numpy", sys.executable, "-m pip install numpy"]),
    ("zeva._zeva", ["extension does not load", f"built for Python {zeva._built_for}"]),
])
def test_import_names_what_is_missing(blocked, words):
    last = import_error(f"import sys; sys.modules[{blocked!r}] = None")
    for w in words:
        assert w in last
    assert "this is" not in last  # the interpreter is the one the package was built for


def test_import_in_another_interpreter_names_both(tmp_path):
    # The package as another interpreter version finds it: its extension does not load there.
    copy = tmp_path / "zeva"
    shutil.copytree(os.path.dirname(zeva.__file__), copy)
    (copy / "_version.py").write_text(f"__version__ = {zeva.__version__!r}\npython_version = '3.99'\n")
    last = import_error("import sys; sys.modules['zeva._zeva'] = None", tmp_path)
    running = "%d.%d" % sys.version_info[:2]
    assert f"built for Python 3.99, this is {running} ({sys.executable})" in last
