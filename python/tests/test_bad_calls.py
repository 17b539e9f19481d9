"""The table of bad calls (tests/calls/bad_calls.txt) from Python and from Octave: every row
gives the table's identifier, or runs where it says none, from each host that can write it;
tests/calls/bad_calls_test.cpp runs the same table through the C++ interface."""

import math
import re
import shutil
import subprocess

import numpy as np
import pytest

import varnholt
from conftest import REPOSITORY, build_path

TABLE = REPOSITORY / "tests" / "calls" / "bad_calls.txt"


def split(text, separator):
    """text cut at every separator outside brackets and parentheses."""
    parts, part, depth = [], "", 0
    for c in text:
        depth += (c in "({[") - (c in ")}]")
        if c == separator and depth == 0:
            parts.append(part.strip())
            part = ""
        else:
            part += c
    if part.strip() or parts:
        parts.append(part.strip())
    return parts


def rows():
    for line in TABLE.read_text().splitlines():
        if not line.strip() or line.startswith("#"):
            continue
        function, args, options, id, hosts = (f.strip() for f in line.split("|"))
        yield (line, function, split(args, ";"),
               [tuple(o.split("=", 1)) for o in split(options, ";")], id,
               ("octave", "python") if hosts == "all" else tuple(hosts.split()))


ROWS = list(rows())


def python_value(text):
    t = text.strip()
    if t.startswith("{"):
        return [python_value(item) for item in split(t[1:-1], ",")]
    if t.startswith("["):
        return np.array([float(x) for x in t[1:-1].split()])
    if t.startswith("'"):
        return t[1:-1]
    if t in ("true", "false"):
        return t == "true"
    m = re.fullmatch(r"(-?)(\w+)\((.*)\)", t)
    if m is None:
        return int(t) if re.fullmatch(r"-?\d+", t) else float(t)
    negated, name, inner = m.groups()
    if name in ("complex", "single", "int8"):
        kind = {"complex": np.complex128, "single": np.float32, "int8": np.int8}[name]
        return python_value(inner).astype(kind)
    dims = [int(d) for d in inner.split(",")]
    if name == "eye":
        a = np.eye(dims[0])
    elif name == "ramp":
        a = np.arange(1.0, math.prod(dims) + 1).reshape(dims, order="F")
    else:
        a = np.full(dims, {"ones": 1.0, "zeros": 0.0, "nan": np.nan}[name], order="F")
    return -a if negated else a


def octave_value(text):
    return re.sub(r"ramp\(([^)]*)\)", r"reshape(1:prod([\1]), [\1])", text.strip())


def keyword(name):
    return re.sub(r"(?<!^)([A-Z])", r"_\1", name).lower()


def python_id(function, args, options):
    try:
        getattr(varnholt, function)(*[python_value(a) for a in args],
                                    **{keyword(n): python_value(v) for n, v in options})
    except varnholt.VarnholtError as e:
        return e.id
    return "none"


@pytest.mark.parametrize("row", [r for r in ROWS if "python" in r[5]], ids=lambda r: r[0])
def test_python_gives_the_tables_identifier(row, in_tmp_path):
    line, function, args, options, id, _ = row
    assert python_id(function, args, options) == id


def test_octave_gives_the_tables_identifiers(tmp_path, monkeypatch):
    oct_dir = build_path("VARNHOLT_OCT_DIR")
    octave = shutil.which("octave-cli")
    if octave is None:
        pytest.skip("octave-cli is not installed")
    monkeypatch.chdir(tmp_path)
    script = [f"addpath('{oct_dir}'); f = fopen('ids.txt', 'w');"]
    expected = []
    for line, function, args, options, id, hosts in ROWS:
        if "octave" not in hosts:
            continue
        values = [octave_value(a) for a in args]
        values += [f"'{n}', {octave_value(v)}" for n, v in options]
        script.append(f"try; varnholt_{function}({', '.join(values)}); fprintf(f, 'none\\n'); "
                      "catch e; fprintf(f, '%s\\n', e.identifier); end")
        expected.append((line, id))
    script.append("fclose(f);")
    (tmp_path / "bad_calls.m").write_text("\n".join(script) + "\n")
    run = subprocess.run([octave, "--no-gui", "--quiet", "--norc", "bad_calls.m"],
                         capture_output=True, text=True, timeout=300)
    assert run.returncode == 0, run.stderr
    got = (tmp_path / "ids.txt").read_text().splitlines()
    assert len(got) == len(expected)
    assert [(line, g) for (line, _), g in zip(expected, got)] == expected
