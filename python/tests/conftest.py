"""Shared fixtures: problems symmetric in their trailing indices (as every method reads them),
derivative arrays as propagate returns them, bit patterns, and the places of the repository's
other builds."""

import os
import pathlib

import numpy as np
import pytest

import varnholt

REPOSITORY = pathlib.Path(__file__).resolve().parents[2]


def bits(a: np.ndarray) -> np.ndarray:
    """The elements' bit patterns in Fortran order: equal bits, not equal values (-0 and NaN)."""
    return np.ascontiguousarray(np.asarray(a, dtype=np.float64).ravel(order="F")).view(np.uint64)


def assert_same_bits(a: np.ndarray, b: np.ndarray) -> None:
    assert a.shape == b.shape
    np.testing.assert_array_equal(bits(a), bits(b))


def symmetric_problem(N4: int, N5: int, order: int = 4, seed: int = 0, scale: float = 0.3,
                      packed: bool = False):
    """F, G: the rows' and the map's arrays of orders 1..order, one value per sorted tuple, full
    [R, N5**j] (or packed [R, C(N5+j-1, j)])."""
    rng = np.random.default_rng(seed)
    F, G = [], []
    for j in range(1, order + 1):
        columns = varnholt.tuples(N5, j).shape[0]
        for arrays, rows, s in ((F, N4, 1.0), (G, N5, scale)):
            P = s * rng.uniform(-1, 1, (rows, columns))
            arrays.append(P if packed or j == 1 else
                          varnholt.unpack(P, N5, j).reshape(rows, N5**j, order="F"))
    return F, G


def derivative_arrays(rng, N4, S, N5, k, layout):
    """D1 [N4, S, N5] and D2..Dk: symmetric full or packed, or full with a value per ordered
    tuple (which taylor and moments read through its symmetric part), [N4, S, N5**j]. The
    same generator state gives the same values in the packed and the full layout."""
    D = [rng.uniform(-1, 1, (N4, S, N5))]
    for j in range(2, k + 1):
        if layout == "nonsymmetric":
            D.append(rng.uniform(-1, 1, (N4, S, N5**j)))
            continue
        P = rng.uniform(-1, 1, (N4 * S, varnholt.tuples(N5, j).shape[0]))
        A = P if layout == "packed" else varnholt.unpack(P, N5, j)
        D.append(A.reshape((N4, S) + A.shape[1:], order="F"))
    return D


@pytest.fixture(scope="session", autouse=True)
def in_a_folder_of_the_run(tmp_path_factory):
    """Every test runs in a temporary folder: the current kernel makes sure of tmp.txt in the
    working folder, which is not to land in the repository."""
    here = os.getcwd()
    os.chdir(tmp_path_factory.mktemp("work"))
    yield
    os.chdir(here)


@pytest.fixture
def in_tmp_path(tmp_path, monkeypatch):
    """The current kernel makes sure of tmp.txt in the working folder: one folder per test."""
    monkeypatch.chdir(tmp_path)
    return tmp_path


def build_path(variable: str) -> pathlib.Path:
    """A folder of the repository's build, named by the test run's environment."""
    value = os.environ.get(variable)
    if not value:
        pytest.skip(f"{variable} is not set (ctest sets it to the build's folder)")
    return pathlib.Path(value)
