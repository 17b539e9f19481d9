"""varnholt.dask on clusters of worker processes (ports chosen by the system): the bits of one
call for every method and cut; the first failure ends the call at once and stops the other
blocks on their workers; a lost worker's block runs again elsewhere, and only when the
scheduler gives up on it is it reported as a lost worker naming the block and its rows; a closed
client, no workers, a timeout, no rows and bad options each end the call with their own error.
A scheduler and workers started as processes of their own, over TCP, stop answering and lose a
worker mid-call."""

import os
import pathlib
import shutil
import signal
import subprocess
import sys
import threading
import time

import numpy as np
import pytest

dask = pytest.importorskip("dask")
distributed = pytest.importorskip("distributed")

import varnholt  # noqa: E402
import varnholt.dask  # noqa: E402
from conftest import assert_same_bits, symmetric_problem  # noqa: E402

LONG = 10**6  # steps of a call of minutes


def local_cluster(folder, workers, allowed_failures=3):
    """A cluster of worker processes in folder, ports chosen by the system, whose scheduler
    gives up on a task after allowed_failures lost workers."""
    with dask.config.set({"distributed.scheduler.allowed-failures": allowed_failures,
                          "temporary-directory": str(folder)}):
        return distributed.LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                                        dashboard_address="127.0.0.1:0", scheduler_port=0,
                                        local_directory=str(folder))


@pytest.fixture(scope="module")
def cluster(tmp_path_factory):
    with local_cluster(tmp_path_factory.mktemp("workers"), 3) as c:
        yield c


@pytest.fixture(scope="module")
def client(cluster):
    with distributed.Client(cluster) as c:
        yield c


def executing(client):
    """Tasks running on the workers now, by worker."""
    return client.run(lambda dask_worker: len(dask_worker.state.executing))


def wait_until_idle(client, seconds=30):
    """The workers' running tasks once none is left, or after `seconds`."""
    end = time.monotonic() + seconds
    while any((running := executing(client)).values()) and time.monotonic() < end:
        time.sleep(0.1)
    return running


def test_row_blocks_are_contiguous_whole_tiles_in_row_order():
    for N4 in (1, 7, 8, 9, 40, 100):
        for blocks in (1, 2, 3, 5, 20):
            for method in ("fast", "legacy"):
                ranges = varnholt.dask.row_blocks(N4, blocks, method)
                assert [i for r in ranges for i in r] == list(range(N4))
                if method == "fast":
                    assert all(r.start % 8 == 0 for r in ranges)


@pytest.mark.parametrize("method,layout,blocks", [("fast", "packed", None), ("fast", "full", 5),
                                                  ("current", "full", 2), ("legacy", "packed", 4),
                                                  ("series", "packed", 3)])
def test_sharded_call_gives_the_bits_of_one_call(client, method, layout, blocks, tmp_path,
                                                 monkeypatch):
    monkeypatch.chdir(tmp_path)
    F, G = symmetric_problem(37, 4, seed=3, packed=layout == "packed")
    one = varnholt.propagate(F, G, 3, keep=[0, 3, 1], layout=layout, method=method)
    reports = []
    sharded = varnholt.dask.propagate(F, G, 3, keep=[0, 3, 1], layout=layout, method=method,
                                      client=client, blocks=blocks,
                                      progress=lambda done, total: reports.append((done, total)))
    for s, o in zip(sharded, one):
        assert_same_bits(s, o)
    assert reports[-1] == (37, 37) and sorted(reports) == reports


def test_numbers_vectors_and_no_rows_are_as_in_one_call(client):
    for F, G in (([1, 0], [2, 2]), ([np.ones((0, 2)), np.ones((0, 4))], [np.eye(2), np.ones((2, 4))])):
        one = varnholt.propagate(F, G, 2, keep=[0, 1, 2])
        for s, o in zip(varnholt.dask.propagate(F, G, 2, keep=[0, 1, 2], client=client), one):
            assert_same_bits(s, o)


@pytest.mark.parametrize("options,message", [
    (dict(keep=[2]), r"keep\[0\] must be a whole number"),
    (dict(blocks=2.5), "blocks must be None or a whole number"),
    (dict(timeout=-1), "timeout must be None or a number of seconds"),
    (dict(progress="yes"), "progress must be None, True, False or a callable"),
])
def test_a_call_that_does_not_fit_together_fails_before_any_work(client, options, message):
    F, G = symmetric_problem(5, 2, order=2)
    with pytest.raises(varnholt.CallValueError, match=message) as e:
        varnholt.dask.propagate(F, G, 1, client=client, **options)
    assert e.value.id.startswith("varnholt:propagate:")


def test_an_error_of_a_call_on_a_worker_arrives_with_its_type_and_id(client):
    with pytest.raises(varnholt.CallValueError) as e:
        client.submit(varnholt.propagate, [1], [1], 2.5).result()
    assert e.value.id == "varnholt:propagate:steps"


def test_a_timeout_ends_the_call_and_stops_its_blocks_on_the_workers(client):
    F, G = symmetric_problem(24, 12, seed=1, scale=0.05)
    with pytest.raises(varnholt.dask.CallTimeout) as e:
        varnholt.dask.propagate(F, G, LONG, client=client, timeout=0.5)
    assert isinstance(e.value, TimeoutError) and e.value.blocks == [0, 1, 2]
    assert not any(wait_until_idle(client).values())  # not minutes of orphaned work


def test_a_client_closed_during_the_call_ends_it_with_a_clear_error(cluster):
    F, G = symmetric_problem(24, 12, seed=1, scale=0.05)
    outcome = []
    other = distributed.Client(cluster)

    def call():
        try:
            varnholt.dask.propagate(F, G, LONG, client=other)
        except Exception as e:  # reported below
            outcome.append(e)

    thread = threading.Thread(target=call)
    thread.start()
    time.sleep(1)
    other.close()
    thread.join(timeout=30)
    assert len(outcome) == 1 and isinstance(outcome[0], varnholt.dask.ClusterError), outcome
    assert "client was closed during the call" in str(outcome[0])


def test_no_workers_is_an_error_at_once(tmp_path):
    with local_cluster(tmp_path, 0) as empty, distributed.Client(empty) as c:
        with pytest.raises(varnholt.dask.ClusterError, match="the cluster has no workers"):
            varnholt.dask.propagate([1], [1], 1, client=c)


class LoseTheWorkerOfBlock1(distributed.WorkerPlugin):
    """Ends the worker process that starts block 1, every time."""

    def transition(self, key, start, finish, **kwargs):
        if finish == "executing" and str(key).startswith("varnholt-block-1-"):
            os._exit(1)


class LoseTheWorkerOfBlock1Once(distributed.WorkerPlugin):
    """Ends the first worker process that starts block 1 (a marker file tells the others)."""

    def __init__(self, marker):
        self.marker = marker

    def transition(self, key, start, finish, **kwargs):
        if finish == "executing" and str(key).startswith("varnholt-block-1-"):
            try:
                open(self.marker, "x").close()
            except FileExistsError:
                return
            os._exit(1)


def test_a_block_whose_worker_is_lost_once_runs_again_elsewhere(tmp_path):
    F, G = symmetric_problem(40, 3, order=2)
    with local_cluster(tmp_path, 2) as cl, distributed.Client(cl) as c:
        c.register_worker_plugin(LoseTheWorkerOfBlock1Once(str(tmp_path / "lost")))
        for s, o in zip(varnholt.dask.propagate(F, G, 2, client=c, blocks=3),
                        varnholt.propagate(F, G, 2)):
            assert_same_bits(s, o)


def test_a_block_lost_until_the_scheduler_gives_up_ends_the_call_at_once(tmp_path):
    F, G = symmetric_problem(40, 12, seed=1, scale=0.05)  # blocks 0 and 2 would run minutes
    with local_cluster(tmp_path, 3, allowed_failures=0) as cl, distributed.Client(cl) as c:
        c.register_worker_plugin(LoseTheWorkerOfBlock1())
        with pytest.raises(varnholt.dask.BlockError) as e:
            varnholt.dask.propagate(F, G, LONG, client=c, blocks=3)
        assert not any(wait_until_idle(c).values())
    # Block 1 (5 tiles in 3 blocks: rows 0-7, 8-23, 24-39), or a block queued behind it on the
    # same worker, lost with it.
    b, rows = e.value.block, e.value.rows
    assert rows == [range(0, 8), range(8, 24), range(24, 40)][b]
    assert (f"block {b} (rows {rows.start} to {rows.stop - 1} of the call, zero-based) failed: "
            "worker lost") in str(e.value)


# ---- a cluster of processes started on their own, over TCP ----

def dask_command(name):
    command = shutil.which(name)
    if command is None:
        pytest.skip(f"no {name} (Debian's python3-distributed installs it)")
    return [sys.executable, command]


@pytest.fixture
def tcp_cluster(tmp_path):
    """A scheduler and three workers, each a process of its own (no nanny: a killed worker
    stays lost) on 127.0.0.1, ports chosen by the system, the scheduler's address in a file;
    the scheduler runs a task again after one lost worker and gives up at the second."""
    env = dict(os.environ, DASK_DISTRIBUTED__SCHEDULER__ALLOWED_FAILURES="1")
    address = tmp_path / "scheduler.json"
    common = dict(cwd=tmp_path, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    processes = [subprocess.Popen(dask_command("dask-scheduler") + [
        "--host", "127.0.0.1", "--port", "0", "--no-dashboard",
        "--scheduler-file", str(address)], **common)]
    try:
        end = time.monotonic() + 60
        while not address.exists() and time.monotonic() < end:
            time.sleep(0.05)
        processes += [subprocess.Popen(dask_command("dask-worker") + [
            "--scheduler-file", str(address), "--host", "127.0.0.1", "--nthreads", "1",
            "--no-nanny", "--no-dashboard", "--local-directory", str(tmp_path / f"worker{i}")],
            **common) for i in range(3)]
        with distributed.Client(scheduler_file=str(address)) as c:
            c.wait_for_workers(3, timeout=60)
            yield c
    finally:
        for p in processes:
            p.terminate()
        for p in processes:
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:  # a worker whose scheduler has gone may hang
                p.kill()
                p.wait()


def kill_the_worker_running(client, prefix, call, spared=()):
    """Kills (SIGKILL) the worker process that runs the task whose key starts with prefix,
    once it is running there, waits until the scheduler has seen it go, and returns its
    address; workers in spared are passed over."""
    end = time.monotonic() + 60
    while time.monotonic() < end and call.is_alive():
        for worker, keys in client.processing().items():
            if worker not in spared and any(str(k).startswith(prefix) for k in keys):
                time.sleep(0.3)  # well into the block
                os.kill(client.run(os.getpid, workers=[worker])[worker], signal.SIGKILL)
                while worker in client.scheduler_info()["workers"] and time.monotonic() < end:
                    time.sleep(0.05)
                return worker
        time.sleep(0.05)
    raise AssertionError(f"no worker ran {prefix} (call ended: {not call.is_alive()}; "
                         f"processing: {client.processing()})")


def test_a_worker_killed_mid_call_on_a_cluster_of_processes(tcp_cluster):
    F, G = symmetric_problem(16, 12, seed=1)
    G = [np.roll(np.eye(12), 1, axis=1)] + [0 * g for g in G[1:]]  # no growth, no decay
    steps = 8000  # a block of 8 rows takes a second or more
    one = varnholt.propagate(F, G, steps)  # the bits of any thread count
    outcome = {}
    # Workers that stop answering (SIGSTOP) hold the call only until its timeout.
    pids = list(tcp_cluster.run(os.getpid).values())
    for pid in pids:
        os.kill(pid, signal.SIGSTOP)
    try:
        with pytest.raises(varnholt.dask.CallTimeout) as e:
            varnholt.dask.propagate(F, G, steps, client=tcp_cluster, blocks=2, timeout=1)
        assert e.value.blocks == [0, 1]
    finally:
        for pid in pids:
            os.kill(pid, signal.SIGCONT)

    def call(blocks):
        try:
            outcome["D"] = varnholt.dask.propagate(F, G, steps, client=tcp_cluster, blocks=blocks)
        except Exception as e:  # reported below
            outcome["D"] = e

    # Lost once: the block runs again on another worker, with the bits of one call.
    thread = threading.Thread(target=call, args=(2,))
    thread.start()
    kill_the_worker_running(tcp_cluster, "varnholt-block-1-", thread)
    thread.join(timeout=120)
    assert not isinstance(outcome["D"], Exception), outcome["D"]
    for s, o in zip(outcome["D"], one):
        assert_same_bits(s, o)
    # Lost twice: the scheduler gives up, and the call names the block as lost.
    thread = threading.Thread(target=call, args=(1,))
    thread.start()
    first = kill_the_worker_running(tcp_cluster, "varnholt-block-0-", thread)
    kill_the_worker_running(tcp_cluster, "varnholt-block-0-", thread, spared=(first,))
    thread.join(timeout=120)
    error = outcome["D"]
    assert isinstance(error, varnholt.dask.BlockError), error
    assert "block 0 (rows 0 to 15 of the call, zero-based) failed: worker lost" in str(error)
