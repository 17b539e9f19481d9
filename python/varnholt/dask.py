"""varnholt.dask: the rows of one propagate call shared among the workers of a dask.distributed
cluster.

Rows never influence each other, so the rows are cut into contiguous blocks (whole tiles of 8
rows for the fast and series methods, which compute their rows 8 at a time), each block runs as one
varnholt.propagate call on a worker, and the outputs are put back in row order as the blocks
come back: the result has the bits of one call, for every method and every cut. G goes to
the workers once (through a task of its own, whose result they share); each block's rows of F
travel with its task (through the scheduler), so that the scheduler can run either again on
another worker when its worker is lost, as Dask retries tasks.

The first block that fails ends the call: the other blocks are cancelled, and a block already
running on a worker stops at its next interrupt poll. Nothing partial is returned.
"""

from __future__ import annotations

import contextlib
import math
import queue
import time
import uuid
import warnings
from typing import Any, Callable, Dict, List, NoReturn, Optional, Sequence, Tuple, Union

import numpy as np

from . import _varnholt, core
from .errors import CallValueError
from .progress import ProgressLine

TILE_ROWS = 8  # rows the fast and series methods compute together
_LOOK_EVERY = 0.25  # seconds between looks at the client while the blocks run


class ClusterError(RuntimeError):
    """The cluster cannot run the call: no workers, the client closed, or no answer in time."""


class CallTimeout(ClusterError, TimeoutError):
    """The blocks did not all come back within the call's timeout: `blocks` lists those that
    did not (zero-based)."""

    def __init__(self, message: str, blocks: Sequence[int] = ()):
        super().__init__(message)
        self.blocks = list(blocks)

    def __reduce__(self):
        return type(self), (str(self), self.blocks)


class BlockError(RuntimeError):
    """A block of rows that did not come back: `block` (zero-based), `rows` (range) and the
    cause, as text; the cause itself is the exception's __cause__ where it is at hand."""

    def __init__(self, block: int, rows: range, cause: Union[BaseException, str]):
        text = cause if isinstance(cause, str) else _cause_text(cause)
        super().__init__(f"varnholt.dask.propagate: block {block} (rows {rows.start} to "
                         f"{rows.stop - 1} of the call, zero-based) failed: {text}")
        self.block, self.rows, self.cause = block, rows, text

    def __reduce__(self):
        return type(self), (self.block, self.rows, self.cause)


class _Cancelled(Exception):
    """Raised in a worker's block by the interrupt poll once its task is cancelled."""


def _cause_text(cause: BaseException) -> str:
    from distributed.scheduler import KilledWorker

    if isinstance(cause, KilledWorker):
        return ("worker lost: every worker that ran it was lost, until the scheduler gave up "
                f"on it ({cause})")
    return f"{type(cause).__name__}: {cause}"


def row_blocks(N4: int, blocks: int, method: str) -> List[range]:
    """Contiguous row ranges, as even as whole tiles allow, none empty, in row order."""
    unit = TILE_ROWS if method in ("auto", "fast", "series") else 1
    units = math.ceil(N4 / unit)
    blocks = max(1, min(blocks, units))
    bounds = [min(N4, unit * (units * b // blocks)) for b in range(blocks + 1)]
    return [range(a, b) for a, b in zip(bounds, bounds[1:]) if b > a]


def _stop_when_cancelled() -> Callable[[], None]:
    """A stop check for the running task: raises once the worker has cancelled it."""
    from distributed import get_worker

    worker = get_worker()
    key = worker.get_current_task()

    def check() -> None:
        task = worker.state.tasks.get(key)
        if task is None or task.state in ("cancelled", "released", "forgotten"):
            raise _Cancelled(key)

    return check


def _held(value: Any) -> Any:
    return value


def _run_block(F_block: Sequence[np.ndarray], G: Sequence[np.ndarray], steps: int,
               options: dict) -> Optional[Tuple[np.ndarray, ...]]:
    _varnholt.set_thread_interrupt(_stop_when_cancelled())
    try:
        return core.propagate(F_block, G, steps, **options)
    except _Cancelled:
        return None  # no one waits for it (a failure would only be logged)
    finally:
        _varnholt.set_thread_interrupt(None)


@contextlib.contextmanager
def _local_client():
    from distributed import Client, LocalCluster

    with LocalCluster(processes=True, threads_per_worker=1, dashboard_address="127.0.0.1:0",
                      scheduler_port=0) as cluster, Client(cluster) as client:
        yield client


def _option_error(message: str) -> NoReturn:
    raise CallValueError(message, "varnholt:propagate:optionValue")


def _block_count(blocks: Any) -> Optional[int]:
    if blocks is None:
        return None
    x = core._count(blocks)
    if x is None or not core._whole(x, 1, 2**31):
        _option_error("blocks must be None or a whole number from 1 (the row blocks).")
    return int(x)


def _seconds(timeout: Any) -> Optional[float]:
    if timeout is None:
        return None
    x = core._count(timeout)
    if x is None or not x > 0:
        _option_error("timeout must be None or a number of seconds above 0.")
    return float(x)


def _progress_of(progress: Any) -> Optional[Callable[[float, float], Any]]:
    if progress is None or progress is False:
        return None
    if progress is True:
        return ProgressLine("varnholt.dask.propagate", unit="row")
    if not callable(progress):
        _option_error("progress must be None, True, False or a callable (done, total).")
    return progress


def propagate(F: Sequence[Any], G: Sequence[Any], steps: int, *, keep: Optional[Any] = None,
              layout: core.Layout = "full", method: core.Method = "auto",
              order: Optional[int] = None, threads: Optional[int] = None,
              progress: core.Progress = None, client: Any = None,
              blocks: Optional[int] = None,
              timeout: Optional[float] = None) -> Tuple[np.ndarray, ...]:
    """varnholt.propagate(F, G, steps, ...) with its rows shared among a cluster's workers.

    Parameters
    ----------
    F, G, steps, keep, layout, method, order
        As for `varnholt.propagate`; the result has the bits of that call.
    threads : int, optional
        Of each block's call (default: the smallest thread count of the cluster's workers,
        since which worker runs a block is not known in advance).
    progress : None, bool or callable, optional
        True shows a line of rows done on standard error; a callable is called as
        ``progress(rows done, N4)`` on the calling thread as blocks come back.
    client : distributed.Client, optional
        None starts a LocalCluster of worker processes (one thread each, one per processor,
        ports chosen by the system) for this call and closes it after.
    blocks : int, optional
        The number of row blocks (default: one per worker).
    timeout : float, optional
        Seconds the blocks may take all together (default: no limit of this call's own; a
        worker that stops answering then holds the call until the scheduler gives it up).

    Returns
    -------
    tuple of numpy.ndarray
        As `varnholt.propagate`.

    Raises
    ------
    VarnholtError
        The errors of `varnholt.propagate`, before any block is sent.
    BlockError
        A block that failed, or whose workers were lost until the scheduler's retries ran out
        ("worker lost"), naming the block and its rows; the other blocks are cancelled.
    ClusterError
        No workers, or the client closed during the call; `CallTimeout` (also a
        `TimeoutError`) when the blocks did not come back within `timeout`.

    Examples
    --------
    >>> from distributed import Client
    >>> with Client(processes=False, n_workers=2, threads_per_worker=1,
    ...             dashboard_address="127.0.0.1:0") as client:
    ...     D1, D2 = varnholt.dask.propagate([1, 0], [2, 2], 2, keep=[0, 1, 2], client=client)
    >>> D1.ravel()
    array([1., 2., 4.])
    """
    # Rows first, as the Octave build sees the arrays (a number is [1, 1], a vector a column).
    F_views = [f.reshape(core._shape(f), order="F") for f in core._arrays("F", F)]
    G_views = core._arrays("G", G)
    options: Dict[str, Any] = dict(keep=keep, layout=layout, method=method, order=order)
    n_blocks, seconds, report = _block_count(blocks), _seconds(timeout), _progress_of(progress)
    # The checks of one call, on no rows: the errors of varnholt.propagate before any work.
    empty = [f[:0] for f in F_views]
    nothing = core.propagate(empty, G_views, steps, threads=1, **options)
    N4 = F_views[0].shape[0] if F_views else 0
    if N4 == 0:
        return nothing
    shapes = [d.shape for d in nothing]
    run = dict(F=F_views, G=G_views, steps=steps, options=options, threads=threads,
               blocks=n_blocks, timeout=seconds, progress=report, N4=N4, shapes=shapes)
    if client is None:
        with _local_client() as local:
            D = _propagate_on(local, **run)
    else:
        D = _propagate_on(client, **run)
    if isinstance(report, ProgressLine):
        report.finish()
    return D


def _closed(client) -> bool:
    return client.status in ("closing", "closed")


def _cancel(client, futures) -> None:
    """Cancels what is left, as far as a client that may be closing still can."""
    if _closed(client):
        return
    with contextlib.suppress(Exception):
        client.cancel(futures)


def _propagate_on(client, F, G, steps, options, threads, blocks, timeout, progress, N4, shapes):
    if _closed(client):
        raise ClusterError("varnholt.dask.propagate: the client is closed.")
    worker_threads = list(client.nthreads().values())
    if not worker_threads:
        raise ClusterError("varnholt.dask.propagate: the cluster has no workers "
                           "(client.wait_for_workers(n) waits for them to join).")
    if threads is None:
        threads = min(worker_threads)
    # The method as the checks of the call on no rows accepted it.
    ranges = row_blocks(N4, blocks if blocks is not None else len(worker_threads),
                        options["method"].lower())
    # G and each block's rows go with tasks of their own, under keys of their own (not their
    # contents' hash, which no earlier call releases under them). G's task runs once and the
    # workers share its result. A task is run again when its worker is lost, as the scheduler
    # keeps its data; scattered data would be lost with the worker, and the blocks with it.
    # (Hence no scatter, whatever Dask's advice on large arguments.)
    call = uuid.uuid4().hex
    deadline = None if timeout is None else time.monotonic() + timeout
    block_options = dict(options, threads=threads)
    with warnings.catch_warnings():
        warnings.filterwarnings("ignore", "Large object", UserWarning)
        G_task = client.submit(_held, list(G), key=f"varnholt-G-{call}", pure=False)
        futures = [client.submit(_run_block, [np.asfortranarray(f[r.start:r.stop]) for f in F],
                                 G_task, steps, block_options,
                                 key=f"varnholt-block-{b}-{call}", pure=False)
                   for b, r in enumerate(ranges)]
    try:
        return _gather(client, futures, ranges, N4, shapes, timeout, deadline, progress)
    except BaseException:
        # A block running on a worker stops at its next interrupt poll (_run_block); on success
        # the futures are released with their last reference instead (a cancel waits for the
        # scheduler).
        _cancel(client, futures + [G_task])
        raise


def _left(deadline: float) -> float:
    return max(deadline - time.monotonic(), 0.0)


def _gather(client, futures, ranges, N4, shapes, timeout, deadline, progress):
    """The blocks' outputs in row order, taken as they come back; the first failure, a closed
    client or the end of the timeout ends the call."""
    done: "queue.Queue[int]" = queue.Queue()
    for b, future in enumerate(futures):
        future.add_done_callback(lambda _, b=b: done.put(b))
    D = [np.empty((N4,) + shape[1:], order="F") for shape in shapes]
    left, rows_done = set(range(len(futures))), 0
    while left:
        wait = _LOOK_EVERY if deadline is None else min(_LOOK_EVERY, _left(deadline))
        try:
            b = done.get(timeout=wait)
        except queue.Empty:
            if _closed(client):
                raise ClusterError("varnholt.dask.propagate: the client was closed during the "
                                   f"call, with {len(left)} of {len(futures)} blocks not back.")
            if deadline is not None and time.monotonic() >= deadline:
                raise CallTimeout(f"varnholt.dask.propagate: blocks {sorted(left)} of "
                                  f"{len(futures)} not back after {timeout:g} s.", sorted(left))
            continue
        left.discard(b)
        future, rows = futures[b], ranges[b]
        if future.status == "cancelled" and _closed(client):
            raise ClusterError("varnholt.dask.propagate: the client was closed during the "
                               f"call, with {len(left) + 1} of {len(futures)} blocks not back.")
        try:
            part = future.result()
        except Exception as e:
            raise BlockError(b, rows, e) from e
        for whole, piece in zip(D, part):
            whole[rows.start:rows.stop] = piece
        rows_done += len(rows)
        if progress is not None:
            progress(rows_done, N4)
    return tuple(D)
