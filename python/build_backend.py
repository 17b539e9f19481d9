"""The build of the Python package varnholt (a build backend for pip, PEP 517, that needs no
other package): the pure-Python files of varnholt/ and the compiled module varnholt._varnholt,
built by the repository's own CMake build (the target _varnholt of python/CMakeLists.txt, from
the same kernel sources and flags as every other build) for the interpreter that runs pip, in a
temporary folder outside the source tree. Nothing is downloaded:

    pip install ./python

Before it builds, it checks what the build needs (cmake, a C++ compiler, make, Python's
headers, pybind11, NumPy for this interpreter) and names the Debian package of what is missing.
"""

from __future__ import annotations

import base64
import hashlib
import os
import pathlib
import re
import shutil
import subprocess
import sys
import sysconfig
import tempfile
import zipfile
from typing import Dict, List, Optional

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent
NAME = "varnholt"
JOBS = os.environ.get("VARNHOLT_BUILD_JOBS", str(min(os.cpu_count() or 1, 6)))


def version() -> str:
    """The version written once, in matlab/varnholt_version.m."""
    text = (ROOT / "matlab" / "varnholt_version.m").read_text()
    match = re.search(r"^v = '(\d+\.\d+\.\d+)';", text, re.MULTILINE)
    assert match is not None
    return match.group(1)


def _interpreter_env() -> Dict[str, str]:
    """The environment of this interpreter as a user runs it: without what pip's isolated build
    adds (its own module path, user site off), so that its installed packages are seen."""
    env = dict(os.environ)
    for variable in ("PYTHONPATH", "PYTHONNOUSERSITE", "PYTHONHOME", "PIP_BUILD_TRACKER"):
        env.pop(variable, None)
    return env


def _ask_interpreter(code: str) -> Optional[str]:
    run = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                         env=_interpreter_env())
    return run.stdout.strip() if run.returncode == 0 else None


def missing_requirements() -> List[str]:
    """What the build needs and does not find, each with the Debian package that gives it."""
    missing = []
    for program, package in (("cmake", "cmake"), ("make", "make")):
        if shutil.which(program) is None:
            missing.append(f"{program} (Debian package {package})")
    if not any(shutil.which(c) for c in (os.environ.get("CXX", "c++"), "c++", "g++")):
        missing.append("a C++ compiler (Debian package g++)")
    include = sysconfig.get_paths()["include"]
    if not pathlib.Path(include, "Python.h").exists():
        missing.append(f"Python's headers, {include}/Python.h (Debian package python3-dev)")
    interpreter = f"{sys.executable} (Python {sys.version.split()[0]})"
    if _ask_interpreter("import numpy") is None:
        missing.append(f"NumPy for {interpreter} (Debian package python3-numpy)")
    if _ask_interpreter("import pybind11") is None:
        missing.append(f"pybind11 for {interpreter} (Debian packages python3-pybind11 and "
                       "pybind11-dev)")
    return missing


def check_requirements() -> None:
    if not (ROOT / "CMakeLists.txt").exists() or not (ROOT / "kernel_common").is_dir():
        sys.exit(f"varnholt builds from its repository: {HERE} must be the python/ folder of a "
                 "checkout beside the kernels' sources.")
    missing = missing_requirements()
    if not missing:
        return
    wrong_interpreter = any(m.startswith(("NumPy for", "pybind11 for")) for m in missing)
    advice = ("\nThe package is built for the interpreter that runs pip. Use Debian's "
              "/usr/bin/python3, or a virtual environment made from it with\n"
              "    /usr/bin/python3 -m venv --system-site-packages VENV\n"
              "which sees Debian's NumPy and pybind11.") if wrong_interpreter else ""
    sys.exit("varnholt cannot be built; missing:\n  " + "\n  ".join(missing) + advice)


def build_module(folder: pathlib.Path) -> pathlib.Path:
    """The compiled module, built by CMake in folder."""
    build = folder / "cmake"
    env = _interpreter_env()
    subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                    "-DVARNHOLT_OCTAVE=OFF", "-DVARNHOLT_TESTS=OFF", "-DVARNHOLT_PYTHON=ON",
                    f"-DVARNHOLT_PYTHON_EXECUTABLE={sys.executable}"],
                   check=True, env=env, stdout=sys.stderr)
    subprocess.run(["cmake", "--build", str(build), "--target", "_varnholt", "-j", JOBS],
                   check=True, env=env, stdout=sys.stderr)
    return next((build / "python" / NAME).glob("_varnholt*.so"))


def wheel_tag() -> str:
    """This interpreter's tag: cp311-cp311-linux_x86_64 and the like."""
    python = f"cp{sys.version_info.major}{sys.version_info.minor}"
    abi = python + ("d" if hasattr(sys, "gettotalrefcount") else "")
    return f"{python}-{abi}-{re.sub(r'[-.]', '_', sysconfig.get_platform())}"


def metadata() -> str:
    return "\n".join([
        "Metadata-Version: 2.1",
        f"Name: {NAME}",
        f"Version: {version()}",
        "Summary: Derivative arrays of orders one to four propagated through repeated "
        "composition with a fixed map",
        "License: BSD-3-Clause",
        "Requires-Python: >=3.9",
        "Requires-Dist: numpy>=1.21",
        "Provides-Extra: dask",
        'Requires-Dist: dask>=2022.12; extra == "dask"',
        'Requires-Dist: distributed>=2022.12; extra == "dask"',
        "Provides-Extra: test",
        'Requires-Dist: pytest; extra == "test"',
        'Requires-Dist: hypothesis; extra == "test"',
        "",
    ])


def _record_line(path: str, data: bytes) -> str:
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{path},sha256={digest},{len(data)}"


def write_wheel(directory: str, module: pathlib.Path) -> str:
    tag = wheel_tag()
    info = f"{NAME}-{version()}.dist-info"
    files = {f"{NAME}/{p.name}": p.read_bytes() for p in sorted((HERE / NAME).iterdir())
             if p.suffix in (".py", ".pyi") or p.name == "py.typed"}
    files[f"{NAME}/{module.name}"] = module.read_bytes()
    files[f"{info}/METADATA"] = metadata().encode()
    files[f"{info}/WHEEL"] = (f"Wheel-Version: 1.0\nGenerator: {NAME} build_backend\n"
                              f"Root-Is-Purelib: false\nTag: {tag}\n").encode()
    files[f"{info}/top_level.txt"] = f"{NAME}\n".encode()
    record = [_record_line(path, data) for path, data in files.items()] + [f"{info}/RECORD,,"]
    files[f"{info}/RECORD"] = ("\n".join(record) + "\n").encode()
    name = f"{NAME}-{version()}-{tag}.whl"
    with zipfile.ZipFile(pathlib.Path(directory, name), "w", zipfile.ZIP_DEFLATED) as wheel:
        for path, data in files.items():
            entry = zipfile.ZipInfo(path, date_time=(2020, 1, 1, 0, 0, 0))
            entry.external_attr = (0o755 if path.endswith(".so") else 0o644) << 16
            wheel.writestr(entry, data, zipfile.ZIP_DEFLATED)
    return name


# ---- the hooks pip calls ----

# Each hook checks first, since pip resolves the dependencies (NumPy) after the metadata and
# before the wheel: a missing one is to be named as a missing system package, not sought on an
# index.

def get_requires_for_build_wheel(config_settings=None) -> List[str]:
    check_requirements()
    return []  # everything comes from the system


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None) -> str:
    check_requirements()
    info = pathlib.Path(metadata_directory, f"{NAME}-{version()}.dist-info")
    info.mkdir(parents=True, exist_ok=True)
    (info / "METADATA").write_text(metadata())
    return info.name


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None) -> str:
    check_requirements()
    with tempfile.TemporaryDirectory(prefix="varnholt-build-") as folder:
        return write_wheel(wheel_directory, build_module(pathlib.Path(folder)))
