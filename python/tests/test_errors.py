"""Errors that cross a process boundary keep their type, message and identifier: pickled, and
raised in the workers of multiprocessing.Pool and ProcessPoolExecutor (a Dask worker: see
test_dask.py)."""

import concurrent.futures
import multiprocessing
import pickle

import pytest

import varnholt
from varnholt.errors import CallMemoryError, CallValueError, InputTypeError, VarnholtError


def bad_steps(steps):
    return varnholt.propagate([1], [1], steps)


@pytest.mark.parametrize("error", [CallValueError("steps must be ...", "varnholt:propagate:steps"),
                                   InputTypeError("F{1} must be ...", "varnholt:propagate:inputType"),
                                   CallMemoryError("Not enough ...", "MATLAB:dblmat:outOfMemory")])
def test_errors_pickle_with_type_message_and_id(error):
    back = pickle.loads(pickle.dumps(error))
    assert type(back) is type(error) and isinstance(back, VarnholtError)
    assert (str(back), back.id, back.args) == (str(error), error.id, error.args)


def test_a_failing_call_in_a_worker_process_raises_its_error_in_the_caller():
    context = multiprocessing.get_context("spawn")  # a fresh interpreter, as on every system
    with context.Pool(2) as pool:
        with pytest.raises(CallValueError) as e:
            pool.map_async(bad_steps, [1, 2.5], chunksize=1).get(timeout=60)  # no hang
    assert e.value.id == "varnholt:propagate:steps" and "it is 2.5." in str(e.value)
    with concurrent.futures.ProcessPoolExecutor(2, mp_context=context) as pool:
        with pytest.raises(CallValueError) as e:
            list(pool.map(bad_steps, [-1]))
    assert e.value.id == "varnholt:propagate:steps" and "it is -1." in str(e.value)
