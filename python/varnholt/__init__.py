"""varnholt: derivative arrays of orders one to four propagated through repeated composition
with a fixed map, from Python: the call by name (`propagate`), the packed layout (`tuples`,
`pack`, `unpack`) and the thirteen-input call of each library (`call`), over the same C++
kernels as the Octave build, with the same bits. `varnholt.dask` shares the rows of a call
among the workers of a dask.distributed cluster. See varnholt.core for indexing, conversions
and outputs.
"""

from ._varnholt import __version__
from .core import LIBRARIES, as_input, call, pack, propagate, tuples, unpack
from .errors import CallMemoryError, CallValueError, InputTypeError, VarnholtError

__all__ = ["__version__", "LIBRARIES", "as_input", "call", "pack", "propagate", "tuples",
           "unpack", "VarnholtError", "InputTypeError", "CallValueError", "CallMemoryError"]
