"""Properties over many shapes (hypothesis): the packed layout round trips exactly, rows never
influence each other (any subset of rows gives the same bits as in the whole call, for every
method and thread count), kept slots are the slots of one call that keeps every step; taylor's
points and moments' rows never influence each other either, and symmetric arrays give the bits
of their packed form. Taylor values and moments hold at every order up to the highest against
independent references: the Taylor polynomial summed from the full arrays contracted with each
point, and the moments of the polynomial's monomials under the closed-form Gaussian moments."""

import math

import numpy as np
from hypothesis import given, settings, strategies as st

import varnholt
from conftest import assert_same_bits, derivative_arrays, symmetric_problem

settings.register_profile("varnholt", max_examples=40, deadline=None, database=None)
settings.load_profile("varnholt")


@given(rows=st.integers(0, 4), n=st.integers(0, 5), j=st.integers(1, 4), seed=st.integers(0, 99))
def test_pack_then_unpack_round_trips_exactly(rows, n, j, seed):
    P = np.random.default_rng(seed).standard_normal((rows, varnholt.tuples(n, j).shape[0]))
    A = varnholt.unpack(P, n, j)
    assert A.shape == (rows,) + (n,) * j
    assert_same_bits(varnholt.pack(A, j), P)
    assert_same_bits(varnholt.pack(A.reshape((rows, n**j), order="F"), j), P)
    # every arrangement of a tuple holds its column: A is symmetric in its trailing indices
    for axes in ([1 + (i + 1) % j for i in range(j)], [1 + i for i in reversed(range(j))]):
        assert_same_bits(A.transpose([0] + axes), A)


@given(N4=st.integers(1, 20), N5=st.integers(1, 4), order=st.integers(1, 4),
       method=st.sampled_from(["fast", "current", "legacy"]), threads=st.integers(1, 3),
       layout=st.sampled_from(["full", "packed"]), data=st.data())
def test_rows_never_influence_each_other(N4, N5, order, method, threads, layout, data):
    F, G = symmetric_problem(N4, N5, order, seed=N4 * 7 + N5)
    threads = threads if method == "fast" else 1  # the exact methods run on one thread
    rows = data.draw(st.lists(st.integers(0, N4 - 1), min_size=1, max_size=N4, unique=True))
    whole = varnholt.propagate(F, G, 2, layout=layout, method=method, threads=threads)
    part = varnholt.propagate([f[rows] for f in F], G, 2, layout=layout, method=method,
                              threads=threads)
    for w, p in zip(whole, part):
        assert_same_bits(p, w[rows])


@given(N4=st.integers(1, 9), N5=st.integers(1, 3), steps=st.integers(0, 4),
       method=st.sampled_from(["fast", "current", "legacy"]),
       layout=st.sampled_from(["full", "packed"]), data=st.data())
def test_kept_slots_are_the_slots_of_one_call(N4, N5, steps, method, layout, data):
    F, G = symmetric_problem(N4, N5, 4, seed=N4 + 10 * N5, packed=data.draw(st.booleans()))
    keep = data.draw(st.lists(st.integers(0, steps), max_size=5))
    every = varnholt.propagate(F, G, steps, keep=range(steps + 1), layout=layout, method=method)
    kept = varnholt.propagate(F, G, steps, keep=keep, layout=layout, method=method)
    for e, k in zip(every, kept):
        assert_same_bits(k, e[:, keep])


MAX_ORDER = varnholt.core._MAX_ORDER


def variable_counts(k):
    """N5 from 1 to 4 with full arrays of order k kept small (N5**k <= 4096 columns)."""
    return st.integers(1, max(n for n in range(1, 5) if n**k <= 4096))


def flat(Dj):
    """Dj (N4, S, N5, ..., N5) as [N4*S, N5**j]: row t + N4 v, the first trailing index fastest."""
    return Dj.reshape(Dj.shape[0] * Dj.shape[1], -1, order="F")


def taylor_by_contraction(full, H):
    """sum_j 1/j! Dj contracted with h j times, at each column h of H, and the same sum of
    absolute values (the scale of its rounding)."""
    N4, S, N5 = full[0].shape
    Y, scale = np.zeros((N4 * S, H.shape[1])), np.zeros((N4 * S, H.shape[1]))
    W = np.ones((1, H.shape[1]))  # the products h[i1]...h[ij], i1 fastest
    for j, Dj in enumerate(full, start=1):
        W = (W[None, :, :] * H[:, None, :]).reshape(N5**j, -1)
        Y += flat(Dj) @ W / math.factorial(j)
        scale += np.abs(flat(Dj)) @ np.abs(W) / math.factorial(j)
    return Y.reshape(N4, S, -1, order="F"), scale.reshape(N4, S, -1, order="F")


def moments_by_monomials(full, B):
    """The mean and covariance of p(eps) = sum_j 1/j! Dj eps^j for eps = B z, z ~ N(0, I): the
    coefficients of p(B z)'s monomials z^a, with E z^a = prod (a_i - 1)!! over even a_i (0 if any
    a_i is odd); each with the same sums over |Dj| and |B| (the scale of its rounding)."""
    N4, S, N5 = full[0].shape
    r = B.shape[1]
    coefficients, bounds = [np.zeros((N4 * S, 0))], [np.zeros((N4 * S, 0))]
    exponents = [np.zeros((0, r), dtype=int)]
    for j, Dj in enumerate(full, start=1):
        tuples = np.array(np.unravel_index(np.arange(r**j), (r,) * j, order="F"))
        counts = (tuples[:, :, None] == np.arange(r)).sum(axis=0)  # [r**j, r]: a of each tuple
        a, which = np.unique(counts, axis=0, return_inverse=True)
        exponents.append(a)
        for sums, D, E in ((coefficients, Dj, B), (bounds, np.abs(Dj), np.abs(B))):
            A = D.reshape((N4 * S,) + (N5,) * j, order="F")
            for _ in range(j):  # each pass replaces the first trailing axis and moves it last
                A = np.tensordot(A, E, axes=([1], [0]))
            sums.append(A.reshape(N4 * S, -1, order="F") @ np.eye(len(a))[which.ravel()]
                        / math.factorial(j))
    c, bound, a = np.hstack(coefficients), np.hstack(bounds), np.vstack(exponents)
    odd_factorial = [math.prod(range(n - 1, 0, -2)) for n in range(2 * MAX_ORDER + 1)]

    def gaussian(a):  # E z^a over the last axis of the exponents a
        return np.where((a % 2 == 0).all(axis=-1),
                        np.prod(np.take(odd_factorial, a), axis=-1), 0).astype(float)

    first, second = gaussian(a), gaussian(a[:, None, :] + a[None, :, :])
    m, m_scale = np.zeros((N4, S)), np.zeros((N4, S))
    C, C_scale = np.zeros((N4, N4, S)), np.zeros((N4, N4, S))
    for v in range(S):
        cv, bv = c[v * N4:(v + 1) * N4], bound[v * N4:(v + 1) * N4]
        m[:, v], m_scale[:, v] = cv @ first, bv @ first
        C[:, :, v] = cv @ second @ cv.T - np.outer(m[:, v], m[:, v])
        C_scale[:, :, v] = bv @ second @ bv.T + np.outer(m_scale[:, v], m_scale[:, v])
    return (m, m_scale), (C, C_scale)


def assert_within_rounding(got, want, scale):
    """|got - want| <= 1e-13 scale, scale the sum of the terms' absolute values (the error seen
    stays below 2e-15 of it)."""
    error = np.abs(got - want)
    assert (error <= 1e-13 * scale).all(), f"{np.max(error / scale)} of the scale"


def away_from_zero(rng, shape, low, high):
    """Magnitudes in [low, high), either sign: the top order's terms stay far above the rounding
    the references allow (|h|**12 / 12! >= 2e-9 at |h| >= 1), where values near zero hide them."""
    return rng.choice([-1.0, 1.0], shape) * rng.uniform(low, high, shape)


def full_and_packed(seed, N4, S, N5, k):
    return [derivative_arrays(np.random.default_rng(seed), N4, S, N5, k, layout)
            for layout in ("full", "packed")]


# P up to 300: the points run in blocks of 120, the rows of moments in blocks of 8. More
# examples than elsewhere: at 40, a fault at order twelve alone went unseen in half the runs.
@settings(max_examples=200)
@given(N4=st.integers(1, 6), S=st.integers(1, 3), k=st.sampled_from(range(1, MAX_ORDER + 1)),
       P=st.integers(0, 300), threads=st.integers(1, 3), data=st.data())
def test_taylor_points_are_independent_and_packed_gives_the_bits_of_full(N4, S, k, P,
                                                                         threads, data):
    N5 = data.draw(variable_counts(k))
    full, packed = full_and_packed(N4 + 7 * P, N4, S, N5, k)
    H = away_from_zero(np.random.default_rng(P), (N5, P), 1, 2)
    Y = varnholt.taylor(packed, H, threads=threads)
    assert Y.shape == (N4, S, P)
    assert_same_bits(varnholt.taylor(full, H, threads=1), Y)
    want, scale = taylor_by_contraction(full, H)
    assert_within_rounding(Y, want, scale)
    points = data.draw(st.lists(st.integers(0, max(P - 1, 0)), max_size=min(P, 9)))
    assert_same_bits(varnholt.taylor(packed, H[:, points]), Y[:, :, points])


@settings(max_examples=200)
@given(N4=st.integers(1, 20), S=st.integers(1, 2), k=st.sampled_from(range(1, MAX_ORDER + 1)),
       rank=st.integers(0, 4), threads=st.integers(1, 3), data=st.data())
def test_moments_rows_are_independent_and_packed_gives_the_bits_of_full(N4, S, k, rank,
                                                                        threads, data):
    N5 = data.draw(variable_counts(k))
    full, packed = full_and_packed(N4 + 5 * N5, N4, S, N5, k)
    B = away_from_zero(np.random.default_rng(rank), (N5, min(rank, N5)), 0.5, 1)
    Sigma = B @ B.T
    Sigma = (Sigma + Sigma.T) / 2
    m, C = varnholt.moments(packed, Sigma, threads=threads)
    assert m.shape == (N4, S) and C.shape == (N4, N4, S)
    for got, want in zip(varnholt.moments(full, Sigma, threads=1), (m, C)):
        assert_same_bits(got, want)
    for got, (want, scale) in zip((m, C), moments_by_monomials(full, B)):
        assert_within_rounding(got, want, scale)
    m_v, v = varnholt.moments(packed, Sigma, output="variance")
    assert_same_bits(m_v, m)
    assert_same_bits(v, np.diagonal(C).T)
    # Ascending: C(t, s), t < s, weighs the coefficients of row s, so rows given in the other
    # order may round their covariance differently (C stays exactly symmetric).
    rows = sorted(data.draw(st.lists(st.integers(0, N4 - 1), min_size=1, max_size=N4,
                                     unique=True)))
    m_r, C_r = varnholt.moments([d[rows] for d in packed], Sigma)
    assert_same_bits(m_r, m[rows])
    assert_same_bits(C_r, C[np.ix_(rows, rows, range(S))])
