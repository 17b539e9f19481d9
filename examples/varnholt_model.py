"""From a model to its answers: the demo's predator-prey map and observable written as ordinary
Python functions, their derivative arrays from jets (varnholt.arrays), 20 steps propagated, the
Taylor fan and the standard deviation of the observable from a Gaussian start.

    python3 examples/varnholt_model.py

Exits non-zero unless the answers agree with those of the hand-written arrays (to rounding).
"""

import math
import sys

import numpy as np

import varnholt

r, a, b, d = 1.0, 2.0, 1.5, 0.75
zs = np.array([d / b, r * (1 - d / b) / a])  # the steady state: g(zs) = zs


def g(z):
    return [z[0] * np.exp(r * (1 - z[0]) - a * z[1]), z[1] * np.exp(b * z[0] - d)]


def f(z):
    return np.log(z[0] + z[1])


def answers(F, G):
    """The fan [21, 12] (radius 0.08, twelve directions) and the standard deviations [21]."""
    D = varnholt.propagate(F, G, 20, keep=range(21), layout="packed")
    theta = 2 * np.pi * np.arange(12) / 12
    fan = varnholt.taylor(D, 0.08 * np.vstack([np.cos(theta), np.sin(theta)]))[0]
    _, variance = varnholt.moments(D, np.diag([0.08, 0.02]) ** 2, output="variance")
    return fan, np.sqrt(variance[0])


# The hand-written arrays: at the steady state each component of g is z_i exp(c0 + c'z) with the
# exponent zero, so d^alpha g_i = z_i c^alpha + alpha_i c^(alpha - e_i); and
# d^alpha log(x + y) = (-1)^(k-1) (k-1)! / (x + y)^k with k = |alpha|.
C = np.array([[-r, -a], [b, 0.0]])


def ricker_partial(alpha, i):
    v = zs[i] * np.prod(C[i] ** alpha)
    if alpha[i] > 0:
        beta = alpha.copy()
        beta[i] -= 1
        v += alpha[i] * np.prod(C[i] ** beta)
    return v


def log_sum_partial(alpha, _row):
    k = int(alpha.sum())
    return (-1) ** (k - 1) * math.factorial(k - 1) / zs.sum() ** k


def hand_written(partial, rows, order=4):
    """Packed arrays of orders 1..order from a closed form of d^alpha (alpha: the counts)."""
    out = []
    for k in range(1, order + 1):
        T = np.asarray(varnholt.tuples(2, k), dtype=int)
        T = T - T.min()  # zero-based, whichever base the tuples come in
        P = np.zeros((rows, T.shape[0]))
        for c, t in enumerate(T):
            alpha = np.bincount(t, minlength=2)
            for i in range(rows):
                P[i, c] = partial(alpha, i)
        out.append(P)
    return out


def main() -> int:
    G = varnholt.arrays(g, zs, 4, fixed_point=True)
    F = varnholt.arrays(f, zs, 4)
    fan, sd = answers(F, G)
    print("From the model: standard deviation of log(x + y) after 0, 1, 5, 20 steps:",
          " ".join(f"{sd[v]:.5f}" for v in (0, 1, 5, 20)))
    fan0, sd0 = answers(hand_written(log_sum_partial, 1), hand_written(ricker_partial, 2))
    agree = (np.max(np.abs(fan - fan0)) <= 1e-14 * np.max(np.abs(fan0))
             and np.max(np.abs(sd - sd0)) <= 1e-14 * np.max(sd0))
    print("The same answers as from the hand-written arrays:", "yes" if agree else "NO")
    return 0 if agree else 1


if __name__ == "__main__":
    sys.exit(main())
