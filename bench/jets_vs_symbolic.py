"""Jets against symbolic differentiation on the same map (bench_jets' map, n variables): the
packed derivative arrays of orders 1..K of every component, by varnholt.arrays from the code and
by sympy (differentiate along each sorted tuple, reusing the tuple's prefix, then evaluate at x0).

    python3 bench/jets_vs_symbolic.py BUILD_DIR
"""

import itertools
import sys
import time

sys.path.insert(0, f"{sys.argv[1] if len(sys.argv) > 1 else 'build'}/python")

import numpy as np  # noqa: E402
import sympy  # noqa: E402

import varnholt  # noqa: E402


def component(x, i, n, exp, sin, tanh):
    a, b, c = x[i], x[(i + 1) % n], x[(i + 2) % n]
    square = a * a
    return a + 0.05 * sin(b) * exp(-0.5 * square) + 0.1 * tanh(c) / (1.0 + square)


def by_jets(n, order, x0):
    g = lambda x: [component(x, i, n, np.exp, np.sin, np.tanh) for i in range(n)]  # noqa: E731
    return varnholt.arrays(g, x0, order)


def by_sympy(n, order, x0):
    xs = sympy.symbols(f"x0:{n}")
    at = dict(zip(xs, x0))
    out = [np.zeros((n, len(list(itertools.combinations_with_replacement(range(n), k)))))
           for k in range(1, order + 1)]
    for i in range(n):
        derivative = {(): component(xs, i, n, sympy.exp, sympy.sin, sympy.tanh)}
        for k in range(1, order + 1):
            for c, s in enumerate(itertools.combinations_with_replacement(range(n), k)):
                derivative[s] = sympy.diff(derivative[s[:-1]], xs[s[-1]])
                out[k - 1][i, c] = float(derivative[s].evalf(subs=at))
    return out


def best(f, runs):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        result = f()
        times.append(time.perf_counter() - start)
    return min(times), result


print(f"{'n':>3} {'order':>5} {'jets ms':>10} {'sympy s':>10} {'ratio':>8} {'max rel diff':>13}")
for n, order in ((3, 4), (4, 4), (3, 6)):
    x0 = [0.1 * (i % 5) - 0.2 for i in range(n)]
    tj, J = best(lambda: by_jets(n, order, x0), 5)
    ts, S = best(lambda: by_sympy(n, order, x0), 1)
    diff = max(float(np.max(np.abs(a - b)) / max(1e-300, np.max(np.abs(b)))) for a, b in zip(J, S))
    print(f"{n:>3} {order:>5} {1e3 * tj:>10.3f} {ts:>10.2f} {ts / tj:>8.0f} {diff:>13.1e}")
