"""The errors of varnholt: each carries the identifier the Octave build raises with it.

An input of the wrong kind (complex, object, text, a bad sequence) raises `InputTypeError`, a
`TypeError`; a call that does not fit together raises `CallValueError`, a `ValueError`; memory
the call cannot have raises `CallMemoryError`, a `MemoryError`. Each is a `VarnholtError`, whose
`id` is the identifier (``"varnholt:propagate:shape"``, ``"MATLAB:dblmat:inputSize"``, ...) and
whose message is the Octave build's with its arguments named as Python writes them (``F[1]``,
``keep[0]``, ``check_symmetry``, shapes ``(3,)``). Each pickles with its type, message and
identifier.
"""


class VarnholtError(Exception):
    """An error of a varnholt call: ``str(e)`` is its message, ``e.id`` its identifier.

    Examples
    --------
    >>> try:
    ...     varnholt.propagate([1], [1], 1.5)
    ... except varnholt.errors.VarnholtError as e:
    ...     print(type(e).__name__, e.id)
    CallValueError varnholt:propagate:steps
    """

    def __init__(self, message: str, id: str):
        super().__init__(message)
        self.id = id

    def __reduce__(self):
        # Rebuilt as type(self)(message, id), so the error crosses a process boundary (a
        # multiprocessing pool, a Dask worker) with its type, message and identifier.
        return type(self), (str(self), self.id), self.__dict__


class InputTypeError(VarnholtError, TypeError):
    """An input that is not a real numeric array (or a sequence of them where one is wanted)."""


class CallValueError(VarnholtError, ValueError):
    """A call whose arguments do not fit together."""


class CallMemoryError(VarnholtError, MemoryError):
    """A call whose outputs or workspace do not fit in memory."""


def error_class(id: str) -> type:
    """The class of the error with identifier id."""
    if id.endswith(":inputType"):
        return InputTypeError
    if id.endswith(":outOfMemory"):
        return CallMemoryError
    return CallValueError
