"""varnholt.dask on a small LocalCluster of worker processes (ports chosen by the system): the
bits of one call for every method and cut, and a block whose worker is lost ends the call with
an error naming the block and its rows."""

import os

import pytest

dask = pytest.importorskip("dask")
distributed = pytest.importorskip("distributed")

import varnholt  # noqa: E402
import varnholt.dask  # noqa: E402
from conftest import assert_same_bits, symmetric_problem  # noqa: E402


def local_client(folder, workers, allowed_failures):
    """A client of worker processes in folder, ports chosen by the system, that gives up on a
    task after allowed_failures lost workers."""
    with dask.config.set({"distributed.scheduler.allowed-failures": allowed_failures,
                          "temporary-directory": str(folder)}):
        with distributed.LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                                      dashboard_address=None, scheduler_port=0,
                                      local_directory=str(folder)) as cluster:
            with distributed.Client(cluster) as c:
                yield c


@pytest.fixture(scope="module")
def client(tmp_path_factory):
    yield from local_client(tmp_path_factory.mktemp("workers"), 3, 1)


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
    sharded = varnholt.dask.propagate(F, G, 3, keep=[0, 3, 1], layout=layout, method=method,
                                      client=client, blocks=blocks)
    for s, o in zip(sharded, one):
        assert_same_bits(s, o)


def test_numbers_and_vectors_are_rows_as_in_one_call(client):
    one = varnholt.propagate([1, 0], [2, 2], 2, keep=[0, 1, 2])
    for s, o in zip(varnholt.dask.propagate([1, 0], [2, 2], 2, keep=[0, 1, 2], client=client), one):
        assert_same_bits(s, o)


def test_a_call_that_does_not_fit_together_fails_before_any_work(client):
    F, G = symmetric_problem(5, 2, order=2)
    with pytest.raises(ValueError, match=r"keep\[0\] must be a whole number"):
        varnholt.dask.propagate(F, G, 1, keep=[2], client=client)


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


# A worker lost once takes the rows sent to it along (the task cannot run anywhere else); one
# lost every time it starts the block exhausts the scheduler's retries.
@pytest.mark.parametrize("losing,allowed_failures,cause", [("once", 3, "CancelledError"),
                                                           ("always", 0, "KilledWorker")])
def test_a_block_whose_worker_is_lost_names_block_and_rows(losing, allowed_failures, cause,
                                                           tmp_path):
    F, G = symmetric_problem(40, 3, order=2)
    plugin = (LoseTheWorkerOfBlock1Once(str(tmp_path / "lost")) if losing == "once"
              else LoseTheWorkerOfBlock1())
    for c in local_client(tmp_path, 2, allowed_failures):
        c.register_worker_plugin(plugin)
        with pytest.raises(varnholt.dask.BlockError) as e:
            varnholt.dask.propagate(F, G, 2, client=c, blocks=3)
    assert e.value.block == 1 and e.value.rows == range(8, 24)  # 5 tiles in 3 blocks: 1, 2, 2
    assert f"block 1 (rows 8 to 23 of the call, zero-based) failed: {cause}" in str(e.value)
