"""Properties over many shapes (hypothesis): the packed layout round trips exactly, rows never
influence each other (any subset of rows gives the same bits as in the whole call, for every
method and thread count), kept slots are the slots of one call that keeps every step; taylor's
points and moments' rows never influence each other either, and symmetric arrays give the bits
of their packed form."""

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


def full_and_packed(seed, N4, S, N5, k):
    return [derivative_arrays(np.random.default_rng(seed), N4, S, N5, k, layout)
            for layout in ("full", "packed")]


# P up to 300: the points run in blocks of 120, the rows of moments in blocks of 8.
@given(N4=st.integers(1, 6), S=st.integers(1, 3), N5=st.integers(1, 4), k=st.integers(1, 4),
       P=st.integers(0, 300), threads=st.integers(1, 3), data=st.data())
def test_taylor_points_are_independent_and_packed_gives_the_bits_of_full(N4, S, N5, k, P,
                                                                         threads, data):
    full, packed = full_and_packed(N4 + 7 * P, N4, S, N5, k)
    H = np.random.default_rng(P).uniform(-1, 1, (N5, P))
    Y = varnholt.taylor(packed, H, threads=threads)
    assert Y.shape == (N4, S, P)
    assert_same_bits(varnholt.taylor(full, H, threads=1), Y)
    points = data.draw(st.lists(st.integers(0, max(P - 1, 0)), max_size=min(P, 9)))
    assert_same_bits(varnholt.taylor(packed, H[:, points]), Y[:, :, points])


@given(N4=st.integers(1, 20), S=st.integers(1, 2), N5=st.integers(1, 4), k=st.integers(1, 4),
       rank=st.integers(0, 4), threads=st.integers(1, 3), data=st.data())
def test_moments_rows_are_independent_and_packed_gives_the_bits_of_full(N4, S, N5, k, rank,
                                                                        threads, data):
    full, packed = full_and_packed(N4 + 5 * N5, N4, S, N5, k)
    B = np.random.default_rng(rank).uniform(-1, 1, (N5, min(rank, N5)))
    Sigma = B @ B.T
    Sigma = (Sigma + Sigma.T) / 2
    m, C = varnholt.moments(packed, Sigma, threads=threads)
    assert m.shape == (N4, S) and C.shape == (N4, N4, S)
    for got, want in zip(varnholt.moments(full, Sigma, threads=1), (m, C)):
        assert_same_bits(got, want)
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
