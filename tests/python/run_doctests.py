"""Runs the examples of the package's docstrings (doctest), with numpy as np and varnholt
imported, in the working folder; exits 1 when one fails."""

import doctest
import sys

import numpy as np

import varnholt
import varnholt.core
import varnholt.dask
import varnholt.errors
import varnholt.jets
import varnholt.progress

failed = 0
for module in (varnholt, varnholt.core, varnholt.dask, varnholt.errors, varnholt.jets,
               varnholt.progress):
    result = doctest.testmod(module, extraglobs={"np": np, "varnholt": varnholt},
                             optionflags=doctest.ELLIPSIS)
    print(f"{module.__name__}: {result.attempted} examples, {result.failed} failed")
    failed += result.failed
sys.exit(1 if failed else 0)
