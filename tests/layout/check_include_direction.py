"""Fails when an include of product code runs against the direction of docs/ARCHITECTURE.md:
hosts (host_adapters/, standin/, python/src/) -> gateway/ -> engine/ -> kernel_current/,
kernel_legacy/, kernel_fast/, kernel_series/ -> compute/ -> kernel_common/ and system/. A folder
includes its own files, folders below it and the public interface include/varnholt/ (which
includes only itself); never a folder above it, a peer on its own level, tests/ or bench/.

    check_include_direction.py ROOT     checks the tree at ROOT
    check_include_direction.py --plant  checks that a tree with one wrong include fails
"""

import pathlib
import re
import sys
import tempfile

# Level of each folder of product code: a file may include a folder of a lower level.
LEVELS = {
    "host_adapters": 5, "standin": 5, "python/src": 5,
    "gateway": 4,
    "engine": 3,
    "kernel_current": 2, "kernel_legacy": 2, "kernel_fast": 2, "kernel_series": 2,
    "compute": 1,
    "kernel_common": 0, "system": 0,
}
PUBLIC = "include/varnholt"
NEVER = ("tests", "bench", "examples")
SOURCES = (".cpp", ".hpp", ".inc", ".h")
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]', re.MULTILINE)


def folder_of_include(path: str) -> str | None:
    """The repository folder an include names, or None for a system or third-party header."""
    if path.startswith("varnholt/"):
        return PUBLIC
    first = path.split("/")[0]
    if "/" not in path:
        return None
    if path.startswith("python/src/"):
        return "python/src"
    if first in LEVELS or first in NEVER:
        return first
    return None


def allowed(source: str, target: str) -> bool:
    if target == source or target == PUBLIC:
        return True
    if source == PUBLIC or target in NEVER:
        return False
    return LEVELS[target] < LEVELS[source]


def violations(root: pathlib.Path) -> list[str]:
    found = []
    for source in list(LEVELS) + [PUBLIC]:
        folder = root / source
        if not folder.is_dir():
            continue
        for file in sorted(folder.rglob("*")):
            if file.suffix not in SOURCES or not file.is_file():
                continue
            text = file.read_text(errors="replace")
            for match in INCLUDE.finditer(text):
                target = folder_of_include(match.group(1))
                if target is not None and not allowed(source, target):
                    line = text.count("\n", 0, match.start()) + 1
                    found.append(f"{file.relative_to(root)}:{line}: {source}/ includes "
                                 f"{match.group(1)} ({target}/)")
    return found


def check(root: pathlib.Path) -> int:
    found = violations(root)
    for v in found:
        print(v)
    if found:
        print(f"{len(found)} include(s) against the direction of docs/ARCHITECTURE.md")
        return 1
    print("every include runs hosts -> gateway -> engine -> kernels -> compute -> kernel_common")
    return 0


def plant() -> int:
    """A tree with the allowed includes of every level and one upward include must fail on it alone."""
    with tempfile.TemporaryDirectory() as tmp:
        root = pathlib.Path(tmp)
        files = {
            "standin/host.cpp": '#include "gateway/entry.hpp"\n#include <vector>\n',
            "gateway/entry.hpp": '#include "engine/plan.hpp"\n#include "varnholt/api.hpp"\n',
            "engine/plan.hpp": '#include "kernel_fast/driver.hpp"\n',
            "kernel_fast/driver.hpp": '#include "compute/team.hpp"\n#include "mex.h"\n',
            "compute/team.hpp": '#include "kernel_common/isa.hpp"\n',
            "kernel_common/isa.hpp": '#include "varnholt/api.hpp"\n',
            "include/varnholt/api.hpp": "#pragma once\n",
            "kernel_legacy/lanes.cpp": '#include "kernel_fast/driver.hpp"\n',  # a peer
            "engine/answers.cpp": '#include "gateway/entry.hpp"\n',  # upward
            "compute/buffer.hpp": '#include "kernel_fast/driver.hpp"\n',  # upward
        }
        for name, text in files.items():
            (root / name).parent.mkdir(parents=True, exist_ok=True)
            (root / name).write_text(text)
        found = violations(root)
        expected = ["compute/buffer.hpp:1", "engine/answers.cpp:1", "kernel_legacy/lanes.cpp:1"]
        if sorted(v.split(": ")[0] for v in found) != expected:
            print("the planted includes were not found as expected:", found)
            return 1
    print("the planted upward and peer includes are found, and only they")
    return 0


if __name__ == "__main__":
    sys.exit(plant() if sys.argv[1:] == ["--plant"] else check(pathlib.Path(sys.argv[1])))
