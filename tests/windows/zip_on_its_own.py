#!/usr/bin/env python3
"""The Windows zip on its own: README.txt lists every file and names only files it holds; the
lines of Contents.m are the first help lines of the files, one for each; no help text names a
file, folder or README section the zip lacks; "See also" names only functions of the zip or of
MATLAB itself; and every example of a help text or of README.txt (an "Example" block, or a block
of statements in the running text) runs from the unzipped folder alone. The examples run in Octave, with the Octave MEX builds of the same libraries beside the
.mexw64 files (Octave cannot load these), Octave's parallel package loaded for varnholt_shard.

Usage: zip_on_its_own.py ZIP OCTAVE_MEX_DIR OCTAVE_CLI
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

# Functions of MATLAB itself that a "See also" may name.
MATLAB_FUNCTIONS = {"PARFOR"}


def help_block(text):
    """The first comment block of an .m file (what MATLAB's help shows), without the % signs."""
    lines = text.splitlines()
    start = next(i for i, line in enumerate(lines) if line.startswith("%"))
    block = []
    for line in lines[start:]:
        if not line.startswith("%"):
            break
        block.append(line[1:])
    return block


def code_blocks(block):
    """Code shown in running text: a block indented by seven after an empty line, every line of
    it a statement that ends with ";" (before any comment)."""
    blocks, i = [], 0
    while i < len(block):
        if not block[i].strip() and i + 1 < len(block) and block[i + 1].startswith("       "):
            j = i + 1
            while j < len(block) and block[j].startswith("       "):
                j += 1
            code = [line[7:] for line in block[i + 1:j]]
            if all(line.split("%")[0].rstrip().endswith(";") for line in code):
                blocks.append(code)
            i = j
        else:
            i += 1
    return blocks


def examples_of_help(block):
    """Each example: the lines indented by five or more after a line that starts "Example",
    and the code blocks of the running text."""
    examples, current, after_example = code_blocks(block), None, False
    for line in block:
        if re.match(r"^   Example", line):
            after_example, current = True, None
            continue
        if after_example and re.match(r"^     \S|^      ", line):
            if current is None:
                current = []
                examples.append(current)
            current.append(line[5:])
            continue
        if current is not None:
            after_example, current = False, None
    return examples


def examples_of_readme(text):
    """The lines indented by four after the line that starts "Examples"."""
    lines = text.splitlines()
    for i, line in enumerate(lines):
        if line.startswith("Examples"):
            code = []
            for body in lines[i + 1:]:
                if not body.startswith("    "):
                    break
                code.append(body[4:])
            return [code]
    return []


def main():
    zip_file, mex_dir, octave = sys.argv[1:4]
    failures = []
    work = tempfile.mkdtemp()
    try:
        with zipfile.ZipFile(zip_file) as z:
            z.extractall(work)
        (top,) = os.listdir(work)
        folder = os.path.join(work, top)
        files = sorted(os.listdir(folder))
        m_files = [f for f in files if f.endswith(".m")]
        functions = {f[:-2] for f in m_files if f != "Contents.m"}
        texts = {f: open(os.path.join(folder, f), encoding="utf-8").read() for f in m_files}
        readme = open(os.path.join(folder, "README.txt"), encoding="utf-8").read()

        # README.txt: every file, and no other.
        for f in files:
            if f != "README.txt" and not re.search(r"\b%s\b" % re.escape(f), readme):
                failures.append("README.txt does not list %s" % f)
        for named in set(re.findall(r"\b[\w]+\.(?:mexw64|m|txt)\b", readme)):
            if named not in files and named != "tmp.txt":  # the file Varnholt_v3_Mex makes
                failures.append("README.txt names %s, which the zip lacks" % named)

        # Contents.m: "name - first help line" for every function, nothing else.
        contents = {}
        for line in help_block(texts["Contents.m"]):
            m = re.match(r"^   (\w+)\s+- (.*)$", line)
            if m:
                contents[m.group(1)] = m.group(2)
        for name in sorted(functions):
            first = help_block(texts[name + ".m"])[0]
            m = re.match(r"^(\w+)\s+(.*)$", first)
            if not m or m.group(1) != name.upper():
                failures.append("%s.m: first help line %r does not start with %s" % (name, first, name.upper()))
            elif contents.get(name) != m.group(2):
                failures.append("Contents.m: %s - %r, its first help line says %r"
                                % (name, contents.get(name), m.group(2)))
        for name in contents:
            if name not in functions:
                failures.append("Contents.m lists %s, which the zip lacks" % name)

        # Help texts: no file, folder or README section outside the zip; See also within reach.
        outside = re.compile(r"README(?!\.txt)|\b(?:examples|docs|tests|build|python)/|\.md\b|"
                             r"\bin the sources\b")
        for f in m_files:
            block = help_block(texts[f])
            for line in block:
                if outside.search(line):
                    failures.append("%s: help text points outside the zip: %s" % (f, line.strip()))
            see_also = " ".join(block)
            m = re.search(r"See also (.*?)(?:\.\s|\.$)", see_also)
            for name in re.findall(r"\w+", m.group(1)) if m else []:
                if name.lower() not in {x.lower() for x in functions} and name not in MATLAB_FUNCTIONS:
                    failures.append("%s: See also %s, which a MATLAB user does not have" % (f, name))

        # The examples, from the folder alone: Octave's builds in place of the .mexw64 files.
        for f in files:
            if f.endswith(".mexw64"):
                shutil.copy(os.path.join(mex_dir, f[:-7] + ".mex"), folder)
        examples = [(f, code) for f in m_files for code in examples_of_help(help_block(texts[f]))]
        examples += [("README.txt", code) for code in examples_of_readme(readme)]
        script = ["pkg load parallel", "failed = 0;"]
        for i, (f, code) in enumerate(examples):
            script += ["try", "  evalc(%s);" % octave_string("\n".join(code)), "catch err",
                       "  fprintf('%s, example %d: %%s\\n', err.message); failed = 1;" % (f, i + 1),
                       "end", "clear -x failed"]
        script.append("exit(failed)")
        run = subprocess.run([octave, "--no-gui", "--norc", "--no-history", "--quiet", "--eval",
                              "\n".join(script)], cwd=folder, capture_output=True, text=True,
                             timeout=600)
        if run.returncode != 0:
            failures.append("examples: " + (run.stdout + run.stderr).strip())
        if not examples:
            failures.append("no examples found")
    finally:
        shutil.rmtree(work)
    for failure in failures:
        print(failure)
    if not failures:
        print("%d files; README.txt, Contents.m, help texts and %d examples stand on their own"
              % (len(files), len(examples)))
    return 1 if failures else 0


def octave_string(text):
    return "['" + text.replace("'", "''").replace("\n", "' char(10) '") + "']"


if __name__ == "__main__":
    sys.exit(main())
