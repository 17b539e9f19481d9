"""The error table of the thirteen-input call is shown in three places (the help files of
Varnholt_v3_Mex and Varnholt_Mex, the README's "Errors"); its one source is the entry layer's
code, whose identifiers and messages these tables must show, no more and no fewer, with K, M, L,
A, B, C where the code formats a number. Also the message Varnholt_fast_Mex's help quotes.

  check_error_tables.py ROOT     checks the tree
  check_error_tables.py --plant  shows a changed message in one table is found
"""

import pathlib
import re
import sys

CODE = ("engine/thirteen_input_call.cpp", "gateway/gateway.cpp")
HELP_FILES = ("matlab/Varnholt_v3_Mex.m", "matlab/Varnholt_Mex.m")
PLACEHOLDER = "#"


def code_errors(texts):
    """(identifier, message) of every MATLAB:dblmat error the code raises, numbers as #."""
    found = set()
    for text in texts:
        for id, message in re.findall(r'(?:fail\(err, |raise\()"(MATLAB:dblmat:\w+)",\s*"([^"]*)"',
                                      text):
            found.add((id, re.sub(r"%(lld|d|s)", PLACEHOLDER, message)))
    return found


def normal(message):
    """A table's message without its notes in parentheses, placeholders as #."""
    message = re.sub(r"\s*\([^)]*\)\s*$", "", " ".join(message.split()))
    return re.sub(r"\b[KMLABC]\b", PLACEHOLDER, message)


def help_table(text):
    """The entries of the "Errors (identifier / message)" block of a help file."""
    lines = text.splitlines()
    start = next(i for i, l in enumerate(lines) if "Errors (identifier / message)" in l)
    entries, in_note = [], False
    for line in lines[start + 1:]:
        body = line.lstrip("%").strip()
        if body.startswith("and the platform") or not body:
            break
        m = re.match(r"(MATLAB:dblmat:\w+)\s+(.*)", body)
        if m:
            entries.append([m.group(1), m.group(2)])
        elif body.startswith("(") or in_note:  # a note, on one line or more
            in_note = ")" not in body
        else:
            entries[-1][1] += " " + body
    return {(id, normal(message)) for id, message in entries}


def readme_table(text):
    section = text[text.index("\n## Errors\n"):]
    return {(id, normal(message)) for id, message in
            re.findall(r"^\| `(MATLAB:dblmat:\w+)` \| (.*?) \|$", section, re.M)}


def problems(files):
    want = code_errors(files[path] for path in CODE)
    # The fast library's own count message is quoted in its help, not in the tables.
    count = ("MATLAB:dblmat:nInput", "13 or 14 inputs required.")
    found = []
    tables = {path: help_table(files[path]) for path in HELP_FILES}
    tables["README.md"] = readme_table(files["README.md"])
    for path, table in tables.items():
        for missing in sorted(want - {count} - table):
            found.append(f"{path}: no row for {missing}")
        for extra in sorted(table - want):
            found.append(f"{path}: a row the code does not raise: {extra}")
    if f'({count[0]}, "{count[1]}")' not in " ".join(files["matlab/Varnholt_fast_Mex.m"].split()
                                                      ).replace("% ", ""):
        found.append(f"matlab/Varnholt_fast_Mex.m: does not quote {count}")
    return found


def read(root):
    paths = CODE + HELP_FILES + ("README.md", "matlab/Varnholt_fast_Mex.m")
    return {path: (root / path).read_text() for path in paths}


def main():
    if sys.argv[1:] == ["--plant"]:
        files = read(pathlib.Path(__file__).resolve().parents[2])
        files[HELP_FILES[1]] = files[HELP_FILES[1]].replace("it holds L.", "it has L.")
        found = problems(files)
        print("\n".join(found))
        sys.exit(0 if any("it has" in p for p in found) else 1)
    found = problems(read(pathlib.Path(sys.argv[1])))
    print("\n".join(found) or "the error tables show what the code raises")
    sys.exit(1 if found else 0)


if __name__ == "__main__":
    main()
