"""The functions of varnholt over NumPy arrays, as the Octave build's functions of the same names.

Indexing is the Octave build's, zero-based: ``D4[t, v, i1, i2, i3, i4]`` is ``D4(t+1, v+1, i1+1,
i2+1, i3+1, i4+1)`` there, a full array of order j has j trailing extents N5 (or one of N5**j),
a packed one a last extent C(N5+j-1, j). Every array keeps all its extents, trailing 1s included.

Inputs: a float64 array in Fortran order (``np.asfortranarray``, or one made with
``order="F"``) is read in place. Anything else that converts exactly to float64 (an array in C
order, a strided view, integers, float32, a nested list, a number, a masked array that masks
nothing) is converted once, into a Fortran-order copy, before the call. Complex, boolean,
object and text arrays, integers beyond 2**53 that do not convert exactly and masked arrays
that mask an entry are refused with InputTypeError. A vector counts as a column and a number as
(1, 1), as in Octave.

Outputs: Fortran-order float64 arrays, each owning the buffer the kernel wrote (no copy).
"""

from __future__ import annotations

import math
import operator
from typing import Any, Callable, Literal, NoReturn, Optional, Sequence, Tuple, Union

import numpy as np
import numpy.typing as npt

from . import _varnholt
from .errors import InputTypeError
from .progress import ProgressLine

ArrayLike = npt.ArrayLike
FloatArray = npt.NDArray[np.float64]
Progress = Union[None, bool, Callable[[float, float], Any]]
Layout = Literal["full", "packed"]
Method = Literal["auto", "series", "fast", "current", "legacy"]
MomentOutput = Literal["covariance", "variance"]

LIBRARIES: Tuple[str, ...] = tuple(_varnholt.libraries)

# What varnholt itself exports of this module.
__all__ = ["propagate", "taylor", "moments", "tuples", "pack", "unpack", "call", "as_input",
           "LIBRARIES"]



_FLOAT64 = np.dtype(np.float64)
_MAX_ORDER = _varnholt.max_order  # the arrays taylor and moments read: every order


def as_input(a: Any) -> Optional[FloatArray]:
    """`a` as the kernels read it, or None.

    Parameters
    ----------
    a : array_like
        Anything NumPy turns into an array.

    Returns
    -------
    numpy.ndarray or None
        `a` itself when it is a float64 array in Fortran order (read in place); otherwise a
        Fortran-order float64 copy; None when `a` is not a real array that converts exactly
        (complex, boolean, object, text, integers beyond 2**53 that do not convert exactly, a
        masked array that masks an entry).

    Examples
    --------
    >>> a = np.ones((2, 3), order="F")
    >>> varnholt.as_input(a) is a
    True
    >>> varnholt.as_input([[1, 2]])
    array([[1., 2.]])
    >>> varnholt.as_input(np.ones(2) * 1j) is None
    True
    """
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


def _kind_error(function: str, name: str, element: int, what: Optional[str] = None) -> NoReturn:
    """The inputType error of an array argument, as the shared description words it."""
    id, message = _varnholt.array_kind_error(function, name, element, what)
    raise InputTypeError(message, id)


def _array(name: str, a: ArrayLike, function: str) -> np.ndarray:
    """a converted, or the inputType error (which says what a masked array masks)."""
    view = as_input(a)
    if view is None:
        _kind_error(function, name, 0, _class_name(a) if _masked_entries(a) else None)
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


def _value(x: Any) -> Any:
    """An option's value as the shared checks read it: None, a bool, a str or a callable as it is,
    a number or an array converted (float64, Fortran order) where it converts exactly, anything
    else as it is (refused there, named by its type)."""
    if isinstance(x, np.bool_):
        return bool(x)
    if isinstance(x, int) and not isinstance(x, bool):
        try:
            float(x)
        except OverflowError:  # beyond the doubles, as Octave reads 1e400
            x = math.inf if x > 0 else -math.inf
    if x is None or isinstance(x, (bool, str)) or callable(x):
        return x
    converted = as_input(x)
    return x if converted is None else converted


def _answer(function: str, D: list, count: int, X: np.ndarray,
            given: dict) -> Tuple[FloatArray, ...]:
    """The outputs of an answer function, its options checked by the description the Octave
    build reads too, in its order."""
    return _varnholt.answer(function, D, count, X,
                            [_value(given[name]) for name in _varnholt.options_of[function]])


def propagate(F: Sequence[ArrayLike], G: Sequence[ArrayLike], steps: int, *,
              keep: Optional[ArrayLike] = None, layout: Layout = "full", method: Method = "auto",
              order: Optional[int] = None, threads: Optional[int] = None,
              progress: Progress = None, check_symmetry: bool = True) -> Tuple[FloatArray, ...]:
    """Derivative arrays of every row composed with `steps` copies of the map.

    ``D1, ..., Dk = propagate([F1, ..., Fk], [G1, ..., Gk], steps, ...)``, as
    ``varnholt_propagate`` in Octave, with the same bits.

    Parameters
    ----------
    F : sequence of array_like
        The rows' derivative arrays of orders 1..k (k <= 12). N4, the row count, is that of F1;
        Fj is full, ``(N4, N5**j)`` or ``(N4, N5, ..., N5)``, or packed, ``(N4, C(N5+j-1, j))``,
        read in the layout its shape shows. Every full array must be symmetric in its trailing
        indices (derivatives are): the methods read different halves of a nonsymmetric one.
    G : sequence of array_like
        The map's arrays of orders 1..k, likewise with N5 rows: ``G1[m, i]`` is dg_m/dx_i.
    steps : int
        Steps to compose, from 0 to 2**53.
    keep : array_like of int, optional
        The step counts to return, each from 0 (the given arrays) to `steps`; default
        ``[steps]``.
    layout : {"full", "packed"}, optional
        Of the outputs.
    method : {"auto", "series", "fast", "current", "legacy"}, optional
        "auto": fast up to order four, series above; "series": every order up to 12; "fast",
        "current", "legacy" (orders 1..4) give the bits of their thirteen-input library.
    order : int, optional
        The highest order computed (default k); the outputs are D1..D_order.
    threads : int, optional
        For the fast and series methods; None or below 1 leaves the count to the library (at
        most 256 run); the exact methods run on one.
    progress : bool or callable, optional
        True shows a line of steps done and time left on standard error; a callable is
        called as ``progress(done, total)`` on the calling thread, and what it raises ends the
        call.
    check_symmetry : bool, optional
        True (default): every full array of order 2 and up must be symmetric in its trailing
        indices, each entry within 1e-10 times the largest magnitude of its row of the entry at
        the sorted arrangement of its indices; the error names the first that is not. False
        skips the check (a pass over every full input).

    Returns
    -------
    tuple of numpy.ndarray
        D1..D_order, Fortran-order float64: Dj is ``(N4, len(keep), N5, ..., N5)`` (j trailing
        N5, full) or ``(N4, len(keep), C(N5+j-1, j))`` (packed); slot m holds the arrays after
        ``keep[m]`` steps.

    Raises
    ------
    InputTypeError
        An array that is not real numeric, or F or G not a list or tuple of arrays.
    CallValueError
        Arguments that do not fit together (shapes, counts, options).
    CallMemoryError
        Outputs or workspace that do not fit in memory, refused before they are made.
    KeyboardInterrupt
        Ctrl-C during a call from the main thread, within milliseconds.

    Examples
    --------
    f(x) = x with g(x) = 2x + x**2: the first derivative doubles with every step.

    >>> D1, D2 = varnholt.propagate([1, 0], [2, 2], 2, keep=[0, 1, 2])
    >>> D1[0, :, 0]
    array([1., 2., 4.])
    >>> D2.shape
    (1, 3, 1, 1)
    >>> varnholt.propagate([1], [1], 1.5)
    Traceback (most recent call last):
    ...
    varnholt.errors.CallValueError: steps must be a whole number from 0 to 2^53; it is 1.5.
    """
    F_views, G_views = _arrays("F", F), _arrays("G", G)
    line = ProgressLine("varnholt.propagate") if progress is True else None
    # Every value is checked by the description the Octave build reads too, in its order.
    given = dict(order=order, keep=keep, layout=layout, method=method, threads=threads,
                 progress=progress if line is None else line, check_symmetry=check_symmetry)
    D = _varnholt.propagate(F_views, G_views, _value(steps),
                            [_value(given[name]) for name in _varnholt.options_of["propagate"]], 0)
    if line is not None:
        line.finish()
    return D


def taylor(D: Sequence[ArrayLike], H: ArrayLike, *, value: Optional[ArrayLike] = None,
           order: Optional[int] = None, threads: Optional[int] = None,
           check_symmetry: bool = True) -> FloatArray:
    """Taylor polynomials of propagated arrays at many displacements.

    ``Y = taylor(D, H, ...)``, as ``varnholt_taylor`` in Octave, with the same bits:
    ``Y[t, v, p] = sum_j 1/j! sum over every ordered tuple Dj[t, v, i1, ..., ij] h[i1]...h[ij]``
    with h the column p of H, plus `value`.

    Parameters
    ----------
    D : sequence of array_like
        ``[D1, ..., Dk]`` (k <= 12) as `propagate` returns them: D1 ``(N4, slots, N5)``, Dj full
        ``(N4, slots, N5, ..., N5)`` or ``(N4, slots, N5**j)``, or packed
        ``(N4, slots, C(N5+j-1, j))``; a full array is read through its symmetric part.
    H : array_like
        ``(N5, P)``: P displacements (a vector is one).
    value : array_like, optional
        The constant terms, ``(N4, slots)`` or ``(N4, 1)``, added to every point.
    order : int, optional
        The highest order summed (default k).
    threads : int, optional
        Over the points; None or below 1 leaves the count to the engine. Never changes a bit.
    check_symmetry : bool, optional
        As for `propagate`, of every full Dj (True by default).

    Returns
    -------
    numpy.ndarray
        Y, ``(N4, slots, P)``, Fortran-order float64.

    Raises
    ------
    InputTypeError, CallValueError, CallMemoryError
        As for `propagate`.

    Examples
    --------
    f(x) = x0 + 2 x1 + x0 x1 at the displacements (1, 1) and (0, 2):

    >>> D = [np.array([[[1.0, 2.0]]]), np.array([[[0.0, 1.0, 1.0, 0.0]]])]
    >>> varnholt.taylor(D, np.array([[1.0, 0.0], [1.0, 2.0]]))
    array([[[4., 4.]]])
    """
    arrays = _arrays("D", D, "taylor", most=_MAX_ORDER)
    h = _array("H", H, "taylor")
    given = dict(value=value, order=order, threads=threads, check_symmetry=check_symmetry)
    (Y,) = _answer("taylor", arrays, len(D), h, given)
    return Y


def moments(D: Sequence[ArrayLike], Sigma: ArrayLike, *, output: MomentOutput = "covariance",
            order: Optional[int] = None, threads: Optional[int] = None,
            check_symmetry: bool = True) -> Tuple[FloatArray, FloatArray]:
    """The exact mean and covariance of Taylor polynomials at a Gaussian displacement.

    ``m, C = moments(D, Sigma, ...)``, as ``varnholt_moments`` in Octave, with the same bits:
    the moments of p(eps), the polynomial `taylor` evaluates, for eps ~ N(0, Sigma), in
    closed form (no sampling).

    Parameters
    ----------
    D : sequence of array_like
        As for `taylor`.
    Sigma : array_like
        ``(N5, N5)``, symmetric positive semidefinite (rank deficient allowed).
    output : {"covariance", "variance"}, optional
        The spread returned.
    order : int, optional
        The highest order of the polynomial (default k).
    threads : int, optional
        Over blocks of rows; None or below 1 leaves the count to the engine. Never changes a
        bit.
    check_symmetry : bool, optional
        As for `propagate`, of every full Dj (True by default).

    Returns
    -------
    m : numpy.ndarray
        The means, ``(N4, slots)``; NaN where the row holds a NaN or an infinity.
    C : numpy.ndarray
        The covariance across the rows of each slot, ``(N4, N4, slots)``, or with
        ``output="variance"`` the variances, ``(N4, slots)``: the bits of C's diagonal.

    Raises
    ------
    InputTypeError, CallValueError, CallMemoryError
        As for `propagate`; CallValueError for a Sigma that is not symmetric positive
        semidefinite.

    Examples
    --------
    >>> D = [np.array([[[1.0, 2.0]]]), np.array([[[0.0, 1.0, 1.0, 0.0]]])]
    >>> m, v = varnholt.moments(D, np.eye(2), output="variance")
    >>> m, v
    (array([[0.]]), array([[6.]]))
    """
    arrays = _arrays("D", D, "moments", most=_MAX_ORDER)
    sigma = _array("Sigma", Sigma, "moments")
    given = dict(output=output, order=order, threads=threads, check_symmetry=check_symmetry)
    m, C = _answer("moments", arrays, len(D), sigma, given)
    return m, C


def call(name: str, *inputs: ArrayLike) -> Tuple[FloatArray, FloatArray, FloatArray, FloatArray]:
    """The thirteen-input call of the library `name`: ``OUT1, OUT2, OUT3, OUT4``.

    Parameters
    ----------
    name : str
        One of `LIBRARIES`: ``"Varnholt_v3_Mex"`` (which makes sure of ``tmp.txt`` in the
        working folder), ``"Varnholt_Mex"`` or ``"Varnholt_fast_Mex"``.
    *inputs : array_like
        IN1, ..., IN8, N1, N2, N3, N4, N5, read as the Octave build reads them, by their
        elements in Fortran order; N1..N5 from their first element, truncated toward zero.
        ``Varnholt_fast_Mex`` takes a fourteenth input, the thread count.

    Returns
    -------
    tuple of four numpy.ndarray
        OUTk is ``(N4, N1+N2, N5, ..., N5)`` (k trailing N5).

    Raises
    ------
    InputTypeError, CallValueError, CallMemoryError
        With the Octave build's identifiers (``MATLAB:dblmat:...``).

    Examples
    --------
    >>> OUT1, OUT2, OUT3, OUT4 = varnholt.call("Varnholt_Mex", 1, 0, 0, 0, 2, 2, 0, 0,
    ...                                        2, 1, 2, 1, 1)
    >>> OUT1.ravel()
    array([1., 2., 4.])
    """
    return _varnholt.call(name, [as_input(a) for a in inputs])


def tuples(n5: int, j: int) -> npt.NDArray[np.int64]:
    """The sorted index tuples of the packed layout, zero-based.

    Parameters
    ----------
    n5 : int
        The number of variables N5, from 0 to 1e9.
    j : int
        The order, from 1 to 12.

    Returns
    -------
    numpy.ndarray
        T, ``(C(N5+j-1, j), j)``, int64: row r holds the tuple i1 <= ... <= ij of packed
        column r, in rank order (lexicographic, the first index slowest). Octave's
        ``varnholt_tuples`` gives ``T + 1``, as doubles.

    Raises
    ------
    CallValueError, CallMemoryError

    Examples
    --------
    >>> varnholt.tuples(2, 2)
    array([[0, 0],
           [0, 1],
           [1, 1]])
    """
    T = _varnholt.sorted_tuples(_value(n5), _value(j)).astype(np.int64, order="F")
    T -= 1
    return T


def _shape(a: np.ndarray) -> Tuple[int, ...]:
    return a.shape + (1,) * (2 - a.ndim) if a.ndim < 2 else a.shape


def pack(A: ArrayLike, j: int, *, check_symmetry: bool = True) -> FloatArray:
    """A symmetric array in its packed form: one column per sorted tuple.

    Parameters
    ----------
    A : array_like
        ``(R..., N5, ..., N5)`` (j trailing N5) or ``(R, N5**j)``.
    j : int
        The order, from 1 to 12.
    check_symmetry : bool, optional
        True (default): A must be symmetric in its trailing indices, as for `propagate`; False
        packs the sorted entries of any A.

    Returns
    -------
    numpy.ndarray
        P, ``(R..., C(N5+j-1, j))``: column r of P is the column of A at the sorted tuple r
        (``tuples(N5, j)[r]``); exact copies. The other arrangements are not read.

    Raises
    ------
    InputTypeError, CallValueError, CallMemoryError

    Examples
    --------
    >>> varnholt.pack(np.array([[1.0, 2.0, 2.0, 3.0]]), 2)
    array([[1., 2., 3.]])
    """
    return _varnholt.pack(_array("A", A, "layout"), _value(j), _value(check_symmetry))


def unpack(P: ArrayLike, n5: int, j: int) -> FloatArray:
    """A packed array in its full form: every arrangement of a tuple gets its column.

    Parameters
    ----------
    P : array_like
        ``(R..., C(N5+j-1, j))``.
    n5 : int
        N5, from 0 to 1e9.
    j : int
        The order, from 1 to 12.

    Returns
    -------
    numpy.ndarray
        A, ``(R..., N5, ..., N5)`` (j trailing N5), exactly symmetric; exact copies.

    Raises
    ------
    InputTypeError, CallValueError, CallMemoryError

    Examples
    --------
    >>> varnholt.unpack(np.array([[1.0, 2.0, 3.0]]), 2, 2)
    array([[[1., 2.],
            [2., 3.]]])
    """
    return _varnholt.unpack(_array("P", P, "layout"), _value(n5), _value(j))
