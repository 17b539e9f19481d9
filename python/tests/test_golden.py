"""The thirteen-input call of each library against the stored output bits of the C++ kernels
(tests/golden/golden_bits.txt, which the C++ tests check too), and propagate's slots against the
thirteen-input call of its method."""

import numpy as np
import pytest

import varnholt
from conftest import REPOSITORY, assert_same_bits, bits, symmetric_problem

LIBRARY_OF = {"current": "Varnholt_v3_Mex", "legacy": "Varnholt_Mex", "fast": "Varnholt_fast_Mex"}


def golden_cases():
    tokens = (REPOSITORY / "tests" / "golden" / "golden_bits.txt").read_text().split("\n")
    words = [w for line in tokens if not line.startswith("#") for w in line.split()]
    cases, i = [], 0
    while i < len(words):
        assert words[i] == "case"
        dims, arrays, i = [int(w) for w in words[i + 1:i + 6]], {}, i + 6
        while words[i] != "end":
            name, count = words[i], int(words[i + 1])
            hex_words = words[i + 2:i + 2 + count]
            arrays[name] = np.array([int(h, 16) for h in hex_words], dtype=np.uint64)
            i += 2 + count
        cases.append((dims, arrays))
        i += 1
    return cases


@pytest.mark.parametrize("kernel,extra", [("current", ()), ("legacy", ()), ("fast", ()),
                                          ("fast", (1,)), ("fast", (3,))])
def test_thirteen_input_call_gives_the_stored_bits(kernel, extra, in_tmp_path):
    for dims, arrays in golden_cases():
        inputs = [arrays[f"in{k}"].view(np.float64) for k in range(1, 9)]
        outputs = varnholt.call(LIBRARY_OF[kernel], *inputs, *dims, *extra)
        N1, N2, N3, N4, N5 = dims
        for k, out in enumerate(outputs, start=1):
            assert out.shape == (N4, N1 + N2) + (N5,) * k and out.flags.f_contiguous
            np.testing.assert_array_equal(bits(out), arrays[f"{kernel}{k}"], f"{dims} OUT{k}")


@pytest.mark.parametrize("method", ["current", "legacy", "fast"])
@pytest.mark.parametrize("layout", ["full", "packed"])
def test_propagate_slots_are_those_of_the_thirteen_input_call(method, layout, in_tmp_path):
    N4, N5, steps = 9, 3, 3
    F, G = symmetric_problem(N4, N5)
    D = varnholt.propagate(F, G, steps, keep=range(steps + 1), layout=layout, method=method)
    OUT = varnholt.call(LIBRARY_OF[method], *F, *G, steps, 1, 4, N4, N5)
    for j in range(1, 5):
        expected = OUT[j - 1]
        if layout == "packed" and j > 1:
            expected = varnholt.pack(expected, j)
        assert_same_bits(D[j - 1], expected)
