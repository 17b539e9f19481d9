"""Builds the Python package varnholt from this repository: the pure-Python files of varnholt/,
and the compiled module varnholt._varnholt, built by the repository's own CMake build (the
target _varnholt of python/CMakeLists.txt, from the same kernel sources and flags as every other
build) for the interpreter that runs this script. Nothing is downloaded:

    pip install --no-build-isolation .
"""

import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent


def version() -> str:
    """The version written once, in matlab/varnholt_version.m."""
    text = (ROOT / "matlab" / "varnholt_version.m").read_text()
    return re.search(r"^v = '(\d+\.\d+\.\d+)';", text, re.MULTILINE).group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext: Extension) -> None:
        build_dir = pathlib.Path(self.build_temp).resolve() / "cmake"
        jobs = os.environ.get("VARNHOLT_BUILD_JOBS", str(min(os.cpu_count() or 1, 6)))
        subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build_dir), "-DCMAKE_BUILD_TYPE=Release",
                        "-DVARNHOLT_OCTAVE=OFF", "-DVARNHOLT_TESTS=OFF", "-DVARNHOLT_PYTHON=ON",
                        f"-DVARNHOLT_PYTHON_EXECUTABLE={sys.executable}"], check=True)
        subprocess.run(["cmake", "--build", str(build_dir), "--target", "_varnholt", "-j", jobs],
                       check=True)
        built = next((build_dir / "python" / "varnholt").glob("_varnholt*.so"))
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


setup(
    version=version(),
    packages=["varnholt"],
    package_data={"varnholt": ["py.typed", "*.pyi"]},
    ext_modules=[Extension("varnholt._varnholt", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
)
