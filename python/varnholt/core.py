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

import math
import operator
from typing import Any, Callable, Literal, Optional, Sequence, Tuple, Union

import numpy as np
import numpy.typing as npt

from . import _varnholt
from .errors import CallMemoryError, CallValueError, InputTypeError
from .progress import ProgressLine

ArrayLike = npt.ArrayLike
FloatArray = npt.NDArray[np.float64]
Progress = Union[None, bool, Callable[[float, float], Any]]
Layout = Literal["full", "packed"]
Method = Literal["fast", "current", "legacy"]
MomentOutput = Literal["covariance", "variance"]

LIBRARIES: Tuple[str, ...] = tuple(_varnholt.libraries)

_LAYOUTS = ("full", "packed")
_METHODS = ("fast", "current", "legacy")
_MOST_THREADS = _varnholt.max_threads  # the cap of the C++ library
_MOST_VARIABLES = 1e9  # N5 of the layout functions
_MOST_LEADING_EXTENTS = 5  # extents of a layout function's array before its index extents
_LARGEST_COUNT = 2.0**53


_FLOAT64 = np.dtype(np.float64)


def as_input(a: ArrayLike) -> Optional[np.ndarray]:
    """a as the kernels read it: itself when it is a float64 array in Fortran order, else a
    Fortran-order float64 copy; None when it is not a real array that converts exactly."""
    if isinstance(a, np.ndarray) and (a.dtype is _FLOAT64 or a.dtype == _FLOAT64) \
            and a.flags.f_contiguous and not isinstance(a, np.ma.MaskedArray):
        return a
    if isinstance(a, np.ma.MaskedArray):
        if _masked_entries(a):
            return None  # what it holds there is no value
        a = np.ma.getdata(a)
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


def _masked_entries(a: ArrayLike) -> int:
    """The entries a masked array masks; 0 for anything else."""
    return int(np.ma.count_masked(a)) if isinstance(a, np.ma.MaskedArray) else 0


def _class_name(a: ArrayLike) -> str:
    """What a refused input is, in the words the Octave functions use ("complex double",
    "logical", "char", "int64", ...); the NumPy dtype where Octave has no such class."""
    masked = _masked_entries(a)
    if masked:
        return (f"a masked array with {masked} masked entr{'y' if masked == 1 else 'ies'} "
                "(fill them, a.filled(value), or pass a.data)")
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


def _fail(cls: type, id: str, message: str):
    raise cls(message, id)


def _array(role: str, a: ArrayLike, function: str, named: bool = False) -> np.ndarray:
    """a converted, or the inputType error; named: the message says what a is, as the Octave
    functions do for the arrays of a cell."""
    view = as_input(a)
    if view is None:
        what = f"; it is {_class_name(a)}" if named or _masked_entries(a) else ""
        _fail(InputTypeError, f"varnholt:{function}:inputType",
              f"{role} must be a real double array{what}.")
    return view


def _arrays(name: str, arrays: Sequence[ArrayLike], function: str = "propagate",
            most: Optional[int] = None) -> list:
    """The arrays converted, the first `most` of them where more are refused by their number."""
    if not isinstance(arrays, (list, tuple)) and (isinstance(arrays, (np.ndarray, str, bytes))
                                                 or not isinstance(arrays, Sequence)):
        _fail(InputTypeError, f"varnholt:{function}:inputType",
              f"{name} must be a list or tuple [{name}1, ..., {name}k] of arrays.")
    return [_array(f"{name}{{{j + 1}}}", a, function, named=True)
            for j, a in enumerate(arrays[:most])]


def _whole(x: float, lo: float, hi: float) -> bool:
    return math.isfinite(x) and x == math.trunc(x) and lo <= x <= hi


def _count(x: Any) -> Optional[float]:
    """x as a number of steps (a Python or NumPy number), or None."""
    try:
        whole = operator.index(x)
    except TypeError:
        pass
    else:
        try:
            return float(whole)
        except OverflowError:  # beyond the doubles, as Octave reads 1e400
            return math.inf if whole > 0 else -math.inf
    if isinstance(x, (float, np.floating)) or (isinstance(x, np.ndarray) and x.size == 1
                                                and x.dtype.kind in "iuf"):
        return float(x)
    return None


def _steps(steps: Any) -> int:
    x = _count(steps)
    if x is None or not _whole(x, 0, _LARGEST_COUNT):
        shown = "not a number" if x is None else f"{x:g}"
        _fail(CallValueError, "varnholt:propagate:steps",
              f"steps must be a whole number from 0 to 2^53; it is {shown}.")
    return int(x)


def _keep(keep: Any, steps: int) -> np.ndarray:
    counts = as_input(keep)
    if counts is None:
        _fail(CallValueError, "varnholt:propagate:optionValue",
              f"Keep must be a real double array of step counts; it is {_class_name(keep)}.")
    values = counts.ravel(order="F")
    with np.errstate(invalid="ignore"):
        whole = np.isfinite(values) & (values == np.trunc(values)) & (values >= 0) \
            & (values <= steps)
    if not whole.all():
        m = int(np.argmin(whole))
        _fail(CallValueError, "varnholt:propagate:keep",
              f"Keep({m + 1}) must be a whole number from 0 to steps ({steps}); it is "
              f"{values[m]:g}.")
    return values.astype(np.int64)


def _word(value: Any, words: Tuple[str, ...], message: str, function: str = "propagate") -> str:
    if isinstance(value, str) and value.lower() in words:
        return value.lower()
    _fail(CallValueError, f"varnholt:{function}:optionValue", message)


def _order(order: Any, function: str = "propagate") -> int:
    if order is None:
        return 0
    x = _count(order)
    if x is None or not _whole(x, 1, 4):
        _fail(CallValueError, f"varnholt:{function}:optionValue",
              "Order must be a whole number from 1 to 4.")
    return int(x)


def _threads(threads: Any, function: str = "propagate") -> int:
    """As the fast library reads its thread count: None or below 1 lets it choose (0)."""
    if threads is None:
        return 0
    x = _count(threads)
    if x is None or not math.isfinite(x) or x != math.trunc(x):
        _fail(CallValueError, f"varnholt:{function}:optionValue",
              "Threads must be a whole number (0: as many as pay for themselves; at most "
              f"{_MOST_THREADS} run).")
    return 0 if x < 1 else int(min(x, _MOST_THREADS))


def propagate(F: Sequence[ArrayLike], G: Sequence[ArrayLike], steps: int, *,
              keep: Optional[ArrayLike] = None, layout: str = "full", method: str = "fast",
              order: Optional[int] = None, threads: Optional[int] = None,
              progress: Progress = None) -> Tuple[np.ndarray, ...]:
    """D1, ..., Dk = propagate([F1, ..., Fk], [G1, ..., Gk], steps, ...), as varnholt_propagate.

    F holds the rows' derivative arrays of orders 1..k (k <= 4), G the map's; N4 is the row
    count of F1, N5 that of G1. Each array is full, [R, N5**j] or [R, N5, ..., N5], or packed,
    [R, C(N5+j-1, j)], read in the layout its shape shows.

    keep: the step counts to return (0: the given arrays); default [steps]. layout: of the
    outputs, "full" or "packed". method: "fast", "current" or "legacy". order: the highest
    order computed (default k). threads: for the fast method; None or below 1 leaves the count
    to the library. progress: True shows a line of steps done and time left on standard error,
    a callable is called as progress(done, total) on the calling thread.

    Returns D1..D_order: Dj is [N4, len(keep), N5, ..., N5] (full) or [N4, len(keep),
    C(N5+j-1, j)] (packed), slot m holding the arrays after keep[m] steps.
    """
    F_views, G_views = _arrays("F", F), _arrays("G", G)
    n_steps = _steps(steps)
    # Positional arguments: the compiled module's order (a keyword call costs a microsecond more).
    options = (None if keep is None else _keep(keep, n_steps),
               _word(layout, _LAYOUTS, "Layout must be 'full' or 'packed'."),
               _word(method, _METHODS, "Method must be 'fast', 'current' or 'legacy'."),
               _order(order), _threads(threads), 0)
    if progress is None or progress is False:
        return _varnholt.propagate(F_views, G_views, n_steps, *options, None)
    if progress is True:
        line = ProgressLine("varnholt.propagate")
        D = _varnholt.propagate(F_views, G_views, n_steps, *options, line)
        line.finish()
        return D
    if not callable(progress):
        _fail(CallValueError, "varnholt:propagate:optionValue",
              "progress must be None, True, False or a callable (done, total).")
    return _varnholt.propagate(F_views, G_views, n_steps, *options, progress)


def taylor(D: Sequence[ArrayLike], H: ArrayLike, *, value: Optional[ArrayLike] = None,
           order: Optional[int] = None, threads: Optional[int] = None) -> np.ndarray:
    """Y = taylor(D, H, ...): the Taylor polynomials of propagated arrays at many displacements,
    as varnholt_taylor.

    D = [D1, ..., Dk] (k <= 4) as propagate returns them: D1 [N4, slots, N5], Dj full
    [N4, slots, N5, ..., N5] or [N4, slots, N5**j], or packed [N4, slots, C(N5+j-1, j)]. H [N5, P]
    holds P displacements (a vector is one). Y [N4, slots, P]: the order-k Taylor polynomial of
    every row t and slot v at every column h of H, without its constant term,
        Y[t, v, p] = sum_j 1/j! sum over every ordered tuple Dj[t, v, i1, ..., ij] h[i1]...h[ij].

    value: f0 [N4, slots] or [N4, 1], the constant term added to every point. order: the highest
    order summed (default k). threads: over the points; None or below 1 leaves the count to the
    engine. No option changes a bit of Y but value and order.
    """
    arrays = _arrays("D", D, "taylor", most=4)
    h = _array("H", H, "taylor")
    f0 = None if value is None else _array("Value", value, "taylor")
    return _varnholt.taylor(arrays, len(D), h, f0, _order(order, "taylor"),
                            _threads(threads, "taylor"))


_MOMENT_OUTPUTS = ("covariance", "variance")


def moments(D: Sequence[ArrayLike], Sigma: ArrayLike, *, output: str = "covariance",
            order: Optional[int] = None,
            threads: Optional[int] = None) -> Tuple[np.ndarray, np.ndarray]:
    """m, C = moments(D, Sigma, ...): the exact mean and covariance of the Taylor polynomials of
    propagated arrays at a Gaussian displacement, as varnholt_moments.

    D as for taylor; eps ~ N(0, Sigma), Sigma [N5, N5] symmetric positive semidefinite (rank
    deficient allowed). m [N4, slots] holds the means of p(eps), the polynomial taylor(D, eps)
    evaluates; C [N4, N4, slots] the covariance across the rows of each slot, or with
    output="variance" the variances v [N4, slots] (the bits of C's diagonal). In closed form, no
    sampling. order: the highest order of the polynomial (default k). threads: over blocks of
    rows; None or below 1 leaves the count to the engine, and never changes a bit.
    """
    arrays = _arrays("D", D, "moments", most=4)
    sigma = _array("Sigma", Sigma, "moments")
    spread = _word(output, _MOMENT_OUTPUTS, "Output must be 'covariance' or 'variance'.",
                   "moments")
    return _varnholt.moments(arrays, len(D), sigma, spread, _order(order, "moments"),
                             _threads(threads, "moments"))


def call(name: str, *inputs: ArrayLike) -> Tuple[np.ndarray, np.ndarray, np.ndarray, np.ndarray]:
    """OUT1, OUT2, OUT3, OUT4 = call(name, IN1, ..., IN8, N1, N2, N3, N4, N5): the thirteen-input
    call of the library `name` (one of LIBRARIES); Varnholt_fast_Mex takes a fourteenth input,
    the thread count. The arrays are read as the Octave build reads them, by their elements in
    Fortran order; N1..N5 from their first element, truncated toward zero. OUTk is
    [N4, N1+N2, N5, ..., N5] (k trailing N5)."""
    return _varnholt.call(name, [as_input(a) for a in inputs])


def _layout_order(j: Any, position: int) -> int:
    x = _count(j)
    if x is None or not _whole(x, 1, 4):
        _fail(CallValueError, "varnholt:layout:order",
              f"Input {position} (the order j) must be a whole number from 1 to 4.")
    return int(x)


def _variables(n5: Any) -> int:
    x = _count(n5)
    if x is None or not _whole(x, 0, _MOST_VARIABLES):
        _fail(CallValueError, "varnholt:layout:size", "N5 must be a whole number from 0 to 1e9.")
    return int(x)


def tuples(n5: int, j: int) -> np.ndarray:
    """T = tuples(N5, j): the sorted tuples i1 <= ... <= ij, one-based as in Octave, one per row
    in the rank order of the packed layout (lexicographic, the first index slowest):
    T [C(N5+j-1, j), j], float64."""
    n, order = _variables(n5), _layout_order(j, 2)
    if _varnholt.sorted_tuple_count(n, order) > (2**63 - 1) // 8 // order:
        _fail(CallMemoryError, "varnholt:layout:outOfMemory", "Too many tuples.")
    return _varnholt.sorted_tuples(n, order)


def _shape(a: np.ndarray) -> Tuple[int, ...]:
    return a.shape + (1,) * (2 - a.ndim) if a.ndim < 2 else a.shape


def _root(columns: int, j: int) -> int:
    """The whole j-th root of columns, or -1."""
    root = round(columns ** (1.0 / j))
    return next((r for r in range(max(root - 1, 0), root + 2) if r**j == columns), -1)


def pack(A: ArrayLike, j: int) -> np.ndarray:
    """P = pack(A, j): A [R..., N5, ..., N5] (j trailing N5) or [R, N5**j] to its packed form
    [R..., C(N5+j-1, j)]: column r of P is the column of A at the sorted tuple r. Exact copies."""
    a = _array("A", A, "layout")
    order = _layout_order(j, 2)
    dims = _shape(a)
    if len(dims) == 2 and order >= 2:
        lead, n = dims[:1], _root(dims[1], order)
    elif len(dims) - order >= 1 and len(set(dims[-order:])) == 1:
        lead, n = dims[:-order], dims[-1]
    else:
        lead, n = (), -1
    if n < 0:
        _fail(CallValueError, "varnholt:layout:shape",
              f"A must be [R, N5^{order}] or [R, N5, ..., N5] with {order} trailing N5.")
    if len(lead) > _MOST_LEADING_EXTENTS:
        _fail(CallValueError, "varnholt:layout:shape",
              f"A may have at most {_MOST_LEADING_EXTENTS} extents before its {order} trailing "
              f"N5; it has {len(lead)}.")
    P = _varnholt.pack(a, math.prod(lead), n, order)
    return P.reshape(lead + P.shape[-1:], order="F")


def unpack(P: ArrayLike, n5: int, j: int) -> np.ndarray:
    """A = unpack(P, N5, j): P [R..., C(N5+j-1, j)] to its full form [R..., N5, ..., N5]
    (j trailing N5): every arrangement of tuple r receives column r. Exact copies."""
    p = _array("P", P, "layout")
    n, order = _variables(n5), _layout_order(j, 3)
    columns = _varnholt.sorted_tuple_count(n, order)
    dims = _shape(p)
    if len(dims) > _MOST_LEADING_EXTENTS + 1:
        _fail(CallValueError, "varnholt:layout:shape",
              f"P may have at most {_MOST_LEADING_EXTENTS + 1} extents; it has {len(dims)}.")
    if dims[-1] != columns:
        _fail(CallValueError, "varnholt:layout:shape",
              f"The last extent of P must be C(N5+{order}-1, {order}) = {columns}; it is "
              f"{dims[-1]}.")
    lead = dims[:-1]
    if math.prod(lead) * n**order * 8 > 2**63 - 1:
        _fail(CallMemoryError, "varnholt:layout:outOfMemory",
              "The full array does not fit in memory.")
    A = _varnholt.unpack(p, math.prod(lead), n, order)
    return A.reshape(lead + (n,) * order, order="F")
