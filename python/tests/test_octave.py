"""Bit for bit against the Octave build (build/oct) on a fixed table of calls: varnholt_propagate
for every method, layout and a few thread counts, the thirteen-input call of each library, and
the errors' identifiers and messages (Octave puts the function's name before a message). One octave-cli session runs the whole table; arrays pass
as raw little-endian doubles in the test's own folder."""

import shutil
import subprocess

import numpy as np
import pytest

import varnholt
from conftest import assert_same_bits, build_path, symmetric_problem

# method, layout, threads, N4, N5, order, steps, keep, packed inputs
PROPAGATE_CASES = [
    ("fast", "full", 1, 11, 3, 4, 3, [0, 2, 3], False),
    ("fast", "packed", 4, 37, 5, 4, 2, [2], True),
    ("fast", "packed", 0, 16, 9, 3, 1, [1], False),
    ("current", "full", 1, 6, 3, 4, 2, [1, 2], False),
    ("current", "packed", 1, 5, 4, 2, 3, [3, 0], True),
    ("legacy", "full", 1, 4, 3, 4, 2, [0, 1, 2], True),
    ("legacy", "packed", 1, 7, 2, 3, 4, [4], False),
]
THIRTEEN_INPUT_CASES = [("Varnholt_v3_Mex", 2, 1, 4, 5, 3), ("Varnholt_Mex", 3, 0, 4, 4, 3),
                        ("Varnholt_fast_Mex", 2, 1, 3, 9, 4)]
# (Python call, the same call in Octave)
ERROR_CASES = [
    (lambda: varnholt.propagate([np.ones((2, 2)), np.ones((2, 5))], [np.eye(2), np.ones((2, 4))], 1),
     "varnholt_propagate({ones(2, 2), ones(2, 5)}, {eye(2), ones(2, 4)}, 1)"),
    (lambda: varnholt.propagate([1], [1], 2, keep=[3]), "varnholt_propagate({1}, {1}, 2, 'Keep', 3)"),
    (lambda: varnholt.propagate([1], [1], 1, order=2), "varnholt_propagate({1}, {1}, 1, 'Order', 2)"),
    (lambda: varnholt.propagate([1], [1], 1, method="exact"),
     "varnholt_propagate({1}, {1}, 1, 'Method', 'exact')"),
    (lambda: varnholt.propagate([1j], [1], 1), "varnholt_propagate({1i}, {1}, 1)"),
    (lambda: varnholt.call("Varnholt_v3_Mex", 1, 0, 0, 0, 2, 2, 0, 0, 2, 1, 2, 3, 1),
     "Varnholt_v3_Mex(1, 0, 0, 0, 2, 2, 0, 0, 2, 1, 2, 3, 1)"),
    (lambda: varnholt.call("Varnholt_Mex", 1, 0, 1j, 0, 2, 2, 0, 0, 2, 1, 2, 1, 1),
     "Varnholt_Mex(1, 0, 1i, 0, 2, 2, 0, 0, 2, 1, 2, 1, 1)"),
    (lambda: varnholt.call("Varnholt_fast_Mex", 1, 0, 0, 0, 1, 0, 0, 0, 2**40, 0, 1, 2**40, 2**10),
     "Varnholt_fast_Mex(1, 0, 0, 0, 1, 0, 0, 0, 2^40, 0, 1, 2^40, 2^10)"),
    (lambda: varnholt.pack(np.ones((2, 3)), 2), "varnholt_pack(ones(2, 3), 2)"),
    (lambda: varnholt.unpack(np.ones((2, 4)), 2, 2), "varnholt_unpack(ones(2, 4), 2, 2)"),
    (lambda: varnholt.tuples(2.5, 2), "varnholt_tuples(2.5, 2)"),
]


def write(folder, name, a):
    np.asarray(a, dtype="<f8").ravel(order="F").tofile(folder / name)


def octave_read(name, shape):
    dims = ", ".join(str(d) for d in shape) if len(shape) > 1 else f"{shape[0]}, 1"
    return f"reshape(fread(fopen('{name}'), Inf, 'double', 0, 'ieee-le'), {dims})"


def octave_write(name, expression):
    return f"f = fopen('{name}', 'w'); fwrite(f, {expression}, 'double', 0, 'ieee-le'); fclose(f);"


def test_python_and_octave_give_the_same_bits_and_errors(tmp_path, monkeypatch):
    oct_dir = build_path("VARNHOLT_OCT_DIR")
    octave = shutil.which("octave-cli")
    if octave is None:
        pytest.skip("octave-cli is not installed")
    monkeypatch.chdir(tmp_path)
    script, expected = [f"addpath('{oct_dir}'); fclose('all');"], []
    for c, (method, layout, threads, N4, N5, order, steps, keep, packed) in enumerate(PROPAGATE_CASES):
        F, G = symmetric_problem(N4, N5, order, seed=c, packed=packed)
        cells = []
        for side, arrays in (("F", F), ("G", G)):
            for j, a in enumerate(arrays, start=1):
                write(tmp_path, f"p{c}{side}{j}", a)
                cells.append(octave_read(f"p{c}{side}{j}", a.shape))
        outs = ", ".join(f"D{j}" for j in range(1, order + 1))
        script.append(
            f"[{outs}] = varnholt_propagate({{{', '.join(cells[:order])}}}, "
            f"{{{', '.join(cells[order:])}}}, {steps}, 'Keep', {keep}, 'Layout', '{layout}', "
            f"'Method', '{method}', 'Threads', {threads});")
        D = varnholt.propagate(F, G, steps, keep=keep, layout=layout, method=method, threads=threads)
        for j in range(1, order + 1):
            script.append(octave_write(f"p{c}D{j}", f"D{j}"))
            expected.append((f"p{c}D{j}", D[j - 1]))
    for c, (name, N1, N2, N3, N4, N5) in enumerate(THIRTEEN_INPUT_CASES):
        F, G = symmetric_problem(N4, N5, 4, seed=100 + c)
        for k, a in enumerate(F + G, start=1):
            write(tmp_path, f"c{c}in{k}", a)
        inputs = ", ".join(octave_read(f"c{c}in{k}", a.shape) for k, a in enumerate(F + G, start=1))
        script.append(f"[O1, O2, O3, O4] = {name}({inputs}, {N1}, {N2}, {N3}, {N4}, {N5});")
        OUT = varnholt.call(name, *F, *G, N1, N2, N3, N4, N5)
        for k in range(1, 5):
            script.append(octave_write(f"c{c}O{k}", f"O{k}"))
            expected.append((f"c{c}O{k}", OUT[k - 1]))
    script.append("f = fopen('errors.txt', 'w');")
    python_errors = []
    for make_error, octave_call in ERROR_CASES:
        script.append(f"try; {octave_call}; fprintf(f, 'none\\n'); catch e; "
                      f"fprintf(f, '%s|%s\\n', e.identifier, regexprep(e.message, '^\\w+: ', '')); end")
        with pytest.raises(varnholt.VarnholtError) as e:
            make_error()
        python_errors.append(f"{e.value.id}|{e.value}")
    script.append("fclose(f);")
    (tmp_path / "compare.m").write_text("\n".join(script) + "\n")
    run = subprocess.run([octave, "--no-gui", "--quiet", "--norc", "compare.m"],
                         capture_output=True, text=True, timeout=300)
    assert run.returncode == 0, run.stderr
    for name, D in expected:
        from_octave = np.fromfile(tmp_path / name, dtype="<f8").reshape(D.shape, order="F")
        assert_same_bits(D, from_octave)
    assert (tmp_path / "errors.txt").read_text().splitlines() == python_errors
