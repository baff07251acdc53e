"""Builds the Python package zeva. Its extension zeva._zeva comes from the project's CMake
build (python/CMakeLists.txt links the library's objects into it, so the package needs no
library beside it); the pure Python modules come from python/zeva, and the version from the
CMake project version, which the build also writes into zeva/_version.py."""

import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent


def project_version():
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    match = re.search(r"project\(\s*zeva\s+VERSION\s+([0-9]+(?:\.[0-9]+)*)", text)
    if not match:
        raise RuntimeError("CMakeLists.txt gives no project(zeva VERSION ...)")
    return match.group(1)


class CMakeBuild(build_ext):
    """Configures the project with the Python module alone (no tests, tools, examples,
    benchmarks or MATLAB interface) for the interpreter that runs the build, builds it, and puts the extension
    and _version.py into the package."""

    def build_extension(self, ext):
        cmake = shutil.which(os.environ.get("CMAKE", "cmake"))
        if cmake is None:
            raise RuntimeError("building zeva needs CMake 3.16 or later on the PATH")
        config = "Debug" if self.debug else "Release"
        build = Path(self.build_temp).resolve() / "cmake"
        configure = [
            cmake, "-S", str(ROOT), "-B", str(build), f"-DCMAKE_BUILD_TYPE={config}",
            f"-DPython3_EXECUTABLE={sys.executable}", "-DZEVA_BUILD_PYTHON=ON",
            "-DZEVA_BUILD_TESTS=OFF", "-DZEVA_BUILD_TOOLS=OFF", "-DZEVA_BUILD_EXAMPLES=OFF",
            "-DZEVA_BUILD_BENCH=OFF", "-DZEVA_BUILD_MATLAB=OFF",
        ]
        try:
            import pybind11
            configure.append(f"-Dpybind11_DIR={pybind11.get_cmake_dir()}")
        except ImportError:
            pass  # CMake looks for pybind11 itself
        subprocess.run(configure, check=True)
        jobs = [] if "CMAKE_BUILD_PARALLEL_LEVEL" in os.environ else ["-j", str(os.cpu_count() or 1)]
        subprocess.run([cmake, "--build", str(build), "--config", config, "--target", "zeva_python"]
                       + jobs, check=True)

        package = build / "python" / "zeva"
        built = [p for p in package.iterdir() if p.name.startswith("_zeva.")]
        if len(built) != 1:
            raise RuntimeError(f"the CMake build left {len(built)} extensions in {package}")
        version = {}
        exec((package / "_version.py").read_text(encoding="utf-8"), version)
        if version["__version__"] != self.distribution.get_version():
            raise RuntimeError(f"the CMake build made version {version['__version__']}, "
                               f"the package metadata says {self.distribution.get_version()}")
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built[0], target)
        shutil.copyfile(package / "_version.py", target.parent / "_version.py")
        self._version_file = package / "_version.py"

    def copy_extensions_to_source(self):
        # An editable installation imports the package from python/zeva: _version.py goes
        # there with the extension.
        super().copy_extensions_to_source()
        package_dir = self.get_finalized_command("build_py").get_package_dir("zeva")
        shutil.copyfile(self._version_file, Path(package_dir) / "_version.py")


# Setuptools' own folders, out of the way of the CMake build folder build/.
WORK = ROOT / "build-python"
WORK.mkdir(exist_ok=True)

setup(
    version=project_version(),
    ext_modules=[Extension("zeva._zeva", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    options={"build": {"build_base": str(WORK)}, "egg_info": {"egg_base": str(WORK)}},
)
