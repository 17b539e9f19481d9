"""The progress line of propagate(..., progress=True), as the Octave build shows it: steps done
and the time left, rewritten in place at most four times a second, then the steps and the time
taken."""

from __future__ import annotations

import math
import sys
import time
from typing import Optional, TextIO


class ProgressLine:
    def __init__(self, name: str, stream: Optional[TextIO] = None, unit: str = "step"):
        self.name, self.unit = name, unit
        self.stream = stream if stream is not None else sys.stderr
        self.start = time.monotonic()
        self.last = -math.inf
        self.total = 0.0

    def _write(self, text: str) -> None:
        self.stream.write(text)
        self.stream.flush()

    def __call__(self, done: float, total: float) -> None:
        now = time.monotonic()
        self.total = total
        if now - self.last < 0.25 and done < total:
            return
        self.last = now
        elapsed = now - self.start
        if done <= 0:
            self._write(f"\r{self.name}: {self.unit} 0 of {total:.0f}, {math.floor(elapsed):.0f} s so far"
                        "         ")
            return
        left = math.ceil(elapsed * (total - done) / done)
        if left < 120:
            self._write(f"\r{self.name}: {self.unit} {math.floor(done):.0f} of {total:.0f}, "
                        f"about {left:.0f} s left      ")
        else:
            self._write(f"\r{self.name}: {self.unit} {math.floor(done):.0f} of {total:.0f}, "
                        f"about {left // 60:.0f} min {left % 60:02.0f} s left   ")

    def finish(self) -> None:
        self._write(f"\r{self.name}: {self.total:.0f} {self.unit}s in "
                    f"{time.monotonic() - self.start:.1f} s                    \n")
