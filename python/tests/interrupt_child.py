"""A call of minutes in the main thread, interrupted by SIGINT once it has run for DELAY seconds:
prints how long the interrupt took to reach Python as KeyboardInterrupt, then the shape of the
next call's D1 (that it works). Run by test_threads.py and bench/python_bench.py.

usage: interrupt_child.py METHOD THREADS DELAY
"""

import signal
import sys
import threading
import time

import numpy as np

import varnholt

method, threads, delay = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
N4, N5 = 64, 20
rng = np.random.default_rng(0)
F = [rng.uniform(0, 1, (N4, varnholt.tuples(N5, j).shape[0])) for j in range(1, 5)]
G = [rng.uniform(0, 1, (N5, varnholt.tuples(N5, j).shape[0])) / N5**j for j in range(1, 5)]
signalled = []


def interrupt():
    time.sleep(delay)
    signalled.append(time.monotonic())
    signal.raise_signal(signal.SIGINT)


threading.Thread(target=interrupt).start()
try:
    varnholt.propagate(F, G, 10**6, method=method, threads=threads, layout="packed")
    print("finished")
except KeyboardInterrupt:
    print(f"interrupted after {time.monotonic() - signalled[0]:.4f} s")
print("next call", varnholt.propagate(F[:2], G[:2], 1)[0].shape)
