"""Jets: the derivative arrays of your own functions, from ordinary NumPy code.

A jet of order K over n variables holds, for each of its rows, the Taylor polynomial of a scalar
function at a point x0, truncated after degree K. Start from the variables and compute as usual:

>>> import numpy as np, varnholt
>>> x = varnholt.variables([0.5, 2.0], order=3)
>>> y = np.exp(x[0]) * x[1] + 0.5 * x[1] ** 2
>>> float(y.value[0]), y.order, y.variables
(5.297442541400256, 3, 2)
>>> D1, D2, D3 = y.arrays()             # packed derivative arrays, as propagate takes them
>>> D1.shape, D2.shape, D3.shape
((1, 2), (1, 3), (1, 4))
>>> np.round(D1, 6).tolist()            # d/dx1 = exp(x1) x2, d/dx2 = exp(x1) + x2
[[3.297443, 3.648721]]

Every operation runs the same C++ arithmetic as the other hosts, each sum in a fixed order, so
the same code gives the same bits everywhere. Rows are independent: stack jets with
`varnholt.stack`, index them like a vector (`x[0]`, `x[1:]`), and combine a jet of many rows with
one of one row. Supported: + - * / with jets and numbers, ``**`` with a number (whole powers by
repeated products), and np.exp, log, log1p, expm1, sqrt, sin, cos, tan, sinh, cosh, tanh,
arctan, arcsin, arccos, square, reciprocal, negative, plus `varnholt.erf` and `Jet.compose` for
a function of your own given by its derivatives.

The derivative entry of a sorted index tuple is alpha! times its Taylor coefficient (alpha! the
product of the factorials of each index's multiplicity): `Jet.arrays` gives derivatives,
`Jet.coefficients` Taylor coefficients, and `taylor_from_derivatives` / `derivatives_from_taylor`
convert one packed array.
"""

from __future__ import annotations

import numbers
from typing import Any, Callable, Literal, Sequence

import numpy as np

from . import _varnholt
from .errors import CallValueError

__all__ = ["Jet", "variables", "stack", "erf", "arrays", "taylor_from_derivatives",
           "derivatives_from_taylor", "MAX_ORDER"]

MAX_ORDER: int = _varnholt.max_order

_UNARY = {np.exp: "exp", np.log: "log", np.log1p: "log1p", np.expm1: "expm1", np.sqrt: "sqrt",
          np.sin: "sin", np.cos: "cos", np.tan: "tan", np.sinh: "sinh", np.cosh: "cosh",
          np.tanh: "tanh", np.arctan: "atan", np.arcsin: "asin", np.arccos: "acos",
          np.negative: "negative", np.reciprocal: "reciprocal"}
_BINARY = {np.add: "add", np.subtract: "subtract", np.multiply: "multiply",
           np.true_divide: "divide"}


def _fortran(a: Any) -> np.ndarray:
    return np.asfortranarray(np.asarray(a, dtype=np.float64))


class Jet:
    """Taylor polynomials truncated after degree `order`, one per row, over `variables` variables.

    Made by `variables`, by arithmetic on jets and by `stack`; `coefficients` is the array
    [rows, C(n+K, K)] of Taylor coefficients (monomials by degree, then in the packed layout's
    order of sorted index tuples).
    """

    __slots__ = ("_c", "variables", "order")
    __array_priority__ = 100.0

    def __init__(self, coefficients: Any, variables: int, order: int):
        c = _fortran(coefficients)
        if c.ndim != 2 or c.shape[1] != _varnholt.jet_length(variables, order):
            raise CallValueError("jet coefficients must be [rows, C(n+order, order)]",
                                 "varnholt:jets:shape")
        self._c = c
        self.variables = int(variables)
        self.order = int(order)

    # ---- what a jet holds ----

    @property
    def rows(self) -> int:
        return int(self._c.shape[0])

    def __len__(self) -> int:
        return self.rows

    @property
    def coefficients(self) -> np.ndarray:
        """Taylor coefficients [rows, C(n+K, K)] (a copy)."""
        return self._c.copy(order="F")

    @property
    def value(self) -> np.ndarray:
        """The values at x0, one per row."""
        return self._c[:, 0].copy()

    def arrays(self, layout: Literal["packed", "full"] = "packed") -> list[np.ndarray]:
        """The derivative arrays of orders 1..K, as `propagate` takes them.

        packed: [rows, C(n+k-1, k)] per order; full: [rows, n, ..., n] (k trailing n), symmetric.
        Fortran-ordered float64 arrays.
        """
        if layout not in ("packed", "full"):
            raise CallValueError(f"layout must be 'packed' or 'full'; it is {layout!r}",
                                 "varnholt:jets:layout")
        out = []
        for k in range(1, self.order + 1):
            D = _varnholt.jet_derivatives(self.variables, self.order, self._c, k)
            if layout == "full":
                full = _varnholt.unpack(D, self.variables, k)
                D = np.reshape(full, (self.rows,) + (self.variables,) * k, order="F")
            out.append(D)
        return out

    def __getitem__(self, index: Any) -> "Jet":
        rows = np.arange(self.rows)[index]
        return Jet(self._c[np.atleast_1d(rows), :], self.variables, self.order)

    def __iter__(self):
        for r in range(self.rows):
            yield self[r]

    def __repr__(self) -> str:
        return (f"Jet(rows={self.rows}, variables={self.variables}, order={self.order}, "
                f"value={self.value!r})")

    # ---- arithmetic ----

    def _jet(self, other: Any) -> "Jet | None":
        """other as a jet of this shape: a jet, or numbers (one, or one per row)."""
        if isinstance(other, Jet):
            return other
        values = np.asarray(other)
        if values.dtype == object or not np.issubdtype(values.dtype, np.number):
            return None
        values = np.atleast_1d(values.astype(np.float64)).ravel()
        c = np.zeros((values.size, self._c.shape[1]), order="F")
        c[:, 0] = values
        return Jet(c, self.variables, self.order)

    def _binary(self, op: str, other: Any, swapped: bool = False) -> "Jet":
        jet = self._jet(other)
        if jet is None:
            return NotImplemented
        a, b = (jet, self) if swapped else (self, jet)
        return Jet(_varnholt.jet_binary(op, a.variables, a.order, a._c, b.variables, b.order,
                                        b._c), self.variables, self.order)

    def _scalar(self, op: str, s: float) -> "Jet":
        return Jet(_varnholt.jet_scalar(op, self.variables, self.order, self._c, s),
                   self.variables, self.order)

    def _unary(self, name: str) -> "Jet":
        return Jet(_varnholt.jet_unary(name, self.variables, self.order, self._c),
                   self.variables, self.order)

    def __add__(self, other: Any) -> "Jet":
        if isinstance(other, numbers.Real):
            return self._scalar("add", float(other))
        return self._binary("add", other)

    def __radd__(self, other: Any) -> "Jet":
        if isinstance(other, numbers.Real):
            return self._scalar("add", float(other))
        return self._binary("add", other, swapped=True)

    def __sub__(self, other: Any) -> "Jet":
        if isinstance(other, numbers.Real):
            return self._scalar("add", -float(other))
        return self._binary("subtract", other)

    def __rsub__(self, other: Any) -> "Jet":
        if isinstance(other, numbers.Real):
            return self._unary("negative")._scalar("add", float(other))
        return self._binary("subtract", other, swapped=True)

    def __mul__(self, other: Any) -> "Jet":
        if isinstance(other, numbers.Real):
            return self._scalar("multiply", float(other))
        return self._binary("multiply", other)

    def __rmul__(self, other: Any) -> "Jet":
        if isinstance(other, numbers.Real):
            return self._scalar("multiply", float(other))
        return self._binary("multiply", other, swapped=True)

    def __truediv__(self, other: Any) -> "Jet":
        if isinstance(other, numbers.Real):
            return self._scalar("divide", float(other))
        return self._binary("divide", other)

    def __rtruediv__(self, other: Any) -> "Jet":
        if isinstance(other, numbers.Real):
            return self._unary("reciprocal")._scalar("multiply", float(other))
        return self._binary("divide", other, swapped=True)

    def __pow__(self, p: Any) -> "Jet":
        if isinstance(p, Jet):
            return np.exp(np.log(self) * p)
        if not isinstance(p, numbers.Real):
            return NotImplemented
        return self._scalar("power", float(p))

    def __neg__(self) -> "Jet":
        return self._unary("negative")

    def __pos__(self) -> "Jet":
        return self

    def __matmul__(self, other: Any) -> "Jet":
        return NotImplemented

    def __rmatmul__(self, A: Any) -> "Jet":
        """A @ jet for a constant matrix A [m, rows]: row i is sum_j A[i, j] jet[j]."""
        A = _fortran(A)
        if A.ndim == 1:
            A = A.reshape(1, -1, order="F")
        return Jet(_varnholt.jet_linear(self.variables, self.order, A, self._c),
                   self.variables, self.order)

    def compose(self, derivatives: Any) -> "Jet":
        """phi(self) for a univariate phi given by its derivatives at each row's value.

        derivatives: [rows, order + 1] (or [order + 1] for every row), column k holding
        phi^(k)(value).
        """
        d = _fortran(derivatives)
        if d.ndim == 1:
            d = np.asfortranarray(np.tile(d, (self.rows, 1)))
        return Jet(_varnholt.jet_compose(self.variables, self.order, self._c, d),
                   self.variables, self.order)

    def __array_ufunc__(self, ufunc: Any, method: str, *inputs: Any, **kwargs: Any) -> Any:
        if method != "__call__" or kwargs:
            return NotImplemented
        if len(inputs) == 1:
            if ufunc is np.square:
                return self * self
            if ufunc is np.positive:
                return self
            name = _UNARY.get(ufunc) or ("erf" if getattr(ufunc, "__name__", None) == "erf"
                                         else None)
            return self._unary(name) if name is not None else NotImplemented
        if len(inputs) == 2:
            a, b = inputs
            if ufunc is np.power:
                return a ** b if isinstance(a, Jet) else NotImplemented
            if ufunc is np.matmul:
                return b.__rmatmul__(a) if isinstance(b, Jet) and not isinstance(a, Jet) \
                    else NotImplemented
            op = _BINARY.get(ufunc)
            if op is None:
                return NotImplemented
            if isinstance(a, Jet):
                return {"add": a.__add__, "subtract": a.__sub__, "multiply": a.__mul__,
                        "divide": a.__truediv__}[op](b)
            return {"add": b.__radd__, "subtract": b.__rsub__, "multiply": b.__rmul__,
                    "divide": b.__rtruediv__}[op](a)
        return NotImplemented


def variables(x0: Any, order: int) -> Jet:
    """The jets of the n variables at x0: a jet of n rows, row i the variable x_i.

    >>> x = variables([1.0, 2.0], order=2)
    >>> (x[0] * x[1]).arrays()[1].tolist()    # d2/dx1dx2 = 1, the other second derivatives 0
    [[0.0, 1.0, 0.0]]
    """
    x = np.ascontiguousarray(np.asarray(x0, dtype=np.float64).ravel())
    if isinstance(order, bool) or not isinstance(order, numbers.Integral):
        raise CallValueError(f"order must be a whole number from 1 to {MAX_ORDER}",
                             "varnholt:jets:order")
    return Jet(_varnholt.jet_variables(x, int(order)), x.size, int(order))


def stack(jets: Sequence[Jet]) -> Jet:
    """The rows of several jets of the same order and variables, one after another."""
    jets = list(jets)
    if not jets:
        raise CallValueError("stack needs at least one jet", "varnholt:jets:rows")
    first = jets[0]
    for j in jets:
        if not isinstance(j, Jet):
            raise CallValueError("stack takes jets", "varnholt:jets:rows")
        if j.variables != first.variables or j.order != first.order:
            raise CallValueError(
                f"jets over {first.variables} variables of order {first.order} and over "
                f"{j.variables} of order {j.order} cannot be stacked", "varnholt:jets:mismatch")
    return Jet(np.vstack([j._c for j in jets]), first.variables, first.order)


def erf(a: Jet) -> Jet:
    """The error function of a jet."""
    return a._unary("erf")


def arrays(f: Callable[[Jet], Any], x0: Any, order: int,
           layout: Literal["packed", "full"] = "packed", fixed_point: bool = False,
           tolerance: float = 1e-10) -> list[np.ndarray]:
    """The derivative arrays of orders 1..order at x0 of f, a function taking the vector of
    variables (a jet of n rows, indexed x[0], x[1], ...) and returning a jet or a sequence of jets.

    For the map of `propagate`, x0 must be a fixed point, g(x0) = x0 (no fixed point is searched
    for): with fixed_point=True, each |g_i(x0) - x0_i| must be at most tolerance * max(1, |x0_i|),
    else `CallValueError` varnholt:jets:fixedPoint names the largest residual.

    >>> G = arrays(lambda x: [0.5 * x[0] + x[1] ** 2, 0.9 * x[1]], [0.0, 0.0], 2,
    ...            fixed_point=True)
    >>> G[0].tolist()
    [[0.5, 0.0], [0.0, 0.9]]
    """
    x = variables(x0, order)
    y = f(x)
    if not isinstance(y, Jet):
        y = stack(list(y))
    if fixed_point:
        _varnholt.jet_check_fixed_point(y.variables, y.order, y._c, np.asarray(x0, dtype=float),
                                        float(tolerance))
    return y.arrays(layout)


def taylor_from_derivatives(D: Any, n: int, k: int) -> np.ndarray:
    """Taylor coefficients of a packed derivative array of order k [rows, C(n+k-1, k)]:
    each column divided by alpha! of its sorted tuple."""
    return _varnholt.taylor_from_derivatives(_fortran(D), n, k, False)


def derivatives_from_taylor(C: Any, n: int, k: int) -> np.ndarray:
    """The packed derivative array of order k from its Taylor coefficients (times alpha!)."""
    return _varnholt.taylor_from_derivatives(_fortran(C), n, k, True)
