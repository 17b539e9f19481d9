"""Properties over many shapes (hypothesis): the packed layout round trips exactly, rows never
influence each other (any subset of rows gives the same bits as in the whole call, for every
method and thread count), and kept slots are the slots of one call that keeps every step."""

import numpy as np
from hypothesis import given, settings, strategies as st

import varnholt
from conftest import assert_same_bits, symmetric_problem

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
