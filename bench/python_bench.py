"""Benchmarks of the Python package, ratios side by side in one run:
  call     propagate from Python against the same call from C++ (bench/propagate_call_floor)
           and, for the tiny call, against Octave's call of varnholt_propagate (build/oct);
  threads  two Python threads each calling propagate(..., threads=1) at once against one call;
  ctrl_c   the time from Ctrl-C to KeyboardInterrupt during a call of many seconds;
  dask     varnholt.dask.propagate on 4 local worker processes against 1 (and one call);
  refuse   the time to refuse a Keep of 10^7 entries (one bad entry at the end; outputs too
           large for memory).

    python3 bench/python_bench.py BUILD_DIR [PART ...]
"""

import os
import pathlib
import statistics
import subprocess
import sys
import textwrap
import threading
import time

import numpy as np

# Dask's worker processes import this file again as their __main__ (spawned): only the package
# at module level, the benchmarks under the __main__ guard.
build = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "build").resolve()
sys.path.insert(0, str(build / "python"))
import varnholt  # noqa: E402
import varnholt.dask  # noqa: E402

CTRL_C_CHILD = pathlib.Path(__file__).resolve().parents[1] / "python" / "tests" / "interrupt_child.py"


def packed_model(N4, n, seed=1):
    """Random packed arrays (symmetric by construction), a contractive map."""
    rng = np.random.default_rng(seed)
    counts = [varnholt.tuples(n, j).shape[0] for j in range(1, 5)]
    F = [np.asfortranarray(rng.uniform(0, 1, (N4, c))) for c in counts]
    G = [np.asfortranarray(rng.uniform(0, 1, (n, c)) / n**j) for j, c in enumerate(counts, 1)]
    return F, G


def median_time(f, least=11, budget=1.0):
    f()
    times = []
    while len(times) < least or (sum(times) < budget and len(times) < 2000):
        start = time.perf_counter()
        f()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def cpu():
    fields = {}
    for line in subprocess.run(["lscpu"], capture_output=True, text=True).stdout.splitlines():
        key, _, value = line.partition(":")
        fields[key.strip()] = value.strip()
    flags = [f for f in fields.get("Flags", "").split() if f.startswith("avx")]
    return (f"{fields.get('Model name')}, family {fields.get('CPU family')} model "
            f"{fields.get('Model')}, {fields.get('CPU(s)')} processors, {' '.join(flags)}; "
            f"load average {os.getloadavg()[0]:.1f}")


def cxx_call(n, N4, steps, layout, method, threads, at_once=1):
    out = subprocess.run([str(build / "bin" / "propagate_call_floor"), str(n), str(N4), str(steps),
                          layout, method, str(threads), str(at_once)], capture_output=True,
                         text=True, check=True)
    return float(out.stdout.split()[7])


def octave_tiny_call():
    """Median of varnholt_propagate(F, G, 1, 'Layout', 'packed') at N5 = 2, N4 = 1 in Octave."""
    script = textwrap.dedent(f"""
        addpath('{build / 'oct'}');
        rand('seed', 1); F = {{}}; G = {{}};
        for j = 1:4, F{{j}} = rand(1, nchoosek(2 + j - 1, j)); G{{j}} = rand(2, nchoosek(2 + j - 1, j)) / 2^j; end
        [a, b, c, d] = varnholt_propagate(F, G, 1, 'Layout', 'packed');
        t = zeros(1, 2001);
        for i = 1:numel(t), tic; [a, b, c, d] = varnholt_propagate(F, G, 1, 'Layout', 'packed'); t(i) = toc; end
        printf('%.9g\\n', median(t));
    """)
    out = subprocess.run(["octave-cli", "--no-gui", "--quiet", "--norc", "--eval", script],
                         capture_output=True, text=True)
    return float(out.stdout.split()[-1]) if out.returncode == 0 else float("nan")


def part_call():
    print("| call | Python | C++ (varnholt::propagate) | Python / C++ | Python - C++ |")
    print("|---|---|---|---|---|")
    for n, N4, threads in ((20, 64, 1), (20, 64, 0), (2, 1, 0)):
        F, G = packed_model(N4, n)
        py = median_time(lambda: varnholt.propagate(F, G, 1, layout="packed", threads=threads or None))
        cxx = cxx_call(n, N4, 1, "packed", "fast", threads)
        print(f"| N5 = {n}, N4 = {N4}, packed, 1 step, fast, threads {threads or 'default'} | "
              f"{py * 1e6:.1f} µs | {cxx * 1e6:.1f} µs | {py / cxx:.3f} | {(py - cxx) * 1e6:+.1f} µs |")
    octave = octave_tiny_call()
    F, G = packed_model(1, 2)
    py = median_time(lambda: varnholt.propagate(F, G, 1, layout="packed"))
    print(f"\nTiny call (N5 = 2, N4 = 1, packed, 1 step, fast): Python {py * 1e6:.1f} µs, Octave "
          f"(varnholt_propagate, build/oct) {octave * 1e6:.1f} µs, C++ "
          f"{cxx_call(2, 1, 1, 'packed', 'fast', 0) * 1e6:.1f} µs")


def part_threads():
    F, G = packed_model(64, 20)
    call = lambda: varnholt.propagate(F, G, 1, layout="packed", threads=1)  # noqa: E731

    def two_at_once():
        threads = [threading.Thread(target=call) for _ in range(2)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()

    one = median_time(call, budget=2.0)
    two = median_time(two_at_once, budget=2.0)
    cxx_one = cxx_call(20, 64, 1, "packed", "fast", 1)
    cxx_two = cxx_call(20, 64, 1, "packed", "fast", 1, at_once=2)
    print(f"\nTwo threads each calling propagate(..., threads=1) at once (N5 = 20, N4 = 64,"
          f" packed, 1 step), against one call:\n"
          f"  Python: {two * 1e3:.1f} ms against {one * 1e3:.1f} ms, {two / one:.2f}x\n"
          f"  C++ (the host's own bound): {cxx_two * 1e3:.1f} ms against {cxx_one * 1e3:.1f} ms, "
          f"{cxx_two / cxx_one:.2f}x\n"
          f"  two at once, Python against C++: {two / cxx_two:.2f}")


def part_ctrl_c():
    print("\nCtrl-C 2 s into a call of minutes (N5 = 20, N4 = 64, packed): time to KeyboardInterrupt")
    for method, threads in (("fast", 1), ("fast", 8), ("legacy", 1)):
        latencies = []
        for _ in range(3):
            out = subprocess.run([sys.executable, str(CTRL_C_CHILD), method, str(threads), "2"],
                                 capture_output=True, text=True, timeout=60,
                                 env=dict(os.environ, PYTHONPATH=str(build / "python")))
            latencies.append(float(out.stdout.split()[2]))
        print(f"  {method}, {threads} thread(s): " + ", ".join(f"{x * 1e3:.1f} ms" for x in latencies))


def part_dask():
    from distributed import Client, LocalCluster

    n, N4, steps = 20, 512, 3
    F, G = packed_model(N4, n)
    options = dict(keep=[steps], layout="packed", method="fast")
    one = varnholt.propagate(F, G, steps, threads=1, **options)
    t_one = median_time(lambda: varnholt.propagate(F, G, steps, threads=1, **options), least=5,
                        budget=0)
    print(f"\nDask (N5 = {n}, N4 = {N4}, {steps} steps, fast, packed, one thread per worker, "
          f"median of 5 after a warm-up): one call on one thread {t_one:.3f} s")
    times = {}
    for workers in (1, 4):
        with LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                          dashboard_address="127.0.0.1:0", scheduler_port=0) as cluster, \
                Client(cluster) as client:
            D = varnholt.dask.propagate(F, G, steps, client=client, **options)
            same = all(np.array_equal(a.view(np.uint64), b.view(np.uint64)) for a, b in zip(D, one))
            times[workers] = median_time(lambda: varnholt.dask.propagate(F, G, steps, client=client,
                                                                         **options),
                                         least=5, budget=0)
            print(f"  {workers} worker(s): {times[workers]:.3f} s, the bits of one call: {same}")
    print(f"  4 workers against 1: {times[1] / times[4]:.2f}x")


def part_refuse():
    F, G = [np.ones((1000, 20))], [np.eye(20)]
    print("\nRefusing a Keep of 10^7 entries (N5 = 20, N4 = 1000), median of 5:")
    for what, keep in (("its last entry beyond steps", np.r_[np.zeros(10**7 - 1), 5]),
                       ("outputs beyond memory", np.zeros(10**7))):
        def refused():
            try:
                varnholt.propagate(F, G, 2, keep=keep)
            except varnholt.VarnholtError:
                return
            raise AssertionError("accepted")
        print(f"  {what}: {median_time(refused, least=5, budget=0) * 1e3:.0f} ms")


if __name__ == "__main__":
    print(f"CPU: {cpu()}")
    for part in sys.argv[2:] or ["call", "threads", "ctrl_c", "dask", "refuse"]:
        globals()[f"part_{part}"]()
