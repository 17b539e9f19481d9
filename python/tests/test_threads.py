"""Calls from several Python threads at once (the GIL is released while a kernel runs) give the
bits of one call; Ctrl-C during a long call raises KeyboardInterrupt in the caller soon after,
and the next call works; a thread's stop check ends its calls; daemon threads inside calls do
not keep the interpreter from exiting cleanly; under an affinity mask of two processors every
function called with no thread count named runs on two at most."""

import os
import subprocess
import sys
import threading
import time

import pytest

import varnholt
from conftest import assert_same_bits, symmetric_problem


def test_calls_from_several_threads_at_once_give_the_bits_of_one_call(in_tmp_path):
    F, G = symmetric_problem(24, 6)
    expected = {m: varnholt.propagate(F, G, 2, method=m, threads=1) for m in ("fast", "legacy")}
    results, errors = {}, []

    def run(i):
        try:
            method = "fast" if i % 2 else "legacy"
            threads = 1 + i % 3 if method == "fast" else 1  # the exact methods run on one
            results[i] = (method, varnholt.propagate(F, G, 2, method=method, threads=threads))
        except BaseException as e:  # noqa: B036 - reported below
            errors.append(e)

    threads = [threading.Thread(target=run, args=(i,)) for i in range(6)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not errors
    for method, D in results.values():
        for got, want in zip(D, expected[method]):
            assert_same_bits(got, want)


# The interrupt comes 1, 1.33 and 1.67 s into calls of minutes (interrupt_child.py), which
# measures the delay from the moment the signal is raised. The README promises milliseconds (the
# poll takes the GIL back at most every 10 ms): 0.1 s at most. The three phases a third of a
# second apart make a poll once a second take 2/3 s or more in one of them; a phase whose delay is
# over is tried once more, so that a loaded machine passes.
CHILD = os.path.join(os.path.dirname(os.path.abspath(__file__)), "interrupt_child.py")
BOUND = 0.1


def interrupted_call(cwd, method, threads, after):
    """The delay of one call interrupted `after` s in, after checking that the next call works."""
    run = subprocess.run([sys.executable, CHILD, method, str(threads), str(after)], cwd=cwd,
                         capture_output=True, text=True, timeout=60, env=os.environ)
    assert run.returncode == 0, run.stderr
    lines = run.stdout.splitlines()
    assert lines[0].startswith("interrupted after "), run.stdout
    assert lines[1] == "next call (64, 1, 20)"
    return float(lines[0].split()[2])


@pytest.mark.parametrize("method, threads", [("fast", 1), ("fast", 4), ("legacy", 1)])
def test_ctrl_c_interrupts_a_long_call(tmp_path, method, threads):
    delays = {}
    for after in (1.0, 1.33, 1.67):
        delays[after] = [interrupted_call(tmp_path, method, threads, after)]
        if delays[after][0] >= BOUND:
            delays[after].append(interrupted_call(tmp_path, method, threads, after))
    assert all(min(d) < BOUND for d in delays.values()), f"interrupt delays {delays} s"


def test_a_stop_check_ends_the_calls_of_its_thread_only(in_tmp_path):
    F, G = symmetric_problem(64, 12)
    outcome = {}

    def stopped_after(seconds):
        start = time.monotonic()

        def check():
            if time.monotonic() - start > seconds:
                raise TimeoutError("stopped")
        return check

    def run(name, check):
        varnholt._varnholt.set_thread_interrupt(check)
        try:
            varnholt.propagate(F, G, 10**6, threads=2)
            outcome[name] = "finished"
        except TimeoutError:
            outcome[name] = time.monotonic()
        finally:
            varnholt._varnholt.set_thread_interrupt(None)

    start = time.monotonic()
    thread = threading.Thread(target=run, args=("thread", stopped_after(0.2)))
    thread.start()
    thread.join(timeout=30)
    assert isinstance(outcome.get("thread"), float) and outcome["thread"] - start < 5
    assert varnholt.propagate(F[:1], G[:1], 1)[0].shape == (64, 1, 12)  # no check left behind


EXIT_CHILD = os.path.join(os.path.dirname(os.path.abspath(__file__)), "daemon_exit_child.py")


def test_the_interpreter_exits_cleanly_with_daemon_threads_inside_calls(tmp_path):
    runs = [subprocess.Popen([sys.executable, EXIT_CHILD], cwd=tmp_path, env=os.environ,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            for _ in range(10)]
    for run in runs:
        out, err = run.communicate(timeout=120)
        assert (run.returncode, err) == (0, "")


def test_a_stopped_call_touches_no_more_than_a_chunk_of_its_large_result(tmp_path):
    # taylor's Y of 1 GB, stopped at the first look at the stop check: the result is zeroed a
    # chunk at a time after a look, not all at once before the first (a child process, whose
    # peak memory tells).
    child = """if True:
        import resource, threading, numpy as np, varnholt
        D = [np.ones((1000, 1, 2))]
        H = np.ones((2, 125000))
        before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
        def stop():
            raise InterruptedError
        def run():
            varnholt._varnholt.set_thread_interrupt(stop)
            try:
                varnholt.taylor(D, H)
            except InterruptedError:
                print("stopped", (resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before) // 1024)
        thread = threading.Thread(target=run)
        thread.start()
        thread.join()
    """
    run = subprocess.run([sys.executable, "-c", child], cwd=tmp_path, capture_output=True,
                         text=True, timeout=120, env=os.environ)
    word, grown_mib = run.stdout.split()
    assert word == "stopped" and int(grown_mib) < 100, run.stdout + run.stderr


# Counted in a child process under an affinity mask of two processors: the threads of the
# process, seen from the progress report while the call's team runs.
# Every function with no thread count named, each call counted by a sampler thread that reads
# /proc/self/task while the call runs without the GIL (the functions that hold it run on the
# calling thread). Prints the processors the library sees, then a function and its count a line.
MASKED_CHILD = """
import os, threading, numpy as np, varnholt
from conftest import symmetric_problem

def tasks():
    return len(os.listdir("/proc/self/task"))

# The most tasks seen in each call, by the call's number: a sample the sampler took during one
# call but stored after it (it waits for the GIL in between) counts for that call alone.
most, call, active, done = {}, [0], threading.Event(), threading.Event()
def sample():
    while not done.is_set():
        if active.wait(0.01):
            n = call[0]
            most[n] = max(most.get(n, 0), tasks())
sampler = threading.Thread(target=sample, daemon=True)
sampler.start()

def threads_during(f):
    call[0] += 1
    base = tasks()
    active.set()
    f()
    active.clear()
    return max(most.get(call[0], base), base) - base + 1

F, G = symmetric_problem(256, 12, packed=True)
Fs, Gs = symmetric_problem(256, 6, order=6, packed=True)
D = varnholt.propagate(F, G, 4, keep=[1, 2, 3, 4], layout="packed")
H = np.full((12, 2000), 0.01)
P = D[2][:, 0, :]
N4, N5 = 128, 12
IN = [np.full((N4, N5**j), 0.1**j) for j in range(1, 5)]
IN += [np.eye(N5) / N5] + [np.full((N5, N5**j), 0.01**j) for j in range(2, 5)]
calls = {
    "propagate fast": lambda: varnholt.propagate(F, G, 12, layout="packed"),
    "propagate series": lambda: varnholt.propagate(Fs, Gs, 16, layout="packed"),
    "taylor": lambda: varnholt.taylor(D, H),
    "moments": lambda: varnholt.moments(D, 0.01 * np.eye(12)),
    "pack": lambda: varnholt.pack(varnholt.unpack(P, 12, 3), 3),
    "unpack": lambda: varnholt.unpack(P, 12, 3),
    "tuples": lambda: varnholt.tuples(12, 4),
}
for library in varnholt.LIBRARIES:
    order = 4 if library == "Varnholt_fast_Mex" else 2  # the exact ones at order 4 take long
    calls[library] = lambda library=library, order=order: varnholt.call(library, *IN, 2, 0,
                                                                        order, N4, N5)
print(varnholt._varnholt.default_threads())
for name, f in calls.items():
    print(name, threads_during(f), sep=",")
done.set()
"""


def test_default_threads_of_every_function_stay_within_the_affinity_mask(tmp_path):
    if not os.path.isdir("/proc/self/task") or not hasattr(os, "sched_setaffinity"):
        pytest.skip("needs Linux's /proc/self/task and affinity masks")
    # numpy's BLAS starts its own threads when first used; they are not the library's.
    env = dict(os.environ, OPENBLAS_NUM_THREADS="1", OMP_NUM_THREADS="1",
               PYTHONPATH=os.pathsep.join([os.path.dirname(os.path.abspath(__file__)),
                                           os.environ.get("PYTHONPATH", "")]))
    run = subprocess.run(["taskset", "-c", "0-1", sys.executable, "-c", MASKED_CHILD],
                         cwd=tmp_path, capture_output=True, text=True, timeout=120, env=env)
    assert run.returncode == 0, run.stderr
    lines = run.stdout.splitlines()
    assert int(lines[0]) <= 2
    counts = {name: int(count) for name, count in (line.split(",") for line in lines[1:])}
    # Calls this large share their work among every processor allowed, and the sampler sees it;
    # the layout functions and the exact libraries run on the calling thread.
    shared = ("propagate fast", "propagate series", "taylor", "moments", "Varnholt_fast_Mex")
    alone = ("pack", "unpack", "tuples", "Varnholt_v3_Mex", "Varnholt_Mex")
    assert counts == {**{name: 2 for name in shared}, **{name: 1 for name in alone}}, counts
