"""varnholt.dask: the rows of one propagate call shared among the workers of a dask.distributed
cluster.

Rows never influence each other, so the rows are cut into contiguous blocks (whole tiles of 8
rows for the fast method, which computes its rows 8 at a time), each block runs as one
varnholt.propagate call on a worker, and the outputs are put back in row order: the result has
the bits of one call, for every method and every cut. G goes to every worker once; each block
gets its own rows of F and brings back its kept slots.

A block that fails, or that the cluster cannot finish (its worker lost, and with it the rows
sent there; or its workers lost every time until the scheduler gives up on it), ends the call
with BlockError naming the block and its rows; nothing partial is returned.
"""

from __future__ import annotations

import contextlib
import math
import uuid
from typing import Any, List, Optional, Sequence, Tuple

import numpy as np

from . import core

TILE_ROWS = 8  # rows the fast and series methods compute together


class BlockError(RuntimeError):
    """A block of rows that did not come back: `block` (zero-based), `rows` (range) and the cause."""

    def __init__(self, block: int, rows: range, cause: BaseException):
        super().__init__(f"varnholt.dask.propagate: block {block} (rows {rows.start} to "
                         f"{rows.stop - 1} of the call, zero-based) failed: "
                         f"{type(cause).__name__}: {cause}")
        self.block, self.rows = block, rows


def row_blocks(N4: int, blocks: int, method: str) -> List[range]:
    """Contiguous row ranges, as even as whole tiles allow, none empty, in row order."""
    unit = TILE_ROWS if method in ("auto", "fast", "series") else 1
    units = math.ceil(N4 / unit)
    blocks = max(1, min(blocks, units))
    bounds = [min(N4, unit * (units * b // blocks)) for b in range(blocks + 1)]
    return [range(a, b) for a, b in zip(bounds, bounds[1:]) if b > a]


def _run_block(F_block: Sequence[np.ndarray], G: Sequence[np.ndarray], steps: int,
               options: dict) -> Tuple[np.ndarray, ...]:
    return core.propagate(F_block, G, steps, **options)


@contextlib.contextmanager
def _local_client():
    from distributed import Client, LocalCluster

    with LocalCluster(processes=True, threads_per_worker=1, dashboard_address=None,
                      scheduler_port=0) as cluster, Client(cluster) as client:
        yield client


def propagate(F: Sequence[Any], G: Sequence[Any], steps: int, *, keep: Optional[Any] = None,
              layout: str = "full", method: str = "auto", order: Optional[int] = None,
              threads: Optional[int] = None, client: Any = None,
              blocks: Optional[int] = None) -> Tuple[np.ndarray, ...]:
    """varnholt.propagate(F, G, steps, ...) with its rows shared among a cluster's workers.

    client: a distributed.Client; None starts a LocalCluster of worker processes (one thread
    each, one per processor, ports chosen by the system) for this call and closes it after.
    blocks: the number of row blocks (default: one per worker). threads: of each block's call
    (default: the smallest thread count of the cluster's workers, since which worker runs a
    block is not known in advance). The other arguments are those of varnholt.propagate, and
    the result has the bits of that call.
    """
    # Rows first, as the Octave build sees the arrays (a number is [1, 1], a vector a column).
    F_views = [f.reshape(core._shape(f), order="F") for f in core._arrays("F", F)]
    G_views = core._arrays("G", G)
    options = dict(keep=keep, layout=layout, method=method, order=order)
    # The checks of one call, on no rows: the errors of varnholt.propagate before any work.
    empty = [f[:0] for f in F_views]
    shapes = [d.shape for d in core.propagate(empty, G_views, steps, threads=1, **options)]
    N4 = F_views[0].shape[0] if F_views else 0
    if client is None:
        with _local_client() as local:
            return _propagate_on(local, F_views, G_views, steps, options, threads, blocks,
                                 N4, shapes)
    return _propagate_on(client, F_views, G_views, steps, options, threads, blocks, N4, shapes)


def _propagate_on(client, F, G, steps, options, threads, blocks, N4, shapes):
    worker_threads = list(client.nthreads().values())
    if threads is None:
        threads = min(worker_threads, default=1)
    # The method as the checks of the call on no rows accepted it.
    ranges = row_blocks(N4, blocks if blocks is not None else max(len(worker_threads), 1),
                        options["method"].lower())
    # The data goes to the workers directly, not through the scheduler in the task graph: G to
    # every worker, each block's rows of F to one, where its block then runs; under keys of their
    # own (not their contents' hash), which no earlier call releases under them.
    G_remote = client.scatter(list(G), broadcast=True, hash=False)
    F_remote = client.scatter([[np.asfortranarray(f[r.start:r.stop]) for f in F] for r in ranges],
                              hash=False)
    call = uuid.uuid4().hex
    futures = [client.submit(_run_block, F_block, G_remote, steps, dict(options, threads=threads),
                             key=f"varnholt-block-{b}-{call}", pure=False)
               for b, F_block in enumerate(F_remote)]
    D = [np.empty((N4,) + shape[1:], order="F") for shape in shapes]
    # The futures are released with their last reference; only a failed call cancels the
    # blocks still running (a cancel waits for the scheduler: about a second here).
    for b, (future, rows) in enumerate(zip(futures, ranges)):
        try:
            part = future.result()
        except Exception as e:
            client.cancel(futures + F_remote + G_remote)
            raise BlockError(b, rows, e) from e
        for whole, piece in zip(D, part):
            whole[rows.start:rows.stop] = piece
    return tuple(D)
