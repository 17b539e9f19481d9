"""Daemon threads inside calls of propagate (with and without a progress callable, fast and
legacy), taylor, moments and unpack while the interpreter exits: the process is to end with
status 0. Run by test_threads.py."""

import threading
import time

import numpy as np

import varnholt

N4, N5 = 64, 12
rng = np.random.default_rng(0)
columns = [varnholt._varnholt.sorted_tuple_count(N5, j) for j in range(1, 5)]
F = [rng.uniform(0, 1, (N4, c)) for c in columns]
G = [rng.uniform(0, 1, (N5, c)) / N5**j for j, c in enumerate(columns, 1)]
D = varnholt.propagate(F, G, 1, layout="packed", keep=[0, 1] * 100)  # moments of 200 slots
H = rng.uniform(-1, 1, (N5, 10**4))
P = rng.uniform(0, 1, (200, varnholt._varnholt.sorted_tuple_count(N5, 4)))
calls = [
    lambda: varnholt.propagate(F, G, 20, layout="packed", threads=4),
    lambda: varnholt.propagate(F, G, 20, layout="packed", threads=4, progress=lambda d, t: None),
    lambda: varnholt.propagate(F[:2], G[:2], 200, layout="packed", method="legacy"),
    lambda: varnholt.taylor([d[:, :2] for d in D], H, threads=4),
    lambda: varnholt.moments(D, np.eye(N5), threads=4),
    lambda: varnholt.unpack(P, N5, 4),
]


def again_and_again(call):
    while True:
        call()


for call in calls:
    threading.Thread(target=again_and_again, args=(call,), daemon=True).start()
time.sleep(0.5)
