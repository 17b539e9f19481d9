"""varnholt: derivative arrays propagated through repeated composition with a fixed map.

A short guide (each function's help says more):

- The arrays. The rows f_t (N4 scalar functions of N5 variables) and the map g (N5 to N5) are
  given by their derivative arrays of orders 1..k (k up to twelve by name, up to four in the
  thirteen-input call, `taylor` and `moments`): ``F = [F1, ..., Fk]``, ``Fj`` of shape
  ``(N4, N5, ..., N5)`` with j trailing N5 (or ``(N4, N5**j)``), and ``G`` likewise with N5
  rows, ``G1[m, i] = dg_m/dx_i``. `propagate` returns the arrays of f_t composed with v copies
  of g, ``Dj[t, v, i1, ..., ij]``, for the step counts asked for.
- Symmetry. Derivative arrays are symmetric in their trailing indices, and every function
  reads them as such: the methods read different halves of an array that is not, so their
  results would differ.
- Fortran order. Arrays are column-major, as in Octave, whose indices are these plus one: a
  float64 array in Fortran order (``order="F"``) is read in place, anything else that converts
  exactly is copied once; every output is a Fortran-order float64 array.
- The packed layout. A symmetric array needs one column per sorted index tuple
  i1 <= ... <= ij (``tuples``): ``(R, C(N5+j-1, j))`` in place of ``(R, N5**j)``. `pack` and
  `unpack` convert; ``layout="packed"`` returns it; every function reads it where its last
  extent shows it.
- The answers. `taylor` evaluates the Taylor polynomials of the results at many
  displacements, `moments` their exact mean and covariance at a Gaussian displacement.
- Jets. `variables` and the `varnholt.jets.Jet` arithmetic compute the derivative arrays of a
  model written as ordinary Python functions (`arrays`).
- Errors carry the Octave build's identifier as ``e.id`` (``varnholt.errors``).
  `varnholt.dask` shares the rows of a call among the workers of a dask.distributed cluster.

>>> import varnholt
>>> D1, D2 = varnholt.propagate([1, 0], [2, 2], 2, keep=[0, 1, 2])
>>> D1.ravel()
array([1., 2., 4.])
"""

from . import core
from ._varnholt import __version__
from .core import *  # noqa: F401,F403 (the functions over arrays: core.__all__)
from .errors import CallMemoryError, CallValueError, InputTypeError, VarnholtError
from .jets import (Jet, arrays, derivatives_from_taylor, erf, stack, taylor_from_derivatives,
                   variables)

# The functions; the errors are in varnholt.errors and the Jet class in varnholt.jets (both
# importable from here as well).
__all__ = list(core.__all__)
__all__ += ["variables", "stack", "erf", "arrays", "taylor_from_derivatives",
            "derivatives_from_taylor", "__version__"]
