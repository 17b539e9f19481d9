"""The answers at every order to the highest, in exact arithmetic: the mean and covariance of the
order-k polynomial of two variables from the Gaussian's moment generating function (sympy, in
rationals), and its Taylor values at a few points."""

import itertools
import math

import numpy as np
import pytest

import varnholt

sympy = pytest.importorskip("sympy")


def polynomials(D, x, y):
    """Row t's sum_j 1/j! sum over every ordered tuple Dj[t, 0, i1..ij] x_i1...x_ij, as a
    polynomial in (x, y) with rational coefficients."""
    terms = [{} for _ in range(D[0].shape[0])]
    for j, Dj in enumerate(D, start=1):
        A = Dj.reshape(Dj.shape[0], -1, order="F")
        # column f of the full layout: the first index fastest, so itertools' last digit is i1
        for f, digits in enumerate(itertools.product(range(2), repeat=j)):
            exponents = (digits.count(0), digits.count(1))
            for t, row in enumerate(terms):
                row[exponents] = row.get(exponents, 0) + \
                    sympy.Rational(A[t, f]) / math.factorial(j)
    return [sympy.Poly.from_dict(row, x, y) for row in terms]


def gaussian_moments(S, degree):
    """E x^a y^b for (x, y) ~ N(0, S), a + b <= degree: a! b! [s^a t^b] exp((s, t) S (s, t)' / 2)."""
    s, t = sympy.symbols("s t")
    Q = sympy.Poly((S[0][0] * s**2 + 2 * S[0][1] * s * t + S[1][1] * t**2) / 2, s, t)
    generating, power = sympy.Poly(1, s, t), sympy.Poly(1, s, t)
    for k in range(1, degree // 2 + 1):
        power = power * Q
        generating += power * sympy.Rational(1, math.factorial(k))
    return {(a, b): c * math.factorial(a) * math.factorial(b)
            for (a, b), c in generating.terms()}


def expectation(p, moments):
    return sum((c * moments.get(ab, 0) for ab, c in p.terms()), sympy.Integer(0))


@pytest.mark.parametrize("k", [3, 7, varnholt.core._MAX_ORDER])
def test_moments_and_taylor_are_those_of_the_polynomial_in_rationals(k):
    rng = np.random.default_rng(k)
    # Dyadic values (exact as rationals), a value per ordered tuple: the polynomial is their sum.
    D = [np.round(rng.uniform(-1, 1, (2, 1) + (2,) * j) * 64) / 64 for j in range(1, k + 1)]
    S = [[sympy.Rational(3, 8), sympy.Rational(1, 8)], [sympy.Rational(1, 8), sympy.Rational(1, 4)]]
    x, y = sympy.symbols("x y")
    p = polynomials(D, x, y)
    moments = gaussian_moments(S, 2 * k)
    mean = [expectation(q, moments) for q in p]
    cov = [[expectation(a * b, moments) - ma * mb for b, mb in zip(p, mean)]
           for a, ma in zip(p, mean)]
    # A value per ordered tuple, read through its symmetric part.
    m, C = varnholt.moments(D, np.array(S, dtype=float), check_symmetry=False)
    want_C = np.array(cov, dtype=float)
    want_m = np.array(mean, dtype=float)
    np.testing.assert_allclose(m[:, 0], want_m, rtol=0, atol=1e-13 * np.abs(want_m).max())
    np.testing.assert_allclose(C[:, :, 0], want_C, rtol=0, atol=1e-13 * np.abs(want_C).max())
    H = np.array([[0.5, -0.25, 0.75], [0.125, 0.5, -1.0]])
    Y = varnholt.taylor(D, H, check_symmetry=False)
    for q in range(H.shape[1]):
        at = {x: sympy.Rational(H[0, q]), y: sympy.Rational(H[1, q])}
        want = np.array([float(r.eval(at)) for r in p])
        np.testing.assert_allclose(Y[:, 0, q], want, rtol=1e-13, atol=1e-15)
