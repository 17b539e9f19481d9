"""The arrays varnholt returns are the derivatives of a composed map: the Python twin of
varnholt_demo.m.

    python3 examples/varnholt_demo.py [PICTURE.png]

A predator-prey map of Ricker type, prey x and predator y,
    g(x, y) = (x * exp(r*(1 - x) - a*y),  y * exp(b*x - d)),
has a steady state z* = (d/b, r*(1 - d/b)/a) with g(z*) = z*. The observable is
f(x, y) = log(x + y), the logarithm of the total population. The demo builds the derivative
arrays of g and f at z* analytically, orders one to four, in full symmetric storage, and lets
the libraries propagate them over V steps: slot V then holds the derivatives of
    F(z) = f(g(g(...g(z)...)))     (V copies of g)
at z*. Their order-four Taylor polynomial P must match F up to an error that falls like |h|^5
as the displacement h shrinks: halving h divides the error by 32. The picture of the error
against |h| is drawn with matplotlib (Agg, no display) to PICTURE.png (default:
varnholt_convergence.png in the temporary folder).
"""

import itertools
import math
import os
import statistics
import sys
import tempfile
import time

import numpy as np

import varnholt

r, a, b, d = 1.0, 2.0, 1.5, 0.75
zs = np.array([d / b, r * (1 - d / b) / a])
n, V = 2, 5  # variables, steps
C = np.array([[-r, -a], [b, 0.0]])  # the exponents' coefficients of prey and predator


def g(z):
    return np.array([z[0] * math.exp(r * (1 - z[0]) - a * z[1]), z[1] * math.exp(b * z[0] - d)])


def f(z):
    return math.log(z[0] + z[1])


def ricker_partial(alpha, i):
    """d^alpha g_i at z*: each component is z_i exp(c0 + c'z) with the exponent zero at the
    steady state, so d^alpha = z_i c^alpha + alpha_i c^(alpha - e_i)."""
    c = C[i]
    v = zs[i] * np.prod(c**alpha)
    if alpha[i] > 0:
        beta = alpha.copy()
        beta[i] -= 1
        v += alpha[i] * np.prod(c**beta)
    return v


def log_sum_partial(alpha, _row):
    """d^alpha log(x + y) = (-1)^(k-1) (k-1)! / (x + y)^k with k = |alpha|."""
    k = int(alpha.sum())
    return (-1) ** (k - 1) * math.factorial(k - 1) / zs.sum() ** k


def derivative_array(partial, rows, k):
    """Order-k array [rows, n^k]: column i1 + i2*n + ... (zero-based, i1 fastest) holds the
    derivative with respect to x_i1, ..., x_ik; every ordering of the indices is filled."""
    D = np.zeros((rows, n**k), order="F")
    for idx in itertools.product(range(n), repeat=k):
        alpha = np.bincount(idx, minlength=n)  # how often each variable is differentiated
        column = sum(i * n**m for m, i in enumerate(idx))
        for t in range(rows):
            D[t, column] = partial(alpha, t)
    return D


def timed_call(name, *inputs):
    """The four outputs of one call, and the median of 21 calls made after it."""
    out = varnholt.call(name, *inputs)
    times = []
    for _ in range(21):
        start = time.perf_counter()
        out = varnholt.call(name, *inputs)
        times.append(time.perf_counter() - start)
    return out, statistics.median(times)


def draw_convergence(path, s, err4, err3):
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    reference = 0.1 * err4[-1] * (s / s[-1]) ** 5
    fig, ax = plt.subplots(figsize=(7.2, 5.4), dpi=100)
    ax.loglog(s, err4, "o-", label="orders 1-4")
    ax.loglog(s, err3, "s-", label="orders 1-3")
    ax.loglog(s, reference, "k--", label="C h^5")
    ax.grid(True, which="both", alpha=0.4)
    ax.set_xlabel("|h|")
    ax.set_ylabel("|F(z* + h) - P(h)|")
    ax.set_title("Taylor polynomial of the composed map from the library's arrays")
    ax.legend(loc="lower right")
    fig.savefig(path)
    plt.close(fig)


def main(path):
    F = [derivative_array(log_sum_partial, 1, k) for k in range(1, 5)]
    G = [derivative_array(lambda alpha, i: ricker_partial(alpha, i), n, k) for k in range(1, 5)]
    print(f"Steady state z* = ({zs[0]:.4f}, {zs[1]:.4f}), |g(z*) - z*| = "
          f"{np.linalg.norm(g(zs) - zs):.1e}")
    J = G[0]
    print(f"Jacobian of g at z*: [{J[0, 0]:.3f} {J[0, 1]:.3f}; {J[1, 0]:.3f} {J[1, 1]:.3f}], "
          f"eigenvalue modulus {max(abs(np.linalg.eigvals(J))):.3f}\n")

    # N1 = V steps, N2 = 1 (slot 0 holds f itself), N3 = 4, N4 = 1 row, N5 = n variables; the
    # current library makes sure of tmp.txt in the working folder: run in a temporary one.
    here = os.getcwd()
    with tempfile.TemporaryDirectory() as folder:
        os.chdir(folder)
        try:
            cur, t_cur = timed_call("Varnholt_v3_Mex", *F, *G, V, 1, 4, 1, n)
            leg, t_leg = timed_call("Varnholt_Mex", *F, *G, V, 1, 4, 1, n)
            fst, t_fst = timed_call("Varnholt_fast_Mex", *F, *G, V, 1, 4, 1, n, 1)
            by_name = varnholt.propagate(F, G, V, keep=[V], method="current")
        finally:
            os.chdir(here)

    u = np.array([0.6, -0.8])  # direction of the displacement
    s = 0.16 / 2.0 ** np.arange(7)
    H = np.outer(u, s)  # one displacement h = |h| u per column
    exact = np.zeros(s.size)
    for q in range(s.size):
        z = zs + H[:, q]
        for _ in range(V):
            z = g(z)
        exact[q] = f(z)

    def error(out, order):
        """|F - P| at every column of H, P(h) = F(z*) + sum over k of 1/k! sum over tuples
        OUTk[0, V, i1..ik] h_i1 ... h_ik: the Taylor polynomial of slot V of out."""
        last_slot = [o[:, V:] for o in out]
        return abs(exact - varnholt.taylor(last_slot, H, value=[[f(zs)]], order=order)[0, 0])

    libraries = {"Varnholt_v3_Mex": cur, "Varnholt_Mex": leg, "Varnholt_fast_Mex": fst}
    err = {name: error(out, 4) for name, out in libraries.items()}
    err3 = error(cur, 3)
    err4 = err["Varnholt_v3_Mex"]
    print(f"F = f composed with {V} copies of g; P = order-four Taylor polynomial from the library")
    print(f"{'|h|':>10}  {'|F - P|':>12}  {'ratio':>8}    {'orders 1-3 only':>14}  {'ratio':>8}")
    for q in range(s.size):
        if q == 0:
            print(f"{s[q]:10.5f}  {err4[q]:12.3e}  {'':>8}    {err3[q]:14.3e}  {'':>8}")
        else:
            print(f"{s[q]:10.5f}  {err4[q]:12.3e}  {err4[q - 1] / err4[q]:8.2f}    "
                  f"{err3[q]:14.3e}  {err3[q - 1] / err3[q]:8.2f}")
    # The last three halvings of every library: at the largest steps the terms of order six and
    # above still show.
    last = {name: e[-4:-1] / e[-3:] for name, e in err.items()}
    h5 = all(np.all(abs(r - 32) < 1) for r in last.values())
    if h5:
        print("Halving h divides the error by 2^5 = 32: the four arrays are the derivatives of F")
        print("(without the order-four term the ratio is 2^4 = 16).")
    else:
        print("The ratio is not 2^5 = 32: these arrays are NOT the derivatives of F.")
    print("Last ratios: " + ", ".join(f"{name} {' '.join(f'{x:.2f}' for x in r)}"
                                      for name, r in last.items()))
    draw_convergence(path, s, err4, err3)
    print(f"The picture: {path}\n")

    rel = max(np.max(abs(c - l)) / np.max(abs(c)) for c, l in zip(cur, leg))
    rel_fast = max(np.max(abs(c - x)) / np.max(abs(c)) for c, x in zip(cur, fst))
    same = all(np.array_equal(p[:, 0], c[:, V]) for p, c in zip(by_name, cur))
    print(f"Varnholt_v3_Mex and Varnholt_Mex agree to a relative {rel:.1e} over all slots and orders")
    print("(the same chain rule, summed in different orders); Varnholt_fast_Mex, which contracts")
    print(f"one index at a time, agrees with them to {rel_fast:.1e}. varnholt.propagate(..., "
          f"method='current') gives {'the same bits as' if same else 'OTHER BITS THAN'} "
          "Varnholt_v3_Mex's last slot.")
    print(f"Median of 21 calls after a first one, {V} steps, {n} variables: Varnholt_v3_Mex "
          f"{1e6 * t_cur:.3g} us,")
    print(f"Varnholt_Mex {1e6 * t_leg:.3g} us, Varnholt_fast_Mex (one thread) {1e6 * t_fst:.3g} us.")

    # An uncertain start z* + eps, eps ~ N(0, 0.01^2 I): the exact standard deviation of the
    # order-four polynomial of log(x + y) after 0..V steps.
    D = varnholt.propagate(F, G, V, keep=range(V + 1), layout="packed")
    _, variance = varnholt.moments(D, 0.01**2 * np.eye(n), output="variance")
    print(f"\nStart z* + eps, eps ~ N(0, 0.01^2 I): standard deviation of log(x + y) after "
          f"0..{V} steps\n  " + " ".join(f"{x:.5f}" for x in np.sqrt(variance[0])))
    agree = rel < 1e-14 and rel_fast < 1e-14
    return 0 if h5 and same and agree else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else
                  os.path.join(tempfile.gettempdir(), "varnholt_convergence.png")))
