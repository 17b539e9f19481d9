"""The help texts against their one source:

- the paragraphs that several help files show (matlab/help_paragraphs.txt): every file it names
  shows the paragraph word for word, and the symmetry tolerance the paragraph states is the
  engine's (kSymmetryTolerance);
- the error lists of varnholt_propagate, varnholt_taylor and varnholt_moments: every identifier
  their sources raise is in their help, and the README lists varnholt_propagate's as its help does;
- the highest orders: every text that bounds an order (the help files, the README, the
  architecture notes, the Python package, the public headers) names kMaxOrder or, for the
  thirteen-input call and its kernels, kThirteenInputMaxOrder, as include/varnholt/max_order.hpp
  defines them; a text left behind when either changes is found.

  check_help_texts.py ROOT     checks the tree
  check_help_texts.py --plant  shows a changed paragraph, an error no help lists and a stale
                               order are found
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


def help_error_names(text, function):
    """The identifier names of the "Errors (identifier varnholt:FUNCTION:NAME" block of a help
    text: the names that start its entries, before their descriptions."""
    lines = help_text(text).splitlines()
    start = next(i for i, line in enumerate(lines)
                 if f"Errors (identifier varnholt:{function}:NAME" in line)
    names, indent = set(), None
    for line in lines[start + 1:]:
        if not line.strip():
            break
        depth = len(line) - len(line.lstrip())
        indent = depth if indent is None else indent
        if depth == indent:
            head = re.split(r"\s{2,}|\s\(", line.strip())[0]
            names |= {t.strip() for t in head.split(",") if re.fullmatch(r"[a-z]\w*", t.strip())}
    return names


# The sources whose errors each function called by name raises; in the answers' sources an error
# is raised as fail(function, ...) or fail("NAME", ...).
RAISED_IN = {"propagate": ("engine/propagate_call.cpp",),
             "taylor": ("engine/taylor.cpp", "engine/derivative_arrays.cpp"),
             "moments": ("engine/moments.cpp", "engine/derivative_arrays.cpp",
                         "engine/gaussian_factor.cpp", "engine/symmetric_eigen.cpp")}


def raised(files, function):
    found = set()
    for path in RAISED_IN[function]:
        found |= set(re.findall(r'\brefuse\(err, "(\w+)"', files[path]))
        found |= set(re.findall(rf'\bfail\((?:function|"{function}"), "(\w+)"', files[path]))
    return found


def error_list_problems(files):
    """Every identifier the sources of a function raise is in its help's list; the README's list
    of varnholt_propagate's identifiers is its help's."""
    found = []
    for function in RAISED_IN:
        path = f"matlab/varnholt_{function}.m"
        missing = raised(files, function) - help_error_names(files[path], function)
        if missing:
            found.append(f"{path}: its errors do not list {sorted(missing)}, which "
                         f"{', '.join(RAISED_IN[function])} raise")
    want = help_error_names(files["matlab/varnholt_propagate.m"], "propagate")
    m = re.search(r"`varnholt_propagate` raises `varnholt:propagate:NAME` \(([^;]*);",
                  files["README.md"])
    listed = set(re.findall(r"`(\w+)`", m.group(1))) if m else set()
    if listed != want:
        found.append(f"README.md: the identifiers of varnholt_propagate differ from its help's: "
                     f"{sorted(listed ^ want)}")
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
             "matlab/Contents.m.in"] + sorted({p for ps in RAISED_IN.values() for p in ps})
    paths += [str(p.relative_to(root)) for pattern in
              ("matlab/*.m", "python/varnholt/*.py", "include/varnholt/*.h*")
              for p in sorted(root.glob(pattern))]
    return {path: (root / path).read_text() for path in paths}


def problems(files):
    return paragraph_problems(files) + error_list_problems(files) + order_problems(files)


def main():
    if sys.argv[1:] == ["--plant"]:
        files = read(pathlib.Path(__file__).resolve().parents[2])
        files["matlab/varnholt_taylor.m"] = files["matlab/varnholt_taylor.m"].replace(
            "than 1e-10 times", "than 1e-9 times")
        files["README.md"] += "\nThe rows' arrays of orders 1..11.\n"
        files["engine/moments.cpp"] += '\nvoid f() { fail("moments", "planted", "."); }\n'
        found = problems(files)
        print("\n".join(found))
        planted = (any(p.startswith("matlab/varnholt_taylor.m") for p in found) and
                   any("orders 1..11" in p for p in found) and
                   any("'planted'" in p for p in found))
        sys.exit(0 if planted else 1)
    found = problems(read(pathlib.Path(sys.argv[1])))
    print("\n".join(found) or "the help texts show their one source")
    sys.exit(1 if found else 0)


if __name__ == "__main__":
    main()
