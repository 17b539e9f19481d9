"""Jets from Python: derivative arrays against symbolic differentiation, the demo's model from
ordinary functions against its hand-written arrays, NumPy's ufuncs and operators, the
conversions and the errors."""

import importlib.util
import itertools

import numpy as np
import pytest
import sympy

import varnholt
from conftest import REPOSITORY

# The worked example's model and its hand-written arrays.
_spec = importlib.util.spec_from_file_location("varnholt_model",
                                               REPOSITORY / "examples" / "varnholt_model.py")
model = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(model)

X, Y = sympy.symbols("x y")
POINT = (0.3, 0.7)

# (name, sympy expression, the same function on jets)
FUNCTIONS = [
    ("exp(x) y", sympy.exp(X) * Y, lambda x, y: np.exp(x) * y),
    ("log(1 + x^2 + y)", sympy.log(1 + X**2 + Y), lambda x, y: np.log(1 + x**2 + y)),
    ("sin(x y) / (2 + y)", sympy.sin(X * Y) / (2 + Y), lambda x, y: np.sin(x * y) / (2 + y)),
    ("tan(x) + atan(y)", sympy.tan(X) + sympy.atan(Y), lambda x, y: np.tan(x) + np.arctan(y)),
    ("asin(x/2) acos(y/3)", sympy.asin(X / 2) * sympy.acos(Y / 3),
     lambda x, y: np.arcsin(x / 2) * np.arccos(y / 3)),
    ("erf(x - y)", sympy.erf(X - Y), lambda x, y: varnholt.erf(x - y)),
    ("sqrt(1 + x + y^2)", sympy.sqrt(1 + X + Y**2), lambda x, y: np.sqrt(1 + x + y**2)),
    ("tanh(x) cosh(y) - sinh(x)", sympy.tanh(X) * sympy.cosh(Y) - sympy.sinh(X),
     lambda x, y: np.tanh(x) * np.cosh(y) - np.sinh(x)),
    ("(x + 2)^2.5 y^-2", (X + 2) ** sympy.Rational(5, 2) * Y**-2, lambda x, y: (x + 2) ** 2.5 * y**-2),
    ("expm1(x y) + log1p(x + y)", sympy.exp(X * Y) - 1 + sympy.log(1 + X + Y),
     lambda x, y: np.expm1(x * y) + np.log1p(x + y)),
]


def symbolic_arrays(expr, order):
    """Packed derivative arrays of expr at POINT, by sympy, 30 digits."""
    at = {X: sympy.Float(POINT[0], 30), Y: sympy.Float(POINT[1], 30)}
    derivative = {(): expr}
    out = []
    for k in range(1, order + 1):
        column = []
        for s in itertools.combinations_with_replacement(range(2), k):
            derivative[s] = sympy.diff(derivative[s[:-1]], (X, Y)[s[-1]])
            column.append(float(derivative[s].evalf(30, subs=at)))
        out.append(np.array([column]))
    return out


@pytest.mark.parametrize("name, expr, on_jets", FUNCTIONS, ids=[f[0] for f in FUNCTIONS])
def test_derivative_arrays_match_symbolic_differentiation_to_order_eight(name, expr, on_jets):
    order = 8
    x = varnholt.variables(POINT, order)
    got = on_jets(x[0], x[1]).arrays()
    for k, (D, want) in enumerate(zip(got, symbolic_arrays(expr, order)), start=1):
        scale = np.max(np.abs(want))
        np.testing.assert_allclose(D, want, rtol=0, atol=1e-13 * scale, err_msg=f"order {k}")


def test_the_demo_model_from_ordinary_functions_gives_its_hand_written_arrays():
    G = varnholt.arrays(model.g, model.zs, 4, fixed_point=True)
    F = varnholt.arrays(model.f, model.zs, 4)
    for got, want in zip(G + F, model.hand_written(model.ricker_partial, 2) +
                         model.hand_written(model.log_sum_partial, 1)):
        np.testing.assert_allclose(got, want, rtol=0, atol=4e-15 * max(1, np.max(np.abs(want))))


def test_a_point_that_is_not_fixed_is_named_with_its_residual():
    with pytest.raises(varnholt.CallValueError, match=r"g_1\(x0\) - x0_1") as e:
        varnholt.arrays(model.g, model.zs + [1e-3, 0], 3, fixed_point=True)
    assert e.value.id == "varnholt:jets:fixedPoint"


def test_operators_and_ufuncs_agree_with_each_other_bit_for_bit():
    x = varnholt.variables([0.4, 1.3, -0.2], order=5)
    a, b = x[0], x[1]
    pairs = [
        (np.add(a, b), a + b), (np.multiply(a, 2.0), 2.0 * a), (np.divide(1.0, b), 1 / b),
        (np.subtract(3, a), 3 - a), (np.square(a), a * a), (np.power(b, 3), b * b * b),
        (np.negative(a), -a), (np.reciprocal(b), 1.0 / b), (a - 1.5, a + (-1.5)),
    ]
    for got, want in pairs:
        np.testing.assert_array_equal(got.coefficients, want.coefficients)
    # A constant matrix times the stacked variables, and rows picked back out.
    A = np.array([[1.0, 2.0, 0.0], [0.0, -1.0, 0.5]])
    y = A @ x
    np.testing.assert_array_equal(y[1].coefficients, (-1.0 * x[1] + 0.5 * x[2]).coefficients)
    assert varnholt.stack([a, b, a]).rows == 3 and len(x[1:]) == 2


def test_a_user_function_by_its_derivatives_composes_like_the_built_in_one():
    x = varnholt.variables([0.6], order=6)
    e = np.exp(0.6)
    composed = x[0].compose([e] * 7)  # every derivative of exp at 0.6
    np.testing.assert_allclose(composed.coefficients, np.exp(x[0]).coefficients, rtol=1e-15)


def test_conversions_between_derivatives_and_taylor_coefficients():
    y = np.exp(varnholt.variables([0.1, 0.2], order=3)).arrays()[2]  # rows: exp(x1), exp(x2)
    C = varnholt.taylor_from_derivatives(y, 2, 3)
    # tuple (0, 0, 0): alpha! = 3! = 6; (0, 0, 1): 2! = 2.
    np.testing.assert_array_equal(C[:, 0], y[:, 0] / 6)
    np.testing.assert_array_equal(C[:, 1], y[:, 1] / 2)
    np.testing.assert_allclose(varnholt.derivatives_from_taylor(C, 2, 3), y, rtol=1e-15)


@pytest.mark.parametrize("call, id", [
    (lambda x: x[0] + varnholt.variables([1.0, 2.0], 2)[0], "varnholt:jets:mismatch"),
    (lambda x: varnholt.variables([1.0], 0), "varnholt:jets:order"),
    (lambda x: varnholt.variables([1.0], varnholt.jets.MAX_ORDER + 1), "varnholt:jets:order"),
    (lambda x: x[0].arrays("diagonal"), "varnholt:jets:layout"),
    (lambda x: varnholt.stack([]), "varnholt:jets:rows"),
    (lambda x: x[0].compose([1.0, 2.0]), "varnholt:jets:derivatives"),
])
def test_bad_calls_raise_their_identifiers(call, id):
    x = varnholt.variables([1.0, 2.0], order=3)
    with pytest.raises(varnholt.VarnholtError) as e:
        call(x)
    assert e.value.id == id


OCTAVE_MODEL = """
x = varnholt_jet.variables([0.3; 0.7; -0.4], 6);
y = [exp(x(1)) .* sin(x(2)) + 0.5 * x(3).^2 ./ (2 + x(1)); atan(x(1) - x(3)) .* sqrt(3 + x(2)); ...
     erf(x(2)) - log1p(x(1).^2) + tanh(x(3)) .^ 3];
C = coefficients(y);
fid = fopen('jet.bin', 'w'); fwrite(fid, C(:), 'double', 0, 'ieee-le'); fclose(fid);
"""


def test_the_same_operations_give_the_same_bits_in_octave(tmp_path):
    import os
    import shutil
    import subprocess
    octave_dir = os.environ.get("VARNHOLT_OCT_DIR")
    if not octave_dir or shutil.which("octave-cli") is None:
        pytest.skip("no Octave build to compare with (VARNHOLT_OCT_DIR unset or no octave-cli)")
    subprocess.run(["octave-cli", "--no-gui", "--quiet", "--norc", "--eval",
                    f"addpath('{octave_dir}'); {OCTAVE_MODEL}"], cwd=tmp_path, check=True)
    x = varnholt.variables([0.3, 0.7, -0.4], 6)
    y = varnholt.stack([np.exp(x[0]) * np.sin(x[1]) + 0.5 * x[2] ** 2 / (2 + x[0]),
                        np.arctan(x[0] - x[2]) * np.sqrt(3 + x[1]),
                        varnholt.erf(x[1]) - np.log1p(x[0] ** 2) + np.tanh(x[2]) ** 3])
    octave = np.fromfile(tmp_path / "jet.bin", dtype="<f8").reshape(y.coefficients.shape, order="F")
    np.testing.assert_array_equal(octave.view(np.uint64), y.coefficients.view(np.uint64))
