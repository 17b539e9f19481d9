"""A user's code as mypy sees it with the package's types: what it accepts, and what it refuses,
each refusal marked with the ignore it needs. The check runs with warn_unused_ignores, so a
type that stops refusing (an option typed plain str again, tuples' dtype lost) fails it."""

from typing import Tuple

import numpy as np
import numpy.typing as npt

import varnholt
import varnholt.dask

F = [np.ones((2, 3)), np.zeros((2, 9))]
G = [np.eye(3), np.zeros((3, 9))]
D: Tuple[npt.NDArray[np.float64], ...] = varnholt.propagate(F, G, 2, layout="packed",
                                                            method="legacy", keep=[0, 2])
Y: npt.NDArray[np.float64] = varnholt.taylor(D, np.ones(3), value=np.zeros((2, 2)))
m, v = varnholt.moments(D, np.eye(3), output="variance")
T: npt.NDArray[np.int64] = varnholt.tuples(3, 2)
P: npt.NDArray[np.float64] = varnholt.pack(varnholt.unpack(D[1][:, 0], 3, 2), 2)
error: varnholt.errors.VarnholtError = varnholt.errors.CallValueError("message", "id")
sharded = varnholt.dask.propagate(F, G, 2, layout="full", blocks=2, timeout=10.0)

varnholt.propagate(F, G, 2, layout="diag")  # type: ignore[arg-type]
varnholt.propagate(F, G, 2, method="exact")  # type: ignore[arg-type]
varnholt.moments(D, np.eye(3), output="var")  # type: ignore[arg-type]
varnholt.dask.propagate(F, G, 2, method="exact")  # type: ignore[arg-type]
floats: npt.NDArray[np.float64] = varnholt.tuples(3, 2)  # type: ignore[assignment]
