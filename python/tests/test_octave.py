"""Bit for bit against the Octave build (build/oct) on a fixed table of calls: varnholt_propagate
for every method, layout and a few thread counts, the thirteen-input call of each library,
varnholt_taylor and varnholt_moments on full, packed and non-symmetric arrays (a rank-deficient
Sigma among them; Octave with one thread, Python with another count), and the errors'
identifiers (the messages name arguments each in its own notation). One octave-cli
session runs the whole table; arrays pass as raw little-endian doubles in the test's own folder."""

import re
import shutil
import subprocess

import numpy as np
import pytest

import varnholt
from conftest import assert_same_bits, build_path, derivative_arrays, symmetric_problem

# method, layout, threads, N4, N5, order, steps, keep, packed inputs
PROPAGATE_CASES = [
    ("fast", "full", 1, 11, 3, 4, 3, [0, 2, 3], False),
    ("fast", "packed", 4, 37, 5, 4, 2, [2], True),
    ("fast", "packed", 0, 16, 9, 3, 1, [1], False),
    ("current", "full", 1, 6, 3, 4, 2, [1, 2], False),
    ("current", "packed", 1, 5, 4, 2, 3, [3, 0], True),
    ("legacy", "full", 1, 4, 3, 4, 2, [0, 1, 2], True),
    ("legacy", "packed", 1, 7, 2, 3, 4, [4], False),
    ("series", "packed", 3, 19, 3, 7, 2, [1, 2], True),
    ("auto", "full", 1, 9, 2, 6, 1, [0, 1], False),
]
THIRTEEN_INPUT_CASES = [("Varnholt_v3_Mex", 2, 1, 4, 5, 3), ("Varnholt_Mex", 3, 0, 4, 4, 3),
                        ("Varnholt_fast_Mex", 2, 1, 3, 9, 4)]
# function, N4, slots, N5, k, layout of D2..Dk, the rank of Sigma (moments), options in Python
ANSWER_CASES = [
    ("taylor", 3, 2, 4, 4, "full", None, dict(threads=3)),
    ("taylor", 5, 1, 3, 3, "nonsymmetric", None, dict(value="per slot", order=2, threads=0)),
    ("taylor", 2, 3, 2, 4, "packed", None, dict(value="per row", threads=2)),
    ("moments", 4, 2, 3, 4, "full", 3, dict(threads=4)),
    ("moments", 6, 1, 5, 3, "packed", 2, dict(output="variance", threads=0)),
    ("moments", 3, 2, 4, 4, "nonsymmetric", 1, dict(order=3, threads=2)),
    ("taylor", 2, 2, 2, 12, "nonsymmetric", None, dict(threads=2)),
    ("moments", 3, 1, 3, 7, "nonsymmetric", 2, dict(order=6, threads=3)),
    ("moments", 2, 2, 2, 12, "nonsymmetric", 2, dict(threads=0)),
]
# (Python call, the same call in Octave)
ANSWER_D = [np.ones((2, 1, 3)), np.ones((2, 1, 6))]
ANSWER_D_OCTAVE = "{ones(2, 1, 3), ones(2, 1, 6)}"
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
    (lambda: varnholt.taylor([], np.ones(3)), "varnholt_taylor({}, ones(3, 1))"),
    (lambda: varnholt.taylor(ANSWER_D + [1, 1, "x"], np.ones(3)),
     f"varnholt_taylor({{{ANSWER_D_OCTAVE[1:-1]}, 1, 1, 'x'}}, ones(3, 1))"),
    (lambda: varnholt.taylor([1, "a"], 1), "varnholt_taylor({1, 'a'}, 1)"),
    (lambda: varnholt.taylor(ANSWER_D, np.ones(3, np.complex128)),
     f"varnholt_taylor({ANSWER_D_OCTAVE}, complex(ones(3, 1)))"),
    (lambda: varnholt.taylor(ANSWER_D, np.ones((2, 4))), f"varnholt_taylor({ANSWER_D_OCTAVE}, ones(2, 4))"),
    (lambda: varnholt.taylor([np.ones((2, 1, 3)), np.ones((2, 1, 7))], np.ones(3)),
     "varnholt_taylor({ones(2, 1, 3), ones(2, 1, 7)}, ones(3, 1))"),
    (lambda: varnholt.taylor([np.ones((2, 2, 3, 2))], np.ones(3)),
     "varnholt_taylor({ones(2, 2, 3, 2)}, ones(3, 1))"),
    (lambda: varnholt.taylor(ANSWER_D, np.ones(3), value=np.ones(3)),
     f"varnholt_taylor({ANSWER_D_OCTAVE}, ones(3, 1), 'Value', ones(3, 1))"),
    (lambda: varnholt.taylor(ANSWER_D, np.ones(3), order=3),
     f"varnholt_taylor({ANSWER_D_OCTAVE}, ones(3, 1), 'Order', 3)"),
    (lambda: varnholt.taylor(ANSWER_D, np.ones(3), order=0.5),
     f"varnholt_taylor({ANSWER_D_OCTAVE}, ones(3, 1), 'Order', 0.5)"),
    (lambda: varnholt.taylor(ANSWER_D, np.ones(3), threads=np.nan),
     f"varnholt_taylor({ANSWER_D_OCTAVE}, ones(3, 1), 'Threads', NaN)"),
    (lambda: varnholt.taylor(ANSWER_D, np.ones(3), threads=2.5),
     f"varnholt_taylor({ANSWER_D_OCTAVE}, ones(3, 1), 'Threads', 2.5)"),
    (lambda: varnholt.propagate([1], [1], 1, threads=2.5),
     "varnholt_propagate({1}, {1}, 1, 'Threads', 2.5)"),
    (lambda: varnholt.propagate([1], [1], 1, method="legacy", threads=2),
     "varnholt_propagate({1}, {1}, 1, 'Method', 'legacy', 'Threads', 2)"),
    (lambda: varnholt.moments(ANSWER_D, "abc"), f"varnholt_moments({ANSWER_D_OCTAVE}, 'abc')"),
    (lambda: varnholt.moments(ANSWER_D, np.eye(2)), f"varnholt_moments({ANSWER_D_OCTAVE}, eye(2))"),
    (lambda: varnholt.moments([np.ones((2, 1, 3)), np.ones((2, 3, 6))], np.eye(3)),
     "varnholt_moments({ones(2, 1, 3), ones(2, 3, 6)}, eye(3))"),
    (lambda: varnholt.moments(ANSWER_D, [[1, 2, 0], [0, 1, 0], [0, 0, 1]]),
     f"varnholt_moments({ANSWER_D_OCTAVE}, [1 2 0; 0 1 0; 0 0 1])"),
    (lambda: varnholt.moments(ANSWER_D, [[1, 2, 0], [2, 1, 0], [0, 0, 1]]),
     f"varnholt_moments({ANSWER_D_OCTAVE}, [1 2 0; 2 1 0; 0 0 1])"),
    (lambda: varnholt.moments(ANSWER_D, [[1, np.nan, 0], [np.nan, 1, 0], [0, 0, 1]]),
     f"varnholt_moments({ANSWER_D_OCTAVE}, [1 NaN 0; NaN 1 0; 0 0 1])"),
    (lambda: varnholt.moments(ANSWER_D, np.diag([1, np.inf, 1])),
     f"varnholt_moments({ANSWER_D_OCTAVE}, diag([1 Inf 1]))"),
    (lambda: varnholt.moments(ANSWER_D, np.eye(3), output="spread"),
     f"varnholt_moments({ANSWER_D_OCTAVE}, eye(3), 'Output', 'spread')"),
    (lambda: varnholt.moments(ANSWER_D, np.eye(3), order=3),
     f"varnholt_moments({ANSWER_D_OCTAVE}, eye(3), 'Order', 3)"),
    (lambda: varnholt.moments(ANSWER_D, np.eye(3), order=13),
     f"varnholt_moments({ANSWER_D_OCTAVE}, eye(3), 'Order', 13)"),
    (lambda: varnholt.taylor([np.ones((1, 1, 1))] * 13, np.ones(1)),
     "varnholt_taylor(repmat({1}, 1, 13), 1)"),
    # Results of 32 TiB, refused before they are allocated.
    (lambda: varnholt.taylor([np.zeros((2**21, 1, 1))], np.zeros((1, 2**21))),
     "varnholt_taylor({zeros(2^21, 1, 1)}, zeros(1, 2^21))"),
    (lambda: varnholt.moments([np.zeros((2**21, 1, 1))], np.ones((1, 1))),
     "[m, C] = varnholt_moments({zeros(2^21, 1, 1)}, 1)"),
]


def write(folder, name, a):
    np.asarray(a, dtype="<f8").ravel(order="F").tofile(folder / name)


def octave_read(name, shape):
    dims = ", ".join(str(d) for d in shape) if len(shape) > 1 else f"{shape[0]}, 1"
    return f"reshape(fread(fopen('{name}'), Inf, 'double', 0, 'ieee-le'), {dims})"


def octave_write(name, expression):
    return f"f = fopen('{name}', 'w'); fwrite(f, {expression}, 'double', 0, 'ieee-le'); fclose(f);"


def octave_arrays(folder, prefix, arrays):
    """Writes the arrays to prefix1, prefix2, ...; the Octave expressions that read them."""
    for j, a in enumerate(arrays, start=1):
        write(folder, f"{prefix}{j}", a)
    return [octave_read(f"{prefix}{j}", np.shape(a)) for j, a in enumerate(arrays, start=1)]


def answer_calls(folder, c, case):
    """The Octave script lines of one taylor or moments case, and the files they write with the
    arrays Python gives for them."""
    function, N4, S, N5, k, layout, rank, options = case
    rng = np.random.default_rng(200 + c)
    D = derivative_arrays(rng, N4, S, N5, k, layout)
    cell = "{" + ", ".join(octave_arrays(folder, f"a{c}D", D)) + "}"
    kwargs = {name: value for name, value in options.items() if name != "value"}
    octave_options = "".join(f", '{name.capitalize()}', {value!r}" for name, value in
                             kwargs.items() if name != "threads") + ", 'Threads', 1"
    if layout == "nonsymmetric":  # read through its symmetric part, the check turned off
        kwargs["check_symmetry"] = False
        octave_options += ", 'CheckSymmetry', false"
    if function == "taylor":
        second = rng.uniform(-0.5, 0.5, (N5, 250))  # more than two blocks of points
        if "value" in options:
            kwargs["value"] = rng.uniform(-1, 1, (N4, S if options["value"] == "per slot" else 1))
            octave_options += f", 'Value', {octave_arrays(folder, f'a{c}f', [kwargs['value']])[0]}"
    else:
        B = rng.uniform(-1, 1, (N5, rank))
        second = B @ B.T
        second = (second + second.T) / 2  # symmetric to the bit
    (H,) = octave_arrays(folder, f"a{c}x", [second])
    if function == "taylor":
        lines = [f"Y = varnholt_taylor({cell}, {H}{octave_options});", octave_write(f"a{c}Y", "Y")]
        expected = [(f"a{c}Y", varnholt.taylor(D, second, **kwargs))]
    else:
        lines = [f"[m, s] = varnholt_moments({cell}, {H}{octave_options});",
                 f"m1 = varnholt_moments({cell}, {H}{octave_options});",
                 octave_write(f"a{c}m", "m"), octave_write(f"a{c}s", "s"),
                 octave_write(f"a{c}m1", "m1")]
        m, spread = varnholt.moments(D, second, **kwargs)
        expected = [(f"a{c}m", m), (f"a{c}s", spread), (f"a{c}m1", m)]
    return lines, expected


def test_python_and_octave_give_the_same_bits_and_errors(tmp_path, monkeypatch):
    oct_dir = build_path("VARNHOLT_OCT_DIR")
    octave = shutil.which("octave-cli")
    if octave is None:
        pytest.skip("octave-cli is not installed")
    monkeypatch.chdir(tmp_path)
    script, expected = [f"addpath('{oct_dir}'); fclose('all');"], []
    for c, (method, layout, threads, N4, N5, order, steps, keep, packed) in enumerate(PROPAGATE_CASES):
        F, G = symmetric_problem(N4, N5, order, seed=c, packed=packed)
        cells = octave_arrays(tmp_path, f"p{c}F", F) + octave_arrays(tmp_path, f"p{c}G", G)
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
        inputs = ", ".join(octave_arrays(tmp_path, f"c{c}in", F + G))
        script.append(f"[O1, O2, O3, O4] = {name}({inputs}, {N1}, {N2}, {N3}, {N4}, {N5});")
        OUT = varnholt.call(name, *F, *G, N1, N2, N3, N4, N5)
        for k in range(1, 5):
            script.append(octave_write(f"c{c}O{k}", f"O{k}"))
            expected.append((f"c{c}O{k}", OUT[k - 1]))
    for c, case in enumerate(ANSWER_CASES):
        lines, answers = answer_calls(tmp_path, c, case)
        script += lines
        expected += answers
    script.append("f = fopen('errors.txt', 'w');")
    python_errors = []
    for make_error, octave_call in ERROR_CASES:
        script.append(f"try; {octave_call}; fprintf(f, 'none\\n'); catch e; "
                      f"fprintf(f, '%s\\n', e.identifier); end")
        with pytest.raises(varnholt.VarnholtError) as e:
            make_error()
        python_errors.append(e.value.id)
    script.append("fclose(f);")
    (tmp_path / "compare.m").write_text("\n".join(script) + "\n")
    run = subprocess.run([octave, "--no-gui", "--quiet", "--norc", "compare.m"],
                         capture_output=True, text=True, timeout=300)
    assert run.returncode == 0, run.stderr
    for name, D in expected:
        from_octave = np.fromfile(tmp_path / name, dtype="<f8").reshape(D.shape, order="F")
        assert_same_bits(D, from_octave)
    # The memory available, which memory refusals name, changes from one moment to the next.
    def steady(lines):
        return [re.sub(r"more than the \d+ bytes", "more than the N bytes", x) for x in lines]
    assert steady((tmp_path / "errors.txt").read_text().splitlines()) == steady(python_errors)
