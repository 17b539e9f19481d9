"""The functions of varnholt over NumPy arrays, as the Octave build's functions of the same names.

Indexing is the Octave build's, zero-based: ``D4[t, v, i1, i2, i3, i4]`` is ``D4(t+1, v+1, i1+1,
i2+1, i3+1, i4+1)`` there, a full array of order j has j trailing extents N5 (or one of N5**j),
a packed one a last extent C(N5+j-1, j). Every array keeps all its extents, trailing 1s included.

Inputs: a float64 array in Fortran order (``np.asfortranarray``, or one made with
``order="F"``) is read in place. Anything else that converts exactly to float64 (an array in C
order, a strided view, integers, float32, a nested list, a number) is converted once, into a
Fortran-order copy, before the call. Complex, boolean, object and text arrays, and integers
beyond 2**53 that do not convert exactly, are refused with InputTypeError. A vector counts as a
column and a number as [1, 1], as in Octave.

Outputs: Fortran-order float64 arrays, each owning the buffer the kernel wrote (no copy).
"""

from __future__ import annotations

from typing import Any, Callable, Optional, Sequence, Tuple, Union

import numpy as np

from . import _varnholt
from .errors import InputTypeError
from .progress import ProgressLine

ArrayLike = Any
Progress = Union[None, bool, Callable[[float, float], Any]]

LIBRARIES: Tuple[str, ...] = tuple(_varnholt.libraries)

_FLOAT64 = np.dtype(np.float64)
_ANSWERS_MAX_ORDER = _varnholt.answers_max_order  # the arrays taylor and moments read


def as_input(a: ArrayLike) -> Optional[np.ndarray]:
    """a as the kernels read it: itself when it is a float64 array in Fortran order, else a
    Fortran-order float64 copy; None when it is not a real array that converts exactly."""
    if isinstance(a, np.ndarray) and (a.dtype is _FLOAT64 or a.dtype == _FLOAT64) \
            and a.flags.f_contiguous:
        return a
    if isinstance(a, int) and not isinstance(a, bool) and not -2**63 <= a < 2**63:
        try:
            a = float(a) if int(float(a)) == a else None  # a whole number beyond int64
        except OverflowError:
            return None
    try:
        given = np.asarray(a)
    except (TypeError, ValueError):
        return None
    kind, size = given.dtype.kind, given.dtype.itemsize
    if kind not in "iuf":
        return None
    converted = np.array(given, dtype=np.float64, order="F")
    inexact = (kind in "iu" and size >= 8) or (kind == "f" and size > 8)
    if inexact and not np.array_equal(converted.astype(given.dtype), given):
        return None
    return converted


def _class_name(a: ArrayLike) -> str:
    """What a refused input is, in the words the Octave functions use ("complex double",
    "logical", "char", "int64", ...); the NumPy dtype where Octave has no such class."""
    try:
        dtype = np.asarray(a).dtype
    except (TypeError, ValueError):
        return type(a).__name__
    kind, size = dtype.kind, dtype.itemsize
    if kind == "c":
        return "complex double" if size >= 16 else "complex single"
    if kind == "f":
        return "double" if size == 8 else "single" if size == 4 else str(dtype)
    names = {"b": "logical", "U": "char", "S": "char", "i": f"int{8 * size}",
             "u": f"uint{8 * size}"}
    return names.get(kind, str(dtype))


def _kind_error(function: str, name: str, element: int, what: Optional[str] = None):
    """The inputType error of an array argument, as the shared description words it."""
    id, message = _varnholt.array_kind_error(function, name, element, what)
    raise InputTypeError(message, id)


def _array(name: str, a: ArrayLike, function: str) -> np.ndarray:
    """a converted, or the inputType error."""
    view = as_input(a)
    if view is None:
        _kind_error(function, name, 0)
    return view


def _arrays(name: str, arrays: Sequence[ArrayLike], function: str = "propagate",
            most: Optional[int] = None) -> list:
    """The arrays converted, the first `most` of them where more are refused by their number;
    the error of one that does not convert says what it is."""
    if not isinstance(arrays, (list, tuple)) and (isinstance(arrays, (np.ndarray, str, bytes))
                                                 or not isinstance(arrays, Sequence)):
        _kind_error(function, name, -1)
    views = [as_input(a) for a in arrays[:most]]
    for j, (view, a) in enumerate(zip(views, arrays)):
        if view is None:
            _kind_error(function, name, j + 1, _class_name(a))
    return views


def _value(x: Any) -> Any:
    """An option's value as the shared checks read it: None, a bool, a str or a callable as it is,
    a number or an array converted (float64, Fortran order) where it converts exactly, anything
    else as it is (refused there, named by its type)."""
    if isinstance(x, np.bool_):
        return bool(x)
    if x is None or isinstance(x, (bool, str)) or callable(x):
        return x
    converted = as_input(x)
    return x if converted is None else converted


def propagate(F: Sequence[ArrayLike], G: Sequence[ArrayLike], steps: int, *,
              keep: Optional[ArrayLike] = None, layout: str = "full", method: str = "auto",
              order: Optional[int] = None, threads: Optional[int] = None,
              progress: Progress = None, check_symmetry: bool = True) -> Tuple[np.ndarray, ...]:
    """D1, ..., Dk = propagate([F1, ..., Fk], [G1, ..., Gk], steps, ...), as varnholt_propagate.

    F holds the rows' derivative arrays of orders 1..k (k <= 12), G the map's; N4 is the row
    count of F1, N5 that of G1. Each array is full, [R, N5**j] or [R, N5, ..., N5], or packed,
    [R, C(N5+j-1, j)], read in the layout its shape shows.

    keep: the step counts to return (0: the given arrays); default [steps]. layout: of the
    outputs, "full" or "packed". method: "auto" (fast up to order four, series above),
    "series" (every order up to 12), or "fast", "current", "legacy" (orders 1..4). order: the
    highest order computed (default k). threads: for the fast and series methods; None or below
    1 leaves the count to the library. progress: True shows a line of steps done and time left
    on standard error, a callable is called as progress(done, total) on the calling thread.
    check_symmetry: every full input of order 2 and up must be symmetric in its trailing indices
    (an entry may differ from the entry at the sorted arrangement of its indices by at most
    1e-10 times the largest magnitude of its row in that array; the error names the first that
    differs more); False skips the check.

    Returns D1..D_order: Dj is [N4, len(keep), N5, ..., N5] (full) or [N4, len(keep),
    C(N5+j-1, j)] (packed), slot m holding the arrays after keep[m] steps.
    """
    F_views, G_views = _arrays("F", F), _arrays("G", G)
    line = ProgressLine("varnholt.propagate") if progress is True else None
    # Every value is checked by the description the Octave build reads too, in its order.
    given = dict(order=order, keep=keep, layout=layout, method=method, threads=threads,
                 progress=progress if line is None else line, check_symmetry=check_symmetry)
    D = _varnholt.propagate(F_views, G_views, _value(steps),
                            [_value(given[name]) for name in _varnholt.options_of_propagate], 0)
    if line is not None:
        line.finish()
    return D


def taylor(D: Sequence[ArrayLike], H: ArrayLike, *, value: Optional[ArrayLike] = None,
           order: Optional[int] = None, threads: Optional[int] = None,
           check_symmetry: bool = True) -> np.ndarray:
    """Y = taylor(D, H, ...): the Taylor polynomials of propagated arrays at many displacements,
    as varnholt_taylor.

    D = [D1, ..., Dk] (k <= 4) as propagate returns them: D1 [N4, slots, N5], Dj full
    [N4, slots, N5, ..., N5] or [N4, slots, N5**j], or packed [N4, slots, C(N5+j-1, j)]. H [N5, P]
    holds P displacements (a vector is one). Y [N4, slots, P]: the order-k Taylor polynomial of
    every row t and slot v at every column h of H, without its constant term,
        Y[t, v, p] = sum_j 1/j! sum over every ordered tuple Dj[t, v, i1, ..., ij] h[i1]...h[ij].

    value: f0 [N4, slots] or [N4, 1], the constant term added to every point. order: the highest
    order summed (default k). threads: over the points; None or below 1 leaves the count to the
    engine. check_symmetry: as for propagate, of every full Dj. No option changes a bit of Y but
    value and order.
    """
    arrays = _arrays("D", D, "taylor", most=_ANSWERS_MAX_ORDER)
    h = _array("H", H, "taylor")
    given = dict(value=value, order=order, threads=threads, check_symmetry=check_symmetry)
    return _varnholt.taylor(arrays, len(D), h,
                            [_value(given[name]) for name in _varnholt.options_of_taylor])


def moments(D: Sequence[ArrayLike], Sigma: ArrayLike, *, output: str = "covariance",
            order: Optional[int] = None, threads: Optional[int] = None,
            check_symmetry: bool = True) -> Tuple[np.ndarray, np.ndarray]:
    """m, C = moments(D, Sigma, ...): the exact mean and covariance of the Taylor polynomials of
    propagated arrays at a Gaussian displacement, as varnholt_moments.

    D as for taylor; eps ~ N(0, Sigma), Sigma [N5, N5] symmetric positive semidefinite (rank
    deficient allowed). m [N4, slots] holds the means of p(eps), the polynomial taylor(D, eps)
    evaluates; C [N4, N4, slots] the covariance across the rows of each slot, or with
    output="variance" the variances v [N4, slots] (the bits of C's diagonal). In closed form, no
    sampling. order: the highest order of the polynomial (default k). threads: over blocks of
    rows; None or below 1 leaves the count to the engine, and never changes a bit.
    check_symmetry: as for propagate, of every full Dj.
    """
    arrays = _arrays("D", D, "moments", most=_ANSWERS_MAX_ORDER)
    sigma = _array("Sigma", Sigma, "moments")
    given = dict(output=output, order=order, threads=threads, check_symmetry=check_symmetry)
    return _varnholt.moments(arrays, len(D), sigma,
                             [_value(given[name]) for name in _varnholt.options_of_moments])


def call(name: str, *inputs: ArrayLike) -> Tuple[np.ndarray, np.ndarray, np.ndarray, np.ndarray]:
    """OUT1, OUT2, OUT3, OUT4 = call(name, IN1, ..., IN8, N1, N2, N3, N4, N5): the thirteen-input
    call of the library `name` (one of LIBRARIES); Varnholt_fast_Mex takes a fourteenth input,
    the thread count. The arrays are read as the Octave build reads them, by their elements in
    Fortran order; N1..N5 from their first element, truncated toward zero. OUTk is
    [N4, N1+N2, N5, ..., N5] (k trailing N5)."""
    return _varnholt.call(name, [as_input(a) for a in inputs])


def tuples(n5: int, j: int) -> np.ndarray:
    """T = tuples(N5, j): the sorted tuples i1 <= ... <= ij, one-based as in Octave, one per row
    in the rank order of the packed layout (lexicographic, the first index slowest):
    T [C(N5+j-1, j), j], float64."""
    return _varnholt.sorted_tuples(_value(n5), _value(j))


def _shape(a: np.ndarray) -> Tuple[int, ...]:
    return a.shape + (1,) * (2 - a.ndim) if a.ndim < 2 else a.shape


def pack(A: ArrayLike, j: int, *, check_symmetry: bool = True) -> np.ndarray:
    """P = pack(A, j): A [R..., N5, ..., N5] (j trailing N5) or [R, N5**j] to its packed form
    [R..., C(N5+j-1, j)]: column r of P is the column of A at the sorted tuple r. Exact copies.
    A must be symmetric in its trailing indices (as for propagate); check_symmetry=False packs
    the sorted entries of any A."""
    return _varnholt.pack(_array("A", A, "layout"), _value(j), _value(check_symmetry))


def unpack(P: ArrayLike, n5: int, j: int) -> np.ndarray:
    """A = unpack(P, N5, j): P [R..., C(N5+j-1, j)] to its full form [R..., N5, ..., N5]
    (j trailing N5): every arrangement of tuple r receives column r. Exact copies."""
    return _varnholt.unpack(_array("P", P, "layout"), _value(n5), _value(j))
