"""varnholt: derivative arrays propagated through repeated composition with a fixed map (orders
up to twelve by name, up to four in the thirteen-input call), from Python: the call by name (`propagate`), the answers from its arrays
(`taylor`: Taylor polynomials at many displacements; `moments`: exact Gaussian mean and
covariance), the packed layout (`tuples`, `pack`, `unpack`) and the thirteen-input call of each
library (`call`), over the same C++ kernels as the Octave build, with the same bits.
`varnholt.dask` shares the rows of a call among the workers of a dask.distributed cluster. See
varnholt.core for indexing, conversions and outputs.
"""

from ._varnholt import __version__
from .core import LIBRARIES, as_input, call, moments, pack, propagate, taylor, tuples, unpack
from .errors import CallMemoryError, CallValueError, InputTypeError, VarnholtError
from .jets import (Jet, arrays, derivatives_from_taylor, erf, stack, taylor_from_derivatives,
                   variables)

__all__ = ["__version__", "LIBRARIES", "as_input", "call", "moments", "pack", "propagate",
           "taylor", "tuples", "unpack", "VarnholtError", "InputTypeError", "CallValueError",
           "CallMemoryError", "Jet", "variables", "stack", "erf", "arrays",
           "taylor_from_derivatives", "derivatives_from_taylor"]
