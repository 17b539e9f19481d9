"""The help texts against their one source:

- the paragraphs that several help files show (matlab/help_paragraphs.txt): every file it names
  shows the paragraph word for word, and the symmetry tolerance the paragraph states is the
  engine's (kSymmetryTolerance);
- the highest orders: every text that bounds an order (the help files, the README, the
  architecture notes, the Python package, the public headers) names kMaxOrder or, for the
  thirteen-input call and its kernels, kThirteenInputMaxOrder, as include/varnholt/max_order.hpp
  defines them; a text left behind when either changes is found.

  check_help_texts.py ROOT     checks the tree
  check_help_texts.py --plant  shows a changed paragraph and a stale order are found
"""

import pathlib
import re
import sys

PARAGRAPHS = "matlab/help_paragraphs.txt"
MAX_ORDER = "include/varnholt/max_order.hpp"
TOLERANCE = "engine/symmetry_check.hpp"
WORDS = {w: i for i, w in enumerate(
    "zero one two three four five six seven eight nine ten eleven twelve thirteen fourteen "
    "fifteen sixteen".split())}
# Phrases that bound an order; the group is the bound, in digits or words.
BOUNDS = [r"\bk (?:<=|≤) (\w+)", r"\b(?:orders?|[jK]) (?:is |from )?(?:1|one) ?(?:\.\.|to) ?(\w+)",
          r"\border,? from (?:1|one) to (\w+)", r"\borders? up to (\w+)",
          r"\bup to order (\w+)", r"\borders? (?:above|beyond) (\w+)"]
# Phrases that bound an order where the lines about them speak of orders (not of threads).
LOOSE_BOUNDS = [r"\b1\.\.(\d+)\b", r"\b(?:1|one) to (\w+)", r"\bup to (\w+)\b(?![.,]\d|%)"]
ORDERS = re.compile(r"\border|\b[jkK] (?:up|is|from|<=)|arrayCount", re.I)


def words(text):
    return " ".join(text.split())


def help_text(source):
    """The help block of a .m file: its comment lines up to the first test, without the %."""
    lines = []
    for line in source.splitlines():
        if line.startswith("%!"):
            break
        if line.startswith("%"):
            lines.append(line[1:])
    return "\n".join(lines)


def paragraphs(source):
    """(name, text, {file: its word for {word}}) of every paragraph of help_paragraphs.txt."""
    found = []
    for block in re.split(r"^== ", source, flags=re.M)[1:]:
        lines = block.split("\n")
        more = 1
        while lines[more].startswith("+ "):
            more += 1
        name, _, files = " ".join(line.lstrip("+ ") for line in lines[:more]).partition(": ")
        body = "\n".join(lines[more:])
        shown = {}
        for entry in files.split():
            m = re.fullmatch(r"([\w.]+?)(?:\((\w+)\))?", entry)
            shown[m.group(1)] = m.group(2)
        found.append((name, words(body), shown))
    return found


def constant(source, name):
    return re.search(rf"\b{name} = ([\w.+-]+);", source).group(1)


def paragraph_problems(files):
    found = []
    tolerance = float(constant(files[TOLERANCE], "kSymmetryTolerance"))
    for name, text, shown in paragraphs(files[PARAGRAPHS]):
        for stated in re.findall(r"\b\d+e-\d+\b", text):
            if float(stated) != tolerance:
                found.append(f"{PARAGRAPHS}: {name} states {stated}, the engine checks "
                             f"{tolerance:g}")
        for file, word in shown.items():
            want = text.replace("{word}", word or "")
            if want not in words(help_text(files[f"matlab/{file}"])):
                found.append(f"matlab/{file}: does not show the paragraph {name!r} of "
                             f"{PARAGRAPHS} word for word")
    return found


def order_texts(files):
    """(path, lines) of every text that may name an order's bound."""
    for path, text in files.items():
        if path.endswith(".m") or path.endswith(".m.in"):
            yield path, help_text(text).splitlines()
        elif path not in (PARAGRAPHS, MAX_ORDER, TOLERANCE):
            yield path, text.splitlines()


def order_problems(files):
    source = files[MAX_ORDER]
    allowed = {int(constant(source, "kMaxOrder")), int(constant(source, "kThirteenInputMaxOrder"))}
    found = []
    for path, lines in order_texts(files):
        for number, line in enumerate(lines, 1):
            near = " ".join(lines[max(0, number - 2):number + 1])
            seen = set()
            loose = ORDERS.search(near) and "thread" not in line.lower()
            for pattern in BOUNDS + (LOOSE_BOUNDS if loose else []):
                for m in re.finditer(pattern, line, re.I):
                    bound = m.group(1)
                    value = int(bound) if bound.isdigit() else WORDS.get(bound.lower())
                    if value is not None and value not in allowed and m.start(1) not in seen:
                        seen.add(m.start(1))
                        found.append(f"{path}:{number}: '{m.group(0)}' names neither kMaxOrder "
                                     f"nor kThirteenInputMaxOrder ({MAX_ORDER})")
    return found


def read(root):
    paths = [PARAGRAPHS, MAX_ORDER, TOLERANCE, "README.md", "docs/ARCHITECTURE.md",
             "matlab/Contents.m.in"]
    paths += [str(p.relative_to(root)) for pattern in
              ("matlab/*.m", "python/varnholt/*.py", "include/varnholt/*.h*")
              for p in sorted(root.glob(pattern))]
    return {path: (root / path).read_text() for path in paths}


def problems(files):
    return paragraph_problems(files) + order_problems(files)


def main():
    if sys.argv[1:] == ["--plant"]:
        files = read(pathlib.Path(__file__).resolve().parents[2])
        files["matlab/varnholt_taylor.m"] = files["matlab/varnholt_taylor.m"].replace(
            "than 1e-10 times", "than 1e-9 times")
        files["README.md"] += "\nThe rows' arrays of orders 1..11.\n"
        found = problems(files)
        print("\n".join(found))
        planted = (any(p.startswith("matlab/varnholt_taylor.m") for p in found) and
                   any("orders 1..11" in p for p in found))
        sys.exit(0 if planted else 1)
    found = problems(read(pathlib.Path(sys.argv[1])))
    print("\n".join(found) or "the help texts show their one source")
    sys.exit(1 if found else 0)


if __name__ == "__main__":
    main()
