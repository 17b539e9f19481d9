"""Arrays in and out: what is read in place, what is converted (to the same bits), what is
refused and with which error; outputs own the kernel's buffer; options and progress."""

import io
import pydoc
import re

import numpy as np
import pytest

import varnholt
from conftest import REPOSITORY, assert_same_bits, symmetric_problem
from varnholt.progress import ProgressLine


def test_fortran_float64_is_read_in_place_and_outputs_own_the_kernel_buffer():
    a = np.asfortranarray(np.ones((3, 4)))
    assert varnholt.as_input(a) is a
    D1, D2 = varnholt.propagate([np.ones((2, 3)), np.zeros((2, 9))],
                                [np.eye(3), np.zeros((3, 9))], 1, keep=[0, 1])
    Y = varnholt.taylor((D1, D2), np.ones(3))
    m, C = varnholt.moments((D1, D2), np.eye(3))
    for D in (D1, D2, Y, m, C):
        assert D.flags.f_contiguous and D.flags.writeable and D.dtype == np.float64
        assert type(D.base).__name__ == "PyCapsule"  # the kernel's buffer, not a copy of it
    assert D2.shape == (2, 2, 3, 3)


@pytest.mark.parametrize("convert", [
    lambda a: np.ascontiguousarray(a),                  # C order
    lambda a: np.repeat(a, 2, axis=1)[:, ::2],          # a strided view
    lambda a: a.tolist(),                               # nested lists
    lambda a: np.asfortranarray(a.astype(np.float32)),  # float32 (exact here)
])
def test_other_inputs_are_converted_to_the_same_bits(convert):
    F, G = symmetric_problem(5, 3, order=2)
    F = [np.round(f * 64) / 64 for f in F]  # exact in float32 as well
    G = [np.round(g * 64) / 64 for g in G]
    expected = varnholt.propagate(F, G, 2)
    for got, want in zip(varnholt.propagate([convert(f) for f in F], [convert(g) for g in G], 2),
                         expected):
        assert_same_bits(got, want)
    ints = varnholt.propagate([np.arange(6).reshape(2, 3)], [np.eye(3, dtype=np.int32)], 1)
    assert_same_bits(ints[0], varnholt.propagate([np.arange(6.0).reshape(2, 3)], [np.eye(3)], 1)[0])


@pytest.mark.parametrize("bad, what", [(np.ones((1, 1)) * 1j, "complex double"),
                                       (np.array([[None]], dtype=object), "object"),
                                       (np.array([[True]]), "logical"), (np.array([["x"]]), "char"),
                                       (np.array([[2**53 + 1]], dtype=np.int64), "int64")])
def test_inputs_that_are_not_real_or_not_exact_are_refused(bad, what):
    with pytest.raises(TypeError) as e:
        varnholt.propagate([bad], [np.ones((1, 1))], 1)
    assert e.value.id == "varnholt:propagate:inputType"
    assert str(e.value) == f"F[0] must be a real double array; it is {what}."
    with pytest.raises(TypeError, match=r"^Input 3 must be a real double array\.$"):
        varnholt.call("Varnholt_v3_Mex", 1, 0, bad, *[0] * 5, 1, 0, 1, 1, 1)
    with pytest.raises(TypeError, match="must be a list or tuple"):
        varnholt.propagate(np.ones((1, 1)), [np.ones((1, 1))], 1)


# (call, error class, identifier, message): the Octave build's identifiers, the messages naming
# arguments as Python writes them (zero-based, keywords, shapes as tuples).
ERRORS = [
    (lambda: varnholt.propagate([np.ones((2, 2)), np.ones((2, 5))], [np.eye(2), np.ones((2, 4))], 1),
     ValueError, "varnholt:propagate:shape", "F[1] (the rows' order-2 derivatives) must be (2, 4) or (2, 2, 2) (full) or (2, 3) (packed); it is (2, 5)."),
    (lambda: varnholt.propagate([1], [1], 2, keep=[3]),
     ValueError, "varnholt:propagate:keep", "keep[0] must be a whole number from 0 to steps (2); it is 3."),
    (lambda: varnholt.propagate([1], [1], 2.5),
     ValueError, "varnholt:propagate:steps", "steps must be a whole number from 0 to 2^53; it is 2.5."),
    (lambda: varnholt.propagate([1], [1], 1, order=2),
     ValueError, "varnholt:propagate:order", "order must be a whole number from 1 to 1 (the arrays given); it is 2."),
    (lambda: varnholt.propagate([1], [1], 1, layout="diag"),
     ValueError, "varnholt:propagate:optionValue", "layout must be 'full' or 'packed'."),
    (lambda: varnholt.propagate([1], [1], 1, method="exact"),
     ValueError, "varnholt:propagate:optionValue",
     "method must be 'auto', 'fast', 'series', 'current' or 'legacy'."),
    (lambda: varnholt.propagate([1], [1, 2], 1),
     ValueError, "varnholt:propagate:arrayCount", "F and G must hold the same number of arrays"),
    (lambda: varnholt.call("Varnholt_v3_Mex", 1, 0, 0, 0, 2, 2, 0, 0, 2, 1, 2, 3, 1),
     ValueError, "MATLAB:dblmat:inputSize", "Input 1 must hold at least 3 elements; it holds 1."),
    (lambda: varnholt.call("Varnholt_Mex", *[0] * 12, np.nan),
     ValueError, "MATLAB:dblmat:dimension", "Input 13 must be a finite number."),
    (lambda: varnholt.call("Varnholt_Mex", *[0] * 14),
     ValueError, "MATLAB:dblmat:nInput", "13 input required."),
    (lambda: varnholt.call("Varnholt_fast_Mex", 1, 0, 0, 0, 1, 0, 0, 0, 2**40, 0, 1, 2**40, 2**10),
     MemoryError, "MATLAB:dblmat:outOfMemory", "Not enough memory for N4 = 1099511627776, N1 + N2 = 1099511627776, N5 = 1024."),
    (lambda: varnholt.pack(np.ones((2, 3)), 2),
     ValueError, "varnholt:layout:shape", "A must be (R, N5^2) or (R, N5, ..., N5) with 2 trailing N5."),
    (lambda: varnholt.unpack(np.ones((2, 4)), 2, 2),
     ValueError, "varnholt:layout:shape", "The last extent of P must be C(N5+2-1, 2) = 3; it is 4."),
    # numbers beyond the doubles are Octave's Inf
    (lambda: varnholt.propagate([1], [1], 10**400),
     ValueError, "varnholt:propagate:steps", "steps must be a whole number from 0 to 2^53; it is inf."),
    (lambda: varnholt.propagate([1], [1], 1, threads=10**400),
     ValueError, "varnholt:propagate:optionValue", "threads must be a whole number"),
    # what a masked array masks has no value
    (lambda: varnholt.propagate([np.ma.masked_array([[1e300, 1]], mask=[[1, 0]])], [np.eye(2)], 1),
     TypeError, "varnholt:propagate:inputType", "F[0] must be a real double array; it is a masked array with 1 masked entry"),
    (lambda: varnholt.taylor([np.ones((1, 1, 2))], np.ma.masked_invalid([np.nan, np.nan])),
     TypeError, "varnholt:taylor:inputType", "H must be a real double array; it is a masked array with 2 masked entries"),
    # results that cannot fit are refused before they are made, as MemoryError
    (lambda: varnholt.tuples(30000, 4),
     MemoryError, "varnholt:layout:outOfMemory", "T does not fit in memory: 1.08e+18 bytes, more than the"),
    (lambda: varnholt.tuples(3, 13),
     ValueError, "varnholt:layout:order", "j must be a whole number from 1 to 12."),
]


@pytest.mark.parametrize("bad_call,cls,id,message", ERRORS)
def test_bad_calls_raise_the_octave_error(bad_call, cls, id, message):
    with pytest.raises(cls) as e:
        bad_call()
    assert isinstance(e.value, varnholt.VarnholtError) and e.value.id == id
    assert str(e.value).startswith(message)


def test_progress_reports_every_step_to_a_callable_and_a_line_to_a_stream(in_tmp_path, capsys):
    F, G = symmetric_problem(3, 2)
    for method in ("fast", "current"):
        reports = []
        varnholt.propagate(F, G, 4, method=method, progress=lambda done, total: reports.append((done, total)))
        assert reports and reports[-1] == (4, 4) and {t for _, t in reports} == {4}
        assert all(a[0] <= b[0] for a, b in zip(reports, reports[1:]))
    varnholt.propagate(F, G, 3, progress=True)
    assert "varnholt.propagate: 3 steps in" in capsys.readouterr().err
    stream = io.StringIO()
    line = ProgressLine("varnholt.propagate", stream)
    for done in range(5):
        line(done, 4)
    line.finish()
    text = stream.getvalue()
    assert text.startswith("\rvarnholt.propagate: step 0 of 4") and "4 steps in" in text
    assert text.endswith("\n")


def test_an_error_raised_by_the_progress_callable_ends_the_call():
    F, G = symmetric_problem(3, 2)

    def stop(done, total):
        raise RuntimeError("stop here")

    with pytest.raises(RuntimeError, match="stop here"):
        varnholt.propagate(F, G, 3, progress=stop)
    varnholt.propagate(F, G, 1)  # and the next call works


def test_version_is_the_octave_package_version():
    text = (REPOSITORY / "matlab" / "varnholt_version.m").read_text()
    assert f"v = '{varnholt.__version__}';" in text.splitlines()


def test_masked_arrays_that_mask_nothing_are_read_as_their_data():
    F = np.ma.masked_array(np.ones((3, 2)), mask=False)
    assert_same_bits(varnholt.propagate([F], [np.eye(2)], 1)[0],
                     varnholt.propagate([np.ones((3, 2))], [np.eye(2)], 1)[0])


def test_a_nan_or_an_infinity_of_an_odd_order_leaves_the_mean_undefined():
    D1 = np.ones((3, 1, 2))
    D1[0, 0, :] = np.nan
    D3 = np.zeros((3, 1, 8))
    D3[1, 0, 3] = np.inf
    m, v = varnholt.moments([D1, np.eye(2).reshape(1, 1, 4).repeat(3, 0), D3], np.eye(2),
                            output="variance")
    assert np.isnan(m[:2, 0]).all() and np.isnan(v[:2, 0]).all()
    assert (m[2, 0], v[2, 0]) == (1.0, 3.0)  # tr D2 / 2 = 1; |D1|^2 + |D2|_F^2 / 2 = 2 + 1


def test_tuples_are_zero_based_int64_and_index_the_columns_pack_reads():
    T = varnholt.tuples(3, 2)
    assert T.dtype == np.int64 and T.tolist() == [[0, 0], [0, 1], [0, 2], [1, 1], [1, 2], [2, 2]]
    A = np.random.default_rng(0).uniform(size=(2, 3, 3, 3))
    T3 = varnholt.tuples(3, 3)
    assert_same_bits(varnholt.pack(A, 3, check_symmetry=False), A[:, T3[:, 0], T3[:, 1], T3[:, 2]])


def test_help_shows_the_guide_then_the_functions():
    text = pydoc.render_doc(varnholt, renderer=pydoc.plaintext)
    sections = re.findall(r"^([A-Z][A-Z ]+)$", text, re.MULTILINE)
    assert sections[:4] == ["NAME", "DESCRIPTION", "PACKAGE CONTENTS", "FUNCTIONS"]
    assert "CLASSES" not in sections and "Symmetry" in text and "Fortran order" in text
